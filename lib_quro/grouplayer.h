// GroupLayer: the layer that holds other layers (also the base of the bone, switch and particle
// layers). Owns its children; fDrawOrder and fDepthSortDoc only point at them and at the document.
// This is the group's core: the child list, forwarding to the children, and the physics switches
// the tree queries read. Masking, compositing, depth sorting by the camera, the animated order, the
// physics world and the group's file section build on it.
#pragma once

#include "lib_quro/animbool.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_arraylist.h"

class GroupLayer : public QuroLayer {
public:
    GroupLayer();
    ~GroupLayer() override;                     // deletes the children, the top one first

    int LayerType() const override { return LT_GROUP; }
    // The base, then every child gets the document.
    void SetDoc(QuroDoc* doc) override;
    // The base, the physics switch, the layer script, then every child that shows at the
    // document's frame (hidden children keep their frame).
    void SetCurFrame(int frame) override;
    bool IsMyChild(QuroLayer* layer) override;
    void UpdateExternalDependencies() override;
    int AnimDuration() override;                // the largest of the base's and the children's
    int CountRenderPasses() override { return CountLayers(); }
    void GatherMediaFiles(const char* folder) override;

    // ---- Children (index 0 is the bottom one) ----

    int CountLayers() const { return fLayers.Count(); }
    // Out of range: "GroupLayer:Layer - out of range" on the script console, null.
    QuroLayer* Layer(int i) const;
    // Entry i of the drawing order; out of range "GroupLayer:LayerByDepth - out of range", null.
    QuroLayer* LayerByDepth(int i) const;
    QuroLayer* LayerByName(const char* name) const;   // first direct child of that exact name
    int LayerID(QuroLayer* layer) const;              // index among the children, or -1

    // Adopts the layer on top: document, parent, the child's frame set to the group's document frame.
    virtual bool AddLayer(QuroLayer* layer, bool sort);
    // Gives the layer up (not destroyed) and clears its parent.
    virtual void RemoveLayer(QuroLayer* layer, bool sort);
    // Adopts the layer at the reference child's index, one above it when `above` is set (a
    // reference that is not a child counts as index -1). The child's frame is not set.
    virtual void InsertLayer(QuroLayer* layer, QuroLayer* reference, bool above, bool sort);

    // The document the depth sort asks for the camera, for this group and every nested group.
    void SetDepthSortDoc(QuroDoc* doc);
    // Remembers a non-null document and refills the drawing order with the children in stacking
    // order; sorting that order by the camera comes with the camera's own code.
    void FullDepthSort(QuroDoc* doc);

    // ---- Physics switches ----

    // At a document frame: the switch channel at frame + TotalTimingOffset(); for a negative frame
    // whether any key holds true.
    bool IsPhysicsEnabled(int frame);
    bool UsingBakedPhysics() const { return fUseBakedPhysics; }
    void UseBakedPhysics(bool on) { fUseBakedPhysics = on; }

    AnimBool fEnablePhysics;                    // layer frames; false at frame 0

protected:
    RV_ArrayList fLayers;                       // owns the children, stacking order
    bool fUseBakedPhysics;                      // play physics stored as keys instead of simulating
    RV_ArrayList fDrawOrder;                    // borrows the children, drawing order
    QuroDoc* fDepthSortDoc;                     // borrows
};
