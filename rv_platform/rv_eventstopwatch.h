// RVi_EventStopwatch: seconds measured on the backend's clock (the event clock), so that the timing
// rules of menus and pop-up buttons follow the headless backend's manual clock in tests. Owns nothing.
#pragma once

#include "rv_platform/rv_backend.h"

class RVi_EventStopwatch {
public:
    void Start()
    {
        fStart = Now();
        fElapsed = 0;
        fRunning = true;
    }
    // Freezes the elapsed time at this moment.
    void Stop()
    {
        if (fRunning)
            fElapsed = Now() - fStart;
        fRunning = false;
    }
    // Seconds since Start; while stopped, the value frozen by Stop (0 before the first Start).
    double ElapsedTime() const { return fRunning ? Now() - fStart : fElapsed; }
    bool IsRunning() const { return fRunning; }

private:
    static double Now()
    {
        RVi_Backend* backend = RVi_GetBackend();
        return backend ? backend->Now() : 0.0;
    }

    double fStart = 0;    // backend seconds at Start
    double fElapsed = 0;  // seconds, frozen by Stop
    bool fRunning = false;
};
