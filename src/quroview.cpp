/*
 * Draws the document for editing into the view's part of the window pixels, and hands mouse events
 * to navigation or to the current tool script. DrawMe is the hub: it binds the surface, ends a
 * drag that an undo overtook, tries the part redraw of DrawChanges, and otherwise draws the
 * layers, the marks over them and the frame border before it refreshes. The mouse handlers set the
 * drag flags that DrawMe reads to choose the draw status and what to keep for the next move. A
 * press also notes the document's history counters, which later tell an empty drag or an undone
 * one from a real edit. Picks draw into the same pixels, so Refresh and the tool handlers redraw
 * when fPictureSpoiled is set.
 */
#include "src/quroview.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_matrix.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_lua.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "src/timelinewnd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// DrawStereo mixes the two eyes by byte index, so another byte order would swap the channels
// without any error.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as the bytes A, R, G, B");

namespace {

constexpr float kBezierTolerance = 10.0f;
// Radians: a view turned by less than this counts as unrotated, and its frame lines are drawn
// without smoothing.
constexpr float kTinyAngle = 0.000001f;
// IsStereoEnabled and DrawMe test the same limit, so they agree on when stereo may draw.
constexpr float kMinStereoSeparation = 0.000001f;
constexpr rgb_color kLayoutGrey{192, 192, 192, 255};

// The caller owns the result. The constructor, DrawTracing and SetTracingImage all create the
// layer here, so a replacement has the same settings as the first one.
ImageLayer* NewTracingLayer()
{
    auto* layer = new ImageLayer();
    layer->SetImmuneToCamera(true);
    layer->SetFadedMode(true);
    return layer;
}

// Rounds and limits each colour channel to 0..255 and leaves alpha alone: 192 scaled by 0.9 is
// 172.8 and becomes 173.
rgb_color Scaled(rgb_color c, float k)
{
    auto scale = [k](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::lround(v * k), 0L, 255L)); };
    return rgb_color{scale(c.r), scale(c.g), scale(c.b), c.a};
}

}  // namespace

// =============================================================================================
// Construction
// =============================================================================================

QuroView::QuroView(RV_Rect frame, QuroDoc* doc, unsigned int flags, bool showFocus)
    : RV_View(flags),
      fDoc(doc),
      fMouseDownLayer(nullptr),
      fCurTool(nullptr),
      fToolDrag(false),
      fPanDrag(false),
      fZoomDrag(false),
      fRotateDrag(false),
      fDragValues{0.0f, 0.0f, 0.0f},
      fModifiers(0),
      fNeedsReset(true),
      fDrawingEnabled(true),
      fMouseEvent(new MouseEvent()),
      fQualityFlags(QuroGlobals::QualityFlags),
      fTracingOn(false),
      fTracingFailed(false),
      fTracingLayer(NewTracingLayer()),
      fStereoOn(false),
      fShowFocus(showFocus),
      fViewPixels{},
      fZoomBox(0, 0, -1, -1)
{
    SetLocation(frame.left, frame.top);
    SetShape(frame.Width(), frame.Height());
    // The event points back at this view for its whole life; the destructor deletes it.
    fMouseEvent->view = this;
    fDrawStatus.fStatus = 0;
    fDrawStatus.fValue = -1.0f;
    // The frame is 2 world units high, so zoom 0.9 makes it 90% of the view's height: 540 pixels
    // in a view of 600.
    fGraphics.SetViewZoom(0.9f);
}

QuroView::~QuroView()
{
    delete fMouseEvent;
    delete fTracingLayer;
}

// Null when the view lies in another kind of layer, so callers test the result before using it.
MainLayer* QuroView::Main() const
{
    return dynamic_cast<MainLayer*>(Layer());
}

// Binds both drawing objects to the same pixels: fGraphics for drawing through the view transform,
// fPixels for plain pixel coordinates. Each whole draw starts here, so it works from the current
// image and size. The view mode of fGraphics is left to the caller.
bool QuroView::AttachSurface()
{
    RV_image* image = ViewImage();
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return false;
    // Copies the image's description, not its pixels; both attachments refer to this member, which
    // outlives the call.
    fViewPixels = *image;
    if (fGraphics.AttachToImage(&fViewPixels) != 0 || fPixels.AttachToImage(&fViewPixels) != 0)
        return false;
    fPixels.SetViewMode(RV_viewMode::kPixels);
    fPixels.BeginDraw();
    return true;
}

// Takes its size from fGraphics, so AttachSurface must have succeeded first. The image is made
// again only when the size or depth differs.
bool QuroView::PrepareScratch()
{
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    if (fScratchImage.Width() == w && fScratchImage.Height() == h && fScratchImage.PixelBits() == 32)
        return true;
    return fScratchImage.Initialize(w, h, 32) == 0;
}

// =============================================================================================
// Framework hooks
// =============================================================================================

