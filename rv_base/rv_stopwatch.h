// RV_Stopwatch: measures seconds on the monotonic microsecond clock, less the time spent in pauses.
// Owns its pause watch (made by the first Pause()).
#pragma once

#include <cstdint>

class RV_Stopwatch {
public:
    RV_Stopwatch();  // stopped, all times 0
    ~RV_Stopwatch();

    RV_Stopwatch(const RV_Stopwatch& other);
    RV_Stopwatch& operator=(const RV_Stopwatch& other);

    void Start();  // restarts from 0 and runs
    void Stop();   // freezes the elapsed time

    // Seconds since Start() less finished pauses; while stopped, the value frozen by Stop().
    float ElapsedTime();

    void Pause();   // (re)starts the pause watch; keeps running
    void Resume();  // adds the pause watch's time to the paused total

    bool IsRunning() const { return fRunning; }

private:
    bool fRunning;
    float fElapsed;             // seconds from the start to the last reading, or to the stop
    float fPaused;              // seconds of finished pauses
    RV_Stopwatch* fPauseWatch;  // owns; null until the first Pause()
    uint64_t fStart;            // RVi_Microseconds() at Start(); 64-bit, so intervals never wrap
};
