/*
 * Keeps a movie's or clip's display list and turns it into control tags. The item setters store a
 * new placement and report it through Changed, which queues an item already shown, while Add
 * queues a new one. EndFrame walks that queue, emits a place or move for each live entry, then
 * ShowFrame, and turns new items into shown ones. Removal writes its control at once instead of
 * waiting for the queue. SWFi_EncodeControls later turns the collected controls into tag bytes.
 */
#include "lib_quro/swf/swf_timeline.h"

#include <algorithm>
#include <cmath>

// ---- Display items ----

void SWFDisplayItem_moveTo(SWFDisplayItem_s* item, double x, double y)
{
    // A removed item is freed by the next EndFrame, so this state test covers a handle only until
    // then.
    if (!item || item->state == SWFDisplayItem_s::kRemoved || !std::isfinite(x) || !std::isfinite(y))
        return;
    item->position.x = x;
    item->position.y = y;
    // For an item not yet shown this does nothing: it is queued already, and its placement reads
    // the position when the frame ends.
    item->timeline->Changed(item);
}

void SWFDisplayItem_rotateTo(SWFDisplayItem_s* item, double degrees)
{
    if (!item || item->state == SWFDisplayItem_s::kRemoved || !std::isfinite(degrees))
        return;
    item->position.rotation = degrees;
    item->timeline->Changed(item);
}

void SWFDisplayItem_scaleTo(SWFDisplayItem_s* item, double x, double y)
{
    if (!item || item->state == SWFDisplayItem_s::kRemoved || !std::isfinite(x) || !std::isfinite(y))
        return;
    item->position.scaleX = x;
    item->position.scaleY = y;
    item->timeline->Changed(item);
}

void SWFDisplayItem_setColorMult(SWFDisplayItem_s* item, float r, float g, float b, float a)
{
    if (!item || item->state == SWFDisplayItem_s::kRemoved)
        return;
    const float mult[4] = {r, g, b, a};
    for (int i = 0; i < 4; i++) {
        // Fixed point with 256 as 1.0: 0.5 becomes 128, and a non-finite factor counts as 1.0. The
        // second clamp matters at the top, where 64.0 gives 16384 and is cut to 16383.
        const float m = std::isfinite(mult[i]) ? std::clamp(mult[i], -64.0f, 64.0f) : 1.0f;
        item->colorMult[i] =
            std::clamp<int32_t>(static_cast<int32_t>(std::lround(m * 256.0f)), -16384, 16383);
    }
    item->hasColor = true;
    item->timeline->Changed(item);
}

// ---- Timeline ----

bool SWFi_Timeline::CanAdd() const
{
    // Only the highest depth counts. Gaps left by removed items below it are not reused.
    return fDepths.empty() || *fDepths.rbegin() < kSWFi_MaxId;
}

SWFDisplayItem_s* SWFi_Timeline::Add(std::shared_ptr<SWFi_Block> block)
{
    if (!CanAdd())
        return nullptr;
    auto item = std::make_unique<SWFDisplayItem_s>();
    item->timeline = this;
    item->block = std::move(block);
    // Above everything shown, so later items cover earlier ones.
    item->depth = fDepths.empty() ? 1 : *fDepths.rbegin() + 1;
    item->queued = true;
    fDepths.insert(item->depth);
    // The queue and the caller hold raw pointers. They survive growth of fItems because each item
    // has its own allocation.
    fQueued.push_back(item.get());
    fItems.push_back(std::move(item));
    return fItems.back().get();
}

void SWFi_Timeline::Remove(SWFDisplayItem_s* item, std::vector<SWFi_Control>& out)
{
    if (!item || item->timeline != this || item->state == SWFDisplayItem_s::kRemoved)
        return;
    // The removal goes out ahead of the placements EndFrame adds, so a freed depth can be reused
    // in the same frame: with depths 1 to 3, removing 3 and adding an item gives a remove at 3,
    // then a place at 3.
    if (item->state == SWFDisplayItem_s::kShown) {
        SWFi_Control remove{SWFi_Control::kRemove};
        remove.depth = item->depth;
        out.push_back(std::move(remove));
    }
    item->state = SWFDisplayItem_s::kRemoved;
    fDepths.erase(item->depth);
}

