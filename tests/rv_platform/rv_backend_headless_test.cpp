/*
 * Tests the backend that works without a screen: queued tasks and messages, timers, nested loops,
 * scripted dialogs and alerts, and text fields held in memory. The ManualClockTest fixture sets a
 * clock that moves with AdvanceClock or when an idle loop jumps to the next tick, so tick times
 * are exact and nothing waits. One test uses the real clock and a second thread. A test that
 * installs a backend of its own globally takes it out again before that backend is destroyed.
 */
#include "rv_platform/rv_backend_headless.h"

#include "rv_platform/rv_handler.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace rv_backend_headless_test {

namespace {

class Recorder : public RV_Handler {
public:
    void HandleMessage(RV_Message* message) override
    {
        codes.push_back(message->what);
        const char* text = nullptr;
        // The text belongs to the message, which is freed after delivery, so a copy is kept.
        if (message->Get("path", &text))
            paths.emplace_back(text);
    }
    std::vector<int> codes;
    std::vector<std::string> paths;
};

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override { fBackend.UseManualClock(); }
    RVi_HeadlessBackend fBackend;
};

}  // namespace

TEST_F(ManualClockTest, PostedTasksRunInOrderUntilQuit)
{
    std::vector<int> order;
    fBackend.Post([&] { order.push_back(1); });
    fBackend.Post([&] {
        order.push_back(2);
        fBackend.QuitEventLoop();
    });
    fBackend.Post([&] { order.push_back(3); });
    fBackend.RunEventLoop();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The quit takes effect once the second task has returned, and the third stays in the queue
    // for a later loop.
    EXPECT_EQ(fBackend.PendingTasks(), 1);
}

TEST_F(ManualClockTest, QuitWithoutARunningLoopDoesNothing)
{
    // A quit with no loop running must not be remembered. If it were, the loop below could end
    // before its task had set ran.
    fBackend.QuitEventLoop();
    bool ran = false;
    fBackend.Post([&] {
        ran = true;
        fBackend.QuitEventLoop();
    });
    fBackend.RunEventLoop();
    EXPECT_TRUE(ran);
}

TEST_F(ManualClockTest, PostedMessagesReachTheirHandlerAndAreFreed)
{
    Recorder handler;
    auto* message = new RV_Message(3111);
    message->Set("path", "/docs/a.vlmr");
    fBackend.PostMessage(&handler, message);
    fBackend.PostMessage(&handler, new RV_Message(1));  // left undelivered: freed with the backend
    // RunPending delivers what is queued without a loop and returns how many items it ran: both
    // messages, in the order posted.
    EXPECT_EQ(fBackend.RunPending(), 2);
    EXPECT_EQ(handler.codes, (std::vector<int>{3111, 1}));
    EXPECT_EQ(handler.paths, (std::vector<std::string>{"/docs/a.vlmr"}));
    // This one is never run. It is still queued when the test ends and the local handler is gone,
    // so the backend's end has to free it without delivering it.
    fBackend.PostMessage(&handler, new RV_Message(2));
}

TEST_F(ManualClockTest, TimersTickInTimeOrderAsTheClockAdvances)
{
    std::vector<std::pair<char, double>> ticks;
    fBackend.AddTimer(1.0, [&] { ticks.emplace_back('a', fBackend.Now()); });
    fBackend.AddTimer(2.5, [&] { ticks.emplace_back('b', fBackend.Now()); });
    // One step of 5 seconds passes through every tick on the way, and Now() gives each tick's own
    // due time: 2.5 for the first of b. At 5.0 both are due, and a, added first, goes first.
    fBackend.AdvanceClock(5.0);
    const std::vector<std::pair<char, double>> expected{{'a', 1.0}, {'a', 2.0}, {'b', 2.5}, {'a', 3.0},
                                                        {'a', 4.0}, {'a', 5.0}, {'b', 5.0}};
    EXPECT_EQ(ticks, expected);
    EXPECT_DOUBLE_EQ(fBackend.Now(), 5.0);
}

TEST_F(ManualClockTest, IdleLoopJumpsToTheNextTick)
{
    int ticks = 0;
    fBackend.AddTimer(0.25, [&] {
        if (++ticks == 3)
            fBackend.QuitEventLoop();
    });
    // Nobody advances the clock here. With nothing else to do, the loop sets it to the next tick,
    // so three ticks of 0.25 end at 0.75 without real waiting.
    fBackend.RunEventLoop();
    EXPECT_EQ(ticks, 3);
    EXPECT_DOUBLE_EQ(fBackend.Now(), 0.75);
}

