/*
 * Prints through RV_Lua over the headless backend and reads the result back from the console's
 * view, its scroll bar and the console log. The console hangs on one static pointer,
 * RV_LuaConsole::gConsole: the first message fills it, and closing, shutting down or losing the
 * main window clears it, so the fixture has to shut it down after each test. Text printed on other
 * threads reaches the window when the test's own thread runs the backend's pending tasks. The log
 * keeps more than the view, which holds only the newest 128 lines, so the two are checked apart.
 */
#include "rv_scripting/rv_luaconsole.h"

#include "rv_base/rv_colorops.h"
#include "rv_scripting/rv_lua.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_scrollingview.h"
#include "tests/rv_platform/rv_headless_fixture.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The headless backend with a main window, so that the console opens as a window.
class RV_LuaConsoleTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The position checks count from this screen's last row, 799.
        fBackend.SetScreens({RV_Rect(0, 0, 1279, 799)});
        fMain = NewWindow();
        fMain->Show();
        RV_Lua::SetMainWnd(fMain);
        RV_Lua::ClearConsoleLog();
    }
    void TearDown() override
    {
        // The console goes first, while its main window and the backend still exist. The pointer,
        // the main window and the log are static, so anything left here would reach the next test.
        RV_LuaConsole::ShutdownConsole();
        RV_Lua::SetMainWnd(nullptr);
        RV_Lua::ClearConsoleLog();
        WindowTest::TearDown();
    }
    static RVi_ConsoleView* View()
    {
        return RV_LuaConsole::gConsole ? RV_LuaConsole::gConsole->ConsoleView() : nullptr;
    }
    static std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        // With no console open the list stays empty, so a comparison fails instead of reading
        // through null.
        if (RVi_ConsoleView* view = View()) {
            for (int i = 0; i < view->CountLines(); ++i)
                lines.push_back(view->LineAt(i).text);
        }
        return lines;
    }
    RV_Wnd* fMain = nullptr;
};

}  // namespace

TEST_F(RV_LuaConsoleTest, MessagesAreSplitAtLineFeeds)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A line feed ends a line rather than starting another: "x\n" is one line, and "\n" is one
    // empty line. An empty message still gives one empty line.
    const Case cases[] = {{"a\nb", {"a", "b"}}, {"a\n\nb", {"a", "", "b"}},
                          {"x\n", {"x"}},       {"\n", {""}},
                          {"", {""}},           {"one", {"one"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RV_LuaConsole::SplitLines(c.text), c.lines);
    }
}

TEST_F(RV_LuaConsoleTest, TheFirstMessageOpensTheWindowAtTheBottomLeft)
{
    EXPECT_EQ(RV_LuaConsole::gConsole, nullptr);
    RV_Lua::PrintError("first\nsecond");
    RV_LuaConsole* console = RV_LuaConsole::gConsole;
    ASSERT_NE(console, nullptr);
    // The list takes the serial, not the pointer, so the entry may outlive the console that
    // TearDown closes first.
    fWindows.push_back(console->Serial());
    EXPECT_STREQ(Headless(console)->Title(), "Lua Console");
    EXPECT_EQ(console->Owner(), fMain);
    const RV_Rect content = console->GlobalContent();
    EXPECT_EQ(content.Width(), 400);
    EXPECT_EQ(content.Height(), 128);
    EXPECT_EQ(content.left, 3);
    EXPECT_EQ(content.bottom, 799 - 32);  // 32 rows of the screen below it
    RV_Point minSize, maxSize;
    console->GetMinMaxSize(&minSize, &maxSize);
    EXPECT_EQ(minSize, RV_Point(128, 100));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second"}));
    // The second line is checked because the colour must reach each piece of a split message, not
    // just the first.
    EXPECT_TRUE(View()->LineAt(1).color.r == 255 && View()->LineAt(1).color.g == 0);
    EXPECT_EQ(RV_Lua::ConsoleLog(), "first\nsecond\n");
}

