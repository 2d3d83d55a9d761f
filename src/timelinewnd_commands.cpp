// TimelineWnd commands: the message codes of its widgets, key menu and the main layer's menus, and
// the keys that turn into them.
#include "src/timelinewnd.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_tabbar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/cycledlog.h"
#include "src/hidechannelsdlog.h"
#include "src/mainlayer.h"
#include "src/noisedlog.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <algorithm>

namespace {

// The scale is the height of the value range the graph shows. The lower bound keeps it above zero
// when AutoZoom finds keys that all hold the same value and high - low comes to 0.
constexpr float kMinGraphScale = 0.001f;
constexpr float kMaxGraphScale = 10000.0f;

}  // namespace

// Widgets, menus and the keys from OnKeyDown all arrive here as codes. A handled code returns
// directly; the rest go on to the base class, which must still see them.
void TimelineWnd::HandleMessage(RV_Message* message)
{
    // Guards the zoom, pan and auto-zoom commands, which can arrive in other modes through the
    // keys. The two field messages do not test it.
    const bool graphCommand = fDoc && fMode == kGraphMode;
    switch (message->what) {
        case kRedrawPalettesMsg:
        case kToolsChangedMsg:
            // The argument is true just for a tool change; a plain palette redraw passes false.
            UpdatePalette(message->what == kToolsChangedMsg);
            InitBackground();
            Refresh();
            return;
        case kSelChannelsChangedMsg:
            UpdateSelChannels();
            return;
        case kPrevKeyframeMsg:
        case kNextKeyframeMsg:
            JumpToKey(message->what == kNextKeyframeMsg);
            return;
        case kCopyMsg:
            CopyKeys();
            return;
        case kPasteMsg:
            PasteKeys();
            return;
        case kClearMsg:
            DeleteSel();
            return;
        case kSelectAllKeyframesMsg:
            SelectAll();
            DrawAndRefresh();
            return;
        case kTrackLayerToVideoMsg:
        case kRestartAudioTrackMsg:
        case kAudioLevelMsg:
            // These three act on the main layer, so the code is passed on unchanged. If the owner
            // is not a QuroWnd, the cast gives null and the command is dropped.
            if (auto* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd)) {
                if (MainLayer* main = wnd->GetMainLayer())
                    main->SendMessage(message->what);
            }
            return;
        case kModeTabsCode:
            ChangeMode();
            return;
        case kGraphScaleFieldMsg: {
            // Without a field the current scale stands in for the typed value, so the clamp below
            // has a valid number to work on.
            const float value = fGraphScaleField ? fGraphScaleField->FloatValue() : fGraphScale;
            fGraphScale = std::clamp(value, kMinGraphScale, kMaxGraphScale);
            // The field is rewritten just when the clamp changed the number: typing 0 stores 0.001
            // and shows 0.001.
            if (fGraphScale != value && fGraphScaleField)
                fGraphScaleField->SetValue(fGraphScale);
            DrawAndRefresh();
            return;
        }
        case kGraphCenterFieldMsg:
            // The field shows the value at the middle of the graph while fGraphCenter holds its
            // negative, as in SetGraphFields. Both signs must change together.
            if (fGraphCenterField)
                fGraphCenter = -fGraphCenterField->FloatValue();
            DrawAndRefresh();
            return;
        case kAutoZoomMsg:
        case kGraphAutoZoomKeyMsg:
            if (graphCommand)
                AutoZoom();
            return;
        case kFrameScrollCode:
            DrawAndRefresh();
            return;
        case kRowScrollCode:
            // The row walks in the drawing start from this stored offset, so it has to be copied
            // from the bar before the redraw.
            fRowScrollOffset = fRowScroll->Value();
            DrawAndRefresh();
            return;
        case kZoomOutCode:
        case kZoomInCode:
            // Each zoom step doubles or halves the pixels per frame. The scrollbars are refitted
            // before drawing, because the new width changes how many frames fit.
            SetFrameWidth(message->what == kZoomInCode ? fFrameWidth * 2 : fFrameWidth / 2);
            FixupScrollbars();
            DrawAndRefresh();
            return;
        case kTimelineSettingsMsg:
            if (fDoc && (new HideChannelsDlog(fDoc, Window()))->DoModal() == MSG_OK) {
                UpdatePalette(false);
                DrawAndRefresh();
            }
            return;
        case kAddKeyframeMsg:
            AddNewKey(fMenuRow, fMenuFrame);
            return;
        case kKeySmoothMsg:
            // The first argument picks the interpolation mode. Modes without settings pass -1 for
            // both values; the noise and cycle cases below pass numbers from their dialogs.
            SetInterp(1, -1, -1);
            return;
        case kKeyEaseInOutMsg:
            SetInterp(2, -1, -1);
            return;
        case kKeyLinearMsg:
            SetInterp(0, -1, -1);
            return;
        case kKeyStepMsg:
            SetInterp(3, -1, -1);
            return;
        case kKeyNoisyMsg: {
            float amplitude = 0;
            float scale = 1;
            // Amplitude 0 and scale 1 are the starting values handed to this call. The dialog gets
            // pointers to the same two variables, and they reach the keys just on OK.
            SelectedKeysNoiseValues(amplitude, scale);
            if ((new NoiseDlog(Window(), &amplitude, &scale))->DoModal() == MSG_OK)
                SetInterp(4, amplitude, scale);
            return;
        }
        case kKeyCycleMsg: {
            int framesBack = -1;
            int target = 1;
            if ((new CycleDlog(Window(), &framesBack, &target))->DoModal() == MSG_OK)
                SetInterp(5, static_cast<float>(framesBack), static_cast<float>(target));
            return;
        }
        case kKeyEaseInMsg:
            SetInterp(7, -1, -1);
            return;
        case kKeyEaseOutMsg:
            SetInterp(8, -1, -1);
            return;
        case kGraphCenterUpMsg:
        case kGraphCenterDownMsg:
            if (graphCommand) {
                // A step is an eighth of the visible range, so the curves move the same distance
                // on screen at any zoom: at scale 8 the centre shifts by 1.
                fGraphCenter += (message->what == kGraphCenterUpMsg ? 0.125f : -0.125f) * fGraphScale;
                DrawAndRefresh();
            }
            return;
        case kGraphZoomInMsg:
        case kGraphZoomOutMsg:
            if (graphCommand) {
                // The two factors are reciprocal, so zooming in and out again returns to about the
                // same scale, for example 6 to 4 to 6, unless a limit was hit.
                fGraphScale = message->what == kGraphZoomInMsg
                                  ? std::max(fGraphScale * 0.6666667f, kMinGraphScale)
                                  : std::min(fGraphScale * 1.5f, kMaxGraphScale);
                DrawAndRefresh();
            }
            return;
        default:
            RV_DockingView::HandleMessage(message);
    }
}

