// QuroView: redrawing only what changed while a point drag or a pan goes on. The picture of the
// last draw is kept without the frame-zero border and the focus shadow (they stay with the view);
// the vector layers say where their changes lie (MeshLayer::EditDamage), a pan says what it
// brings into view, and only those rectangles are drawn again, into a spare image, in the order
// and with the steps of a whole draw, and copied over the kept picture.
#include "src/quroview.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_imageops.h"
#include "src/mainlayer.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "src/timelinewnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The point tool whose drags redraw in part: it only moves the selected points and keys them, and
// its overlay is the box around them (see ToolBox).
constexpr const char* kPartRedrawTool = "RV_TranslatePoints";
// The tool's box lies this many pixels round the selected points' outermost pixels.
constexpr int kToolBoxPad = 3;
// The frame-zero border and the focus shadow lie within this many pixels of the view's edges.
constexpr int kDecorationBand = 12;
// Some primitives are left out near the target's edges that would reach into it by a few pixels
// (thick lines by their centre, markers beyond 2 pixels): by an edge, a picture moved by a pan
// is drawn again this far in.
constexpr int kEdgeReach = 8;
// Over the artwork kept apart, only the editing marks are drawn there: thin lines and markers
// clipped pixel by pixel, and the camera frame's 3-pixel pen, whose squares are left out by
// their centre.
constexpr int kMarksReach = 4;
// A part redraw of more than this share of the view costs about what a whole draw does.
constexpr double kMostOfTheView = 0.5;

bool IsEmpty(const RV_Rect& r)
{
    return r.left > r.right || r.top > r.bottom;
}

bool Meets(const RV_Rect& a, const RV_Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Whether the point tool's marks, the outline of its box (see QuroView::ToolBox), may lie in the
// region: its four sides, or with a view that slants lines the whole box.
bool ToolMarksMeet(const RV_Rect& box, bool upright, const std::vector<RV_Rect>& region)
{
    if (IsEmpty(box))
        return false;
    const int band = 2 * kToolBoxPad;
    std::vector<RV_Rect> marks{box};
    if (upright && box.Width() > 2 * band && box.Height() > 2 * band)
        marks = {RV_Rect(box.left, box.top, box.left + band, box.bottom),
                 RV_Rect(box.right - band, box.top, box.right, box.bottom),
                 RV_Rect(box.left, box.top, box.right, box.top + band),
                 RV_Rect(box.left, box.bottom - band, box.right, box.bottom)};
    for (const RV_Rect& mark : marks)
        for (const RV_Rect& r : region)
            if (Meets(mark, r))
                return true;
    return false;
}

// Copies rectangle r (clipped to both images) of one 32-bit image into another of the same size.
void CopyRect(const RV_image& from, const RV_image& to, RV_Rect r)
{
    const RV_Rect whole(0, 0, std::min(from.width, to.width) - 1, std::min(from.height, to.height) - 1);
    if (!whole.Clip(r))
        return;
    const size_t bytes = static_cast<size_t>(r.Width()) * 4;
    for (int y = r.top; y <= r.bottom; ++y)
        std::memcpy(
            to.pixels + static_cast<ptrdiff_t>(y) * to.rowBytes + static_cast<ptrdiff_t>(r.left) * 4,
            from.pixels + static_cast<ptrdiff_t>(y) * from.rowBytes + static_cast<ptrdiff_t>(r.left) * 4,
            bytes);
}

// Copies rectangle r of view pixels between an image of the view's size and one that holds them
// wrapped round from (x0, y0) (view pixel (x, y) at ((x + x0) mod width, (y + y0) mod height)),
// into the wrapped one when `in`.
void CopyWrapped(const RV_image& view, const RV_image& wrapped, int x0, int y0, RV_Rect r, bool in)
{
    const int w = wrapped.width;
    const int h = wrapped.height;
    if (w != view.width || h != view.height || !RV_Rect(0, 0, w - 1, h - 1).Clip(r))
        return;
    // The rectangle's columns and rows where they lie wrapped: at most two runs of each.
    for (int y = r.top; y <= r.bottom;) {
        const int wy = (y + y0) % h;
        const int rows = std::min(r.bottom - y + 1, h - wy);
        for (int x = r.left; x <= r.right;) {
            const int wx = (x + x0) % w;
            const int columns = std::min(r.right - x + 1, w - wx);
            for (int k = 0; k < rows; ++k) {
                uint8_t* a = view.pixels + static_cast<ptrdiff_t>(y + k) * view.rowBytes +
                             static_cast<ptrdiff_t>(x) * 4;
                uint8_t* b = wrapped.pixels + static_cast<ptrdiff_t>(wy + k) * wrapped.rowBytes +
                             static_cast<ptrdiff_t>(wx) * 4;
                if (in)
                    std::memcpy(b, a, static_cast<size_t>(columns) * 4);
                else
                    std::memcpy(a, b, static_cast<size_t>(columns) * 4);
            }
            x += columns;
        }
        y += rows;
    }
}

// The origin (x0, y0) of pixels held wrapped round in a w x h image once the view's pixels moved by
// (dx, dy).
void MoveWrapped(int* x0, int* y0, int dx, int dy, int w, int h)
{
    *x0 = ((*x0 - dx) % w + w) % w;
    *y0 = ((*y0 - dy) % h + h) % h;
}

// Moves the pixels of a 32-bit image by (dx, dy); what comes into view keeps stale pixels.
void ShiftImage(const RV_image& image, int dx, int dy)
{
    const int w = image.width;
    const int h = image.height;
    const int columns = w - std::abs(dx);
    if (columns <= 0 || std::abs(dy) >= h)
        return;
    const int from = dx > 0 ? 0 : -dx;
    const int to = dx > 0 ? dx : 0;
    auto moveRow = [&](int y) {
        uint8_t* dst = image.pixels + static_cast<ptrdiff_t>(y) * image.rowBytes;
        const uint8_t* src = image.pixels + static_cast<ptrdiff_t>(y - dy) * image.rowBytes;
        std::memmove(dst + static_cast<ptrdiff_t>(to) * 4, src + static_cast<ptrdiff_t>(from) * 4,
                     static_cast<size_t>(columns) * 4);
    };
    if (dy > 0) {
        for (int y = h - 1; y >= dy; --y)
            moveRow(y);
    } else {
        for (int y = 0; y < h + dy; ++y)
            moveRow(y);
    }
}

template <typename T>
uint64_t Bits(T v)
{
    uint64_t u = 0;
    static_assert(sizeof(T) <= sizeof u, "one word a value");
    std::memcpy(&u, &v, sizeof v);
    return u;
}

}  // namespace

