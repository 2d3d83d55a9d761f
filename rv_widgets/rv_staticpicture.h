// RV_StaticPicture: a picture with an optional tooltip and link. Owns the image it loads from a file
// and its tooltip; borrows a caller's image, which must outlive it.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_tooltip.h"

class RV_StaticPicture : public RV_BaseWidget {
public:
    // path relative to RV_App::AppDir(); a file that does not load leaves no picture (1 x 1).
    RV_StaticPicture(const char* path, const char* toolTip, unsigned int flags);
    RV_StaticPicture(const RV_image* image, const char* toolTip, unsigned int flags);

    void SetURL(const char* url) { fURL = url ? url : ""; }
    const RV_image* Picture() const { return fPicture; }
    RV_ToolTip* ToolTip() { return &fToolTip; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

    void RedrawMe(RV_Graphics* graphics) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;

private:
    void FitPicture();

    const RV_image* fPicture;  // borrows the caller's image or points at fImage; null without one
    RV_BaseImage fImage;       // owns the loaded image
    RV_String fToolTipText;
    RV_String fURL;
    RV_ToolTip fToolTip;
};
