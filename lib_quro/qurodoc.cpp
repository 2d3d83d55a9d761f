/*
 * Manages a document's layer tree, shared styles, camera channels, selection and settings. Most
 * tree queries run a lambda through a few shared walks that start at fLayers and go down through
 * the group layers, each layer before its children. The document deletes what is in fLayers and
 * fStyles; fDrawOrder, fSelectedLayers and fSelLayer only point at layers, so code that changes
 * the tree has to keep them in mind. A frame change moves the camera and styles first, then the
 * layers, and sorts by depth last.
 */
#include "lib_quro/qurodoc.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <sys/stat.h>

QuroDoc* gFileSaveDoc = nullptr;

namespace {

// ---------------------------------------------------------------------------------------------------
// Tree walks
// ---------------------------------------------------------------------------------------------------

// Pre-order walk shared by the two id queries: each layer visited takes the counter's value and
// increments it; the walk stops when visit returns true.
template <typename Visit>
bool WalkLayers(QuroLayer* layer, int& counter, Visit& visit)
{
    // One counter is passed by reference through the whole recursion, and a layer is numbered
    // before its children: for a group A holding B and C, followed by a layer D, A is 0, B 1, C 2
    // and D 3.
    if (visit(layer, counter++))
        return true;
    if (layer->IsGroupType()) {
        auto* group = static_cast<GroupLayer*>(layer);
        const int n = group->CountLayers();
        for (int i = 0; i < n; i++) {
            if (WalkLayers(group->Layer(i), counter, visit))
                return true;
        }
    }
    return false;
}

template <typename Visit>
bool WalkDocument(const RV_ArrayList& layers, Visit& visit)
{
    int counter = 0;
    for (int i = 0; i < layers.Count(); i++) {
        auto* layer = static_cast<QuroLayer*>(layers[i]);
        // A null entry is passed over and uses up no number.
        if (layer && WalkLayers(layer, counter, visit))
            return true;
    }
    return false;
}

// Calls f(layer) for every descendant of the group, each before its children; stops at the first
// f that returns true and answers whether one did.
template <typename F>
bool AnyInGroup(GroupLayer* group, F& f)
{
    // The group itself is not handed to f. The count is read once, so f must not add or remove
    // children of a group being walked.
    const int n = group->CountLayers();
    for (int i = 0; i < n; i++) {
        QuroLayer* child = group->Layer(i);
        if (f(child))
            return true;
        if (child->IsGroupType() && AnyInGroup(static_cast<GroupLayer*>(child), f))
            return true;
    }
    return false;
}

// The same over the whole document (group null) or one group's descendants.
template <typename F>
bool AnyInTree(const RV_ArrayList& layers, GroupLayer* group, F f)
{
    // Entries of the list reach f unchecked, so they must not be null.
    if (group)
        return AnyInGroup(group, f);
    for (int i = 0; i < layers.Count(); i++) {
        auto* layer = static_cast<QuroLayer*>(layers[i]);
        if (f(layer))
            return true;
        if (layer->IsGroupType() && AnyInGroup(static_cast<GroupLayer*>(layer), f))
            return true;
    }
    return false;
}

// Every layer of the tree (or of the group's subtree), each before its children.
template <typename F>
void ForEachInTree(const RV_ArrayList& layers, GroupLayer* group, F f)
{
    // Answering false for each layer keeps AnyInTree from stopping early, so f sees the whole
    // tree.
    AnyInTree(layers, group, [&f](QuroLayer* layer) {
        f(layer);
        return false;
    });
}

// Searches a group's subtree from the last child to the first.
bool ContainsLayer(GroupLayer* group, QuroLayer* layer)
{
    // The layer looked for is only compared by address and never followed, so the pointer may
    // belong to a layer that has since been deleted. IsLayerValid depends on this.
    for (int i = group->CountLayers() - 1; i >= 0; i--) {
        QuroLayer* child = group->Layer(i);
        if (child == layer)
            return true;
        if (child->IsGroupType() && ContainsLayer(static_cast<GroupLayer*>(child), layer))
            return true;
    }
    return false;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Values beyond the int range stop at its
// ends, because converting them directly would be undefined.
int QurodocRoundHalfAway(double v)
{
    const double r = std::round(v);
    // The comparison is written negated so that NaN, which fails every comparison, is caught here
    // and gives INT_MIN.
    if (!(r > INT_MIN))
        return INT_MIN;
    if (!(r < INT_MAX))
        return INT_MAX;
    return static_cast<int>(r);
}

// Matters where long is wider than int, as a plain cast would then change a large value into an
// unrelated one.
int ClampToInt(long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------------

QuroDoc::QuroDoc()
{
    CommonInitialization();
}

void QuroDoc::CommonInitialization()
{
    fCorrupt = false;
    fVersion = 31;
    fDirty = false;
    fCurFrame = 0;
    fName = "Untitled.vlmr";
    fSelLayer = nullptr;
    fCurrentStereoView = STEREO_VIEW_NONE;
    fCurView = nullptr;
    fViewSlot = 0;
    for (int i = 0; i < kViewSlots; i++) {
        fViews[i] = nullptr;
        fOutsideViewOn[i] = false;
        // The two starting angles are -45 and 45 degrees, in radians.
        fOutsideAngle1[i] = -RV_Math::kPi / 4.0f;
        fOutsideAngle2[i] = RV_Math::kPi / 4.0f;
        fOutsideDistance[i] = 5.0f;
        fOutsideTarget[i] = RV_Vector3(0.0f, 0.0f, 0.0f);
    }

    fWidth = 872;
    fHeight = 486;
    fStartFrame = 1;
    fEndFrame = 240;
    fFps = 24.0f;
    fBackCol = rgb_color{255, 255, 255, 255};
    fNoiseGrain = 0;
    fAllow3D = true;
    fDepthSorted = false;
    fDistanceSorted = false;
    fDepthOfField = false;
    fFocusDistance = 2.0f;
    fFocusRange = 1.0f;
    fMaxBlurRadius = 0.05f;
    fStereoMode = STEREO_NONE;
    fStereoSeparation = -1.0f;
    fExtraSWFFrame = false;
    // A new style record has normal fill, line and layer styles, so it changes nothing until it is
    // edited.
    fGlobalRenderStyle = std::make_unique<QuroRenderStyle>();

    fCameraTrack.SetValue(0, RV_Vector3(0.0f, 0.0f, 1.7321f));
    fCameraZoom.SetValue(0, 1.0f);
    fCameraRoll.SetValue(0, 0.0f);
    fCameraPanTilt.SetValue(0, RV_Vector2(0.0f, 0.0f));
}

// The lists that only point at layers are emptied before the layers are deleted. The styles go
// before the layers, so a layer's destructor must not follow the style pointers its shapes still
// hold.
QuroDoc::~QuroDoc()
{
    ClearGatheredNames();
    for (int i = fStyles.Count() - 1; i >= 0; i--)
        delete static_cast<M_Style*>(fStyles[i]);
    fStyles.Clear();
    fDrawOrder.Clear();
    fSelectedLayers.Clear();
    fSelLayer = nullptr;
    for (int i = fLayers.Count() - 1; i >= 0; i--)
        delete static_cast<QuroLayer*>(fLayers[i]);
    fLayers.Clear();
}

// ---------------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------------

void QuroDoc::GetShape(int* width, int* height) const
{
    if (width)
        *width = fWidth;
    if (height)
        *height = fHeight;
}

void QuroDoc::SetShape(int width, int height)
{
    fWidth = width;
    fHeight = height;
}

int QuroDoc::EndFrame()
{
    // An end frame of zero or less means the document runs as long as its animation: with
    // fEndFrame 0 and a longest channel of 96 frames, the answer is 96.
    return fEndFrame > 0 ? fEndFrame : AnimDuration();
}

void QuroDoc::SetDepthSorted(bool sorted)
{
    fDepthSorted = sorted;
    FullDepthSort();
}

// The three numbers are filled in even when depth of field is off; only the return value tells
// whether they apply. Each pointer may be null.
bool QuroDoc::GetDepthOfField(float* distance, float* range, float* blur) const
{
    if (distance)
        *distance = fFocusDistance;
    if (range)
        *range = fFocusRange;
    if (blur)
        *blur = fMaxBlurRadius;
    return fDepthOfField;
}

void QuroDoc::SetDepthOfField(bool on, float distance, float range, float blur)
{
    fDepthOfField = on;
    fFocusDistance = distance;
    fFocusRange = range;
    fMaxBlurRadius = blur;
}

void QuroDoc::SetPath(const char* path)
{
    // The name always follows the path, so the starting name is lost here.
    fPath = path;
    fName = fPath.Name();
}

// ---------------------------------------------------------------------------------------------------
// Layers
// ---------------------------------------------------------------------------------------------------

QuroLayer* QuroDoc::Layer(int index) const
{
    // A bad index is reported and answered with null, so callers that cannot vouch for the index
    // must test the result.
    if (index < 0 || index >= fLayers.Count()) {
        RV_ReportError("QuroDoc:Layer - out of range");
        return nullptr;
    }
    return static_cast<QuroLayer*>(fLayers[index]);
}

QuroLayer* QuroDoc::LayerByDepth(int index) const
{
    if (index < 0 || index >= fDrawOrder.Count()) {
        RV_ReportError("QuroDoc:LayerByDepth - out of range");
        return nullptr;
    }
    return static_cast<QuroLayer*>(fDrawOrder[index]);
}

int QuroDoc::LayerID(QuroLayer* layer) const
{
    // Looks at top-level layers only: a layer inside a group gives -1 here, while LayerAbsoluteID
    // finds its number.
    return fLayers.IndexOf(layer);
}

QuroLayer* QuroDoc::LayerByName(const char* name) const
{
    if (!name)
        return nullptr;
    // Only top-level layers are searched, and of several with the same name the first in the list
    // wins.
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* layer = static_cast<QuroLayer*>(fLayers[i]);
        if (RV_String(layer->Name()) == name)
            return layer;
    }
    return nullptr;
}

// The document takes ownership of the layer and deletes it in its destructor. A null layer changes
// nothing and still answers true.
bool QuroDoc::AddLayer(QuroLayer* layer, bool sort)
{
    if (!layer)
        return true;
    layer->SetDoc(this);
    fLayers.Add(layer);
    if (sort)
        FullDepthSort();
    // The new layer is brought to the frame the document shows; InsertLayer does not do this.
    layer->SetCurFrame(fCurFrame);
    return true;
}

// The layer takes the reference's index, or the one after it: in a list A, B, C with reference B
// it lands at 1, or at 2 with after set. Ownership passes to the document as in AddLayer.
void QuroDoc::InsertLayer(QuroLayer* layer, QuroLayer* reference, bool after, bool sort)
{
    if (!layer)
        return;
    layer->SetDoc(this);
    // A reference outside the list gives -1: on top, or at the bottom with `after`.
    fLayers.Add(layer, fLayers.IndexOf(reference) + (after ? 1 : 0));
    if (sort)
        FullDepthSort();
}

// Detaches the layer without deleting it, so it belongs to the caller from here on. A layer inside
// a group is not in fLayers and is left where it is. The selection is not touched: fSelLayer may
// go on pointing at the removed layer, which SetSelLayer allows for.
void QuroDoc::RemoveLayer(QuroLayer* layer, bool sort)
{
    const int index = fLayers.IndexOf(layer);
    if (index < 0)
        return;
    fLayers.RemoveAt(index);
    // The drawing order must never keep a layer the document no longer owns.
    fDrawOrder.Remove(layer);
    if (sort)
        FullDepthSort();
}

QuroLayer* QuroDoc::LayerByAbsoluteID(int id) const
{
    QuroLayer* found = nullptr;
    auto visit = [&](QuroLayer* layer, int number) {
        if (number != id)
            return false;
        found = layer;
        return true;
    };
    // No layer has a negative number, so the walk is skipped. An id past the last layer also
    // leaves the result null.
    if (id >= 0)
        WalkDocument(fLayers, visit);
    return found;
}

// The inverse of LayerByAbsoluteID, with -1 for null or for a layer outside the tree. The numbers
// come from the layers' positions, so adding, removing or moving a layer can shift those after it;
// don't keep one across such a change.
int QuroDoc::LayerAbsoluteID(QuroLayer* layer) const
{
    int found = -1;
    auto visit = [&](QuroLayer* candidate, int number) {
        if (candidate != layer)
            return false;
        found = number;
        return true;
    };
    if (layer)
        WalkDocument(fLayers, visit);
    return found;
}

// Tells whether the pointer still belongs to the tree at whatever depth. The pointer is compared
// but not followed, so a stale one can be passed.
bool QuroDoc::IsLayerValid(QuroLayer* layer) const
{
    if (!layer)
        return false;
    for (int i = fLayers.Count() - 1; i >= 0; i--) {
        auto* top = static_cast<QuroLayer*>(fLayers[i]);
        if (top == layer)
            return true;
        if (top->IsGroupType() && ContainsLayer(static_cast<GroupLayer*>(top), layer))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------------

void QuroDoc::SetSelLayer(QuroLayer* layer)
{
    // Null does not clear the selection; it leaves it as it was.
    if (!layer)
        return;
    // A layer that left the tree since it was selected is not touched.
    QuroLayer* previous = IsLayerValid(fSelLayer) ? fSelLayer : nullptr;
    if (previous) {
        // When the two layers are in different poses, both drop theirs and are set to the current
        // frame again. Layers that share a pose keep it, so selecting between them does not
        // disturb the pose being edited.
        if (RV_String(previous->CurrentPose()) != layer->CurrentPose()) {
            previous->ActivatePose(nullptr, false);
            previous->SetCurFrame(fCurFrame);
            layer->ActivatePose(nullptr, false);
            layer->SetCurFrame(fCurFrame);
        }
    } else {
        // There is no earlier layer to compare poses with, so the new one is always reset.
        layer->ActivatePose(nullptr, false);
        layer->SetCurFrame(fCurFrame);
    }
    fSelLayer = layer;
    // Selecting a hidden layer shows it.
    layer->SetVisible(true);
}

QuroLayer* QuroDoc::SelLayerTopmostAncestor() const
{
    QuroLayer* layer = fSelLayer;
    while (layer && layer->Parent())
        layer = layer->Parent();
    return layer;
}

void QuroDoc::CollectSelected(GroupLayer* group)
{
    // Adds to fSelectedLayers without clearing it first. With a group given, the group itself is
    // not looked at, only its descendants.
    ForEachInTree(fLayers, group, [this](QuroLayer* layer) {
        if (layer->SecondarySelection())
            fSelectedLayers.Add(layer);
    });
}

int QuroDoc::CountSelectedLayers(GroupLayer* group)
{
    // With a group the call only appends that group's marked layers to the list and returns -1,
    // which is not a count. The call without a group is the one that starts afresh and counts.
    if (group) {
        CollectSelected(group);
        return -1;
    }
    fSelectedLayers.Clear();
    CollectSelected(nullptr);
    // The marks count only when there are at least two. Three marked layers give 3; with one or
    // none the answer is 1 or 0, depending on fSelLayer alone.
    if (fSelectedLayers.Count() > 1)
        return fSelectedLayers.Count();
    return fSelLayer ? 1 : 0;
}

QuroLayer* QuroDoc::GetSelectedLayer(int i) const
{
    // Uses the same more-than-one test as CountSelectedLayers, so the two agree on what an index
    // means. The list dates from the last count: count again after the selection or the tree
    // changes, and keep i below that count.
    if (fSelectedLayers.Count() > 1)
        return static_cast<QuroLayer*>(fSelectedLayers[i]);
    return fSelLayer;
}

void QuroDoc::ClearSecondarySelection(GroupLayer* group)
{
    // Only the marks on the layers are cleared; fSelectedLayers keeps its entries until the next
    // full count.
    ForEachInTree(fLayers, group, [](QuroLayer* layer) { layer->SetSecondarySelection(false); });
}

// ---------------------------------------------------------------------------------------------------
// Shared styles
// ---------------------------------------------------------------------------------------------------
// A shape inherits from up to two shared styles, each kept as a stored name and a resolved pointer.

namespace {

// Every shape of every vector layer of the tree, or of the layer and its descendants.
template <typename F>
void ForEachShape(const RV_ArrayList& layers, QuroLayer* root, F f)
{
    // The type test is what makes the cast to MeshLayer valid. The lambda holds f by reference, so
    // copies of it made by the walks all feed the same f.
    auto visit = [&f](QuroLayer* layer) {
        if (layer->LayerType() != QuroLayer::LT_VECTOR)
            return;
        M_Mesh* mesh = static_cast<MeshLayer*>(layer)->Mesh();
        for (int i = 0; i < mesh->GetNumShapes(); i++)
            f(mesh->GetShape(i));
    };
    if (!root) {
        ForEachInTree(layers, nullptr, visit);
        return;
    }
    // The walk covers only descendants, so the root has to be visited separately.
    visit(root);
    if (root->IsGroupType())
        ForEachInTree(layers, static_cast<GroupLayer*>(root), visit);
}

}  // namespace

M_Style* QuroDoc::Style(int index) const
{
    // Does no range check of its own, unlike Layer; the caller must keep the index within the
    // number of styles.
    return static_cast<M_Style*>(fStyles[index]);
}

M_Style* QuroDoc::Style(const char* name) const
{
    if (!name)
        return nullptr;
    // Of two styles with the same name the earlier one is found, and RelinkStyles will link shapes
    // to that one.
    for (int i = 0; i < fStyles.Count(); i++) {
        auto* style = static_cast<M_Style*>(fStyles[i]);
        if (style->fName == name)
            return style;
    }
    return nullptr;
}

// The document owns the style from here and deletes it in its destructor.
void QuroDoc::AddStyle(M_Style* style)
{
    if (style)
        fStyles.Add(style);
}

bool QuroDoc::IsStyleUsed(M_Style* style, QuroLayer* layer)
{
    if (!style)
        return false;
    bool used = false;
    ForEachShape(fLayers, layer, [&](M_Shape* shape) {
        // Goes by the resolved pointers and not the stored names, so a shape whose name has not
        // been linked yet does not count as a user.
        used = used || shape->fInheritedStyle == style || shape->fInheritedStyle2 == style;
    });
    return used;
}

void QuroDoc::RelinkStyles(QuroLayer* layer)
{
    ForEachShape(fLayers, layer, [this](M_Shape* shape) {
        // A name that matches no style gives a null pointer, but the name stays on the shape, so a
        // later relink can restore the link once such a style is added.
        shape->fInheritedStyle =
            shape->fInheritedStyleName.IsEmpty() ? nullptr : Style(shape->fInheritedStyleName);
        shape->fInheritedStyle2 =
            shape->fInheritedStyleName2.IsEmpty() ? nullptr : Style(shape->fInheritedStyleName2);
    });
}

// Changes the names stored on shapes, not the name of the style itself. The style must already
// carry newName when this runs for the whole document, because the relink at the end looks it up
// by that name and would otherwise leave the pointers null.
void QuroDoc::RenameStyle(const char* oldName, const char* newName, QuroLayer* layer)
{
    if (!oldName || !newName)
        return;
    ForEachShape(fLayers, layer, [&](M_Shape* shape) {
        if (shape->fInheritedStyleName == oldName)
            shape->fInheritedStyleName = newName;
        if (shape->fInheritedStyleName2 == oldName)
            shape->fInheritedStyleName2 = newName;
    });
    if (!layer)
        RelinkStyles(nullptr);
}

void QuroDoc::RemoveStyle(M_Style* style, QuroLayer* layer)
{
    if (!style)
        return;
    ForEachShape(fLayers, layer, [style](M_Shape* shape) {
        if (shape->fInheritedStyle == style) {
            shape->fInheritedStyle = nullptr;
            shape->fInheritedStyleName = "";
        }
    });
    // With a layer given, only the shapes under it let go of the style, which stays in the
    // document's list.
    if (layer)
        return;
    // The style leaves the list before the relink, or the lookup by name would find it again. It
    // is not deleted: the caller owns it now.
    fStyles.Remove(style);
    RelinkStyles(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------------------

void QuroDoc::SetCurFrame(int frame)
{
    fCurFrame = frame;
    fCameraTrack.SetCurFrame(frame);
    fCameraZoom.SetCurFrame(frame);
    fCameraRoll.SetCurFrame(frame);
    fCameraPanTilt.SetCurFrame(frame);
    for (int i = 0; i < fStyles.Count(); i++)
        static_cast<M_Style*>(fStyles[i])->SetCurFrame(frame);
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* layer = static_cast<QuroLayer*>(fLayers[i]);
        // A hidden or render-only top-level layer is skipped and stays at the frame it was last
        // given, so its state may not match fCurFrame.
        if (layer->IsVisible() && !layer->IsRenderOnly())
            layer->SetCurFrame(frame);
    }
    // Sorting waits until the camera and the layers have moved, so it works with the new frame's
    // values.
    DepthSort();
}

void QuroDoc::ClearAnimation()
{
    for (int i = 0; i < fLayers.Count(); i++)
        static_cast<QuroLayer*>(fLayers[i])->ClearAnimation(true);
    fCameraTrack.Clear(0);
    fCameraZoom.Clear(0);
    fCameraRoll.Clear(0);
    fCameraPanTilt.Clear(0);
}

int QuroDoc::AnimDuration()
{
    // The longest of the layers and the four camera channels: layers of 48 and 120 frames with a
    // camera zoom of 96 give 120.
    int duration = 0;
    for (int i = 0; i < fLayers.Count(); i++)
        duration = std::max(duration, static_cast<QuroLayer*>(fLayers[i])->AnimDuration());
    duration = std::max(duration, fCameraTrack.Duration());
    duration = std::max(duration, fCameraZoom.Duration());
    duration = std::max(duration, fCameraRoll.Duration());
    duration = std::max(duration, fCameraPanTilt.Duration());
    return duration;
}

void QuroDoc::UpdateExternalDependencies()
{
    for (int i = 0; i < fLayers.Count(); i++)
        static_cast<QuroLayer*>(fLayers[i])->UpdateExternalDependencies();
}

// ---------------------------------------------------------------------------------------------------
// Tree queries
// ---------------------------------------------------------------------------------------------------

bool QuroDoc::UsesEmbeddedScripts(GroupLayer* group)
{
    // A layer without a script must return an empty string rather than null, since its first
    // character is read.
    return AnyInTree(fLayers, group, [](QuroLayer* layer) { return layer->LayerScript()[0] != '\0'; });
}

bool QuroDoc::UsesKorvu(GroupLayer* group)
{
    return AnyInTree(fLayers, group, [](QuroLayer* layer) {
        // The type is tested first because the cast is valid only for a 3D layer.
        return layer->LayerType() == QuroLayer::LT_3D && static_cast<Mesh3DLayer*>(layer)->IsKorvuLayer();
    });
}

bool QuroDoc::DependsOnEarlierFrames()
{
    // A flag channel that is on at any of its keys (or without keys, on).
    const auto mayBeOn = [](AnimBool& channel) {
        if (channel.CountKeys() == 0)
            return bool(channel.GetValue(0));
        for (int k = 0; k < channel.CountKeys(); k++) {
            if (channel.GetValue(channel.GetKeyWhen(k)))
                return true;
        }
        return false;
    };
    if (UsesEmbeddedScripts() || UsesPhysics(-1) || UsesKorvu())
        return true;
    // After the document-wide tests come the layer kinds that can depend on earlier frames by
    // themselves: particles always, an image layer when it has tracking points, and a skeleton
    // when dynamics can be on for at least one bone.
    return AnyInTree(fLayers, nullptr, [&mayBeOn](QuroLayer* layer) {
        switch (layer->LayerType()) {
            case QuroLayer::LT_PARTICLE:
                return true;
            case QuroLayer::LT_IMAGE:
                return static_cast<ImageLayer*>(layer)->CountTrackingPoints() > 0;
            case QuroLayer::LT_BONE:
            // Switch layers share the bone case and its cast, so their class must stay derived
            // from BoneLayer.
            case QuroLayer::LT_SWITCH: {
                M_Skeleton* skeleton = static_cast<BoneLayer*>(layer)->Skeleton();
                for (int i = 0; i < skeleton->GetNumBones(); i++) {
                    M_Bone* bone = skeleton->GetBone(i);
                    if (bone && mayBeOn(bone->fBoneDynamics))
                        return true;
                }
                return false;
            }
            default:
                return false;
        }
    });
}

bool QuroDoc::UsesPhysics(int frame, GroupLayer* group)
{
    return AnyInTree(fLayers, group, [frame](QuroLayer* layer) {
        if (!layer->IsGroupType())
            return false;
        auto* g = static_cast<GroupLayer*>(layer);
        // A group that plays its baked physics does not count, even where its physics is enabled
        // at this frame.
        return g->IsPhysicsEnabled(frame) && !g->UsingBakedPhysics();
    });
}

void QuroDoc::UseBakedPhysics(bool on, GroupLayer* group)
{
    ForEachInTree(fLayers, group, [on](QuroLayer* layer) {
        if (layer->IsGroupType())
            static_cast<GroupLayer*>(layer)->UseBakedPhysics(on);
    });
}

void QuroDoc::Gather3DLayers(RV_ArrayList& list, GroupLayer* group)
{
    // Without a group the list starts empty; with one, the layers found are added to what it
    // holds, so several groups can be gathered into one list. The entries are borrowed and become
    // stale when a layer is deleted. The audio and video versions work the same way.
    if (!group)
        list.Clear();
    ForEachInTree(fLayers, group, [&list](QuroLayer* layer) {
        if (layer->Is3DType())
            list.Add(layer);
    });
}

void QuroDoc::GatherAudioLayers(RV_ArrayList& list, GroupLayer* group)
{
    if (!group)
        list.Clear();
    ForEachInTree(fLayers, group, [&list](QuroLayer* layer) {
        if (layer->IsAudioType())
            list.Add(layer);
    });
}

void QuroDoc::GatherVideoLayers(RV_ArrayList& list, GroupLayer* group)
{
    if (!group)
        list.Clear();
    ForEachInTree(fLayers, group, [&list](QuroLayer* layer) {
        if (layer->IsVideoType())
            list.Add(layer);
    });
}

std::vector<RV_String> QuroDoc::UnreadablePictures()
{
    std::vector<RV_String> notices;
    std::set<std::string> named;
    ForEachInTree(fLayers, nullptr, [&](QuroLayer* layer) {
        if (layer->LayerType() != QuroLayer::LT_IMAGE)
            return;
        auto* image = static_cast<ImageLayer*>(layer);
        // The load has to come before LoadFailure is read below, so that the reason belongs to
        // this attempt.
        image->LoadImage(32, this);
        const char* source = image->SourceImage();
        // The order of the two tests matters: a source enters the set only once its load has
        // failed, and a second insert of it is refused. Five layers that use one unreadable
        // picture therefore give one notice.
        if (image->LoadFailure().IsEmpty() || !named.insert(source).second)
            return;
        RV_String text(QuroAppString(
            "/Layers/ImageLayer/PictureUnreadable=The picture of an image layer cannot be read:"));
        text += " ";
        text += source;
        text += " (";
        text += image->LoadFailure();
        text += ")";
        notices.push_back(text);
    });
    return notices;
}

void QuroDoc::RemoveStaleLayerTemporaries()
{
    ForEachInTree(fLayers, nullptr, [](QuroLayer* layer) {
        if (layer->LayerType() == QuroLayer::LT_3D)
            static_cast<Mesh3DLayer*>(layer)->RemoveStaleSaveTemporaries();
    });
}

// ---------------------------------------------------------------------------------------------------
// Media files
// ---------------------------------------------------------------------------------------------------

void QuroDoc::GatherMediaFiles(const char* folder)
{
    for (int i = 0; i < fLayers.Count(); i++)
        static_cast<QuroLayer*>(fLayers[i])->GatherMediaFiles(folder);
    // The names hold for one gathering only; kept longer, they would be reused for a different
    // folder where they may already be taken.
    ClearGatheredNames();
}

void QuroDoc::ClearGatheredNames()
{
    // The list holds bare pointers, so the strings have to be deleted one by one before it is
    // cleared.
    for (int i = 0; i < fGatheredNames.Count(); i++)
        delete static_cast<RV_String*>(fGatheredNames[i]);
    fGatheredNames.Clear();
}

void QuroDoc::MakeUniqueGatheredName(const char* source, const char* folder, RV_String& name)
{
    const RV_String sourceText(source);
    // The list holds pairs, a source at each even index and the name chosen for it right after. A
    // source asked for again gets its first name back, so layers that share a file share its copy.
    for (int i = 0; i + 1 < fGatheredNames.Count(); i += 2) {
        if (*static_cast<RV_String*>(fGatheredNames[i]) == sourceText) {
            name = *static_cast<RV_String*>(fGatheredNames[i + 1]);
            return;
        }
    }
    const RV_Path sourcePath(source);
    const RV_Path fileName = sourcePath.Name();
    const RV_String extension = fileName.Extension();
    // A name without an extension is numbered at its end.
    const RV_String base = extension.IsEmpty() ? RV_String(fileName) : RV_String(fileName.BaseName());
    RV_String candidate = fileName;
    // With tree.png in the folder the next candidates are tree_2.png and tree_3.png; a file named
    // tree gives tree_2. Only the disk is consulted, not the names already handed out, so the
    // caller must write each copy before asking for a name for another source.
    for (int n = 2;; n++) {
        RV_Path onDisk(folder);
        onDisk.Append(candidate);
        // Any entry takes its name, a link that leads nowhere or a file we may not read too: the
        // copy must never land through it.
        struct stat entry;
        // Every lstat failure ends the search, including a missing folder, in which case the first
        // candidate is taken.
        if (lstat(onDisk, &entry) != 0)
            break;
        candidate = base;
        candidate += "_";
        candidate += n;
        if (!extension.IsEmpty()) {
            candidate += ".";
            candidate += extension;
        }
    }
    // The source must be added before the name, because the lookup above relies on that order.
    fGatheredNames.Add(new RV_String(sourceText));
    fGatheredNames.Add(new RV_String(candidate));
    name = candidate;
}

// ---------------------------------------------------------------------------------------------------
// Time codes and colour
// ---------------------------------------------------------------------------------------------------

void QuroDoc::FrameToSMPTE(int frame, RV_String& text) const
{
    // 64-bit steps: a frame near the int limits at an odd rate must not overflow.
    long long s = 0;
    long long f = frame;
    // Without a usable rate nothing is divided, and the whole frame number ends up in the last
    // field.
    if (fFps > 1e-6f) {
        // The seconds are rounded and not cut, so they can come out one too high. At 24 frames per
        // second, frame 100 gives 4 seconds and 4 frames. Frame 110 first gives 5 seconds and -10
        // frames, which the step below turns into 4 seconds and 14 frames.
        s = QurodocRoundHalfAway(static_cast<double>(frame) / fFps);
        f = frame - static_cast<long long>(QurodocRoundHalfAway(static_cast<double>(s) * fFps));
        if (f < 0) {
            s -= 1;
            f = frame - static_cast<long long>(QurodocRoundHalfAway(static_cast<double>(s) * fFps));
        }
    }
    const long long hours = s >= 60 ? s / 3600 : 0;
    const long long minutes = (s / 60) % 60;
    const long long seconds = s % 60;
    // Four 64-bit numbers of up to 20 characters, three colons and the final zero need 84 bytes at
    // most.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld:%02lld", hours, minutes, seconds, f);
    text = buffer;
}

void QuroDoc::SMPTEToFrame(const char* text, int& frame) const
{
    // The answer stays -1 for null and for text that does not start with a number.
    frame = -1;
    if (!text)
        return;
    RV_String spaced(text);
    // With colons turned into spaces, 1:02:03:04 and 1 2 3 4 are read alike.
    for (int i = 0; i < spaced.Length(); i++) {
        if (spaced.GetAt(i) == ':')
            spaced.SetAt(i, ' ');
    }
    long h = 0, m = 0, s = 0, f = 0;
    // Tries four fields, then fewer, so short text fills from the right: 10:12 is 10 seconds and
    // 12 frames. A failed try has already stored what it could read, here 10 in h and 12 in m.
    // That is why each step zeroes the field it drops before the next try overwrites the rest.
    if (std::sscanf(spaced, "%ld %ld %ld %ld", &h, &m, &s, &f) != 4) {
        h = 0;
        if (std::sscanf(spaced, "%ld %ld %ld", &m, &s, &f) != 3) {
            m = 0;
            if (std::sscanf(spaced, "%ld %ld", &s, &f) != 2) {
                s = 0;
                if (std::sscanf(spaced, "%ld", &f) != 1)
                    return;
            }
        }
    }
    // A negative last field is taken as a plain frame number and the other fields are ignored, so
    // -5 gives -5.
    if (f < 0) {
        frame = ClampToInt(f);
        return;
    }
    // Worked out in double so that large hour values cannot overflow. At 24 frames per second
    // 00:00:04:14 gives 14 + 4 * 24 = 110, the reverse of FrameToSMPTE, and a result past the int
    // range is held at its end.
    const double seconds =
        (static_cast<double>(h) * 60.0 + static_cast<double>(m)) * 60.0 + static_cast<double>(s);
    frame = QurodocRoundHalfAway(static_cast<double>(f) + seconds * fFps);
}

void QuroDoc::AICmykToRgb(const float* cmyk, float* rgb)
{
    if (!cmyk || !rgb)
        return;
    // Black scales all three channels, after each has lost its own ink: cyan 0.5 with black 0.2
    // and no other ink gives 0.4, 0.8, 0.8. The inputs are expected in 0 to 1 and nothing is
    // clamped, so values outside that range carry through to the result.
    const float k = 1.0f - cmyk[3];
    rgb[0] = (1.0f - cmyk[0]) * k;
    rgb[1] = (1.0f - cmyk[1]) * k;
    rgb[2] = (1.0f - cmyk[2]) * k;
}
