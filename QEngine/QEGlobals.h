// QEGlobals: engine-wide state of the scene core that lower layers read. Plain globals set by
// the scene and its public interface; the engine drives them from one thread at a time, and the
// public interface saves and restores them per universe. Pointer globals borrow.
#ifndef QENGINE_QEGLOBALS_H
#define QENGINE_QEGLOBALS_H

#include <cstdint>

class CPB_Context3d;
class QEActor3D;
class QETextureHandler;

// A colour of three 16-bit components (0 .. 65535).
struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// The engine preference block. All zero at start but the repose switch.
struct QEKorvuPrefs {
    char contentRoot[1024];  // the content root folder; empty: the installed default
    float unitFactor;        // display scale that translation-like channels report
    uint8_t meSceneSwitchA;  // copied into the mesh-engine scene before it draws
    uint8_t meSceneSwitchB;
    uint8_t logMemory;              // the tallied texture load writes the memory log
    uint8_t autoReorderMorphs;      // morph targets made from the current shape are reordered first
    uint8_t olderClothCacheLayout;  // cloth caches are saved in the older layout (12-byte header)
    // Poses made for another figure are reposed as they load (QERepose); on unless the
    // preference file switches it off.
    uint8_t repose = 1;
    int32_t previewTextureSize;  // texture size (pixels) of the interactive display; 0: 256
    // Ray renders: the free memory below which a render stops (bytes; 0 keeps the renderer's
    // default check off), the bucket resize percentage (handed to the renderer unconverted) and
    // the render thread count (at least 1 is used).
    float minFreeMemory;
    float bucketResizePct;
    int32_t renderThreads;
};

// ---- drawing and rendering -----------------------------------------------------------------------
// Set while all display modes are off (the host renders); pixel maps then leave their render
// context unprepared at BeginDrawing.
extern int gCustomRendered;
// Set while a light renders its preview depth map; same effect on pixel maps.
extern bool gDoingDepthRender;
// The drawing shell the host installs (borrowed), null when none; the scene writer saves
// anti-aliasing only under one.
extern void* gVrelShell;
// The render context being drawn into (borrowed), null when none.
extern CPB_Context3d* gVrelDContext;
// Non-zero while work that must not be interrupted by drawing runs (reading material
// collections, reposing figures, the public interface's global context); callers save it, set
// it to 1 and restore it. The mesh-engine scene draws nothing while it is set.
extern unsigned char reDrawOff;
extern bool gAreaRenderOn;
extern float gAreaRenderRect[4];  // left, top, right, bottom
extern bool gWritingQuickTime;
extern bool CancledRender;
extern int32_t gDatabaseType;  // the type of the figure being drawn, 0 outside figures
extern int32_t gLockOffscreen;
extern int32_t gDrawingOffscreen;  // 1
extern uint8_t gPrinting;
extern int32_t gPrinterXres;  // 300
extern int32_t gPrinterYres;  // 300
extern uint8_t gHiRezPrinting;
// The frame size (pixels) of the last camera view drawn (QECamera::DrawCameraView): the depth map
// during a light's depth render, else the scene's view frame. The render step of that view reads
// it; 0 until a view is drawn.
extern int32_t gCameraViewWidth;
extern int32_t gCameraViewHeight;

// ---- display settings ----------------------------------------------------------------------------
extern int32_t gBoxesAlways;       // 0: scene computation uses box meshes when set
extern int32_t gTrackingOn;        // 0
extern int32_t gFastTracking;      // 1
extern int32_t gGroundShadows;     // 1
extern int32_t gAlwaysChiclet;     // 1
extern int32_t gDepthCue;          // 0
extern int32_t gLightDisplayOn;    // 0
extern uint8_t gHiliteActor;       // 0
extern RGBColor gForegroundColor;  // 0, 65535, 0
extern RGBColor gShadowColor;      // 256, 256, 256
extern RGBColor gBackgroundColor;  // 0, 0, 0
extern double gBgHRes;             // 0
extern double gBgVRes;             // 0
// The depth range of the scene in view space (world units); empty (min above max) at start.
extern float gZMin;           // 100000
extern float gZMax;           // -100000
extern int32_t gMapMode;      // 0
extern int32_t gSketchStyle;  // 4
extern float moveShadowDown;  // -0.0001: ground shadows sit this far below the ground

// ---- editing and animation -----------------------------------------------------------------------
extern QEActor3D* gSelectedActor;  // borrows; null when none
extern int32_t gCurMode;           // 14
extern int32_t gCurMovement;       // 1
extern int32_t gQuaternionOn;      // 0
extern int32_t gDynamicsOn;        // 0
extern QEActor3D* gDynamicsActor;  // borrows: the actor a dynamics drag moves; null when none
extern int32_t gRungeKuttaLevel;   // the dynamics sub-step, 1 to 4
extern uint8_t gBendParts;         // 1: joints and deformer channels move vertices
extern uint8_t gUseInky;           // 1: inverse kinematics on
extern uint8_t gDoBalance;         // 0: "doBalance", figures keep their centre of mass over their feet
extern uint8_t gUseLimits;         // 0: channel limits apply when set
extern float gRotateToolTracking;  // 1.0
extern float gKorvuToFeetScale;    // 8.6 scene units to the foot

// ---- files ---------------------------------------------------------------------------------------
extern QEKorvuPrefs gKorvuPrefs;
extern int16_t gDefaultVolumeRefNum;  // 0
extern int16_t our_vrefnum;           // 0
extern int32_t gDefaultDirID;         // 0
extern uint8_t gCleanupOnFailure;     // 0
extern uint8_t gSaveDiskProblem;      // 0
extern float gFileVersion;            // version of the file being read, 0
extern int32_t gPuttingToClip;        // 0
extern uint8_t gImportingFile;        // 0
extern uint8_t gAdjustGammaForVue;    // 0
extern int16_t acquire_start;         // 0
extern int16_t export_start;          // 0
// The path of the scene file being worked on, and the folder of the scene file last opened.
extern char gCurrentScenePath[4096];
extern char gSceneFolder[4096];

// ---- image maps ----------------------------------------------------------------------------------
// The current texture handler (owned; swapped with the universe), null until first needed.
extern QETextureHandler* gTextureHandler;
// Set whenever a map file is registered from a file; the material reader then keeps the index.
extern uint8_t gGotGoodTexture;
// The texture and bump requests of the last load over the scene.
extern uint8_t DoTexture;
extern uint8_t DoBump;

#endif