std::vector<uint64_t> QuroView::KeptKey() const
{
    int docWidth = 0;
    int docHeight = 0;
    fDoc->GetShape(&docWidth, &docHeight);
    const char* tool = fDoc->CurrentTool();
    MainLayer* main = Main();
    std::vector<uint64_t> key{Bits(fGraphics.Width()),
                              Bits(fGraphics.Height()),
                              Bits(fGraphics.ViewZoom()),
                              Bits(fGraphics.ViewRotation()),
                              Bits(fDoc->CurFrame()),
                              Bits(fDoc->HistoryChanges()),
                              Bits(fQualityFlags),
                              Bits(fDrawStatus.fStatus),
                              Bits(fDoc->SelLayer()),
                              Bits(fDoc->SelLayerTopmostAncestor()),
                              Bits(fDoc->CountLayers()),
                              Bits(docWidth),
                              Bits(docHeight),
                              Bits(fCurTool),
                              Bits(fTracingOn),
                              Bits(fStereoOn),
                              Bits(gOnionsEnabled),
                              Bits(main && main->IsPlaying()),
                              Bits(fDoc->IsOutsideViewEnabled()),
                              Bits(QuroGlobals::GridOn),
                              Bits(QuroGlobals::GridSize),
                              Bits(QuroGlobals::NTSCSafe),
                              Bits(QuroGlobals::HideOffscreen),
                              Bits(QuroGlobals::BackCol),
                              Bits(QuroGlobals::ElemCol),
                              Bits(QuroGlobals::SelCol),
                              Bits(QuroGlobals::InacCol)};
    // The layers in their order and in the order they draw.
    for (int i = 0; i < fDoc->CountLayers(); ++i) {
        key.push_back(Bits(fDoc->Layer(i)));
        key.push_back(Bits(fDoc->LayerByDepth(i)));
    }
    for (const char* c = tool ? tool : ""; *c; ++c)
        key.push_back(static_cast<uint64_t>(static_cast<unsigned char>(*c)));
    return key;
}

// The view's rules of reuse, beside the key they rest on; each layer's own are
// MeshLayer::HeldMoveMay and its cache's (MeshLayerViewCache::BeginMove, NotesStand, Reuses).

