// SWF movie clips (sprites): a timeline of its own that places shapes, labels frames and is placed
// in a movie as one item (Ming's names, on an opaque handle). A clip holds its ended frames until a
// movie encodes it as DefineSprite; later changes are ignored. The caller owns the clip and frees it
// with destroySWFMovieClip, in any order relative to the movie; the clip owns its display items.
#pragma once

struct SWFMovieClip_s;
struct SWFShape_s;
struct SWFDisplayItem_s;

SWFMovieClip_s* newSWFMovieClip();
void destroySWFMovieClip(SWFMovieClip_s* clip);

// The sprite's frame count is the larger of this and the frames ended.
void SWFMovieClip_setNumberOfFrames(SWFMovieClip_s* clip, int frames);
// Places the shape in the clip's current frame; null once the clip is encoded or when no depth is
// left.
SWFDisplayItem_s* SWFMovieClip_add(SWFMovieClip_s* clip, SWFShape_s* shape);
// Labels the current frame (FrameLabel, UTF-8).
void SWFMovieClip_labelFrame(SWFMovieClip_s* clip, const char* label);
// Ends the current frame; only ended frames are written.
void SWFMovieClip_nextFrame(SWFMovieClip_s* clip);
