// The test programs' reports, as tools/test reads them: processes of one program that run side by
// side each keep a report of their own, so the summary names every test that skipped.
#include "rv_base/rv_process.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kProbeFolder[] = "VELMORA_REPORT_PROBE";

// In a copy of this program started by the test below: marks its start, waits until the other
// copy has started too, so that both run at once, then skips. Outside such a copy it does nothing.
void Probe(const char* self, const char* other)
{
    const char* folder = std::getenv(kProbeFolder);
    if (!folder)
        return;
    // What the program's own tests start must not write over its report.
    EXPECT_EQ(std::getenv("GTEST_OUTPUT"), nullptr);
    std::ofstream(std::string(folder) + "/" + self);
    const auto start = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(std::string(folder) + "/" + other)) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "hang guard";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    GTEST_SKIP() << "probe " << self << " skips";
}

TEST(ReportProbeA, Skips)
{
    Probe("A", "B");
}

TEST(ReportProbeB, Skips)
{
    Probe("B", "A");
}

TEST(TestReports, SuitesOfOneProgramSideBySideEachListTheirSkips)
{
    TempFolder reports;
    TempFolder marks;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    // As tools/test runs every test: one report folder for all.
    env.push_back("GTEST_OUTPUT=xml:" + reports.Path() + "/");
    env.push_back(std::string(kProbeFolder) + "=" + marks.Path());
    RV_ProcessOptions options;
    options.environment = env;
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kAsOutput;
    std::vector<std::unique_ptr<RV_Process>> copies;
    for (const char* suite : {"ReportProbeA", "ReportProbeB"}) {
        copies.push_back(std::make_unique<RV_Process>());
        ASSERT_TRUE(
            copies.back()->Start({"/proc/self/exe", std::string("--gtest_filter=") + suite + ".*"}, options))
            << copies.back()->Result().Describe(suite);
    }
    for (auto& copy : copies) {
        const RV_ProcessResult& run = copy->Wait(120);
        EXPECT_TRUE(run.Succeeded()) << run.Describe("a probe") << "\n" << run.output;
    }
    const testtools::ToolResult listed = testtools::RunTool(
        {"python3", std::string(treepaths::SourceDir()) + "/tools/skipped-tests", reports.Path()}, 60);
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("skipped ReportProbeA.Skips: probe A skips"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("skipped ReportProbeB.Skips: probe B skips"), std::string::npos) << listed.out;
}

}  // namespace
