// RV_Handler: the base of every object that reacts to commands (application, windows, layers, views,
// widgets). Holds no data; a message passed to it stays the caller's.
#pragma once

class RV_Message;

// Delivery is synchronous: SendMessage runs HandleMessage on the calling thread and returns when it
// returns. Queued delivery belongs to the windows (posting to a window's event queue).
class RV_Handler {
public:
    RV_Handler() = default;
    virtual ~RV_Handler();

    // A temporary message with code what and no entries, passed to SendMessage(RV_Message*) of this
    // object and destroyed when that call returns (also when an exception passes through).
    virtual void SendMessage(int what);
    // Calls HandleMessage(message) of this object.
    virtual void SendMessage(RV_Message* message);
    // The base does nothing; views, layers and windows pass messages on to their owners.
    virtual void HandleMessage(RV_Message* message);
};
