/*
 * Turns a still picture, one layer of a layered picture or a movie into the pixels and shape of an
 * animated layer, with masking points, tracking points and toon settings that work on those
 * pixels. Invalid pixels in fImage are the shared signal to read again: edits that need a fresh
 * read free it, and the next LoadImage rebuilds it with the current settings. For movies, loading
 * only opens the reader and allocates the picture; SetCurFrame then fetches each frame and tracks
 * points between the old and new pictures. Save and Load carry the settings as keyword lines, and
 * Load leaves reading the pixels to a later call.
 */
#include "lib_quro/imagelayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_messagesink.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imagecache.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_imageio/rv_psdreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char kImagelayerCodeFile[] = "lib_quro/imagelayer";
// CurMovieFrame gives about -1 for document frame 0, so 0 or -1 could not stand for "nothing read
// yet". This value lies far outside such results.
constexpr int kFirstFrameUnread = -1000000;
constexpr int kToonMaxSize = 1024;
// The three toon tables run in step: one index picks a setting's default, its file keyword and its
// read check, so an entry must be added or moved in all of them together.
const int32_t kToonDefaults[ImageLayer::kToonSettings] = {216, 220, 96, 32, 60, 0, 6};
const char* const kToonKeywords[ImageLayer::kToonSettings] = {
    "toon_min_edge_threshold", "toon_max_edge_threshold", "toon_gray_threshold", "toon_black_threshold",
    "toon_saturation",         "toon_lightness",          "toon_quantize"};
constexpr int kToonChecks[ImageLayer::kToonSettings] = {501, 502, 503, 504, 505, 506, 507};
// The image layer's checks of the audio keywords (audio_file, spatial_positioning, audio_level,
// audio_jump); it reads no transcript.
const int kImagelayerAudioChecks[] = {558, 563, 564, 565, -1};

// Copies a 32-bit picture into image at the depth asked (dithered below 32 bits); false when the
// image cannot be had.
bool CopyAtDepth(const RV_image* src, RV_BaseImage& image, int bits)
{
    if (!src || !src->pixels || image.Initialize(src->width, src->height, bits) != 0)
        return false;
    const RV_image* dst = image.Image();
    switch (bits) {
        case 32:
            RV_ImageOps::Blit(src, dst, 0, 0);
            break;
        case 16:
            RV_ImageOps::Dither32To16(src, dst, true);
            break;
        case 15:
            RV_ImageOps::Dither32To15(src, dst, true);
            break;
        case 8:
            RV_ImageOps::Dither32To8(src, dst, true);
            break;
        default:
            // The picture was already allocated above, so it is freed to keep a false result from
            // leaving a blank but valid image.
            image.Free();
            return false;
    }
    return true;
}

}  // namespace

ImageLayer::ImageLayer()
    : fSourceDate(0),
      fMovieOpen(false),
      fAviMovie(false),
      fNativeFps(0.0f),
      fInterpretedFps(-1.0f),
      fLastMovieFrame(kFirstFrameUnread),
      fMovieLooping(false),
      fKeepMovieAlpha(false),
      fFadedMode(false),
      fShapeWidth(-1.0f),
      fShapeHeight(-1.0f),
      fToonOn(false),
      fSamplingMode(QuroGlobals::ImageSamplingMode),
      fCurMaskingPoint(-1),
      fToonPreview(false),
      fTrackingCapacity(2)
{
    std::copy(kToonDefaults, kToonDefaults + kToonSettings, fToonSettings);
    fParentBone = -3;  // warped by the parent bone layer's skeleton
    fSpatialPositioning = false;
}

ImageLayer::~ImageLayer()
{
    ReleaseSWF();
}

// ---------------------------------------------------------------------------------------------------
// Source
// ---------------------------------------------------------------------------------------------------

RV_Path ImageLayer::SourceFile() const
{
    // A source can name one layer of a file, as in "a.psd*3*". Everything from the first star on
    // is cut, giving "a.psd"; a source without a star is returned whole.
    const int star = fSource.Find('*');
    return star < 0 ? fSource : RV_Path(fSource.Left(star));
}

