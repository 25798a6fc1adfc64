#pragma once
// Inside the codec: the one guard that every entry point runs its body in. The codec never
// throws, yet a container or a library deep inside a reader, writer, probe or turn can: an
// allocation that fails becomes kOutOfMemory, a size no container can hold kTooLarge, and
// anything else a plain failure, so no exception ever reaches a caller.
#include "codec/Codec.h"

#include <new>
#include <stdexcept>

namespace codec::detail {

template <class Body> Status guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::length_error&) {
        return kTooLarge;
    } catch (...) {
        return kUnknownError;
    }
}

} // namespace codec::detail
