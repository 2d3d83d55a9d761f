/*
 * Shows the splash picture in a modal window and, when no display time is given, scrolls the
 * credits over it. One repeating timer drives both uses: each tick redraws the credits, moves the
 * scroll offset and checks the stopwatch. The sign of the seconds value picks the use, and the
 * drawing methods test it themselves, so the tick handler need not. Clicks, keys and the elapsed
 * time all end in Close, which stops the timer before it ends the modal loop that AboutBox is
 * waiting on.
 */
#include "src/aboutwnd.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "src/quro.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The layer's size when there is no splash picture to take it from.
constexpr int kSplashWidth = 400;
constexpr int kSplashHeight = 470;
// The light band at the picture's foot (its last rows, from this one) holds the about box's version
// line; the splash, which has none, continues the background over it.
constexpr int kFootTop = 453;
// Rows made transparent at each end of the credits, and also the amount given to the blur that
// softens those edges.
constexpr int kFadeRows = 8;
constexpr const char* kBuildNumber = "2109";

// The credits: the team by role, then every technology the program stands on, with its notice.
// Headings start with ".".
const char* const kCredits[] = {
    ".Development:",
    "The Velmora developers",
    ".Product Management:",
    "The Velmora product team",
    ".Quality Assurance:",
    "The Velmora test team",
    ".Documentation:",
    "The Velmora documentation team",
    ".Content Development:",
    "The Velmora content team",
    ".Creative Services:",
    "The Velmora design team",
    ".Technical Support:",
    "The Velmora support team",
    "",
    "",
    "",
    "The following companies and individuals provided",
    "technology used in Velmora Pro:",
    ".FreeType",
    "www.freetype.org",
    "Portions (c) The FreeType Project. All rights reserved.",
    ".libjpeg-turbo",
    "libjpeg-turbo.org",
    "Based in part on the work of the Independent JPEG Group.",
    ".libpng",
    "www.libpng.org",
    "(c) 1995-2024 The PNG Reference Library Authors.",
    ".zlib",
    "zlib.net",
    "(c) 1995-2024 Jean-loup Gailly and Mark Adler.",
    ".Lua",
    "www.lua.org",
    "(c) 1994-2012 Lua.org, PUC-Rio.",
    ".tolua++",
    "(c) Waldemar Celes, Ariel Manzur.",
    ".PortAudio",
    "www.portaudio.com",
    "(c) 1999-2011 Ross Bencina and Phil Burk.",
    ".Anti-Grain Geometry",
    "(c) 2002-2006 Maxim Shemanarev.",
    ".libsndfile",
    "libsndfile.github.io",
    "(c) 1999-2023 Erik de Castro Lopo and others.",
    ".Box2D",
    "box2d.org",
    "(c) 2006-2020 Erin Catto.",
    ".FreeImage",
    "freeimage.sourceforge.io",
    "Used under the FreeImage Public License.",
    ".Expat",
    "libexpat.github.io",
    "(c) 1998-2024 The Expat maintainers.",
    ".wxWidgets",
    "www.wxwidgets.org",
    "(c) 1992-2023 The wxWidgets team.",
    ".OpenEXR and Imath",
    "openexr.com",
    "(c) Contributors to the OpenEXR Project.",
    ".CivetWeb",
    "github.com/civetweb/civetweb",
    "(c) 2013-2021 The CivetWeb developers.",
    ".FFmpeg",
    "ffmpeg.org",
    "Used under the LGPL version 2.1 or later.",
    ".SoundTouch (pitch shifting)",
    "www.surina.net/soundtouch",
    "(c) Olli Parviainen. Used under the LGPL.",
    ".Lip-sync analysis",
    "Velmora's own phoneme detection.",
    ".Mesa GLU tessellator",
    "www.mesa3d.org",
    "(c) 1991-2000 Silicon Graphics, Inc.",
    ".WebKitGTK",
    "webkitgtk.org",
    "(c) The WebKitGTK contributors.",
    ".libsecret",
    "(c) The GNOME project.",
    ".Potrace",
    "potrace.sourceforge.net",
    "(c) 2001-2019 Peter Selinger.",
};

RV_Font* SmallFont(bool heading)
{
    return heading ? RV_App::gBoldSmallFont : RV_App::gRegularSmallFont;
}

}  // namespace

// Without an application object the locale falls back to EN, giving "velmora_pro_splash.EN".
RV_String AboutSplashName()
{
    std::string name = "velmora_pro_splash.";
    name += RV_App::gApp ? RV_App::gApp->Locale() : "EN";
    return RV_String(name.c_str());
}

