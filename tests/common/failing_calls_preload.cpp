// Arms the failing calls (failing_calls.cpp) of a program this module is preloaded into, from its
// environment: VELMORA_FAILING_RENAME="<n>:<errno>" fails its n-th rename with that error, as a
// folder that refuses changes would, or ends the program there as a kill would when errno is 0.
#include "tests/common/failing_calls.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct ArmFromEnvironment {
    ArmFromEnvironment()
    {
        const char* text = std::getenv("VELMORA_FAILING_RENAME");
        int n = 0;
        int error = 0;
        if (text && std::sscanf(text, "%d:%d", &n, &error) == 2 && n > 0)
            testtools::ArmFailingCall(testtools::FailingCall::kRename, n, error);
    }
};

const ArmFromEnvironment gArm;

}  // namespace
