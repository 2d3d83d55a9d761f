/*
 * Takes text from scripts and from other threads, splits it into lines, and hands each line to the
 * console log and to a small scrolling window. AddMessage is the way in: on the user-interface
 * thread it delivers at once under the Lua lock, and on another thread it queues the text and
 * posts DrainPending, which delivers the whole queue later. Both paths end in Deliver, which opens
 * the window when none is open. The queue and its posted flag share gPendingMutex, which is
 * released before the Lua lock is taken.
 */
#include "rv_scripting/rv_luaconsole.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_screen.h"
#include "rv_scripting/rv_lua.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_scrollingview.h"

#include <cstdio>
#include <cstring>
#include <mutex>

RV_LuaConsole* RV_LuaConsole::gConsole = nullptr;

namespace {

constexpr unsigned kFollowAll = FOLLOW_LEFT | FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM;
constexpr unsigned kFloatingType = 5;

// Messages from other threads, waiting for the user-interface thread.
struct Pending {
    std::string text;
    rgb_color color;
};
std::mutex gPendingMutex;
std::vector<Pending> gPending;  // guarded by gPendingMutex
bool gDrainPosted = false;      // guarded by gPendingMutex

void Deliver(const char* text, rgb_color color, bool scroll);
void ScrollToNewest();

void DrainPending()
{
    // Swapping the queue out means gPendingMutex is never held while waiting for the Lua lock.
    // Otherwise a thread that holds the Lua lock and calls AddMessage could deadlock with this
    // one.
    std::vector<Pending> batch;
    {
        std::lock_guard<std::mutex> guard(gPendingMutex);
        batch.swap(gPending);
        // Reset in the same locked step as the swap: a message queued afterwards sees false and
        // posts a new drain, so none is left waiting.
        gDrainPosted = false;
    }
    // A batch scrolls once, after its last message: the end state of scrolling after each.
    RV_LuaLocker lock;
    for (const Pending& message : batch)
        Deliver(message.text.c_str(), message.color, false);
    ScrollToNewest();
}

// The newest line shown, the view scrolled fully to the left.
void ScrollToNewest()
{
    RV_LuaConsole* console = RV_LuaConsole::gConsole;
    RV_ScrollingView* scroller = console ? console->Scroller() : nullptr;
    if (!scroller)
        return;
    // The scroll bars are updated for the grown view before a value is set. 1000000 simply lies
    // past any possible bottom: 128 lines of height 14 reach only 1792.
    scroller->UpdateScrollbars();
    scroller->GetVScroll()->SetValue(1000000);
    scroller->SendMessage(RV_ScrollingView::kVerticalCode);
    scroller->GetHScroll()->SetValue(0);
    scroller->SendMessage(RV_ScrollingView::kHorizontalCode);
}

// On the user-interface thread (or without a main window, on any thread under the Lua Lock).
void Deliver(const char* text, rgb_color color, bool scroll)
{
    const std::vector<std::string> lines = RV_LuaConsole::SplitLines(text);
    for (const std::string& line : lines)
        RV_Lua::AppendConsoleLog(line.c_str(), color);
    // The log already has the lines here, so standard error is an addition to it and not a
    // replacement.
    if (!RV_Lua::GetMainWnd() || !RVi_GetBackend()) {
        for (const std::string& line : lines)
            fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    // The destructor clears gConsole, so the first message after the window was closed opens a new
    // one.
    if (!RV_LuaConsole::gConsole)
        RV_LuaConsole::gConsole = new RV_LuaConsole();
    RV_LuaConsole* console = RV_LuaConsole::gConsole;
    RVi_ConsoleView* view = console->ConsoleView();
    if (!view)
        return;
    for (const std::string& line : lines)
        view->AddLine(line.c_str(), color);
    if (scroll)
        ScrollToNewest();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------

RV_LuaConsole::RV_LuaConsole()
    : RV_Wnd("Lua Console", RV_Rect(32, 32, 287, 159), true, kFloatingType, RV_Lua::GetMainWnd()),
      fScroller(nullptr),
      fConsoleView(nullptr)
{
    SetShape(kWidth, kHeight);
    // The default place comes first so that a restored one can replace it. With a screen bottom at
    // 1080 the default top is 1080 - 128 - 32 = 920.
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    SetLocation(screen.left + 3, screen.bottom - kHeight - 32);
    RestoreLocation("LuaConsole");
    RestoreShape("LuaConsole");
    Show();
}

RV_LuaConsole::~RV_LuaConsole()
{
    if (gConsole == this)
        gConsole = nullptr;
}

void RV_LuaConsole::OnCreate()
{
    RV_Wnd::OnCreate();
    const RV_Rect b = Bounds();
    RVi_ConsoleLayer* layer = new RVi_ConsoleLayer(kFollowAll);
    layer->SetShape(b.Width(), b.Height());
    fScroller = new RV_ScrollingView(b.Width(), b.Height(), kFollowAll);
    fScroller->EnableOutline(false);
    layer->AddChild(fScroller);
    // Anchored only left and top because AddLine sets its size from the lines; the layer and the
    // scrolling view follow all four sides.
    fConsoleView = new RVi_ConsoleView(FOLLOW_LEFT | FOLLOW_TOP);
    fConsoleView->SetShape(1, 1);
    fScroller->AddScrollingChild(fConsoleView);
    AddLayer(layer);
}

void RV_LuaConsole::GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize)
{
    // The base limits are only ever raised: a minimum width of 150 stays, one of 90 becomes 128.
    RV_Wnd::GetMinMaxSize(minSize, maxSize);
    if (minSize->x < kMinWidth)
        minSize->x = kMinWidth;
    if (minSize->y < kMinHeight)
        minSize->y = kMinHeight;
}

std::vector<std::string> RV_LuaConsole::SplitLines(const char* text)
{
    std::vector<std::string> lines;
    const char* p = text ? text : "";
    // "a\n\nb\n" yields "a", "" and "b" here and leaves p at the terminator, so no fourth line
    // follows.
    for (const char* feed = strchr(p, '\n'); feed; feed = strchr(p, '\n')) {
        lines.emplace_back(p, static_cast<size_t>(feed - p));
        p = feed + 1;
    }
    if (*p || lines.empty())
        lines.emplace_back(p);
    return lines;
}

void RV_LuaConsole::AddMessage(const char* text, rgb_color color)
{
    if (RV_Lua::GetMainWnd() && RVi_GetBackend() && !RV_Lua::OnInterfaceThread()) {
        bool post = false;
        {
            std::lock_guard<std::mutex> guard(gPendingMutex);
            gPending.push_back(Pending{text ? text : "", color});
            // Only the message that finds no drain pending posts one, so three quick messages can
            // share one post and one batch.
            post = !gDrainPosted;
            gDrainPosted = true;
        }
        if (post)
            RVi_GetBackend()->Post(DrainPending);
        return;
    }
    RV_LuaLocker lock;
    Deliver(text, color, true);
}

void RV_LuaConsole::ShutdownConsole()
{
    if (gConsole)
        gConsole->CloseWindow();
}

// ---------------------------------------------------------------------------------------------
// Layer and view
// ---------------------------------------------------------------------------------------------

void RVi_ConsoleLayer::InitBackground()
{
    if (RV_Graphics* g = LayerGraphics())
        g->Clear(RV_ColorOps::WindowBackground);
    RV_Layer::InitBackground();
}

int RVi_ConsoleView::LineHeight()
{
    RV_Font* font = RV_App::gRegularFont;
    const int lh = font ? font->LineToLineHeight() : 14;
    return lh > 0 ? lh : 1;
}

void RVi_ConsoleView::AddLine(const char* text, rgb_color color)
{
    fLines.push_back(Line{text ? text : "", color});
    // At 129 lines one is erased from the front; the line just added always stays, so back() below
    // is valid.
    if (fLines.size() > static_cast<size_t>(RV_LuaConsole::kMaxLines))
        fLines.erase(fLines.begin(), fLines.end() - RV_LuaConsole::kMaxLines);
    RV_Font* font = RV_App::gRegularFont;
    int width = font ? font->StringWidth(fLines.back().text.c_str()) : 0;
    // The current width is the lower limit, so the view does not shrink when its widest line is
    // dropped.
    if (width < Shape().x)
        width = Shape().x;
    SetShape(width, LineHeight() * CountLines());
}

void RVi_ConsoleView::InitBackground()
{
    if (RV_Graphics* g = ViewGraphics()) {
        g->Clear(RV_ColorOps::WindowBackground);
        g->SetFont(RV_App::gRegularFont);
        const int lh = LineHeight();
        for (int i = 0; i < CountLines(); ++i) {
            g->SetColor(fLines[static_cast<size_t>(i)].color);
            g->MoveTo(0, i * lh);
            g->DrawString(fLines[static_cast<size_t>(i)].text.c_str(), RV_Graphics::kAlignRight,
                          RV_Graphics::kAlignBottom);
        }
        g->EndDraw();
    }
    RV_View::InitBackground();
}
