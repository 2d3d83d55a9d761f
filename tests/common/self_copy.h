// A copy of the running test program, started to run some of its suites with one variable set, so
// that a test can see what such a process does as a whole: its exit, its report at exit.
#pragma once

#include "rv_base/rv_process.h"

#include <string>
#include <vector>

extern char** environ;

namespace testtools {

struct SelfCopyRun {
    bool succeeded;
    std::string output;  // standard output and error together
};

// Runs this program's suites that match filter with name=value in its environment and without
// GoogleTest's own settings (a shard of a sharded run might hold none of them).
inline SelfCopyRun RunSelfCopy(const std::string& name, const std::string& value, const std::string& filter)
{
    RV_ProcessOptions options;
    options.environment = std::vector<std::string>();
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("GTEST_", 0) != 0)
            options.environment->push_back(*e);
    }
    options.environment->push_back(name + "=" + value);
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kAsOutput;
    RV_Process copy;
    if (!copy.Start({"/proc/self/exe", "--gtest_filter=" + filter}, options))
        return {false, copy.Result().Describe("the copy")};
    const RV_ProcessResult& ran = copy.Wait(120);  // a hang guard
    return {ran.Succeeded(), ran.output};
}

}  // namespace testtools