// A script that picks and then asks for a refresh would show the pick pass (black with white marks):
// the last drawn picture is drawn again instead, which shows itself.
void QuroView::Refresh()
{
    if (fPictureSpoiled && fDrawingEnabled && fDoc) {
        // DrawMe clears fPictureSpoiled before it calls Refresh itself, so the nested call goes
        // straight to the base class and the recursion ends there. When DrawMe returns early the
        // flag stays set, and the base refresh below still runs.
        DrawMe();
        if (!fPictureSpoiled)
            return;
    }
    RV_View::Refresh();
}

void QuroView::InitBackground()
{
    if (AttachSurface()) {
        // The bounds start grey; the target is the view's own rectangle, which the clear then covers.
        fPixels.SetColor(kLayoutGrey);
        fPixels.FillRect(RV_Rect(0, 0, fPixels.Width() - 1, fPixels.Height() - 1));
        // DrawMe can return without drawing, as when drawing is disabled or there is no document;
        // the view then holds this plain background instead of leftover pixels.
        fGraphics.Clear(QuroGlobals::BackCol);
    }
    if (fNeedsReset) {
        // Cleared before the fit, so it happens once and later calls only redraw at the user's own
        // zoom and offset.
        fNeedsReset = false;
        ResetView(2);
    } else {
        DrawMe();
    }
    RV_View::InitBackground();
}

// =============================================================================================
// Drawing pass
// =============================================================================================

uint64_t QuroView::NewPass()
{
    // One counter for all views, so two views never share a number. The first pass gets 1, which
    // leaves 0 free to mean that no pass is under way.
    static std::atomic<uint64_t> passes{0};
    return ++passes;
}

// Draws the whole view, or only the changed parts when DrawChanges can. The surface has to be
// bound before PrepareScratch reads its size, and an undone drag has to end before the status is
// chosen, or the picture would still be drawn as a drag.
void QuroView::DrawMe()
{
    if (!fDrawingEnabled || !fDoc || !AttachSurface())
        return;
    fDoc->SetCurView(this);
    // The undo command draws every view at once: a drag it ended shows no overlay of its own.
    EndDragAfterRestore();
    MainLayer* main = Main();
    // A drag or navigation gives status 1 even during playback; playback alone gives 2, and a view
    // at rest 0.
    if (fToolDrag || IsNavigating())
        fDrawStatus.fStatus = 1;
    else
        fDrawStatus.fStatus = main && main->IsPlaying() ? 2 : 0;
    if (!PrepareScratch())
        return;

    const int32_t savedFlags = QuroGlobals::QualityFlags;
    // The quality flags are global while each view has its own set, so they are swapped in for
    // this draw. Every return below has to put the saved value back, or other drawing would use
    // this view's quality.
    QuroGlobals::QualityFlags = fQualityFlags;

    const bool outside = fDoc->IsOutsideViewEnabled();
    // Stereo needs the camera view, a real separation between the eyes and four bytes per pixel,
    // since DrawStereo mixes single bytes. The separation is tested again here because it can drop
    // after stereo was turned on.
    const bool stereo = fStereoOn && !outside && fDoc->StereoSeparation() >= kMinStereoSeparation &&
                        fGraphics.PixelBytes() == 4;
    // Part redraws cover neither stereo nor the outside view. A false result means nothing was
    // drawn, so the whole draw can go on from here.
    if (!stereo && !outside && DrawChanges()) {
        QuroGlobals::QualityFlags = savedFlags;
        return;
    }
    if (stereo)
        fGraphics.Clear(0, 0, 0, 0);
    else
        fGraphics.Clear(QuroGlobals::BackCol);
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();

    if (stereo) {
        DrawStereo();
    } else {
        fDoc->SetCurrentStereoView(STEREO_VIEW_NONE);
        // Set only for this branch; in stereo both numbers stay 0 and the layers get no pass or
        // drag number.
        fPass = NewPass();
        fRigid = outside ? 0 : RigidDrag();
        InnerDraw();
    }
    // Whatever was kept shows an older state. Both flags drop before anything new is kept, so a
    // step that fails to keep its picture leaves no stale one to build on.
    fKeptValid = false;
    fKeptArtValid = false;
    // Has to come before DrawPicture: the artwork is kept while only the layers are in the view,
    // without grid or marks.
    if (!stereo && !outside && fPanDrag && PanArtworkMoves(fRigid))
        KeepArtwork();
    // A layer that refused its picture once in this drag is not asked again, because
    // fLayerPictureRefused then equals fRigid.
    const bool keepLayer = !outside && !stereo && fRigid != 0 && fRigid != fLayerPictureRefused &&
                           IsPartRedrawDrag() && fWholeDrag && LayerPictureMay();
    DrawPicture(outside, nullptr, true, keepLayer);
    fPass = 0;
    fRigid = 0;
    // Kept for the part redraws that may follow, in a pan or a point drag; a part redraw builds
    // only on the last whole draw of its own drag, and other draws would only pay for keeping.
    if (!keepLayer && !outside && !stereo && (fPanDrag || (IsPartRedrawDrag() && !fWholeDrag)))
        KeepPicture();
    // The artwork is of use only together with the full kept picture, so it counts as invalid when
    // that one was not kept.
    fKeptArtValid = fKeptArtValid && fKeptValid;
    fGraphics.EndDraw();
    // Drawn after the picture was kept, so the border and the focus shadow stay out of it and do
    // not travel with a pan.
    DrawFrameZeroAndFocus(&fPixels);
    fPictureSpoiled = false;
    Refresh();
    QuroGlobals::QualityFlags = savedFlags;
}