int ImageLayer::PsdLayerIndex() const
{
    // Only a number between two stars at the very end counts: "a.psd*3*" gives 3, while "a.psd*3"
    // and "a.psd**" give -1.
    const int length = fSource.Length();
    if (length < 3 || fSource.GetAt(length - 1) != '*')
        return -1;
    const RV_String inner = fSource.Left(length - 1);
    const int star = inner.ReverseFind('*');
    if (star < 0 || star == inner.Length() - 1)
        return -1;
    const RV_String digits = inner.Slice(star + 1, inner.Length());
    for (int i = 0; i < digits.Length(); i++) {
        if (digits.GetAt(i) < '0' || digits.GetAt(i) > '9')
            return -1;
    }
    // Nine digits reach at most 999999999, which fits a 32-bit int; atoi has no defined result for
    // a number out of range.
    return digits.Length() <= 9 ? std::atoi(digits) : -1;
}

int ImageLayer::SetSourceImage(const char* path)
{
    fSource = path ? path : "";
    fLoadFailure = RV_String();
    // LoadImage returns early while 32-bit pixels are valid, so the old picture must go first. The
    // negative sizes mark the shape as unset, so that it is derived again from the new picture.
    fImage.Free();
    fShapeWidth = -1.0f;
    fShapeHeight = -1.0f;
    return LoadImage(32, fDoc);
}

void ImageLayer::UpdateSourceDate()
{
    fSourceDate = SourceFile().ModificationDate();
}

void ImageLayer::DeriveShape(const RV_BaseImage& image, QuroDoc* doc)
{
    // A negative width or height means unset. If either is, the width is worked out again from the
    // picture's proportions, while a height already set is kept.
    if ((fShapeWidth >= 0.0f && fShapeHeight >= 0.0f) || !image.IsValid() || image.Height() <= 0)
        return;
    if (fShapeHeight < 0.0f) {
        int docHeight = 0;
        if (doc)
            doc->GetShape(nullptr, &docHeight);
        // The document's height spans 2 layer units. A 960 by 540 picture in a document 1080 high
        // gets height 540 * 2 / 1080 = 1 and width 960 * 1 / 540, about 1.78. With no document the
        // height is 2.
        fShapeHeight = docHeight > 0 ? float(image.Height()) * 2.0f / float(docHeight) : 2.0f;
    }
    fShapeWidth = float(image.Width()) * fShapeHeight / float(image.Height());
}

int ImageLayer::LoadImage(int bits, QuroDoc* doc)
{
    if (fImage.IsValid() && fImage.PixelBits() == bits && !fLoadShortOfMemory) {
        // The pixels are there, but a caller may have reset the shape since they were read.
        DeriveShape(fImage, doc);
        return 0;
    }
    fImage.Free();
    fLoadShortOfMemory = false;
    int result = 0;
    std::string movieRefused;
    // The movie reader is tried first. If it fails without giving a reason, the source is taken
    // for a still.
    if (fMovie.Open(fSource, &movieRefused)) {
        SetAudioFile(fSource);
        fLoadFailure = RV_String();
        fMovieOpen = true;
        fNativeFps = fMovie.GetFps();
        // A rate that was set earlier or read from a document outlasts reopening the movie; only a
        // negative one is replaced by the movie's own rate.
        if (fInterpretedFps < 0.0f)
            fInterpretedFps = fNativeFps;
        fAviMovie = fSource.Type() == "video/x-msvideo";
        // The picture allocated next holds no movie frame yet. Resetting this makes the next
        // SetCurFrame see a change and read one.
        fLastMovieFrame = kFirstFrameUnread;
        result = fImage.Initialize(fMovie.GetWidth(), fMovie.GetHeight(), bits);
        fLoadShortOfMemory = result == RV_ERR_NO_MEMORY;
    } else {
        fMovieOpen = false;
        fNativeFps = 0.0f;
        fInterpretedFps = -1.0f;
        if (!movieRefused.empty()) {
            // A movie its reader refused: the still readers could only add a reason of their own.
            fLoadFailure = RV_String(movieRefused.c_str());
            result = -1;
        } else if (bits == 32) {
            result = LoadImage(&fImage, doc);
        } else {
            // Stills are read at 32 bits, where masks, toon and fading are applied, and only then
            // dithered into fImage at the depth asked.
            RV_CachedImage still;
            result = LoadImage(&still, doc);
            if (result == 0 && !CopyAtDepth(still.Image(), fImage, bits)) {
                result = RVi_Error(RV_ERR_NO_MEMORY);
                fLoadShortOfMemory = true;
            }
        }
    }
    // A failed load still tries to leave something to draw, so a valid fImage does not prove that
    // the source was read. The result returned keeps the error.
    if (!fImage.IsValid())
        CopyAtDepth(QuroResourceImage("missing_img"), fImage, bits);
    DeriveShape(fImage, doc);
    if (result == 0)
        UpdateSourceDate();
    return result;
}

