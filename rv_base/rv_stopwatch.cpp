/*
 * Takes times as differences between two readings of a microsecond clock and measures pauses with
 * a second watch of the same class. Pause starts that inner watch, Resume stops it and adds its
 * time to a total, and ElapsedTime subtracts the total. Start at 0, Pause at 2, Resume at 5 and a
 * reading at 10 therefore give 10 - 3 = 7 seconds.
 */
#include "rv_base/rv_stopwatch.h"

#include "rv_base/rv_thread.h"

RV_Stopwatch::RV_Stopwatch() : fRunning(false), fElapsed(0.0f), fPaused(0.0f), fPauseWatch(nullptr), fStart(0)
{}

RV_Stopwatch::~RV_Stopwatch()
{
    delete fPauseWatch;
}

RV_Stopwatch::RV_Stopwatch(const RV_Stopwatch& other)
    : fRunning(other.fRunning),
      fElapsed(other.fElapsed),
      fPaused(other.fPaused),
      fPauseWatch(other.fPauseWatch ? new RV_Stopwatch(*other.fPauseWatch) : nullptr),
      fStart(other.fStart)
{}

RV_Stopwatch& RV_Stopwatch::operator=(const RV_Stopwatch& other)
{
    if (this == &other)
        return *this;
    // The copy is made before any member changes, so an allocation that throws leaves this watch
    // as it was.
    RV_Stopwatch* pauseWatch = other.fPauseWatch ? new RV_Stopwatch(*other.fPauseWatch) : nullptr;
    delete fPauseWatch;
    fPauseWatch = pauseWatch;
    fRunning = other.fRunning;
    fElapsed = other.fElapsed;
    fPaused = other.fPaused;
    fStart = other.fStart;
    return *this;
}

void RV_Stopwatch::Start()
{
    // A pause begun before the restart belongs to the old measurement.
    if (fPauseWatch)
        fPauseWatch->Stop();
    fStart = RVi_Microseconds();
    fElapsed = 0.0f;
    fPaused = 0.0f;
    fRunning = true;
}

void RV_Stopwatch::Stop()
{
    // Only a running watch takes a reading; a second Stop keeps the value of the first.
    if (fRunning)
        fElapsed = static_cast<float>(static_cast<double>(RVi_Microseconds() - fStart) / 1000000.0);
    fRunning = false;
}

float RV_Stopwatch::ElapsedTime()
{
    if (fRunning)
        fElapsed = static_cast<float>(static_cast<double>(RVi_Microseconds() - fStart) / 1000000.0);
    return fElapsed - fPaused;
}

void RV_Stopwatch::Pause()
{
    if (!fPauseWatch)
        fPauseWatch = new RV_Stopwatch;
    fPauseWatch->Start();
}

void RV_Stopwatch::Resume()
{
    // Only a running pause counts, so a second Resume adds nothing.
    if (!fPauseWatch || !fPauseWatch->IsRunning())
        return;
    fPauseWatch->Stop();
    fPaused += fPauseWatch->ElapsedTime();
}