void TimelineWnd::OnKeyDown(int key, unsigned int modifiers)
{
    // Bit 0 of the modifiers is read as shift; it turns the two zoom keys into pan keys.
    const bool shift = modifiers & 1;
    switch (key) {
        case -1:
            // Taken just when a view in the layer has the focus; otherwise the key goes on to the
            // base class.
            if (Layer() && Layer()->FocusView()) {
                SendMessage(kFocusEditViewMsg);
                return;
            }
            break;
        case -8:
            // This key and the two below are consumed even without a document, so the base class
            // does not receive them.
            if (fDoc)
                SendMessage(shift ? kGraphCenterUpMsg : kGraphZoomInMsg);
            return;
        case -9:
            if (fDoc)
                SendMessage(shift ? kGraphCenterDownMsg : kGraphZoomOutMsg);
            return;
        case -7:
            if (fDoc)
                SendMessage(kGraphAutoZoomKeyMsg);
            return;
        default:
            break;
    }
    RV_DockingView::OnKeyDown(key, modifiers);
}

// Searches each row outward from the current frame, stops at that row's nearest key and keeps the
// closest over all rows. From frame 10 with keys at 14 and 12 in two rows, the jump goes to 12.
void TimelineWnd::JumpToKey(bool next)
{
    if (!fDoc || fRowCount < 1)
        return;
    const int current = fDoc->CurFrame();
    // -1 stands for no key found; real frames start at 0.
    int best = -1;
    for (int row = 0; row < fRowCount; ++row) {
        if (next) {
            for (int f = current + 1; f < fFrameCapacity; ++f) {
                if (KeyMark(row, f) & kKeyBit) {
                    if (best < 0 || f < best)
                        best = f;
                    break;
                }
            }
        } else {
            // The start is capped to the mark table: with current frame 50 and a capacity of 24
            // the scan begins at 23. Like the forward scan it leaves out the current frame, so a
            // key there cannot hold the jump in place.
            for (int f = std::min(current, fFrameCapacity) - 1; f >= 0; --f) {
                if (KeyMark(row, f) & kKeyBit) {
                    best = std::max(best, f);
                    break;
                }
            }
        }
    }
    if (best < 0)
        return;
    fDoc->SetCurFrame(best);
    // The document already has the new frame when these messages go out, so receivers that read it
    // see the jump's target.
    SendMessage(kFrameChangedMsg);
    SendMessage(kRefreshInterfaceMsg);
}

