// The movie format list and the check of the movie library. One process-wide flag, set by the first
// question: whether movies can be read and written in this run. Asking loads the FFmpeg libraries
// (rv_ffmpeg.h), so nothing asks at start-up.
#pragma once

// Whether the movie library has the "mov" muxer and demuxer and the MPEG-4 video codec, checked
// once (from any thread) and remembered. RV_InitQuickTime gives 0 when movies are available, else -1.
int RV_InitQuickTime();
bool RV_QuickTimeAvailable();

// Always 1 ("QuickTime Movie", "mov"): format numbers never wait for the libraries; writing or
// reading a movie where RV_QuickTimeAvailable is false fails when the movie is opened.
int RV_CountMovieFormats();
// "QuickTime Movie" for 0, "Movie Format Error" for every other index.
const char* RV_GetMovieFormatName(int index);
// "mov" for 0, "" for every other index.
const char* RV_GetMovieFormatExtension(int index);
