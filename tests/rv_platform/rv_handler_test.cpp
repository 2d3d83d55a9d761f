/*
 * Checks that a handler receives messages directly within SendMessage, whether sent by number or
 * as the caller's own object, and that an exception from the handler reaches the sender.
 */
#include "rv_platform/rv_handler.h"

#include "rv_platform/rv_message.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

class Recorder : public RV_Handler {
public:
    void HandleMessage(RV_Message* message) override
    {
        codes.push_back(message->what);
        // Compare this pointer only for a message the caller owns; one sent by number is freed
        // once SendMessage ends.
        seen = message;
        // Thrown after the code is recorded, so the test can see that delivery took place.
        if (message->what == 99)
            throw std::runtime_error("from the handler");
    }
    std::vector<int> codes;
    RV_Message* seen = nullptr;
};

}  // namespace

TEST(RV_Handler, BaseHandlerIgnoresMessages)
{
    RV_Handler handler;
    handler.SendMessage(5);
    RV_Message message(6);
    handler.SendMessage(&message);
    EXPECT_EQ(message.what, 6);
}

TEST(RV_Handler, SendMessageDeliversSynchronouslyToHandleMessage)
{
    Recorder handler;
    handler.SendMessage(5);
    RV_Message message(7);
    message.Set("path", "/tmp/x");
    handler.SendMessage(&message);
    EXPECT_EQ(handler.codes, (std::vector<int>{5, 7}));
    EXPECT_EQ(handler.seen, &message);  // the caller's message, not a copy
    EXPECT_EQ(message.CountKeys(), 1);
}

TEST(RV_Handler, TemporaryMessageIsFreedWhenAnExceptionPassesThrough)
{
    Recorder handler;
    EXPECT_THROW(handler.SendMessage(99), std::runtime_error);
    EXPECT_EQ(handler.codes, (std::vector<int>{99}));
}