int ImageLayer::LoadImage(RV_CachedImage* image, QuroDoc* doc)
{
    if (!image)
        return -3;
    const int maxSize = fToonOn ? kToonMaxSize : 0;
    // Masks, toon and fading write into the pixels. Done on the cache's copy, they would show up
    // in other users of the same file, so such a layer reads its own.
    const bool privateCopy = fFadedMode || fToonOn || !fMaskingPoints.empty();
    RV_String why;
    const int result = privateCopy
                           ? RV_ImageIo::LoadImage(fSource, image, maxSize, true, &why)
                           : RV_ImageCache::Instance()->LoadImage(fSource, image, maxSize, true, &why);
    // A layer without a source has nothing to name.
    fLoadFailure = result == 0 || fSource.IsEmpty() ? RV_String() : why;
    fLoadShortOfMemory = result == RV_ERR_NO_MEMORY && !fSource.IsEmpty();
    if (result == 0)
        DeriveShape(*image, doc);
    // This comes after DeriveShape because it replaces the shape taken from the pixels with one
    // taken from the layer's bounds.
    if (PsdLayerIndex() >= 0)
        PlacePsdLayer(doc);
    if (result == 0) {
        // Masking floods run before the toon effect, so their tolerances are matched against the
        // colours as read, not against the altered ones.
        for (const MaskingPoint& point : fMaskingPoints)
            ApplyMaskingPoint(*image, point);
        if (fToonOn)
            ApplyToonEffect(image);
        if (fFadedMode)
            RV_ImageOps::RescaleAlpha(image->Image(), 0, 255, 128);
        UpdateSourceDate();
    } else {
        image->Free();  // a failed read may leave undefined pixels
    }
    return result;
}

void ImageLayer::PlacePsdLayer(QuroDoc* doc)
{
    RV_PsdReader psd;
    if (psd.Open(SourceFile()) != 0)
        return;
    const int index = PsdLayerIndex();
    if (index >= psd.NumLayers())
        return;
    const RV_Rect d = psd.DocBounds();
    const RV_Rect l = psd.LayerBounds(index);
    // Equal bounds mean this layer was handled before, so a later move or resize by the user is
    // kept. The bounds are saved with the document, which makes this hold after reopening too.
    if (l.left == fPsdLayerBounds.left && l.top == fPsdLayerBounds.top && l.right == fPsdLayerBounds.right &&
        l.bottom == fPsdLayerBounds.bottom)
        return;
    fPsdLayerBounds = l;
    int docHeight = 0;
    if (doc)
        doc->GetShape(nullptr, &docHeight);
    // The bounds count right and bottom inclusive: size - 1 is the layer's pixel size.
    const float lw = float(l.Width() - 1);
    const float lh = float(l.Height() - 1);
    const float dw = float(d.Width() - 1);
    const float dh = float(d.Height() - 1);
    // Each of these is a divisor below, so a zero size or an absent document leaves shape and
    // translation as they were.
    if (docHeight <= 0 || lh <= 0.0f || dh <= 0.0f || dw <= 0.0f)
        return;
    // Take a document 1000 high, a file of 800 by 400 and its layer of 200 by 100 at left 100, top
    // 50. The shape becomes 0.4 by 0.2, and the whole file measures 1.6 by 0.8 units.
    fShapeHeight = lh * 2.0f / float(docHeight);
    fShapeWidth = lw * fShapeHeight / lh;
    const float u = dh * 2.0f / float(docHeight);
    const float uw = dw * u / dh;
    // The place is the layer's centre, with y pointing up and the file centred on the origin. In
    // the example x = -0.8 + 0.2 + 0.2 = -0.4 and y = 0.4 - 0.1 - 0.1 = 0.2.
    const RV_Vector3 place(-uw / 2.0f + fShapeWidth / 2.0f + float(l.left) * uw / dw,
                           u / 2.0f - fShapeHeight / 2.0f - float(l.top) * u / dh, 0.0f);
    fTranslation.SetValue(fTranslation.GetKeyWhen(0), place);
}