uint64_t QuroView::RigidDrag()
{
    // Only a pan, which moves nothing of the layers, and a held drag of most of the selected
    // layer's points, drawn whole with the shapes' kept spans moved along, vouch for the layers.
    if (!fPanDrag && (!IsPartRedrawDrag() || !fWholeDrag)) {
        fRigidDrag = 0;
        return 0;
    }
    // Anything the key covers (a history step, zoom, frame, tool, layers) may change the layers
    // behind the drag's back: the layers' notes begin anew under a new number.
    std::vector<uint64_t> key = KeptKey();
    if (fRigidDrag == 0 || key != fRigidKey) {
        fRigidKey = std::move(key);
        fRigidDrag = NewPass();
    }
    return fRigidDrag;
}

bool QuroView::KeptPictureServes(bool pan, bool drag) const
{
    // No picture kept, or a pick drew over it; no pan or point drag held.
    if (!fKeptValid || fPictureSpoiled || (!pan && !drag))
        return false;
    // Anti-aliased shapes are left to whole draws: their edge pixels are not kept bit for bit by a
    // whole-pixel move, nor by drawing a part over them.
    if (fQualityFlags & QuroLayer::QUALITY_ANTIALIASING)
        return false;
    // The picture must be the view's size, 32-bit, drawn under the same key.
    return fKept.Width() == fGraphics.Width() && fKept.Height() == fGraphics.Height() &&
           fViewPixels.depth == 32 && KeptKey() == fKeptKey;
}

bool QuroView::LayerPictureMay()
{
    // The selected vector layer at the document's top over nothing but the background: each other
    // layer hidden or a vector layer with nothing in it. Tracing and the grid are drawn between
    // the layers and the marks, onion skins draw the layers at other frames.
    MeshLayer* selected = ScriptInterface::LayerAsVector(fDoc->SelLayer());
    if (!selected || selected->IsGroupType() || fDoc->SelLayerTopmostAncestor() != selected || fTracingOn ||
        QuroGlobals::GridOn || gOnionsEnabled)
        return false;
    for (int i = 0; i < fDoc->CountLayers(); ++i) {
        QuroLayer* layer = fDoc->LayerByDepth(i);
        if (!layer || layer == selected || !layer->IsFullyVisible(fDoc, false, false, -1))
            continue;
        MeshLayer* other = ScriptInterface::LayerAsVector(layer);
        if (!other || other->IsGroupType() || other->Mesh()->GetNumShapes() > 0 ||
            other->Mesh()->GetNumCurves() > 0 || other->Mesh()->GetNumPoints() > 0)
            return false;
    }
    return true;
}

void QuroView::KeepLayerPicture()
{
    fKeptValid = fKeptLayer = false;
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    MeshLayer* layer = ScriptInterface::LayerAsVector(fDoc->SelLayer());
    if (!layer || fGraphics.PixelBytes() != 4 || fViewPixels.depth != 32 || w <= 0 || h <= 0)
        return;
    for (RV_BaseImage* image : {&fKept, &fKeptBase})
        if ((image->Width() != w || image->Height() != h || image->PixelBits() != 32) &&
            image->Initialize(w, h, 32) != 0)
            return;
    // Kept only where the layer's cache says this picture, moved, will stand for its draws; else
    // each move of the drag draws the layer, as it would without the picture, without asking again.
    QuroLayerDrawMode mode;
    mode.fRigid = fRigid;
    mode.fViewCaches = &fLayerCaches;
    int32_t x = 0, y = 0;
    if (!layer->KeptPictureStands(fDoc, &fGraphics, mode, &x, &y)) {
        fLayerPictureRefused = fRigid;
        return;
    }
    CopyRect(fViewPixels, *fKeptBase.Image(), RV_Rect(0, 0, w - 1, h - 1));
    fKeptKey = KeptKey();
    fKeptMatrix = fGraphics.CurrentTransform();
    fKeptToolBox = RV_Rect(0, 0, -1, -1);
    fKeptRigid = fRigid;
    fKeptLayerX = x;
    fKeptLayerY = y;
    fKeptLayer = true;
}

void QuroView::KeepLayerMarks()
{
    if (!fKeptLayer)
        return;
    CopyRect(fViewPixels, *fKept.Image(), RV_Rect(0, 0, fGraphics.Width() - 1, fGraphics.Height() - 1));
    fKeptX = fKeptY = 0;
    fKeptValid = true;
}