TEST_F(ManualClockTest, TimerRemovedInsideItsTickStops)
{
    int ticks = 0;
    bool finished = false;
    unsigned id = 0;
    // The callback takes id by reference, because its value is known only when AddTimer returns.
    // No tick runs before AdvanceClock, so it is set by then.
    id = fBackend.AddTimer(1.0, [&] {
        ++ticks;
        fBackend.RemoveTimer(id);
        finished = true;  // the tick in progress completes
    });
    fBackend.AdvanceClock(10.0);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(fBackend.RunningTimers(), 0);
}

TEST_F(ManualClockTest, TimersRefuseBadPeriodsAndIdsAreUnique)
{
    auto nothing = [] {};
    // The id 0 means that no timer was made. Zero, negative, NaN and infinite periods are all
    // refused this way, so a real id starts at 1.
    EXPECT_EQ(fBackend.AddTimer(0, nothing), 0u);
    EXPECT_EQ(fBackend.AddTimer(-1, nothing), 0u);
    EXPECT_EQ(fBackend.AddTimer(std::nan(""), nothing), 0u);
    EXPECT_EQ(fBackend.AddTimer(INFINITY, nothing), 0u);
    const unsigned a = fBackend.AddTimer(1, nothing);
    const unsigned b = fBackend.AddTimer(1, nothing);
    EXPECT_GE(a, 1u);
    EXPECT_NE(a, b);
    // Removing 0 or an unknown id does nothing; both running timers must survive it.
    fBackend.RemoveTimer(0);
    fBackend.RemoveTimer(12345);
    EXPECT_EQ(fBackend.RunningTimers(), 2);
}

TEST_F(ManualClockTest, NestedLoopsEndInnermostFirst)
{
    std::vector<std::string> events;
    fBackend.Post([&] {
        events.push_back("outer task");
        fBackend.Post([&] {
            events.push_back("inner task");
            fBackend.QuitEventLoop();
        });
        // Started from inside a task of the outer loop. The inner task's quit ends this call
        // alone, after which the outer task goes on and needs a second quit for its own loop.
        fBackend.RunEventLoop();  // a modal loop
        events.push_back("inner ended");
        fBackend.QuitEventLoop();
    });
    fBackend.RunEventLoop();
    EXPECT_EQ(events, (std::vector<std::string>{"outer task", "inner task", "inner ended"}));
}