// ---------------------------------------------------------------------------------------------------
// Movie timing
// ---------------------------------------------------------------------------------------------------

float ImageLayer::MovieFps() const
{
    if (!fMovieOpen)
        return 0.0f;
    // An interpreted rate of zero or less falls back to the movie's own rate.
    return fInterpretedFps > 0.0f ? fInterpretedFps : fNativeFps;
}

void ImageLayer::SetMovieFps(float fps)
{
    if (fMovieOpen)
        fInterpretedFps = fps;
}

float ImageLayer::PlaybackRate()
{
    // A 24 fps movie interpreted as 12 fps plays at rate 0.5. Stills and unknown rates give 1.
    if (fMovieOpen && fInterpretedFps > 0.0f && fNativeFps > 0.0f)
        return fInterpretedFps / fNativeFps;
    return 1.0f;
}

int ImageLayer::MovieDuration()
{
    if (!fMovieOpen)
        return 0;
    const int frames = fMovie.GetNumFrames();
    const float rate = MovieFps();
    if (!fDoc || rate <= 0.0f)
        return frames;
    // The result counts document frames: 48 movie frames at 24 fps in a 30 fps document last 48 *
    // 30 / 24 = 60. Without a document or a rate, the movie's own count is returned.
    return RVi_GfxRound(float(double(frames) * fDoc->Fps() / rate));
}

int ImageLayer::LayerDuration()
{
    if (IsMovieLayer() && !fMovieLooping)
        return MovieDuration();
    // Stills and looping movies have no end of their own, which -1 reports.
    return -1;
}

int ImageLayer::CurMovieFrame()
{
    if (!fDoc || fDoc->Fps() <= 0.0f)
        return fCurFrame - 1;
    // Document frame 1 is the movie's time zero. At frame 13 of a 24 fps document, a 12 fps movie
    // is at 12 / 24 * 12 = frame 6.
    return RVi_GfxRound(float(double(fCurFrame - 1) / fDoc->Fps() * MovieFps()));
}

void ImageLayer::ReadMovieFrame(int frame)
{
    // The frame is remembered before it is clamped to 0, because SetCurFrame compares it with the
    // unclamped CurMovieFrame; otherwise frames before the start would be read again on each call.
    fLastMovieFrame = frame;
    fMovie.ReadFrame(std::max(frame, 0), const_cast<RV_image*>(fImage.Image()));
    // Unless the user keeps the movie's alpha, byte 0 of each 32-bit pixel, its alpha, is made
    // opaque.
    if (fAviMovie && !fKeepMovieAlpha && fImage.PixelBits() == 32) {
        for (int y = 0; y < fImage.Height(); y++) {
            uint8_t* p = fImage.RowPtr(y);
            for (int x = 0; x < fImage.Width(); x++, p += 4)
                p[0] = 255;
        }
    }
    if (fToonOn)
        ApplyToonEffect(&fImage);
}

void ImageLayer::SetCurFrame(int frame)
{
    AudioLayer::SetCurFrame(frame);
    if (fImage.IsValid() && fMovieOpen) {
        const int m = CurMovieFrame();
        if (m != fLastMovieFrame) {
            // ReadMovieFrame overwrites fImage in place, so the old picture must be copied before
            // it or the tracker would have nothing to compare with. If the copy fails, it is freed
            // and the test below skips tracking.
            if (!fTrackingPoints.empty() && !CopyAtDepth(fImage.Image(), fPreviousFrame, fImage.PixelBits()))
                fPreviousFrame.Free();
            ReadMovieFrame(m);
        }
    }
    // Tracking needs two pictures of equal size and stops once the movie frame reaches the frame
    // count.
    if (fImage.IsValid() && fPreviousFrame.IsValid() && fMovieOpen &&
        fLastMovieFrame < fMovie.GetNumFrames() && fImage.Width() == fPreviousFrame.Width() &&
        fImage.Height() == fPreviousFrame.Height()) {
        for (auto& point : fTrackingPoints)
            point->TrackPoint(fCurFrame, fImage.Image(), fPreviousFrame.Image());
    }
    for (auto& point : fTrackingPoints)
        point->SetCurFrame(fCurFrame);
    RunLayerScript();
}

