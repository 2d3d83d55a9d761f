// The address sanitizer's leak check at a process's exit stands wherever a loaded module's
// thread-local block lies, and still finds a lost block. Its runtime (clang 14's and GCC 12's) reads
// a dynamic thread-local block that starts 16 bytes past a page as glibc 2.19 laid one out, taking
// the 16 bytes before it for the block's size and start; glibc now takes the block from malloc, and
// those bytes are the sanitizer's own chunk header, whose allocation record (thread << 32 | stack
// number) becomes the start. The check then scans from that small number and its tracer crashes
// ("Tracer caught signal 11"): one 32-byte chunk in 128 starts a page, so a test program whose
// exit first touches a module's thread-local storage (the TLS library below FFmpeg's, in its
// destructor) failed now and then. tools/test's ASAN_OPTIONS turn that reading off
// (intercept_tls_get_addr=0); the blocks are heap blocks the check reaches through the thread's
// vector of them, which its static thread-local storage holds.
//
// A copy of this program places the block and says where it landed; the witness of a leak is the
// runtime's own report.
#include "tests/common/address_sanitizer.h"
#include "tests/common/self_copy.h"
#include "tests/common/tree_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kLeakProbe[] = "VELMORA_LEAK_CHECK_PROBE";
constexpr size_t kLostSize = 4321;  // a size the report names, made nowhere else
constexpr size_t kSlotSize = 16;    // thread_slot_module.cpp's block
constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kMisread = 16;  // the block's offset in its page that the runtime misreads

// Blocks of the slot's size, kept to the end (a global array: no destructor frees them before the
// check).
void* gKept[4096];

// Takes blocks of the slot's size until the next one, a step of one chunk on, starts at the offset
// asked for (misread) or at any other; the allocator hands a thread's chunks of one size out one
// step apart, up or down a page.
void PlaceTheNextBlock(bool misread)
{
    uintptr_t previous = 0;
    for (void*& kept : gKept) {
        kept = std::malloc(kSlotSize);
        const uintptr_t at = reinterpret_cast<uintptr_t>(kept);
        const intptr_t step = previous ? intptr_t(at - previous) : 0;
        previous = at;
        if (step != 32 && step != -32)
            continue;
        if (((at + uintptr_t(step)) % kPage == kMisread) == misread)
            return;
    }
}

// In a copy of this program started below: the module's block made where VELMORA_LEAK_CHECK_PROBE
// says ("misread:held", "elsewhere:held", "misread:lost"), its slot then holding the only pointer
// to a heap block, or a block lost on another thread. Outside such a copy it does nothing.
TEST(LeakCheckProbe, PlacesTheThreadLocalBlock)
{
    const char* probe = std::getenv(kLeakProbe);
    if (!probe)
        return;
    void* module = dlopen(treepaths::ThreadSlotModule(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto slot = reinterpret_cast<intptr_t* (*)()>(dlsym(module, "ThreadSlot"));
    ASSERT_NE(slot, nullptr);
    PlaceTheNextBlock(std::strncmp(probe, "misread", 7) == 0);
    intptr_t* block = slot();
    std::printf("the thread-local block at %p: %s\n", static_cast<void*>(block),
                reinterpret_cast<uintptr_t>(block) % kPage == kMisread ? "16 bytes past a page"
                                                                       : "not 16 bytes past a page");
    std::fflush(stdout);
    if (std::strstr(probe, ":held"))
        block[0] = reinterpret_cast<intptr_t>(std::malloc(100));
    else
        std::thread([] {
            char* volatile lost = static_cast<char*>(std::malloc(kLostSize));
            lost[0] = 1;
        }).join();
}

testtools::SelfCopyRun RunLeakCopy(const std::string& probe)
{
    return testtools::RunSelfCopy(kLeakProbe, probe, "LeakCheckProbe.*");
}

bool Mentions(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

TEST(LeakCheckAtExit, StandsWhereverAThreadLocalBlockLiesAndFindsALostBlock)
{
#if !defined(VELMORA_ADDRESS_SANITIZER)
    GTEST_SKIP() << "only the address sanitizer's build checks for leaks at exit";
#endif
    struct Case {
        const char* probe;
        bool misread;  // the block 16 bytes past a page
        bool lost;     // a block lost: the check reports it and fails the copy
    };
    const Case cases[] = {
        {"misread:held", true, false},
        {"elsewhere:held", false, false},
        {"misread:lost", true, true},
    };
    for (const Case& c : cases) {
        const testtools::SelfCopyRun run = RunLeakCopy(c.probe);
        EXPECT_TRUE(Mentions(run.output, c.misread ? ": 16 bytes past a page" : ": not 16 bytes past a page"))
            << c.probe << ": the block did not land where asked\n"
            << run.output;
        EXPECT_FALSE(Mentions(run.output, "Tracer caught") ||
                     Mentions(run.output, "LeakSanitizer has encountered a fatal error"))
            << c.probe << ": the leak check's tracer crashed; the tests run with tools/test's ASAN_OPTIONS "
            << "(intercept_tls_get_addr=0)\n"
            << run.output;
        EXPECT_EQ(run.succeeded, !c.lost) << c.probe << "\n" << run.output;
        EXPECT_EQ(Mentions(run.output, ("Direct leak of " + std::to_string(kLostSize) + " byte(s)").c_str()),
                  c.lost)
            << c.probe << "\n"
            << run.output;
        EXPECT_EQ(Mentions(run.output, "detected memory leaks"), c.lost) << c.probe << "\n" << run.output;
    }
}

}  // namespace
