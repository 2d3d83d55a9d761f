// The records handed to every layer when it is drawn or rendered: render options, the document-wide
// render style, the editing-view draw mode and status, the export kind, and each layer's physics
// settings. QuroRenderOptions owns only its 3D rasteriser; every other pointer in it is borrowed.
#pragma once

#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <vector>

class QuroDoc;
class QuroLayer;
class QuroPictureReport;
class RV_BaseImage;
class RV_Graphics;
class RV_MovieWriter;
class RV_PsdWriter;
class RV_Raster3D;
struct SWFMovie_s;

// ---------------------------------------------------------------------------------------------------
// QuroRenderStyle: the styled look applied to a whole render ("global_render_style" of the document)
// ---------------------------------------------------------------------------------------------------

class QuroRenderStyle {
public:
    enum {
        RS_FILL_NORMAL = 0,
        RS_FILL_NONE = 1,
        RS_FILL_BACKGROUND = 2,
        RS_FILL_BACKGROUND_SHOWTHROUGH = 3,
        RS_FILL_CRAYON = 4,
        RS_FILL_HATCHED = 5,
        RS_FILL_PEN = 6,
        RS_FILL_CHALK = 7
    };
    enum {
        RS_LINE_NORMAL = 0,
        RS_LINE_NONE = 1,
        RS_LINE_BLACK = 2,
        RS_LINE_SKETCHY = 3,
        RS_LINE_CRAYON = 4,
        RS_LINE_PEN = 5,
        RS_LINE_CHALK = 6
    };
    enum { RS_LAYER_NORMAL = 0, RS_LAYER_HEAVY_OUTLINE = 1, RS_LAYER_CUTOUT = 2 };

    QuroRenderStyle() {}

    // Whether the style treats the layer as one unit: a bone layer is styled as one picture with
    // everything inside it; the other group kinds pass the style on to their children.
    static bool ProcessThisLayer(QuroLayer* layer);

    int32_t fFillStyle = RS_FILL_NORMAL;
    int32_t fLineStyle = RS_LINE_NORMAL;
    int32_t fLayerStyle = RS_LAYER_NORMAL;
    bool fMinimizeRandomness = true;  // keep the styled strokes steady from frame to frame
};

// ---------------------------------------------------------------------------------------------------
// QuroRenderOptions: one render's settings and work buffers
// ---------------------------------------------------------------------------------------------------

// The render manager fills a record for a real render; a new one holds only "nothing set" values.
// A copy never shares the rasteriser or the patch work images: it gets none and makes its own when
// it first needs them.
class QuroRenderOptions {
public:
    QuroRenderOptions();
    ~QuroRenderOptions();  // deletes fRaster3D, fAuxImage1 and fAuxImage2
    QuroRenderOptions(const QuroRenderOptions& other);
    QuroRenderOptions& operator=(const QuroRenderOptions& other);

    QuroDoc* fDoc;                 // borrows: the document being rendered
    RV_BaseImage* fTarget;         // borrows: the frame's output image
    RV_Graphics* fDirectGraphics;  // borrows: surface on the final target for opaque shapes;
                                   // null while a layer draws into an off-screen buffer
    RV_BaseImage* fScratchImage;   // borrows: supersampling work image
    RV_Raster3D* fRaster3D;        // owns: made by the first 3D drawing, kept for the render
    bool fQuickRender;             // Bezier tolerance 5 instead of 2; layers drawn with mode 4
    bool fAntialias;               // "-aa"
    bool fShapeEffects;            // "-shapefx"
    bool fLayerEffects;            // "-layerfx"; without it PreRender never asks for a buffer
    bool fVariableLineWidths;      // "-variablewidths"
    bool fHalfSize;                // "-halfsize"
    bool fHalfFrameRate;           // "-halffps"
    bool fFewParticles;            // "-fewparticles"
    bool fExtraSmooth;             // "-extrasmooth": 4x margin, 4x supersampled 3D layers
    bool fNtscSafe;                // "-ntscsafe"
    bool fTransparentBackground;   // clear to transparent (the inverse of "-premultiply")
    bool fUseThreads;              // several worker threads allowed
    bool fVectorFlag;              // always false
    bool fStrokesExcluded;         // a masking group renders a child's fills only
    bool fNestedEffectRender;      // the perspective-shadow pass is re-rendering a layer
    int32_t fStartFrame;
    int32_t fEndFrame;
    int32_t fFrameStep;  // 1, or 2 at half frame rate
    int32_t fCurrentFrame;
    RV_Path fOutputPath;
    int32_t fOutputFormat;          // index into the render manager's format table
    int32_t fMargin;                // pixels added around the target on every side of work images
    QuroRenderStyle* fRenderStyle;  // borrows: the document's render style, or null
    RV_BaseImage* fAuxImage1;       // owns: a patch layer's 8-bit mask kept between passes
    RV_BaseImage* fAuxImage2;       // owns: a patch layer's 32-bit image kept between passes
    RV_PsdWriter* fPsdWriter;       // borrows: set while a layered PSD is written
    RV_MovieWriter* fMovieWriter;   // borrows: set while a movie is written
    SWFMovie_s* fSwfMovie;          // borrows: set while SWF is written
    bool fPngAlpha;                 // PNG output keeps the background colour
    // borrows: the render's unreadable pictures, set by the render manager's SetOptions and valid
    // while that manager lives; null outside a render (a layer then names nothing)
    QuroPictureReport* fPictureReport;

private:
    void CopyFrom(const QuroRenderOptions& other);  // every member but the owned ones
};