void QuroView::DrawLayerMarkers(const std::vector<RV_Rect>* region)
{
    if (MeshLayer* layer = ScriptInterface::LayerAsVector(fDoc->SelLayer()))
        layer->DrawOverlayPoints(fDoc, &fGraphics, &fDrawStatus, &fLayerCaches, region);
}

bool QuroView::MoveLayerPicture()
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    int dx = 0;
    int dy = 0;
    MeshLayer* layer = ScriptInterface::LayerAsVector(fDoc->SelLayer());
    if (!layer ||
        !RV_WholePixelMove(fKeptMatrix, fGraphics.CurrentTransform(), &dx, &dy, RV_MappedPoints::kAnyDepth) ||
        dx != 0 || dy != 0 || RigidDrag() != fKeptRigid || !LayerPictureMay())
        return false;
    QuroLayerDrawMode mode;
    mode.fRigid = fKeptRigid;
    mode.fViewCaches = &fLayerCaches;
    int32_t x = 0, y = 0;
    std::vector<RV_Rect> marks;
    RV_BBox selected;
    // From here on the layer's notes describe this move: a whole draw notes them again.
    fKeptValid = false;
    if (!layer->KeptPictureMoved(fDoc, &fGraphics, mode, &x, &y, &marks, &selected)) {
        // Asking again at the drag's next whole draw would cost a walk of the layer each move.
        fLayerPictureRefused = fKeptRigid;
        return false;
    }
    dx = x - fKeptLayerX;
    dy = y - fKeptLayerY;
    if (std::abs(dx) >= w / 4 || std::abs(dy) >= h / 4)
        return false;
    // The view takes each row of the picture with the markers as it moves; what came into view,
    // the edge bands and the markers that moved otherwise are drawn into all three after.
    ShiftImage(*fKeptBase.Image(), dx, dy);
    MoveKept(dx, dy);
    if ((dx != 0 || dy != 0) && !DrawLayerBands(dx, dy))
        return false;
    if (!marks.empty() && !RedrawMarkers(marks))
        return false;
    fDoc->SetCurrentStereoView(STEREO_VIEW_NONE);
    {
        // The point tool's overlay asks for the box of the selected points, which the check of the
        // points above has just found; nothing between changes a point (the layer has no script).
        M_Mesh::LentBounds lent(layer->Mesh(), selected);
        DrawAfterMarks(false, true, true);
    }
    fGraphics.EndDraw();
    DrawFrameZeroAndFocus(&fPixels);
    fKeptLayerX = x;
    fKeptLayerY = y;
    fKeptValid = true;
    fPictureSpoiled = false;
    ++fLayerPictureMoves;
    Refresh();
    return true;
}

bool QuroView::DrawIntoPart()
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    if ((fPartImage.Width() != w || fPartImage.Height() != h || fPartImage.PixelBits() != 32) &&
        fPartImage.Initialize(w, h, 32) != 0)
        return false;
    fGraphics.AttachToImage(fPartImage.Image());
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    return true;
}

void QuroView::DrawIntoView()
{
    AttachSurface();
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
}

// The layer's markers over the spare image's region, which then goes into the kept picture and
// the view.
void QuroView::MarkAndShow(const RV_image& part, const std::vector<RV_Rect>& region)
{
    DrawLayerMarkers(&region);
    fGraphics.EndDraw();
    for (const RV_Rect& r : region) {
        CopyWrapped(part, *fKept.Image(), fKeptX, fKeptY, r, true);
        CopyRect(part, fViewPixels, r);
    }
    DrawIntoView();
}

bool QuroView::DrawLayerBands(int dx, int dy)
{
    std::vector<RV_Rect> region;
    AddEdgeBands(dx, dy, kEdgeReach, &region);
    if (!DrawIntoPart())
        return false;
    const RV_image* part = fPartImage.Image();
    for (const RV_Rect& r : region)
        RV_ImageOps::FillRect(part, r, QuroGlobals::BackCol);
    fDoc->SetCurrentStereoView(STEREO_VIEW_NONE);
    // The layers as a whole draw takes them, and the editing overlay before its markers and axis;
    // only the region is copied back, so shapes need not fill the rest of the spare image.
    fDrawRegion = &region;
    fGraphics.SetPaintRegion(&region);
    fLeavesKept = true;
    fPass = NewPass();
    InnerDraw();
    DrawEditingOverlay(false, false);
    fPass = 0;
    fLeavesKept = false;
    fGraphics.SetPaintRegion(nullptr);
    fDrawRegion = nullptr;
    for (const RV_Rect& r : region)
        CopyRect(*part, *fKeptBase.Image(), r);
    MarkAndShow(*part, region);
    return true;
}

