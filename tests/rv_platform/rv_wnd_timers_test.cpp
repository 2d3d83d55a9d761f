/*
 * Checks a window's timers, its exchange of text and images with the clipboard, and the messages
 * posted to its queue. Time is simulated: timers tick when a test advances the backend's clock or
 * a modal loop runs, and posted messages wait for RunPending. Handlers and windows record the
 * codes they receive, which shows who got what and in which order. The timer tests also check that
 * the shared gTimerList and gTimerWindow are cleared, since state left there would outlast the
 * window.
 */
#include "rv_platform/rv_wnd.h"

#include "rv_platform/rv_platformimage.h"
#include "tests/rv_platform/rv_window_fixture.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// A handler that runs a test's action at each tick it receives.
class TickHandler : public RV_Handler {
public:
    void HandleMessage(RV_Message* message) override
    {
        // Recorded before the action runs, so a tick counts even if its action kills the timer or
        // closes the window.
        codes.push_back(message->what);
        if (onTick)
            onTick(message->what);
    }
    std::vector<int> codes;
    // May stay empty. HandleMessage tests it first, because calling an empty std::function throws.
    std::function<void(int)> onTick;
};

// A window that records the messages reaching it.
class MessageWnd : public RV_Wnd {
public:
    // The owner decides the type: 5 for an owned window, 0 for one that stands alone.
    explicit MessageWnd(RV_Wnd* owner = nullptr)
        : RV_Wnd("m", RV_Rect(0, 0, 99, 99), false, owner ? 5 : 0, owner)
    {}
    void HandleMessage(RV_Message* message) override
    {
        codes.push_back(message->what);
        threads.push_back(std::this_thread::get_id());
        // The base class passes the message on to the owner. Without this call it would stop here.
        RV_Wnd::HandleMessage(message);
    }
    std::vector<int> codes;
    // Holds one entry for each entry of codes, at the same index.
    std::vector<std::thread::id> threads;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, TimerIdsStartAtOneAndStaySmall)
{
    RV_Wnd* wnd = NewWindow();
    TickHandler handler;
    // The first candidate for an id is the number of live timers plus one, so three calls in a row
    // give 1, 2 and 3. If the candidate is taken, the id is one more than the largest in use.
    EXPECT_EQ(wnd->SetTimer(1, &handler, 1), 1u);
    EXPECT_EQ(wnd->SetTimer(1, &handler, 2), 2u);
    EXPECT_EQ(wnd->SetTimer(1, &handler, 3), 3u);
    wnd->KillTimer(1);
    EXPECT_EQ(wnd->SetTimer(1, &handler, 4), 4u);  // candidate 3 is taken; the largest is 3
    wnd->KillTimer(4);
    wnd->KillTimer(3);
    // Only timer 2 is left: the candidate 2 is taken, so one more than the largest.
    EXPECT_EQ(wnd->SetTimer(1, &handler, 5), 3u);
    // Ids that belong to no timer are ignored, so timers 2 and 3 keep running.
    wnd->KillTimer(0);
    wnd->KillTimer(99);
    EXPECT_EQ(fBackend.RunningTimers(), 2);
}

TEST_F(WindowTest, ARefusedTimerGivesZeroAndIsNotRecorded)
{
    RV_Wnd* wnd = NewWindow();
    TickHandler handler;
    // Periods of zero or less are refused. Since ids start at 1, the result 0 can stand for
    // failure.
    EXPECT_EQ(wnd->SetTimer(0, &handler, 1), 0u);
    EXPECT_EQ(wnd->SetTimer(-1, &handler, 1), 0u);
    EXPECT_EQ(fBackend.RunningTimers(), 0);
    // The refused calls used up no id, so the first accepted timer still gets 1.
    EXPECT_EQ(wnd->SetTimer(0.5f, &handler, 1), 1u);
}

TEST_F(WindowTest, TwoTimersReachTheirOwnHandlersWithTheirCodes)
{
    RV_Wnd* wnd = NewWindow();
    TickHandler fast, slow;
    wnd->SetTimer(0.1f, &fast, -1004);
    wnd->SetTimer(0.25f, &slow, -1005);
    // The fast timer is due at about 0.1, 0.2, 0.3, 0.4 and 0.5 and the slow one at 0.25 and 0.5.
    // Ending at 0.55 keeps the counts clear of rounding at the last tick.
    fBackend.AdvanceClock(0.55);
    EXPECT_EQ(fast.codes.size(), 5u);
    EXPECT_EQ(slow.codes, (std::vector<int>{-1005, -1005}));
    for (int code : fast.codes)
        EXPECT_EQ(code, -1004);
}

