#pragma once
// The tables of the stubs that zorvex_lazy_link (cmake/LazyLink.cmake) generates, and the
// resolver they call on a function's first use.

extern "C" {
extern const char* const zorvex_lazy_sonames[];
extern const unsigned zorvex_lazy_library_count;
extern void* zorvex_lazy_handles[]; // one for each soname, null until it is loaded
extern const char* const zorvex_lazy_names[];
extern const unsigned char zorvex_lazy_owners[]; // the index into zorvex_lazy_sonames
extern const unsigned zorvex_lazy_count;
extern void* zorvex_lazy_slots[];

// Loads the library of stub `index` when it is not loaded yet, stores the function's address in
// the stub's slot and returns it. A library or function that cannot be found ends the program
// with a message: its callers have no way to report it.
__attribute__((visibility("hidden"))) void* zorvex_lazy_resolve(unsigned long index);
}
