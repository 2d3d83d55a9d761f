// VideoUploadDlog: the modal Video Upload dialog: confirms the remembered movie before an upload,
// showing its file name and the frame at a quarter of it, or lets the user pick another (Change
// Movie restarts the command with no movie remembered). Owns the preview image; the widgets belong
// to the view tree (the picture borrows the image).
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_point.h"
#include "rv_widgets/rv_dialog.h"

class RV_StaticPicture;

class VideoUploadDlog : public RV_Dialog {
public:
    static constexpr int kChangeMovie = 9201;
    static constexpr int kMaxSide = 640;  // pixels

    // command: the upload command (3123, 3124) sent again by Change Movie.
    VideoUploadDlog(RV_Wnd* owner, int command);
    ~VideoUploadDlog() override;

    void HandleMessage(RV_Message* message) override;

    // The preview's size for a movie of width x height pixels: the movie's own when both sides are
    // at most 640, else fitted into 640 x 640 keeping the proportions; no side below 1.
    static RV_Point PreviewSize(int width, int height);
    // The frame shown: a quarter into the movie.
    static int PreviewFrame(int frameCount) { return frameCount / 4; }

    int Command() const { return fCommand; }
    // Invalid when the movie could not be opened (then no picture is shown).
    const RV_BaseImage& Preview() const { return fPreview; }
    RV_StaticPicture* Picture() const { return fPicture; }

private:
    // Reads the preview from the movie at path; false when it cannot be opened.
    bool MakePreview(const char* path);

    int fCommand;
    RV_BaseImage fPreview;       // owns: 32-bit
    RV_StaticPicture* fPicture;  // borrows: in the view tree; null without a picture
};