TEST_F(WindowTest, TicksRunUnderTheWindowLock)
{
    RV_Wnd* wnd = NewWindow();
    TickHandler handler;
    bool otherGotIt = true;
    // Another thread has to try, because the lock is recursive and would let the ticking thread in
    // again. Joining inside the handler makes the attempt fall within the tick.
    handler.onTick = [&](int) { std::thread([&] { otherGotIt = wnd->Lock(0); }).join(); };
    wnd->SetTimer(0.1f, &handler, 1);
    fBackend.AdvanceClock(0.15);  // the period is a float: a little over 0.1 s
    ASSERT_EQ(handler.codes.size(), 1u);
    EXPECT_FALSE(otherGotIt);
    // The window of the current tick is cleared once the tick is over.
    EXPECT_EQ(gTimerWindow, nullptr);
}

TEST_F(WindowTest, KillingATimerInItsOwnTickStopsIt)
{
    RV_Wnd* wnd = NewWindow();
    TickHandler handler;
    unsigned id = 0;
    // Captures id by reference, because SetTimer returns it after the handler has been set up.
    handler.onTick = [&](int) { wnd->KillTimer(id); };
    id = wnd->SetTimer(0.1f, &handler, 9);
    // Leaves time for several more ticks, which would show up in codes if the timer had survived.
    fBackend.AdvanceClock(1);
    EXPECT_EQ(handler.codes, std::vector<int>{9});
    EXPECT_EQ(fBackend.RunningTimers(), 0);
    EXPECT_EQ(gTimerList.Count(), 0);
}

TEST_F(WindowTest, AWindowClosedByItsOwnTickGoesAfterTheTick)
{
    RV_Wnd* wnd = NewWindow();
    const uint64_t serial = wnd->Serial();
    // Gives the window a layer, so that the count of 0 during the tick shows it was removed by the
    // close.
    wnd->AddLayer(new RV_Layer(3));
    TickHandler handler;
    bool aliveInTick = false;
    int layersInTick = -1;
    // Closing inside a tick works as inside an event: the layers go at once, the window object
    // when the tick has ended.
    handler.onTick = [&](int) {
        wnd->CloseWindow();
        aliveInTick = RV_Wnd::FromSerial(serial) != nullptr;
        layersInTick = wnd->CountLayers();
    };
    wnd->SetTimer(0.1f, &handler, 1);
    // Due at the same moment as the first timer but behind it, so the window is already closed
    // when its turn would come.
    wnd->SetTimer(0.1f, &handler, 2);
    fBackend.AdvanceClock(0.5);
    EXPECT_TRUE(aliveInTick);
    EXPECT_EQ(layersInTick, 0);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    EXPECT_EQ(handler.codes, std::vector<int>{1});  // the second timer died with the window
    EXPECT_EQ(gTimerWindow, nullptr);
    EXPECT_EQ(gTimerList.Count(), 0);
    EXPECT_EQ(fBackend.RunningTimers(), 0);
}

TEST_F(WindowTest, ATimerEndsAModalLoop)
{
    RV_Wnd* dialog = NewWindow();
    struct Ender : RV_Handler {
        RV_Wnd* wnd = nullptr;
        // Hands the timer's code on as the modal result, so DoModal returns 5.
        void HandleMessage(RV_Message* m) override { wnd->EndModal(m->what, false); }
    } ender;
    ender.wnd = dialog;
    dialog->SetTimer(2, &ender, 5);
    const double start = fBackend.Now();
    EXPECT_EQ(dialog->DoModal(false), 5);
    // The test never advances the clock itself. The modal loop carries it to the moment the timer
    // is due, exactly 2 seconds on.
    EXPECT_DOUBLE_EQ(fBackend.Now() - start, 2);
}

TEST_F(WindowTest, TheDestructorKillsTheTimersThatAreLeft)
{
    RV_Wnd* wnd = NewWindow();
    TickHandler handler;
    wnd->SetTimer(1, &handler, 1);
    wnd->SetTimer(2, &handler, 2);
    delete wnd;
    EXPECT_EQ(fBackend.RunningTimers(), 0);
    EXPECT_EQ(gTimerList.Count(), 0);
    // Goes past both periods, so a timer that survived the window would reach the handler here.
    fBackend.AdvanceClock(5);
    EXPECT_TRUE(handler.codes.empty());
}

TEST_F(WindowTest, AWorkerThreadMayStartATimer)
{
    RV_Wnd* wnd = NewWindow();
    TickHandler handler;
    unsigned id = 0;
    // The join comes before id is read, so the two threads don't race for it.
    std::thread([&] { id = wnd->SetTimer(1, &handler, 3); }).join();
    EXPECT_EQ(id, 1u);
    // The period 1 is exact as a float, so the tick falls on the end of this step and is still
    // delivered.
    fBackend.AdvanceClock(1);
    EXPECT_EQ(handler.codes, std::vector<int>{3});
}

