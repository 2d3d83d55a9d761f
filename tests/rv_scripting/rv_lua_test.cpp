#include "rv_scripting/rv_lua.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "rv_base/rv_thread.h"

namespace {

class RV_LuaTest : public ::testing::Test {
protected:
    void SetUp() override { RV_Lua::ClearConsoleLog(); }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }
    static std::string Log() { return std::string(RV_Lua::ConsoleLog()); }
};

TEST_F(RV_LuaTest, ErrorsAppendOneLineEach)
{
    RV_Lua::PrintError("M_Mesh:Point - out of range");
    RV_Lua::PrintError("AnimChannel:GetKeyWhen - out of range");
    RV_Lua::PrintError(nullptr);
    EXPECT_EQ(Log(), "M_Mesh:Point - out of range\nAnimChannel:GetKeyWhen - out of range\n\n");
    RV_Lua::ClearConsoleLog();
    EXPECT_EQ(Log(), "");
}

struct Writer {
    int id;
    int count;
};

unsigned WriteLines(void* data)
{
    auto* w = static_cast<Writer*>(data);
    for (int i = 0; i < w->count; i++) {
        std::string line = "thread " + std::to_string(w->id) + " line " + std::to_string(i);
        RV_Lua::PrintError(line.c_str());
    }
    return 0;
}

TEST_F(RV_LuaTest, LinesFromSeveralThreadsStayWhole)
{
    const int kThreads = 4;
    const int kLines = 100;
    std::vector<Writer> writers;
    for (int t = 0; t < kThreads; t++)
        writers.push_back(Writer{t, kLines});
    std::vector<void*> threads;
    for (Writer& w : writers)
        threads.push_back(RV_SpawnThread(WriteLines, &w, 0, "writer"));
    for (void* t : threads) {
        ASSERT_NE(t, nullptr);
        RV_WaitForThread(t);
    }
    std::istringstream lines(Log());
    std::string line;
    std::vector<int> next(kThreads, 0);
    int total = 0;
    while (std::getline(lines, line)) {
        int id = -1;
        int n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &id, &n), 2) << line;
        ASSERT_GE(id, 0);
        ASSERT_LT(id, kThreads);
        EXPECT_EQ(n, next[id]++);   // each thread's lines in its own order
        total++;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(RV_LuaTest, TheLogKeepsItsNewestWholeLines)
{
    const std::string line(1000, 'x');
    const int kLines = RV_Lua::kMaxConsoleLog / 1000 + 50;
    for (int i = 0; i < kLines; i++)
        RV_Lua::PrintError((line + std::to_string(i % 10)).c_str());
    const std::string log = Log();
    EXPECT_LE(static_cast<int>(log.size()), RV_Lua::kMaxConsoleLog);
    EXPECT_GT(static_cast<int>(log.size()), RV_Lua::kMaxConsoleLog - 2100);
    EXPECT_EQ(log.size() % 1002, 0u);  // only whole lines
    EXPECT_EQ(log.substr(log.size() - 2, 1), std::to_string((kLines - 1) % 10));
}

}  // namespace