TEST_F(RV_LuaConsoleTest, TheNewestLinesStayAndShow)
{
    for (int i = 0; i < 129; ++i)
        RV_Lua::PrintMessage(("line " + std::to_string(i)).c_str());
    ASSERT_NE(View(), nullptr);
    fWindows.push_back(RV_LuaConsole::gConsole->Serial());
    EXPECT_EQ(View()->CountLines(), 128);
    EXPECT_EQ(View()->LineAt(0).text, "line 1");
    EXPECT_EQ(View()->Shape().y, 128 * RVi_ConsoleView::LineHeight());
    // Scrolled to the end: the view's bottom meets the clip view's bottom.
    RV_ScrollingView* scroller = RV_LuaConsole::gConsole->Scroller();
    const RV_ScrollBar* bar = scroller->GetVScroll();
    // With an empty range the next check would hold as 0 == 0 and prove nothing.
    EXPECT_GT(bar->Max(), 0);
    EXPECT_EQ(bar->Value(), bar->Max());
    EXPECT_EQ(View()->Frame().bottom, scroller->ScrollingBounds().bottom);
}

TEST_F(RV_LuaConsoleTest, AfterTheUserClosesItTheNextMessageOpensAFreshConsole)
{
    RV_Lua::PrintMessage("old");
    ASSERT_NE(RV_LuaConsole::gConsole, nullptr);
    fBackend.CloseBox(RV_LuaConsole::gConsole);
    EXPECT_EQ(RV_LuaConsole::gConsole, nullptr);
    RV_Lua::PrintMessage("new");
    ASSERT_NE(RV_LuaConsole::gConsole, nullptr);
    fWindows.push_back(RV_LuaConsole::gConsole->Serial());
    EXPECT_EQ(Lines(), std::vector<std::string>{"new"});
    // TearDown calls this again with no console open, so a second call must do no harm.
    RV_LuaConsole::ShutdownConsole();
    EXPECT_EQ(RV_LuaConsole::gConsole, nullptr);
}

// The console is its main window's: a fixture or the program that lets the window go closes it
// while the window and its backend are still there.
TEST_F(RV_LuaConsoleTest, TheConsoleClosesWhenItsWindowStopsBeingTheMainOne)
{
    RV_Lua::PrintMessage("open");
    ASSERT_NE(RV_LuaConsole::gConsole, nullptr);
    fWindows.push_back(RV_LuaConsole::gConsole->Serial());
    RV_Lua::SetMainWnd(fMain);  // the same window: the console stays
    EXPECT_NE(RV_LuaConsole::gConsole, nullptr);
    RV_Lua::SetMainWnd(nullptr);
    EXPECT_EQ(RV_LuaConsole::gConsole, nullptr);
    // Without a main window a message goes to standard error and opens nothing.
    RV_Lua::PrintMessage("after");
    EXPECT_EQ(RV_LuaConsole::gConsole, nullptr);
}

TEST_F(RV_LuaConsoleTest, LinesFromOtherThreadsArriveOnceAndInOrder)
{
    RV_Lua lua;
    ASSERT_EQ(luaL_dostring(lua.State(), "function f(n) return n + 1 end"), 0);
    constexpr int kThreads = 4;
    constexpr int kLines = 1000;
    // Starts at the thread count and each thread takes one off after its last print, so zero means
    // that every line has been handed over.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kLines; ++i)
                RV_Lua::PrintError(("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
            --running;
        });
    }
    // Script calls on this, the user-interface thread, meanwhile; posted lines are delivered here.
    int calls = 0;
    // Both conditions are needed: the threads can be finished while their last lines still wait
    // for delivery.
    while (running > 0 || fBackend.PendingTasks() > 0) {
        int out = 0;
        if (lua.PrepareToCallFunction("f") == 0) {
            lua.AddArgument(calls);
            EXPECT_EQ(lua.CompleteCall(&out), 0);
            EXPECT_EQ(out, calls + 1);
        }
        ++calls;
        fBackend.RunPending();
    }
    for (std::thread& thread : threads)
        thread.join();
    fBackend.RunPending();
    if (RV_LuaConsole::gConsole)
        fWindows.push_back(RV_LuaConsole::gConsole->Serial());
    std::istringstream log{std::string(RV_Lua::ConsoleLog())};
    std::string line;
    std::vector<int> next(kThreads, 0);
    int total = 0;
    while (std::getline(log, line)) {
        int id = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &id, &n), 2) << line;
        ASSERT_GE(id, 0);
        ASSERT_LT(id, kThreads);
        EXPECT_EQ(n, next[id]++);
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->CountLines(), 128);
    // Which thread prints last varies from run to run, so only the shared prefix can be compared.
    EXPECT_EQ(View()->LineAt(127).text.substr(0, 7), "thread ");
    const RV_ScrollBar* bar = RV_LuaConsole::gConsole->Scroller()->GetVScroll();
    EXPECT_EQ(bar->Value(), bar->Max());
}
