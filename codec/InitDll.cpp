// The codec's start-up call. On Linux the library keeps no global state and needs no window,
// so there is nothing to set up; the call stays because the loader makes it at start.
#include "codec/Codec.h"

namespace codec {

void InitDll(const char*) {}

} // namespace codec
