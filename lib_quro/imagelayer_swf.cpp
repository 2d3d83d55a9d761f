// ImageLayer's SWF output: the image as a bitmap-filled rectangle in a clip made once, placed every
// frame with the layer's transform and opacity.
#include "lib_quro/imagelayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/swf/swf.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_math.h"

#include <cmath>

// Places the layer in a Flash movie at each export, reusing one clip built from the source file on
// first need. ExportFlash keeps bitmap, fill, shape and clip in fields, adds the clip to the movie
// and sets the new item's scale, rotation, position and opacity. ReleaseSWF destroys those
// objects, users before what they use, and clears the failure mark too, so that the next export
// builds again.
void ImageLayer::ReleaseSWF()
{
    if (fSWFClip)
        destroySWFMovieClip(fSWFClip);
    if (fSWFShape)
        destroySWFShape(fSWFShape);
    if (fSWFFill)
        destroySWFFill(fSWFFill);
    if (fSWFBitmap)
        destroySWFBitmap(fSWFBitmap);
    fSWFClip = nullptr;
    fSWFShape = nullptr;
    fSWFFill = nullptr;
    fSWFBitmap = nullptr;
    fSWFNoBitmap = false;
}

void ImageLayer::ExportFlash(QuroDoc* doc, XGraphics* g)
{
    SWFMovie_s* movie = g ? g->FlashWriter() : nullptr;
    if (!doc || !movie || !OptimizedForSWF() || !fImage.IsValid() || fSWFNoBitmap)
        return;
    const float w = static_cast<float>(PixelWidth());
    const float h = static_cast<float>(PixelHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;

    // A clip a movie has already encoded cannot go into another; the second try builds anew.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (!fSWFClip) {
            const RV_Path file = SourceFile();
            const RV_String type = file.Type();
            if (type == "image/jpeg")
                fSWFBitmap = newSWFJpegBitmap_fromPath(file);
            else if (type == "image/png")
                fSWFBitmap = newSWFDBLBitmapData_fromPngFile(file);
            if ((type == "image/jpeg" || type == "image/png") && !fSWFBitmap) {
                // Remembered so that later exports return at the top instead of reading the file
                // again, until ReleaseSWF lifts it. No clip exists yet, so nothing half built
                // stays behind.
                fSWFNoBitmap = true;
                return;
            }
            fSWFClip = newSWFMovieClip();
            SWFMovieClip_setNumberOfFrames(fSWFClip, 1);
            fSWFShape = newSWFShape();
            if (fSWFBitmap) {
                fSWFFill = SWFShape_addBitmapFill(fSWFShape, fSWFBitmap, 0x41);
                // The rectangle is centred on the clip's own origin, so the bitmap must start at
                // its corner; scale and rotation then act about the centre.
                SWFFill_moveTo(fSWFFill, -w / 2.0f, -h / 2.0f);
                SWFShape_setRightFill(fSWFShape, fSWFFill);
            }
            SWFShape_movePenTo(fSWFShape, -w / 2.0f, -h / 2.0f);
            SWFShape_drawLineTo(fSWFShape, w / 2.0f, -h / 2.0f);
            SWFShape_drawLineTo(fSWFShape, w / 2.0f, h / 2.0f);
            SWFShape_drawLineTo(fSWFShape, -w / 2.0f, h / 2.0f);
            SWFShape_drawLineTo(fSWFShape, -w / 2.0f, -h / 2.0f);
            SWFShape_end(fSWFShape);
            SWFMovieClip_add(fSWFClip, fSWFShape);
            SWFMovieClip_labelFrame(fSWFClip, Name());
            SWFMovieClip_nextFrame(fSWFClip);
        }

        const int depth = g->FlashDepth();
        const RV_Matrix m = g->CurrentTransform();
        const float s = g->Height() / 2.0f;
        const float docH = static_cast<float>(doc->Height());
        auto mapped = [&](RV_Vector2 p) {
            m.Transform(p);
            return p;
        };
        const RV_Vector2 o = mapped(fOrigin);
        const RV_Vector2 x = mapped(fOrigin + RV_Vector2(1.0f, 0.0f)) - o;
        const RV_Vector2 y = mapped(fOrigin + RV_Vector2(0.0f, 1.0f)) - o;
        // fShapeWidth counts in half document heights: width 2 with docH 480 and w 240 gives 2 *
        // 240 / 240 = 2, and a unit step mapped to 240 pixels with s = 240 leaves it at 2.
        float sx = s > 0.0f ? (fShapeWidth * docH / 2.0f / w) * x.Mag() / s : 0.0f;
        const float sy = s > 0.0f ? (fShapeHeight * docH / 2.0f / h) * y.Mag() / s : 0.0f;
        const float a = std::atan2(x.y, x.x);
        float base = 0.0f;
        // A positive cross product means that the transform mirrors. For x = (-1, 0) and y = (0,
        // -1) it is 1 and a is 180 degrees; negating sx and starting from 180 leaves a rotation of
        // 0, a plain left-right flip.
        if (x.x * y.y - x.y * y.x > 0.0f) {
            sx = -sx;
            base = RV_Math::kPi;
        }
        SWFDisplayItem_s* item = SWFMovie_add(movie, fSWFClip);
        if (!item) {
            // Clearing fSWFClip is what sends the next pass into the building branch; if that pass
            // fails too, the depth stays as it was.
            ReleaseSWF();
            continue;
        }
        const RV_Vector2 c = mapped(RV_Vector2(0.0f, 0.0f));
        SWFDisplayItem_scaleTo(item, sx, sy);
        SWFDisplayItem_rotateTo(item, (base - a) * 180.0 / RV_Math::kPiDouble);
        SWFDisplayItem_moveTo(item, c.x, c.y);
        SWFDisplayItem_setColorMult(item, 1.0f, 1.0f, 1.0f, fAlpha.value);
        g->FlashDisplayList()->Add(item);
        g->SetFlashDepth(depth + 1);
        return;
    }
}
