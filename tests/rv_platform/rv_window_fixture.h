// Test doubles for the window tests: views and layers that record what reaches them, beside the
// WindowTest fixture (the headless backend on a manual clock). Borrows the logs the tests own.
#pragma once

#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"
#include "tests/rv_platform/rv_headless_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// One call that reached a recording view or layer.
struct RecordedCall {
    // Name given to the recording object, which lets several views and layers share one log and
    // still be told apart.
    std::string who;
    std::string what;  // "down", "move", "up", "wheel", "key", "keyup", "focus", "blur", ...
    // The point as the handler received it, in the receiver's own coordinates, so it can be
    // negative for clicks outside a layer. Calls that carry no position leave it
    // default-constructed.
    RV_Point where;
    int value;  // button, key or message code
    unsigned modifiers;
};

using CallLog = std::vector<RecordedCall>;

// A view that records its handlers' calls into a shared log; optionally accepts the focus and
// handles (stops) mouse events.
class RecordingView : public RV_View {
public:
    // The frame is in the parent's coordinates with inclusive edges and is split into a location
    // and a shape: (100, 0, 199, 99) becomes location (100, 0) and shape 100 × 100.
    RecordingView(const char* name, CallLog* log, RV_Rect frame, unsigned flags = 3)
        : RV_View(flags), fName(name), fLog(log)
    {
        SetLocation(frame.left, frame.top);
        SetShape(frame.Width(), frame.Height());
    }

    void OnMouseDown(RV_Point where, unsigned button, unsigned modifiers, RV_Message* message) override
    {
        // Stays false when there is no message or the message lacks the field. An entry is pushed
        // for each press either way, so fDoubleClicks can be indexed by press.
        bool doubleClick = false;
        if (message)
            message->Get("doubleclick", &doubleClick);
        fDoubleClicks.push_back(doubleClick);
        Log("down", where, static_cast<int>(button), modifiers);
        // Leaving out the base call is what stops the event at this view. Moves and releases
        // follow the same flag.
        if (!fHandlesMouse)
            RV_View::OnMouseDown(where, button, modifiers, message);
    }
    void OnMouseMove(RV_Point where, unsigned modifiers, RV_Message* message) override
    {
        Log("move", where, 0, modifiers);
        if (!fHandlesMouse)
            RV_View::OnMouseMove(where, modifiers, message);
    }
    void OnMouseUp(RV_Point where, unsigned button, unsigned modifiers, RV_Message* message) override
    {
        Log("up", where, static_cast<int>(button), modifiers);
        if (!fHandlesMouse)
            RV_View::OnMouseUp(where, button, modifiers, message);
    }
    void OnMouseWheel(float distance, RV_Point where, unsigned modifiers, RV_Message* message) override
    {
        // Kept as a float beside the log, whose integer value would cut a fraction off: a distance
        // of 0.5 is logged as 0. A missing field is recorded as 0. Wheel events do not go on to
        // the base class, whatever fHandlesMouse says.
        float fromMessage = 0;
        if (message)
            message->Get("wheelDistance", &fromMessage);
        fWheelMessages.push_back(fromMessage);
        Log("wheel", where, static_cast<int>(distance), modifiers);
    }
    void OnKeyDown(int key, unsigned modifiers) override { Log("key", RV_Point(), key, modifiers); }
    void OnKeyUp(int key, unsigned modifiers) override { Log("keyup", RV_Point(), key, modifiers); }
    void OnFileDrop(const char* path, RV_Point where, unsigned modifiers) override
    {
        // The path is copied into its own list because a RecordedCall has no room for text. The
        // list is filled even when there is no log.
        fDrops.emplace_back(path);
        Log("drop", where, 0, modifiers);
    }
    void OnMessageDrop(RV_Message* message, RV_Point where, unsigned modifiers) override
    {
        // The message itself is not kept, just its code, with 0 standing for a null message.
        Log("msgdrop", where, message ? message->what : 0, modifiers);
    }
    bool AcceptsFocus() override { return fAcceptsFocus; }
    void OnFocus(bool focused) override { Log(focused ? "focus" : "blur", RV_Point(), 0, 0); }
    void HandleMessage(RV_Message* message) override
    {
        Log("message", RV_Point(), message->what, 0);
        RV_View::HandleMessage(message);
    }
    void OnDraw() override
    {
        // Counts the call and still lets the base class draw, so recording does not change what
        // appears.
        ++fDraws;
        RV_View::OnDraw();
    }
    bool BlitMyself() override { return fBlitMyself; }