// ---------------------------------------------------------------------------------------------------
// Tracking points
// ---------------------------------------------------------------------------------------------------

TrackingPoint* ImageLayer::AddTrackingPoint(RV_Vector2 pos, int frame)
{
    if (!fImage.IsValid() || CountTrackingPoints() >= kMaxTrackingPoints)
        return nullptr;
    // Room doubles from 2 to 4 to 8 and so on, and ExpandTrackingPointList caps it at
    // kMaxTrackingPoints.
    if (CountTrackingPoints() >= fTrackingCapacity)
        ExpandTrackingPointList(std::max(fTrackingCapacity * 2, 2));
    const int f = frame + TotalTimingOffset();
    fTrackingPoints.push_back(std::make_unique<TrackingPoint>(f));
    // The list owns the point. Since it holds pointers, growing it does not move the points, and
    // the returned pointer stays good until that point is deleted.
    TrackingPoint* point = fTrackingPoints.back().get();
    if (fMovieOpen)
        point->fLastFrame = fMovie.GetNumFrames();
    point->fAnimPos.SetValue(f, pos);
    point->fAnimPos.SetKeyInterp(f, 0, -1.0f, -1.0f);
    // The same position is also set at frame 0, so the channel has a value before the frame where
    // tracking begins.
    point->fAnimPos.SetValue(0, pos);
    point->fAnimPos.SetCurFrame(f);
    RV_String name(QuroAppString("/Layers/ImageLayer/TrackPoint=TrackPoint "));
    name += CountTrackingPoints();
    point->SetName(name);
    point->BeginTracking(f, fImage.Image());
    return point;
}

void ImageLayer::StartTracking(TrackingPoint* point)
{
    if (!point || !fImage.IsValid())
        return;
    point->BeginTracking(fCurFrame, fImage.Image());
    // The end is put a million frames after the start, so it does not depend on the movie's length
    // as it does for a point newly added to a movie.
    point->fLastFrame = point->StartFrame() + 1000000;
}

void ImageLayer::DeleteSelectedTrackingPoints()
{
    // Erasing destroys the selected points, so pointers to them or to their channels must not be
    // used afterwards.
    fTrackingPoints.erase(
        std::remove_if(fTrackingPoints.begin(), fTrackingPoints.end(),
                       [](const std::unique_ptr<TrackingPoint>& p) { return p->fSelected; }),
        fTrackingPoints.end());
}

TrackingPoint* ImageLayer::GetTrackingPoint(int index) const
{
    if (index < 0 || index >= CountTrackingPoints()) {
        RV_ReportError("ImageLayer:GetTrackingPoint - out of range");
        return nullptr;
    }
    return fTrackingPoints[size_t(index)].get();
}

void ImageLayer::ExpandTrackingPointList(int n)
{
    // The lower bound is the present count, so a small n cannot drop points.
    n = std::clamp(n, CountTrackingPoints(), kMaxTrackingPoints);
    if (n == fTrackingCapacity)
        return;
    fTrackingCapacity = n;
    fTrackingPoints.reserve(size_t(n));
}

// ---------------------------------------------------------------------------------------------------
// Coordinates and masking points
// ---------------------------------------------------------------------------------------------------

void ImageLayer::LayerToImage(RV_Vector2 p, RV_Vector2& out) const
{
    // Without a picture or with a zero shape, out keeps the value it had on entry.
    if (!fImage.IsValid() || fShapeWidth == 0.0f || fShapeHeight == 0.0f)
        return;
    const float halfW = fImage.Width() / 2.0f;
    const float halfH = fImage.Height() / 2.0f;
    // Layer units have their origin in the centre with y up, pixels in the top left with y down.
    // With a 2 by 2 shape and a 100 by 100 picture, (0.5, 0.5) becomes pixel (75, 25).
    out.Set(p.x / (fShapeWidth / 2.0f) * halfW + halfW, halfH - p.y / (fShapeHeight / 2.0f) * halfH);
}

