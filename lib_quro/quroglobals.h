// QuroGlobals: the application-wide settings the model reads (class-wide members only; constructing
// one does nothing), and the document format version. BrushList borrows the brushes, which the
// application owns; NewShapeProperties borrows its shape.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"

#include <cstdint>

class M_Brush;
class M_Shape;
class RV_Cursor;

// The current document format version; memory streams that copy model data are given it. 32: a
// figure layer may record its scene's owner ("scene_owner"), which a reader of 31 refuses as an
// unknown keyword; a 31 reader refuses 32 as made by a newer version. Every older version reads.
inline constexpr int gProjFileVersion = 32;

class QuroGlobals {
public:
    QuroGlobals() {}

    // Interpolation mode (0 ... 8, see InterpSetting) of keys created by setting a value, and the mode
    // the interpolation queries report for a frame without a key. 1 (smooth) until the preferences
    // replace it.
    static int32_t DefaultInterp;
    // Curve interpretation of new meshes: 0 legacy, 1 newer.
    static int32_t CurveInterpretation;
    // Names shapes and bones added without a name by their number.
    static bool AutoNaming;
    // The shape whose own style gives new shapes their properties, or null; borrowed.
    static M_Shape* NewShapeProperties;
    // Default fill (white) and line (black) colours of new shapes, opaque.
    static rgb_color FillCol;
    static rgb_color LineCol;
    // Editing-view colours: unselected points, curves and bones; selected elements; elements of
    // layers other than the current one.
    static rgb_color ElemCol;
    static rgb_color SelCol;
    static rgb_color InacCol;
    // The loaded brushes (M_Brush*); borrowed. Brushes() runs the loader SetBrushLoader set the first
    // time any thread asks, so a run that draws no brush reads no brush file; BrushList is the list
    // itself, for its owner and for tests.
    static RV_ArrayList BrushList;
    static const RV_ArrayList& Brushes();
    static void SetBrushLoader(void (*loader)());  // arms it again; null: no loading
    // Display-quality bits of the editing view (0x002 paths ... 0x400 shape effects; see QuroLayer).
    static int32_t QualityFlags;

    // ---- The rest of the application-wide settings: given their defaults by the application
    // object, read from the user preferences at start-up and written back at quit ----

    static rgb_color BackCol;          // editing view and preview background
    static int32_t PreferredFormat;    // export windows' output format index
    static bool AutoLockKeys;          // bone layers lock keys automatically
    static bool ScaleCompensation;     // of new layers
    static bool GapFilling;            // of new vector layers; forced off at every start
    static int32_t ImageSamplingMode;  // of new image layers
    static bool ConstructionCurvesOn;  // of new vector layers
    static bool InlineLayerNaming;     // new layers are named in place in the layers palette
    static bool ZoomBox;               // the editing view zooms by a dragged box
    static bool UseMasterAnimChannel;  // the timeline shows the master channel
    static bool MarkZero;              // the editing view marks frame 0
    static bool DisableDrawingToolsNonZero;
    static bool DisableAudioFeedback;  // scripts' click sounds off
    static bool UseSMPTE;              // time code in the timeline and frame field
    static bool UseDegreesInTimeline;  // motion graph angles in degrees
    // Insert Text dialog: font index, text, fill, stroke, one fill for all letters, centred.
    static int32_t InsertText_Font;
    static RV_String InsertText_Text;
    static RV_String InsertText_FontName;  // the chosen font's name as listed; not stored
    static bool InsertText_Fill;
    static bool InsertText_Stroke;
    static bool InsertText_OneFill;
    static bool InsertText_CenterH;
    // Document opened at start-up: "Startup" the built-in one, empty none, else a path.
    static RV_String StartupFile;
    static bool AutoSave;  // periodic autosave
    // Settings of new documents: pixels, frames per second, frames, colour, depth of field
    // (distance and range in world units), 3D, sorting, noise grain and render styles.
    static int32_t ProjWidth;
    static int32_t ProjHeight;
    static float ProjFPS;
    static int32_t ProjStart;
    static int32_t ProjEnd;
    static rgb_color ProjBackCol;
    static bool ProjDofEnabled;
    static float ProjDofDistance;
    static float ProjDofRange;
    static float ProjDofBlur;
    static bool ProjEnable3D;
    static bool ProjDepthSort;
    static bool ProjDistanceSort;
    static int32_t ProjNoise;
    static int32_t ProjRenderStyleFill;
    static int32_t ProjRenderStyleLine;
    static int32_t ProjRenderStyleLayer;
    static float CharWizLineWidth;  // character wizard line width
    static bool TopStatusBar;       // status bar above the editing views
    static bool BeginnerMode;       // tools palette's beginner mode
    static bool UseKorvuLibrary;    // web-view content library (else the folder view)
    static RV_String KorvuAppDir;   // the figure engine's application folder; empty: our own
    // Texts that, found in the application folder's path, name editions the engine cannot drive;
    // empty entries match nothing.
    static RV_String KorvuUnsupportedEditions[2];
    static bool KorvuBigBangWarning;  // the alert about an engine that failed to start was shown
    // KorvuAppDir, or without one the "3d" folder of the application's shared data (the folder
    // that holds "Runtime" and "StringTables.xml").
    static RV_Path KorvuAppFolder();
    static RV_String PreviousExportedMovie;  // the movie exported last; empty when gone
    // Video-sharing account: kept in the credential store, never in the preference file.
    static RV_String YouTubeUsername;
    static RV_String YouTubePassword;
    static bool YouTubePrivateUploads;
    static bool WelcomeScreen;  // welcome screen at start-up

    // Not stored: every start begins with these.
    static bool NTSCSafe;       // editing view shows video-safe colours
    static bool HideOffscreen;  // editing view hides what lies outside the frame
    static bool GridOn;
    static bool GridSnapping;
    static int32_t GridSize;    // pixels
    static bool FrameSkipping;  // playback may skip frames
    static bool MuteSoundtrack;
    static bool RescaleSoundtrack;
    static bool HideControlledBones;

    // The editing cursors (hot spot 7, 7), made by the application when it opens its window;
    // owned by the application object, null without a window.
    static RV_Cursor* Curs_crosshair;
    static RV_Cursor* Curs_resize;
    static RV_Cursor* Curs_hresize;
    static RV_Cursor* Curs_vresize;
};
