#include "rv_widgets/rv_tooltip.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

RV_ToolTip* RV_ToolTip::gCurrentToolTip = nullptr;
bool RV_ToolTip::gToolTipsDisabled = false;

namespace {

// The backend refuses a timer of 0 s: a zero delay shows at the next turn of the loop instead.
constexpr float kShortestDelay = 0.01f;
// The box's width beyond its widest line: 7 pixels of margin on each side.
constexpr int kMargins = 14;
// The box keeps this far from the window's right edge when it has to move inside.
constexpr int kRightGap = 6;

// The end of the UTF-8 character that begins at i.
int NextCharacter(const RV_String& text, int i)
{
    const int n = text.Length();
    ++i;
    while (i < n && (static_cast<unsigned char>(text.GetAt(i)) & 0xC0) == 0x80)
        ++i;
    return i;
}

// The text in lines no wider than room pixels (a line of one character may be wider): a line ends
// at its last blank that fits, which is dropped, else after its last "/" that fits, so that a path
// breaks between its folders, else after its last whole character that fits.
template <typename Width>
std::vector<RV_String> WrapToWidth(const RV_String& text, int room, Width width)
{
    std::vector<RV_String> lines;
    int start = 0;
    const int n = text.Length();
    while (start < n) {
        const RV_String rest = text.Slice(start, n);
        if (width(rest) <= room) {
            lines.push_back(rest);
            break;
        }
        // The longest start of the rest that fits, at least one character.
        int end = NextCharacter(text, start);
        while (end < n) {
            const int next = NextCharacter(text, end);
            if (width(text.Slice(start, next)) > room)
                break;
            end = next;
        }
        int cut = end;
        int resume = end;
        for (int i = end; i > start; --i) {
            if (i < n && text.GetAt(i) == ' ') {
                cut = i;
                resume = i + 1;
                break;
            }
        }
        if (cut == end) {
            for (int i = end - 1; i > start; --i) {
                if (text.GetAt(i) == '/') {
                    cut = resume = i + 1;
                    break;
                }
            }
        }
        lines.push_back(text.Slice(start, cut));
        start = resume;
    }
    return lines;
}

}  // namespace

RV_ToolTip::RV_ToolTip()
    : RV_Layer(3),
      fWnd(nullptr),
      fWndSerial(0),
      fShown(false),
      fShowDelay(0.75f),
      fShowTimerID(0),
      fHideTimerID(0)
{}

RV_ToolTip::~RV_ToolTip()
{
    RemoveMe();
}

RV_Wnd* RV_ToolTip::LiveWindow() const
{
    return fWnd && RV_Wnd::FromSerial(fWndSerial) == fWnd ? fWnd : nullptr;
}

void RV_ToolTip::KillTimer(unsigned& id)
{
    if (RV_Wnd* wnd = LiveWindow())
        wnd->KillTimer(id);
    id = 0;
}

bool RV_ToolTip::NearAnchor(RV_Point p) const
{
    return std::abs(p.x - fAnchor.x) <= kNearPixels && std::abs(p.y - fAnchor.y) <= kNearPixels;
}

void RV_ToolTip::RemoveMe()
{
    KillTimer(fShowTimerID);
    KillTimer(fHideTimerID);
    RV_Wnd* wnd = LiveWindow();
    if (wnd && Window() == wnd)
        wnd->RemoveLayer(this);
    fShown = false;
    if (gCurrentToolTip == this)
        gCurrentToolTip = nullptr;
}

void RV_ToolTip::DisableAllTooltips(bool disable)
{
    gToolTipsDisabled = disable;
    if (disable && gCurrentToolTip) {
        RV_Message move;
        gCurrentToolTip->OnMouseMove(RV_Point(-100, -100), 0, &move);
    }
}

