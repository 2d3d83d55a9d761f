// QuroLayer: the base of every layer of a document's tree: name and flags, place in the tree, timing,
// the transform and effect channels, physics settings, actions, the layer script and the colour image.
// Owns its channels, action names and colour image; borrows its document, parent, followed layer and
// curve, and its physics body and joint (owned by the group's physics world).
//
// Frames: "document frames" are the document's; "layer frames" are document frame +
// TotalTimingOffset(), the frames in which the layer's channels are keyed and fCurFrame counts.
//
// The channel list (entries as the base numbers them; kinds put their own entries in front):
//    0 ...  8  transform channels            16 ... 20  shadow, shading, motion blur, perspective
//    9 ... 11  physics nudge, motor, force                shadow, outline (grouped sub-channels)
//   12 ... 15  visibility, blur, opacity,    21 ... 24  the document camera (needs the document)
//              auto shading                  25         all other entries' sub-channels, in order
#pragma once

#include "lib_quro/animbool.h"
#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"
#include "rv_imageio/rv_cachedimage.h"

#include <cstdint>
#include <functional>
#include <vector>

class AnimChannel;
class M_Curve;
class QuroDoc;
class RV_IoStream;
class RV_Message;
class QuroBox2DWorld;
class XGraphics;
class b2Body;
class b2RevoluteJoint;
struct RV_image;

class QuroLayer {
public:
    // Layer type codes returned by LayerType() (the scripts' LT_ constants); 3 to 6 are the group
    // kinds, which all derive from GroupLayer.
    enum {
        LT_UNKNOWN = 0,
        LT_VECTOR = 1,
        LT_IMAGE = 2,
        LT_GROUP = 3,
        LT_BONE = 4,
        LT_SWITCH = 5,
        LT_PARTICLE = 6,
        LT_NOTE = 7,
        LT_3D = 8,
        LT_AUDIO = 9,
        LT_PATCH = 10
    };
    // Masking modes, applied by the group that composites its children.
    enum {
        MM_MASKED = 0,
        MM_NOTMASKED = 1,
        MM_ADD_MASK = 2,
        MM_SUB_MASK = 3,
        MM_ADD_MASK_INVIS = 4,
        MM_SUB_MASK_INVIS = 5,
        MM_CLEAR_ADD_MASK = 6,
        MM_CLEAR_ADD_MASK_INVIS = 7
    };
    // Blending modes: how the layer is composited onto what lies below it.
    enum {
        BM_NORMAL = 0,
        BM_MULTIPLY = 1,
        BM_SCREEN = 2,
        BM_OVERLAY = 3,
        BM_ADD = 4,
        BM_DIFFERENCE = 5,
        BM_HUE = 6,
        BM_SATURATION = 7,
        BM_COLOR = 8,
        BM_LUMINOSITY = 9
    };
    // Display-quality bits of fQualityFlags, combined by AND with QuroGlobals::QualityFlags.
    enum {
        QUALITY_PATHS = 0x002,
        QUALITY_FILLS = 0x004,
        QUALITY_STROKES = 0x008,
        QUALITY_IMAGES = 0x010,
        QUALITY_SMOOTH_IMAGES = 0x020,
        QUALITY_MASKING = 0x040,
        QUALITY_TRANSPARENCY = 0x080,
        QUALITY_ANTIALIASING = 0x100,
        QUALITY_BRUSHES = 0x200,
        QUALITY_SHAPE_EFFECTS = 0x400,
        // Every bit: a new layer's own flags.
        QUALITY_ALL = QUALITY_PATHS | QUALITY_FILLS | QUALITY_STROKES | QUALITY_IMAGES |
                      QUALITY_SMOOTH_IMAGES | QUALITY_MASKING | QUALITY_TRANSPARENCY | QUALITY_ANTIALIASING |
                      QUALITY_BRUSHES | QUALITY_SHAPE_EFFECTS,
        // The editing view's flags at start-up.
        QUALITY_EDITING_START = QUALITY_PATHS | QUALITY_FILLS | QUALITY_STROKES | QUALITY_SMOOTH_IMAGES |
                                QUALITY_MASKING | QUALITY_BRUSHES | QUALITY_SHAPE_EFFECTS,
        // The finished drawing without paths: the display's Preview setting and the layer previews.
        QUALITY_PREVIEW = QUALITY_FILLS | QUALITY_STROKES | QUALITY_SMOOTH_IMAGES | QUALITY_MASKING |
                          QUALITY_TRANSPARENCY | QUALITY_BRUSHES | QUALITY_SHAPE_EFFECTS,
        QUALITY_PREVIEW_SMOOTH = QUALITY_PREVIEW | QUALITY_ANTIALIASING,
        // The smooth preview without brushes: quick renders and the script dialogs' shape previews.
        QUALITY_QUICK_RENDER = QUALITY_PREVIEW_SMOOTH & ~QUALITY_BRUSHES
    };
    static constexpr int kMaxPoseKeys = 128;  // actions beyond this have no performance key
    // Largest timing offset of one layer, in frames (over 194 hours at 24 fps), and of a layer with
    // its ancestors: layer frames stay far inside the int range, so frame arithmetic cannot overflow.
    static constexpr int kMaxTimingOffset = 1 << 24;
    static constexpr int kMaxTotalTimingOffset = 1 << 28;
    static constexpr int kBaseChannelCount = 26;