void ImageLayer::ImageToLayer(RV_Vector2 p, RV_Vector2& out) const
{
    if (!fImage.IsValid())
        return;
    const float halfW = fImage.Width() / 2.0f;
    const float halfH = fImage.Height() / 2.0f;
    // This reverses LayerToImage: with the same sizes, pixel (75, 25) gives (0.5, 0.5) again.
    out.Set(fShapeWidth / 2.0f * (p.x - halfW) / halfW, fShapeHeight / 2.0f * (-(p.y - halfH) / halfH));
}

void ImageLayer::ApplyMaskingPoint(RV_BaseImage& image, const MaskingPoint& point) const
{
    // fImage must be valid as well, because LayerToImage takes the pixel size from it and not from
    // the image being flooded.
    if (!image.IsValid() || !fImage.IsValid())
        return;
    RV_Vector2 pixel;
    LayerToImage(point.pos, pixel);
    RV_Graphics flood(image.Image());
    flood.FloodClearAlpha(RVi_GfxRound(pixel.x), RVi_GfxRound(pixel.y), point.tolerance, point.singlePass);
}

void ImageLayer::AddMaskingPoint(RV_Vector2 pos, int tolerance, bool singlePass)
{
    if (fMaskingPoints.size() >= size_t(kMaxMaskingPoints))
        return;
    fMaskingPoints.push_back(MaskingPoint{pos, tolerance, singlePass});
    fCurMaskingPoint = CountMaskingPoints() - 1;
    // The backup holds the picture without the new point's flood, so its tolerance can be tried
    // repeatedly from the same start.
    if (fImage.IsValid() && !CopyAtDepth(fImage.Image(), fMaskingBackup, fImage.PixelBits()))
        fMaskingBackup.Free();
    if (fMaskingPoints.size() == 1)
        fImage.Free();  // the next load reads a private copy instead of the shared pixels
    AdjustMaskingPointTolerance(tolerance);
}

void ImageLayer::AdjustMaskingPointTolerance(int tolerance)
{
    if (fCurMaskingPoint < 0 || fCurMaskingPoint >= CountMaskingPoints())
        return;
    MaskingPoint& point = fMaskingPoints[size_t(fCurMaskingPoint)];
    // The tolerance is stored before the checks, so it counts at the next load even when the
    // pixels cannot be updated now.
    point.tolerance = tolerance;
    if (!fImage.IsValid() || !fMaskingBackup.IsValid() || fImage.Width() != fMaskingBackup.Width() ||
        fImage.Height() != fMaskingBackup.Height() || fImage.PixelBits() != fMaskingBackup.PixelBits())
        return;
    // Restoring the backup first undoes the previous flood. Without it, lowering the tolerance
    // could not bring cleared pixels back.
    RV_ImageOps::Blit(fMaskingBackup.Image(), fImage.Image(), 0, 0);
    ApplyMaskingPoint(fImage, point);
}

void ImageLayer::FinalizeMaskingPoint()
{
    fCurMaskingPoint = -1;
    // A valid backup means adjustments could be shown directly, so only the backup is dropped.
    // Without one, the pixels may lack the last point.
    if (fMaskingBackup.IsValid())
        fMaskingBackup.Free();
    else
        fImage.Free();  // reloaded with every point applied
}

void ImageLayer::ClearMaskingPoints()
{
    fMaskingPoints.clear();
    fCurMaskingPoint = -1;
    // Cleared alpha cannot be restored in place, so the source has to be read again.
    fImage.Free();
}

// ---------------------------------------------------------------------------------------------------
// External files, SWF suitability, channels
// ---------------------------------------------------------------------------------------------------

void ImageLayer::UpdateExternalDependencies()
{
    // Only the pixels are dropped. The shape is kept, so a changed file of another size is fitted
    // to the old shape, not measured anew.
    if (SourceFile().ModificationDate() > fSourceDate)
        fImage.Free();
}

