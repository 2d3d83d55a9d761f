/*
 * Builds the fixed parts of the main window's layer and provides the small operations that redraw,
 * present and delete its views. The constructor works from the top down, because each bar is
 * placed from the frame of one made earlier: menus, top bar, status bar, then the control bar,
 * which BuildControlBar fills from the right edge inwards. Controls are handed to their bar with
 * AddChild, while the members keep plain pointers for later use. Construction ends in the state
 * without a document, with a single viewport selected but no view made yet.
 */
#include "src/mainlayer.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_font.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupdialog.h"
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_toolbar.h"
#include "src/ctrlview.h"
#include "src/displaypopup.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"

#include <string>

namespace {

// The regular font's line-to-line height, 0 without the font.
int RegularLine()
{
    // The font may be missing, and heights derived from this are then 0 as well.
    return RV_App::gRegularFont ? RV_App::gRegularFont->LineToLineHeight() : 0;
}

// The playback buttons of the control bar, left to right.
struct MainlayerButtonSpec {
    const char* image;
    const char* tip;
    int code;
};
// BuildControlBar pairs these rows by index with its list of button members, so both must keep the
// same order and length.
const MainlayerButtonSpec kPlaybackButtons[7] = {
    {"prev_key", "/Controls/Playback/PreviousKeyframe=Previous Keyframe", kPrevKeyframeMsg},
    {"rewind", "/Controls/Playback/Rewind=Rewind", kRewindMsg},
    {"step_back", "/Controls/Playback/StepBack=Step Back", kStepBackMsg},
    {"play", "/Controls/Playback/PlayStop=Play/Stop", kPlayStopMsg},
    {"step_forward", "/Controls/Playback/StepForward=Step Forward", kStepForwardMsg},
    {"forward", "/Controls/Playback/JumpToEnd=Jump To End", kJumpToEndMsg},
    {"next_key", "/Controls/Playback/NextKeyframe=Next Keyframe", kNextKeyframeMsg},
};

// Indexed by the offset from kSingleViewMsg, so the order must follow the message codes.
const char* const kViewportTips[4] = {
    "/Windows/MainLayer/SingleView=Single view", "/Windows/MainLayer/SideBySideView=Side-by-side",
    "/Windows/MainLayer/OverUnderView=Over-under", "/Windows/MainLayer/FourWayView=Four-way"};

RV_Button* ImageButton(const char* image, const char* tip, int code)
{
    return new RV_Button(QuroResourceImage(image), QuroAppString(tip), false, code, false, 3);
}

// A frame field wide enough for an SMPTE time.
RV_TextControl* NewFrameField(int code)
{
    RV_Font* font = RV_App::gRegularFont;
    // The widest text expected plus 8 pixels of room: a text 60 wide gives a field of 68, and
    // without a font the field is 74.
    const int width = (font ? font->StringWidth("00:00:00:00") : 66) + 8;
    RV_TextControl* field = new RV_TextControl(width, "", code, FIELD_TEXT, 3);
    field->SetExemptFromNativeControls(true);
    // A click in the field and a number typed go to that frame, not to the number appended.
    field->SetSelectAllOnPress(true);
    return field;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

MainLayer::MainLayer(RV_Rect bounds)
    : RV_Layer(15),
      fDoc(nullptr),
      fUsesPhysics(false),
      fEndFrame(1),
      fMenuBar(nullptr),
      fRecentMenu(nullptr),
      fStatusBar(nullptr),
      fControlBar(nullptr),
      fLibraryButton(nullptr),
      fWizardButton(nullptr),
      fDisplayQualityButton(nullptr),
      fPathsCheckBox(nullptr),
      fPathsPicture(nullptr),
      fViewportBar(nullptr),
      fPlaybackControls(nullptr),
      fPrevKeyButton(nullptr),
      fRewindButton(nullptr),
      fStepBackButton(nullptr),
      fPlayButton(nullptr),
      fStepForwardButton(nullptr),
      fForwardButton(nullptr),
      fNextKeyButton(nullptr),
      fMuteButton(nullptr),
      fFrameField(nullptr),
      fEndFrameField(nullptr),
      fToolOptionsBar(nullptr),
      fViewportCount(1),
      fViews{},
      fCurView(nullptr),
      fCurTool(nullptr),
      fDragging(false),
      fDragMode(0),
      fSWFOptimized(false),
      fSpaceTap(false),
      fPlaying(false),
      fLastFrame(0),
      fMeasuredFps(24),
      fCursorSet(false)
{
    // Size and position come first, since BuildControlBar reads its width back from Shape().
    SetShape(bounds.Width(), bounds.Height());
    fFrame.OffsetTo(bounds.left, bounds.top);
    const int width = bounds.Width();
    const int height = bounds.Height();

    // Must run before the top bar is made, which hangs from the bottom of fMenuBar; the pointer is
    // null until then.
    BuildMenus();

    // Top bar under the menu bar, with the Library and Character Wizard buttons at its right end.
    fToolOptionsBar = new CtrlView(true, 7, true);
    fToolOptionsBar->SetShape(width, RV_Button::WidgetHeight() + 8);
    fToolOptionsBar->SetLocation(0, fMenuBar->Frame().bottom + 1);
    AddChild(fToolOptionsBar);
    const int barHeight = fToolOptionsBar->Shape().y;
    fLibraryButton =
        new RV_Button(QuroAppString("/Windows/MainLayer/Library=Library"), kLibraryWindowMsg, 0, false, 6);
    fWizardButton = new RV_Button(QuroAppString("/Windows/MainLayer/CharacterWizard=Character Wizard"),
                                  kCharacterWizardMsg, 0, false, 6);
    const RV_Point library = fLibraryButton->Shape();
    const RV_Point wizard = fWizardButton->Shape();
    // Placed from the right edge inwards, so the wizard button needs the library button's final
    // frame. In a layer 1000 wide with buttons 80 and 120 wide, the library button starts at 911
    // and the wizard button at 783.
    fLibraryButton->SetLocation(width - 1 - library.x - 8, barHeight / 2 - library.y / 2);
    fWizardButton->SetLocation(fLibraryButton->Frame().left - 8 - wizard.x, barHeight / 2 - wizard.y / 2);
    fToolOptionsBar->AddChild(fLibraryButton);
    fToolOptionsBar->AddChild(fWizardButton);

    // Status bar, on top below the top bar or at the foot of the layer.
    const int R = RegularLine();
    // Five quarters of the line height in whole pixels, the quarter rounded down: 16 gives 20, 18
    // gives 22.
    const int statusHeight = R + (R >> 2);
    const bool onTop = QuroGlobals::TopStatusBar;
    const int statusTop = onTop ? fToolOptionsBar->Frame().bottom + 1 : height - statusHeight;
    // Rectangles include their last pixel, hence the two subtractions of 1: a bar 20 high at the
    // foot of a layer 800 high covers rows 780 to 799.
    fStatusBar = new StatusBar(RV_Rect(0, statusTop, width - 1, statusTop + statusHeight - 1), !onTop);
    AddChild(fStatusBar);

    // Needs the status bar in place, because the control bar sits on BottomEdge(), which is the
    // status bar's top when that bar is at the foot.
    BuildControlBar();
    // Comes last because it disables controls that must exist by then. It gives a new layer the
    // same state as one whose document was closed.
    OnFileClose();
}

void MainLayer::BuildControlBar()
{
    const int width = Shape().x;
    fControlBar = new CtrlView(false, 13, false);
    fControlBar->SetShape(width, RV_PopupDialog::WidgetHeight() + 4);
    const int barHeight = fControlBar->Shape().y;
    // Sits directly above the bottom edge. The bar's height was set just before and is read back
    // from its shape.
    fControlBar->SetLocation(0, BottomEdge() - barHeight);
    AddChild(fControlBar);

    fDisplayQualityButton = new RV_PopupDialog(
        QuroAppString("/Windows/MainLayer/DisplayQuality=Display Quality"), false, 0, 0, 6);
    // Flush with the right edge. The paths box and the viewport bar are placed from here
    // leftwards, so widening this button moves them both.
    fDisplayQualityButton->SetLocation(width - fDisplayQualityButton->Shape().x, 3);
    // The button owns the popup from here on, so it must not be deleted elsewhere.
    fDisplayQualityButton->SetDialog(new DisplayPopup(this));
    fControlBar->AddChild(fDisplayQualityButton);

    fPathsCheckBox = new RV_CheckBox("", kPathsBoxMsg, 6);
    fPathsPicture = new RV_StaticPicture(QuroResourceImage("paths"), "", 6);
    const RV_Point box = fPathsCheckBox->Shape();
    const RV_Point picture = fPathsPicture->Shape();
    // Leaves 4 pixels between the picture and the quality button. With the button at 900, a box 16
    // wide and a picture 20 wide, the box starts at 860 and the picture covers 876 to 895.
    const int boxLeft = fDisplayQualityButton->Frame().left - (box.x + picture.x + 4);
    fPathsCheckBox->SetLocation(boxLeft, 3);
    // No view exists yet, so the box starts from the application's flags and not from those of a
    // view.
    fPathsCheckBox->SetValue((QuroGlobals::QualityFlags & QuroLayer::QUALITY_PATHS) != 0);
    fPathsPicture->SetLocation(boxLeft + box.x, barHeight / 2 - picture.y / 2 + 1);
    fControlBar->AddChild(fPathsCheckBox);
    fControlBar->AddChild(fPathsPicture);

    fViewportBar = new RV_ToolBar(
        QuroResourceImage("tools_viewports"), QuroResourceImage("tools_viewports_down"),
        QuroResourceImage("tools_viewports_disabled"), QuroResourceImage("tools_viewports_over"), 6);
    fViewportBar->SetButtonRange(4, 1);
    // The codes are counted up from kSingleViewMsg, so the four viewport messages must stay
    // consecutive and in the order of kViewportTips.
    for (int i = 0; i < 4; ++i)
        fViewportBar->SetButtonInfo(i, 0, kSingleViewMsg + i, QuroAppString(kViewportTips[i]),
                                    RV_ToolBar::kRadio);
    // Agrees with fViewportCount, which the constructor set to 1.
    fViewportBar->SetButton(kSingleViewMsg, true);
    const RV_Point viewports = fViewportBar->Shape();
    fViewportBar->SetLocation(boxLeft - viewports.x - 8, barHeight / 2 - viewports.y / 2);
    fControlBar->AddChild(fViewportBar);

    fPlaybackControls = new RV_LayoutView(0, 1, RV_Point(0, 0), 3);
    // Addresses of the members, so the loop can fill each one while adding the buttons in the
    // order of kPlaybackButtons, left to right.
    RV_Button** buttons[7] = {&fPrevKeyButton,     &fRewindButton,  &fStepBackButton, &fPlayButton,
                              &fStepForwardButton, &fForwardButton, &fNextKeyButton};
    for (int i = 0; i < 7; ++i) {
        *buttons[i] =
            ImageButton(kPlaybackButtons[i].image, kPlaybackButtons[i].tip, kPlaybackButtons[i].code);
        fPlaybackControls->AddChild(*buttons[i], ALIGN_CENTER, 0);
    }
    fPlaybackControls->AddPadding(8);
    fPlaybackControls->AddChild(new RV_StaticText(QuroAppString("/Controls/Playback/Frame=Frame"), 0, 3),
                                ALIGN_CENTER, 0);
    // The two fields look the same but send different codes: this one the current frame, the one
    // after "of" the end frame.
    fFrameField = NewFrameField(kCurrentFrameFieldMsg);
    fPlaybackControls->AddChild(fFrameField, ALIGN_CENTER, 0);
    fPlaybackControls->AddPadding(2);
    fPlaybackControls->AddChild(new RV_StaticText(QuroAppString("/Controls/Playback/Of=of"), 0, 3),
                                ALIGN_CENTER, 0);
    fEndFrameField = NewFrameField(kEndFrameFieldMsg);
    fPlaybackControls->AddChild(fEndFrameField, ALIGN_CENTER, 0);
    fPlaybackControls->AddPadding(8);
    fMuteButton = ImageButton("nomute", "/Controls/Playback/Mute=Mute", kMuteAudioMsg);
    fPlaybackControls->AddChild(fMuteButton, ALIGN_CENTER, 0);
    // The layout must be done before the height is read below, and after the last child was added,
    // or the mute button would not be counted.
    fPlaybackControls->DoLayout();
    fControlBar->AddChild(fPlaybackControls);
    // Centred in height, one pixel low: a bar 30 high and controls 24 high give 4. The left
    // position is just a starting place, as the controls are centred again when the layout
    // changes.
    fPlaybackControls->SetLocation(1, barHeight / 2 - fPlaybackControls->Shape().y / 2 + 1);
}

// Nothing is deleted by hand: bars, controls and views belong to the view tree, the mixer to its
// smart pointer, and the document, tool and palettes are borrowed.
MainLayer::~MainLayer() = default;

void MainLayer::RedrawEditViews()
{
    // Goes through all four slots whatever the viewport count is, as unused ones are null.
    for (QuroView* view : fViews) {
        if (view)
            view->DrawMe();
    }
}

void MainLayer::PresentNow()
{
    // Does nothing while the layer is in no window, or while the window has no platform window
    // behind it.
    if (RV_Wnd* wnd = Window()) {
        if (RVi_PlatformWindow* platform = wnd->PlatformWindow())
            platform->PresentNow();
    }
}

void MainLayer::DeleteViews()
{
    // Taken by reference, so that setting view to null empties the slot itself and not a copy.
    for (QuroView*& view : fViews) {
        if (!view)
            continue;
        // Taken out of the tree before it is deleted, so the layer is not left with a child that
        // no longer exists.
        RemoveChild(view);
        delete view;
        view = nullptr;
    }
    // It pointed at one of the views just deleted. fViewportCount is left as it was.
    fCurView = nullptr;
}
