// Arms the failing calls (failing_calls.cpp) of a program this module is preloaded into, from its
// environment: VELMORA_FAILING_RENAME="<n>:<errno>" fails its n-th rename with that error, as a
// folder that refuses changes would, or ends the program there as a kill would when errno is 0;
// VELMORA_FAILING_FSYNC does the same to its n-th fsync, as a failing disk would;
// VELMORA_FAILING_WRITE and VELMORA_FAILING_CLOSE="<n>:<errno>:<text>" fail the n-th write or close
// of the files whose path holds the text (ArmFailingWrite, ArmFailingClose).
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
        for (const auto& [name, arm] : {std::pair{"VELMORA_FAILING_WRITE", &testtools::ArmFailingWrite},
                                        std::pair{"VELMORA_FAILING_CLOSE", &testtools::ArmFailingClose}}) {
            const char* text = std::getenv(name);
            int n = 0;
            int error = 0;
            int used = 0;
            if (text && std::sscanf(text, "%d:%d:%n", &n, &error, &used) == 2 && used > 0 && n > 0 &&
                text[used] != '\0')
                arm(text + used, n, error);
        }
    }
};

const ArmFromEnvironment gArm;

}  // namespace