void ImageLayer::GatherMediaFiles(const char* folder)
{
    QuroLayer::GatherMediaFiles(folder);
    if (!folder)
        return;
    // The layer number and kind are taken before fSource changes, since GatherOne works on the
    // bare file name. The number is then put back, so "a.psd*3*" still names layer 3 at its new
    // path.
    const int psdIndex = PsdLayerIndex();
    const bool movie = IsMovieLayer();
    RV_Path file = SourceFile();
    if (!GatherOne(fDoc, folder,
                   movie ? "/Layers/ImageLayer/Movies=Movies" : "/Layers/ImageLayer/Images=Images", file))
        return;
    fSource = file;
    if (psdIndex >= 0) {
        fSource += '*';
        fSource += psdIndex;
        fSource += '*';
    }
    // A movie is its own sound source and must follow the new path, but a layer whose audio was
    // removed stays without.
    if (movie && !fAudioFile.IsEmpty())
        fAudioFile = fSource;
}

bool ImageLayer::OptimizedForSWF()
{
    if (!QuroLayer::OptimizedForSWF())
        return false;
    // A picture warped by its parent's whole skeleton, marked by -3, does not count as optimized.
    return !(fParent && fParent->IsBoneType() && fParentBone == -3);
}

void ImageLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    // This class's channels come first in the numbering; the subtraction gives AudioLayer an index
    // that starts from zero. Channel must split the range in the same way.
    if (index >= kOwnChannelCount) {
        AudioLayer::GetChannelInfo(index - kOwnChannelCount, info);
        return;
    }
    InitChannelInfo(info);
    if (index < 0)
        return;
    if (index == 0) {
        info->subChannelCount = CountTrackingPoints();
        info->channelID = 10090;
        info->icon = QuroResourceImage("channel_tracking_point");
        info->name = QuroAppString("/Animation/Channels/MotionTracking=Motion Tracking");
        info->showsInGraph = false;
    } else {
        // This count sets the range of sub for which Channel finds a selected point.
        info->subChannelCount = 0;
        for (const auto& point : fTrackingPoints)
            info->subChannelCount += point->fSelected ? 1 : 0;
        info->channelID = 10091;
        info->icon = QuroResourceImage("channel_tracking_point_sel");
        info->name = QuroAppString("/Animation/Channels/SelectedTrackingPoint=Selected Tracking Point");
        info->selectionBased = true;
    }
}

AnimChannel* ImageLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index >= kOwnChannelCount)
        return AudioLayer::Channel(index - kOwnChannelCount, sub, doc);
    if (index == 0)
        return sub >= 0 && sub < CountTrackingPoints() ? &fTrackingPoints[size_t(sub)]->fAnimPos : nullptr;
    if (index == 1 && sub >= 0) {
        int selected = 0;
        for (const auto& point : fTrackingPoints) {
            // The counter rises only for selected points. With points 0, 2 and 3 selected, sub 1
            // passes over point 0 and returns the channel of point 2.
            if (point->fSelected && selected++ == sub)
                return &point->fAnimPos;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

void ImageLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### image layer values", [&] {
        QuroKeywordLine(stream, "image");
        // The path is written with any layer suffix, so Load gets the layer number back with it.
        stream->WritePath(fSource);
        stream->Newline();
        QuroValueLine(stream, "interpreted_fps", fInterpretedFps);
        QuroValueLine(stream, "avi_alpha", fKeepMovieAlpha);
        QuroValueLine(stream, "movie_looping", fMovieLooping);
        QuroValueLine(stream, "toon_effect", fToonOn);
        for (int i = 0; i < kToonSettings; i++)
            QuroValueLine(stream, kToonKeywords[i], int(fToonSettings[i]));
        QuroValueLine(stream, "sampling_mode", int(fSamplingMode));
        QuroValueLine(stream, "psd_layer_bounds", fPsdLayerBounds);
        QuroKeywordLine(stream, "shape");
        stream->WriteFloat(fShapeWidth);
        stream->WriteString(" ");
        stream->WriteFloat(fShapeHeight);
        stream->Newline();
        // Point counts are left out when there are no points. Load empties both lists beforehand,
        // so an absent keyword reads back as none.
        if (!fMaskingPoints.empty()) {
            QuroValueLine(stream, "num_masking_points", CountMaskingPoints());
            stream->PushIndent();
            for (const MaskingPoint& point : fMaskingPoints) {
                stream->Indent();
                stream->WriteVector2(point.pos);
                stream->WriteString(" ");
                stream->WriteInt(point.tolerance);
                stream->WriteString(" ");
                stream->WriteBool(point.singlePass);
                stream->Newline();
            }
            stream->PopIndent();
        }
        if (!fTrackingPoints.empty()) {
            QuroValueLine(stream, "num_tracking_points", CountTrackingPoints());
            for (const auto& point : fTrackingPoints)
                point->Save(stream);
        }
        SaveAudioValues(stream, true, false);
    });
}

