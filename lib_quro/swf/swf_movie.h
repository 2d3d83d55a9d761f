// The SWF movie under the calls the exporters make (Ming's names and argument orders, on an opaque
// handle): frame size, rate, frame count and background, the definitions and placements of each
// frame, an MP3 sound stream, and the file written as FWS, or as zlib-compressed CWS for a level
// above 0 (SWF version 8). A shape or clip is encoded into the movie's bytes when it is first added;
// the movie owns those bytes, its display items and its sound until destroySWFMovie. Sizes are
// pixels, 20 twips each.
//
//   newSWFMovie -> setRate / setDimension / setNumberOfFrames / setBackground / setSoundStream
//               -> per frame: SWFMovie_add (definitions now) -> SWFDisplayItem_* ->
//                  SWFMovie_nextFrame (sound block, PlaceObject2 tags, ShowFrame) -> SWFMovie_remove
//               -> SWFMovie_save: header, SetBackgroundColor, the frames' tags, End
//               -> destroySWFMovie
#pragma once

#include "rv_base/rv_writeerror.h"

#include <cstdint>
#include <string>

struct SWFMovie_s;
struct SWFShape_s;
struct SWFMovieClip_s;
struct SWFDisplayItem_s;
struct SWFSoundStream_s;

// SWFMovie_save's code when more than 65,535 definitions were added (the format's 16-bit ids).
constexpr int SWF_ERR_TOO_MANY_DEFINITIONS = -20;
// The most frames a movie holds: the header counts them in 16 bits, and a player stops at its count.
constexpr int kSWFMaxFrames = 65535;
// SWFMovie_save's code for a movie of more frames than kSWFMaxFrames, asked for or ended.
constexpr int SWF_ERR_TOO_MANY_FRAMES = -21;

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

// Places a shape or clip in the current frame, above every item shown, defining it (and the bitmaps
// or shapes it uses) on its first add. The item belongs to the movie. Null when the block was
// encoded into another movie, when depth 65,535 is taken, or past 65,535 definitions (save then
// fails).
SWFDisplayItem_s* SWFMovie_add(SWFMovie_s* movie, SWFShape_s* shape);
SWFDisplayItem_s* SWFMovie_add(SWFMovie_s* movie, SWFMovieClip_s* clip);
// Takes the item off from the current frame on; the item is freed when the frame ends.
void SWFMovie_remove(SWFMovie_s* movie, SWFDisplayItem_s* item);
// Streams the MP3 from the current frame on, as much as fits each frame at the movie's rate; the
// first stream set stays. Nothing happens when the file no longer reads as the stream's MP3.
void SWFMovie_setSoundStream(SWFMovie_s* movie, SWFSoundStream_s* stream);

// Ends the current frame; the number of frames ended so far.
int SWFMovie_nextFrame(SWFMovie_s* movie);
// Writes the file (into a new file beside path that takes its name only once whole); level 0
// uncompressed, 1 ... 9 the zlib level. The file's size in bytes, or a negative code when it
// could not be written (an older file at path stays, errno says why): RV_ERR_BAD_ARGUMENT,
// RV_ERR_NO_MEMORY, RV_ERR_FILE_NOT_OPENED, RV_ERR_FILE_NOT_WRITTEN (rv_base/rv_result.h),
// SWF_ERR_TOO_MANY_DEFINITIONS or SWF_ERR_TOO_MANY_FRAMES.
// *error (when given) holds the failed call of a file that could not be made or written, or
// inPlace for a movie that has its name but whose folder could not be flushed (still a failure).
int SWFMovie_save(SWFMovie_s* movie, const char* path, int level, RV_WriteError* error = nullptr);
// Why SWFMovie_save failed, in words, for one of its codes.
const char* SWFi_SaveErrorText(int code);
// Why a movie of frames frames cannot be made, "" when it can: "an SWF movie holds at most 65,535
// frames; this one would have 200000". Every export checks its range with it before rendering.
std::string SWFi_FrameCountRefusal(int64_t frames);
// The same with the system's reason (error: errno after the save) for a file that could not be
// made or written: "the file could not be written completely: No space left on device".
std::string SWFi_SaveFailureText(int code, int error);
