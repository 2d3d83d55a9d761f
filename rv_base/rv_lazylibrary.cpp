/*
 * Opens all the libraries, then searches their handles in order for each name, so the first
 * library that has it wins; any failure ends the process.
 */
#include "rv_base/rv_lazylibrary.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const char* why, const char* name)
{
    fprintf(stderr, "velmora: the %s libraries cannot be used: %s%s\n", what, why, name);
    // _exit flushes no stdio buffers and runs no exit handlers, so the line is pushed out first.
    fflush(stderr);
    _exit(1);
}

}  // namespace

void RV_LoadLibraryFunctions(const char* what, std::initializer_list<const char*> sonames,
                             const char* const* names, void** slots, int count)
{
    std::vector<void*> handles;
    for (const char* soname : sonames) {
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Reading dlerror clears it, so one call serves both tests below.
            const char* why = dlerror();
            Fail(what, why ? why : "cannot load ", why ? "" : soname);
        }
        handles.push_back(handle);
    }
    for (int i = 0; i < count; ++i) {
        slots[i] = nullptr;
        for (void* handle : handles) {
            slots[i] = dlsym(handle, names[i]);
            if (slots[i])
                break;
        }
        if (!slots[i])
            Fail(what, "no function ", names[i]);
    }
}
