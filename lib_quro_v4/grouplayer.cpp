/*
 * Keeps child layers in a fixed array, reads a group section word by word and writes it back with
 * the three mask flags turned into one number. Opening replaces the children, and each "layer"
 * word brings in one more through ReadChild and AddLayer. When saving, the group lines must come
 * before the children, because converting the mask also changes the first child.
 */
#include "lib_quro_v4/grouplayer.h"

#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quro_v4 {

GroupLayer::GroupLayer()
    : fExpanded(false),
      fMask(false),
      fInvisibleMask(false),
      fReversedMask(false),
      fDepthSorted(false),
      fDistanceSorted(false),
      fNumLayers(0)
{}

GroupLayer::~GroupLayer() {}

void GroupLayer::DeleteChildren()
{
    for (int i = 0; i < fNumLayers; i++)
        fLayers[i].reset();
    fNumLayers = 0;
}

bool GroupLayer::AddLayer(std::unique_ptr<QuroLayer> child)
{
    if (!child || fNumLayers >= kMaxChildren)
        return false;
    child->SetParent(this);
    // The raw pointer is kept because child is null once it has moved into the array.
    QuroLayer* added = child.get();
    fLayers[fNumLayers++] = std::move(child);
    // Without this a child at another frame would stay there, since SetCurFrame returns early when
    // the group already has the frame.
    added->SetCurFrame(fCurFrame);
    return true;
}

void GroupLayer::SetCurFrame(int frame)
{
    if (frame == fCurFrame)
        return;
    for (int i = 0; i < fNumLayers; i++)
        fLayers[i]->SetCurFrame(frame);
    fCurFrame = frame;
}

int GroupLayer::ChildrenDuration()
{
    int duration = 0;
    for (int i = 0; i < fNumLayers; i++)
        duration = std::max(duration, fLayers[i]->AnimDuration());
    return duration;
}

int GroupLayer::AnimDuration()
{
    return std::max(ChildrenDuration(), QuroLayer::AnimDuration());
}

bool GroupLayer::ReadChild(RV_IoStream& stream)
{
    // The child is read one level deeper than this group.
    std::unique_ptr<QuroLayer> child = ReadLayer(stream, fNestingDepth + 1);
    return child && AddLayer(std::move(child));
}

int GroupLayer::ReadGroupWord(RV_IoStream& stream, const char* word)
{
    const KeywordRow<bool> flags[] = {
        {"expanded", &fExpanded},
        {"mask", &fMask},
        {"invisible_mask", &fInvisibleMask},
        {"reversed_mask", &fReversedMask},
        {"depth_sort", &fDepthSorted},
        {"distance_sort", &fDistanceSorted},
    };
    if (std::strcmp(word, "layer") == 0)
        return ReadChild(stream) ? 1 : -1;
    return ReadKeywordRow(stream, word, flags);
}

bool GroupLayer::Open(RV_IoStream& stream)
{
    DeleteChildren();
    return OpenSection(stream, false, [&](const char* word) { return ReadGroupWord(stream, word); });
}

// Old flags -> current group mask and first child's masking mode:
//   reversed: group_mask 1 (hide all), child 3, or 5 when the mask is invisible
//   else:     group_mask 2 (show all), child 2, or 4 when the mask is invisible
int GroupLayer::ConvertMask()
{
    if (!fMask)
        return 0;
    // An unmasked group has already returned 0 and left its first child's mode alone. With mask
    // and reversed set but not invisible, the child gets 3 and the group 1.
    if (fNumLayers > 0)
        fLayers[0]->fMaskingMode = fReversedMask ? (fInvisibleMask ? 5 : 3) : (fInvisibleMask ? 4 : 2);
    return fReversedMask ? 1 : 2;
}

void GroupLayer::SaveGroupLines(RV_IoStream& s)
{
    const int mask = ConvertMask();
    ValueLine(s, "expanded", fExpanded);
    ValueLine(s, "group_mask", mask);
    ValueLine(s, "depth_sort", fDepthSorted);
    ValueLine(s, "distance_sort", fDistanceSorted);
}

void GroupLayer::SaveChildren(RV_IoStream& s)
{
    for (int i = 0; i < fNumLayers; i++)
        fLayers[i]->SaveWithType(s);
}

void GroupLayer::Save(RV_IoStream& s)
{
    SaveBlockStart(s, false);
    SaveGroupLines(s);
    SaveChildren(s);
    SaveBlockEnd(s, false);
}

}  // namespace quro_v4
