/*
 * Checks how the renderer's error calls turn a code, severity and text into printed output,
 * entries in the world's message ring and the fatal flag. Most tests make a fresh world, start a
 * print capture, report messages and then compare the captured text with the world's fields.
 * Severity 3 is the turning point: it sets the fatal flag, and later lesser messages are recorded
 * but no longer printed. With a host message slot set, the severe text is kept for a later take
 * instead of being printed. The last test leaves the world aside and drives the
 * illegal-instruction signal handler through a real signal.
 */
#include "raytrace/QR_RiErrors.h"

#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string>

namespace {

using qrtest::NewWorld;
using qrtest::PrintCapture;

std::string TakeKept()
{
    char text[1024];
    return QR_threadErrorTakeMessage(text) ? std::string(text) : std::string("<none>");
}

int sHostMessages = 0;
void CountHostMessage(char*)
{
    ++sHostMessages;
}

TEST(QR_RiErrors, SeverityChoosesThePrefix)
{
    const std::pair<int, std::string> rows[] = {
        {1, "Warning: x\n"}, {2, "ERROR: x\n"}, {3, "SEVERE ERROR: x\nThe process will now terminate.\n"},
        {0, "x\n"},          {7, "x\n"},
    };
    for (const auto& [severity, expected] : rows) {
        SCOPED_TRACE(severity);
        // Each row needs its own world: the ring must start at slot 0, and the fatal flag left by
        // the severity 3 row would silence the rows for 0 and 7.
        auto world = NewWorld();
        PrintCapture print;
        QR_RiErrorPrint(world.get(), 42, severity, "x");
        EXPECT_EQ(print.text(), expected);
        EXPECT_EQ(world->errorCodes[0], 42);
        EXPECT_EQ(world->errorSeverities[0], severity);
        EXPECT_EQ(world->errorRingNext, 1);
        EXPECT_EQ(world->fatalError, severity == 3);
    }
}

TEST(QR_RiErrors, WithoutAWorldTheMessageIsPrinted)
{
    PrintCapture print;
    QR_RiErrorPrint(nullptr, 1, 3, "RiBegin failed!");
    // A null text prints as an empty one after its prefix. It also shows that, with no world to
    // hold a fatal flag, the severe message before it silences nothing.
    QR_RiErrorPrint(nullptr, 1, 1, nullptr);
    EXPECT_EQ(print.text(), "SEVERE ERROR: RiBegin failed!\nThe process will now terminate.\nWarning: \n");
}

TEST(QR_RiErrors, TheRingWrapsAfter1024Messages)
{
    auto world = NewWorld();
    for (int i = 0; i < 1025; ++i) {
        // Severities alternate between 1 and 2, so the world never turns fatal. Message 1024 lands
        // in slot 1024 % 1024 = 0 with severity 1 + 1024 % 2 = 1, overwriting message 0, while
        // slot 1 still holds message 1.
        QR_RiErrorPrint(world.get(), i, 1 + i % 2, "m");
    }
    EXPECT_EQ(world->errorCodes[0], 1024);
    EXPECT_EQ(world->errorSeverities[0], 1);
    EXPECT_EQ(world->errorCodes[1], 1);
    EXPECT_EQ(world->errorCodes[1023], 1023);
    EXPECT_EQ(world->errorRingNext, 1);
}

TEST(QR_RiErrors, LongTextsAreCut)
{
    auto world = NewWorld();
    PrintCapture print;
    QR_RiErrorPrint(world.get(), 1, 2, std::string(3000, 'e').c_str());
    // The limit covers prefix and text together: 7 characters of "ERROR: " leave room for 1016 of
    // the 3000, and the closing newline is cut off too.
    EXPECT_EQ(print.text(), "ERROR: " + std::string(1023 - 7, 'e'));
}

TEST(QR_RiErrors, SevereMessageWithAHostSlotIsKeptForTheHost)
{
    auto world = NewWorld();
    world->host.message = &CountHostMessage;
    sHostMessages = 0;
    // Drops any text an earlier test left behind, since the kept message does not belong to this
    // world.
    TakeKept();
    PrintCapture print;
    QR_RiErrorPrint(world.get(), 9, 3, "x");
    EXPECT_EQ(TakeKept(), "SEVERE ERROR: x\nThe process will now terminate.\n");
    EXPECT_EQ(print.text(), "");
    EXPECT_TRUE(world->fatalError);
    // The host's slot receives the text from the render loop, on its own thread.
    EXPECT_EQ(sHostMessages, 0);
    // Taking the message empties the slot, so a second take finds nothing.
    EXPECT_EQ(TakeKept(), "<none>");
}

TEST(QR_RiErrors, AfterASevereMessageLesserOnesAreOnlyRecorded)
{
    auto world = NewWorld();
    PrintCapture print;
    QR_RiErrorPrint(world.get(), 1, 3, "stop");
    std::string severe = print.text();
    QR_RiErrorPrint(world.get(), 5, 1, "warning");
    QR_RiErrorPrint(world.get(), 6, 2, "error");
    QR_RiErrorPrint(world.get(), 7, 0, "plain");
    EXPECT_EQ(print.text(), severe);
    EXPECT_EQ(world->errorCodes[1], 5);
    EXPECT_EQ(world->errorCodes[3], 7);
    EXPECT_EQ(world->errorRingNext, 4);
    QR_RiErrorPrint(world.get(), 8, 3, "again");
    EXPECT_NE(print.text(), severe);
}

TEST(QR_RiErrors, AbortRecordsOnlyAndIgnoreDoesNothing)
{
    auto world = NewWorld();
    PrintCapture print;
    QR_RiErrorAbort(world.get(), 5, 3, "abort");
    EXPECT_EQ(world->errorCodes[0], 5);
    EXPECT_EQ(world->errorSeverities[0], 3);
    EXPECT_EQ(world->errorRingNext, 1);
    EXPECT_FALSE(world->fatalError);
    QR_RiErrorIgnore(world.get(), 6, 3, "ignore");
    EXPECT_EQ(world->errorRingNext, 1);
    EXPECT_FALSE(world->fatalError);
    QR_RiErrorAbort(nullptr, 1, 1, "no world");
    EXPECT_EQ(print.text(), "");
}

int sHandlerCalls = 0;
void CountingHandler(int, int, char*)
{
    ++sHandlerCalls;
}

TEST(QR_RiErrors, HandlerRequestsInstallNothing)
{
    auto world = NewWorld();
    PrintCapture print;
    sHandlerCalls = 0;
    QR_RiErrorHandler(world.get(), &CountingHandler);
    char mode[] = "abort";
    QR_RiErrorMode(world.get(), mode, &CountingHandler);
    char type[] = "comment", format[] = "%d";
    QR_RiArchiveRecord(world.get(), type, format, 3);
    QR_RiErrorPrint(world.get(), 1, 1, "still printed");
    EXPECT_EQ(sHandlerCalls, 0);
    EXPECT_EQ(print.text(), "Warning: still printed\n");
}

TEST(QR_RiErrors, IllegalInstructionHandlerJumpsBack)
{
    struct sigaction action = {}, previous = {};
    action.sa_handler = &sig_ill_handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGILL, &action, &previous), 0);
    testing::internal::CaptureStdout();
    volatile int jumps = 0;
    // The first pass returns 0 and raises the signal; the handler's jump comes back here with a
    // nonzero value and enters the else branch. The argument 1 saves the signal mask, so that the
    // jump can restore it with SIGILL unblocked.
    if (sigsetjmp(gEnv, 1) == 0) {
        raise(SIGILL);
        ADD_FAILURE() << "the handler returned instead of jumping";
    } else {
        jumps = jumps + 1;
    }
    std::string out = testing::internal::GetCapturedStdout();
    sigaction(SIGILL, &previous, nullptr);
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(out, "shit!\n");
}

}  // namespace