void QuroView::DrawPicture(bool outside, const std::vector<RV_Rect>* region, bool tool, bool keepLayer)
{
    // Borrowed for the length of this call and cleared at the end; InnerDraw and the overlay pass
    // it on to the layers.
    fDrawRegion = region;
    if (!outside)
        DrawTracing();
    DrawGrid();
    // With keepLayer the axis and the point markers are left out here. The picture is kept without
    // them, the markers are added and the result is kept again, and the axis follows in
    // DrawAfterMarks.
    DrawEditingOverlay(!keepLayer, !keepLayer);
    if (keepLayer) {
        KeepLayerPicture();
        DrawLayerMarkers();
        KeepLayerMarks();
    }
    DrawAfterMarks(outside, tool, keepLayer);
    fDrawRegion = nullptr;
}

void QuroView::DrawAfterMarks(bool outside, bool tool, bool axis)
{
    if (axis) {
        if (MeshLayer* layer = ScriptInterface::LayerAsVector(fDoc->SelLayer()))
            layer->DrawOverlayAxis(fDoc, &fGraphics);
    }
    DrawToolOverlay(tool);
    DrawOnionSkins();
    if (outside)
        DrawCameraGlyph();
    else
        DrawFrameDecorations(&fPixels);
}

// Draws the layers from LayerByDepth(0) upwards and tells each one where it stands relative to the
// selected layer. With four layers and index 2 selected, 0 and 1 draw as before-current, 2 as
// current and 3 as after-current. Without a selection all of them draw as before-current.
void QuroView::InnerDraw()
{
    if (!fDoc)
        return;
    fGraphics.SetBezierTolerance(kBezierTolerance);
    QuroLayerDrawMode mode;
    mode.fType = kDrawBeforeCurrent;
    mode.fRegion = fDrawRegion;
    mode.fPass = fPass;
    mode.fRigid = fRigid;
    mode.fViewCaches = &fLayerCaches;
    mode.fLeavesKept = fLeavesKept;
    QuroLayer* selected = fDoc->SelLayer();
    const int count = fDoc->CountLayers();
    for (int i = 0; i < count; ++i) {
        QuroLayer* layer = fDoc->LayerByDepth(i);
        if (!layer)
            continue;
        const bool isSelected = layer == selected;
        // A selected group does not become the current layer: it draws as before-current, and the
        // layers after it as after-current.
        if (isSelected && !layer->IsGroupType())
            mode.fType = kDrawCurrent;
        if (layer->IsFullyVisible(fDoc, false, false, -1))
            layer->DrawMe(fDoc, &fGraphics, fScratchImage.Image(), &mode, selected, &fDrawStatus, nullptr);
        // Outside the visibility test, so a hidden selected layer still splits the layers before
        // it from those after it.
        if (isSelected)
            mode.fType = kDrawAfterCurrent;
    }
}

// Eye 1 into the view's pixels, eye 2 into fStereoImage; the view keeps red from eye 1 and takes green
// and blue from eye 2, opaque.
void QuroView::DrawStereo()
{
    // Expects the view to be cleared and begun by DrawMe, and leaves fGraphics bound to it again,
    // so that the marks which follow land in the view.
    fDoc->SetCurrentStereoView(STEREO_VIEW_FIRST);
    InnerDraw();
    const int w = fViewPixels.width;
    const int h = fViewPixels.height;
    if (fStereoImage.Width() != w || fStereoImage.Height() != h || fStereoImage.PixelBits() != 32) {
        if (fStereoImage.Initialize(w, h, 32) != 0) {
            // fGraphics is still bound to the view at this point, so without the second image the
            // view simply shows the first eye.
            fDoc->SetCurrentStereoView(STEREO_VIEW_NONE);
            return;
        }
    }
    fGraphics.AttachToImage(fStereoImage.Image());
    fGraphics.Clear(0, 0, 0, 0);
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    fDoc->SetCurrentStereoView(STEREO_VIEW_SECOND);
    InnerDraw();

    for (int32_t y = 0; y < h; ++y) {
        // Rows are rowBytes apart, which can be more than w * 4 because the view is a rectangle of
        // a wider image. The cast keeps the product from being computed in 32 bits.
        uint8_t* dst = fViewPixels.pixels + static_cast<ptrdiff_t>(y) * fViewPixels.rowBytes;
        const uint8_t* src = fStereoImage.RowPtr(y);
        for (int32_t x = 0; x < w; ++x, dst += 4, src += 4) {
            // Byte 1, the red of the first eye, is not touched. First eye (255, 200, 50, 60) and
            // second eye (255, 10, 120, 130) give (255, 200, 120, 130). Alpha is forced to 255
            // because both images were cleared to transparent.
            dst[0] = 255;
            dst[2] = src[2];
            dst[3] = src[3];
        }
    }
    fDoc->SetCurrentStereoView(STEREO_VIEW_NONE);
    fGraphics.AttachToImage(&fViewPixels);
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
}