    // The defaults of a new layer; the first layer made creates gScriptLock.
    QuroLayer();
    // Clears the action list, then the members go.
    virtual ~QuroLayer();
    QuroLayer(const QuroLayer&) = delete;
    QuroLayer& operator=(const QuroLayer&) = delete;

    // A new empty layer of the kind the type code names (2 image ... 10 patch); every other code,
    // 0 and 1 included, gives a vector layer. The caller owns it.
    static QuroLayer* CreateLayer(int type);

    // "Layer Script Lock": held for a whole layer-script run, always taken after the Lua Lock.
    static void* gScriptLock;

    // ---- Virtual operations (slot order) ----

    virtual int LayerType() const { return LT_UNKNOWN; }
    // The layer section: the shared keyword loop; the base knows no keywords of its own.
    virtual bool Load(RV_IoStream* stream);
    // "{", the generic block, "}": the section of kinds that add nothing of their own.
    virtual void Save(RV_IoStream* stream);
    virtual void UpdateExternalDependencies() {}
    virtual void Export(RV_IoStream* stream, QuroExportType type, RV_Message& message);
    // Stores the document; a group kind also makes it the document of its depth sorting.
    virtual void SetDoc(QuroDoc* doc);
    virtual const char* Name() const { return fName; }
    // Sets the channels to layer frame frame + TotalTimingOffset() (frame is a document frame).
    virtual void SetCurFrame(int frame);
    virtual void SetCurFrameFromDoc(QuroDoc* doc);
    virtual bool IsMyChild(QuroLayer* layer);
    // Keeps the parent bone pointing at the same bone after bone `index` of the parent is deleted.
    virtual void DeleteParentBone(int index);
    virtual void DrawMe(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                        QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options);
    virtual int CountRenderPasses() { return 0; }
    // Whether the layer must be rendered into `buffer` (sized to the surface and cleared here) for its
    // layer effects; false when it draws straight into the target, always with layer effects off
    // (qurolayer_render.cpp).
    virtual bool PreRender(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* image2,
                           RV_BaseImage* buffer, QuroRenderOptions* options);
    virtual void RenderMe(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* image2,
                          int pass, QuroRenderOptions* options);
    virtual void PostRender(QuroDoc* doc, XGraphics* graphics, const RV_image* target, RV_BaseImage* buffer,
                            const RV_image* image2, QuroRenderOptions* options);
    // The last keyed frame over every channel of the list, in document frames.
    virtual int AnimDuration();
    // The layer's own length in frames; -1: none.
    virtual int LayerDuration() { return -1; }
    // Whether the layer can be written to SWF as flat 2D shapes.
    virtual bool OptimizedForSWF();
    virtual int NumChannels() { return kBaseChannelCount; }
    // Resets info to the defaults, then describes the entry; an index outside the list leaves the
    // defaults.
    virtual void GetChannelInfo(int index, QuroLayerChannel* info);
    // Sub-channel `sub` of entry `index`, or null (outside the table, beyond a group's count, the
    // camera entries without a document).
    virtual AnimChannel* Channel(int index, int sub, QuroDoc* doc);
    // The non-null sub-channels of entry `index` in order, as `Channel` gives them one by one; for
    // "All Channels" each other entry is counted once (one by one it walks every entry again for
    // each sub-channel).
    virtual std::vector<AnimChannel*> EntryChannels(int index, QuroDoc* doc);
    // Copies the colour image and the layer script into the gathering folder (see qurolayer.cpp).
    virtual void GatherMediaFiles(const char* folder);
    // Adds the layer's bodies to a physics group's world at a document frame, with the collision
    // category index and the bone group of the build; the base adds nothing.
    virtual void BuildPhysicsBodies(int frame, QuroBox2DWorld* world, int& category, int& group);
    virtual void ClearPhysicsBodies();