void SWFi_Timeline::Changed(SWFDisplayItem_s* item)
{
    if (item->state == SWFDisplayItem_s::kShown) {
        item->changed = true;
        // Several changes within one frame give one move, carrying the last values.
        if (!item->queued) {
            item->queued = true;
            fQueued.push_back(item);
        }
    }
}

void SWFi_Timeline::PendingControls(std::vector<SWFi_Control>& out) const
{
    for (const SWFDisplayItem_s* item : fQueued) {
        if (item->state == SWFDisplayItem_s::kRemoved ||
            (item->state == SWFDisplayItem_s::kShown && !item->changed))
            continue;
        SWFi_Control c{item->state == SWFDisplayItem_s::kNew ? SWFi_Control::kPlace : SWFi_Control::kMove};
        c.depth = item->depth;
        if (c.kind == SWFi_Control::kPlace)
            c.block = item->block;
        c.matrix = item->position.ToMatrix(1.0);
        c.hasColor = item->hasColor;
        std::copy(item->colorMult, item->colorMult + 4, c.colorMult);
        out.push_back(std::move(c));
    }
}

void SWFi_Timeline::EndFrame(std::vector<SWFi_Control>& out)
{
    PendingControls(out);
    out.push_back(SWFi_Control{SWFi_Control::kShowFrame});
    for (SWFDisplayItem_s* item : fQueued) {
        if (item->state == SWFDisplayItem_s::kNew)
            item->state = SWFDisplayItem_s::kShown;
        item->changed = false;
        item->queued = false;
    }
    // Must come before the erase below, since the queue may still point at removed items.
    fQueued.clear();
    // A removed item is gone once its frame has ended.
    fItems.erase(std::remove_if(fItems.begin(), fItems.end(),
                                [](const std::unique_ptr<SWFDisplayItem_s>& item) {
                                    return item->state == SWFDisplayItem_s::kRemoved;
                                }),
                 fItems.end());
}

// ---- Control tags ----

void SWFi_EncodeControls(const std::vector<SWFi_Control>& controls,
                         const std::unordered_map<const SWFi_Block*, int>& ids, SWFi_Bits& out)
{
    for (const SWFi_Control& c : controls) {
        SWFi_Bits body;
        switch (c.kind) {
            case SWFi_Control::kPlace:
            case SWFi_Control::kMove: {
                const bool place = c.kind == SWFi_Control::kPlace;
                const auto it = place ? ids.find(c.block.get()) : ids.end();
                // A block without an id gets no tag; the break leaves the switch, not the loop.
                if (place && it == ids.end())
                    break;
                // Flags: colour transform 0x08, matrix 0x04, character 0x02, move 0x01.
                body.U8((c.hasColor ? 0x08u : 0u) | 0x04u | (place ? 0x02u : 0x01u));
                // The fields follow in PlaceObject2 order: depth, character, matrix, colour. A
                // coloured placement has flags 0x0E, an uncoloured move 0x05.
                body.U16(static_cast<uint32_t>(c.depth));
                if (place)
                    body.U16(static_cast<uint32_t>(it->second));
                body.Matrix(c.matrix);
                if (c.hasColor)
                    body.ColorMultiply(c.colorMult);
                out.Tag(kSWFi_PlaceObject2, body);
                break;
            }
            case SWFi_Control::kRemove:
                body.U16(static_cast<uint32_t>(c.depth));
                out.Tag(kSWFi_RemoveObject2, body);
                break;
            case SWFi_Control::kLabel:
                body.String(c.label.c_str());
                out.Tag(kSWFi_FrameLabel, body);
                break;
            case SWFi_Control::kShowFrame:
                out.TagHeader(kSWFi_ShowFrame, 0);
                break;
        }
    }
}
