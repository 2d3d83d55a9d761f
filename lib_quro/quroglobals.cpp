/*
 * Gives the settings their storage and starting values; other code reads and writes them directly
 * as plain variables, with no lock and no change notice. The brushes are the exception:
 * SetBrushLoader stores a loading function, and the first call to Brushes runs it under a mutex
 * before handing out BrushList. KorvuAppFolder also computes its answer, from one of the settings
 * or else from the application's data folder.
 */
#include "lib_quro/quroglobals.h"

#include "lib_quro/qurolayer.h"
#include "rv_platform/rv_app.h"

#include <mutex>
#include <string>

int32_t QuroGlobals::DefaultInterp = 1;
int32_t QuroGlobals::CurveInterpretation = 1;
bool QuroGlobals::AutoNaming = false;
M_Shape* QuroGlobals::NewShapeProperties = nullptr;
rgb_color QuroGlobals::FillCol = {255, 255, 255, 255};
rgb_color QuroGlobals::LineCol = {0, 0, 0, 255};
rgb_color QuroGlobals::ElemCol = {51, 102, 102, 255};
rgb_color QuroGlobals::SelCol = {255, 0, 0, 255};
rgb_color QuroGlobals::InacCol = {203, 152, 152, 255};
RV_ArrayList QuroGlobals::BrushList;

namespace {

// Covers the loader and its flag, so that two render threads asking at once cannot both start
// loading, and the second waits until the first has finished.
std::mutex gBrushMutex;
void (*gBrushLoader)() = nullptr;  // guarded by gBrushMutex
bool gBrushesAsked = false;        // guarded by gBrushMutex

}  // namespace

const RV_ArrayList& QuroGlobals::Brushes()
{
    std::lock_guard<std::mutex> lock(gBrushMutex);
    if (!gBrushesAsked) {
        // Set before the loader runs, so a loader that finds nothing is not tried again on every
        // call.
        gBrushesAsked = true;
        // The loader runs with the mutex held, and std::mutex is not recursive: it must fill
        // BrushList directly and must not call Brushes or SetBrushLoader.
        if (gBrushLoader)
            gBrushLoader();
    }
    return BrushList;
}

void QuroGlobals::SetBrushLoader(void (*loader)())
{
    std::lock_guard<std::mutex> lock(gBrushMutex);
    gBrushLoader = loader;
    // BrushList itself is not emptied here, so a new loader meets whatever an earlier one left in
    // it.
    gBrushesAsked = false;
}
// A mask over the layers' own flags: QuroLayer::ConstructionCurvesOn, for one, gives up when the
// bit is missing here, whatever the layer says.
int32_t QuroGlobals::QualityFlags = QuroLayer::QUALITY_EDITING_START;

// The application-wide settings start at the application's defaults, so that code running without
// the application object (tests, tools) sees the same values.
rgb_color QuroGlobals::BackCol = {241, 242, 228, 255};
int32_t QuroGlobals::PreferredFormat = 5;
bool QuroGlobals::AutoLockKeys = true;
bool QuroGlobals::ScaleCompensation = true;
bool QuroGlobals::GapFilling = false;
int32_t QuroGlobals::ImageSamplingMode = 1;
bool QuroGlobals::ConstructionCurvesOn = false;
bool QuroGlobals::InlineLayerNaming = true;
bool QuroGlobals::ZoomBox = false;
bool QuroGlobals::UseMasterAnimChannel = false;
bool QuroGlobals::MarkZero = false;
bool QuroGlobals::DisableDrawingToolsNonZero = true;
bool QuroGlobals::DisableAudioFeedback = false;
bool QuroGlobals::UseSMPTE = false;
bool QuroGlobals::UseDegreesInTimeline = false;
int32_t QuroGlobals::InsertText_Font = 0;
RV_String QuroGlobals::InsertText_Text("Text");
RV_String QuroGlobals::InsertText_FontName;
bool QuroGlobals::InsertText_Fill = true;
bool QuroGlobals::InsertText_Stroke = false;
bool QuroGlobals::InsertText_OneFill = true;
bool QuroGlobals::InsertText_CenterH = true;
RV_String QuroGlobals::StartupFile("Startup");
bool QuroGlobals::AutoSave = true;
int32_t QuroGlobals::ProjWidth = 872;
int32_t QuroGlobals::ProjHeight = 486;
float QuroGlobals::ProjFPS = 24.0f;
int32_t QuroGlobals::ProjStart = 1;
// With both ends counted, frames 1 to 240 at 24 frames per second make ten seconds.
int32_t QuroGlobals::ProjEnd = 240;
rgb_color QuroGlobals::ProjBackCol = {234, 234, 234, 255};
bool QuroGlobals::ProjDofEnabled = false;
float QuroGlobals::ProjDofDistance = 2.0f;
float QuroGlobals::ProjDofRange = 1.0f;
float QuroGlobals::ProjDofBlur = 0.05f;
bool QuroGlobals::ProjEnable3D = true;
bool QuroGlobals::ProjDepthSort = false;
bool QuroGlobals::ProjDistanceSort = false;
int32_t QuroGlobals::ProjNoise = 0;
int32_t QuroGlobals::ProjRenderStyleFill = 0;
int32_t QuroGlobals::ProjRenderStyleLine = 0;
int32_t QuroGlobals::ProjRenderStyleLayer = 0;
float QuroGlobals::CharWizLineWidth = 1.0f;
bool QuroGlobals::TopStatusBar = true;
bool QuroGlobals::BeginnerMode = false;
bool QuroGlobals::UseKorvuLibrary = true;
RV_String QuroGlobals::KorvuAppDir("");
RV_String QuroGlobals::KorvuUnsupportedEditions[2];
bool QuroGlobals::KorvuBigBangWarning = false;

RV_Path QuroGlobals::KorvuAppFolder()
{
    // An explicit folder is returned as it stands, with no check that it exists.
    if (!KorvuAppDir.IsEmpty())
        return RV_Path(KorvuAppDir);
    const RV_Path shared = RV_App::AppDir();
    // Stops an unknown data folder from turning into "/3d" at the root of the disk; a folder
    // "/opt/app" gives "/opt/app/3d".
    if (shared.IsEmpty())
        return RV_Path();
    return RV_Path((std::string(static_cast<const char*>(shared)) + "/3d").c_str());
}
RV_String QuroGlobals::PreviousExportedMovie;
RV_String QuroGlobals::YouTubeUsername;
RV_String QuroGlobals::YouTubePassword;
bool QuroGlobals::YouTubePrivateUploads = false;
bool QuroGlobals::WelcomeScreen = true;

bool QuroGlobals::NTSCSafe = false;
bool QuroGlobals::HideOffscreen = false;
bool QuroGlobals::GridOn = false;
bool QuroGlobals::GridSnapping = true;
int32_t QuroGlobals::GridSize = 20;
bool QuroGlobals::FrameSkipping = true;
bool QuroGlobals::MuteSoundtrack = false;
bool QuroGlobals::RescaleSoundtrack = false;
bool QuroGlobals::HideControlledBones = false;

RV_Cursor* QuroGlobals::Curs_crosshair = nullptr;
RV_Cursor* QuroGlobals::Curs_resize = nullptr;
RV_Cursor* QuroGlobals::Curs_hresize = nullptr;
RV_Cursor* QuroGlobals::Curs_vresize = nullptr;
