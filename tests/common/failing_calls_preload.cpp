// Arms the failing calls (failing_calls.cpp) of a program this module is preloaded into, from its
// environment: VELMORA_FAILING_RENAME="<n>:<errno>" fails its n-th rename with that error, as a
// folder that refuses changes would, or ends the program there as a kill would when errno is 0;
// VELMORA_FAILING_FSYNC does the same to its n-th fsync, as a failing disk would.
#include "tests/common/failing_calls.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

struct ArmFromEnvironment {
    ArmFromEnvironment()
    {
        for (const auto& [name, which] :
             {std::pair{"VELMORA_FAILING_RENAME", testtools::FailingCall::kRename},
              std::pair{"VELMORA_FAILING_FSYNC", testtools::FailingCall::kFsync}}) {
            const char* text = std::getenv(name);
            int n = 0;
            int error = 0;
            if (text && std::sscanf(text, "%d:%d", &n, &error) == 2 && n > 0)
                testtools::ArmFailingCall(which, n, error);
        }
    }
};

const ArmFromEnvironment gArm;

}  // namespace