bool QuroView::RedrawMarkers(const std::vector<RV_Rect>& marks)
{
    const RV_Rect view(0, 0, fGraphics.Width() - 1, fGraphics.Height() - 1);
    std::vector<RV_Rect> region;
    for (RV_Rect r : marks)
        if (view.Clip(r))
            region.push_back(r);
    if (region.empty())
        return true;
    if (!DrawIntoPart())
        return false;
    const RV_image* part = fPartImage.Image();
    for (const RV_Rect& r : region)
        CopyRect(*fKeptBase.Image(), *part, r);
    MarkAndShow(*part, region);
    return true;
}

RV_Matrix QuroView::WorldFromSelLayer() const
{
    RV_Matrix worldFromLayer;
    if (QuroLayer* layer = fDoc->SelLayer())
        layer->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc);
    return worldFromLayer;
}

RV_Rect QuroView::ToolBox()
{
    const RV_Rect none(0, 0, -1, -1);
    MeshLayer* layer = ScriptInterface::LayerAsVector(fDoc->SelLayer());
    if (!layer)
        return none;
    M_Mesh* mesh = layer->Mesh();
    RV_BBox box;
    for (int i = 0; i < mesh->GetNumPoints(); ++i)
        if (mesh->GetPoint(i)->fSelected)
            box.AccumulatePoint(mesh->GetPoint(i)->fPos);
    if (box.IsEmpty())
        return none;
    // The tool draws the box from the layer's coordinates through the layer's transform and the
    // view's matrix, as every tool overlay is drawn.
    RV_Matrix pixelFromLayer = fGraphics.CurrentTransform();
    pixelFromLayer.Multiply(WorldFromSelLayer());
    int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (const RV_Vector2& corner :
         {RV_Vector2(box.fMin.x, box.fMin.y), RV_Vector2(box.fMax.x, box.fMin.y),
          RV_Vector2(box.fMin.x, box.fMax.y), RV_Vector2(box.fMax.x, box.fMax.y)}) {
        float p[4] = {corner.x, corner.y, 0.0f, 1.0f};
        pixelFromLayer.TransformHomo(p);
        if (!(p[3] > 0.0f))
            return RV_Rect(0, 0, fGraphics.Width() - 1, fGraphics.Height() - 1);
        const int x = RVi_GfxRound(p[0] / p[3]);
        const int y = RVi_GfxRound(p[1] / p[3]);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    return RV_Rect(minX - kToolBoxPad, minY - kToolBoxPad, maxX + kToolBoxPad, maxY + kToolBoxPad);
}

bool QuroView::PanArtworkMoves(uint64_t drag)
{
    MeshLayer* layer = ScriptInterface::LayerAsVector(fDoc->SelLayer());
    return drag != 0 && layer && LayerPictureMay() && layer->ArtworkMovesWhole(&fLayerCaches, drag);
}

bool QuroView::KeepViewIn(RV_BaseImage* image)
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    if (fGraphics.PixelBytes() != 4 || fViewPixels.depth != 32 || w <= 0 || h <= 0)
        return false;
    if ((image->Width() != w || image->Height() != h || image->PixelBits() != 32) &&
        image->Initialize(w, h, 32) != 0)
        return false;
    CopyRect(fViewPixels, *image->Image(), RV_Rect(0, 0, w - 1, h - 1));
    return true;
}

void QuroView::MoveKept(int dx, int dy)
{
    MoveWrapped(&fKeptX, &fKeptY, dx, dy, fKept.Width(), fKept.Height());
    CopyWrapped(fViewPixels, *fKept.Image(), fKeptX, fKeptY,
                RV_Rect(0, 0, fKept.Width() - 1, fKept.Height() - 1), false);
}

void QuroView::KeepArtwork()
{
    fKeptArtValid = KeepViewIn(&fKeptArt);
    fKeptArtX = fKeptArtY = 0;
}