// ---------------------------------------------------------------------------------------------------
// Editing-view draw records and the export kind
// ---------------------------------------------------------------------------------------------------

// The draw-mode numbers of DrawMe. The editing view draws the layers before the current one, the
// current one, then those after it; then the current layer's overlay (its points, handles and
// construction curves).
enum QuroDrawType : int32_t {
    kDrawBeforeCurrent = 0,      // the view's layers before the current one; also no mode at all
    kDrawCurrent = 1,            // the current layer (a group's current child)
    kDrawOverlay = 2,            // the current layer's editing marks over the drawing
    kDrawAfterCurrent = 3,       // the view's layers after the current one
    kDrawPlain = 4,              // plain drawing: quick render, tracing image
    kDrawSwf = 5,                // into an SWF movie
    kDrawOnionSkin = 8,          // an onion skin of the editing view
    kDrawOnionSkinSelected = 9,  // the same where only the selected layer shows its onion skins
    kDrawPickFaces = 10,         // a 3D layer's faces drawn for picking one under the mouse
};

class MeshLayerViewCaches;

struct QuroLayerDrawMode {
    QuroDrawType fType = kDrawBeforeCurrent;
    // Non-null when the view redraws only these rectangles (view pixels): a layer may leave out
    // what lies wholly outside them (see MeshLayer::EditDamage).
    const std::vector<RV_Rect>* fRegion = nullptr;
    // Non-zero: the view's drawing pass, which draws a layer's artwork and then its editing marks
    // with nothing changed in between, so that the second draw may keep what the first worked out
    // from the layer's points. Zero elsewhere (renders, exports).
    uint64_t fPass = 0;
    // Non-zero while the point tool drags most of the selected layer, the same number for each of
    // the drag's draws until anything but the layer's points changes: the view vouches that
    // between them only the selected points of the selected layer move (see
    // MeshLayerViewCache::BeginMove).
    // Also while the view pans, for its whole draw and the part redraws after it: between them
    // nothing of the layers changes, only the view's matrix moves.
    uint64_t fRigid = 0;
    // The caches of the view the pass draws for, one for each vector layer: what a layer keeps of
    // its drawing for that view alone. Null elsewhere.
    MeshLayerViewCaches* fViewCaches = nullptr;
    // False: the editing overlay leaves the layer's origin axis out, which the view draws apart
    // (MeshLayer::DrawOverlayAxis) over the picture it keeps of the rest.
    bool fAxis = true;
    // False: the editing overlay leaves the point markers out, which the view draws apart
    // (MeshLayer::DrawOverlayPoints) over the picture it keeps of the rest.
    bool fPoints = true;
    // True: a draw that leaves what the layer keeps as it is, its kept spans and lines neither
    // used nor made, the held move's notes neither taken nor ended, every control point worked
    // out afresh: the edge bands of a kept picture moved in a held drag (QuroView::MoveLayerPicture).
    bool fLeavesKept = false;
};

// Passed to DrawMe: a status value read by vector shapes, and a float; the render manager passes
// (0, -1).
struct QuroDrawStatus {
    int32_t fStatus = 0;
    float fValue = -1.0f;
};

// The kind of Export: OBJ and POV-Ray; any other value exports nothing.
enum QuroExportType : int32_t { QURO_EXPORT_NONE = 0, QURO_EXPORT_OBJ = 1, QURO_EXPORT_POVRAY = 2 };

// ---------------------------------------------------------------------------------------------------
// QuroPhysicsOptions: how a layer's body behaves in its group's physics world
// ---------------------------------------------------------------------------------------------------

// Velocities are in document units per second (the world scales them by 5); the two channels are
// keyed in layer frames. Owns its channels.
class QuroPhysicsOptions {
public:
    QuroPhysicsOptions();
    ~QuroPhysicsOptions() {}
    QuroPhysicsOptions(const QuroPhysicsOptions&) = delete;
    QuroPhysicsOptions& operator=(const QuroPhysicsOptions&) = delete;

    bool fPhysicsEnabled = true;  // a body exists only under a group whose physics is on
    bool fStaticBody = false;
    bool fSleeping = false;        // the body starts asleep
    int32_t fRespawnInterval = 0;  // frames; 0 never
    RV_Vector2 fInitialVelocity;
    float fDensity = 1.0f;
    float fFriction = 0.3f;
    float fRestitution = 0.5f;
    bool fPivotOnOrigin = false;
    bool fEnableMotor = false;
    AnimVal fMotorSpeed;  // radians per second, pi at frame 0
    float fMotorTorque = 10000.0f;
    bool fForceObject = false;  // the body pushes others along fForceVector
    AnimVec2 fForceVector;      // (0, 1) at frame 0
};
