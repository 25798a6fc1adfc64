#pragma once
// A fixed table of paths in use (save temporaries, Ghostscript's folders) where a signal handler
// can find them: claimed and released on any thread, visited from the handler, with no lock and
// no allocation. Slots go free -> filling -> live; a visit holds a live slot as "ending" while it
// cleans up, and the release waits for that before it lets the slot go.
#include <atomic>
#include <climits>
#include <cstring>
#include <span>
#include <string>

#include <sched.h>
#include <sys/types.h>

namespace codec::detail {

struct LiveSlot {
    enum State : int { kFree, kFilling, kLive, kEnding };
    std::atomic<int> state{kFree};
    std::atomic<pid_t> group{0}; // a child's process group to end first; 0: none
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

// A slot holding path, or nullptr when the path is too long or every slot is taken (the caller
// goes on unlisted).
inline LiveSlot* ClaimLiveSlot(std::span<LiveSlot> table, const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return nullptr;
    for (LiveSlot& slot : table) {
        int expected = LiveSlot::kFree;
        if (slot.state.compare_exchange_strong(expected, LiveSlot::kFilling)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.group.store(0);
            slot.state.store(LiveSlot::kLive);
            return &slot;
        }
    }
    return nullptr;
}

inline void ReleaseLiveSlot(LiveSlot* slot)
{
    if (!slot)
        return;
    int expected = LiveSlot::kLive;
    while (!slot->state.compare_exchange_weak(expected, LiveSlot::kFree)) {
        expected = LiveSlot::kLive; // a signal handler on another thread is cleaning this one up
        sched_yield();
    }
}

// Calls end(slot) for every live slot, holding it meanwhile; signal-safe when end is.
template <class End> void EndLiveSlots(std::span<LiveSlot> table, End end) noexcept
{
    for (LiveSlot& slot : table) {
        int expected = LiveSlot::kLive;
        if (!slot.state.compare_exchange_strong(expected, LiveSlot::kEnding))
            continue;
        end(slot);
        slot.state.store(LiveSlot::kLive);
    }
}

} // namespace codec::detail
