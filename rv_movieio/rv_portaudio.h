// PortAudio, loaded on its first use (rv_base/rv_lazylibrary.h): a render never plays or records,
// and the library with ALSA and JACK below it would otherwise be mapped and relocated at every start.
// Include this header instead of <portaudio.h>: it renames each PortAudio function the program
// calls to the loaded table's entry. A new function goes into RVI_PORTAUDIO_FUNCTIONS and gets its
// #define below.
#pragma once

#include "rv_base/rv_lazylibrary.h"

#include <portaudio.h>

// One entry to a line; clang-format would run them together.
// clang-format off
#define RVI_PORTAUDIO_FUNCTIONS(X) \
    X(Pa_AbortStream)              \
    X(Pa_CloseStream)              \
    X(Pa_GetDefaultInputDevice)    \
    X(Pa_GetDeviceCount)           \
    X(Pa_GetDeviceInfo)            \
    X(Pa_Initialize)               \
    X(Pa_IsFormatSupported)        \
    X(Pa_IsStreamActive)           \
    X(Pa_OpenDefaultStream)        \
    X(Pa_OpenStream)               \
    X(Pa_StartStream)              \
    X(Pa_StopStream)               \
    X(Pa_Terminate)
// clang-format on

// The table, the library loaded by the first call from any thread.
RV_LAZY_DECLARE(RVi_PortAudio, RVi_PortAudioLibrary, RVI_PORTAUDIO_FUNCTIONS)

#ifndef RVI_PORTAUDIO_TABLE_ITSELF
#define Pa_AbortStream RVi_PortAudioLibrary().Pa_AbortStream
#define Pa_CloseStream RVi_PortAudioLibrary().Pa_CloseStream
#define Pa_GetDefaultInputDevice RVi_PortAudioLibrary().Pa_GetDefaultInputDevice
#define Pa_GetDeviceCount RVi_PortAudioLibrary().Pa_GetDeviceCount
#define Pa_GetDeviceInfo RVi_PortAudioLibrary().Pa_GetDeviceInfo
#define Pa_Initialize RVi_PortAudioLibrary().Pa_Initialize
#define Pa_IsFormatSupported RVi_PortAudioLibrary().Pa_IsFormatSupported
#define Pa_IsStreamActive RVi_PortAudioLibrary().Pa_IsStreamActive
#define Pa_OpenDefaultStream RVi_PortAudioLibrary().Pa_OpenDefaultStream
#define Pa_OpenStream RVi_PortAudioLibrary().Pa_OpenStream
#define Pa_StartStream RVi_PortAudioLibrary().Pa_StartStream
#define Pa_StopStream RVi_PortAudioLibrary().Pa_StopStream
#define Pa_Terminate RVi_PortAudioLibrary().Pa_Terminate
#endif