// ---------------------------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, PastedTextIsTheCopiedText)
{
    RV_Wnd* wnd = NewWindow();
    wnd->CopyToOS("abc");
    const char* pasted = wnd->PasteFromOS();
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted, "abc");
    wnd->CopyToOS("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");  // two-byte and four-byte characters
    // The clipboard holds 16-bit units, so the four-byte character has to pass through a surrogate
    // pair and come back as the same bytes.
    EXPECT_STREQ(wnd->PasteFromOS(), "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
    // Copying text leaves no image on the clipboard.
    EXPECT_EQ(fBackend.ClipboardImage().IsValid(), false);
}

TEST_F(WindowTest, AnImageOnTheClipboardHasNoText)
{
    RV_Wnd* wnd = NewWindow();
    RV_PlatformImage image;
    ASSERT_EQ(image.Initialize(3, 2, 32), 0);
    // Byte 1 of each pixel depends on both coordinates: (2, 1) holds 10 * 2 + 1 = 21, and
    // exchanged axes would be noticed.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.PixelPtr(x, y)[1] = static_cast<uint8_t>(10 * x + y);
    // Puts text there first, so the null below shows that the image replaced it.
    wnd->CopyToOS("abc");
    wnd->CopyToOS(&image);
    EXPECT_EQ(wnd->PasteFromOS(), nullptr);
    ASSERT_TRUE(fBackend.ClipboardImage().IsValid());
    EXPECT_EQ(fBackend.ClipboardImage().PixelPtr(2, 1)[1], 21);
    EXPECT_EQ(image.PixelPtr(2, 1)[1], 21);  // unchanged
}

TEST_F(WindowTest, IllFormedClipboardTextKeepsThePreviousPaste)
{
    RV_Wnd* wnd = NewWindow();
    wnd->CopyToOS("first");
    ASSERT_STREQ(wnd->PasteFromOS(), "first");
    fBackend.SetClipboardUnits(std::u16string(u"x") + char16_t(0xDC00) + u"y");  // lone low surrogate
    // The text can't be converted, so the result of the last good paste is returned again.
    EXPECT_STREQ(wnd->PasteFromOS(), "first");
    RV_Wnd* fresh = NewWindow();
    // A window without an earlier paste gives an empty string here and not null, which is the
    // answer when the clipboard has no text at all.
    EXPECT_STREQ(fresh->PasteFromOS(), "");
}

TEST_F(WindowTest, AnUnavailableClipboardGivesNothing)
{
    RV_Wnd* wnd = NewWindow();
    fBackend.SetClipboardAvailable(false);
    // Has no effect and is not kept for later, as the last check shows.
    wnd->CopyToOS("abc");
    EXPECT_EQ(wnd->PasteFromOS(), nullptr);
    fBackend.SetClipboardAvailable(true);
    EXPECT_EQ(wnd->PasteFromOS(), nullptr);  // nothing was copied
}

// ---------------------------------------------------------------------------------------------
// Posting
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, PostedMessagesArriveLaterOnTheMainThread)
{
    MessageWnd* wnd = new MessageWnd;
    fWindows.push_back(wnd->Serial());
    CodeRecorder handler;
    std::thread([&] {
        // The queue takes over the message; the test does not delete it.
        wnd->PostMessageToQueue(new RV_Message(1));
        RV_Message* named = new RV_Message(2);
        // A message that carries a handler goes straight to it. The window doesn't see code 2, so
        // its own list holds just 1.
        named->SetPtr("handler", &handler);
        wnd->PostMessageToQueue(named);
    }).join();
    // The posting thread has already ended, yet nothing is delivered until the main thread runs
    // the queue.
    EXPECT_TRUE(wnd->codes.empty());
    EXPECT_EQ(fBackend.RunPending(), 2);
    EXPECT_EQ(wnd->codes, std::vector<int>{1});
    EXPECT_EQ(wnd->threads[0], std::this_thread::get_id());
    EXPECT_EQ(handler.codes, std::vector<int>{2});
}

TEST_F(WindowTest, AMessageWithoutHandlerClimbsToTheOwner)
{
    MessageWnd* owner = new MessageWnd;
    fWindows.push_back(owner->Serial());
    MessageWnd* palette = new MessageWnd(owner);
    fWindows.push_back(palette->Serial());
    // Carries no handler, so the palette receives it first and its base class sends it on to the
    // owner.
    palette->PostMessageToQueue(new RV_Message(31));
    fBackend.RunPending();
    EXPECT_EQ(palette->codes, std::vector<int>{31});
    EXPECT_EQ(owner->codes, std::vector<int>{31});
}

TEST_F(WindowTest, AMessageForAClosedWindowIsFreedUndelivered)
{
    MessageWnd* wnd = new MessageWnd;
    // Queued while the window still exists and run after it has been closed. The serial is not
    // entered in fWindows, because the test closes the window itself.
    wnd->PostMessageToQueue(new RV_Message(5));
    wnd->CloseWindow();
    EXPECT_EQ(fBackend.RunPending(), 1);  // ran, found no window; the leak checker sees the rest
}