void RV_ToolTip::SizeAndPlace(RV_Wnd* wnd)
{
    RV_Font* font = RV_App::gRegularFont;
    const int line = font ? font->LineToLineHeight() : 12;
    auto width = [font](const char* text) { return font ? font->StringWidth(text) : 0; };
    const RV_Rect bounds = wnd->Bounds();
    // A text wider than the window is wrapped to it, a long path or word too, so that the whole
    // text shows inside the window.
    fLines.assign(1, fText);
    if (width(fText) + kMargins > bounds.Width())
        fLines = WrapToWidth(fText, bounds.Width() - kRightGap - kMargins, width);
    int w = 0;
    for (const RV_String& text : fLines)
        w = std::max(w, width(text) + kMargins);
    const int h = line * static_cast<int>(fLines.size()) + 4;
    int x = fAnchor.x;
    int y = fAnchor.y + kBelowPixels;
    if (x + w - 1 > bounds.right)
        x = std::max(0, bounds.right - kRightGap - (w - 1));
    if (y + h - 1 > bounds.bottom)
        y = std::max(0, std::min(fAnchor.y - kBelowPixels, bounds.bottom - (h - 1)));
    SetShape(w, h);
    SetLocation(x, y);
}

void RV_ToolTip::Go(RV_Wnd* wnd, RV_Point point, const char* text)
{
    if (!wnd)
        return;
    if (LiveWindow() != wnd && (fShown || fShowTimerID || fHideTimerID))
        RemoveMe();
    if (!text)
        text = "";
    if (fShown && LiveWindow() == wnd) {
        if (fText == text)
            return;
        fText = text;
        KillTimer(fHideTimerID);
        const RV_Rect old = Frame();
        fAnchor = point;
        SizeAndPlace(wnd);
        InitBackground();
        RV_Rect both = old;
        both.Accumulate(Frame());
        wnd->Redraw(both);
        fHideTimerID = wnd->SetTimer(kHideSeconds, this, kHideCode);
        return;
    }
    fWnd = wnd;
    fWndSerial = wnd->Serial();
    fText = text;
    fAnchor = point;
    SizeAndPlace(wnd);
    KillTimer(fShowTimerID);
    fShowTimerID = wnd->SetTimer(std::max(fShowDelay, kShortestDelay), this, kShowCode);
}

void RV_ToolTip::HandleMessage(RV_Message* message)
{
    RV_Wnd* wnd = LiveWindow();
    if (message->what == kShowCode) {
        KillTimer(fShowTimerID);
        if (!wnd || fShown || !NearAnchor(wnd->MousePt()))
            return;
        if (gCurrentToolTip && gCurrentToolTip != this) {
            RV_Message move;
            gCurrentToolTip->OnMouseMove(RV_Point(-100, -100), 0, &move);
        }
        gCurrentToolTip = this;
        if (gToolTipsDisabled)
            return;
        wnd->AddLayer(this);
        fShown = true;
        fHideTimerID = wnd->SetTimer(kHideSeconds, this, kHideCode);
        return;
    }
    if (message->what == kHideCode) {
        KillTimer(fHideTimerID);
        if (fShown)
            RemoveMe();
        return;
    }
    RV_Layer::HandleMessage(message);
}

void RV_ToolTip::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    LayerToWnd(where);
    if (!NearAnchor(where))
        RemoveMe();
}

void RV_ToolTip::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_Wnd* wnd = LiveWindow();
    LayerToWnd(where);
    RemoveMe();
    if (wnd)
        wnd->OnMouseDown(where, button, modifiers, message);
}

void RV_ToolTip::OnMouseDownOutside(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    RemoveMe();
}

void RV_ToolTip::OnKeyDown(int key, unsigned int modifiers)
{
    RV_Wnd* wnd = LiveWindow();
    RemoveMe();
    if (wnd)
        wnd->OnKeyDown(key, modifiers);
}

void RV_ToolTip::InitBackground()
{
    if (RV_Graphics* g = LayerGraphics()) {
        const RV_Rect b = Bounds();
        g->Clear(RV_ColorOps::ToolTipBackground);
        RV_Font* font = RV_App::gRegularFont;
        g->SetFont(font);
        g->SetColor(RV_ColorOps::Text);
        if (fLines.size() <= 1) {
            g->DrawString(fText, b, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
        } else {
            const int line = font ? font->LineToLineHeight() : 12;
            RV_Rect r(b.left + kMargins / 2, b.top + 2, b.right - kMargins / 2, b.top + line + 1);
            for (const RV_String& text : fLines) {
                g->DrawString(text, r, RV_Graphics::kAlignLeft, RV_Graphics::kAlignCenter);
                r.OffsetBy(0, line);
            }
        }
        g->SetColor(RV_ColorOps::Text);
        g->FrameRect(b);
    }
    RV_Layer::InitBackground();
}
