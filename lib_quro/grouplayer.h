// GroupLayer: the layer that holds other layers (also the base of the bone, switch and particle
// layers). Owns its children; fDrawOrder and fDepthSortDoc only point at them and at the document.
// fMaskImage is the group's own render state, so one document renders on one thread at a time.
//
// RenderMe, one pass per entry of the drawing order (grouplayer_render.cpp):
//   mask reset (pass 0) -> child PreRender or a group-made buffer -> child RenderMe passes
//     -> PostRender / PrepForBlackAlpha -> mask update by masking mode -> [fills-only second
//     rendering] -> PrepForBlending -> blit by blending mode
#pragma once

#include "lib_quro/animbool.h"
#include "lib_quro/animstring.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_baseimage.h"

#include <memory>

class GroupContactListener;
class QuroBox2DWorld;

class GroupLayer : public QuroLayer {
public:
    GroupLayer();
    ~GroupLayer() override;  // deletes the children, the top one first

    // Deepest nesting of group sections a file may hold; a deeper one is a read error.
    static constexpr int kMaxNesting = 256;
    static constexpr int kOwnChannelCount = 2;  // the animated order, the physics switch

    int LayerType() const override { return LT_GROUP; }
    // The group's section with its children (grouplayer_io.cpp).
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Export(RV_IoStream* stream, QuroExportType type, RV_Message& message) override;
    // The base, then every child gets the document.
    void SetDoc(QuroDoc* doc) override;
    // The base, the physics switch, the layer script, the physics world stepped up to the frame,
    // then every child that shows at the document's frame (hidden children keep their frame).
    void SetCurFrame(int frame) override;
    bool IsMyChild(QuroLayer* layer) override;
    void UpdateExternalDependencies() override;
    int AnimDuration() override;  // the largest of the base's and the children's
    int CountRenderPasses() override { return CountLayers(); }
    // Editing view: the children in drawing order inside the group's mask (grouplayer_render.cpp).
    void DrawMe(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options) override;
    // Renders entry `pass` of the drawing order and composites it into target.
    void RenderMe(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* source, int pass,
                  QuroRenderOptions* options) override;
    // Entry 0 the animated order (10070), 1 the physics switch (10071), then the base's entries.
    int NumChannels() override { return QuroLayer::NumChannels() + kOwnChannelCount; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;
    void GatherMediaFiles(const char* folder) override;

    // ---- Children (index 0 is the bottom one) ----

    int CountLayers() const { return fLayers.Count(); }
    // Out of range: "GroupLayer:Layer - out of range" on the script console, null.
    QuroLayer* Layer(int i) const;
    // Entry i of the drawing order; out of range "GroupLayer:LayerByDepth - out of range", null.
    QuroLayer* LayerByDepth(int i) const;
    QuroLayer* LayerByName(const char* name) const;  // first direct child of that exact name
    int LayerID(QuroLayer* layer) const;             // index among the children, or -1
    // Whether the layer lies in this group's subtree (children visited last to first).
    bool IsLayerValid(QuroLayer* layer) const;
    // Pre-order numbers of the subtree: the counter grows by one before each child is compared.
    QuroLayer* LayerByAbsoluteID(int id, int& counter) const;
    int LayerAbsoluteID(QuroLayer* layer, int& counter) const;  // -1 when not in the subtree

    // Adopts the layer on top: document, parent, the child's frame set to the group's document frame,
    // and a place in the animated order.
    virtual bool AddLayer(QuroLayer* layer, bool sort);
    // Gives the layer up (not destroyed) and clears its parent; it forgets its physics bodies.
    virtual void RemoveLayer(QuroLayer* layer, bool sort);
    // Adopts the layer at the reference child's index, one above it when `above` is set (a
    // reference that is not a child counts as index -1). The child's frame is not set.
    virtual void InsertLayer(QuroLayer* layer, QuroLayer* reference, bool above, bool sort);

    // The document the depth sort asks for the camera, for this group and every nested group.
    void SetDepthSortDoc(QuroDoc* doc);
    // Remembers a non-null document (a null one recalls it), refills the drawing order with the
    // children in stacking order, then DepthSort.
    void FullDepthSort(QuroDoc* doc);
    // Reorders the drawing order in place, the previous order the starting point: by depth or
    // distance from the eye (farthest first), else by the animated order at the current frame
    // (grouplayer_order.cpp).
    void DepthSort(QuroDoc* doc);

    // ---- Settings ----

    bool IsExpanded() const { return fExpanded; }
    void Expand(bool on) { fExpanded = on; }
    // 0 no masking, 1 reveal all (the mask starts full), 2 hide all (it starts empty).
    int GetGroupMask() const { return fGroupMask; }
    void SetGroupMask(int mode) { fGroupMask = mode; }
    bool IsDepthSorted() const { return fDepthSorted; }
    void SetDepthSorted(bool on);  // then FullDepthSort(null)
    bool IsDistanceSorted() const { return fDistanceSorted; }
    void SetDistanceSorted(bool on) { fDistanceSorted = on; }

    // ---- Animated order: keys of child indices, each followed by "|", drawn first first ----

    bool IsLayerOrderingEnabled() const { return fLayerOrderingEnabled; }
    // Off reduces the order channel to one key at the layer's timing offset.
    void EnableLayerOrdering(bool on);
    AnimString* GetLayerOrdering() { return &fLayerOrdering; }
    // Not depth-sorted, enabled, a plain or bone group, and at least one key.
    bool IsLayerOrdered() const;
    // Rewrites every key for a child inserted at index (not while the section is read).
    void InsertNewLayerIntoOrdering(QuroLayer* layer, int index);

    // ---- Physics switches ----

    // At a document frame: the switch channel at frame + TotalTimingOffset(); for a negative frame
    // whether any key holds true.
    bool IsPhysicsEnabled(int frame);
    bool UsingBakedPhysics() const { return fUseBakedPhysics; }
    // Switched on, the group plays the keys physics recorded and drops its world.
    void UseBakedPhysics(bool on);
    RV_Vector2 PhysicsGravity() const { return fGravity; }
    // A world that exists keeps its gravity until it is rebuilt.
    void SetPhysicsGravity(const RV_Vector2& gravity) { fGravity = gravity; }

    // ---- Physics world (grouplayer_physics.cpp; document frames) ----
    //
    // SetCurFrame -> StepPhysics: off or baked: no world | frame <= 0 or unchanged: nothing to step
    //   -> k = most recent switch key; from frame 0, before k, backwards or without a world:
    //      InitializePhysics(k) (children built into a new world) -> per frame up to this one:
    //      n sub-steps of at most 1/240 s (n a power of two), then the visible children's frames

    // Keys the switch at the frame; a key that repeats the key before it goes again. Unless physics
    // is on at the current frame, the world goes and every body is forgotten.
    void EnablePhysics(int frame, bool on);
    // The document frame of the last switch key at or before the frame (the first key before it).
    int MostRecentPhysicsKeyframe(int frame);
    bool MultiplePhysicsKeys() const { return fEnablePhysics.CountKeys() > 1; }
    // A new world for a start frame, the children's bodies built into it at that frame; none while
    // physics is off at the current frame or baked physics plays.
    void InitializePhysics(int frame);
    QuroBox2DWorld* PhysicsWorld() const { return fWorld.get(); }
    // A group nested in a physics group (without a world of its own): its children are built, its
    // direct non-group children sharing one new collision category.
    void BuildPhysicsBodies(int frame, QuroBox2DWorld* world, int& category, int& group) override;
    // Forgets the group's own body, then the children's, except child groups with worlds of their own.
    void ClearPhysicsBodies() override;

    AnimBool fEnablePhysics;  // layer frames; false at frame 0

protected:
    // Section reading and writing shared with the bone and switch kinds (grouplayer_io.cpp).
    void BeginSectionLoad();  // children destroyed, drawing order cleared, loading
    // A keyword of the group section, or a child's "layer_type": 1 read, 0 not a group word, -1
    // failed (the message names codeFile).
    int LoadGroupWord(RV_IoStream* stream, RV_String& word, const char* codeFile);
    // Animated order on with several keys, loading off, depth sort, children set to the frame.
    void FinishSectionLoad();
    void SaveSubLayers(RV_IoStream* stream);  // "### sub-layers", then each child's type and text

    // ---- Drawing and rendering shared with the bone, switch and particle kinds (grouplayer_render.cpp) ----

    // Applies a matrix on the drawing surface and on the options' direct surface (each pushed), or
    // sets the direct surface aside when asked; the destructor undoes both.
    class SurfaceScope {
    public:
        SurfaceScope(XGraphics* graphics, QuroRenderOptions* options, const RV_Matrix& m,
                     bool withholdDirect);
        ~SurfaceScope();
        SurfaceScope(const SurfaceScope&) = delete;
        SurfaceScope& operator=(const SurfaceScope&) = delete;

    private:
        XGraphics* fGraphics;         // borrows
        QuroRenderOptions* fOptions;  // borrows
        RV_Graphics* fDirect;         // borrows the options' direct surface
        bool fWithheld;
    };

    // Pushes the drawing mask of a reveal-all or hide-all group (when masking is on); whether it did.
    bool PushGroupMask(XGraphics* graphics);
    // Whether a child shows in the editing view in this mode: its visibility, render-only children
    // only when current (or in modes 4 and 5), edit-only children never in modes 4 and 5.
    static bool ChildShowsInView(QuroLayer* child, QuroDoc* doc, QuroDrawType mode, bool current);
    // One child as the group draws it: the current layer (not a group kind) in mode 1 unless the mode
    // is 4, 8 or 9, drawn when it shows, and mode 3 after the current layer.
    static void DrawChildInView(QuroLayer* child, QuroDoc* doc, XGraphics* graphics, const RV_image* image,
                                QuroLayerDrawMode* mode, QuroLayer* currentLayer, QuroDrawStatus* status,
                                QuroRenderOptions* options);
    // The children in drawing order, the first one of a hide-all group adding to the mask.
    void DrawChildrenInView(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                            QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options);
    // The origin sign in the inactive colour, smoothed.
    void DrawOriginAxis(XGraphics* graphics);
    // A child's finished work buffer onto target: blending preparation against the background for a
    // blending mode, then the blit of that mode (a buffer of another size sits the margin off).
    static void BlendChildBuffer(QuroDoc* doc, QuroLayer* child, const RV_BaseImage& buffer,
                                 const RV_image* target, const QuroRenderOptions* options);
    // One child rendered as one pass of a group without a mask: pre-render into an own buffer when the
    // child asks, the parent transform on the surfaces (the direct surface set aside while a buffer is
    // drawn), all the child's passes, post-render or un-premultiplying, and the blend.
    static void RenderChildPass(QuroDoc* doc, XGraphics* graphics, const RV_image* target,
                                const RV_image* source, QuroLayer* child, const RV_Matrix& parentFromChild,
                                QuroRenderOptions* options);

    // The world stepped from the previous document frame to this one, the children's frames set
    // on the way (grouplayer_physics.cpp).
    void StepPhysics(int frame, int previous);
    void SetVisibleChildrenFrame(int frame);
    // The world and listener go, and every body pointer under the group with them.
    void DestroyPhysicsWorld();

    // The group-mask update of one rendered child (grouplayer_render.cpp); false when the child's
    // masking mode keeps it out of the picture.
    bool ApplyGroupMask(QuroLayer* child, const RV_BaseImage& buffer, int pass);
    // Whether a later entry of the drawing order is masked and blends normally.
    bool MaskedNormalChildAfter(int pass) const;

    RV_ArrayList fLayers;  // owns the children, stacking order
    bool fExpanded;
    int32_t fGroupMask;
    bool fDepthSorted;
    bool fDistanceSorted;
    bool fLayerOrderingEnabled;
    AnimString fLayerOrdering;  // layer frames; one empty key at frame 0
    RV_Vector2 fGravity;        // document units per second squared
    bool fUseBakedPhysics;      // play physics stored as keys instead of simulating
    RV_ArrayList fDrawOrder;    // borrows the children, drawing order
    QuroDoc* fDepthSortDoc;     // borrows
    RV_BaseImage fMaskImage;    // 8-bit group mask of the render in progress
    bool fLoading;              // the section is being read
    std::unique_ptr<GroupContactListener> fContactListener;  // owns; registered with fWorld
    std::unique_ptr<QuroBox2DWorld> fWorld;                  // owns; destroyed before the listener
};
