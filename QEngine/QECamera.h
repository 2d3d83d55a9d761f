// QECamera: the camera actor: its transform channels place it like any actor, its camera channels
// drive its optics (focal length, film aperture, near and far, focus, f-stop, shutter). It turns
// its world matrix and optics into the scene's view and screen matrices, maps screen points back
// into the world, keeps a tracking scale, tests boxes against its frustum and turns itself as a
// trackball. Owns its display mesh (read from the installation, through the actor's mesh
// ownership); borrows its target actor.
//
// Matrices act on row vectors (p' = p·M, translation in row 3); camera space looks down -z with
// +y up. Focal and aperture are inches (the focal channel holds millimetres); 0 focal is an
// orthographic camera.
//
// ComputePerspectiveMatrices()               the display and render path
//   make this the scene's current camera; FixInifiniteLiteCam
//   frame: the light's depth map (depth render) or the scene's view frame
//   port aspect a, output aspect o, aperture scale s = a / o when a > o
//   screen = inverse(world · scale) · perspective(s · aperture, aspect, focal) · viewport(frame)
//   scene's view and screen matrices; inverse screen matrix; tracking scale
#pragma once

#include "Base/BRect.h"
#include "QEngine/QEActor3D.h"

#include <cstdint>

class BFile;
class QEParm;
class QEParser;

class QECamera : public QEActor3D {
public:
    // 1: channels in the order (sense) of files before version 3.8; 2: the current one.
    enum VersionChannelOrder : int32_t { kChannelOrderOld = 1, kChannelOrderCurrent = 2 };
    enum VersionChannelSense : int32_t { kChannelSenseOld = 1, kChannelSenseCurrent = 2 };
    // Camera models (low four bits) and the user-created bit.
    enum : int32_t {
        kKorvuModel = 1,
        kRealModel = 2,
        kDepthModel = 3,
        kModelMask = 0xf,
        kUserCreated = 0x10
    };
    // The Korvu camera's eye sits this far behind its orbit point (world units).
    static constexpr float kKorvuEyeDistance = 1.1f;

