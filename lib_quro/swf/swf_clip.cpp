/*
 * Collects a sprite's frames as a list of controls and encodes them as one tag. Shapes go through
 * the clip's timeline, which hands over its controls when a frame ends, while labels enter the
 * list directly. Once the block holds no clip data, the editing calls change nothing and adding a
 * shape returns null.
 */
#include "lib_quro/swf/swf_clip.h"

#include "lib_quro/swf/swf_internal.h"
#include "lib_quro/swf/swf_timeline.h"

#include <algorithm>

SWFMovieClip_s* newSWFMovieClip()
{
    auto* clip = new SWFMovieClip_s();
    clip->block = std::make_shared<SWFi_Block>();
    clip->block->clip = std::make_unique<SWFi_ClipData>();
    return clip;
}

void destroySWFMovieClip(SWFMovieClip_s* clip)
{
    delete clip;
}

void SWFMovieClip_setNumberOfFrames(SWFMovieClip_s* clip, int frames)
{
    if (clip && clip->block->clip)
        clip->block->clip->frameCount = std::max(frames, 0);
}

SWFDisplayItem_s* SWFMovieClip_add(SWFMovieClip_s* clip, SWFShape_s* shape)
{
    if (!clip || !clip->block->clip || !shape || !shape->block)
        return nullptr;
    return clip->timeline.Add(shape->block);
}

void SWFMovieClip_labelFrame(SWFMovieClip_s* clip, const char* label)
{
    if (!clip || !clip->block->clip || !label)
        return;
    SWFi_Control c{SWFi_Control::kLabel};
    c.label = label;
    clip->block->clip->controls.push_back(std::move(c));
}

void SWFMovieClip_nextFrame(SWFMovieClip_s* clip)
{
    if (!clip || !clip->block->clip)
        return;
    SWFi_ClipData& data = *clip->block->clip;
    clip->timeline.EndFrame(data.controls);
    data.framesEnded++;
}

void SWFi_EncodeSprite(const SWFi_ClipData& clip, int id,
                       const std::unordered_map<const SWFi_Block*, int>& ids, SWFi_Bits& out)
{
    SWFi_Bits body;
    body.U16(static_cast<uint32_t>(id));
    // The count field has 16 bits, hence the cap; 3 frames set and 5 ended give 5.
    body.U16(static_cast<uint32_t>(std::min(std::max(clip.frameCount, clip.framesEnded), 0xFFFF)));
    // Only ended frames: a label or removal after the last ShowFrame belongs to no frame.
    size_t ended = clip.controls.size();
    // For place, show, label this stops at 2 and drops the label; with no frame ended it reaches
    // 0.
    while (ended > 0 && clip.controls[ended - 1].kind != SWFi_Control::kShowFrame)
        ended--;
    const std::vector<SWFi_Control> frames(clip.controls.begin(), clip.controls.begin() + ended);
    SWFi_EncodeControls(frames, ids, body);
    // The end tag goes into the body, so the sprite's length includes it.
    body.TagHeader(kSWFi_End, 0);
    out.Tag(kSWFi_DefineSprite, body);
}
