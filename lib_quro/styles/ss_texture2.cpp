/*
 * Fills a shape with a still or a movie frame laid out by two handles. NeedTexture opens the file
 * on first use and leaves either the still or an empty frame buffer in fImage; Process2 then
 * refreshes that buffer when the document's time calls for another movie frame, and draws it
 * through an SS_EffectGrid. The image, the reader and the two movie fields describe one opened
 * file, so ResetCache clears them together whenever the path changes.
 */
#include "lib_quro/styles/ss_texture2.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_gather.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/styles/ss_grid.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_raster.h"
#include "rv_imageio/rv_imagecache.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_layoutview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSsTexture2Source = "lib_quro/styles/ss_texture2";
constexpr uint8_t kNearestKeyed = 12;   // editing canvas: nearest texel where its alpha >= 128
constexpr uint8_t kBilinearBlend = 14;  // render: bilinear texels blended by their alpha

}  // namespace

SS_Texture2::~SS_Texture2()
{
    fReader.Close();
    fImage.Free();
}

bool SS_Texture2::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    RV_String path;
    if (!stream->ReadPath(&path) || !stream->ReadInt(&fFillMode))
        return QuroReadError(stream, kSsTexture2Source, __LINE__);
    fPath = RV_Path(path);
    ResetCache();
    return true;
}

void SS_Texture2::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->WritePath(fPath);
    stream->WriteString(" ");
    stream->WriteInt(fFillMode);
    stream->WriteString(" ");
}

void SS_Texture2::ResetCache()
{
    fImage.Free();
    fMovie = false;
    // MovieFrame returns no negative index, so -1 is sure to differ and the next draw of a movie
    // reads its frame.
    fMovieFrame = -1;
    fReader.Close();
}

bool SS_Texture2::NeedTexture()
{
    if (fPath.IsEmpty())
        return false;
    if (!fImage.IsValid()) {
        RV_Path native(fPath);
        native.GoNative();
        fMovie = false;
        fMovieFrame = -1;
        // An opened movie gets a 32-bit image of its frame size, which Process2 fills one frame at
        // a time. Other files, and a video the reader cannot open, go to the image cache.
        if (native.Supertype() == "video" && fReader.Open(native)) {
            fMovie = fImage.Initialize(fReader.GetWidth(), fReader.GetHeight(), 32) == 0;
        } else if (RV_ImageCache* cache = RV_ImageCache::Instance()) {
            cache->LoadImage(native, &fImage, 0, true);
        }
    }
    return fImage.IsValid() && fImage.PixelBits() == 32;
}

int SS_Texture2::MovieFrame(float movieFps, int movieFrames, float docFps, int time)
{
    if (!(docFps > 0.0f) || movieFrames <= 0)
        return 0;
    // A 30 fps movie in a 24 fps document at time 10 gives 12.5, which rounds to 13. The clamp
    // works on doubles before the cast, so a huge index cannot overflow int. Past the movie's end
    // its last frame stays, and negative times show the first.
    const double index = static_cast<double>(movieFps) / docFps * time;
    const double rounded = index > 0.0 ? std::floor(index + 0.5) : -std::floor(0.5 - index);
    return static_cast<int>(std::clamp(rounded, 0.0, static_cast<double>(movieFrames - 1)));
}

