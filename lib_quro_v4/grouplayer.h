// quro_v4::GroupLayer: the group layer of a version 8 to 10 document, holding child layers and the
// old three-flag mask, which its block turns into the current "group_mask" and a masking mode on
// the first child. Owns its children (and through them theirs); the bone, switch and particle
// layers build on it.
#pragma once

#include "lib_quro_v4/qurolayer.h"

#include <cstdint>
#include <memory>

namespace quro_v4 {

class GroupLayer : public QuroLayer {
public:
    static constexpr int kMaxChildren = 127;

    GroupLayer();
    ~GroupLayer() override;

    int LayerType() const override { return LT_GROUP; }
    void Save(RV_IoStream& stream) override;
    bool Open(RV_IoStream& stream) override;
    // Children first, then the group; nothing when the frame is the group's already.
    void SetCurFrame(int frame) override;
    // The children's and the shared channels' last key.
    int AnimDuration() override;
    // Appends the child, which gets the group as parent and the group's frame. Refused (the child
    // is deleted) when the group holds kMaxChildren already.
    virtual bool AddLayer(std::unique_ptr<QuroLayer> child);

    int CountLayers() const { return fNumLayers; }
    QuroLayer* Layer(int i) const { return i >= 0 && i < fNumLayers ? fLayers[i].get() : nullptr; }

    bool fExpanded;
    bool fMask;
    bool fInvisibleMask;
    bool fReversedMask;
    bool fDepthSorted;
    bool fDistanceSorted;
    int32_t fNestingDepth = 0;  // group sections around this one while it is read

protected:
    void DeleteChildren();
    // After the word "layer": the child's type and section, then AddLayer. False when the child
    // fails or is refused.
    bool ReadChild(RV_IoStream& stream);
    // The group's own words of a group or bone section: 1 read, 0 none of them, -1 failed.
    int ReadGroupWord(RV_IoStream& stream, const char* word);
    // The "group_mask" value of the old flags; a masking group gives its first child the masking
    // mode that stands for them.
    int ConvertMask();
    // The lines from "expanded" to "distance_sort", each after a tab, with the converted mask.
    void SaveGroupLines(RV_IoStream& stream);
    // "layer_type", the code and the block of every child of a type the current format has.
    void SaveChildren(RV_IoStream& stream);
    int ChildrenDuration();

    int32_t fNumLayers;
    std::unique_ptr<QuroLayer> fLayers[kMaxChildren + 1];  // owns; the file's order
};

}  // namespace quro_v4