void QuroView::DrawTracing()
{
    if (!fTracingOn || fTracingPath.IsEmpty() || fTracingFailed)
        return;
    const RV_CachedImage& image = fTracingLayer->Image();
    // An image made for another pixel size cannot be drawn here; a new layer takes its place and
    // the test below loads the file again.
    if (image.IsValid() && image.PixelBytes() != fGraphics.PixelBytes()) {
        delete fTracingLayer;
        fTracingLayer = NewTracingLayer();
    }
    if (!fTracingLayer->Image().IsValid()) {
        fTracingLayer->SetDoc(fDoc);
        if (fTracingLayer->SetSourceImage(fTracingPath) != 0) {
            // The layer would show its "missing" picture; a tracing image that cannot be read shows
            // nothing instead.
            delete fTracingLayer;
            fTracingLayer = NewTracingLayer();
            // Keeps later draws from trying to read the file each time; SetTracingImage clears it.
            fTracingFailed = true;
            return;
        }
        // Full frame height; the width follows the image's aspect.
        const RV_CachedImage& loaded = fTracingLayer->Image();
        // The frame runs from -1 to 1, so its height is 2 units. An image of 1920 by 1080 becomes
        // about 3.56 wide.
        fTracingLayer->SetShape(
            2.0f * static_cast<float>(loaded.Width()) / static_cast<float>(loaded.Height()), 2.0f);
    }
    const int32_t savedStatus = fDrawStatus.fStatus;
    const int32_t savedFlags = QuroGlobals::QualityFlags;
    // The tracing image draws as in a view at rest and with images on, whatever the drag state and
    // the view's own quality flags say. Both values are put back for the drawing that follows.
    fDrawStatus.fStatus = 0;
    QuroGlobals::QualityFlags |= QuroLayer::QUALITY_IMAGES | QuroLayer::QUALITY_SMOOTH_IMAGES;
    QuroLayerDrawMode mode;
    mode.fType = kDrawPlain;
    fTracingLayer->DrawMe(fDoc, &fGraphics, fScratchImage.Image(), &mode, nullptr, &fDrawStatus, nullptr);
    QuroGlobals::QualityFlags = savedFlags;
    fDrawStatus.fStatus = savedStatus;
}

void QuroView::DrawGrid()
{
    QuroLayer* selected = fDoc->SelLayer();
    if (!QuroGlobals::GridOn || !selected)
        return;
    int width = 0;
    int height = 0;
    fDoc->GetShape(&width, &height);
    const int halfHeight = height / 2;
    if (halfHeight <= 0)
        return;
    // Grid pixels of the document over half its height (halved as an integer).
    const float spacing = static_cast<float>(QuroGlobals::GridSize) / static_cast<float>(halfHeight);
    fGraphics.Push();
    RV_Matrix worldFromLayer;
    selected->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc);
    // The grid lies in the selected layer's space and moves, turns and scales with it; Push and
    // Pop keep that transform away from later steps.
    fGraphics.ApplyMatrix(worldFromLayer);
    fGraphics.SetColor(Scaled(QuroGlobals::BackCol, 0.9f));
    const bool smoothing = fGraphics.Smoothing();
    fGraphics.SetSmoothing(false);
    fGraphics.DrawGrid(spacing);
    fGraphics.SetSmoothing(smoothing);
    fGraphics.Pop();
}

void QuroView::DrawEditingOverlay(bool axis, bool points)
{
    QuroLayer* selected = fDoc->SelLayer();
    if (!selected)
        return;
    QuroLayer* topmost = fDoc->SelLayerTopmostAncestor();
    const int count = fDoc->CountLayers();
    for (int i = 0; i < count; ++i) {
        QuroLayer* layer = fDoc->Layer(i);
        // Only the selected layer and its topmost ancestor draw an overlay. For a layer outside
        // any group these may be the same one, which the loop still meets just once.
        if (!layer || (layer != selected && layer != topmost))
            continue;
        QuroLayerDrawMode mode;
        mode.fType = kDrawOverlay;
        mode.fRegion = fDrawRegion;
        mode.fPass = fPass;
        mode.fRigid = fRigid;
        mode.fViewCaches = &fLayerCaches;
        mode.fAxis = axis;
        mode.fPoints = points;
        mode.fLeavesKept = fLeavesKept;
        layer->DrawMe(fDoc, &fGraphics, fScratchImage.Image(), &mode, selected, &fDrawStatus, nullptr);
    }
}

void QuroView::DrawToolOverlay(bool run)
{
    if (!fDoc->SelLayer() || !fCurTool)
        return;
    if (run) {
        ScriptInterface si(fDoc, this);
        const bool smoothing = fGraphics.Smoothing();
        fCurTool->DrawMe(&si, this);
        fGraphics.SetSmoothing(smoothing);
    }
    fGraphics.SetSmoothing(false);
}

