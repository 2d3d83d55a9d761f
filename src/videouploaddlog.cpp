/*
 * Shows the remembered movie's name and, if the movie opens, one of its frames above OK, Cancel
 * and Change Movie. The constructor does nearly everything: it takes the path from QuroGlobals,
 * has MakePreview decode and scale the frame, and lays out the widgets. Change Movie is the one
 * message handled here; it cancels the dialog, empties the remembered path and sends fCommand.
 */
#include "src/videouploaddlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_path.h"
#include "rv_movieio/rv_moviereader.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_statictext.h"

#include <cmath>

namespace {

// round(numerator / denominator), half away from zero, at least 1.
int FittedSide(long long numerator, long long denominator)
{
    // Callers multiply in long long before this single division, so rounding happens once: 1000 x
    // 333 gives 333 * 640 / 1000 = 213.12, so 213. A 3000 x 2 movie gives 0.43, which rounds to 0
    // and is raised to 1.
    const long side = std::lround(static_cast<double>(numerator) / static_cast<double>(denominator));
    return side <= 0 ? 1 : static_cast<int>(side);
}

}  // namespace

VideoUploadDlog::VideoUploadDlog(RV_Wnd* owner, int command)
    : RV_Dialog(QuroAppString("/Dialogs/VideoUploadDlog/Title=Video Upload"), owner, 3),
      fCommand(command),
      fPicture(nullptr)
{
    RestoreLocation("VideoUploadDlog");
    constexpr unsigned kFlags = 3;
    const RV_Path movie(QuroGlobals::PreviousExportedMovie);
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    layout->PushH(ALIGN_LEFT, 8, RV_Point(0, 0), kFlags);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/VideoUploadDlog/TheFollowingVideoWillBeUploaded="
                                        "The following video will be uploaded:"),
                          0, kFlags),
        0, 0);
    layout->AddChild(new RV_StaticText(movie.Name(), 0, kFlags), 0, 0);
    layout->Pop();
    // MakePreview has to run first, because the picture widget is built on fPreview's pixels. On
    // false, fPicture stays null and the layout goes straight on to the buttons.
    if (MakePreview(QuroGlobals::PreviousExportedMovie)) {
        fPicture = new RV_StaticPicture(fPreview.Image(), nullptr, kFlags);
        layout->AddChild(fPicture, ALIGN_CENTER, 0);
    }
    layout->PushH(ALIGN_RIGHT, 8, RV_Point(0, 0), kFlags);
    auto* ok = new RV_Button(QuroAppString("/Strings/OK=OK"), MSG_OK, 64, true, kFlags);
    auto* cancel = new RV_Button(QuroAppString("/Strings/Cancel=Cancel"), MSG_CANCEL, 64, false, kFlags);
    layout->AddChild(ok, 0, 0);
    layout->AddChild(cancel, 0, 0);
    layout->AddChild(new RV_Button(QuroAppString("/Dialogs/VideoUploadDlog/ChangeMovie=Change Movie"),
                                   kChangeMovie, 64, false, kFlags),
                     0, 0);
    layout->Pop();
    AddChild(layout);
    SetKeyButtons(ok, cancel);
}

VideoUploadDlog::~VideoUploadDlog() = default;

RV_Point VideoUploadDlog::PreviewSize(int width, int height)
{
    // Small movies are not enlarged: 320 x 240 stays as it is.
    if (width <= kMaxSide && height <= kMaxSide)
        return RV_Point(width, height);
    // The longer side becomes 640: 1920 x 1080 gives 640 x 360. Equal sides take the last return,
    // where both come out as 640.
    if (height < width)
        return RV_Point(kMaxSide, FittedSide(static_cast<long long>(height) * kMaxSide, width));
    return RV_Point(FittedSide(static_cast<long long>(width) * kMaxSide, height), kMaxSide);
}

bool VideoUploadDlog::MakePreview(const char* path)
{
    RV_MovieReader reader;
    if (!path || !*path || !reader.Open(path))
        return false;
    const int frame = PreviewFrame(reader.GetNumFrames());
    const int width = reader.GetWidth();
    const int height = reader.GetHeight();
    const RV_Point size = PreviewSize(width, height);
    bool made = false;
    // Without scaling, the frame is decoded straight into fPreview through the description in
    // target.
    if (size.x == width && size.y == height) {
        RV_image target;
        made = fPreview.Initialize(width, height, 32) == 0 && fPreview.FillImage(&target) == 0;
        if (made)
            reader.ReadFrame(frame, &target);
    } else {
        // The full-size frame is needed only until StretchBlit has scaled it into fPreview, so it
        // is a local that goes at the end of the block.
        RV_BaseImage full;
        RV_image target;
        made = full.Initialize(width, height, 32) == 0 && full.FillImage(&target) == 0 &&
               fPreview.Initialize(size.x, size.y, 32) == 0;
        if (made) {
            reader.ReadFrame(frame, &target);
            RV_ImageOps::StretchBlit(full.Image(), fPreview.Image(), 0, 0, size.x, size.y, true);
        }
    }
    // When an image could not be set up, a red 32 x 32 square stands in for the frame. The result
    // is still true, since the movie did open.
    if (!made && fPreview.Initialize(32, 32, 32) == 0)
        RV_ImageOps::Clear(fPreview.Image(), RV_ColorOps::Red);
    return true;
}

void VideoUploadDlog::HandleMessage(RV_Message* message)
{
    if (message->what != kChangeMovie) {
        RV_Dialog::HandleMessage(message);
        return;
    }
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    wnd->Hide();
    wnd->SendMessage(MSG_CANCEL);
    // The path is emptied before fCommand goes out, so that the restarted command does not find
    // the same movie again.
    QuroGlobals::PreviousExportedMovie = "";
    wnd->SendMessage(fCommand);
}
