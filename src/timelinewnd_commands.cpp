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
#include "src/qurownd.h"

#include <algorithm>

namespace {

constexpr float kMinGraphScale = 0.001f;
constexpr float kMaxGraphScale = 10000.0f;

}  // namespace

void TimelineWnd::HandleMessage(RV_Message* message)
{
    const bool graphCommand = fDoc && fMode == kGraphMode;
    switch (message->what) {
        case 1006:
        case 1007:
            UpdatePalette(message->what == 1007);
            InitBackground();
            Refresh();
            return;
        case 1009:
            UpdateSelChannels();
            return;
        case 1100:
        case 1107:
            JumpToKey(message->what == 1107);
            return;
        case 3139:
            CopyKeys();
            return;
        case 3140:
            PasteKeys();
            return;
        case 3141:
            DeleteSel();
            return;
        case 3205:
            SelectAll();
            DrawAndRefresh();
            return;
        case 3209:
        case 3214:
        case 3215:
            if (auto* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd)) {
                if (MainLayer* main = wnd->GetMainLayer())
                    main->SendMessage(message->what);
            }
            return;
        case kModeTabsCode:
            ChangeMode();
            return;
        case 7006: {
            const float value = fGraphScaleField ? fGraphScaleField->FloatValue() : fGraphScale;
            fGraphScale = std::clamp(value, kMinGraphScale, kMaxGraphScale);
            if (fGraphScale != value && fGraphScaleField)
                fGraphScaleField->SetValue(fGraphScale);
            DrawAndRefresh();
            return;
        }
        case 7007:
            if (fGraphCenterField)
                fGraphCenter = -fGraphCenterField->FloatValue();
            DrawAndRefresh();
            return;
        case 7008:
        case 7104:
            if (graphCommand)
                AutoZoom();
            return;
        case kFrameScrollCode:
            DrawAndRefresh();
            return;
        case kRowScrollCode:
            fRowScrollOffset = fRowScroll->Value();
            DrawAndRefresh();
            return;
        case kZoomOutCode:
        case kZoomInCode:
            SetFrameWidth(message->what == kZoomInCode ? fFrameWidth * 2 : fFrameWidth / 2);
            FixupScrollbars();
            DrawAndRefresh();
            return;
        case 7020:
            if (fDoc && (new HideChannelsDlog(fDoc, Window()))->DoModal() == MSG_OK) {
                UpdatePalette(false);
                DrawAndRefresh();
            }
            return;
        case 7023:
            AddNewKey(fMenuRow, fMenuFrame);
            return;
        case 7024:
            SetInterp(1, -1, -1);
            return;
        case 7025:
            SetInterp(2, -1, -1);
            return;
        case 7026:
            SetInterp(0, -1, -1);
            return;
        case 7027:
            SetInterp(3, -1, -1);
            return;
        case 7028: {
            float amplitude = 0;
            float scale = 1;
            SelectedKeysNoiseValues(amplitude, scale);
            if ((new NoiseDlog(Window(), &amplitude, &scale))->DoModal() == MSG_OK)
                SetInterp(4, amplitude, scale);
            return;
        }
        case 7029: {
            int framesBack = -1;
            int target = 1;
            if ((new CycleDlog(Window(), &framesBack, &target))->DoModal() == MSG_OK)
                SetInterp(5, static_cast<float>(framesBack), static_cast<float>(target));
            return;
        }
        case 7030:
            SetInterp(7, -1, -1);
            return;
        case 7031:
            SetInterp(8, -1, -1);
            return;
        case 7100:
        case 7101:
            if (graphCommand) {
                fGraphCenter += (message->what == 7100 ? 0.125f : -0.125f) * fGraphScale;
                DrawAndRefresh();
            }
            return;
        case 7102:
        case 7103:
            if (graphCommand) {
                fGraphScale = message->what == 7102 ? std::max(fGraphScale * 0.6666667f, kMinGraphScale)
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
    const bool shift = modifiers & 1;
    switch (key) {
        case -1:
            if (Layer() && Layer()->FocusView()) {
                SendMessage(1008);
                return;
            }
            break;
        case -8:
            if (fDoc)
                SendMessage(shift ? 7100 : 7102);
            return;
        case -9:
            if (fDoc)
                SendMessage(shift ? 7101 : 7103);
            return;
        case -7:
            if (fDoc)
                SendMessage(7104);
            return;
        default:
            break;
    }
    RV_DockingView::OnKeyDown(key, modifiers);
}

void TimelineWnd::JumpToKey(bool next)
{
    if (!fDoc || fRowCount < 1)
        return;
    const int current = fDoc->CurFrame();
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
    SendMessage(1004);
    SendMessage(1000);
}

void TimelineWnd::SelectAll()
{
    if (!fDoc)
        return;
    for (int row = 0; row < fRowCount; ++row) {
        if (IsCameraRow(fRows[row].channelID))
            continue;
        if (fMode == kGraphMode && fRows[row].channelID != fGraphActiveID)
            continue;
        for (int f = 0; f < fFrameCapacity; ++f)
            SetMarkBits(row, f, kSelectedBit, true);
    }
}

void TimelineWnd::ChangeMode()
{
    for (RV_LayoutView* tools : {fAudioTools.get(), fGraphTools.get()}) {
        if (tools && tools->Parent() == this)
            RemoveChild(tools);
    }
    const int tab = fModeTabs ? fModeTabs->ActiveTab() : 0;
    if (tab == 1) {
        fMode = kSequencerMode;
        AddChild(fAudioTools.get());
    } else if (tab == 2) {
        fMode = kGraphMode;
        SetGraphFields();
        AddChild(fGraphTools.get());
    } else {
        fMode = kChannelsMode;
    }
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
    float high = 3, low = -3;
    const int row = ActiveGraphRow();
    if (row >= 0) {
        high = -1000000;
        low = 1000000;
        for (int n = 0; n < fRows[row].subChannelCount; ++n) {
            AnimChannel* channel = RowChannel(row, n);
            if (!channel)
                continue;
            if (channel->CountKeys() < 2) {
                high = 3;
                low = -3;
            }
            for (int i = 0; i < channel->CountKeys(); ++i) {
                float values[3];
                const int count = PlotValues(channel, channel->GetKeyWhen(i), values);
                for (int c = 0; c < count; ++c) {
                    const float v = DisplayValue(row, values[c]);
                    high = std::max(high, v);
                    low = std::min(low, v);
                }
            }
        }
    }
    fGraphCenter = -(high + low) / 2;
    fGraphScale = std::clamp(high - low, kMinGraphScale, kMaxGraphScale);
    SetGraphFields();
    DrawAndRefresh();
}