// ---------------------------------------------------------------------------------------------
// The layer
// ---------------------------------------------------------------------------------------------

AboutLayer::AboutLayer(int seconds)
    : RV_Layer(3),
      fTimer(0),
      fSeconds(seconds),
      fCreditsRect(20, 78, 380, 450),
      fTextColor{64, 64, 64, 255},
      fShadowColor{192, 192, 192, 255},
      fScroll(0),
      fSplash(RV_App::gApp ? RV_App::gApp->ResourceImage(AboutSplashName()) : nullptr)
{
    SetShape(fSplash ? fSplash->width : kSplashWidth, fSplash ? fSplash->height : kSplashHeight);
    FillCredits();
}

void AboutLayer::FillCredits()
{
    const bool japanese = RV_App::gApp && RV_String(RV_App::gApp->Locale()) == "JA";
    for (const char* line : kCredits) {
        // The swap changes the loop's own copy of the pointer, so the table itself stays as it is.
        if (japanese && std::string(line) == "technology used in Velmora Pro:")
            line = "technology used in Orisen Pro:";
        Add(line);
    }
}

void AboutLayer::Add(const char* line)
{
    fLines.emplace_back(line ? line : "");
}

RV_String AboutLayer::VersionLine()
{
    const std::string text = std::string("Version ") + Quro::kAppVersion + ", Build " + kBuildNumber;
    return RV_String(text.c_str());
}

// The timer belongs to a window, so it cannot be set in the constructor. Without a window none
// runs, and neither the scrolling nor the timed close takes place.
void AboutLayer::AttachedToWindow()
{
    RV_Layer::AttachedToWindow();
    if (RV_Wnd* wnd = Window())
        fTimer = wnd->SetTimer(kTimerSeconds, this, kTimerCode);
    fStopwatch.Start();
}

void AboutLayer::Close()
{
    RV_Wnd* wnd = Window();
    if (fTimer && wnd)
        wnd->KillTimer(fTimer);
    // Cleared before the modal loop is ended, so a timer message still on its way goes to the base
    // class instead of scrolling or closing again.
    fTimer = 0;
    if (wnd)
        wnd->EndModal(-1006, true);
}

void AboutLayer::OnMouseDown(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    Close();
}

void AboutLayer::OnMouseDownOutside(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    Close();
}

void AboutLayer::OnKeyDown(int, unsigned int)
{
    Close();
}

void AboutLayer::HandleMessage(RV_Message* message)
{
    if (message->what != kTimerCode || !fTimer) {
        RV_Layer::HandleMessage(message);
        return;
    }
    // Draws at the present offset and advances afterwards, so offset 0 is shown too.
    UpdateCredits();
    Refresh();
    ++fScroll;
    RV_Font* font = SmallFont(false);
    const int h = font ? font->LineToLineHeight() : 0;
    // The credits restart once the last line has left through the top. With a rectangle 373 high,
    // 100 lines and h = 12, offset 1573 is still drawn and 1574 becomes 0.
    if (fCreditsRect.Height() + h * CountLines() - fScroll < 0)
        fScroll = 0;
    // Checked at timer ticks with a strict comparison: a splash of 3 seconds closes at the first
    // tick after 3 seconds have passed.
    if (fSeconds >= 1 && fStopwatch.ElapsedTime() > fSeconds)
        Close();
}

void AboutLayer::InitBackground()
{
    RV_PlatformImage* image = LayerImage();
    if (!image->IsValid())
        return;
    if (fSplash)
        RV_ImageOps::Blit(fSplash, *image, 0, 0);
    // The two height tests keep the row pointers below inside the layer's image, and ensure that
    // there is a foot to cover.
    if (fSeconds >= 1 && fSplash && fSplash->height > kFootTop && image->Height() >= fSplash->height) {
        const size_t rowBytes = static_cast<size_t>(std::min(image->Width(), fSplash->width)) * 4;
        // Repeats the row above the foot down to the picture's end: for 400 × 470 pixels, 1600
        // bytes of row 452 go into each of rows 453 to 469.
        for (int y = kFootTop; y < fSplash->height; ++y)
            std::memcpy(image->RowPtr(y), image->RowPtr(kFootTop - 1), rowBytes);
    }
    if (fSeconds < 1 && RV_App::gItalicSmallFont) {
        if (RV_Graphics* g = LayerGraphics()) {
            // Drawn here and not at the ticks, which repaint just the credits rectangle; that ends
            // at row 450, above this line.
            RV_Rect inset = Bounds();
            inset.InsetBy(2, 2);
            g->SetFont(RV_App::gItalicSmallFont);
            g->SetColor(fTextColor);
            g->DrawString(VersionLine(), inset, RV_Graphics::kAlignLeft, RV_Graphics::kAlignBottom);
        }
    }
    // Must come before UpdateCredits, which returns at once while the credits image is not valid.
    fCreditsImage.Initialize(fCreditsRect.Width(), fCreditsRect.Height(), 32);
    UpdateCredits();
}

