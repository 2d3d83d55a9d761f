/*
 * Shows an image at its own size, offers a tooltip while the mouse moves over it and opens a link
 * when pressed. Both constructors settle fPicture first and end in FitPicture, which takes the
 * size from it.
 */
#include "rv_widgets/rv_staticpicture.h"

#include "rv_base/rv_graphics.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"

RV_StaticPicture::RV_StaticPicture(const char* path, const char* toolTip, unsigned int flags)
    : RV_BaseWidget(true, flags), fPicture(nullptr), fToolTipText(toolTip ? toolTip : "")
{
    RV_Path file = RV_App::AppDir();
    file.Append(path ? path : "");
    // LoadImage reports success with 0, and fPicture points into fImage only then.
    if (path && *path && RV_ImageIo::LoadImage(file, &fImage, 0, false) == 0)
        fPicture = fImage.Image();
    FitPicture();
}

RV_StaticPicture::RV_StaticPicture(const RV_image* image, const char* toolTip, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fPicture(image && image->pixels ? image : nullptr),
      fToolTipText(toolTip ? toolTip : "")
{
    FitPicture();
}

void RV_StaticPicture::FitPicture()
{
    fToolTip.SetShowDelay(0);
    if (fPicture)
        SetShape(fPicture->width, fPicture->height);
    else
        SetShape(1, 1);
}

// Without a picture nothing is drawn, but the 1 x 1 widget still works.
void RV_StaticPicture::RedrawMe(RV_Graphics* g)
{
    if (fPicture)
        g->BlitAlpha(fPicture, 0, 0, false);
}

void RV_StaticPicture::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    HoverToolTip(&fToolTip, fToolTipText, where);
}

void RV_StaticPicture::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                                   RV_Message* message)
{
    // With a link the press ends here and the base view does not see it.
    if (!fURL.IsEmpty() && RV_App::gApp) {
        RV_App::gApp->LaunchURL(fURL);
        return;
    }
    RV_View::OnMouseDown(where, button, modifiers, message);
}
