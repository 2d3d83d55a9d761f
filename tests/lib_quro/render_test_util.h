// Helpers for the render tests: layers that paint a known colour over a rectangle of the
// frame (one of them recording every call the manager makes), small pixel accessors, and a fresh folder.
#pragma once

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_path.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rendertest {

// 32-bit pixels are the bytes A, R, G, B: as a little-endian word a | r << 8 | g << 16 | b << 24.
inline uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) | uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
}

inline uint32_t PixelAt(const RV_image* image, int x, int y)
{
    return *reinterpret_cast<const uint32_t*>(image->pixels + y * image->rowBytes + x * 4);
}

inline uint32_t PixelAt(const RV_BaseImage& image, int x, int y)
{
    return PixelAt(image.Image(), x, y);
}

// Paints its colour (premultiplied A, R, G, B) over a rectangle of document pixels in the target it
// is given; through a private buffer when asked (and layer effects are on). Per stereo view it can
// paint another colour. Records frames, passes, targets and calls.
class PaintLayer : public QuroLayer {
public:
    PaintLayer(const char* name, uint32_t colour, int passes = 1) : fColour(colour), fPasses(passes)
    {
        SetName(name);
    }

    int LayerType() const override { return fType; }
    int CountRenderPasses() override { return fPasses; }

    bool PreRender(QuroDoc*, XGraphics* g, const RV_image*, const RV_image*, RV_BaseImage* buffer,
                   QuroRenderOptions* options) override
    {
        fPreRenders++;
        if (!fWantsBuffer || !options->fLayerEffects)
            return false;
        buffer->Initialize(g->Width(), g->Height(), 32);
        RV_ImageOps::Clear(buffer->Image(), rgb_color{0, 0, 0, 0});
        return true;
    }

    void RenderMe(QuroDoc* doc, XGraphics*, const RV_image* target, const RV_image*, int pass,
                  QuroRenderOptions* options) override
    {
        fFrames.push_back(doc->CurFrame());
        fPassesSeen.push_back(pass);
        fSawDirectGraphics.push_back(options->fDirectGraphics != nullptr);
        // A buffer has the canvas geometry: document pixels sit `margin` in.
        const bool buffer = target->width != doc->Width();
        const int offset = buffer ? options->fMargin : 0;
        uint32_t colour = fColour;
        if (doc->CurrentStereoView() == STEREO_VIEW_SECOND)
            colour = fSecondViewColour;
        const int x1 = fRight < 0 ? doc->Width() : fRight;
        const int y1 = fBottom < 0 ? doc->Height() : fBottom;
        for (int y = fTop; y < y1; y++) {
            uint32_t* row = reinterpret_cast<uint32_t*>(target->pixels + (y + offset) * target->rowBytes);
            for (int x = fLeft; x < x1; x++)
                row[x + offset] = colour;
        }
    }

    void PostRender(QuroDoc*, XGraphics*, const RV_image*, RV_BaseImage*, const RV_image*,
                    QuroRenderOptions*) override
    {
        fPostRenders++;
    }

    void DrawMe(QuroDoc*, XGraphics*, const RV_image*, QuroLayerDrawMode* mode, QuroLayer*, QuroDrawStatus*,
                QuroRenderOptions*) override
    {
        fDrawModes.push_back(mode->fType);
        fQualityDuringDraw = QuroGlobals::QualityFlags;
    }

    // The painted rectangle (right and bottom exclusive; -1: the document's size).
    void SetRect(int left, int top, int right, int bottom)
    {
        fLeft = left;
        fTop = top;
        fRight = right;
        fBottom = bottom;
    }

    uint32_t fColour;
    uint32_t fSecondViewColour = Argb(255, 0, 0, 255);
    int fPasses;
    int fType = LT_UNKNOWN;
    bool fWantsBuffer = false;
    int fLeft = 0, fTop = 0, fRight = -1, fBottom = -1;
    int fPreRenders = 0;
    int fPostRenders = 0;
    int fQualityDuringDraw = 0;
    std::vector<int> fFrames;
    std::vector<int> fPassesSeen;
    std::vector<bool> fSawDirectGraphics;
    std::vector<int> fDrawModes;
};

// Adds to a vector layer a filled square between two corners in world units (the frame is two units
// high, origin at the centre, y up).
inline void AddSquare(MeshLayer* layer, float x0, float y0, float x1, float y1, rgb_color fill)
{
    M_Mesh* mesh = layer->Mesh();
    const int curveIndex = mesh->GetNumCurves();
    M_Curve* curve = mesh->AddCurve();
    const RV_Vector2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int c = 0; c < 4; c++)
        curve->AddPoint(mesh->NewPoint(corners[c], 0), c, 0);
    curve->fClosed = true;
    M_Shape* shape = new M_Shape(0);
    for (int e = 0; e < 4; e++)
        shape->AddEdge(curveIndex, e, 0);
    shape->fHasFill = true;
    shape->fFillAllowed = true;
    shape->fMyStyle.fDefineFillCol = true;
    shape->fMyStyle.fFillCol.SetValue(0, fill);
    mesh->AddShape(shape);
}

// Clears the canvas to white and begins drawing on it as the editing view maps it (the height spans
// two units, y up), ready for DrawMe.
inline void BeginEditingDraw(XGraphics& g, const RV_BaseImage& canvas)
{
    RV_ImageOps::Clear(canvas.Image(), rgb_color{255, 255, 255, 255});
    g.AttachToImage(canvas.Image());
    g.SetViewMode(RV_viewMode::kCentred);
    g.BeginDraw();
}

using ::TempFolder;

// A pixel's channels as ints.
struct Rgba {
    int r, g, b, a;
};

inline Rgba Unpack(uint32_t p)
{
    return Rgba{int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int(p >> 24), int(p & 0xFF)};
}

// Paints premultiplied colour over a rectangle of document pixels (right and bottom exclusive);
// effects and compositing are the base layer's own. Records the document frames it rendered.
class FillLayer : public QuroLayer {
public:
    FillLayer(uint32_t colour, int left, int top, int right, int bottom)
        : fColour(colour), fLeft(left), fTop(top), fRight(right), fBottom(bottom)
    {}
    int CountRenderPasses() override { return 1; }
    void RenderMe(QuroDoc* doc, XGraphics*, const RV_image* target, const RV_image*, int,
                  QuroRenderOptions* options) override
    {
        fFrames.push_back(doc->CurFrame());
        if (fPaintOnlyInPerspective && !fInPerspectiveShadow)
            return;
        const int offset = target->width != doc->Width() ? (target->width - doc->Width()) / 2 : 0;
        (void)options;
        const int shift = fShiftPerFrame * doc->CurFrame();
        for (int y = std::max(0, fTop + offset); y < std::min(target->height, fBottom + offset); y++) {
            auto* row = reinterpret_cast<uint32_t*>(target->pixels + y * target->rowBytes);
            for (int x = std::max(0, fLeft + offset + shift);
                 x < std::min(target->width, fRight + offset + shift); x++)
                row[x] = fColour;
        }
    }

    uint32_t fColour;
    int fLeft, fTop, fRight, fBottom;
    int fShiftPerFrame = 0;
    bool fPaintOnlyInPerspective = false;
    std::vector<int> fFrames;
};

}  // namespace rendertest
