#include "codec/LazyLink.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

void* zorvex_lazy_resolve(unsigned long index)
{
    // Two threads may reach a stub of the same library at once; the handles are only written
    // under the lock, and a slot takes its final value in one store. Nothing here allocates
    // from the C++ heap: a failed allocation must come from the library's own call.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    const unsigned owner = zorvex_lazy_owners[index];
    const char* soname = zorvex_lazy_sonames[owner];
    void*& handle = zorvex_lazy_handles[owner];
    if (!handle)
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Zorvex: cannot load %s: %s\n", soname, dlerror());
        std::abort();
    }
    void* function = dlsym(handle, zorvex_lazy_names[index]);
    if (!function) {
        std::fprintf(stderr, "Zorvex: %s has no function %s\n", soname, zorvex_lazy_names[index]);
        std::abort();
    }
    __atomic_store_n(&zorvex_lazy_slots[index], function, __ATOMIC_RELEASE);
    return function;
}
