// SWFi_Timeline: the display list of a movie or clip: the items placed so far, the depths in use and
// the items whose placement is still to be written. Owns its items; a removed item is freed when its
// frame ends, the others live as long as the timeline. Control tags go to a list the owner gives.
//
//   Add -> item (next depth above every item shown) -> item calls -> EndFrame: PlaceObject2 of new
//   items, moves of changed ones, ShowFrame;   Remove: RemoveObject2, or forgetting a new item
#pragma once

#include "lib_quro/swf/swf_displayitem.h"
#include "lib_quro/swf/swf_internal.h"

#include <set>

class SWFi_Timeline;

struct SWFDisplayItem_s {
    enum State : uint8_t { kNew, kShown, kRemoved };
    SWFi_Timeline* timeline;  // borrows: the owner
    std::shared_ptr<SWFi_Block> block;
    int depth = 0;
    State state = kNew;
    bool changed = false;  // shown, and moved or recoloured since
    bool queued = false;   // in the timeline's list of items to write
    SWFi_Position position;
    bool hasColor = false;
    int32_t colorMult[4] = {256, 256, 256, 256};
};

class SWFi_Timeline {
public:
    // A new item at the next depth, or null when depth 65,535 is taken.
    SWFDisplayItem_s* Add(std::shared_ptr<SWFi_Block> block);
    // Whether an item could be added now.
    bool CanAdd() const;
    // Removes an item of this timeline; one not yet shown leaves no tag.
    void Remove(SWFDisplayItem_s* item, std::vector<SWFi_Control>& out);
    // Writes the frame's placements and moves, then ShowFrame.
    void EndFrame(std::vector<SWFi_Control>& out);
    // The placements and moves EndFrame would write, without changing anything.
    void PendingControls(std::vector<SWFi_Control>& out) const;
    // An item's first change after it was shown queues it.
    void Changed(SWFDisplayItem_s* item);

private:
    std::vector<std::unique_ptr<SWFDisplayItem_s>> fItems;
    std::set<int> fDepths;                   // of the items not removed
    std::vector<SWFDisplayItem_s*> fQueued;  // new or changed, in the order they were queued
};

// A clip: its definition block and the timeline its items belong to (which outlives the block's data).
struct SWFMovieClip_s {
    std::shared_ptr<SWFi_Block> block;
    SWFi_Timeline timeline;
};
