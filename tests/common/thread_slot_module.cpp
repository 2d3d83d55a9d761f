// A loaded module's thread-local slot, for the leak-check tests (leak_check_test.cpp): loaded with
// dlopen, its block of thread-local storage is made by malloc at each thread's first call.
#include <cstdint>

namespace {

// 16 bytes: the block takes one of the address sanitizer's smallest chunks, 32 bytes apart.
thread_local intptr_t tSlot[2];

}  // namespace

extern "C" intptr_t* ThreadSlot()
{
    return tSlot;
}