    // The compositing blit of a blending mode (values outside 1 ... 9 blend as normal).
    using BlendBlit = void (*)(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static BlendBlit BlitForBlendingMode(int mode);

    // Called before compositing; the base does nothing.
    void PrepForBlending(const RV_image* target, const RV_image* image, rgb_color background, int flags);

    // ---- Accessors ----

    void SetName(const char* name);  // every double quote removed
    int QualityFlags() const { return fQualityFlags; }
    void SetQualityFlags(int flags) { fQualityFlags = flags; }
    void ShowConstructionCurves(bool show);  // bit 0x002
    bool HasAnimatedLayerEffects() const { return fAnimatedLayerEffects; }
    // Off: every effect channel keeps its value at the current frame as a constant.
    void SetAnimatedLayerEffects(bool on);
    RV_Vector2 Origin() const { return fOrigin; }
    void SetOrigin(const RV_Vector2& origin) { fOrigin = origin; }
    QuroLayer* Parent() const { return fParent; }
    void SetParent(QuroLayer* parent) { fParent = parent; }
    int LayerParentBone() const { return fParentBone; }
    void SetLayerParentBone(int bone) { fParentBone = bone; }
    bool IsVisible() const { return fVisible; }
    void SetVisible(bool visible) { fVisible = visible; }
    bool IsRenderOnly() const { return fRenderOnly; }
    void SetRenderOnly(bool on) { fRenderOnly = on; }
    bool IsEditOnly() const { return fEditOnly; }
    void SetEditOnly(bool on) { fEditOnly = on; }
    bool HasScaleCompensation() const { return fScaleCompensation; }
    void SetScaleCompensation(bool on) { fScaleCompensation = on; }
    bool DoesRotateToFollow() const { return fRotateToFollow; }
    void SetRotateToFollow(bool on) { fRotateToFollow = on; }
    bool DoesFaceCamera() const { return fFaceCamera; }
    void SetFaceCamera(bool on) { fFaceCamera = on; }
    int MaskingMode() const { return fMaskingMode; }
    void SetMaskingMode(int mode) { fMaskingMode = mode; }
    int BlendingMode() const { return fBlendingMode; }
    void SetBlendingMode(int mode) { fBlendingMode = mode; }
    bool IsImmuneToCamera() const { return fImmuneToCamera; }
    void SetImmuneToCamera(bool on) { fImmuneToCamera = on; }
    bool IsImmuneToDof() const { return fImmuneToDof; }
    void SetImmuneToDof(bool on) { fImmuneToDof = on; }
    bool SecondarySelection() const { return fSecondarySelection; }
    void SetSecondarySelection(bool on) { fSecondarySelection = on; }
    int CurFrame() const { return fCurFrame; }  // layer frames
    QuroPhysicsOptions* PhysicsOptions() { return &fPhysicsOptions; }
    const char* HsvImage() const { return fHsvImagePath; }
    // Stores the path and drops the loaded image, so it is loaded again at the next pre-render.
    void SetHsvImage(const char* path);
    const char* LayerScript() const { return fLayerScriptPath; }
    // Stores the path; the script file runs again at the next RunLayerScript.
    void SetLayerScript(const char* path);
    void RunLayerScript();

    // ---- Kind tests ----

    bool IsGroupType() const;  // 3 to 6
    bool IsBoneType() const;   // 4, 5
    bool Is3DType() const;     // 8, or a vector layer in a 3D mode
    bool IsVideoType() const;  // an image layer showing a movie
    bool IsAudioType() const;  // 9, or an image layer with sound

    // ---- Timing ----

    // fTimingOffset, or 0 while an action is edited.
    int TimingOffset() const;
    // Keeps the document frame and moves the layer frame with the new offset (kept within
    // +-kMaxTimingOffset); nothing while an action is edited.
    void SetTimingOffset(int offset);
    // This layer's and every ancestor's offset (within +-kMaxTotalTimingOffset); 0 while this layer
    // edits an action.
    int TotalTimingOffset() const;
    // Layer time of a document frame: frame + TotalTimingOffset(), held inside the int range.
    int LayerTime(int frame) const;
    // Sets the current document frame again, first the frame before it when asked (and above 0).
    void UpdateCurFrame(bool stepFromPrevious);
    // The seed of a generator the layer's render draws from at layer frame `frame`: made from the
    // layer's name, the frame and `stream` (which keeps the draws of different steps apart), so
    // the same frame draws the same values on any thread, in any order, in any run.
    uint32_t RenderSeed(int frame, uint32_t stream) const;

    // ---- Visibility ----

    bool IsFullyVisible() const;  // the eye flag of the layer and of every ancestor
    // Whether the layer shows at a document frame (negative: the document's current frame),
    // rendering or in the editing view; `strict` denies the selected inactive child of a switch.
    bool IsFullyVisible(QuroDoc* doc, bool rendering, bool strict, int frame);
    // Whether the layer's construction curves are drawn in the editing view.
    bool ConstructionCurvesOn() const;

    // ---- Physics (document frames) ----

    bool IsPhysicsInEffect(int frame);
    // The group whose world simulates this layer at the frame, or null.
    QuroLayer* PhysicsParent(int frame);
    // Forgets the body and joint when no world simulates the layer any more.
    void ValidatePhysics(int frame);
    b2Body* PhysicsBody() const { return fPhysicsBody; }
    b2RevoluteJoint* PhysicsJoint() const { return fPhysicsJoint; }
    int CollisionCategory() const { return fCollisionCategory; }
    int LastRespawnFrame() const { return fLastRespawnFrame; }
    RV_Vector2 SpawnPosition() const { return fSpawnPosition; }

    // ---- Actions (qurolayer_actions.cpp) ----

    int CountPoses() const { return fPoseList.Count(); }
    const char* PoseName(int index) const;  // "" outside 0 ... CountPoses() - 1
    const char* CurrentPose() const { return fCurrentPose; }
    int GetPoseID(const char* name) const;  // first action of that name, or -1
    bool HasPose(const char* name) const { return GetPoseID(name) >= 0; }
    int PoseKey(int index) const;         // performance key (character code), 0 none
    void SetPoseKey(int index, int key);  // ignored outside the 128 keys
    void ClearPoseList();                 // names and keys; the channels are not touched
    // Edits the named action (created when asked) or, for no name, the main timeline.
    void ActivatePose(const char* name, bool create);
    void InsertPose(const char* name, int frame, bool byReference);
    void DeletePose(const char* name);
    void RenamePose(const char* oldName, const char* newName);
    int PoseDuration(const char* name);
    // Blends count single-frame poses (an empty name: the main timeline) into the key at the frame.
    void BlendPoses(int frame, int count, RV_String* names, float* weights);
    void ResetAnimation(bool recursive);  // every channel: the frame-0 value at fCurFrame
    void ClearAnimation(bool recursive);  // every channel: one key left

    // ---- File section (qurolayer_io.cpp) ----

    // Writes the generic block every kind's section starts with, at the stream's indent. A disk file
    // leaves out the selection flag and the effect groups that are off and unanimated.
    void SaveGenerics(RV_IoStream* stream);
    // Reads the value or block of one keyword of the generic block (the caller has read the
    // keyword). False for a keyword the block does not know or a value that fails, with the
    // stream's message set.
    bool LoadGeneric(RV_IoStream* stream, RV_String& keyword);

    // ---- Transforms (qurolayer_transform.cpp; frames are document frames) ----

    // The layer's own matrix (camera for top-level layers, parent bone, followed curve, channels).
    // doc may be null: no camera, 3D on.
    void GetLayerTransform(int frame, RV_Matrix* out, QuroDoc* doc);
    // The ancestors' own matrices, outermost first (their placement matrices are left out).
    void GetParentTransform(int frame, RV_Matrix* out, QuroDoc* doc);
    // parent's full transform x fPlacementMatrix x GetLayerTransform.
    void GetFullTransform(int frame, RV_Matrix* out, QuroDoc* doc);
    // The parent bone's matrix alone; identity when none applies.
    void GetParentBoneTransform(int frame, RV_Matrix* out, QuroDoc* doc);
    // Rides (or, with bending, is bent along) a curve of a vector layer; refused for the layer
    // itself, a layer following this one and this layer's descendants.
    void SetFollowingCurve(QuroLayer* layer, M_Curve* curve, float percent, bool bending);
    // Resolves the stored layer and curve numbers; forgets a layer that left the document.
    void UpdateFollowingCurve();
    // Before layers of the tree are replaced (undo): stores the followed layer's absolute number;
    // after: finds the followed layer by that number again, never keeping the old pointer.
    void RememberFollowedLayer();
    void RelinkFollowedLayer();
    QuroLayer* GetFollowingLayer();
    M_Curve* GetFollowingCurve();
    bool DoesFollowBending() const { return fFollowBending; }

    // ---- Channel list (qurolayer_channels.cpp) ----

    static void InitChannelInfo(QuroLayerChannel* info);

    // ---- Channels (scripts reach them under these names) ----

    AnimVec3 fTranslation;  // z is depth
    AnimVec3 fScale;
    AnimVal fRotationX;  // radians
    AnimVal fRotationY;
    AnimVal fRotationZ;
    AnimBool fFlipH;
    AnimBool fFlipV;
    AnimVec3 fShear;
    AnimVal fFollowing;      // 0 ... 1 along the followed curve
    AnimVec2 fPhysicsNudge;  // impulse at keyed frames
    AnimBool fVisibility;
    AnimVal fBlur;  // fraction of the frame height
    AnimVal fAlpha;
    AnimVal fAmbientOcclusion;  // "Auto Shading"
    AnimBool fLayerShadow;
    AnimVal fShadowAngle;  // radians
    AnimVal fShadowOffset;
    AnimVal fShadowBlur;
    AnimVal fShadowExpansion;
    AnimColor fShadowColor;
    AnimVal fShadowNoiseAmp;
    AnimVal fShadowNoiseScale;
    AnimBool fLayerShading;
    AnimVal fShadingAngle;
    AnimVal fShadingOffset;
    AnimVal fShadingBlur;
    AnimVal fShadingContraction;
    AnimColor fShadingColor;
    AnimVal fShadingNoiseAmp;
    AnimVal fShadingNoiseScale;
    AnimBool fPerspectiveShadow;
    AnimVal fPerspectiveBlur;
    AnimVal fPerspectiveScale;
    AnimVal fPerspectiveShear;
    AnimColor fPerspectiveColor;
    AnimBool fMotionBlur;
    AnimVal fMotionBlurFrames;
    AnimVal fMotionBlurSkip;
    AnimVal fMotionBlurAlphaStart;  // newest copy of the trail
    AnimVal fMotionBlurAlphaEnd;    // oldest copy
    AnimVal fMotionBlurRadius;
    AnimBool fLayerOutline;
    AnimVal fOutlineWidth;
    AnimColor fOutlineColor;

    // Between the parent's transform and the layer's own; a particle layer sets it per particle.
    RV_Matrix fPlacementMatrix;

protected:
    // Calls f(channel) for every sub-channel of every entry of the list, entries last to first or
    // first to last, without the document (so the camera is left out and every channel is met
    // twice, once through "All Channels").
    template <typename F>
    void ForEachChannel(bool lastToFirst, F f);
    // The reading loop of a section: "{" skipped, "}" or the end ends it, "#" words skip their
    // line; `own` reads the kind's keywords (1 read, 0 not its keyword, -1 failed), the rest go to
    // LoadGeneric. A word nobody takes gives "Unknown keyword"; every failure then adds the read
    // error of codeFile (line `check` for a failed word read, empty otherwise) and returns false.
    bool LoadSection(RV_IoStream* stream, const char* codeFile, int check,
                     const std::function<int(RV_String&)>& own);
    // The parts of LoadGeneric, each 1 read, 0 not its keyword, -1 failed: the flags and whole
    // numbers, the values that take more than a read, the animated channels.
    int LoadValueRow(RV_IoStream* stream, const RV_String& keyword);
    int LoadNamedValue(RV_IoStream* stream, const RV_String& keyword);
    int LoadChannelRow(RV_IoStream* stream, const RV_String& keyword);
    // "{", the generic block and, when given, the kind's comment line and keywords, then "}".
    void SaveSection(RV_IoStream* stream, const char* comment, const std::function<void()>& own);
    // The group kinds' children (none for other kinds).
    int CountChildren() const;
    QuroLayer* Child(int i) const;
    // The depth-of-field share of the blur (fractions of the frame height) at the current frame.
    float DepthOfFieldBlur(QuroDoc* doc);
    // The motion-blur trail of earlier frames, composited into target before the frame is drawn.
    void RenderMotionTrail(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* source,
                           RV_BaseImage* buffer, QuroRenderOptions* options);
    // ---- The body's part of the frame update and of the layer transform (qurolayer_physics.cpp) ----

    // A nudge keyed at the layer frame pushes the body; the pivot motor takes the motor-speed channel.
    void DrivePhysicsBody(int frame);
    // Back to the spawn place once per respawn interval passed since the last respawn.
    void RespawnPhysicsBody(int frame);
    // With a body, at frames above 0: the body's motion since its build is applied to out (unless the
    // body is static) and t, rz take the layer's values at the frame the body was built from.
    void ApplyPhysicsMotion(int frame, RV_Matrix* out, RV_Vector3* t, float* rz);
    // A moving body's place and turn written into fTranslation and fRotationZ at layer frame s.
    void RecordPhysicsMotion(int frame, int s, const RV_Matrix& out, float tz);
    // What a body is built with at document frame f: the layer's transform combined with its
    // ancestors' up to the group whose world simulates it at `frame`, and the ancestors' alone.
    void PhysicsWorldTransforms(int f, int frame, RV_Matrix* worldFromLayer, RV_Matrix* worldFromParent);
    // Category bits of a dynamic body of collision category index `index`.
    static uint16_t CategoryBits(int index);

    // The layer projected onto the ground, coloured and put under the buffer.
    void RenderPerspectiveShadow(QuroDoc* doc, XGraphics* graphics, const RV_image* target,
                                 RV_BaseImage* buffer, const RV_image* source, QuroRenderOptions* options);
    // Copies `path` into folder/<localised sub-folder>/ and makes `path` relative to the folder.
    // The path is changed only when the copy succeeded (then true), so a failed copy never loses
    // the layer's file.
    static bool GatherOne(QuroDoc* doc, const char* folder, const char* subFolderKey, RV_Path& path);

    RV_String fCurrentPose;           // the action being edited; empty: main timeline
    RV_ArrayList fPoseList;           // owns its RV_String names, in creation order
    int32_t fPoseKeys[kMaxPoseKeys];  // performance key of action i, 0 none
    RV_String fName;
    int32_t fQualityFlags;
    bool fAnimatedLayerEffects;
    RV_Vector2 fOrigin;  // pivot of rotation, scale and flip
    // Bone of the parent bone layer: -2 all bones (flexible), -1 none, 0 and up a bone index.
    int32_t fParentBone;
    bool fVisible;
    bool fRenderOnly;
    bool fEditOnly;
    bool fScaleCompensation;
    bool fRotateToFollow;
    bool fFaceCamera;
    int32_t fMaskingMode;
    int32_t fBlendingMode;
    bool fImmuneToCamera;
    bool fImmuneToDof;
    RV_Path fHsvImagePath;
    int32_t fTimingOffset;
    int32_t fFollowLayerID;  // absolute number in the document, -1 none
    int32_t fFollowCurveID;  // curve index in that layer's mesh, -1 none
    bool fFollowBending;
    int32_t fRandomNum;
    QuroPhysicsOptions fPhysicsOptions;
    RV_Path fLayerScriptPath;
    bool fLayerScriptLoaded;         // the file has run once since the path was set
    RV_String fLayerScriptFunction;  // global name of this layer's script function
    QuroDoc* fDoc;                   // borrows
    bool fSecondarySelection;
    int32_t fCurFrame;   // layer frames
    QuroLayer* fParent;  // borrows: the enclosing group, null at top level
    bool fInMotionBlur;
    bool fInPerspectiveShadow;
    RV_CachedImage fHsvImage;
    QuroLayer* fFollowingLayer;      // borrows
    M_Curve* fFollowingCurve;        // borrows
    b2Body* fPhysicsBody;            // borrows from the group's world
    b2RevoluteJoint* fPhysicsJoint;  // borrows from the group's world
    RV_Vector2 fSpawnPosition;       // physics-world units (document units x 5)
    RV_Matrix fPhysicsMatrix;
    RV_Matrix fPhysicsRestMatrix;  // parents' transforms up to the world's group
    int32_t fCollisionCategory;
    int32_t fLastRespawnFrame;
};

// "All Channels" lists exactly the sub-channels of the other entries in order, so they are
// collected once and replayed for it instead of being looked up entry by entry again.
template <typename F>
void QuroLayer::ForEachChannel(bool lastToFirst, F f)
{
    const int n = NumChannels();
    if (n <= 0)
        return;
    std::vector<AnimChannel*> channels;
    std::vector<int> entryStart(static_cast<size_t>(n), 0);
    channels.reserve(64);
    for (int i = 0; i < n - 1; i++) {
        entryStart[static_cast<size_t>(i)] = static_cast<int>(channels.size());
        const std::vector<AnimChannel*> entry = EntryChannels(i, nullptr);
        channels.insert(channels.end(), entry.begin(), entry.end());
    }
    const int others = static_cast<int>(channels.size());
    entryStart[static_cast<size_t>(n - 1)] = others;
    // Entry i < n - 1 holds channels [entryStart[i], entryStart[i + 1]); the last entry all of them.
    auto visitEntry = [&](int i) {
        const bool all = i == n - 1;
        const int begin = all ? 0 : entryStart[static_cast<size_t>(i)];
        const int end = all ? others : entryStart[static_cast<size_t>(i + 1)];
        for (int c = begin; c < end; c++)
            f(channels[static_cast<size_t>(c)]);
    };
    for (int k = 0; k < n; k++)
        visitEntry(lastToFirst ? n - 1 - k : k);
}
