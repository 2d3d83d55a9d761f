// The pitch processor of the audio recording window: shifts the pitch of interleaved float sound
// while keeping its length, pulling its input through a callback. SoundTouch does the work.
//
//   PitchShifterCreateInterleaved   a processor for the channel count and the sound's own rate
//   PitchShifterSetProperty         kPitchShifterPitchFactor: 0.5 an octave down, 2.0 an octave up
//   PitchShifterProcessInterleaved  fills at most frames frames; the frames written, 0 at the end
//   PitchShifterDestroy             frees it
//
// Every call runs on the caller's thread; a processor holds no state outside itself.
#pragma once

struct PitchShifter;

// Copies at most frames frames into data and returns how many it copied; 0 or less ends the input.
using PitchShifterReadCallback = long (*)(float* data, long frames, void* userData);

constexpr long kPitchShifterPitchFactor = 100;
// The most frames the processor asks its callback for at a time.
constexpr long kPitchShifterPullFrames = 4096;

// lambda and quality choose the analysis (values up to 100 give the faster search); null for a
// channel count outside 1..16, a rate that is not positive or a null callback. The caller owns it.
PitchShifter* PitchShifterCreateInterleaved(long lambda, long quality, long channels, float sampleRate,
                                            PitchShifterReadCallback read);
// 0 on success; -1 for an unknown property, a value that is not a positive finite number or a null
// processor.
long PitchShifterSetProperty(long property, long double value, PitchShifter* shifter);
// Writes up to frames interleaved frames into out, pulling input with userData as needed. The
// total written never exceeds the frames read, so the length is kept. 0 at the end of the input,
// or with a null output, a null processor or frames below 1.
long PitchShifterProcessInterleaved(float* out, long frames, void* userData, PitchShifter* shifter);
void PitchShifterDestroy(PitchShifter* shifter);