    QECamera(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QECamera() override;

    // Optics defaults, the ten camera channels (display names from string table 83), the display
    // mesh; the transform channels are the creator's.
    void ICamera(VersionChannelOrder order, VersionChannelSense sense);
    // Stores the model word; the Perspective channel (code 93) is hidden unless it is Korvu.
    void SetCameraModel(int32_t model);
    void SetPort(float left, float right, float bottom, float top);
    // Converts channels of an old file once (negated or inverted values, reordered list); true
    // when a channel was moved. Both versions are 2 afterwards.
    bool EnforceChannelOrder(bool withInitValues);

    bool IsKorvuCameraModel() const { return (mCameraModel & kModelMask) == kKorvuModel; }
    bool IsRealCameraModel() const { return (mCameraModel & kModelMask) == kRealModel; }
    bool IsDepthCameraModel() const { return (mCameraModel & kModelMask) == kDepthModel; }
    bool IsUserCamera() const { return (mCameraModel & kUserCreated) != 0; }
    float GetAperture(bool, int, int, int, int) const { return mAperture; }
    // The full world matrix (camera space to world space).
    const float (*CamWorldMat() const)[4] { return mFullWorldMatrix; }
    // Recomputes the inverse world matrix from the full world matrix.
    const float (*InvCamWorldMat())[4];
    // The camera position: (0, 0, 0) through the full world matrix.
    void GetCamWorldPos(VERTEX* out) const;
    // A depth camera of an infinite light: its automatic channels fit it around the scene.
    bool WantsAutoPlacement() const;
    // The focal channel's millimetres in inches (below 0.01 mm: 0); 1 without a focal channel.
    void GetFocalLength(float* out);
    // The full horizontal field of view in degrees; 90 for an orthographic camera.
    float GetFieldOfView();
    float DistanceToCamera(const VERTEX* p) const;
    // |z| of p in the camera's frame (keeps the recomputed inverse world matrix).
    float DistanceToCameraPlane(const VERTEX* p);

    // 0 done, -1 when the camera is off, has no scene or memory ran out.
    int ComputePerspectiveMatrices();
    // The scene's screen-space path: no output aspect, no aperture scale, no port override.
    void ComputeScenePerspectiveMat();
    // World points to texture coordinates of a projection through this camera.
    void GetViewUVMat(float out[4][4]);
    // screen: pixel x, pixel y and the depth along the view axis; d = 0 gives the camera position.
    void ScreenToWorld(const VERTEX* screen, VERTEX* world);
    // The pixel's ray on the ground (y = 0) within 100000 ray lengths; false (ground = screen)
    // otherwise.
    bool ScreenToGround(const VERTEX* screen, VERTEX* ground);
    // World distance of one pixel at the selected actor's (or the camera's) depth; >= 0.005.
    void CalcTrackingScale(BRect frame);
    void ClipToPort(int* width, int* height, float* left, float* right, float* bottom, float* top);
    void ClipToWindow() {}
    // The four side planes of the view pyramid, normals outwards (near and far are not planes).
    void SetupFrustum();
    // True only when one side plane has the whole box on its outer side.
    bool IsBoxOutSideFrustum(const VERTEX& min, const VERTEX& max) const;
    // Computes the matrices and draws the scene through this camera.
    void DrawCameraView(bool);

    // Turns the camera as a virtual trackball for a pointer move from previous to current
    // (pixels of the scene's view frame).
    void DoTrackBallRotate(const VERTEX* current, const VERTEX* previous);
    void PlaceSpacePoints(VERTEX* a, VERTEX* b, VERTEX* c) override;
    // With apply: the inverse world matrix becomes the inverse of the world matrix.
    void ProcessPointAt(bool apply) override;

    // The "camera" block: nothing for an unselected camera while only selected actors are
    // written. False when a write failed (gSaveDiskProblem is set too).
    bool DoSave(BFile* file) override;
    // The block's body: the channels, the camera model word and the user-created flag.
    bool WriteActorBlock(BFile* file) override;

    // Without a target actor the local matrix; with one, local · Translate(target's world origin).
    void GetLocalMatrix(float out[4][4]) const;
    // Selected (SetSelected), then the actor's selection.
    void Select() override;
    // Marks the scene changed, then the actor's application.
    void ApplyParms() override;
    // Nothing for a custom render or an orthographic camera.
    int UpdateDlist(float (*view)[4]) override;
    // The Korvu model puts the eye kKorvuEyeDistance behind the orbit point.
    void CalcLocalMat() override;
    // Replaces the actor's: target actor, no parent, infinite light parent (rotation only), parent.
    void CalcWorldMat() override;

    float mAperture;                                     // horizontal film width, inches; 1
    float mAspect;                                       // viewport width / height; 1
    float mFocal;                                        // inches; 0: orthographic; 1
    float mHither;                                       // near distance; 0.048
    float mYon;                                          // far distance; 100
    float mPortLeft, mPortRight, mPortTop, mPortBottom;  // 0, 1, 0, 1
    float mProjectionMatrix[4][4];
    float mInvScreenMatrix[4][4];  // screen (pixel x, pixel y, depth) to world
    float mParentFrameInverse[4][4];
    int32_t mCameraModel;     // kKorvuModel
    float mTrackingScale;     // world distance of one pixel; 0.005
    QEActor3D* mTargetActor;  // borrows; null for none
    VersionChannelOrder mVersionChannelOrder;
    VersionChannelSense mVersionChannelSense;
    float mFrustumPlanes[4][4];  // (a, b, c, d): a point p with n·p + d > 0 is outside
    float mFocusDistance;        // 2
    float mFStop;                // 2.8
    float mShutterOpen;          // 0
    float mShutterClose;         // 0.5
    // The frame size each projection path saw last (pixels), kept per camera so that cameras on
    // different threads never share it.
    int32_t mLastFrameWidth, mLastFrameHeight;
    int32_t mLastSceneFrameWidth, mLastSceneFrameHeight;
};

// The camera's inverse screen matrix; null (and an internal check) for no camera.
const float (*InverseViewMat(QECamera* camera))[4];
// The scene's standard camera whose display name is name; null when none.
QECamera* FindSceneCamera(QEScene* scene, const char* name);
// Turns the named camera of the current scene: x rotation - dy, y rotation - dx.
void KorvuCameraTracking(const char* name, int dx, int dy);
// Makes the depth camera of an infinite light orthographic for good.
void FixInifiniteLiteCam(QECamera* camera);
// The channel kinds whose values old files stored in another sense or order.
bool parmNeedsInvert(QEParm* parm);
// Iteration callback: SetChanged(true) on the actor.
void MarkChanged(void* actor);
void DrawThemActorsStereo(void*, long);

// ---- the camera block and camera-set files (QECameraBlock.cpp) ----
// Handler of the top-level "camera" block (named): finds or creates the camera, reads its block
// and returns it.
long tovelDocCmd_cameraBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* object);
// Registers the camera block's keywords on parser in their table order: the actor block's
// handlers for the keywords the two share, the camera's own for "port", "cameraModel" and
// "userCreated".
void QEAddCameraBlockCommands(QEParser* parser);
long cameraBlockCmd_port(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long cameraBlockCmd_cameraModel(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long cameraBlockCmd_userCreated(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// Iteration callbacks of the camera-set operations.
void cameraDoWrite(void* actor, void* file);
void cameraAddKey(void* actor);
// Reads a camera-set file (name, or the camera library's folder:name) into the scene: every
// camera channel is keyed at the current frame first, then the file's cameras update the scene's
// cameras of the same internal names (missing ones are made). Event 1072. Always 1.
int ReadCameraSet(QEScene* scene, const char* name, const char* folder);
// Writes the scene's cameras (the current one only with currentOnly; selected ones only with
// selectionOnly) and the doc block: 1 written, 0 not. Compressed when BFile says so.
int WriteCameraSet(QEScene* scene, const char* name, const char* folder, unsigned char currentOnly,
                   unsigned char selectionOnly, unsigned char noRangeQuery);

// Enters the camera 0x40004 in the object factory's table and its block in the top-level table.
void RegisterCameraObjects();