// Composes a whole frame each time: background, text, alpha mask, then the blend onto the layer.
// The fresh background is what removes the text of the frame before.
void AboutLayer::UpdateCredits()
{
    RV_PlatformImage* layer = LayerImage();
    if (fSeconds > 0 || !layer->IsValid() || !fCreditsImage.IsValid())
        return;
    // The background under the credits, on the layer and in the credits image.
    RV_image layerPart;
    RV_ImageOps::FillImage(*layer, fCreditsRect, &layerPart, true);
    RV_ImageOps::Clear(fCreditsImage, RV_ColorOps::WindowBackground);
    if (fSplash) {
        RV_image splashPart;
        RV_ImageOps::FillImage(fSplash, fCreditsRect, &splashPart, true);
        RV_ImageOps::Blit(&splashPart, &layerPart, 0, 0);
        RV_ImageOps::Blit(&splashPart, fCreditsImage, 0, 0);
    }

    RV_Graphics g(fCreditsImage);
    g.EndDraw();
    RV_Font* regular = SmallFont(false);
    const int h = regular ? regular->LineToLineHeight() : 0;
    const int height = fCreditsImage.Height();
    const int width = fCreditsImage.Width();
    // At offset 0 the first line starts just under the image. At offset 100, with a height of 373
    // and h = 12, it starts at 273 and the next one at 285.
    int y = height - fScroll;
    for (const RV_String& line : fLines) {
        const bool heading = line.GetAt(0) == '.';
        RV_Font* font = SmallFont(heading);
        // Lines out of view are not drawn, with one line of slack at both ends, but they still
        // move y on.
        if (font && y >= -h && y <= height + h) {
            const RV_String text = heading ? line.Slice(1, line.Length()) : line;
            g.SetFont(font);
            // The shadow lies one pixel right and down, and goes first so that the text covers it.
            g.SetColor(fShadowColor);
            g.DrawString(text, RV_Rect(9, y + 1, width - 1, y + 1 + h), RV_Graphics::kAlignLeft,
                         RV_Graphics::kAlignTop);
            g.SetColor(fTextColor);
            g.DrawString(text, RV_Rect(8, y, width - 1, y + h), RV_Graphics::kAlignLeft,
                         RV_Graphics::kAlignTop);
        }
        y += h;
    }

    // Alpha 255 inside, 0 on the top and bottom rows, blurred into a fade.
    for (int row = 0; row < height; ++row) {
        // With a height of 373, rows 0 to 7 and 365 to 372 get 0. The mask is written after the
        // text, so letters and their background fade together.
        const uint8_t alpha = row >= kFadeRows && row < height - kFadeRows ? 255 : 0;
        uint8_t* p = fCreditsImage.PixelPtr(0, row);
        for (int x = 0; x < width; ++x, p += 4)
            p[0] = alpha;
    }
    RV_ImageOps::AlphaBlur(fCreditsImage, kFadeRows);
    RV_ImageOps::BlitAlpha(fCreditsImage, *layer, fCreditsRect.left, fCreditsRect.top, false);
}

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------

AboutWnd::AboutWnd(RV_Wnd* parent, int seconds)
    : RV_Wnd(RV_App::gApp ? RV_App::gApp->Name() : "", RV_Rect(0, 0, 320, 240), false, 4, parent),
      fLayer(new AboutLayer(seconds))
{
    // The layer decides the size, replacing the 320 × 240 given above; centring has to wait for
    // it.
    const RV_Point size = fLayer->Shape();
    SetShape(size.x, size.y);
    AddLayer(fLayer);
    CenterOnScreen();
}

// The result is -1006 when a click, a key or the elapsed time closed the box.
int AboutBox(RV_Wnd* parent, int seconds)
{
    return (new AboutWnd(parent, seconds))->DoModal(true);
}