    // Common end of the view's handlers. A null log turns logging off, while fDoubleClicks,
    // fWheelMessages, fDrops and fDraws go on recording.
    void Log(const char* what, RV_Point where, int value, unsigned modifiers)
    {
        if (fLog)
            fLog->push_back({fName, what, where, value, modifiers});
    }

    std::string fName;
    // Must outlive every call that can still reach the view, including a late blur.
    CallLog* fLog;  // borrows
    bool fAcceptsFocus = false;
    // True by default, so a test has to clear it to see mouse events passed on to RV_View.
    bool fHandlesMouse = true;
    bool fBlitMyself = false;
    int fDraws = 0;
    std::vector<bool> fDoubleClicks;
    std::vector<float> fWheelMessages;
    std::vector<std::string> fDrops;
};

// A layer whose answers a test sets, recording keys, outside clicks and messages.
class RecordingLayer : public RV_Layer {
public:
    RecordingLayer(const char* name, CallLog* log, RV_Rect frame, unsigned flags = 3)
        : RV_Layer(flags), fName(name), fLog(log)
    {
        SetLocation(frame.left, frame.top);
        SetShape(frame.Width(), frame.Height());
    }
    bool IsModal() override { return fModal; }
    bool HasOwner() override { return fHasOwner; }
    bool TabAdvance() override { return fTabAdvance; }
    void OnMouseDownOutside(RV_Point where, unsigned button, unsigned modifiers, RV_Message*) override
    {
        // The point is relative to this layer's corner: a press at window (20, 30) outside a layer
        // at (100, 100) is logged as (-80, -70).
        if (fLog)
            fLog->push_back({fName, "outside", where, static_cast<int>(button), modifiers});
        // Logged first, removed second, so the entry exists even when the layer takes itself away.
        // Removal does not delete the layer; the test that asked for it has to. The Window() check
        // covers a layer that is in no window.
        if (fRemoveOnOutside && Window())
            Window()->RemoveLayer(this);
    }
    void OnKeyDown(int key, unsigned modifiers) override
    {
        if (fLog)
            fLog->push_back({fName, "layerkey", RV_Point(), key, modifiers});
        if (fRemoveOnKey && Window()) {
            Window()->RemoveLayer(this);
            // The layer has just left its window, so the base handler is skipped.
            return;
        }
        RV_Layer::OnKeyDown(key, modifiers);
    }
    void OnMouseDown(RV_Point where, unsigned button, unsigned modifiers, RV_Message* message) override
    {
        // Written before the base call, so this entry comes ahead of whatever that call causes to
        // be logged.
        if (fLog)
            fLog->push_back({fName, "layerdown", where, static_cast<int>(button), modifiers});
        RV_Layer::OnMouseDown(where, button, modifiers, message);
    }

    std::string fName;
    CallLog* fLog;  // borrows
    bool fModal = true;
    bool fHasOwner = false;
    bool fTabAdvance = false;
    bool fRemoveOnOutside = false;
    bool fRemoveOnKey = false;
};

// A handler that records the codes it receives.
class CodeRecorder : public RV_Handler {
public:
    // Copies the code and does not call the base handler, so a message has no further effect here
    // and no pointer to it is kept.
    void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
    std::vector<int> codes;
};
