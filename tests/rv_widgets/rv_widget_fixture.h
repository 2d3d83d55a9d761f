// Test world for the widgets: the headless backend on a manual clock, a fixed-width bitmap font of a
// chosen height as the regular and bold fonts (every byte 6 pixels wide, no glyph pixels), and
// windows that hold one layer with the widgets under test, and work run inside a modal loop. Owns the
// font; the backend and the windows it made are WindowTest's.
#pragma once

#include "rv_base/rv_font.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"
#include "tests/rv_platform/rv_headless_fixture.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Rectangles compare and print field by field in the tests.
inline bool operator==(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RV_Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

// The framework's modifier bits the tests hold down, and the characters of the keys that confirm
// and cancel fields and dialogs.
constexpr unsigned kShift = 1;
constexpr unsigned kCommand = 2;
constexpr unsigned kOption = 4;
constexpr unsigned kReturn = 13;
constexpr unsigned kEscape = 27;

// A bitmap font whose ascent is height, line height height + 3, and every byte 6 pixels wide.
class FixedFont : public RV_Font {
public:
    static constexpr int kAdvance = 6;

    explicit FixedFont(int height)
    {
        fKind = kBitmap;
        fOwnsTables = true;
        fFontWidth = 1;
        fFontHeight = height + 3;
        fFontBaseHeight = height;
        fCharOffset = new int32_t[256]();
        fCharWidth = new int32_t[256]();
        fCharAdvance = new int32_t[256];
        fCharDelta = new int32_t[256]();
        for (int i = 0; i < 256; ++i)
            fCharAdvance[i] = kAdvance;
        fFontBmp = new uint8_t[fFontHeight]();
    }
};

// A handler that records the codes it receives.
class CodeLog : public RV_Handler {
public:
    void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
    std::vector<int> codes;
};

// A view that records the codes climbing through it and passes them on.
class RecordingParent : public RV_View {
public:
    explicit RecordingParent(std::vector<int>* log) : RV_View(3), fLog(log) {}
    void HandleMessage(RV_Message* message) override
    {
        fLog->push_back(message->what);
        RV_View::HandleMessage(message);
    }
    std::vector<int>* fLog;
};

// A layer that records the codes that reach it.
class RecordingLayer : public RV_Layer {
public:
    RecordingLayer() : RV_Layer(3) {}
    void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
    std::vector<int> codes;
};

class WidgetTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fSavedRegular = RV_App::gRegularFont;
        fSavedBold = RV_App::gBoldFont;
        UseFontHeight(11);
    }
    void TearDown() override
    {
        CloseWindows();
        RV_App::gRegularFont = fSavedRegular;
        RV_App::gBoldFont = fSavedBold;
        WindowTest::TearDown();
    }

    void UseFontHeight(int height)
    {
        fFont = std::make_unique<FixedFont>(height);
        RV_App::gRegularFont = fFont.get();
        RV_App::gBoldFont = fFont.get();
    }

    // A shown window of the content size whose one layer (recording the codes that reach it) covers
    // it; the view is added at its present location.
    RecordingLayer* Host(RV_View* view, RV_Rect content = RV_Rect(100, 100, 499, 399))
    {
        fWnd = new RV_Wnd("widgets", content, true, 0, nullptr);
        fWindows.push_back(fWnd->Serial());
        RecordingLayer* layer = new RecordingLayer;
        layer->SetShape(content.Width(), content.Height());
        if (view)
            layer->AddChild(view);
        fWnd->AddLayer(layer);
        fWnd->Show();
        return layer;
    }
    void Click(RV_Point where, unsigned button = 1, unsigned modifiers = 0)
    {
        fBackend.MouseDown(fWnd, where, button, modifiers);
        fBackend.MouseUp(fWnd, where, button, modifiers);
    }
    void Key(unsigned character, unsigned modifiers = 0) { fBackend.KeyDown(fWnd, character, modifiers); }
    // Runs work inside the modal loop (its window has the keyboard focus); a guard ends that loop
    // when the work left it running, and nothing once the window is gone.
    void During(std::function<void(RV_Wnd*)> work)
    {
        auto serial = std::make_shared<uint64_t>(0);
        fBackend.Post([this, work, serial] {
            RVi_HeadlessWindow* focus = fBackend.FocusWindow();
            ASSERT_NE(focus, nullptr);
            *serial = focus->Wnd()->Serial();
            work(focus->Wnd());
        });
        fBackend.Post([serial] {
            if (RV_Wnd* wnd = RV_Wnd::FromSerial(*serial))
                wnd->EndModal(-99, true);
        });
    }
    // The layer image's pixel as (r, g, b).
    static rgb_color LayerPixel(RV_Layer* layer, int x, int y)
    {
        const uint8_t* p = layer->LayerImage()->PixelPtr(x, y);
        return rgb_color{p[1], p[2], p[3], p[0]};
    }
    static bool SameRGB(rgb_color a, rgb_color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

    std::unique_ptr<FixedFont> fFont;
    RV_Wnd* fWnd = nullptr;

private:
    RV_Font* fSavedRegular = nullptr;
    RV_Font* fSavedBold = nullptr;
};