bool ImageLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    fInterpretedFps = -1.0f;
    // The present pixels carry the floods of the old points, which are about to be cleared.
    if (!fMaskingPoints.empty())
        fImage.Free();
    fMaskingPoints.clear();
    fCurMaskingPoint = -1;
    fTrackingPoints.clear();
    // A document without the last toon keyword, toon_quantize, means 0, not the 6 that a new layer
    // starts with. Other absent toon keywords leave their settings unchanged.
    fToonSettings[kToonSettings - 1] = 0;
    const bool toonBefore = fToonOn;
    // QuroReadError decides whether reading goes on: 1 treats the value as handled, -1 stops with
    // a failure. The number tells which check failed.
    auto fail = [&](int check) { return QuroReadError(stream, kImagelayerCodeFile, check) ? 1 : -1; };
    const bool ok = LoadSection(stream, kImagelayerCodeFile, 478, [&](RV_String& word) {
        if (word == "image") {
            RV_String path;
            if (!stream->ReadPath(&path))
                return fail(492);
            fSource = path;
            return 1;
        }
        if (word == "interpreted_fps")
            return stream->ReadFloat(&fInterpretedFps) ? 1 : fail(496);
        if (word == "avi_alpha")
            return stream->ReadBool(&fKeepMovieAlpha) ? 1 : fail(497);
        if (word == "movie_looping")
            return stream->ReadBool(&fMovieLooping) ? 1 : fail(498);
        if (word == "toon_effect")
            return stream->ReadBool(&fToonOn) ? 1 : fail(500);
        for (int i = 0; i < kToonSettings; i++) {
            if (word == kToonKeywords[i])
                return stream->ReadInt(&fToonSettings[i]) ? 1 : fail(kToonChecks[i]);
        }
        if (word == "sampling_mode")
            return stream->ReadInt(&fSamplingMode) ? 1 : fail(509);
        if (word == "psd_layer_bounds")
            return stream->ReadRect(&fPsdLayerBounds) ? 1 : fail(511);
        if (word == "shape") {
            if (!stream->ReadFloat(&fShapeWidth))
                return fail(515);
            return stream->ReadFloat(&fShapeHeight) ? 1 : fail(516);
        }
        if (word == "num_masking_points") {
            int count = 0;
            // The count is checked before the loop, so a damaged number cannot start a huge read.
            if (!stream->ReadInt(&count) || count < 0 || count > kMaxMaskingPoints)
                return fail(526);
            for (int i = 0; i < count; i++) {
                RV_Vector2 pos;
                int tolerance = 0;
                bool singlePass = false;
                if (!stream->ReadVector2(&pos))
                    return fail(529);
                if (!stream->ReadInt(&tolerance))
                    return fail(530);
                if (!stream->ReadBool(&singlePass))
                    return fail(531);
                AddMaskingPoint(pos, tolerance, singlePass);
            }
            // Dropping the pixels makes the next load apply the full list of points to a fresh
            // copy.
            fImage.Free();
            return 1;
        }
        if (word == "num_tracking_points") {
            int count = 0;
            if (!stream->ReadInt(&count) || count < 0 || count > kMaxTrackingPoints)
                return fail(541);
            fTrackingPoints.clear();
            ExpandTrackingPointList(count);
            for (int i = 0; i < count; i++) {
                // The current frame is only a starting value; the point then reads its own record,
                // in the order in which Save wrote them.
                fTrackingPoints.push_back(std::make_unique<TrackingPoint>(fCurFrame));
                if (!fTrackingPoints.back()->Load(stream))
                    return -1;  // the record's own fault; the section adds no position code
            }
            return 1;
        }
        // Words not matched above are offered to the audio reader, whose result becomes the result
        // for the word.
        return LoadAudioValue(stream, word, kImagelayerCodeFile, kImagelayerAudioChecks);
    });
    // The toon effect alters the pixels and limits the size they are read at, so switching it
    // either way needs a new read.
    if (fToonOn != toonBefore)
        fImage.Free();
    return ok;
}