void QuroView::KeepPicture()
{
    fKeptValid = false;
    fKeptX = fKeptY = 0;
    if (!KeepViewIn(&fKept))
        return;
    fKeptLayer = false;
    // Each vector layer notes what it was drawn from; the first part redraw compares with it. A
    // drag that moves most of a layer's shapes would redraw most of the view each move: comparing
    // and keeping would only add to whole draws (see bench/README.md).
    // Only the selected layer's points are dragged; the others' selections stay where they are.
    std::vector<RV_Rect> unused;
    for (int i = 0; i < fDoc->CountLayers(); ++i) {
        if (auto* layer = dynamic_cast<MeshLayer*>(fDoc->Layer(i))) {
            layer->EditDamage(fDoc, &fGraphics, &fLayerCaches, &unused);
            if (IsPartRedrawDrag() && layer == fDoc->SelLayer() &&
                layer->EditMovingShare(&fLayerCaches) > kMostOfTheView) {
                fWholeDrag = true;
                return;
            }
        }
    }
    fKeptKey = KeptKey();
    fKeptMatrix = fGraphics.CurrentTransform();
    fKeptToolBox = ToolBox();
    fKeptValid = true;
}

bool QuroView::IsPartRedrawDrag() const
{
    const char* tool = fDoc->CurrentTool();
    return fToolDrag && fCurTool && tool && std::strcmp(tool, kPartRedrawTool) == 0;
}

// The pixel box of the selected layer's origin axes, 3 pixels wider each way (empty without a
// selected layer); false when an end lies where no pixel does.
bool QuroView::SelectedAxesBox(RV_Rect* box)
{
    QuroLayer* selected = fDoc->SelLayer();
    if (!selected)
        return true;
    RV_Matrix worldFromLayer;
    selected->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc);
    fGraphics.Push();
    fGraphics.ApplyMatrix(worldFromLayer);
    const RV_Vector2 o = selected->Origin();
    RV_Rect axes(0, 0, -1, -1);
    bool seen = true;
    for (const RV_Vector2& end : {RV_Vector2(o.x - 0.1f, o.y - 0.1f), RV_Vector2(o.x + 0.1f, o.y - 0.1f),
                                  RV_Vector2(o.x - 0.1f, o.y + 0.1f), RV_Vector2(o.x + 0.1f, o.y + 0.1f)}) {
        RV_Point px;
        seen = seen && fGraphics.WorldToScreen(end, px);
        axes = IsEmpty(axes) ? RV_Rect(px.x, px.y, px.x, px.y)
                             : RV_Rect(std::min(axes.left, px.x), std::min(axes.top, px.y),
                                       std::max(axes.right, px.x), std::max(axes.bottom, px.y));
    }
    fGraphics.Pop();
    if (!seen)
        return false;
    axes.InsetBy(-3, -3);
    *box = axes;
    return true;
}

void QuroView::AddEnteringStrips(int dx, int dy, std::vector<RV_Rect>* region) const
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    if (dx > 0)
        region->emplace_back(0, 0, dx - 1, h - 1);
    else if (dx < 0)
        region->emplace_back(w + dx, 0, w - 1, h - 1);
    if (dy > 0)
        region->emplace_back(0, 0, w - 1, dy - 1);
    else if (dy < 0)
        region->emplace_back(0, h + dy, w - 1, h - 1);
}

void QuroView::AddEdgeBands(int dx, int dy, int reach, std::vector<RV_Rect>* region) const
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    const int m = reach;
    const int left = dx > 0 ? dx + m : m;
    const int right = dx < 0 ? -dx + m : m;
    const int top = dy > 0 ? dy + m : m;
    const int bottom = dy < 0 ? -dy + m : m;
    region->emplace_back(0, 0, left - 1, h - 1);
    region->emplace_back(w - right, 0, w - 1, h - 1);
    region->emplace_back(0, 0, w - 1, top - 1);
    region->emplace_back(0, h - bottom, w - 1, h - 1);
}

// What a pan by (dx, dy) brought into view, and along every edge what was drawn differently for
// lying by it; false when the selected layer's axes cannot be placed.
bool QuroView::AddPanStrips(int dx, int dy, int reach, std::vector<RV_Rect>* region)
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    AddEdgeBands(dx, dy, reach, region);
    // The selected layer's origin axes are drawn anti-aliased, which a move does not keep.
    RV_Rect axes(0, 0, -1, -1);
    if (!SelectedAxesBox(&axes))
        return false;
    if (!IsEmpty(axes) && RV_Rect(0, 0, w - 1, h - 1).Clip(axes))
        region->push_back(axes);
    return true;
}