TEST(RVi_HeadlessBackend, RealClockTimerAndPostFromAnotherThread)
{
    RVi_HeadlessBackend backend;
    // Atomic because the loop's thread counts while the worker reads.
    std::atomic<int> ticks{0};
    // Two ticks of a 10 ms timer take 20 ms from the moment it is added.
    const double start = backend.Now();
    backend.AddTimer(0.01, [&] { ++ticks; });
    std::thread worker([&] {
        while (ticks.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The quit is posted, so it runs as a task on the thread of the loop, and the post itself
        // has to wake a loop that is waiting for the next tick.
        backend.Post([&] { backend.QuitEventLoop(); });
    });
    backend.RunEventLoop();
    // The worker uses the backend and the counter, so it must have ended before either goes out of
    // scope.
    worker.join();
    EXPECT_GE(ticks.load(), 2);
    EXPECT_GE(backend.Now() - start, 0.02);
}

TEST(RVi_HeadlessBackend, DialogsTakeScriptedAnswersAndRecordRequests)
{
    RVi_HeadlessBackend backend;
    // Each dialog takes the next answer in line. The folder is accepted and the cancel leaves path
    // unchanged; picture.AI passes "*.ai", since case is ignored; sound.wav does not pass, yet is
    // used up, so the fifth dialog finds no answer and fails.
    backend.AnswerDialog("/data/folder");
    backend.CancelDialog();
    backend.AnswerDialog("/data/picture.AI");
    backend.AnswerDialog("/data/sound.wav");
    RV_Path path("unchanged");
    EXPECT_TRUE(backend.ChooseFolder(nullptr, "Pick", nullptr, &path));
    EXPECT_EQ(path, "/data/folder");
    EXPECT_FALSE(backend.ChooseFolder(nullptr, "Pick", nullptr, &path));
    EXPECT_EQ(path, "/data/folder");
    EXPECT_TRUE(backend.ChooseOpenFile(nullptr, "Open", nullptr, "*.ai", &path, nullptr));
    EXPECT_EQ(path, "/data/picture.AI");
    EXPECT_FALSE(backend.ChooseOpenFile(nullptr, "Open", nullptr, "*.ai", &path, nullptr));  // filtered out
    EXPECT_FALSE(
        backend.ChooseSaveFile(nullptr, "Save", nullptr, "Untitled.wav", &path, nullptr));  // none left
    // Requests are recorded whatever their outcome: five entries, including the cancelled, the
    // filtered and the unanswered one.
    ASSERT_EQ(backend.DialogRequests().size(), 5u);
    EXPECT_EQ(backend.DialogRequests()[2].kind, RVi_HeadlessBackend::DialogRequest::kOpenFile);
    EXPECT_EQ(backend.DialogRequests()[2].patterns, "*.ai");
    EXPECT_EQ(backend.DialogRequests()[4].defaultName, "Untitled.wav");
}

TEST(RVi_HeadlessBackend, AlertsAndLaunchesAreRecorded)
{
    RVi_HeadlessBackend backend;
    backend.AnswerAlert(2);
    EXPECT_EQ(backend.Alert(nullptr, 1, "one", nullptr, "three", "OK", "No", "Maybe"), 2);
    // The scripted answer was spent on the first alert. With none left, and every text null, the
    // call returns 0 and is still recorded.
    EXPECT_EQ(backend.Alert(nullptr, 0, "again", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(backend.Alerts().size(), 2u);
    EXPECT_EQ(backend.Alerts()[0].lines[0], "one");
    // A null line is stored as an empty string, so the three places keep their positions.
    EXPECT_EQ(backend.Alerts()[0].lines[1], "");
    EXPECT_EQ(backend.Alerts()[0].buttons[2], "Maybe");
    backend.LaunchFile("/tmp/page.html");
    ASSERT_EQ(backend.LaunchedFiles().Count(), 1);
    EXPECT_STREQ(backend.LaunchedFiles()[0], "/tmp/page.html");
}

TEST(RVi_Backend, DefaultBackendIsHeadlessUntilAnotherIsInstalled)
{
    EXPECT_STREQ(RVi_GetBackend()->Name(), "headless");
    RVi_HeadlessBackend mine;
    RVi_SetBackend(&mine);
    EXPECT_EQ(RVi_GetBackend(), &mine);
    // Null brings the default backend back. It has to happen while mine still exists, as the
    // global pointer would otherwise outlive it.
    RVi_SetBackend(nullptr);
    EXPECT_NE(RVi_GetBackend(), &mine);
}

// The in-memory edit field that stands for a native one.
TEST_F(ManualClockTest, TextFieldsAreEditedInMemoryAndOutliveNoWindow)
{
    RVi_SetBackend(&fBackend);
    RV_Wnd* wnd = new RV_Wnd("field", RV_Rect(0, 0, 199, 99), false, 0, nullptr);
    RVi_HeadlessWindow* window = RVi_HeadlessBackend::WindowOf(wnd);
    RVi_TextFieldParams params;
    params.frame = RV_Rect(10, 10, 109, 29);
    params.text = "abc";
    std::unique_ptr<RVi_NativeTextField> field = window->CreateTextField(params);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(window->TextField(), field.get());
    // Typing adds to the text at its end: "abc" takes the d and the e, and both kinds of line
    // break are dropped.
    window->TextField()->Type("d\re\n");
    RV_String text;
    EXPECT_TRUE(field->GetText(&text));
    EXPECT_STREQ(text, "abcde");  // a single-line field takes no line breaks
    // Makes GetText report failure, which stands for a native field whose text cannot be read.
    window->TextField()->SetReadable(false);
    EXPECT_FALSE(field->GetText(&text));
    // Destroying the field also takes it off the window, which then has none.
    field.reset();
    EXPECT_EQ(window->TextField(), nullptr);

    params.multiLine = true;
    field = window->CreateTextField(params);
    // The new field starts from "abc" in params again. With multiLine set the carriage return is
    // kept, giving "abc\r".
    window->TextField()->Type("\r");
    EXPECT_TRUE(field->GetText(&text));
    EXPECT_STREQ(text, "abc\r");
    window->SetTextFieldsAvailable(false);
    EXPECT_EQ(window->CreateTextField(params), nullptr);
    delete wnd;  // the field outlives its window without touching it
    field->SetText("x");
    field.reset();
    // The fixture's backend is destroyed after the test, so the global pointer to it is cleared
    // here.
    RVi_SetBackend(nullptr);
}

}  // namespace rv_backend_headless_test