// Onion frames draw with paths only, each at its own frame; the document returns to its frame.
void QuroView::DrawOnionSkins()
{
    const int frame = fDoc->CurFrame();
    const char* tool = fDoc->CurrentTool();
    // Onion skins are left out while the bone tool named here works at frame 0.
    if (!gOnionsEnabled || (frame == 0 && tool && std::strcmp(tool, "RV_ManipulateBones") == 0))
        return;
    const int32_t savedFlags = QuroGlobals::QualityFlags;
    QuroGlobals::QualityFlags = QuroLayer::QUALITY_PATHS;
    QuroLayer* selected = fDoc->SelLayer();
    // The limit keeps the loop inside gOnionFrame whatever value gMaxOnions holds.
    const int onions = std::clamp(gMaxOnions, 0, kOnionSlots);
    for (int i = 0; i < onions; ++i) {
        const int onion = gOnionFrame[i];
        if (onion < 0 || onion == frame)
            continue;
        // This moves the whole document to another frame, so no return may be added before the
        // frame is set back below.
        fDoc->SetCurFrame(onion);
        const int32_t savedStatus = fDrawStatus.fStatus;
        fDrawStatus.fStatus = 0;
        const int count = fDoc->CountLayers();
        for (int j = 0; j < count; ++j) {
            QuroLayer* layer = fDoc->Layer(j);
            if (!layer || !layer->IsFullyVisible(fDoc, false, false, -1))
                continue;
            QuroLayerDrawMode mode;
            mode.fType = gOnionSelLayer ? kDrawOnionSkinSelected : kDrawOnionSkin;
            layer->DrawMe(fDoc, &fGraphics, fScratchImage.Image(), &mode, selected, &fDrawStatus, nullptr);
        }
        fDrawStatus.fStatus = savedStatus;
    }
    if (fDoc->CurFrame() != frame)
        fDoc->SetCurFrame(frame);
    QuroGlobals::QualityFlags = savedFlags;
}

// Safe areas, the hidden outside and the camera frame, in world units (A the aspect ratio).
void QuroView::DrawFrameDecorations(RV_Graphics* pixels)
{
    const float a = fDoc->AspectRatio();
    // Upright lines fall on pixel rows and columns and stay sharp without smoothing; in a turned
    // view they are slanted and need it.
    const bool rotated = std::fabs(fGraphics.ViewRotation()) > kTinyAngle;
    auto box = [this](float x0, float y0, float x1, float y1) {
        fGraphics.DrawLine(x0, y0, x1, y0);
        fGraphics.DrawLine(x0, y1, x1, y1);
        fGraphics.DrawLine(x0, y0, x0, y1);
        fGraphics.DrawLine(x1, y0, x1, y1);
    };
    if (QuroGlobals::NTSCSafe) {
        fGraphics.SetColor(QuroGlobals::InacCol);
        fGraphics.SetPenWidth(1);
        fGraphics.SetSmoothing(rotated);
        // Two nested boxes at 90% and 80% of the frame. At an aspect ratio of 1.5 the outer one
        // reaches x = 1.35 and y = 0.9.
        box(-0.9f * a, 0.9f, 0.9f * a, -0.9f);
        box(-0.8f * a, 0.8f, 0.8f * a, -0.8f);
        fGraphics.SetSmoothing(false);
    }
    if (QuroGlobals::HideOffscreen) {
        RV_Point left;
        RV_Point right;
        RV_Point top;
        RV_Point bottom;
        fGraphics.WorldToScreen(RV_Vector2(-a, 0.0f), left);
        fGraphics.WorldToScreen(RV_Vector2(a, 0.0f), right);
        fGraphics.WorldToScreen(RV_Vector2(0.0f, 1.0f), top);
        fGraphics.WorldToScreen(RV_Vector2(0.0f, -1.0f), bottom);
        const int lastColumn = pixels->Width() - 1;
        const int lastRow = pixels->Height() - 1;
        // The covers are filled in plain pixels, after the frame's edges were mapped to the
        // screen. The camera frame is drawn later, so its line stays visible on top of them.
        pixels->SetColor(RV_ColorOps::TabBackground);
        pixels->FillRect(RV_Rect(0, 0, left.x, lastRow));
        pixels->FillRect(RV_Rect(right.x, 0, lastColumn, lastRow));
        pixels->FillRect(RV_Rect(left.x, 0, right.x, top.y));
        pixels->FillRect(RV_Rect(left.x, bottom.y, right.x, lastRow));
    }
    fGraphics.SetColor(kCameraColor);
    fGraphics.SetPenWidth(3);
    fGraphics.SetSmoothing(rotated);
    box(-a, 1.0f, a, -1.0f);
    fGraphics.SetPenWidth(1);
    fGraphics.SetSmoothing(false);
}

