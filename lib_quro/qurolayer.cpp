// QuroLayer's construction, factory, per-frame update, kind tests, timing, visibility, physics
// queries, layer script and media gathering. Actions: qurolayer_actions.cpp; the channel list:
// qurolayer_channels.cpp; the file section: qurolayer_io.cpp; transforms: qurolayer_transform.cpp.
#include "lib_quro/qurolayer.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_gather.h"
#include "lib_quro/quro_scriptmanagerhook.h"
#include "lib_quro/quro_seed.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_thread.h"
#include "rv_scripting/rv_lua.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

// One lock shared by all layers, null until the first layer is constructed. RunLayerScript is a
// member, so the lock has been created by the time it can be called.
void* QuroLayer::gScriptLock = nullptr;

namespace {

std::once_flag gScriptLockOnce;

// Holds a recursive mutex for a scope (locked without time-out).
class MutexHold {
public:
    // A time-out of -1 waits as long as it takes; the result is still kept, because locking can
    // fail.
    explicit MutexHold(void* mutex) : fMutex(mutex), fHeld(RV_LockMutex(mutex, -1)) {}
    ~MutexHold()
    {
        // Releasing a mutex that was not obtained would upset the count of whoever does hold it.
        if (fHeld)
            RV_UnlockMutex(fMutex);
    }
    // A copy would unlock the same mutex a second time at the end of its own scope.
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    void* fMutex;
    bool fHeld;
};

// The search starts at the parent, so a particle layer does not count as its own ancestor: at the
// top of the tree it still follows the document's frame, while everything beneath it is left out
// by SetCurFrameFromDoc.
bool HasParticleAncestor(const QuroLayer* layer)
{
    for (QuroLayer* p = layer->Parent(); p; p = p->Parent()) {
        if (p->LayerType() == QuroLayer::LT_PARTICLE)
            return true;
    }
    return false;
}

// Compares the size without the sign, so that rounding noise passes as zero: with a limit of 1e-6,
// -0.001 is more and 0.0000001 is not.
bool MoreThan(float v, float limit)
{
    return std::fabs(v) > limit;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and factory
// ---------------------------------------------------------------------------------------------------

QuroLayer::QuroLayer()
    : fQualityFlags(QUALITY_ALL),
      fAnimatedLayerEffects(false),
      fParentBone(-2),
      fVisible(true),
      fRenderOnly(false),
      fEditOnly(false),
      fScaleCompensation(true),
      fRotateToFollow(false),
      fFaceCamera(false),
      fMaskingMode(MM_MASKED),
      fBlendingMode(BM_NORMAL),
      fImmuneToCamera(false),
      fImmuneToDof(false),
      fTimingOffset(0),
      fFollowLayerID(-1),
      fFollowCurveID(-1),
      fFollowBending(false),
      fRandomNum(NewStoredSeed()),
      fLayerScriptLoaded(false),
      fDoc(nullptr),
      fSecondarySelection(false),
      fCurFrame(0),
      fParent(nullptr),
      fInMotionBlur(false),
      fInPerspectiveShadow(false),
      fFollowingLayer(nullptr),
      fFollowingCurve(nullptr),
      fPhysicsBody(nullptr),
      fPhysicsJoint(nullptr),
      fCollisionCategory(0),
      fLastRespawnFrame(0)
{
    // Layers may be constructed on several threads at once; call_once makes the others wait until
    // the mutex exists instead of creating one each.
    std::call_once(gScriptLockOnce, [] { gScriptLock = RV_CreateMutex("Layer Script Lock"); });

    for (int32_t& key : fPoseKeys)
        key = 0;

    // The values at frame 0 are the resting state of a layer without animation. Scale, visibility
    // and opacity have to be set here for a new layer to show at its natural size.
    fScale.SetValue(0, RV_Vector3(1.0f, 1.0f, 1.0f));
    fVisibility.SetValue(0, true);
    fAlpha.SetValue(0, 1.0f);
    // Angles 315 degrees; distances and blurs are fractions of the frame height.
    fShadowAngle.SetValue(0, 5.497787f);
    // In a frame 486 pixels high this is an offset of 16.2 pixels, and the blur below is 8.1
    // pixels.
    fShadowOffset.SetValue(0, 1.0f / 30.0f);
    fShadowBlur.SetValue(0, 1.0f / 60.0f);
    fShadowColor.SetValue(0, rgb_color{0, 0, 0, 128});
    fShadowNoiseScale.SetValue(0, 64.0f);
    fShadingAngle.SetValue(0, 5.497787f);
    fShadingOffset.SetValue(0, 1.0f / 30.0f);
    fShadingBlur.SetValue(0, 1.0f / 15.0f);
    fShadingColor.SetValue(0, rgb_color{0, 0, 0, 128});
    fShadingNoiseScale.SetValue(0, 64.0f);
    fPerspectiveBlur.SetValue(0, 1.0f / 60.0f);
    fPerspectiveScale.SetValue(0, 1.0f);
    fPerspectiveColor.SetValue(0, rgb_color{0, 0, 0, 128});
    fMotionBlurFrames.SetValue(0, 2.0f);
    fMotionBlurSkip.SetValue(0, 1.0f);
    fMotionBlurAlphaStart.SetValue(0, 0.3f);
    fMotionBlurAlphaEnd.SetValue(0, 0.1f);
    fMotionBlurRadius.SetValue(0, 1.0f / 120.0f);
    // Two pixels in a frame 486 pixels high.
    fOutlineWidth.SetValue(0, 1.0f / 243.0f);
    fOutlineColor.SetValue(0, rgb_color{0, 0, 0, 255});
}

// The document, the parent, the followed layer and the physics objects are held as plain pointers
// and are not deleted here.
QuroLayer::~QuroLayer()
{
    ClearPoseList();
}

// The caller receives a new layer without document or parent. Any number without a case of its
// own, LT_VECTOR included, yields a MeshLayer, so the result is never null. The class made for a
// type has to agree with the casts that other methods make after testing LayerType.
QuroLayer* QuroLayer::CreateLayer(int type)
{
    switch (type) {
        case LT_IMAGE:
            return new ImageLayer();
        case LT_GROUP:
            return new GroupLayer();
        case LT_BONE:
            return new BoneLayer();
        case LT_SWITCH:
            return new SwitchLayer();
        case LT_PARTICLE:
            return new ParticleLayer();
        case LT_NOTE:
            return new NoteLayer();
        case LT_3D:
            return new Mesh3DLayer();
        case LT_AUDIO:
            return new AudioLayer();
        case LT_PATCH:
            return new PatchLayer();
        default:
            return new MeshLayer();
    }
}

// ---------------------------------------------------------------------------------------------------
// Virtual operations with base behaviour
// ---------------------------------------------------------------------------------------------------

void QuroLayer::Export(RV_IoStream*, QuroExportType, RV_Message&) {}

// Null is allowed and means a layer outside any document; the methods here that use fDoc test it
// first.
void QuroLayer::SetDoc(QuroDoc* doc)
{
    fDoc = doc;
    if (IsGroupType())
        static_cast<GroupLayer*>(this)->SetDepthSortDoc(doc);
}

// A layer that is not a group has no children. The undo history passes in pointers to layers that
// may already be destroyed, so an override may compare the argument but must not follow it.
bool QuroLayer::IsMyChild(QuroLayer*)
{
    return false;
}

void QuroLayer::DrawMe(QuroDoc*, XGraphics*, const RV_image*, QuroLayerDrawMode*, QuroLayer*, QuroDrawStatus*,
                       QuroRenderOptions*)
{}

void QuroLayer::RenderMe(QuroDoc*, XGraphics*, const RV_image*, const RV_image*, int, QuroRenderOptions*) {}

void QuroLayer::BuildPhysicsBodies(int, QuroBox2DWorld*, int&, int&) {}

// Forgets the body and joint without destroying them; call it when the physics world drops them,
// or the next frame change would drive a body that is gone.
void QuroLayer::ClearPhysicsBodies()
{
    fPhysicsBody = nullptr;
    fPhysicsJoint = nullptr;
}

void QuroLayer::PrepForBlending(const RV_image*, const RV_image*, rgb_color, int) {}

void QuroLayer::DeleteParentBone(int index)
{
    // A bone number means something only within the skeleton of a bone or switch parent, and a
    // negative number stands for no particular bone, so there is nothing to renumber in the other
    // cases.
    if (!fParent || !fParent->IsBoneType() || fParentBone < 0)
        return;
    fParentBone = static_cast<BoneLayer*>(fParent)->Skeleton()->RemapBoneOnDelete(index, fParentBone);
}

// The last key is found in layer time and turned back into document time by taking the offset
// away: a last key at 100 with a total offset of 10 is reached at document frame 90. A layer
// without later keys and the same offset gives -10, so callers must expect negative results.
int QuroLayer::AnimDuration()
{
    int duration = 0;
    ForEachChannel(true, [&duration](AnimChannel* channel) {
        if (channel->Duration() > duration)
            duration = channel->Duration();
    });
    // A key near the end of the frame range with a negative offset must not overflow.
    return static_cast<int>(
        std::clamp<int64_t>(static_cast<int64_t>(duration) - TotalTimingOffset(), INT_MIN, INT_MAX));
}

// True when nothing tilts the layer out of the plane: no camera pan or tilt, no X or Y rotation
// and no shear, on the layer or on any ancestor. More than one key counts as movement even if all
// the keys hold the same value, since only frame 0 is looked at.
bool QuroLayer::OptimizedForSWF()
{
    // The camera's pan and tilt matter only in a document that allows 3D; otherwise their keys are
    // ignored.
    if (fDoc && fDoc->Allow3D()) {
        AnimVec2& panTilt = fDoc->fCameraPanTilt;
        const RV_Vector2 rest = panTilt.GetValue(0);
        if (panTilt.CountKeys() > 1 || MoreThan(rest.x, 1e-6f) || MoreThan(rest.y, 1e-6f))
            return false;
    }
    // The parent applies the same tests to itself and its own parent, so one tilted group rules
    // out everything inside it.
    if (fParent && !fParent->OptimizedForSWF())
        return false;
    if (fRotationX.CountKeys() > 1 || MoreThan(fRotationX.GetValue(0), 1e-6f))
        return false;
    if (fRotationY.CountKeys() > 1 || MoreThan(fRotationY.GetValue(0), 1e-6f))
        return false;
    const RV_Vector3 shear = fShear.GetValue(0);
    if (fShear.CountKeys() > 1 || MoreThan(shear.x, 1e-6f) || MoreThan(shear.y, 1e-6f) ||
        MoreThan(shear.z, 1e-6f))
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Per-frame update
// ---------------------------------------------------------------------------------------------------

// With a physics body the frame also drives it: nudge and motor speed after the transform
// channels, the respawn once physics is validated (qurolayer_physics.cpp).
void QuroLayer::SetCurFrame(int frame)
{
    // fCurFrame holds layer time, not the document's frame: document frame 10 with a total offset
    // of 5 stores 15. Code that needs the document's frame back has to subtract TotalTimingOffset.
    fCurFrame = LayerTime(frame);
    const int t = fCurFrame;

    fTranslation.SetCurFrame(t);
    fScale.SetCurFrame(t);
    fRotationX.SetCurFrame(t);
    fRotationY.SetCurFrame(t);
    fRotationZ.SetCurFrame(t);
    fFlipH.SetCurFrame(t);
    fFlipV.SetCurFrame(t);
    fShear.SetCurFrame(t);
    fFollowing.SetCurFrame(t);
    fPhysicsOptions.fMotorSpeed.SetCurFrame(t);
    fPhysicsOptions.fForceVector.SetCurFrame(t);
    fPhysicsNudge.SetCurFrame(t);
    // Physics is given the document's frame, unlike the channels, which get layer time.
    DrivePhysicsBody(frame);

    fVisibility.SetCurFrame(t);
    fBlur.SetCurFrame(t);
    fAlpha.SetCurFrame(t);
    fAmbientOcclusion.SetCurFrame(t);
    fLayerShadow.SetCurFrame(t);
    fShadowAngle.SetCurFrame(t);
    fShadowOffset.SetCurFrame(t);
    fShadowBlur.SetCurFrame(t);
    fShadowExpansion.SetCurFrame(t);
    fShadowColor.SetCurFrame(t);
    fShadowNoiseAmp.SetCurFrame(t);
    fShadowNoiseScale.SetCurFrame(t);
    fLayerShading.SetCurFrame(t);
    fShadingAngle.SetCurFrame(t);
    fShadingOffset.SetCurFrame(t);
    fShadingBlur.SetCurFrame(t);
    fShadingContraction.SetCurFrame(t);
    fShadingColor.SetCurFrame(t);
    fShadingNoiseAmp.SetCurFrame(t);
    fShadingNoiseScale.SetCurFrame(t);
    fPerspectiveShadow.SetCurFrame(t);
    fPerspectiveBlur.SetCurFrame(t);
    fPerspectiveScale.SetCurFrame(t);
    fPerspectiveShear.SetCurFrame(t);
    fPerspectiveColor.SetCurFrame(t);
    fMotionBlur.SetCurFrame(t);
    fMotionBlurFrames.SetCurFrame(t);
    fMotionBlurSkip.SetCurFrame(t);
    fMotionBlurAlphaStart.SetCurFrame(t);
    fMotionBlurAlphaEnd.SetCurFrame(t);
    fMotionBlurRadius.SetCurFrame(t);
    fLayerOutline.SetCurFrame(t);
    fOutlineWidth.SetCurFrame(t);
    fOutlineColor.SetCurFrame(t);

    // Must come before the respawn: it clears the body pointer once physics no longer applies to
    // the layer.
    ValidatePhysics(frame);
    RespawnPhysicsBody(frame);
}

void QuroLayer::SetCurFrameFromDoc(QuroDoc* doc)
{
    // Layers inside a particle layer do not take their frame from the document, so theirs is left
    // as it is.
    if (HasParticleAncestor(this))
        return;
    const int d = doc ? doc->CurFrame() : 0;
    const int o = TotalTimingOffset();
    // The shape depends on a curve in another layer, which can change while the frame stays the
    // same, so an equal frame number is no reason to skip the update.
    if (LayerType() == LT_VECTOR && fFollowingLayer && fFollowingCurve && fFollowBending) {
        SetCurFrame(d);
        return;
    }
    // Skips layers that are already there: at document frame 10 with offset 5, a layer at 15 is
    // left alone. A particle layer at layer time 0 is evaluated regardless.
    if (fCurFrame != d + o)
        SetCurFrame(d);
    else if (d + o == 0 && LayerType() == LT_PARTICLE)
        SetCurFrame(d);
}

// ---------------------------------------------------------------------------------------------------
// Accessors with behaviour
// ---------------------------------------------------------------------------------------------------

void QuroLayer::SetName(const char* name)
{
    fName = name;
    fName.Trim('"');
}

// Changes the layer's own bit; the curves still stay hidden while the application-wide
// QualityFlags lack QUALITY_PATHS.
void QuroLayer::ShowConstructionCurves(bool show)
{
    if (show)
        fQualityFlags |= QUALITY_PATHS;
    else
        fQualityFlags &= ~QUALITY_PATHS;
}

void QuroLayer::SetHsvImage(const char* path)
{
    fHsvImagePath = path;
    // The picture loaded from the former path must go, or it would stay in use under the new one.
    fHsvImage.Free();
}

namespace {

// Frame-0 value := the value at `frame`, then one key left at `clearAt`.
template <class Channel>
void FlattenChannel(Channel& channel, int frame, int clearAt)
{
    // The value has to be read before Clear removes the keys it is worked out from.
    channel.SetValue(0, channel.GetValue(frame));
    channel.Clear(clearAt);
}

}  // namespace

// Switching on changes the flag alone. Switching off freezes the effects at what the current frame
// shows and discards their animation: a layer at opacity 0.4 now has 0.4 written to frame 0.
// Switching on again does not bring the keys back.
void QuroLayer::SetAnimatedLayerEffects(bool on)
{
    fAnimatedLayerEffects = on;
    if (on)
        return;
    // Already layer time, which is what the channels expect, so no offset is added.
    const int t = fCurFrame;
    const int o = TotalTimingOffset();
    // The noise channels of shadow and shading and the visibility keep their keys.
    FlattenChannel(fBlur, t, o);
    FlattenChannel(fAlpha, t, o);
    FlattenChannel(fAmbientOcclusion, t, o);
    FlattenChannel(fLayerShadow, t, o);
    FlattenChannel(fShadowAngle, t, o);
    FlattenChannel(fShadowOffset, t, o);
    FlattenChannel(fShadowBlur, t, o);
    FlattenChannel(fShadowExpansion, t, o);
    FlattenChannel(fShadowColor, t, o);
    FlattenChannel(fLayerShading, t, o);
    FlattenChannel(fShadingAngle, t, o);
    FlattenChannel(fShadingOffset, t, o);
    FlattenChannel(fShadingBlur, t, o);
    FlattenChannel(fShadingContraction, t, o);
    FlattenChannel(fShadingColor, t, o);
    FlattenChannel(fPerspectiveShadow, t, o);
    FlattenChannel(fPerspectiveBlur, t, o);
    FlattenChannel(fPerspectiveScale, t, o);
    FlattenChannel(fPerspectiveShear, t, o);
    FlattenChannel(fPerspectiveColor, t, o);
    FlattenChannel(fMotionBlur, t, o);
    FlattenChannel(fMotionBlurFrames, t, o);
    FlattenChannel(fMotionBlurSkip, t, o);
    FlattenChannel(fMotionBlurAlphaStart, t, o);
    FlattenChannel(fMotionBlurAlphaEnd, t, o);
    FlattenChannel(fMotionBlurRadius, t, o);
    FlattenChannel(fLayerOutline, t, o);
    FlattenChannel(fOutlineWidth, t, o);
    FlattenChannel(fOutlineColor, t, o);
}

// ---------------------------------------------------------------------------------------------------
// Kind tests
// ---------------------------------------------------------------------------------------------------

bool QuroLayer::IsGroupType() const
{
    const int type = LayerType();
    // Relies on the order of the type numbers: every type from LT_GROUP to LT_PARTICLE must derive
    // from GroupLayer, because callers cast on the strength of this test. A new type placed
    // between them has to do so too.
    return type >= LT_GROUP && type <= LT_PARTICLE;
}

bool QuroLayer::IsBoneType() const
{
    const int type = LayerType();
    // Switch layers count because they carry a skeleton as well; callers cast both kinds to
    // BoneLayer.
    return type == LT_BONE || type == LT_SWITCH;
}

bool QuroLayer::Is3DType() const
{
    const int type = LayerType();
    if (type == LT_3D)
        return true;
    // The type is tested first because the cast is valid for vector layers alone.
    return type == LT_VECTOR && static_cast<const MeshLayer*>(this)->f3DMode != 0;
}

bool QuroLayer::IsVideoType() const
{
    return LayerType() == LT_IMAGE && static_cast<const ImageLayer*>(this)->IsMovieLayer();
}

bool QuroLayer::IsAudioType() const
{
    const int type = LayerType();
    if (type == LT_AUDIO)
        return true;
    // An image layer counts as soon as it has sound data, as a movie with a soundtrack does.
    return type == LT_IMAGE && static_cast<const ImageLayer*>(this)->AudioData() != nullptr;
}

int QuroLayer::CountChildren() const
{
    return IsGroupType() ? static_cast<const GroupLayer*>(this)->CountLayers() : 0;
}

// The cast is unchecked: call it on group types, with an index below CountChildren, which is 0 for
// the other layers.
QuroLayer* QuroLayer::Child(int i) const
{
    return static_cast<const GroupLayer*>(this)->Layer(i);
}

// ---------------------------------------------------------------------------------------------------
// Timing
// ---------------------------------------------------------------------------------------------------

int QuroLayer::TimingOffset() const
{
    // While an action is active the layer runs on the action's own time. The stored offset is kept
    // and applies again once the action is left.
    return fCurrentPose.IsEmpty() ? fTimingOffset : 0;
}

void QuroLayer::SetTimingOffset(int offset)
{
    if (!fCurrentPose.IsEmpty())
        return;
    // The document's frame is worked out with the old offset and then evaluated with the new one,
    // so the layer stays at the same moment of the document. At layer time 15 with offset 5 that
    // is frame 10; an offset of 8 then leads to layer time 18.
    const int d = fCurFrame - TotalTimingOffset();
    fTimingOffset = std::clamp(offset, -kMaxTimingOffset, kMaxTimingOffset);
    SetCurFrame(d);
}

// Adds the layer's own offset to those of all its ancestors: 5 in a group of -2 inside a group of
// 10 makes 13. An active action on this layer makes it 0, whatever the ancestors hold.
int QuroLayer::TotalTimingOffset() const
{
    if (!fCurrentPose.IsEmpty())
        return 0;
    // Summed in 64 bits: a deep tree of large offsets must not overflow.
    int64_t total = fTimingOffset;
    for (QuroLayer* p = fParent; p; p = p->fParent)
        total += p->fTimingOffset;
    return static_cast<int>(std::clamp<int64_t>(total, -kMaxTotalTimingOffset, kMaxTotalTimingOffset));
}

uint32_t QuroLayer::RenderSeed(int frame, uint32_t stream) const
{
    // FNV-1a over the name's bytes: a value the document itself holds, so a render copy read back
    // from text, or the same file opened in another run, seeds the same.
    uint32_t seed = 2166136261u;
    // The cast keeps the hash the same on every platform: where char is signed, a byte such as
    // 0xE9 would otherwise enter as 0xFFFFFFE9. Layers that share a name also share their seeds
    // for a given frame and stream.
    for (const char* p = fName; *p; ++p)
        seed = (seed ^ static_cast<uint8_t>(*p)) * 16777619u;
    return RVi_MixSeed(RVi_MixSeed(seed, static_cast<uint32_t>(frame)), stream);
}

int QuroLayer::LayerTime(int frame) const
{
    // The sum is made in 64 bits, so a frame close to INT_MAX with a positive offset stops at the
    // limit instead of wrapping to a negative time.
    return static_cast<int>(
        std::clamp<int64_t>(static_cast<int64_t>(frame) + TotalTimingOffset(), INT_MIN, INT_MAX));
}

void QuroLayer::UpdateCurFrame(bool stepFromPrevious)
{
    const int d = fCurFrame - TotalTimingOffset();
    // Evaluating the frame before first gives anything that builds on the previous frame its
    // proper start: at document frame 10 this runs 9 and then 10. Frames 0 and below have no
    // predecessor to run.
    if (stepFromPrevious && d > 0)
        SetCurFrame(d - 1);
    SetCurFrame(d);
}

// ---------------------------------------------------------------------------------------------------
// Visibility
// ---------------------------------------------------------------------------------------------------

bool QuroLayer::IsFullyVisible() const
{
    // Looks at the visibility switches alone, up to the root; animated visibility, opacity and
    // switch layers are the business of the other overload.
    for (const QuroLayer* l = this; l; l = l->fParent) {
        if (!l->fVisible)
            return false;
    }
    return true;
}

bool QuroLayer::IsFullyVisible(QuroDoc* doc, bool rendering, bool strict, int frame)
{
    // These switches do not depend on time, so they are settled before any channel is read.
    if (!fVisible || (fRenderOnly && !rendering) || (fEditOnly && rendering))
        return false;
    // Beneath a particle layer the layer's own channels and the remaining ancestors are not
    // consulted.
    if (HasParticleAncestor(this))
        return true;
    // A negative frame stands for the document's current one, or 0 without a document.
    if (frame < 0)
        frame = doc ? doc->CurFrame() : 0;
    const int t = LayerTime(frame);
    // Opacity this close to zero leaves nothing to see, so it counts as hidden.
    if (!fVisibility.GetValue(t) || fAlpha.GetValue(t) <= 1e-6f)
        return false;
    if (!fParent)
        return true;
    if (fParent->LayerType() == LT_SWITCH) {
        auto* switchLayer = static_cast<SwitchLayer*>(fParent);
        // A switch normally shows its active child alone. When it interpolates, every child may
        // contribute and so counts. Unless strict is set, the selected layer counts too, so it can
        // be edited while another child is active; without a document every child does.
        const bool counts = (!strict && (!doc || doc->SelLayer() == this)) || switchLayer->InterpMode() ||
                            switchLayer->ActiveChild(frame) == this;
        if (!counts)
            return false;
    }
    return fParent->IsFullyVisible(doc, rendering, strict, -1);
}

bool QuroLayer::ConstructionCurvesOn() const
{
    const int app = QuroGlobals::QualityFlags;
    if (!(app & QUALITY_PATHS))
        return false;
    // The selected layer shows its curves even when its own bit is off.
    if ((fQualityFlags & QUALITY_PATHS) || (fDoc && fDoc->SelLayer() == this))
        return true;
    // With fills and strokes both off, curves are all that is left to see, so the children of the
    // selected layer show theirs as well. If either is on, this does not happen.
    if (app & (QUALITY_FILLS | QUALITY_STROKES))
        return false;
    return fDoc && fParent && fDoc->SelLayer() == fParent;
}

// ---------------------------------------------------------------------------------------------------
// Physics queries
// ---------------------------------------------------------------------------------------------------

namespace {

// Climbs through parents of every kind up to the root and leaves out the layer itself, whose own
// setting the caller tests.
bool AncestorHasPhysics(QuroLayer* layer, int frame)
{
    for (QuroLayer* p = layer->Parent(); p; p = p->Parent()) {
        if (p->IsGroupType() && static_cast<GroupLayer*>(p)->IsPhysicsEnabled(frame))
            return true;
    }
    return false;
}

}  // namespace

bool QuroLayer::IsPhysicsInEffect(int frame)
{
    // A plain group is affected by its own physics or by that of an ancestor. Other layers, bone
    // and switch layers included, need their own option on and an ancestor with physics.
    if (LayerType() == LT_GROUP)
        return static_cast<GroupLayer*>(this)->IsPhysicsEnabled(frame) || AncestorHasPhysics(this, frame);
    if (!fPhysicsOptions.fPhysicsEnabled)
        return false;
    return AncestorHasPhysics(this, frame);
}

// Finds the group whose simulation the layer belongs to, or null. A group with baked physics
// answers with itself.
QuroLayer* QuroLayer::PhysicsParent(int frame)
{
    if (LayerType() == LT_GROUP) {
        auto* self = static_cast<GroupLayer*>(this);
        if (self->IsPhysicsEnabled(frame) && self->UsingBakedPhysics())
            return this;
    }
    // Climbs only while the parents are plain groups: a bone or switch layer in between ends the
    // search, even if a group above it has physics. Baked groups are passed over, and the nearest
    // remaining group with physics wins.
    for (QuroLayer* p = fParent; p && p->LayerType() == LT_GROUP; p = p->fParent) {
        auto* group = static_cast<GroupLayer*>(p);
        if (group->IsPhysicsEnabled(frame) && !group->UsingBakedPhysics())
            return p;
    }
    return nullptr;
}

void QuroLayer::ValidatePhysics(int frame)
{
    if (!fPhysicsBody)
        return;
    // The pointers are dropped, not deleted, so that a layer moved out of its physics group, or
    // with its option turned off, is no longer driven by its former body.
    if (!PhysicsParent(frame) || !fPhysicsOptions.fPhysicsEnabled) {
        fPhysicsBody = nullptr;
        fPhysicsJoint = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------
// Layer script
// ---------------------------------------------------------------------------------------------------

void QuroLayer::SetLayerScript(const char* path)
{
    fLayerScriptPath = path;
    // Makes the next run read the new file; the function name is emptied along with it so that the
    // former script cannot be called in the meantime.
    fLayerScriptLoaded = false;
    fLayerScriptFunction = "";
}

// A layer script runs in the documents' interpreter host, possibly from several render threads at
// once: the Lua Lock is taken first, then gScriptLock, both for the whole run (a tool callback that
// changes the frame already holds the Lua Lock). A layer without a script takes neither, so render
// threads do not queue on layers that have nothing to run.
//   first run:  the file in its own sandbox (RV_Lua::DoSandboxedFile), its LayerScript copied to
//               "LS_<address>" so that layers whose files all name it LayerScript keep their own
//   every run:  prepare LS_<address>, the manager's call with a script interface, one GC step;
//               bone and switch layers recompute their bone matrices
// A run stopped by the host's budget names the layer. One that ran out of memory gives back its
// environment, and its file runs afresh next time. A frame change made by a layer script itself
// evaluates the layers without their scripts: a script never runs inside another one.
void QuroLayer::RunLayerScript()
{
    if (fLayerScriptPath.IsEmpty())
        return;
    RV_Lua* host = QuroScriptHost();
    if (!host)
        return;
    RV_LuaLocker luaLock;
    MutexHold hold(gScriptLock);
    // With the locks held, no other thread can be inside a script, so a running host means that
    // this very thread came here from one.
    if (host->IsRunning())
        return;
    const std::string label = std::string("layer \"") + static_cast<const char*>(Name()) + "\"";
    host->SetRunLabel(label.c_str());
    if (!fLayerScriptLoaded) {
        // Set before the file is read, so a file that fails is not read again at every frame.
        // Setting the path again, or a stop for lack of memory, allows another try.
        fLayerScriptLoaded = true;
        int sandbox = 0;
        if (host->DoSandboxedFile(fLayerScriptPath, &sandbox) == 0) {
            // Large enough for a 64-bit address: the prefix takes 3 characters, the number at most
            // 20, and the end mark 1.
            char name[32];
            snprintf(name, sizeof name, "LS_%" PRIuPTR, reinterpret_cast<uintptr_t>(this));
            fLayerScriptFunction = name;
            // If the function cannot be renamed, the empty name makes this and later runs stop
            // before the call.
            if (host->RenameGlobal("LayerScript", name, sandbox) != 0)
                fLayerScriptFunction = "";
            // Has to follow the renaming, which still looks the function up in this sandbox.
            host->ReleaseSandbox(sandbox);
        }
    }
    // The file is loaded even for a layer without a document, but the function is called only once
    // there is one to pass to it.
    if (fLayerScriptFunction.IsEmpty() || !fDoc)
        return;
    // Its math.random draws from the layer and the frame alone, as every generator of a render does.
    host->SeedSandboxRandom(fLayerScriptFunction, RVi_MixSeed(static_cast<uint32_t>(fRandomNum),
                                                              static_cast<uint32_t>(fDoc->CurFrame())));
    if (host->PrepareToCallFunction(fLayerScriptFunction) != 0)
        return;
    // The call prepared above must be finished either way: by the installed caller, which supplies
    // the script interface, or directly by the host.
    if (QuroLayerScriptCall call = QuroLayerScriptCaller())
        call(host, fDoc, this);
    else
        host->CompleteCall();
    // The environment is released by the name of its function, so the name may be emptied only
    // afterwards.
    if (host->LastStop() == RV_Lua::kStoppedByMemory) {
        host->ReleaseGlobal(fLayerScriptFunction);
        fLayerScriptFunction = "";
        fLayerScriptLoaded = false;
    } else {
        host->CollectGarbage();
    }
    // The script may have moved bones, and their matrices would otherwise still show the state
    // before the run.
    if (LayerType() == LT_BONE || LayerType() == LT_SWITCH)
        static_cast<BoneLayer*>(this)->Skeleton()->UpdateBoneMatrix(-1);
}

// ---------------------------------------------------------------------------------------------------
// Media gathering
// ---------------------------------------------------------------------------------------------------

bool QuroLayer::GatherOne(QuroDoc* doc, const char* folder, const char* subFolderKey, RV_Path& path)
{
    return QuroGatherFile(doc, folder, subFolderKey, path);
}

// The paths are handed over by reference, so gathering can change the layer's own members. A null
// folder leaves them as they are.
void QuroLayer::GatherMediaFiles(const char* folder)
{
    if (!folder)
        return;
    GatherOne(fDoc, folder, "/Layers/QuroLayer/Images=Images", fHsvImagePath);
    GatherOne(fDoc, folder, "/Layers/QuroLayer/Scripts=Scripts", fLayerScriptPath);
}
