/*
 * Routes both forms of SendMessage into the virtual HandleMessage, so a subclass overriding that
 * one method receives either.
 */
#include "rv_platform/rv_handler.h"

#include "rv_platform/rv_message.h"

RV_Handler::~RV_Handler() = default;

void RV_Handler::SendMessage(int what)
{
    RV_Message message(what);  // on the stack: destroyed however SendMessage returns
    SendMessage(&message);
}

void RV_Handler::SendMessage(RV_Message* message)
{
    HandleMessage(message);
}

void RV_Handler::HandleMessage(RV_Message*) {}