void QuroView::DrawFrameZeroAndFocus(RV_Graphics* pixels)
{
    // RV_Rect includes its last column and row, hence the minus one: a view 600 wide spans 0 to
    // 599.
    const RV_Rect bounds(0, 0, pixels->Width() - 1, pixels->Height() - 1);
    RV_Rect inset = bounds;
    inset.InsetBy(1, 1);
    if (QuroGlobals::MarkZero && fDoc->CurFrame() == 0) {
        pixels->SetSmoothing(false);
        pixels->SetColor(kFrameZeroColor);
        pixels->FrameRect(bounds);
        pixels->FrameRect(inset);
    }
    if (IsFocused() && fShowFocus) {
        if (pixels->PixelBits() > 31) {
            // The shadow is used for 32-bit pixels only; other depths get a two-pixel frame in a
            // darker background colour.
            RV_ImageOps::InsetShadow(&fViewPixels, bounds, 4, 64);
        } else {
            pixels->SetSmoothing(false);
            pixels->SetColor(Scaled(QuroGlobals::BackCol, 0.7f));
            pixels->FrameRect(bounds);
            pixels->FrameRect(inset);
        }
    }
}

// The fill of the selected segments (checkerboard, skipping dead ends) and their strokes.
void QuroView::DrawPreviewShape()
{
    if (!fDoc)
        return;
    MeshLayer* layer = ScriptInterface::LayerAsVector(fDoc->SelLayer());
    if (!layer)
        return;
    M_Mesh* mesh = layer->Mesh();
    int width = 0;
    int height = 0;
    fDoc->GetShape(&width, &height);
    fGraphics.SetColor(QuroGlobals::SelCol);
    mesh->EvaluateDeadEnds(false);
    // Walks the selected segments for both passes. The fill leaves out dead ends, while the
    // strokes include them, so a dangling segment still shows as a line.
    auto eachSelected = [mesh, this](bool skipDeadEnds, auto&& draw) {
        for (int c = 0; c < mesh->GetNumCurves(); ++c) {
            M_Curve* curve = mesh->GetCurve(c);
            M_Curve* profile = curve->GetProfileCurve(fDoc);
            for (int s = 0; s < curve->GetNumSegments(); ++s) {
                if (!curve->IsSegmentSelected(s) || (skipDeadEnds && curve->IsSegmentDeadEnd(s)))
                    continue;
                draw(curve, profile, s);
            }
        }
    };
    fGraphics.SetDrawMode(2);
    // All segments go into one shape between BeginShape and EndShape, so they are filled together
    // and not curve by curve.
    fGraphics.BeginShape();
    eachSelected(true, [this](M_Curve* curve, M_Curve* profile, int s) {
        if (profile) {
            float t0 = 0.0f;
            float t1 = 1.0f;
            curve->GetSegmentRange(s, &t0, &t1);
            fGraphics.AddBezierWithProfile(curve, profile, curve->fProfileRepeat, t0, t1);
        } else {
            RV_Vector2 p[4];
            curve->GetControlPoints(s, p, true);
            fGraphics.AddBezier(p);
        }
    });
    fGraphics.EndShape();
    fGraphics.SetDrawMode(1);
    fGraphics.SetPenWidth(fGraphics.Smoothing() ? 2 : 3);
    // A width in world units, where half the document's height is 1: at a height of 1080 it is 3 /
    // 1080, or 1.5 document pixels. It stays 0 when the height is not positive.
    const float w = height > 0 ? 3.0f / static_cast<float>(height) : 0.0f;
    eachSelected(false, [this, w](M_Curve* curve, M_Curve* profile, int s) {
        if (profile) {
            float t0 = 0.0f;
            float t1 = 1.0f;
            curve->GetSegmentRange(s, &t0, &t1);
            fGraphics.DrawBezierThickWithProfile(curve, profile, curve->fProfileRepeat, t0, t1, w, w, -1.0f,
                                                 2.0f);
        } else {
            RV_Vector2 p[4];
            curve->GetControlPoints(s, p, true);
            fGraphics.DrawBezier(p);
        }
    });
    mesh->EvaluateDeadEnds(false);
}

// =============================================================================================
// Coordinates, tool, tracing, stereo
// =============================================================================================

RV_Vector2 QuroView::Point2Vec(RV_Point pt, RV_Matrix* layerMatrix)
{
    RV_Vector2 world;
    // Undoes the view's pan, zoom and rotation first; the layer's own transform is undone
    // afterwards.
    fGraphics.ScreenToWorld(pt, world);
    RV_Matrix worldFromLayer;
    if (layerMatrix)
        worldFromLayer = *layerMatrix;
    else if (fDoc && fDoc->SelLayer())
        fDoc->SelLayer()->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc);
    RV_Matrix layerFromWorld = worldFromLayer;
    layerFromWorld.Invert();
    // Without 3D the inverse matrix alone maps the point, and the plane search below is not
    // needed.
    if (!fDoc || !fDoc->Allow3D()) {
        layerFromWorld.Transform(world);
        return world;
    }
    // The layer's plane z = 0 as it lies after the projection; the pixel's point on it goes back
    // through the inverse as a four-component vector.
    RV_Vector3 p0(0.0f, 0.0f, 0.0f);
    RV_Vector3 p1(0.01f, 0.0f, 0.0f);
    RV_Vector3 p2(0.0f, 0.01f, 0.0f);
    worldFromLayer.TransformHomo(p0);
    worldFromLayer.TransformHomo(p1);
    worldFromLayer.TransformHomo(p2);
    // Three points of the layer's plane, projected, give its normal n and its distance d.
    const RV_Vector3 n = (p1 - p0).Cross(p2 - p0).Norm();
    const float d = n.Dot(p0);
    // Solves n . (x, y, z) = d for the depth under the pixel: n = (0, 0, 1) and d = 0.5 give z =
    // 0.5 for every x and y. A plane seen edge-on has no single depth there, so z becomes 0
    // instead of dividing by almost nothing.
    const float z = std::fabs(n.z) > 1e-12f ? (d - world.x * n.x - world.y * n.y) / n.z : 0.0f;
    const float* m = layerFromWorld.m;
    const float x = world.x;
    const float y = world.y;
    // The matrix is stored by columns, so one output row reads elements four apart: 0, 4, 8 and 12
    // for X.
    const float X = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float Y = m[1] * x + m[5] * y + m[9] * z + m[13];
    float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (w < 0.0f)
        w = 0.000001f;
    return RV_Vector2(X / w, Y / w);
}

