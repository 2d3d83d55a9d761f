// ImageLayer: shows a still image, one layer of a PSD file, or a movie as a rectangle of shape width x
// shape height layer units centred on the layer's (0, 0); a movie's soundtrack is the layer's sound.
// Owns its movie reader, its pixels (private, or a share of the image cache), its masking points and
// the masking backup; borrows the "missing_img" resource picture.
//
// Source paths: "file" (still or movie), "file*index*" (layer index of a PSD file).
// Pixel spaces: image pixels have x right, y down, (0, 0) the top-left pixel; layer units have y up.
//
// Rendering (imagelayer_render.cpp):
//   RenderMe
//     LoadImage(32) -> movie frame due? (ShowMovieFrame) -> texture, or "missing_img"
//     supersampling k = 2 (4 extra smooth) into the scratch image
//     quad (4 corners), or 40 x 40 grid when bent by bones (FlexiTransform) or seen in perspective
//     k > 1: box-reduce in place -> un-premultiply -> sharpen into image2 -> blend onto the target
//   DrawMe: draw mode from the masking mode, textured polygons through XGraphics (20 x 20 grid),
//           outlines, the origin cross and the tracking-point markers in the overlay pass
//
// Toon effect (imagelayer_toon.cpp), on a still image when it loads and on every movie frame read:
//   median filter r 5 -> W (colours) | Sobel responses of W -> image (edges)   [preview: cached]
//   posterise W -> tone per pixel from edge index and W's red -> W's saturation and lightness
//   image = image x W
#pragma once

#include "lib_quro/audiolayer.h"
#include "lib_quro/trackingpoint.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"
#include "rv_imageio/rv_cachedimage.h"
#include "rv_movieio/rv_moviereader.h"

#include <cstdint>
#include <memory>
#include <vector>

class M_Skeleton;
struct RV_poly;
struct SWFBitmap_s;
struct SWFFill_s;
struct SWFMovieClip_s;
struct SWFShape_s;

class ImageLayer : public AudioLayer {
public:
    static constexpr int kOwnChannelCount = 2;
    static constexpr int kMaxMaskingPoints = 65536;
    // The toon settings in file order: minimum edge, maximum edge, grey, black, saturation,
    // lightness, quantize.
    static constexpr int kToonSettings = 7;
    static constexpr int kMaxTrackingPoints = 65536;

    ImageLayer();
    ~ImageLayer() override;

