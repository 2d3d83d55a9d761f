// RV_LuaConsole: the floating "Lua Console" window that lists what scripts print and the errors
// scripts and the document model report, newest at the bottom, the last 128 lines. It opens with
// the first message. RVi_ConsoleLayer is its one layer, RVi_ConsoleView the scrolled view holding
// the lines. The window owns its layer, which owns the scrolling view and, through it, the console
// view; the view owns its lines. gConsole borrows the open console.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"

#include <string>
#include <vector>

class RV_ScrollingView;

// AddMessage
//   another thread, a main window set  -> queued, posted to the user-interface thread (in order)
//   no main window                     -> the console log and standard error, no window
//   else: each line to the log; the console opened when none is; AddLine per line; scrolled to
//         the newest line and fully left
class RV_LuaConsole : public RV_Wnd {
public:
    static constexpr int kMaxLines = 128;
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 128;
    static constexpr int kMinWidth = 128;
    static constexpr int kMinHeight = 100;

    // Made and shown at the bottom left of the main screen, owned by the main window.
    RV_LuaConsole();
    // Clears gConsole.
    ~RV_LuaConsole() override;

    void OnCreate() override;
    void GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize) override;

    static void AddMessage(const char* text, rgb_color color);
    static void ShutdownConsole();
    // The pieces of a text between line feeds; the piece after the last one only when not empty;
    // a text without line feeds (also an empty one) is one line.
    static std::vector<std::string> SplitLines(const char* text);

    RV_ScrollingView* Scroller() const { return fScroller; }
    class RVi_ConsoleView* ConsoleView() const { return fConsoleView; }

    static RV_LuaConsole* gConsole;

private:
    RV_ScrollingView* fScroller;          // owns through the layer
    class RVi_ConsoleView* fConsoleView;  // owns through the scrolling view
};

// The console's layer: the window background, then the views.
class RVi_ConsoleLayer : public RV_Layer {
public:
    explicit RVi_ConsoleLayer(unsigned int flags) : RV_Layer(flags) {}
    void InitBackground() override;
};

// The lines, oldest first, drawn one line height apart from the top; the view grows to the widest
// line added and to the height of its lines.
class RVi_ConsoleView : public RV_View {
public:
    struct Line {
        std::string text;
        rgb_color color;
    };

    explicit RVi_ConsoleView(unsigned int flags) : RV_View(flags) {}
    // Appends one line (no line-feed search); beyond 128 the oldest goes.
    void AddLine(const char* text, rgb_color color);
    void InitBackground() override;
    int CountLines() const { return static_cast<int>(fLines.size()); }
    const Line& LineAt(int index) const { return fLines[static_cast<size_t>(index)]; }
    static int LineHeight();

private:
    std::vector<Line> fLines;
};
