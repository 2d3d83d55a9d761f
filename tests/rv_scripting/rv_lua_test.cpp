/*
 * Exercises the RV_Lua script host from C++: the console log shared by the process, reading and
 * renaming globals, running files, typed calls, stack marks, and the limits put on document
 * scripts. The fixtures build on one another: the base one empties the static log around each
 * test, one adds a fresh interpreter with a temporary folder, and another holds a host made with
 * kDocuments. A typed call goes through a prepare step, its arguments, then CompleteCall, with the
 * lock shared by hosts held from the first to the last. Failures are checked through return codes,
 * log text and line colours.
 */
#include "rv_scripting/rv_lua.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_thread.h"
#include "tests/common/temp_folder.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class RV_LuaTest : public ::testing::Test {
protected:
    // The log is static and so outlives a test; emptying it on both sides keeps exact comparisons
    // independent of test order.
    void SetUp() override { RV_Lua::ClearConsoleLog(); }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }
    static std::string Log() { return std::string(RV_Lua::ConsoleLog()); }
};

TEST_F(RV_LuaTest, ErrorsAppendOneLineEach)
{
    RV_Lua::PrintError("M_Mesh:Point - out of range");
    RV_Lua::PrintError("AnimChannel:GetKeyWhen - out of range");
    // A null message still counts as a line: it adds a bare newline, which is the second of the
    // two that end the expected text.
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
    // Filled completely before any thread starts: the threads get pointers to the elements, and a
    // later push_back could move them.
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
        // Two lines run together could still parse here, but the swallowed one would then show up
        // as a gap in next or in the total.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &id, &n), 2) << line;
        ASSERT_GE(id, 0);
        ASSERT_LT(id, kThreads);
        EXPECT_EQ(n, next[id]++);  // each thread's lines in its own order
        total++;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(RV_LuaTest, TheLogKeepsItsNewestWholeLines)
{
    const std::string line(1000, 'x');
    // Each line takes 1002 bytes (1000 letters, a digit, a newline), so this count overfills the
    // log by more than 50 lines' worth and forces old ones out.
    const int kLines = RV_Lua::kMaxConsoleLog / 1000 + 50;
    for (int i = 0; i < kLines; i++)
        RV_Lua::PrintError((line + std::to_string(i % 10)).c_str());
    const std::string log = Log();
    EXPECT_LE(static_cast<int>(log.size()), RV_Lua::kMaxConsoleLog);
    // Trimming may leave the log at most two lines short of the limit: 2 * 1002 = 2004, within the
    // 2100 allowed.
    EXPECT_GT(static_cast<int>(log.size()), RV_Lua::kMaxConsoleLog - 2100);
    EXPECT_EQ(log.size() % 1002, 0u);  // only whole lines
    // The last character is the newline, so the one before it is the digit of the newest line;
    // this shows that the old end was dropped, not the new one.
    EXPECT_EQ(log.substr(log.size() - 2, 1), std::to_string((kLines - 1) % 10));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The interpreter host (no main window: the console lines go to the log)
// ---------------------------------------------------------------------------------------------

namespace {

// The colour the tests expect for lines that report script errors.
constexpr rgb_color kDarkRed{128, 0, 0, 255};

class RV_LuaHostTest : public RV_LuaTest {
protected:
    // A failed ASSERT leaves only this helper, not the calling test. Values a chunk returns stay
    // on the Lua stack, so chunks given here return nothing.
    void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(fLua.State(), chunk), 0) << chunk; }
    // A file of the text in a private temporary folder.
    std::string WriteFile(const char* name, const char* text)
    {
        EXPECT_TRUE(fFolder.Made());
        const std::string path = fFolder.Write(name, text);
        EXPECT_EQ(TempFolder::Read(path), text);
        return path;
    }
    static std::vector<rgb_color> Colors() { return RV_Lua::ConsoleColors(); }

    RV_Lua fLua;
    TempFolder fFolder{"rv_lua_test"};
    // Must stay declared after fFolder: members are initialized in order of declaration, and this
    // one calls into it.
    const std::string& fDir = fFolder.Path();
};

bool SameColor(rgb_color a, rgb_color b)
{
    // Alpha is left out of the comparison.
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace

TEST_F(RV_LuaHostTest, PrintJoinsStringsAndNumbersWithTabs)
{
    struct Case {
        const char* chunk;
        const char* line;
    };
    // Values other than strings and numbers print as empty text but keep their place: print(nil,
    // 'x') gives a tab and then x, and print(true) an empty line.
    const Case cases[] = {{"print(1, 'a', 2.5)", "1\ta\t2.5\n"},
                          {"print(nil, 'x')", "\tx\n"},
                          {"print(true)", "\n"},
                          {"print()", "\n"},
                          {"print('a\\nb')", "a\nb\n"},
                          {"print({}, 3)", "\t3\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        RV_Lua::ClearConsoleLog();
        Run(c.chunk);
        EXPECT_EQ(Log(), c.line);
    }
    EXPECT_TRUE(SameColor(Colors().back(), RV_ColorOps::Text));
}

TEST_F(RV_LuaHostTest, GlobalsAreReadByKind)
{
    Run("half = 2.5; minus = -2.5; seven = '7'; word = 'seven'; yes = true; n = 12");
    struct Case {
        const char* name;
        int code;
        int value;
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A numeric string converts, while
    // a word, a boolean or a missing name gives -4 and overwrites the 99 with 0.
    const Case ints[] = {{"half", 0, 3},  {"minus", 0, -3},   {"seven", 0, 7},
                         {"word", -4, 0}, {"missing", -4, 0}, {"yes", -4, 0}};
    for (const Case& c : ints) {
        SCOPED_TRACE(c.name);
        int value = 99;
        EXPECT_EQ(fLua.GetGlobal(c.name, &value), c.code);
        EXPECT_EQ(value, c.value);
    }
    float f = 1;
    EXPECT_EQ(fLua.GetGlobal("half", &f), 0);
    EXPECT_FLOAT_EQ(f, 2.5f);
    RV_String text = "old";
    EXPECT_EQ(fLua.GetGlobal("n", &text), 0);
    EXPECT_STREQ(text, "12");
    // Failure clears the output here too: the "12" from the read before must not survive.
    EXPECT_EQ(fLua.GetGlobal("missing", &text), -4);
    EXPECT_STREQ(text, "");
    bool b = true;
    EXPECT_EQ(fLua.GetGlobal("missing", &b), -4);
    EXPECT_FALSE(b);
    // No truth conversion takes place: the number 12 is refused as a boolean, although Lua itself
    // would treat it as true.
    EXPECT_EQ(fLua.GetGlobal("n", &b), -4);
    EXPECT_EQ(fLua.GetGlobal("yes", &b), 0);
    EXPECT_TRUE(b);
}

TEST_F(RV_LuaHostTest, FilesReportSyntaxErrorsOnceAndUnreadableFilesSilently)
{
    const std::string bad = WriteFile("bad.lua", "x = = 1\n");
    EXPECT_EQ(fLua.DoFile(bad.c_str(), false), -5);
    EXPECT_EQ(Colors().size(), 1u);
    EXPECT_TRUE(SameColor(Colors()[0], kDarkRed));
    EXPECT_NE(Log().find("bad.lua"), std::string::npos);
    const std::string worse = WriteFile("worse.lua", "error('second')\n");
    // An error raised while running gives the same -5 as a syntax error; only the logged text
    // tells them apart.
    EXPECT_EQ(fLua.DoFile(worse.c_str(), false), -5);
    EXPECT_EQ(Colors().size(), 2u);
    EXPECT_NE(Log().find("second"), std::string::npos);
    // With true as second argument the failure is still returned but not printed, so the count of
    // coloured lines stays at 2.
    EXPECT_EQ(fLua.DoFile(worse.c_str(), true), -5);
    EXPECT_EQ(Colors().size(), 2u);

    RV_Lua::ClearConsoleLog();
    EXPECT_EQ(fLua.DoFile((fDir + "/none.lua").c_str(), false), -6);
    EXPECT_EQ(fLua.DoFile(fDir.c_str(), false), -6);
    const std::string fifo = fDir + "/pipe.lua";
    // Opening a FIFO for reading blocks until a writer appears, so a host that tried it would hang
    // the test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(fLua.DoFile(fifo.c_str(), false), -6);  // at once: a FIFO is never opened
    EXPECT_EQ(Log(), "");

    const int top = lua_gettop(fLua.State());
    const std::string good = WriteFile("good.lua", "loaded = 41 + 1\nreturn 1, 2, 3\n");
    EXPECT_EQ(fLua.DoFile(good.c_str(), false), 0);
    // The three values the file returns must be dropped, or each DoFile would leave the stack
    // higher.
    EXPECT_EQ(lua_gettop(fLua.State()), top);
    int loaded = 0;
    EXPECT_EQ(fLua.GetGlobal("loaded", &loaded), 0);
    EXPECT_EQ(loaded, 42);
}

TEST_F(RV_LuaHostTest, RenameGlobalCopiesTheValue)
{
    Run("a = 5");
    EXPECT_EQ(fLua.RenameGlobal("missing", "b"), -4);
    EXPECT_EQ(fLua.RenameGlobal("a", "b"), 0);
    int a = 0, b = 0;
    EXPECT_EQ(fLua.GetGlobal("a", &a), 0);
    EXPECT_EQ(fLua.GetGlobal("b", &b), 0);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 5);
    // A name that is not a plain name is never run as code.
    EXPECT_EQ(fLua.RenameGlobal("a", "c; os.exit(1)"), -5);
    // This one is shaped like a name but is a reserved word, so checking the characters alone
    // would not be enough. Neither refusal prints anything.
    EXPECT_EQ(fLua.RenameGlobal("a", "end"), -5);
    EXPECT_EQ(Log(), "");
}

TEST_F(RV_LuaHostTest, CallsTakeTypedArgumentsAndGiveTypedResults)
{
    Run("function add(a, b) return a + b end\n"
        "function half() return 2.5 end\n"
        "function name(s, t) return s .. '/' .. type(t) end\n"
        "function isnil(o) return o == nil end\n"
        "obj = { n = 5, fail = function(self) error('boom') end,\n"
        "        count = function(self) return self.n end, flag = function(self) return 7 end }");
    float sum = 0;
    // Prepare, arguments in order, then CompleteCall. A prepare that returned 0 has to be
    // completed, since the lock is held until then.
    ASSERT_EQ(fLua.PrepareToCallFunction("add"), 0);
    fLua.AddArgument(2);
    fLua.AddArgument(3.5f);
    EXPECT_EQ(fLua.CompleteCall(&sum), 0);
    EXPECT_FLOAT_EQ(sum, 5.5f);
    int rounded = 0;
    ASSERT_EQ(fLua.PrepareToCallFunction("half"), 0);
    EXPECT_EQ(fLua.CompleteCall(&rounded), 0);
    // Call results round as globals do: 2.5 becomes 3.
    EXPECT_EQ(rounded, 3);
    int thing = 1;
    RV_String text;
    ASSERT_EQ(fLua.PrepareToCallFunction("name"), 0);
    fLua.AddArgument("x");
    // A pointer with a type name reaches the script as userdata; a null pointer, as the next call
    // shows, arrives as nil.
    fLua.AddArgument(&thing, "Thing");
    EXPECT_EQ(fLua.CompleteCall(&text), 0);
    EXPECT_STREQ(text, "x/userdata");
    bool isNil = false;
    ASSERT_EQ(fLua.PrepareToCallFunction("isnil"), 0);
    fLua.AddArgument(static_cast<void*>(nullptr), "Thing");
    EXPECT_EQ(fLua.CompleteCall(&isNil), 0);
    EXPECT_TRUE(isNil);
    int n = 0;
    // The object is passed as self, which is how count finds the 5 in n.
    ASSERT_EQ(fLua.PrepareToCallObject("obj", "count"), 0);
    EXPECT_EQ(fLua.CompleteCall(&n), 0);
    EXPECT_EQ(n, 5);
    // A number where a boolean is asked for is no result.
    bool flag = true;
    ASSERT_EQ(fLua.PrepareToCallObject("obj", "flag"), 0);
    EXPECT_EQ(fLua.CompleteCall(&flag), -10);
    // Unlike GetGlobal, which resets its output on failure, CompleteCall leaves the caller's
    // variable as it was.
    EXPECT_TRUE(flag);
    // The object on top of the stack.
    lua_getglobal(fLua.State(), "obj");
    const int withObject = lua_gettop(fLua.State());
    // This overload takes the object from the top of the stack and leaves it there, so the caller
    // pops it afterwards.
    ASSERT_EQ(fLua.PrepareToCallObject("count"), 0);
    n = 0;
    EXPECT_EQ(fLua.CompleteCall(&n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(lua_gettop(fLua.State()), withObject);
    lua_pop(fLua.State(), 1);
    EXPECT_EQ(Log(), "");
}

TEST_F(RV_LuaHostTest, AFailingMethodPrintsOnceAndGivesNoResult)
{
    Run("obj = { n = 5, fail = function(self) error('boom') end }\nfunction quiet() error('hush') end");
    const int top = lua_gettop(fLua.State());
    bool out = true;
    ASSERT_EQ(fLua.PrepareToCallObject("obj", "fail"), 0);
    EXPECT_EQ(fLua.CompleteCall(&out), -10);
    EXPECT_TRUE(out);
    ASSERT_EQ(Colors().size(), 1u);
    EXPECT_TRUE(SameColor(Colors()[0], kDarkRed));
    EXPECT_NE(Log().find("boom"), std::string::npos);
    // Members that are not functions, and values that are not objects, are not callable.
    EXPECT_EQ(fLua.PrepareToCallObject("obj", "n"), -3);
    EXPECT_EQ(fLua.PrepareToCallObject("missing", "n"), -3);
    EXPECT_EQ(fLua.PrepareToCallFunction("obj"), -3);
    // A prepare that returns -3 cleans up after itself: no stack values or marks remain, and no
    // CompleteCall follows.
    EXPECT_EQ(lua_gettop(fLua.State()), top);
    EXPECT_EQ(fLua.MarkCount(), 0);
    // Without a handler a failing call is silent and still gives no result, not the error text.
    Run("_ALERT = 1");
    RV_String text = "kept";
    ASSERT_EQ(fLua.PrepareToCallFunction("quiet"), 0);
    EXPECT_EQ(fLua.CompleteCall(&text), -10);
    EXPECT_STREQ(text, "kept");
    // Still the one line from "boom": the call to quiet added none.
    EXPECT_EQ(Colors().size(), 1u);
}

TEST_F(RV_LuaHostTest, OnlySixtyFourNestedMarksAreRecorded)
{
    lua_State* L = fLua.State();
    // Lua guarantees only 20 free slots by default, and the loop pushes 65 values.
    ASSERT_TRUE(lua_checkstack(L, 70));
    const int base = lua_gettop(L);
    // Mark i is taken at height base + i, before its push. The 64 recorded marks therefore cover
    // base to base + 63, and the last one is taken at base + 64 without being recorded.
    for (int i = 0; i < 65; ++i) {
        fLua.MarkStack();
        lua_pushinteger(L, i);
    }
    EXPECT_EQ(fLua.MarkCount(), 64);
    fLua.RestoreStack();  // pairs with the 65th mark: back to the 64th
    EXPECT_EQ(lua_gettop(L), base + 63);
    for (int i = 0; i < 64; ++i)
        fLua.RestoreStack();
    EXPECT_EQ(lua_gettop(L), base);
    // With no mark left, a further restore must change nothing.
    fLua.RestoreStack();
    EXPECT_EQ(lua_gettop(L), base);
}

TEST_F(RV_LuaHostTest, RequireLooksOnlyInTheUtilityScripts)
{
    lua_State* L = fLua.State();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "cpath");
    EXPECT_STREQ(lua_tostring(L, -1), "");
    // The index is -2 because the cpath string now lies above the package table.
    lua_getfield(L, -2, "path");
    // Copied into a std::string, since Lua may free its own text once the value is popped.
    const std::string path = lua_tostring(L, -1);
    EXPECT_EQ(path.find("./?"), std::string::npos);
    lua_pop(L, 3);
    // The libraries are all there.
    Run("assert(io and os and string and math and table and debug and package)");
}

TEST_F(RV_LuaHostTest, HostsShareTheLockAndAPreparedCallHoldsIt)
{
    RV_Lua second;
    EXPECT_EQ(RV_Lua::FindOwner(second.State()), &second);
    EXPECT_EQ(RV_Lua::FindOwner(fLua.State()), &fLua);
    EXPECT_EQ(RV_Lua::FindOwner(nullptr), nullptr);
    Run("function f() return 1 end");
    // Takes the lock shared by all hosts; CompleteCall below gives it back.
    ASSERT_EQ(fLua.PrepareToCallFunction("f"), 0);
    std::atomic<bool> read{false};
    std::thread reader([&] {
        int value = 0;
        second.GetGlobal("x", &value);
        read = true;
    });
    // Gives the reader time to reach the lock. If that thread starts late the check below still
    // passes, so a loaded machine causes no false failure.
    RV_Snooze(50);
    EXPECT_FALSE(read.load());  // the other host waits for the call's end
    int one = 0;
    EXPECT_EQ(fLua.CompleteCall(&one), 0);
    // Joining before CompleteCall would deadlock, as the reader waits for the lock this thread
    // holds.
    reader.join();
    EXPECT_TRUE(read.load());
    EXPECT_EQ(one, 1);
}

// The documents' host: its runs are bounded and its collection protected.
class RV_LuaDocumentsTest : public RV_LuaTest {
protected:
    // Runs the chunk in the state's globals, unbounded (as the host's own set-up code does).
    void Define(const char* chunk)
    {
        RV_LuaLocker lock;
        ASSERT_EQ(luaL_dostring(fHost.State(), chunk), 0) << chunk;
    }
    // Reads 0 for a global that is missing or not a number, as lua_tonumber does.
    double Number(const char* global)
    {
        RV_LuaLocker lock;
        lua_getglobal(fHost.State(), global);
        const double value = lua_tonumber(fHost.State(), -1);
        lua_pop(fHost.State(), 1);
        return value;
    }
    void Call(const char* function)
    {
        ASSERT_EQ(fHost.PrepareToCallFunction(function), 0);
        // The result is ignored on purpose: a run that gets stopped is an expected outcome, which
        // the tests read from LastStop.
        fHost.CompleteCall();
    }

    RV_Lua fHost{RV_Lua::kDocuments};
};

// Counted in instructions, the stop falls at the same point in every run, on any thread.
TEST_F(RV_LuaDocumentsTest, ARunIsStoppedAtTheSameInstructionEveryTime)
{
    // The counter is a global so that it outlives the stopped run and shows how far the loop got.
    Define("function Spin() n = 0 while true do n = n + 1 end end");
    double counts[2] = {0, 0};
    for (double& count : counts) {
        Call("Spin");
        EXPECT_EQ(fHost.LastStop(), RV_Lua::kStoppedByTime);
        count = Number("n");
    }
    std::thread other([&] { Call("Spin"); });
    other.join();
    EXPECT_GT(counts[0], 1e6);
    // Exact comparison of doubles is sound here, because the counts are whole numbers.
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(Number("n"), counts[0]);
    EXPECT_NE(Log().find("a document's script: the script ran past its time budget and was stopped"),
              std::string::npos)
        << Log();
    // A run that ends in time is not stopped, and the bound is gone between runs.
    Define("function Quick() n = 0 for i = 1, 1000 do n = n + i end end");
    Call("Quick");
    EXPECT_EQ(fHost.LastStop(), RV_Lua::kNotStopped);
    // The sum 1 to 1000 is 1000 * 1001 / 2 = 500500, so the loop ran to its end.
    EXPECT_EQ(Number("n"), 500500);
    Define("m = 0 for i = 1, 1e7 do m = m + 1 end");
    EXPECT_EQ(Number("m"), 1e7);
}

TEST_F(RV_LuaDocumentsTest, AllocationsPastTheCapFailAndShrinkingNeverDoes)
{
    // The string doubles each turn and t keeps every length, so k turns hold about 2^k bytes. Some
    // 27 turns reach 256 MB, few enough that memory runs out long before the time budget.
    Define("function Grow() t = {} local s = 'x' while true do t[#t + 1] = s s = s .. s end end");
    Call("Grow");
    EXPECT_EQ(fHost.LastStop(), RV_Lua::kStoppedByMemory);
    EXPECT_NE(Log().find("ran past its memory budget of 256 MB"), std::string::npos) << Log();
    // Once the run is over only t holds the strings; the count read next is low only if releasing
    // the global also collects them.
    fHost.ReleaseGlobal("t");
    RV_LuaLocker lock;
    EXPECT_LT(lua_gc(fHost.State(), LUA_GCCOUNT, 0), 64 * 1024);  // kilobytes, well below the cap
    // Outside a run the cap does not apply: the host's own work never fails.
    EXPECT_EQ(luaL_dostring(fHost.State(), "u = ('y'):rep(1024) for i = 1, 18 do u = u .. u end"), 0);
    fHost.ReleaseGlobal("u");
}

// A finalizer that raises (possible only for code the host runs itself) ends its collection step,
// not the process.
TEST_F(RV_LuaDocumentsTest, CollectionRunsProtected)
{
    Define(
        "local mt = {__gc = function() error('finalizer') end}\n"
        "for i = 1, 100 do debug = nil; local p = newproxy and newproxy(true) end");
    {
        RV_LuaLocker lock;
        lua_State* L = fHost.State();
        for (int i = 0; i < 100; ++i) {
            lua_newuserdata(L, 8);
            lua_createtable(L, 0, 1);
            lua_pushcfunction(L, [](lua_State* state) { return luaL_error(state, "finalizer"); });
            // Set before the metatable is attached: from Lua 5.2 on, an object is marked for
            // finalization only if __gc is already there at that moment.
            lua_setfield(L, -2, "__gc");
            lua_setmetatable(L, -2);
            // Dropping the only reference makes the userdata garbage, so the steps below have
            // failing finalizers to run.
            lua_pop(L, 1);
        }
    }
    // Many calls, as one step need not reach all the objects. An error outside a protected call
    // would make Lua abort the process.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(fHost.CollectGarbage(), 0);
    // Releasing a name that was never set must be harmless as well.
    fHost.ReleaseGlobal("nothing");
    SUCCEED();
}