void QuroView::SetCurTool(ToolScript* tool)
{
    fCurTool = tool;
    if (!tool)
        SetCursor(nullptr);
    else
        SetCursor(tool->fCursor ? tool->fCursor : QuroGlobals::Curs_crosshair);
}

bool QuroView::IsStereoEnabled() const
{
    return fDoc && fDoc->StereoSeparation() >= kMinStereoSeparation;
}

void QuroView::TurnStereoOn(bool on)
{
    // Remembers the wish only if stereo is possible now. DrawMe checks the separation again, so
    // the view draws plainly if it later falls below the limit.
    fStereoOn = on && IsStereoEnabled();
    DrawMe();
}

bool QuroView::IsTracingEnabled() const
{
    // True only once a draw has loaded the image, not as soon as a path is set.
    return fTracingLayer->Image().IsValid();
}

void QuroView::TurnTracingOn(bool on)
{
    // Does not clear fTracingFailed, so switching tracing off and on does not read a failed path
    // again.
    fTracingOn = on;
    DrawMe();
}

void QuroView::SetTracingImage(const char* path)
{
    delete fTracingLayer;
    fTracingLayer = NewTracingLayer();
    fTracingFailed = false;
    fTracingOn = true;
    // A null path is stored as an empty one, which DrawTracing skips even though tracing is on.
    fTracingPath = path ? path : "";
    DrawMe();
}

// =============================================================================================
// Mouse
// =============================================================================================

void QuroView::FillMouseEvent(RV_Point pt, unsigned modifiers, RV_Message* message, bool press)
{
    // Pressure stays 0 without a message or when the message carries none.
    float pressure = 0.0f;
    if (message && !message->Get("pressure", &pressure))
        pressure = 0.0f;
    // The position is given in the selected layer's space at the current frame, so a tool that
    // changes the selection gets its next event in the new layer's space.
    const RV_Vector2 vec = Point2Vec(pt, nullptr);
    if (press)
        fMouseEvent->Press(pt, vec, modifiers, pressure);
    else
        fMouseEvent->Move(pt, vec, modifiers, pressure);
}

// The right button, or any button with the space bar held, navigates: shift zooms, command rotates,
// option alone selects the layer under the pointer, else pan. Every other press belongs to the tool.
void QuroView::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    if (!fDoc)
        return;
    // Noted before the tool runs, so that OnMouseUp can tell whether the press or the drag changed
    // the selection.
    fMouseDownLayer = fDoc->SelLayer();
    fDoc->SetCurView(this);
    fModifiers = modifiers;
    MainLayer* main = Main();
    fWholeDrag = false;
    fDragEnded = false;
    if (button != 2 && !(main && main->IsSpaceHeld())) {
        // Set even without a tool, so DrawMe reports a drag and the release has a flag to clear.
        fToolDrag = true;
        // Read before the tool sees the press, so an undo step the tool records there counts as a
        // change made by this drag.
        fDragRestores = fDoc->RestoredSteps();
        fDragHistory = fDoc->HistoryChanges();
        fDragUndoSteps = fDoc->CountUndoSteps();
        if (fCurTool) {
            ScriptInterface si(fDoc, this);
            FillMouseEvent(where, modifiers, message, true);
            fCurTool->OnMouseDown(&si, fMouseEvent);
            RedrawIfSpoiled();
        }
        return;
    }
    if (modifiers & kShiftModifier) {
        fZoomDrag = true;
        ZoomDown(where);
    } else if (modifiers & kCommandModifier) {
        fRotateDrag = true;
        RotateDown(where);
    } else if (!(modifiers & kOptionModifier)) {
        fPanDrag = true;
        PanDown(where);
        // The picture the moves shift, drawn and kept now: the first move then draws only what it
        // brings into view, as the others do.
        DrawMe();
    } else if (QuroLayer* layer = PickGlobalLayer(where, 3)) {
        fDoc->ClearSecondarySelection(nullptr);
        ScriptInterface si(fDoc, this);
        si.SetSelLayer(layer);
        si.ShowLayerInLayersPalette(layer);
        DrawMe();
        ScriptInterface::UpdateUI();
    }
}

