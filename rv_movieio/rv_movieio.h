// The movie format list and the start of the movie library. One process-wide flag, set once by
// RV_InitQuickTime at start-up: whether movies can be read and written in this run.
#pragma once

// Checks that the movie library has the "mov" muxer and demuxer and the MPEG-4 video codec, and
// records the answer. 0 when movies are available, else -1. Called once by the start-up.
int RV_InitQuickTime();
bool RV_QuickTimeAvailable();

// 1 ("QuickTime Movie", "mov") when movies are available, else 0.
int RV_CountMovieFormats();
// "QuickTime Movie" for 0, "Movie Format Error" for every other index.
const char* RV_GetMovieFormatName(int index);
// "mov" for 0, "" for every other index.
const char* RV_GetMovieFormatExtension(int index);
