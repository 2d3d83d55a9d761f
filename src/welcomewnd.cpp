/*
 * Runs a modal screen made of one picture and maps each click to an action by its position.
 * WelcomeScreen creates the window, the window creates the layer and takes over its size, and the
 * layer's size comes from the picture. Closing from the layer goes through Close, whose end code
 * comes back through DoModal.
 */
#include "src/welcomewnd.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_imageops.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_alert.h"
#include "src/quro_messagecodes.h"

#include <string>

namespace {

// The layer's size when no picture was found. The click areas still fit, as they reach only to x
// 346 and y 482.
constexpr int kPictureWidth = 380;
constexpr int kPictureHeight = 500;

}  // namespace

// The four areas do not overlap, so the order in which they are tested does not change the
// outcome.
const RV_Rect WelcomeLayer::kManualArea(33, 120, 346, 168);
const RV_Rect WelcomeLayer::kInfoArea(33, 210, 346, 260);
const RV_Rect WelcomeLayer::kNewsArea(33, 392, 346, 440);
const RV_Rect WelcomeLayer::kTurnOffArea(33, 454, 172, 482);

RV_String WelcomePictureName()
{
    std::string name = "velmora_pro_welcome.";
    name += RV_App::gApp ? RV_App::gApp->Locale() : "EN";
    return RV_String(name.c_str());
}

// ---------------------------------------------------------------------------------------------
// The layer
// ---------------------------------------------------------------------------------------------

WelcomeLayer::WelcomeLayer()
    : RV_Layer(3), fPicture(RV_App::gApp ? RV_App::gApp->ResourceImage(WelcomePictureName()) : nullptr)
{
    SetLocation(0, 0);
    SetShape(fPicture ? fPicture->width : kPictureWidth, fPicture ? fPicture->height : kPictureHeight);
}

RV_Path WelcomeLayer::ManualPath()
{
    RV_Path manual = RV_App::AppDir();
    manual.Append("Manuals");
    manual.Append(RV_App::gApp ? RV_App::gApp->LocaleEnglishName() : "English");
    manual.Append(QuroAppString("/Application/QuickStartPro=Velmora Pro 8 Quick Start.pdf"));
    return manual;
}

void WelcomeLayer::InitBackground()
{
    RV_PlatformImage* image = LayerImage();
    // Without a picture nothing is drawn, yet the click areas go on working.
    if (fPicture && image->IsValid())
        RV_ImageOps::Blit(fPicture, *image, 0, 0);
}

void WelcomeLayer::Close()
{
    if (RV_Wnd* wnd = Window())
        wnd->EndModal(-1006, true);
}

void WelcomeLayer::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    // Both edges count as inside, so an area from 33 to 346 is 314 pixels wide.
    const auto inside = [&where](const RV_Rect& r) {
        return where.x >= r.left && where.x <= r.right && where.y >= r.top && where.y <= r.bottom;
    };
    if (inside(kManualArea)) {
        const RV_Path manual = ManualPath();
        if (!manual.FileExists()) {
            RV_Alert(Window(), 1, QuroAppString("/Windows/Main/FileDoesntExist=The file does not exist."),
                     nullptr, nullptr, QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
        } else if (RV_App::gApp) {
            RV_App::gApp->LaunchFile(manual);
        }
        // Returns whether or not the manual was found, so the screen is still there after the
        // alert or the launch.
        return;
    }
    // The web pages have no address in this build: the screen stays open.
    if (inside(kInfoArea) || inside(kNewsArea))
        return;
    // No return here: after the setting is cleared, control runs on to Close, as it does for a
    // click at (100, 190) between the areas.
    if (inside(kTurnOffArea))
        QuroGlobals::WelcomeScreen = false;
    Close();
}

void WelcomeLayer::OnMouseDownOutside(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    Close();
}

void WelcomeLayer::OnKeyDown(int, unsigned int)
{
    Close();
}

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------

WelcomeWnd::WelcomeWnd(RV_Wnd* owner)
    : RV_Wnd(RV_App::gApp ? RV_App::gApp->Name() : "", RV_Rect(0, 0, 320, 240), false, 4, owner),
      fLayer(new WelcomeLayer)
{
    // Replaces the 320 x 240 given to the base class. Centring comes last because it depends on
    // the final size.
    const RV_Point size = fLayer->Shape();
    SetShape(size.x, size.y);
    AddLayer(fLayer);
    CenterOnScreen();
}

int WelcomeScreen(RV_Wnd* owner)
{
    const int result = (new WelcomeWnd(owner))->DoModal(true);
    // However it closed, the next key is the user's first command: it goes to the editing view,
    // not to whichever palette the desktop focuses once the screen is gone.
    if (owner) {
        owner->SetFocus();
        owner->SendMessage(kFocusEditViewMsg);
    }
    return result;
}
