/*
 * Builds the Timeline palette and keeps tables, by row and displayed frame, of the keys in the
 * selected layer's channels. UpdatePalette asks the layer for its channels and UpdateChannel turns
 * their keys into marks, interpolation values and extents; row visibility and picking work from
 * the results. ExpandFrameList lengthens the tables together, so one capacity bounds them all.
 * SetFrame passes a new frame to the document, scrolls the strip and redraws, in part during
 * playback. The play range, onion skins and channel switches are globals, outside any one palette
 * object.
 */
#include "src/timelinewnd.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/audiolayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingwnd.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupdialog.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_tabbar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_tooltip.h"
#include "src/onionpopup.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/timelinewnd_round.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

// -1 in both is the reset state. The constructor, the destructor and SetDoc without a document
// restore it, so a range does not outlast its palette.
int gPlayStart = -1;
int gPlayEnd = -1;
bool gOnionsEnabled = false;
bool gOnionRelative = false;
bool gOnionSelLayer = false;
// The large negative number marks a free slot; it has to match kFreeSlotValue, which ResetOnions
// writes.
int gOnionFrame[kOnionSlots] = {-100000, -100000, -100000, -100000, -100000, -100000, -100000, -100000};
int gMaxOnions = kOnionSlots;
bool gChannelOn[150];
// Set once the switches are loaded, so a palette opened later in the same process keeps the values
// in memory instead of reading the preferences again.
bool gChannelOnInit = false;

