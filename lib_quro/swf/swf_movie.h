// The SWF movie under the calls the exporters make (Ming's names and argument orders, on an opaque
// handle): frame size, rate, frame count and background, the frames ended so far, and the file
// written as FWS, or as zlib-compressed CWS for a level above 0 (SWF version 8). The movie owns every
// encoded block until destroySWFMovie; sizes are pixels, 20 twips each.
//
//   newSWFMovie -> setRate / setDimension / setNumberOfFrames / setBackground
//               -> ... SWFMovie_nextFrame (ShowFrame) ...
//               -> SWFMovie_save: header, SetBackgroundColor, the frames' tags, End
//               -> destroySWFMovie
#pragma once

struct SWFMovie_s;

// A movie of 0 x 0 pixels at 12 frames per second, white, no frames. The caller owns it.
SWFMovie_s* newSWFMovie();
void destroySWFMovie(SWFMovie_s* movie);

// Frames per second, kept within 0 ... 255.99 (the format's 8.8 fixed point).
void SWFMovie_setRate(SWFMovie_s* movie, float rate);
// Pixels; negative sizes count as 0.
void SWFMovie_setDimension(SWFMovie_s* movie, float width, float height);
// The header's frame count is the larger of this and the frames ended.
void SWFMovie_setNumberOfFrames(SWFMovie_s* movie, int frames);
void SWFMovie_setBackground(SWFMovie_s* movie, unsigned char r, unsigned char g, unsigned char b);
// Ends the current frame; the number of frames ended so far.
int SWFMovie_nextFrame(SWFMovie_s* movie);
// Writes the file; level 0 uncompressed, 1 ... 9 the zlib level. The file's size in bytes, or a
// negative code when it could not be written (nothing is left behind then).
int SWFMovie_save(SWFMovie_s* movie, const char* path, int level);