// Changes just the selection bits and does not draw; the message handler redraws afterwards.
void TimelineWnd::SelectAll()
{
    if (!fDoc)
        return;
    for (int row = 0; row < fRowCount; ++row) {
        if (IsCameraRow(fRows[row].channelID))
            continue;
        // In graph mode the selection is limited to the active channel's row, so an edit does not
        // reach keys of the other curves.
        if (fMode == kGraphMode && fRows[row].channelID != fGraphActiveID)
            continue;
        for (int f = 0; f < fFrameCapacity; ++f)
            SetMarkBits(row, f, kSelectedBit, true);
    }
}

void TimelineWnd::ChangeMode()
{
    // The parent test limits the removal to a strip that is attached now, since in Channels mode
    // neither of them is.
    for (RV_LayoutView* tools : {fAudioTools.get(), fGraphTools.get()}) {
        if (tools && tools->Parent() == this)
            RemoveChild(tools);
    }
    // Without a tab bar the window falls back to tab 0, Channels mode.
    const int tab = fModeTabs ? fModeTabs->ActiveTab() : 0;
    if (tab == 1) {
        fMode = kSequencerMode;
        AddChild(fAudioTools.get());
    } else if (tab == 2) {
        fMode = kGraphMode;
        // The fields are filled before the strip is attached, so it appears with the current scale
        // and centre.
        SetGraphFields();
        AddChild(fGraphTools.get());
    } else {
        fMode = kChannelsMode;
    }
    // Runs after fMode is set, so that the palette and background are rebuilt for the new mode.
    UpdatePalette(false);
    InitBackground();
    Refresh();
}

void TimelineWnd::SetGraphFields()
{
    if (fGraphScaleField)
        fGraphScaleField->SetValue(fGraphScale);
    if (fGraphCenterField)
        fGraphCenterField->SetValue(-fGraphCenter);
}

void TimelineWnd::AutoZoom()
{
    // With no active graph row the view falls back to -3..3, which gives centre 0 and scale 6.
    float high = 3, low = -3;
    const int row = ActiveGraphRow();
    if (row >= 0) {
        // The limits start inverted so that the first value read replaces both.
        high = -1000000;
        low = 1000000;
        for (AnimChannel* channel : RowChannels(row)) {
            // One key alone spans no height, so such a channel sets the range to -3..3; its key
            // and later channels can then just widen it.
            if (channel->CountKeys() < 2) {
                high = 3;
                low = -3;
            }
            for (int i = 0; i < channel->CountKeys(); ++i) {
                float values[3];
                // A key can plot up to three values, and each is converted to display units before
                // it is compared, so the limits match what the graph draws.
                const int count = PlotValues(channel, channel->GetKeyWhen(i), values);
                for (int c = 0; c < count; ++c) {
                    const float v = DisplayValue(row, values[c]);
                    high = std::max(high, v);
                    low = std::min(low, v);
                }
            }
        }
    }
    // Keys from 2 to 10 give centre -6, stored negated, and scale 8.
    fGraphCenter = -(high + low) / 2;
    fGraphScale = std::clamp(high - low, kMinGraphScale, kMaxGraphScale);
    SetGraphFields();
    DrawAndRefresh();
}
