// An MP3 file as the sound stream of an SWF movie (Ming's names, on an opaque handle). The handle
// holds the file's path and format, checked whole when it is made; the movie reads the frames again
// when it takes the stream (SoundStreamHead2, then one SoundStreamBlock per frame). The caller owns
// the handle and frees it with destroySWFSoundStream, in any order relative to the movie.
#pragma once

struct SWFSoundStream_s;

// Null unless the file is MPEG audio layer III at 11,025, 22,050 or 44,100 Hz, every frame whole and
// of one rate and channel count (ID3 tags before and after are skipped).
SWFSoundStream_s* newSWFSoundStreamFromPath(const char* path);
void destroySWFSoundStream(SWFSoundStream_s* stream);
