// The start and stop of the audio library, and the one process-wide flag they set: whether audio
// streams can be opened in this run.
#pragma once

// Starts the audio library; on success audio is available. Returns the library's result (0 on
// success). Called once by the start-up.
int RV_InitAudio();
// Stops the audio library when it was started.
void RV_ExitAudio();
bool RV_AudioAvailable();