// Whether the tool's overlay may draw in the region. The point tool's draws only the outline of its
// box; where no rectangle meets that, its script, which walks every selected point for the box,
// need not run.
bool QuroView::ToolMarksIn(const RV_Rect& toolBox, const RV_Matrix& now,
                           const std::vector<RV_Rect>& region) const
{
    const char* tool = fDoc->CurrentTool();
    if (!fCurTool || !tool || std::strcmp(tool, kPartRedrawTool) != 0)
        return true;
    RV_Matrix pixelFromLayer = now;
    pixelFromLayer.Multiply(WorldFromSelLayer());
    return ToolMarksMeet(toolBox, pixelFromLayer.m[1] == 0.0f && pixelFromLayer.m[4] == 0.0f, region);
}

bool QuroView::DrawRegion(bool pan, const std::vector<RV_Rect>& region, const std::vector<RV_Rect>* artRegion,
                          bool toolMarks)
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    if ((fPartImage.Width() != w || fPartImage.Height() != h || fPartImage.PixelBits() != 32) &&
        fPartImage.Initialize(w, h, 32) != 0)
        return false;
    const RV_image* part = fPartImage.Image();
    fGraphics.AttachToImage(part);
    fPixels.AttachToImage(part);
    fPixels.SetViewMode(RV_viewMode::kPixels);
    fPixels.BeginDraw();
    for (const RV_Rect& r : region)
        RV_ImageOps::FillRect(part, r, QuroGlobals::BackCol);
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    fDoc->SetCurrentStereoView(STEREO_VIEW_NONE);
    fPass = NewPass();
    // A pan's strips build on its whole draw, as a held drag of the whole layer does.
    fRigid = pan ? RigidDrag() : 0;
    // Only the region is copied back: shapes need not fill the rest of the spare image.
    fDrawRegion = artRegion ? artRegion : &region;
    fGraphics.SetPaintRegion(fDrawRegion);
    InnerDraw();
    if (artRegion) {
        // What came into view goes into the kept artwork, and the region takes the artwork as
        // it stands, for the editing marks over it.
        for (const RV_Rect& r : *artRegion)
            CopyWrapped(*part, *fKeptArt.Image(), fKeptArtX, fKeptArtY, r, true);
        for (const RV_Rect& r : region)
            CopyWrapped(*part, *fKeptArt.Image(), fKeptArtX, fKeptArtY, r, false);
        fDrawRegion = &region;
        fGraphics.SetPaintRegion(&region);
    }
    DrawPicture(false, &region, toolMarks);
    fPass = 0;
    fRigid = 0;
    fGraphics.SetPaintRegion(nullptr);
    fGraphics.EndDraw();
    for (const RV_Rect& r : region) {
        CopyWrapped(*part, *fKept.Image(), fKeptX, fKeptY, r, true);
        if (pan)
            CopyRect(*part, fViewPixels, r);
    }
    // Bound to the view again, in the state a whole draw leaves.
    AttachSurface();
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    fGraphics.EndDraw();
    return true;
}