    int LayerType() const override { return LT_IMAGE; }
    // Reads the section; the source itself is loaded when the layer is first drawn or rendered.
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    // Frees the image when the source file is newer than when it was loaded.
    void UpdateExternalDependencies() override;
    // The audio layer's frame, then the movie frame due at it (toon effect applied), one tracking
    // step of every point, the points' channels brought to the frame.
    void SetCurFrame(int frame) override;
    void DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* image, QuroLayerDrawMode* mode, QuroLayer* active,
                QuroDrawStatus* status, QuroRenderOptions* options) override;
    int CountRenderPasses() override { return 1; }
    void RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* image2, int pass,
                  QuroRenderOptions* options) override;
    // MovieDuration() for a movie that does not loop; -1 otherwise.
    int LayerDuration() override;
    // False for an image warped by its bone layer.
    bool OptimizedForSWF() override;
    int NumChannels() override { return AudioLayer::NumChannels() + kOwnChannelCount; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;
    // The base's files, then the source into "Images" or "Movies" (PSD suffix kept).
    void GatherMediaFiles(const char* folder) override;
    // Interpreted rate / native rate while a movie is open; else 1.
    float PlaybackRate() override;

    // ---- SWF output (imagelayer_swf.cpp) ----

    // Places the layer's clip (its image as a bitmap-filled rectangle, built on the first call) with
    // the layer's scale, rotation, position and opacity; nothing unless OptimizedForSWF and the
    // image holds pixels. A JPEG or PNG source that gives no bitmap exports nothing; other sources
    // place an empty rectangle.
    void ExportFlash(QuroDoc* doc, XGraphics* g);
    // Frees the clip, shape, fill and bitmap.
    void ReleaseSWF();
    SWFMovieClip_s* SWFClip() const { return fSWFClip; }

    // ---- Source ----

    // Stores the path, frees the image, derives the shape anew and loads at 32 bits.
    int SetSourceImage(const char* path);
    const char* SourceImage() const { return fSource; }
    // The file part of the source (before its first "*").
    RV_Path SourceFile() const;
    // The PSD layer index of a "file*index*" source, or -1.
    int PsdLayerIndex() const;
    const RV_CachedImage& Image() const { return fImage; }
    int PixelWidth() const { return fImage.Width(); }
    int PixelHeight() const { return fImage.Height(); }
    // The source's MIME supertype is "video".
    bool IsMovieLayer() const { return fSource.Supertype() == "video"; }
    bool MovieOpen() const { return fMovieOpen; }

    // Loads for display at that depth (nothing when the image already has it, unless the last read
    // ran out of memory): a movie opens, a still image is read (dithered below 32 bits); an empty
    // result shows "missing_img". 0 or the loader's failure code.
    int LoadImage(int bits, QuroDoc* doc);
    // Reads the still source at 32 bits into image (privately or through the image cache), places a
    // PSD layer, applies the masking points and the faded mode. 0 or the loader's code.
    int LoadImage(RV_CachedImage* image, QuroDoc* doc);
    // Why the still source could not be read at the last load (the reader's words); empty when it
    // was read, or no source is set.
    const RV_String& LoadFailure() const { return fLoadFailure; }
    // A source that could not be read is named, once per render, in the options' picture report.
    void NameUnreadableSource(QuroRenderOptions* options) const;

    // ---- Movie timing ----

    // 0 without an open movie; the interpreted rate when above 0, else the native one.
    float MovieFps() const;
    void SetMovieFps(float fps);  // only while a movie is open
    // Frame count in document frames, rounded; 0 without an open movie.
    int MovieDuration();
    // Movie frame due at the layer's current frame (layer frame 1 shows movie frame 0).
    int CurMovieFrame();
    int LastMovieFrame() const { return fLastMovieFrame; }
    void SetMovieLooping(bool on) { fMovieLooping = on; }
    bool MovieLooping() const { return fMovieLooping; }
    void SetAviAlpha(bool on) { fKeepMovieAlpha = on; }
    bool AviHasAlpha() const { return fKeepMovieAlpha; }

    // ---- Settings ----

    void SetSamplingMode(int mode) { fSamplingMode = mode; }
    int SamplingMode() const { return fSamplingMode; }
    void SetShape(float w, float h)
    {
        fShapeWidth = w;
        fShapeHeight = h;
    }
    void GetShape(float* w, float* h) const
    {
        if (w)
            *w = fShapeWidth;
        if (h)
            *h = fShapeHeight;
    }
    void SetFadedMode(bool on) { fFadedMode = on; }
    bool ToonEffect() const { return fToonOn; }
    int ToonSetting(int i) const { return i >= 0 && i < kToonSettings ? fToonSettings[i] : 0; }
    const RV_Rect& PsdLayerBounds() const { return fPsdLayerBounds; }

    // ---- Coordinates (nothing while the image is empty) ----

    void LayerToImage(RV_Vector2 p, RV_Vector2& out) const;
    void ImageToLayer(RV_Vector2 p, RV_Vector2& out) const;

    // ---- Masking points (positions in layer units) ----

    void AddMaskingPoint(RV_Vector2 pos, int tolerance, bool singlePass);
    // The current point gets the tolerance; the image is restored from the backup and flooded again.
    void AdjustMaskingPointTolerance(int tolerance);
    void FinalizeMaskingPoint();
    void ClearMaskingPoints();
    int CountMaskingPoints() const { return static_cast<int>(fMaskingPoints.size()); }
    int CurrentMaskingPoint() const { return fCurMaskingPoint; }

    // ---- Toon effect (imagelayer_toon.cpp) ----

    // Stores the eight values when any differs: applied at once from the caches during a preview,
    // else the image is freed so that the next draw reloads it with them.
    void SetToonEffect(bool on, int minEdge, int maxEdge, int gray, int black, int saturation, int lightness,
                       int quantize);
    // The on flag; the settings through the pointers (null ones skipped).
    bool HasToonEffect(int* minEdge, int* maxEdge, int* gray, int* black, int* saturation, int* lightness,
                       int* quantize) const;
    // While a preview runs, the median-filtered colours and the edges are kept between applications.
    void BeginToonPreview();
    void EndToonPreview();
    bool ToonPreviewActive() const { return fToonPreview; }
    // The effect in place on a 32-bit image; other depths are left alone.
    void ApplyToonEffect(RV_BaseImage* image);

    // ---- Tracking points (positions in image pixels, frames of the layer) ----

    // Adds, names and keys a point at pos and starts tracking it; null without pixels.
    TrackingPoint* AddTrackingPoint(RV_Vector2 pos, int frame);
    // Tracks the point onward from the layer's current frame; nothing without pixels.
    void StartTracking(TrackingPoint* point);
    void DeleteSelectedTrackingPoints();
    int CountTrackingPoints() const { return static_cast<int>(fTrackingPoints.size()); }
    // Out of range: the range message on the script console, and null.
    TrackingPoint* GetTrackingPoint(int index) const;
    // Capacity n (never below the point count); the points are kept.
    void ExpandTrackingPointList(int n);
    int TrackingPointCapacity() const { return fTrackingCapacity; }
    const RV_BaseImage& PreviousFrame() const { return fPreviousFrame; }

protected:
    struct MaskingPoint {
        RV_Vector2 pos;  // layer units
        int32_t tolerance;
        bool singlePass;  // the flood skips its half-tolerance pass
    };

    // Shape height from the image (one image pixel per document pixel), width from the proportions,
    // when either is negative and the image holds pixels.
    void DeriveShape(const RV_BaseImage& image, QuroDoc* doc);
    // A PSD layer source: shape and translation from the layer's bounds when they changed.
    void PlacePsdLayer(QuroDoc* doc);
    // Floods the image's alpha from the point's pixel.
    void ApplyMaskingPoint(RV_BaseImage& image, const MaskingPoint& point) const;
    void UpdateSourceDate();

    // ---- Rendering helpers (imagelayer_render.cpp) ----

    // The common movie rule: false when the layer shows nothing at this frame; otherwise the due
    // frame is in the image.
    bool ShowMovieFrame(QuroDoc* doc);
    // Reads the movie frame into the image (alpha and toon effect as the settings ask).
    void ReadMovieFrame(int frame);
    // The tracking-point markers of the overlay pass.
    void DrawTrackingPoints(XGraphics* g);
    // The parent bone layer's skeleton when it bends the image at this frame, else null.
    M_Skeleton* WarpingSkeleton(QuroDoc* doc);
    // Whether the surface's current matrix shows the rectangle in perspective.
    bool SeenInPerspective(QuroDoc* doc, XGraphics* g) const;
    // The draw mode of the editing view from the masking mode.
    int EditingDrawMode(XGraphics* g);

    RV_Path fSource;      // image or movie path; "file*index*" for a PSD layer
    int64_t fSourceDate;  // seconds since 1970 when last loaded
    RV_MovieReader fMovie;
    bool fMovieOpen;
    bool fAviMovie;
    float fNativeFps;
    float fInterpretedFps;    // -1 until a movie opens
    int32_t fLastMovieFrame;  // movie frame in the image; -1000000 after opening
    bool fMovieLooping;
    bool fKeepMovieAlpha;  // "avi_alpha"
    bool fFadedMode;       // halve the opacity when loading (tracing image)
    float fShapeWidth;     // layer units; negative: derived from the image
    float fShapeHeight;
    RV_Rect fPsdLayerBounds;          // inclusive, as the PSD reader gives them
    RV_CachedImage fImage;            // the displayed pixels
    RV_String fLoadFailure;           // why the source was not read, "" when it was
    bool fLoadShortOfMemory = false;  // the last read failed for memory: the next load tries again
    bool fToonOn;
    int32_t fToonSettings[kToonSettings];
    int32_t fSamplingMode;     // 0 nearest, 1 bilinear
    int32_t fCurMaskingPoint;  // -1 none
    std::vector<MaskingPoint> fMaskingPoints;
    RV_BaseImage fMaskingBackup;  // the image before the current point was applied
    RV_BaseImage fPreviousFrame;  // the movie frame before the one in the image
    RV_BaseImage fToonWork;       // W: the simplified colours
    bool fToonPreview;
    RV_BaseImage fToonEdgeCache;    // preview: the edge strengths
    RV_BaseImage fToonMedianCache;  // preview: the median-filtered colours
    int32_t fTrackingCapacity;      // doubles when the list is full
    std::vector<std::unique_ptr<TrackingPoint>> fTrackingPoints;
    SWFMovieClip_s* fSWFClip = nullptr;  // owns the SWF objects below, made on the first export
    SWFShape_s* fSWFShape = nullptr;
    SWFFill_s* fSWFFill = nullptr;
    SWFBitmap_s* fSWFBitmap = nullptr;
    bool fSWFNoBitmap = false;  // the JPEG or PNG gave no bitmap: nothing to export
};
