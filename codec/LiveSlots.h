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

#include <csignal>
#include <pthread.h>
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

// Holds off the termination signals on this thread while it lives, so that no handler runs
// here while a slot is filling.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&held, sig);
        pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~TerminationSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// Makes a file or folder and lists it in one step: make(name) turns the template `path` into
// the name it creates (mkostemp, mkdtemp) and says whether it did. The slot is taken first and
// filled meanwhile; a handler on another thread waits for it, and none runs on this one, so
// no termination finds the thing made but unlisted. slot is null when every slot is taken, the
// path is too long or make failed (a made path then goes on unlisted).
template <class Make> bool MakeListed(std::span<LiveSlot> table, std::string& path, LiveSlot*& slot, Make make)
{
    TerminationSignalsHeld held;
    slot = nullptr;
    if (path.size() < PATH_MAX) {
        for (LiveSlot& candidate : table) {
            int expected = LiveSlot::kFree;
            if (candidate.state.compare_exchange_strong(expected, LiveSlot::kFilling)) {
                slot = &candidate;
                break;
            }
        }
    }
    const bool made = make(path.data());
    if (slot) {
        if (made) {
            std::memcpy(slot->path, path.c_str(), path.size() + 1);
            slot->group.store(0);
            slot->state.store(LiveSlot::kLive);
        } else {
            slot->state.store(LiveSlot::kFree);
            slot = nullptr;
        }
    }
    return made;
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
// A slot that is filling belongs to a thread that holds the signals off, so it is never this
// one: the visit waits for the slot to go live (or free) rather than miss what it lists.
template <class End> void EndLiveSlots(std::span<LiveSlot> table, End end) noexcept
{
    for (LiveSlot& slot : table) {
        int expected = LiveSlot::kLive;
        while (!slot.state.compare_exchange_strong(expected, LiveSlot::kEnding) && expected == LiveSlot::kFilling) {
            expected = LiveSlot::kLive;
            sched_yield();
        }
        if (expected != LiveSlot::kLive)
            continue;
        end(slot);
        slot.state.store(LiveSlot::kLive);
    }
}

} // namespace codec::detail