// The image's centre sits on the first handle, its v axis runs along the handles and S = 1.5 x the
// handle distance is its height in layer units:
//   u = dot(p - h1, b) / Tw + 0.5, v = dot(p - h1, a) / S + 0.5, a = (h2 - h1) / S, b = a turned 90°
// through the effect grid, from the undeformed points; nearest texels where their alpha is at least
// half on the editing canvas, bilinear texels blended over the copied canvas when rendering.
void SS_Texture2::Process2(XGraphics* g, const RV_image*, RV_Rect bounds, RV_BBox box,
                           const RV_image* scratch, QuroDoc* doc, MeshLayer* layer, float, M_Shape* shape,
                           bool rendering)
{
    if (!NeedTexture())
        return;
    if (fMovie) {
        const int time = (doc ? doc->CurFrame() : 0) + (layer ? layer->TotalTimingOffset() : 0);
        const int index = doc ? MovieFrame(fReader.GetFps(), fReader.GetNumFrames(), doc->Fps(), time) : 0;
        // Redraws at an unchanged index reuse the pixels already read. The local frame is a
        // descriptor over fImage's own pixels, so ReadFrame writes into the texture itself.
        if (index != fMovieFrame) {
            RV_image frame = *fImage.Image();
            fReader.ReadFrame(index, &frame);
            fMovieFrame = index;
        }
    }
    const float cx = (box.fMin.x + box.fMax.x) / 2.0f;
    // Without a shape, as in the dialog's preview, the handles are the box's centre and the middle
    // of its fMax.y edge.
    const RV_Vector2 h1 = shape ? shape->EffectHandle1() : RV_Vector2(cx, (box.fMin.y + box.fMax.y) / 2.0f);
    const RV_Vector2 h2 = shape ? shape->EffectHandle2() : RV_Vector2(cx, box.fMax.y);
    const float S = 1.5f * std::sqrt((h2.x - h1.x) * (h2.x - h1.x) + (h2.y - h1.y) * (h2.y - h1.y));
    // Handles that coincide give no direction or size, and S is a divisor below.
    if (!(S > 0.0f))
        return;
    const RV_Vector2 a((h2.x - h1.x) / S, (h2.y - h1.y) / S);
    const RV_Vector2 b = a.GetOrthogonal();
    // The width follows the image's proportions, so texels stay square: an image of 400 x 200 gets
    // Tw = 2 S.
    const float Tw = S * static_cast<float>(fImage.Width()) / static_cast<float>(fImage.Height());

    SS_EffectGrid grid;
    if (!grid.Begin(g, scratch, bounds, box, doc, layer, rendering, rendering))
        return;
    RV_Raster raster;
    grid.BindRaster(&raster);
    raster.SetTexture(fImage.Image());
    raster.AllowRepeatingTextures(fFillMode == 0);
    auto corner = [&](float fa, float fb, float* vertex) {
        const RV_Vector2 p = grid.Point(fa, fb);
        if (!grid.Vertex(p, vertex))
            return false;
        // The coordinates come from p before any bending, so the picture bends along with the
        // shape. Both are 0.5 at the first handle; at the second, v is 1 / 2.25 + 0.5, about 0.94.
        const RV_Vector2 d(p.x - h1.x, p.y - h1.y);
        vertex[RV_poly::kU] = (d.x * b.x + d.y * b.y) / Tw + 0.5f;
        vertex[RV_poly::kV] = (d.x * a.x + d.y * a.y) / S + 0.5f;
        return true;
    };
    RV_poly poly;
    poly.mode = rendering ? kBilinearBlend : kNearestKeyed;
    poly.count = 3;
    float c[4][RV_poly::kSlots];
    // One step is one grid cell, so 20 columns would give 0.05. The loop limits just under 1 keep
    // float rounding from adding an extra row or column.
    const float sx = 1.0f / static_cast<float>(grid.Columns()), sy = 1.0f / static_cast<float>(grid.Rows());
    for (float fb = 0.0f; fb < 0.9999f; fb += sy) {
        for (float fa = 0.0f; fa < 0.9999f; fa += sx) {
            if (!corner(fa, fb, c[0]) || !corner(fa + sx, fb + sy, c[1]) || !corner(fa + sx, fb, c[2]))
                continue;
            std::memcpy(poly.vertex, c, sizeof(float) * RV_poly::kSlots * 3);
            raster.DrawPoly_f(&poly);
            if (!corner(fa, fb + sy, c[3]))
                continue;
            // Vertices 0 and 1 stay in place, so the second triangle shares the first one's
            // diagonal and leaves no gap in the cell.
            std::memcpy(poly.vertex[2], c[3], sizeof(c[3]));
            raster.DrawPoly_f(&poly);
        }
    }
    grid.End(rendering ? SS_EffectGrid::kBlend : SS_EffectGrid::kOnCoverage);
}

void SS_Texture2::GatherMediaFiles(QuroDoc* doc, const char* folder)
{
    if (!folder || fPath.IsEmpty())
        return;
    const bool movie = fPath.Supertype() == "video";
    // On success fPath names the copy, so the image or movie opened from the old file is dropped
    // and the next draw opens the new one.
    if (QuroGatherFile(doc, folder,
                       movie ? "/Layers/MeshLayer/Movies=Movies" : "/Layers/MeshLayer/Images=Images", fPath))
        ResetCache();
}

void SS_Texture2::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
                       QuroDoc* doc)
{
    StyleDlog::Run(new SS_Texture2Dlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

namespace {

const TextureFileDlog::Keys kTexture2DlogKeys = {
    "/Dialogs/Styles/Texture2/Title=Texture", "/Dialogs/Styles/Texture2/SelectImage=Select Texture...",
    "/Dialogs/Styles/Texture2/FillMode=Fill mode:", "/Dialogs/Styles/Texture2/Tile=Tile",
    "/Dialogs/Styles/Texture2/DontRepeat=Don't Repeat"};

}  // namespace

SS_Texture2Dlog::SS_Texture2Dlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                                 float lineWidth, SS_Texture2* docStyle)
    : TextureStyleDlog(kTexture2DlogKeys, owner, doc, shapeColor, backColor, lineWidth, docStyle)
{}

std::string SS_Texture2Dlog::FilePatterns() const
{
    // Semicolons join the patterns into one filter: "*.jpg;*.png" from ReadPatterns would be
    // followed by the further still formats and then the movie formats.
    return ReadPatterns() + ";*.psd;*.tif;*.tiff" + ";" + "*.mov;*.avi;*.mp4;*.m4v;*.mpg;*.mpeg";
}