namespace {

constexpr int kFreeSlotValue = -100000;

using timelinewnd_detail::RoundHalfAway;

// Channel ids whose selected-elements row follows at id + 1.
bool HasSelectionTwin(int id)
{
    static constexpr int kTwins[] = {10030, 10032, 10034, 10036, 10038, 10040, 10042, 10044,
                                     10050, 10052, 10054, 10056, 10058, 10060, 10090};
    return std::find(std::begin(kTwins), std::end(kTwins), id) != std::end(kTwins);
}

// Channel ids switched off in the timeline settings until the preferences say otherwise.
bool OffByDefault(int index)
{
    return (index >= 3 && index <= 7) || (index >= 13 && index <= 18) || (index >= 32 && index <= 39) ||
           (index >= 54 && index <= 59) || index == 102 || index == 103;
}

// The constructor reads and the destructor writes under this name, for example channel_on_12.
// Another format would lose the switches already stored.
void ChannelKey(int index, char* key, size_t size)
{
    snprintf(key, size, "channel_on_%d", index);
}

void ResetOnions()
{
    gOnionsEnabled = false;
    gOnionRelative = false;
    gOnionSelLayer = false;
    for (int& frame : gOnionFrame)
        frame = kFreeSlotValue;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

TimelineWnd::TimelineWnd(RV_Wnd* owner, QuroDoc* doc)
    : RV_DockingView(QuroAppString("/Windows/Timeline/Title=Timeline"), RV_Rect(32, 450, 287, 680), true, 5,
                     owner, "TimelineWnd"),
      fOwnerWnd(owner),
      fDoc(doc),
      fFrame(0),
      fPrevFrame(-1),
      fEndFrame(0),
      fMode(kChannelsMode),
      fModeTabs(nullptr),
      fDeleteButton(nullptr),
      fCopyButton(nullptr),
      fPasteButton(nullptr),
      fOnionButton(nullptr),
      fRestartAudioButton(nullptr),
      fAudioLevelButton(nullptr),
      fTrackVideoButton(nullptr),
      fGraphScaleField(nullptr),
      fGraphCenterField(nullptr),
      fAutoZoomButton(nullptr),
      fZoomOutButton(nullptr),
      fZoomInButton(nullptr),
      fFrameScroll(nullptr),
      fRowScroll(nullptr),
      fScrollBarSize(RV_ScrollBar::WidgetHeight()),
      fToolbarHeight(RV_BaseWidget::BaseWidgetHeight() + 2),
      fRulerHeight(RV_BaseWidget::RegularFontHeight() + RV_BaseWidget::RegularFontHeight() / 2),
      fOnionStripHeight(16),
      fHeaderHeight(RV_BaseWidget::RegularFontHeight() + 2),
      fFrameWidth(8),
      fLayerRowHeight(32),
      fSeqRowCount(0),
      fRowCount(0),
      fFrameCapacity(kFirstCapacity),
      fHasWaveform(false),
      fGraphActiveID(-1),
      fGraphScale(6),
      fGraphCenter(0),
      fMouseDown(false),
      fScrubbing(false),
      fShiftingLayer(false),
      fDraggingOnion(false),
      fOnionIndex(0),
      fBandSelecting(false),
      fDraggingKeys(false),
      fScalingKeys(false),
      fScalePivot(0),
      fScaleHandle(0),
      fGraphComponentX(true),
      fGraphComponentZ(false),
      fDraggingCycle(false),
      fCycleKeyFrame(0),
      fDraggingLayer(false),
      fLayerUndoPending(false),
      fDragLayer(nullptr),
      fKeyUndoPending(false),
      fDragFrame(1),
      fDownFrame(0),
      fMenuRow(-1),
      fMenuFrame(0),
      fRowScrollOffset(0)
{
    LoadKeyImages();
    ResetOnions();
    // The tables get their full length before BuildWidgets, which can already lengthen them
    // through VisibleFrameRange.
    for (int i = 0; i < kMaxRows; ++i) {
        fKeyMarks[i].assign(fFrameCapacity, 0);
        fKeyExtent[i].assign(fFrameCapacity, 0);
        fKeyInterp[i].assign(fFrameCapacity, kNoInterp);
        fRowKeyCount[i] = 0;
        fSelCount[i] = 0;
    }
    fWaveform.assign(fFrameCapacity, -1.0f);
    BuildWidgets();
    FillGraphTable();
    gPlayStart = -1;
    gPlayEnd = -1;
    if (!gChannelOnInit) {
        RV_Message* prefs = RV_App::gApp ? RV_App::gApp->Prefs() : nullptr;
        // The default goes in before the preference is asked for, and it stands when there are no
        // preferences at all.
        for (int i = 0; i < kMaxRows; ++i) {
            gChannelOn[i] = !OffByDefault(i);
            char key[32];
            ChannelKey(i, key, sizeof key);
            if (prefs)
                prefs->Get(key, &gChannelOn[i]);
        }
        gChannelOnInit = true;
    }
    UpdatePalette(false);
    SetDoc(doc);
}

TimelineWnd::~TimelineWnd()
{
    if (RV_Message* prefs = RV_App::gApp ? RV_App::gApp->Prefs() : nullptr) {
        for (int i = 0; i < kMaxRows; ++i) {
            char key[32];
            ChannelKey(i, key, sizeof key);
            prefs->Set(key, gChannelOn[i]);
        }
    }
    // The unique_ptr members delete these views before the base class destructor runs, so the base
    // must not still list them as children.
    for (RV_LayoutView* tools : {fAudioTools.get(), fGraphTools.get()}) {
        if (tools && tools->Parent() == this)
            RemoveChild(tools);
    }
    gPlayStart = -1;
    gPlayEnd = -1;
}

// Places the toolbar from left to right, each widget measured from the frame of the one before, so
// the order of the calls is the order on screen. The scroll bars come late; VisibleFrameRange and
// FixupScrollbars cope with their absence until then.
void TimelineWnd::BuildWidgets()
{
    const RV_Rect b = Bounds();
    const RV_Rect toolbar = ToolbarRect();

    fModeTabs = new RV_TabBar(kModeTabsCode, FOLLOW_LEFT | FOLLOW_TOP);
    fModeTabs->AddTab(QuroAppString("/Windows/Timeline/Channels=Channels"));
    fModeTabs->AddTab(QuroAppString("/Windows/Timeline/Sequencer=Sequencer"));
    fModeTabs->AddTab(QuroAppString("/Windows/Timeline/MotionGraph=Motion Graph"));
    fModeTabs->DoLayout();
    // Rectangles include their last pixel, hence the + 1: with the toolbar's bottom at 21 and tabs
    // 20 high, the top is 2 and the tabs cover 2 to 21.
    fModeTabs->SetLocation(b.left + kNameColumn + 2, toolbar.bottom - fModeTabs->Shape().y + 1);
    AddChild(fModeTabs);

    int x = fModeTabs->Frame().right + 1 + 32;
    // Holds x by reference, so each call moves the next widget to 4 pixels past this one.
    auto place = [this, &x, b](RV_View* view) {
        view->SetLocation(x, b.top + 1);
        AddChild(view);
        x = view->Frame().right + 1 + 4;
    };
    fDeleteButton = new RV_ShortButton(QuroAppString("/Windows/Timeline/Delete=Delete"), kClearMsg, 0, 3);
    place(fDeleteButton);
    fCopyButton = new RV_ShortButton(QuroAppString("/Windows/Timeline/Copy=Copy"), kCopyMsg, 0, 3);
    place(fCopyButton);
    fPasteButton = new RV_ShortButton(QuroAppString("/Windows/Timeline/Paste=Paste"), kPasteMsg, 0, 3);
    place(fPasteButton);
    fOnionButton =
        new RV_PopupDialog(QuroAppString("/Windows/Timeline/Onionskins=Onionskins"), false, 0, 0, 3);
    fOnionButton->SetDialog(new OnionPopup(this));
    place(fOnionButton);
    // The audio and the graph tools are laid out at this same position. Neither is added as a
    // child here, which is why the destructor checks their parent before removing them.
    const int toolsX = fOnionButton->Frame().right + 1 + 4 + 28;

    fAudioTools = std::make_unique<RV_LayoutView>(0, 4, RV_Point(0, 0), 3);
    fRestartAudioButton = new RV_ShortButton(QuroAppString("/Windows/Timeline/RestartAudio=Restart Audio"),
                                             kRestartAudioTrackMsg, 0, 3);
    fAudioLevelButton =
        new RV_ShortButton(QuroAppString("/Windows/Timeline/AudioLevel=Audio Level"), kAudioLevelMsg, 0, 3);
    fTrackVideoButton =
        new RV_ShortButton(QuroAppString("/Windows/Timeline/TrackLayerToVideo=Track Layer To Video..."),
                           kTrackLayerToVideoMsg, 0, 3);
    fAudioTools->AddChild(fRestartAudioButton, 1, 0);
    fAudioTools->AddChild(fAudioLevelButton, 1, 0);
    fAudioTools->AddChild(fTrackVideoButton, 1, 0);
    fAudioTools->DoLayout();
    fAudioTools->SetLocation(toolsX, b.top + 1);

    RV_Font* font = RV_App::gRegularFont;
    // Room for the widest expected number plus 8 pixels; without a font the text is taken to be 36
    // wide.
    const int fieldWidth = (font ? font->StringWidth("000.00") : 36) + 8;
    fGraphTools = std::make_unique<RV_LayoutView>(0, 4, RV_Point(0, 0), 3);
    fGraphTools->AddChild(new RV_StaticText(QuroAppString("/Windows/Timeline/Scale=Scale"), 0, 3), 1, 0);
    fGraphScaleField = new RV_TextControl(fieldWidth, "", kGraphScaleFieldMsg, FIELD_UFLOAT, 3);
    fGraphScaleField->SetWheelInc(0.1f);
    fGraphTools->AddChild(fGraphScaleField, 1, 0);
    fGraphTools->AddChild(new RV_StaticText(QuroAppString("/Windows/Timeline/Center=Center"), 0, 3), 1, 0);
    fGraphCenterField = new RV_TextControl(fieldWidth, "", kGraphCenterFieldMsg, FIELD_FLOAT, 3);
    fGraphCenterField->SetWheelInc(0.1f);
    fGraphTools->AddChild(fGraphCenterField, 1, 0);
    fAutoZoomButton =
        new RV_ShortButton(QuroAppString("/Windows/Timeline/AutoZoom=Auto Zoom"), kAutoZoomMsg, 0, 3);
    fGraphTools->AddChild(fAutoZoomButton, 1, 0);
    fGraphTools->DoLayout();
    fGraphTools->SetLocation(toolsX, b.top + 1);

    // Zoom In is made first because Zoom Out is placed leftwards from its frame.
    fZoomInButton = new RV_Button(fZoomImages[1].Image(), QuroAppString("/Windows/Timeline/ZoomIn=Zoom In"),
                                  false, kZoomInCode, false, FOLLOW_TOP | FOLLOW_RIGHT);
    fZoomInButton->SetLocation(b.right - 2 - fZoomImages[1].Width(), b.top + 1);
    AddChild(fZoomInButton);
    fZoomOutButton =
        new RV_Button(fZoomImages[0].Image(), QuroAppString("/Windows/Timeline/ZoomOut=Zoom Out"), false,
                      kZoomOutCode, false, FOLLOW_TOP | FOLLOW_RIGHT);
    fZoomOutButton->SetLocation(fZoomInButton->Frame().left - 2 - fZoomOutButton->Shape().x, b.top + 1);
    AddChild(fZoomOutButton);

    fFrameScroll = new RV_ScrollBar(b.Width() - kNameColumn - fScrollBarSize, false, kFrameScrollCode,
                                    FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    fFrameScroll->SetLocation(b.left + kNameColumn, b.bottom + 1 - fScrollBarSize);
    AddChild(fFrameScroll);
    int first = 0;
    int last = 0;
    // This may lengthen the tables and so call FixupScrollbars, which returns at once while
    // fRowScroll is still null; the call after both bars exist makes up for it.
    VisibleFrameRange(&first, &last);
    // A page step moves 12 frames less than last - first, so some frames stay in view for
    // orientation: 0 to 30 gives a step of 18. A very narrow strip still moves by 1.
    fFrameScroll->SetStepSize(1, std::max(1, last - first - 12));
    fRowScroll = new RV_ScrollBar(b.Height() - fToolbarHeight - fScrollBarSize, true, kRowScrollCode,
                                  FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    fRowScroll->SetLocation(b.right + 1 - fScrollBarSize, b.top + fToolbarHeight);
    // The row bar counts in pixels, not rows: one row per step and three per page.
    fRowScroll->SetStepSize(kRowHeight, 3 * kRowHeight);
    AddChild(fRowScroll);
    FixupScrollbars();

    fKeyMenu = std::make_unique<RV_Menu>("Keyframes");
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/AddKeyframe=Add Keyframe"), 0, kAddKeyframeMsg, 0);
    fKeyMenu->AddItem("", 0, 0, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/Smooth=Smooth"), 0, kKeySmoothMsg, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/Linear=Linear"), 0, kKeyLinearMsg, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/EaseInOut=Ease In/Out"), 0, kKeyEaseInOutMsg, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/EaseIn=Ease In"), 0, kKeyEaseInMsg, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/EaseOut=Ease Out"), 0, kKeyEaseOutMsg, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/Step=Step"), 0, kKeyStepMsg, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/Noisy=Noisy..."), 0, kKeyNoisyMsg, 0);
    fKeyMenu->AddItem(QuroAppString("/Menus/Keyframe/Cycle=Cycle..."), 0, kKeyCycleMsg, 0);
    fKeyMenu->SetHandler(this);
    fToolTip = std::make_unique<RV_ToolTip>();
    fToolTip->SetShowDelay(0);
}

// Gives the first 44 slots an id and a colour. The array size and the loop below both spell out
// 44, so a new entry has to change both.
void TimelineWnd::FillGraphTable()
{
    struct Entry {
        int id;
        rgb_color color;
    };
    constexpr rgb_color kWhite = RV_ColorOps::White;
    static constexpr Entry kEntries[44] = {
        {10000, {220, 128, 128, 255}},
        {10001, {128, 220, 128, 255}},
        {10002, {220, 220, 0, 255}},
        {10005, {220, 220, 128, 255}},
        {10006, {128, 220, 220, 255}},
        {10007, {220, 0, 128, 255}},
        {10003, {220, 0, 220, 255}},
        {10004, {220, 0, 220, 255}},
        {10008, {0, 128, 220, 255}},
        {10013, {0, 128, 220, 255}},
        {10014, {0, 220, 220, 255}},
        {10015, {220, 220, 128, 255}},
        {10016, kWhite},
        {10017, kWhite},
        {10018, {220, 220, 220, 255}},
        {10012, {220, 220, 220, 255}},
        {10030, kWhite},
        {10031, {220, 0, 220, 255}},
        {10032, {128, 0, 220, 255}},
        {10033, {128, 0, 220, 255}},
        {10034, kWhite},
        {10036, kWhite},
        {10035, kWhite},
        {10037, kWhite},
        {10038, kWhite},
        {10039, {220, 0, 128, 255}},
        {10050, kWhite},
        {10052, kWhite},
        {10054, kWhite},
        {10051, {220, 220, 0, 255}},
        {10053, {128, 0, 220, 255}},
        {10055, {128, 0, 255, 255}},
        {10056, kWhite},
        {10057, kWhite},
        {10058, kWhite},
        {10059, kWhite},
        {10065, {220, 0, 220, 255}},
        {10075, {220, 0, 220, 255}},
        {10081, {220, 220, 0, 255}},
        {10085, {220, 220, 0, 255}},
        {10100, {255, 192, 0, 255}},
        {10101, {0, 255, 192, 255}},
        {10102, {0, 192, 255, 255}},
        {10103, {192, 0, 255, 255}},
    };
    // All slots are reset first, so those past the entries hold default values.
    for (int i = 0; i < kMaxRows; ++i)
        fGraphChannels[i] = GraphChannel();
    for (int i = 0; i < 44; ++i) {
        fGraphChannels[i].id = kEntries[i].id;
        fGraphChannels[i].color = kEntries[i].color;
        // Channels 10000 to 10002 start out shown in the graph, the others hidden.
        fGraphChannels[i].shown = kEntries[i].id <= 10002;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

RV_Rect TimelineWnd::ToolbarRect() const
{
    // The strips below the toolbar are stacked, each taking its top from the one above, so a
    // changed height moves everything under it. With the top at 0, a toolbar of 24 and a ruler of
    // 18, the ruler covers 24 to 41, the onion strip 42 to 57, and the key area starts at 58.
    const RV_Rect b = Bounds();
    return RV_Rect(b.left + kNameColumn, b.top, b.right, b.top + fToolbarHeight - 1);
}

RV_Rect TimelineWnd::TimeRect() const
{
    const RV_Rect b = Bounds();
    const int top = b.top + fToolbarHeight;
    // The right edge stops one pixel short of the row scroll bar, as in KeyframeRect.
    return RV_Rect(b.left + kNameColumn, top, b.right - fScrollBarSize, top + fRulerHeight - 1);
}

RV_Rect TimelineWnd::OnionRect() const
{
    const RV_Rect t = TimeRect();
    return RV_Rect(t.left, t.bottom + 1, t.right, t.bottom + fOnionStripHeight);
}

RV_Rect TimelineWnd::KeyframeRect() const
{
    const RV_Rect b = Bounds();
    return RV_Rect(b.left + kNameColumn, OnionRect().bottom + 1, b.right - fScrollBarSize,
                   b.bottom - fScrollBarSize);
}

RV_Rect TimelineWnd::ChannelRect() const
{
    const RV_Rect b = Bounds();
    // Starts below the header, level with the first row. PickChannel measures rows from this top.
    return RV_Rect(b.left, KeyframeRect().top + fHeaderHeight, b.left + 25, b.bottom - fScrollBarSize);
}

// Both ends are inclusive: 240 pixels at 8 per frame, scrolled to 0, give 0 to 29. This is more
// than a query, since a range past the tables lengthens them and refits the scroll bars.
void TimelineWnd::VisibleFrameRange(int* first, int* last)
{
    *first = fFrameScroll ? fFrameScroll->Value() : 0;
    *last = *first + KeyframeRect().Width() / fFrameWidth - 1;
    if (*last >= fFrameCapacity)
        ExpandFrameList(*last + kGrowMargin);
}

// Rounds down to 8, 4, 2 or 1, so 7 becomes 4. Zero and negative widths become 1, which matters
// because the width is used as a divisor.
void TimelineWnd::SetFrameWidth(int width)
{
    fFrameWidth = width >= 8 ? 8 : width >= 4 ? 4 : width >= 2 ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------
// Picking
// ---------------------------------------------------------------------------------------------

int TimelineWnd::PickFrame(RV_Point p) const
{
    const int first = fFrameScroll ? fFrameScroll->Value() : 0;
    // A frame's line stands one frame width into the strip, and the nearest line wins. With first
    // at 10 and a width of 8, a point 13 pixels past x0 gives 1.625, rounded to 2, so frame 12.
    const int x0 = TimeRect().left + fFrameWidth + 1;
    const int t = first + RoundHalfAway(static_cast<double>(p.x - x0) / fFrameWidth);
    return std::clamp(t, 0, kMaxFrame);
}

// Starts with n as the slot on screen and turns it into a row index on the way down. Each hidden
// row passed adds one; each separator passed takes one off. With row 1 hidden, slot 1 becomes row
// 2.
int TimelineWnd::PickChannel(RV_Point p) const
{
    const int y = p.y + fRowScrollOffset;
    const int top = ChannelRect().top;
    // Floor division: a point above the first row picks nothing.
    int n = y < top ? -1 : (y - top) / kRowHeight;
    if (n < 0)
        return -1;
    for (int i = 0; i < fRowCount && i <= n; ++i) {
        const bool visible = IsChannelVisible(i);
        if (!visible || (fMode == kGraphMode && !fRows[i].showsInGraph)) {
            if (n >= i)
                ++n;
            continue;
        }
        // A separator fills a slot of its own, so a point on it picks nothing. Points further down
        // have that slot taken out of n.
        if (fRows[i].separatorAfter) {
            if (n == i + 1)
                return -1;
            if (i < n)
                --n;
        }
    }
    // n can end past the last row or on a hidden one, so it is checked once more.
    return n < fRowCount && IsChannelVisible(n) ? n : -1;
}

QuroLayer* TimelineWnd::PickLayer(RV_Point p)
{
    if (!fDoc)
        return nullptr;
    // PickSubLayer moves this same point on, so the rows after an expanded group start below its
    // children. Layers are walked from the last index down, and invisible ones take no row.
    RV_Point rowTop(0, KeyframeRect().top + fHeaderHeight);
    for (int i = fDoc->CountLayers() - 1; i >= 0; --i) {
        QuroLayer* layer = fDoc->Layer(i);
        if (!layer || !layer->IsVisible())
            continue;
        if (p.y >= rowTop.y && p.y < rowTop.y + fLayerRowHeight)
            return layer;
        rowTop.y += fLayerRowHeight;
        if (layer->IsGroupType() && static_cast<GroupLayer*>(layer)->IsExpanded()) {
            if (QuroLayer* hit = PickSubLayer(p, layer, &rowTop))
                return hit;
        }
    }
    return nullptr;
}

QuroLayer* TimelineWnd::PickSubLayer(RV_Point p, QuroLayer* group, RV_Point* rowTop)
{
    // The caller must have checked IsGroupType, as the cast does not. On a miss, rowTop is left
    // just below the group's last row, where the caller goes on counting.
    auto* g = static_cast<GroupLayer*>(group);
    const int count = g->CountLayers();
    for (int i = count - 1; i >= 0; --i) {
        // The rows the Sequencer draws: drawing order only under the animated layer order.
        QuroLayer* layer = g->IsLayerOrdered() ? g->LayerByDepth(i) : g->Layer(i);
        if (!layer || !layer->IsVisible())
            continue;
        if (p.y >= rowTop->y && p.y < rowTop->y + fLayerRowHeight)
            return layer;
        rowTop->y += fLayerRowHeight;
        if (layer->IsGroupType() && static_cast<GroupLayer*>(layer)->IsExpanded()) {
            if (QuroLayer* hit = PickSubLayer(p, layer, rowTop))
                return hit;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------------------------

uint8_t TimelineWnd::KeyMark(int row, int frame) const
{
    // Positions outside the tables read as empty, so callers can pass a shifted frame without
    // checking it.
    return row >= 0 && row < kMaxRows && frame >= 0 && frame < fFrameCapacity ? fKeyMarks[row][frame] : 0;
}

uint8_t TimelineWnd::KeyInterp(int row, int frame) const
{
    return row >= 0 && row < kMaxRows && frame >= 0 && frame < fFrameCapacity ? fKeyInterp[row][frame]
                                                                              : kNoInterp;
}

int TimelineWnd::KeyExtent(int row, int frame) const
{
    return row >= 0 && row < kMaxRows && frame >= 0 && frame < fFrameCapacity ? fKeyExtent[row][frame] : 0;
}

void TimelineWnd::SetMarkBits(int row, int frame, uint8_t bits, bool on)
{
    // Unlike MarkKey, this neither lengthens the tables nor counts keys; positions outside are
    // ignored.
    if (row < 0 || row >= kMaxRows || frame < 0 || frame >= fFrameCapacity)
        return;
    if (on)
        fKeyMarks[row][frame] |= bits;
    else
        fKeyMarks[row][frame] &= static_cast<uint8_t>(~bits);
}

// Keeps the bits in mask and drops the others, in all rows and frames. Key counts are not
// adjusted, so a caller that drops key bits has to reset those itself, as UpdatePalette does.
void TimelineWnd::MaskAllMarks(uint8_t mask)
{
    for (auto& marks : fKeyMarks) {
        for (uint8_t& m : marks)
            m &= mask;
    }
}

int TimelineWnd::RowShift(int row) const
{
    // Camera rows do not follow the selected layer's timing offset, so their keys stay at their
    // own frames.
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer || (row >= 0 && row < kMaxRows && IsCameraRow(fRows[row].channelID)))
        return 0;
    return layer->TotalTimingOffset();
}

bool TimelineWnd::IsMasterRow(int row) const
{
    return fRows[row].channelID == kAllChannelsID;
}

AnimChannel* TimelineWnd::RowChannel(int row, int n) const
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    return layer ? layer->Channel(row, n, fDoc) : nullptr;
}

std::vector<AnimChannel*> TimelineWnd::RowChannels(int row) const
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    return layer ? layer->EntryChannels(row, fDoc) : std::vector<AnimChannel*>();
}

void TimelineWnd::MarkKey(int row, int frame)
{
    if (frame < 0)
        return;
    // Lengthens the tables by a margin beyond the frame, so that a run of later keys does not
    // resize them one by one. The row is not checked here and must already be valid.
    if (frame >= fFrameCapacity)
        ExpandFrameList(frame + kGrowMargin);
    // Several channels of a row can have a key on the same frame. Counting it once makes the count
    // one of frames, which IsChannelVisible relies on.
    if (!(fKeyMarks[row][frame] & kKeyBit))
        ++fRowKeyCount[row];
    fKeyMarks[row][frame] |= kKeyBit;
}

bool TimelineWnd::IsChannelVisible(int row) const
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer || row < 0 || row >= kMaxRows)
        return false;
    const QuroLayerChannel& info = fRows[row];
    // In master mode the all-channels row stands alone; otherwise it is the one left out.
    if (QuroGlobals::UseMasterAnimChannel)
        return info.channelID == kAllChannelsID;
    if (info.channelID == kAllChannelsID || info.subChannelCount <= 0)
        return false;
    // The two audio rows are decided by the layer and its data, not by keys, so they come before
    // the key counts.
    if (info.channelID == 10085)
        return layer->IsAudioType() && static_cast<AudioLayer*>(layer)->AudioData() != nullptr;
    if (info.channelID == 10086)
        return layer->LayerType() == QuroLayer::LT_AUDIO;
    if (fRowKeyCount[row] > 1)
        return true;
    // One key alone normally does not show a row. It does when a positive offset moves the layer's
    // start before frame 0, or when the key at channel frame 0 is noisy. That key sits at -offset
    // in the tables: with an offset of -5 it is found at frame 5.
    if (fRowKeyCount[row] == 1) {
        const int offset = IsCameraRow(info.channelID) ? 0 : layer->TotalTimingOffset();
        if (offset > 0)
            return true;
        return KeyInterp(row, -offset) == INTERP_NOISY;
    }
    return false;
}

// Rebuilds the tables from the selected layer. Old marks, counts and interpolation values have to
// go first, because UpdateChannel merges into what it finds. Without a document nothing changes.
void TimelineWnd::UpdatePalette(bool keepSelection)
{
    if (!fDoc)
        return;
    fEndFrame = fDoc->EndFrame();
    QuroLayer* layer = fDoc->SelLayer();

    const bool audio = layer && layer->IsAudioType();
    fRestartAudioButton->Enable(audio && layer->LayerType() == QuroLayer::LT_AUDIO);
    fAudioLevelButton->Enable(audio);
    // Video tracking needs a movie layer with tracking points beside the selected layer: in the
    // same group, or at the top level when it has no group. The layer itself does not count.
    bool trackable = false;
    if (layer) {
        QuroLayer* parent = layer->Parent();
        auto* group = parent && parent->IsGroupType() ? static_cast<GroupLayer*>(parent) : nullptr;
        const int count = group ? group->CountLayers() : fDoc->CountLayers();
        for (int i = 0; i < count && !trackable; ++i) {
            QuroLayer* other = group ? group->Layer(i) : fDoc->Layer(i);
            if (other && other != layer && other->LayerType() == QuroLayer::LT_IMAGE) {
                auto* image = static_cast<ImageLayer*>(other);
                trackable = image->IsMovieLayer() && image->CountTrackingPoints() > 0;
            }
        }
    }
    fTrackVideoButton->Enable(trackable);
    fGraphScaleField->SetValue(fGraphScale);
    // The field shows the centre with its sign reversed, so code that reads the field has to
    // reverse it again.
    fGraphCenterField->SetValue(-fGraphCenter);

    // With keepSelection some mark bits survive the rebuild and the title is left alone. Otherwise
    // every mark goes, and a floating window gets the name of the layer's current pose after its
    // title.
    if (keepSelection) {
        MaskAllMarks(0xe6);
    } else {
        if (RV_DockingWnd* window = FloatingWindow()) {
            RV_String title(QuroAppString("/Windows/Timeline/Title=Timeline"));
            if (layer && layer->CurrentPose() && layer->CurrentPose()[0]) {
                title += " : ";
                title += layer->CurrentPose();
            }
            SetTitle(title);
            (void)window;
        }
        MaskAllMarks(0);
    }
    // Runs over kMaxRows and not fRowCount, since the layer shown before may have had more rows.
    // Extents are left as they are; UpdateChannel writes them together with the cycle and
    // reference bits.
    for (int i = 0; i < kMaxRows; ++i) {
        std::fill(fKeyInterp[i].begin(), fKeyInterp[i].end(), kNoInterp);
        fRowKeyCount[i] = 0;
    }
    if (layer) {
        // The row tables have a fixed size, so channels past kMaxRows are not shown.
        fRowCount = std::min(layer->NumChannels(), static_cast<int>(kMaxRows));
        for (int row = 0; row < fRowCount; ++row) {
            // Reset before the layer fills it in, so no field of the previous layer's row can
            // linger.
            fRows[row] = QuroLayerChannel();
            layer->GetChannelInfo(row, &fRows[row]);
            for (AnimChannel* channel : layer->EntryChannels(row, fDoc)) {
                UpdateChannel(row, channel);
            }
        }
    }
    UpdateAudioWaveform();
    // Comes after the rows are counted, because the vertical range depends on fRowCount.
    FixupScrollbars();
}

void TimelineWnd::UpdateChannel(int row, AnimChannel* channel)
{
    if (!channel || row < 0 || row >= kMaxRows)
        return;
    // A key is shown at its own frame minus the timing offset: with an offset of 10, a key at 25
    // appears at 15, and one at 4 would land at -6 and is skipped.
    const int shift = -RowShift(row);
    // Added in 64 bits, so a long duration plus the shift cannot overflow. A channel that would
    // reach past kMaxFrame does not lengthen the tables here.
    const int64_t needed = static_cast<int64_t>(channel->Duration()) + shift;
    if (needed > fFrameCapacity && needed + kGrowMargin <= kMaxFrame + kGrowMargin)
        ExpandFrameList(static_cast<int>(needed) + kGrowMargin);
    // Keys shifted before frame 0 are not marked and so not counted. Setting the count to 2 keeps
    // the row of an animated channel visible, which also means the count is not always exact.
    if (channel->CountKeys() >= 2 && shift < 0 && fRowKeyCount[row] <= 1)
        fRowKeyCount[row] = 2;
    for (int k = 0; k < channel->CountKeys(); ++k) {
        const int t = channel->GetKeyWhen(k) + shift;
        if (t < 0 || t > kMaxFrame + kGrowMargin)
            continue;
        MarkKey(row, t);
        InterpSetting interp;
        channel->GetKeyInterpByID(k, interp);
        uint8_t& mode = fKeyInterp[row][t];
        // The first key on a frame sets the mode. If another channel of the row has a different
        // one there, the frame shows as smooth: a linear and a step key together give
        // INTERP_SMOOTH.
        if (mode == kNoInterp)
            mode = static_cast<uint8_t>(std::clamp(interp.interpMode, 0, 254));
        else if (mode != interp.interpMode)
            mode = INTERP_SMOOTH;
        // val1, rounded, picks the pose. The extent is the last frame it covers: a pose of 12
        // frames at frame 20 ends at 31. Without a pose the key covers just its own frame.
        if (interp.interpMode == INTERP_POSE) {
            fKeyMarks[row][t] |= kReferenceBit;
            AnimChannel* pose = channel->Pose(AnimChannel::RoundToInt(interp.val1));
            fKeyExtent[row][t] = pose ? t + pose->Duration() - 1 : t;
        } else if (interp.interpMode == INTERP_CYCLE) {
            fKeyMarks[row][t] |= kCycleBit;
            // Two forms share this field. A val2 of 5 is stored as -10005; with a negative val2, a
            // key at 40 with a val1 of 12 stores 28. Code that reads the extent has to tell the
            // two apart.
            fKeyExtent[row][t] = interp.val2 >= 0 ? -10000 - AnimChannel::RoundToInt(interp.val2)
                                                  : t - AnimChannel::RoundToInt(interp.val1);
        }
    }
}

// Rebuilds just the rows that depend on the selected elements, leaving marks in the other rows
// alone. All mark bits in the rebuilt rows are dropped, the selected bit included.
void TimelineWnd::UpdateSelChannels()
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    for (int row = 0; row < kMaxRows; ++row) {
        if (!fRows[row].selectionBased)
            continue;
        std::fill(fKeyMarks[row].begin(), fKeyMarks[row].end(), 0);
        std::fill(fKeyInterp[row].begin(), fKeyInterp[row].end(), kNoInterp);
        fRowKeyCount[row] = 0;
        // Rows past the layer's count stay cleared, since the layer has no entry to ask for.
        if (!layer || row >= fRowCount)
            continue;
        layer->GetChannelInfo(row, &fRows[row]);
        for (AnimChannel* channel : layer->EntryChannels(row, fDoc)) {
            UpdateChannel(row, channel);
        }
    }
    DrawAndRefresh();
}

// Marks a key at the document's current frame in the tables alone; the channel is not touched, and
// the interpolation value waits for the next rebuild. The selected bit is cleared everywhere
// first.
void TimelineWnd::AddKey(int id)
{
    if (!fDoc)
        return;
    MaskAllMarks(static_cast<uint8_t>(~kSelectedBit));
    const int c = fDoc->CurFrame();
    if (c < 0)
        return;
    if (c >= fFrameCapacity)
        ExpandFrameList(c + kGrowMargin);
    for (int row = 0; row < fRowCount; ++row) {
        // One key can show in several rows: id 10030 marks its own row, the all-channels row and
        // 10031, its selected-elements row.
        const int rowID = fRows[row].channelID;
        if (rowID == id || rowID == kAllChannelsID || (HasSelectionTwin(id) && rowID == id + 1))
            MarkKey(row, c);
    }
    DrawAndRefresh();
}

// The tables grow and never shrink, and what they hold is kept. They must stay equally long,
// because the bounds checks use the one capacity.
void TimelineWnd::ExpandFrameList(int frames)
{
    if (frames <= fFrameCapacity)
        return;
    for (int i = 0; i < kMaxRows; ++i) {
        fKeyMarks[i].resize(frames, 0);
        fKeyExtent[i].resize(frames, 0);
        fKeyInterp[i].resize(frames, kNoInterp);
    }
    fWaveform.resize(frames, 0.0f);
    // Set before FixupScrollbars, which works out the frame range from it.
    fFrameCapacity = frames;
    FixupScrollbars();
}

// ---------------------------------------------------------------------------------------------
// Document and frame
// ---------------------------------------------------------------------------------------------

void TimelineWnd::SetDoc(QuroDoc* doc)
{
    fDoc = doc;
    fFrame = 0;
    fHasWaveform = false;
    if (!doc) {
        // The play range and onion skins refer to frames of a document, so they are cleared when
        // there is none.
        gPlayStart = -1;
        gPlayEnd = -1;
        ResetOnions();
        Enable(false);
    } else {
        Enable(true);
        fFrame = doc->CurFrame();
        UpdatePalette(false);
        // A frame that cannot occur, so that SetFrame does not take the call for no change and
        // return before scrolling and drawing.
        fFrame = -123;
        SetFrame(doc->CurFrame(), false);
        fFrame = doc->CurFrame();
    }
    if (RV_Layer* layer = Layer()) {
        layer->InitBackground();
        layer->Refresh();
    }
}

// Handles frame changes from playback and from elsewhere alike; playing decides how the strip
// scrolls and how much is redrawn. Setting the frame it already has does nothing more than update
// fPrevFrame.
void TimelineWnd::SetFrame(int frame, bool playing)
{
    fPrevFrame = fFrame;
    if (!fDoc || frame == fFrame)
        return;
    // Relative onion skins keep their distance from the current frame: going from 10 to 14 moves
    // one at 8 to 12. Free slots must not be moved, or they would stop reading as free.
    if (gOnionRelative) {
        for (int& onion : gOnionFrame) {
            if (onion > kFreeOnionSlot)
                onion += frame - fPrevFrame;
        }
    }
    if (frame >= fFrameCapacity)
        ExpandFrameList(frame + kGrowMargin);
    fFrame = frame;
    // SetDoc passes in the document's own frame, so the document is told only when it stands
    // elsewhere.
    if (fDoc->CurFrame() != frame)
        fDoc->SetCurFrame(frame);
    const int before = fFrameScroll->Value();
    // Playback steps the strip along; a frame entered otherwise (a jump to the end, a typed frame,
    // an action entered or left) may lie far away, and the least scroll would leave it at the
    // strip's right edge, where a palette often stands.
    if (playing)
        MakeFrameVisible(-1, true);
    else
        ShowFrameClearOf(-1, FloatingCovers());
    // Once the strip has scrolled, every column shows another frame, and a partial refresh would
    // leave old columns standing.
    const bool scrolled = playing && fFrameScroll->Value() > before;
    const bool quick = playing && !scrolled;
    DrawMe(quick);
    // Just a step forward can use the narrow strip. When playback jumps back to an earlier frame,
    // the whole view is refreshed.
    if (quick && fPrevFrame < fFrame) {
        RV_Rect strip = PlaybackStrip(fFrameScroll->Value());
        if (strip.right > strip.left)
            Refresh(strip);
        else
            Refresh();
        return;
    }
    Refresh();
}

RV_Rect TimelineWnd::PlaybackStrip(int first) const
{
    const RV_Rect k = KeyframeRect();
    // Spans the old and the new frame line with a column to spare on both sides. With the left
    // edge at 100, a width of 8 and a step from 4 to 5, the lines stand at 140 and 148 and the
    // strip runs from 132 to 156.
    int left = k.left + (fPrevFrame - first) * fFrameWidth;
    int right = k.left + (fFrame - first + 2) * fFrameWidth;
    // At 1 or 2 pixels per frame that spare column is too thin, so 3 pixels are added on both
    // sides.
    if (fFrameWidth < 3) {
        left -= 3;
        right += 3;
    }
    return RV_Rect(left, TimeRect().bottom - 4, right, k.bottom);
}

// A frame of -1 means the document's current one. A frame already in view, outside the last few
// columns, scrolls nothing.
void TimelineWnd::MakeFrameVisible(int frame, bool playing)
{
    if (frame == -1)
        frame = fDoc ? fDoc->CurFrame() : 0;
    int first = 0;
    int last = 0;
    VisibleFrameRange(&first, &last);
    if (frame < first) {
        fFrameScroll->SetValue(fFrameScroll->Value() - (first - frame));
    } else if (frame >= last - 2) {
        // Playback turns a page: the frame lands two columns from the left, with the strip free
        // ahead of it. Otherwise the strip moves as little as needed: with 0 to 29 in view, frame
        // 28 scrolls by 1.
        const int value = playing ? frame - 2 : fFrameScroll->Value() + frame - last + 2;
        // The range is widened first, so that the value lies within it.
        if (value > fFrameScroll->Max())
            fFrameScroll->SetRange(0, value);
        fFrameScroll->SetValue(value);
    }
}

void TimelineWnd::ShowFrameClearOf(int frame, const std::vector<RV_Rect>& covers)
{
    RV_Wnd* wnd = Window();
    if (!fDoc || !fFrameScroll || !wnd)
        return;
    if (frame == -1)
        frame = fDoc->CurFrame();
    RV_Rect k = KeyframeRect();
    // Covers are given in global coordinates, so the key area is taken from view to window and
    // then to global before the two are compared.
    ViewToWnd(k);
    const RV_Rect content = wnd->GlobalContent();
    k.OffsetBy(content.left, content.top);
    // The key area's columns that no cover hides, as runs of global x.
    std::vector<std::pair<int, int>> clear{{k.left, k.right}};
    for (const RV_Rect& c : covers) {
        // A window wholly above or below the key area hides no column.
        if (c.bottom < k.top || c.top > k.bottom)
            continue;
        std::vector<std::pair<int, int>> rest;
        // Cuts the cover out of each clear run: 100 to 500 with a cover from 200 to 300 leaves 100
        // to 199 and 301 to 500. A run wholly under the cover vanishes.
        for (const auto& [from, to] : clear) {
            if (c.right < from || c.left > to) {
                rest.emplace_back(from, to);
                continue;
            }
            if (c.left > from)
                rest.emplace_back(from, c.left - 1);
            if (c.right < to)
                rest.emplace_back(c.right + 1, to);
        }
        clear.swap(rest);
    }
    int first = 0;
    int last = 0;
    VisibleFrameRange(&first, &last);
    // Whether the frame's line stands clear with the strip scrolled to a first frame.
    auto clearFrom = [&](int from) {
        const int x = k.left + (frame - from + 1) * fFrameWidth;
        return std::any_of(clear.begin(), clear.end(),
                           [x](const std::pair<int, int>& run) { return run.first <= x && x <= run.second; });
    };
    // The last columns count as off the strip, with the same limit as in MakeFrameVisible.
    const bool onStrip = frame >= first && frame < last - 2;
    if (onStrip && clearFrom(first))
        return;
    // Off the strip, the least scroll (a step, a drag along the strip) unless it lands under a cover;
    // else the middle of the widest clear part.
    int value = frame < first ? frame : first + frame - last + 2;
    if (onStrip || !clearFrom(value)) {
        // Of equally wide runs the leftmost is taken, as max_element returns the first largest.
        const auto widest = std::max_element(clear.begin(), clear.end(), [](const auto& a, const auto& b) {
            return a.second - a.first < b.second - b.first;
        });
        // Solves the line position for the first frame. With the left edge at 100, a width of 8
        // and a clear run from 301 to 500, the middle is 400, or 37 columns in; frame 60 then
        // gives 24, and its line stands at 396. Early frames stop at 0 and may stay left of the
        // middle.
        if (widest != clear.end())
            value = std::max(0, frame + 1 - ((widest->first + widest->second) / 2 - k.left) / fFrameWidth);
    }
    if (value > fFrameScroll->Max())
        fFrameScroll->SetRange(0, value);
    fFrameScroll->SetValue(value);
    // The rows grow to the new strip now: growing them inside the draw would redraw the scroll
    // bars in the middle of it.
    VisibleFrameRange(&first, &last);
}

// Lists the floating windows that may hide part of the strip, in global coordinates. The content
// rectangle is widened by a title bar above and a border on the other sides. If the owner is not a
// QuroWnd, the list is empty.
std::vector<RV_Rect> TimelineWnd::FloatingCovers() const
{
    constexpr int kTitleBar = 32;
    constexpr int kBorder = 8;
    std::vector<RV_Rect> covers;
    auto* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd);
    if (!wnd)
        return covers;
    auto add = [&](RV_Wnd* floating) {
        // The window that holds the Timeline itself must not count, or it would cover its own
        // strip.
        if (!floating || floating == wnd || floating == Window())
            return;
        const RV_Rect r = floating->GlobalContent();
        covers.emplace_back(r.left - kBorder, r.top - kTitleBar, r.right + kBorder, r.bottom + kBorder);
    };
    for (RV_Wnd* floating :
         {wnd->ActionWindow(), wnd->LibraryWindow(), wnd->KorvuWindow(), wnd->AudioWindow()})
        add(floating);
    // These palettes can also be docked, and then they have no window of their own to take into
    // account.
    for (RV_DockingView* view : {wnd->ToolWindow(), wnd->LayerWindow(), wnd->StyleWindow()}) {
        if (view && view->IsFloating())
            add(view->FloatingWindow());
    }
    return covers;
}

void TimelineWnd::FixupScrollbars()
{
    // ExpandFrameList can call this while BuildWidgets is still making the bars.
    if (!fFrameScroll || !fRowScroll)
        return;
    const int first = fFrameScroll->Value();
    const int last = first + KeyframeRect().Width() / fFrameWidth - 1;
    // With 500 frames of capacity and 30 in view the range ends at 471. Scrolled there, the last
    // visible frame is 500, just past the tables, so VisibleFrameRange lengthens them and
    // scrolling can go on.
    fFrameScroll->SetRange(0, std::max(0, fFrameCapacity + first - last));
    const RV_Rect k = KeyframeRect();
    if (fMode == kSequencerMode) {
        // One row more than the layers need, so the last one can be scrolled clear of the bottom
        // edge.
        const int total = (fSeqRowCount + 1) * fLayerRowHeight;
        if (k.Height() < total) {
            fRowScroll->Enable(true);
            fRowScroll->SetRange(0, total - k.Height());
            fRowScrollOffset = std::min(fRowScrollOffset, total - k.Height());
        } else {
            fRowScroll->Enable(false);
        }
        return;
    }
    if (fRowCount == 0) {
        fRowScroll->Enable(false);
        return;
    }
    // Spare rows are added at the end, one more for long lists: 10 rows take the height of 12, and
    // 13 rows that of 16. Hidden rows are counted too, so the range can be longer than what is
    // drawn.
    const int total = fRowCount <= 12 ? (fRowCount + 1) * kRowHeight + kRowHeight
                                      : (fRowCount + 2) * kRowHeight + kRowHeight;
    const int overflow = std::max(0, total + fToolbarHeight + fRulerHeight + fOnionStripHeight +
                                         fHeaderHeight + fScrollBarSize - Bounds().Height());
    fRowScroll->Enable(overflow > 0);
    fRowScroll->SetRange(0, overflow);
    // When the range shrinks, as after choosing a layer with fewer rows, an old offset could leave
    // the rows scrolled out of sight.
    if (fRowScrollOffset > overflow) {
        fRowScrollOffset = overflow;
        fRowScroll->SetValue(overflow);
    }
}

// ---------------------------------------------------------------------------------------------
// Background, messages, closing
// ---------------------------------------------------------------------------------------------

void TimelineWnd::InitBackground()
{
    if (RV_Graphics* g = ViewGraphics()) {
        const RV_Rect b = Bounds();
        g->Clear(RV_ColorOps::WindowBackground);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FillRect(RV_Rect(b.left + 27, b.top, b.left + 27, b.bottom));
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->FillRect(RV_Rect(b.left + 26, b.top, b.left + 26, b.bottom));
        // Without a document DrawMe is not called below, so the empty ruler and onion strip are
        // painted here.
        if (!fDoc) {
            const RV_Rect t = TimeRect();
            g->RoundedGradientFill(t, 0, true, RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2);
            g->SetColor(RV_ColorOps::WidgetShadow);
            g->FillRect(RV_Rect(t.left, t.top, t.right, t.top));
            g->FillRect(RV_Rect(t.left, t.bottom, t.right, t.bottom));
            const RV_Rect o = OnionRect();
            g->RoundedGradientFill(o, 0, true, RV_ColorOps::ButtonGradient2, RV_ColorOps::ButtonGradient1);
            g->SetColor(RV_ColorOps::WidgetShadow);
            g->FillRect(RV_Rect(o.left, o.bottom, o.right, o.bottom));
        }
        g->EndDraw();
    }
    if (fDoc) {
        RV_DockingView::InitBackground();
        // Can pull fRowScrollOffset back into range, so it comes before the draw.
        FixupScrollbars();
        DrawMe(false);
    } else {
        RV_DockingView::InitBackground();
    }
}

void TimelineWnd::OnClose()
{
    // Only a QuroWnd owner is told of the closing; with another owner nothing happens.
    if (auto* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd))
        wnd->FloaterClosed(this);
}

void TimelineWnd::DrawAndRefresh()
{
    DrawMe(false);
    Refresh();
}

void TimelineWnd::SendToLayer(int code)
{
    // A view that is not in a layer sends the code itself, so the message still goes out.
    if (RV_Layer* layer = Layer())
        layer->SendMessage(code);
    else
        SendMessage(code);
}