bool QuroView::DrawChanges()
{
    const bool pan = fPanDrag;
    const bool drag = IsPartRedrawDrag();
    if (!KeptPictureServes(pan, drag))
        return false;
    if (fKeptLayer)
        return drag && fWholeDrag && MoveLayerPicture();
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    const RV_Matrix now = fGraphics.CurrentTransform();
    int dx = 0;
    int dy = 0;
    if (!RV_WholePixelMove(fKeptMatrix, now, &dx, &dy, RV_MappedPoints::kAnyDepth) ||
        (drag && (dx != 0 || dy != 0)) || std::abs(dx) >= w / 4 || std::abs(dy) >= h / 4)
        return false;
    // From here on the layers' notes describe this draw: a whole draw notes them again.
    fKeptValid = false;
    std::vector<RV_Rect> damage;
    for (int i = 0; i < fDoc->CountLayers(); ++i) {
        auto* layer = dynamic_cast<MeshLayer*>(fDoc->Layer(i));
        // The point tool only moves the selected points of the selected layer, and a pan moves
        // nothing of the layers.
        const MeshLayer::EditTrust trust = drag && layer == fDoc->SelLayer()
                                               ? MeshLayer::EditTrust::kOnlySelectionMoves
                                               : MeshLayer::EditTrust::kNothingMoves;
        if (!layer || layer->IsGroupType() ||
            !layer->EditDamage(fDoc, &fGraphics, &fLayerCaches, &damage, trust))
            return false;
    }

    const RV_Rect view(0, 0, w - 1, h - 1);
    std::vector<RV_Rect> region;
    // A pan over the kept artwork: where the layers are drawn (within the region).
    bool artwork = false;
    std::vector<RV_Rect> artRegion;
    RV_Rect toolBox = fKeptToolBox;
    bool toolMarks = true;
    if (drag) {
        toolBox = ToolBox();
        damage.push_back(fKeptToolBox);
        damage.push_back(toolBox);
        double area = 0.0;
        for (RV_Rect r : damage) {
            if (IsEmpty(r) || !view.Clip(r))
                continue;
            area += static_cast<double>(r.Width()) * r.Height();
            region.push_back(r);
        }
        if (area > kMostOfTheView * w * h)
            return false;
    } else {
        // A pan changes nothing but where the picture lies.
        if (!damage.empty())
            return false;
        if (dx == 0 && dy == 0)
            return fKeptValid = true;
        // The view takes each row as it moves; what came into view is drawn into both after. The
        // artwork kept apart, where it stands for the layers, moves along: the layers are drawn
        // only where they came into view.
        artwork = fKeptArtValid && PanArtworkMoves(RigidDrag());
        fKeptArtValid = false;
        if (artwork) {
            // Held wrapped round, the artwork moves by where it begins.
            MoveWrapped(&fKeptArtX, &fKeptArtY, dx, dy, fKeptArt.Width(), fKeptArt.Height());
            AddEnteringStrips(dx, dy, &artRegion);
        }
        MoveKept(dx, dy);
        if (!AddPanStrips(dx, dy, artwork ? kMarksReach : kEdgeReach, &region))
            return false;
        // The selected layer's highlighted shape, drawn as a checkerboard of the view's pixels;
        // over the moved artwork, at every move.
        if ((dx + dy) % 2 != 0 || artwork) {
            RV_Rect highlight(0, 0, -1, -1);
            MeshLayer* selected = ScriptInterface::LayerAsVector(fDoc->SelLayer());
            if (selected && !selected->HighlightBounds(&fLayerCaches, &highlight))
                return false;
            if (!IsEmpty(highlight) && view.Clip(highlight)) {
                region.push_back(highlight);
                if (artwork)
                    artRegion.push_back(highlight);
            }
        }
        // The point tool's box moved with the picture.
        if (!IsEmpty(toolBox))
            toolBox = RV_Rect(toolBox.left + dx, toolBox.top + dy, toolBox.right + dx, toolBox.bottom + dy);
        toolMarks = ToolMarksIn(toolBox, now, region);
    }

    if (!region.empty() && !DrawRegion(pan, region, artwork ? &artRegion : nullptr, toolMarks))
        return false;

    if (pan) {
        fKeptArtValid = artwork;
        fArtworkMoves += artwork ? 1 : 0;
        DrawFrameZeroAndFocus(&fPixels);
        RV_View::Refresh();
    } else if (!region.empty()) {
        RV_Rect changed = region.front();
        bool nearEdge = false;
        for (const RV_Rect& r : region) {
            CopyWrapped(fViewPixels, *fKept.Image(), fKeptX, fKeptY, r, false);
            changed.left = std::min(changed.left, r.left);
            changed.top = std::min(changed.top, r.top);
            changed.right = std::max(changed.right, r.right);
            changed.bottom = std::max(changed.bottom, r.bottom);
            nearEdge = nearEdge || r.left < kDecorationBand || r.top < kDecorationBand ||
                       r.right > w - 1 - kDecorationBand || r.bottom > h - 1 - kDecorationBand;
        }
        if (nearEdge) {
            // The border and shadow over the redrawn part: the bands under them as kept, drawn again.
            for (const RV_Rect& band :
                 {RV_Rect(0, 0, w - 1, kDecorationBand), RV_Rect(0, h - 1 - kDecorationBand, w - 1, h - 1),
                  RV_Rect(0, 0, kDecorationBand, h - 1), RV_Rect(w - 1 - kDecorationBand, 0, w - 1, h - 1)})
                CopyWrapped(fViewPixels, *fKept.Image(), fKeptX, fKeptY, band, false);
            DrawFrameZeroAndFocus(&fPixels);
        }
        RV_View::Refresh(changed);
    }
    fKeptMatrix = now;
    fKeptToolBox = toolBox;
    fKeptValid = true;
    fPictureSpoiled = false;
    ++fPartDraws;
    return true;
}