void QuroView::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    if (!fDoc)
        return;
    // Tools and scripts act on the document's current view, so each mouse handler claims that
    // place before anything else can run.
    fDoc->SetCurView(this);
    fModifiers = modifiers;
    // Drawn at once: the overlay of the drag the restore ended goes.
    if (EndDragAfterRestore())
        DrawMe();
    // After an undo ended the drag the button is still down; the moves are dropped until the
    // release clears the flag.
    if (fDragEnded)
        return;
    if (fPanDrag) {
        PanMoved(where);
    } else if (fZoomDrag) {
        ZoomMoved(where);
    } else if (fRotateDrag) {
        // Navigation comes first, so the tool sees no moves while the view is panned, zoomed or
        // turned. With no button held, only tools that ask for it through fNonDragMouseMove get
        // them.
        RotateMoved(where);
    } else if (fCurTool && (fToolDrag || fCurTool->fNonDragMouseMove)) {
        ScriptInterface si(fDoc, this);
        FillMouseEvent(where, modifiers, message, false);
        fCurTool->OnMouseMoved(&si, fMouseEvent);
        RedrawIfSpoiled();
    }
}

// A tool that picked and did not redraw leaves the pick pass in the surface, which the next expose
// of the window would show.
void QuroView::RedrawIfSpoiled()
{
    if (fPictureSpoiled)
        DrawMe();
}

// The drag's start values (the points' fTempPos, a bone's start angle, the press itself) belong to
// layers the restore replaced: a move applied to them would wreck the restored ones, and what the
// drag changed so far is the step an undo takes back, which needs no second step. So the drag ends
// here, its release included; the user presses again to go on.
bool QuroView::EndDragAfterRestore()
{
    if (!fToolDrag || fDoc->RestoredSteps() == fDragRestores)
        return false;
    // Cleared before the tool is told: if CancelDrag leads to a draw, DrawMe calls this method
    // again and it returns at once.
    fToolDrag = false;
    fDragEnded = true;
    if (fCurTool) {
        ScriptInterface si(fDoc, this);
        fCurTool->CancelDrag(&si);
    }
    // The undo took back the step the press recorded: when the drag had changed nothing, a redo of
    // it would do nothing either.
    if (fDoc->HistoryChanges() == fDragHistory + 2 && fDoc->RestoredSteps() == fDragRestores + 1 &&
        fDoc->CountUndoSteps() == fDragUndoSteps)
        fDoc->DropUnchangedRedoStep();
    return true;
}

void QuroView::OnMouseUp(RV_Point where, unsigned int, unsigned int modifiers, RV_Message* message)
{
    if (!fDoc)
        return;
    fDoc->SetCurView(this);
    fModifiers = modifiers;
    EndDragAfterRestore();
    // This release belongs to a drag that already ended, so it reaches no tool and only clears the
    // flag.
    if (fDragEnded) {
        fDragEnded = false;
    } else if (IsNavigating()) {
        if (fZoomDrag)
            ZoomUp(where);
        fPanDrag = fZoomDrag = fRotateDrag = false;
    } else if (fToolDrag) {
        // Cleared before the tool runs, so a draw it asks for from its release handler is no
        // longer treated as part of a drag.
        fToolDrag = false;
        if (fCurTool) {
            ScriptInterface si(fDoc, this);
            FillMouseEvent(where, modifiers, message, false);
            fCurTool->OnMouseUp(&si, fMouseEvent);
            // A press that changed nothing (a click beside every point, a stroke too short to keep)
            // leaves no step for the next undo to spend on nothing.
            if (fDoc->HistoryChanges() == fDragHistory + 1 && fDoc->RestoredSteps() == fDragRestores)
                fDoc->DropUnchangedUndoStep();
            SendMessage(kRedrawOtherViewsMsg);
            SendMessage(kRefreshInterfaceMsg);
            if (MainLayer* main = Main())
                main->ChannelsChanged();
        }
    }
    // Runs for every release, with the drag flags already cleared, so the picture loses its drag
    // status and any pick marks.
    DrawMe();
    // Compared after the tool and the redraw have finished, and sent only on a real difference.
    if (fDoc->SelLayer() != fMouseDownLayer) {
        if (RV_Wnd* wnd = RV_Lua::GetMainWnd())
            wnd->SendMessage(kSelectedLayerChangedMsg);
    }
    if (MainLayer* main = Main())
        main->RunFrameKeysAfterDrag();
}

void QuroView::OnMouseWheel(float delta, RV_Point, unsigned int, RV_Message*)
{
    // The tool maps the pointer through the view, so a zoom now would shift what it drags.
    if (ToolHoldsView())
        return;
    // One step of delta 1 takes zoom 0.9 to 0.72, and delta -1 takes it to 1.08. From delta 5 on
    // the factor is zero or negative, and the lower limit keeps the zoom positive.
    fGraphics.SetViewZoom(std::max(kMinZoom, fGraphics.ViewZoom() * (1.0f - 0.2f * delta)));
    DrawMe();
}
