// Rendering a document's frames the way the command-line render does (render defaults, the
// document's range, the single-threaded manager for one worker, the threaded one otherwise) to PNG
// files, to BMP files and to no file, on 1 and 4 workers. The document is the one FRAMES_DOC names
// (bench/frames-bench makes the 200-star, 48-frame 1080p scene with bench/make_shapes_doc.py);
// files go to a private temporary folder. Reports frames/s. Beside it, one finished 1080p frame is
// encoded as PNG by the plug-in, by the encoder as it was at 18eea89 (a separate straightening pass,
// then libpng at zlib level 4) and by libpng with its defaults (every row filter, level 6); the
// ratios to the plug-in are printed at the end. BM_CairoFrames is the no-file render's peer: a cairo
// program drawing the same stars (each shape's outline filled, then stroked at its line width, on
// the document's background), their outlines taken from the document before the timing. With
// FRAMES_SVG naming a file, the first frame's shapes are also written there as SVG, for the
// rsvg-convert comparison of bench/README.md.
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/qurothreadedrendermgr.h"
#include "peer_ratio.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviewriter.h"
#include "tests/rv_imageio/zlib_png_writer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A threaded manager with a fixed worker count, whatever the processors.
class FixedWorkers : public QuroThreadedRenderMgr {
public:
    explicit FixedWorkers(int workers) : fWorkers(workers) {}

protected:
    int ProcessorCount() const override { return fWorkers; }

private:
    int fWorkers;
};

// The document FRAMES_DOC names and a private folder for the frame files (removed at exit).
struct Scene {
    Scene()
    {
        RV_ImageIo::InitImageLoader();
        RV_InitQuickTime();
        const char* path = std::getenv("FRAMES_DOC");
        if (!path) {
            error = "FRAMES_DOC names no document: run bench/frames-bench";
            return;
        }
        RV_FileStream stream;
        if (stream.Open(path, true) != 0) {
            error = std::string("cannot open ") + path;
            return;
        }
        doc.reset(new QuroDoc(&stream));
        stream.Close();
        if (doc->IsCorrupt()) {
            error = std::string("cannot read ") + path;
            doc.reset();
            return;
        }
        doc->UseBakedPhysics(true, nullptr);
        std::string pattern = (std::filesystem::temp_directory_path() / "frames_bench.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        else
            error = "no temporary folder";
    }
    ~Scene()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    bool Ready() const { return doc && !folder.empty(); }

    std::unique_ptr<QuroDoc> doc;
    std::string folder;
    std::string error;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Output: 0 none, 1 BMP, 2 PNG, 3 a QuickTime movie at the writer's defaults. Workers: 1
// (single-threaded manager) or more.
void BM_Frames(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.Ready()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    const int output = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    QuroDoc* doc = scene.doc.get();
    int width = 0, height = 0;
    doc->GetShape(&width, &height);
    RV_BaseImage target;
    target.Initialize(width, height, 32);
    const int frames = doc->EndFrame() - doc->StartFrame() + 1;
    const std::string moviePath = scene.folder + "/frames.mov";
    for (auto _ : state) {
        RV_MovieWriter movie;
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = doc;
        options.fRenderStyle = doc->GlobalRenderStyle();
        options.fTarget = &target;
        options.fStartFrame = doc->StartFrame();
        options.fEndFrame = doc->EndFrame();
        if (output == 1) {
            options.fOutputFormat = RV_ImageIo::Format_BMP;
            options.fOutputPath = (scene.folder + "/frame.bmp").c_str();
        } else if (output == 2) {
            options.fOutputFormat = RV_ImageIo::Format_PNG;
            options.fOutputPath = (scene.folder + "/frame.png").c_str();
        } else if (output == 3) {
            options.fOutputFormat = RV_ImageIo::CountWriteFormats();
            options.fOutputPath = moviePath.c_str();
            if (movie.Open(moviePath.c_str(), doc->Fps(), frames, &target, 0, nullptr, true) != 0) {
                state.SkipWithError("the movie could not be opened");
                break;
            }
            options.fMovieWriter = &movie;
        }
        doc->SetCurFrame(0);
        RV_ImageOps::Clear(target.Image(), doc->BackCol());
        std::unique_ptr<QuroRenderMgrBase> mgr;
        if (workers > 1)
            mgr.reset(new FixedWorkers(workers));
        else
            mgr.reset(new QuroRenderMgr());
        mgr->SetOptions(&options);
        while (mgr->Tick()) {}
        movie.Close();
        if (mgr->ErrorMessage()[0])
            state.SkipWithError(mgr->ErrorMessage());
        if (workers > 1 && mgr->NumThreads() != workers)
            state.SkipWithError("the threaded manager started another worker count");
    }
    static const char* const kLabels[] = {"no file", "BMP", "PNG", "movie"};
    state.SetLabel(kLabels[output]);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Frames)
    ->ArgNames({"output", "workers"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 4}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// ---- The peer of the no-file render: cairo drawing the same stars ------------------------------

// One shape of one frame, in pixels (y down): its corners, colours and line width.
struct PeerShape {
    std::vector<double> xy;  // x0, y0, x1, y1, ...: the ends of its segments, in order
    rgb_color fill;
    rgb_color line;
    double lineWidth;  // pixels
    bool filled;
    bool outlined;
};

// Every frame's shapes, bottom layer first, through each layer's transform at that frame.
std::vector<std::vector<PeerShape>> PeerFrames(QuroDoc* doc)
{
    int width = 0, height = 0;
    doc->GetShape(&width, &height);
    const double half = 0.5 * height;
    std::vector<std::vector<PeerShape>> frames;
    for (int f = doc->StartFrame(); f <= doc->EndFrame(); f++) {
        doc->SetCurFrame(f);
        std::vector<PeerShape>& shapes = frames.emplace_back();
        for (int l = 0; l < doc->CountLayers(); l++) {
            QuroLayer* layer = doc->Layer(l);
            if (!layer || layer->LayerType() != QuroLayer::LT_VECTOR)
                continue;
            auto* vector = static_cast<MeshLayer*>(layer);
            vector->SetCurFrame(f);
            RV_Matrix worldFromLayer;
            vector->GetLayerTransform(f, &worldFromLayer, doc);
            M_Mesh* mesh = vector->Mesh();
            for (int i = 0; i < mesh->GetNumShapes(); i++) {
                M_Shape* shape = mesh->GetShape(i);
                PeerShape peer{{},
                               shape->fMyStyle.fFillCol.value,
                               shape->fMyStyle.fLineCol.value,
                               shape->fMyStyle.fLineWidth * height,
                               shape->fHasFill,
                               shape->fHasOutline};
                for (int e = 0; e < shape->GetNumEdges(); e++) {
                    int c, seg;
                    M_Curve* curve = mesh->EdgeCurve(shape, e, &c, &seg);
                    if (!curve)
                        continue;
                    RV_Vector2 q[4];
                    curve->GetControlPoints(seg, q, true);
                    RV_Vector2 start = q[0];
                    worldFromLayer.Transform(start);
                    peer.xy.push_back(0.5 * width + start.x * half);
                    peer.xy.push_back(half - start.y * half);
                }
                shapes.push_back(std::move(peer));
            }
        }
    }
    doc->SetCurFrame(0);
    return frames;
}

// The first frame of the peer's shapes as an SVG document of the frame's size.
void WritePeerSvg(const char* path, const std::vector<PeerShape>& shapes, int width, int height,
                  rgb_color back)
{
    FILE* out = std::fopen(path, "w");
    if (!out)
        return;
    auto rgb = [](rgb_color c) {
        char text[32];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
        return std::string(text);
    };
    std::fprintf(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n", width,
                 height);
    std::fprintf(out, "<rect width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", width, height, rgb(back).c_str());
    for (const PeerShape& shape : shapes) {
        if (shape.xy.size() < 4)
            continue;
        std::fprintf(out, "<path d=\"M%.2f %.2f", shape.xy[0], shape.xy[1]);
        for (size_t k = 2; k < shape.xy.size(); k += 2)
            std::fprintf(out, "L%.2f %.2f", shape.xy[k], shape.xy[k + 1]);
        std::fprintf(out, "Z\" fill=\"%s\"", shape.filled ? rgb(shape.fill).c_str() : "none");
        if (shape.outlined && shape.lineWidth > 0.0)
            std::fprintf(out, " stroke=\"%s\" stroke-width=\"%.2f\" stroke-linejoin=\"round\"",
                         rgb(shape.line).c_str(), shape.lineWidth);
        std::fprintf(out, "/>\n");
    }
    std::fprintf(out, "</svg>\n");
    std::fclose(out);
}

void BM_CairoFrames(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.Ready()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    QuroDoc* doc = scene.doc.get();
    int width = 0, height = 0;
    doc->GetShape(&width, &height);
    const std::vector<std::vector<PeerShape>> frames = PeerFrames(doc);
    const rgb_color back = doc->BackCol();
    if (const char* svg = std::getenv("FRAMES_SVG"); svg && !frames.empty())
        WritePeerSvg(svg, frames[0], width, height, back);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);  // as our outlines join
    auto source = [cr](rgb_color c) {
        cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    };
    for (auto _ : state) {
        for (const std::vector<PeerShape>& shapes : frames) {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            source(back);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            for (const PeerShape& shape : shapes) {
                if (shape.xy.size() < 4)
                    continue;
                cairo_move_to(cr, shape.xy[0], shape.xy[1]);
                for (size_t k = 2; k < shape.xy.size(); k += 2)
                    cairo_line_to(cr, shape.xy[k], shape.xy[k + 1]);
                cairo_close_path(cr);
                if (shape.filled) {
                    source(shape.fill);
                    cairo_fill_preserve(cr);
                }
                if (shape.outlined && shape.lineWidth > 0.0) {
                    source(shape.line);
                    cairo_set_line_width(cr, shape.lineWidth);
                    cairo_stroke(cr);
                }
                cairo_new_path(cr);
            }
            cairo_surface_flush(surface);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CairoFrames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// ---- One frame's PNG encode: the plug-in against libpng's defaults -----------------------------

// The scene's first frame, rendered once, as the render manager hands it to the PNG writer.
const RV_BaseImage* FirstFrame()
{
    static RV_BaseImage frame;
    static bool made = false;
    if (made)
        return frame.IsValid() ? &frame : nullptr;
    made = true;
    Scene& scene = TheScene();
    if (!scene.Ready())
        return nullptr;
    int width = 0, height = 0;
    scene.doc->GetShape(&width, &height);
    frame.Initialize(width, height, 32);
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = scene.doc.get();
    options.fTarget = &frame;
    options.fStartFrame = options.fEndFrame = scene.doc->StartFrame();
    // Into a PNG file, as the command line renders: the frame stays premultiplied in memory.
    options.fOutputFormat = RV_ImageIo::Format_PNG;
    options.fOutputPath = (scene.folder + "/first.png").c_str();
    scene.doc->SetCurFrame(0);
    QuroRenderMgr mgr;
    mgr.SetOptions(&options);
    while (mgr.Tick()) {}
    return &frame;
}

// The PNG encoder as it was at 18eea89: the frame made straight colour by a pass of its own, then
// libpng at zlib level 4 with the same row filter choice, alpha moved behind the colour by libpng.
bool LooksFlatAt18eea89(const RV_image* image)
{
    int64_t same = 0;
    int64_t looked = 0;
    for (int32_t y = 0; y < image->height; y += 16) {
        const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        for (int32_t x = 1; x < image->width; x++)
            same += std::memcmp(row + 4 * x, row + 4 * x - 4, 4) == 0;
        looked += image->width - 1;
    }
    return looked > 0 && static_cast<double>(same) >= 0.5 * static_cast<double>(looked);
}

bool WriteAt18eea89(const char* path, RV_BaseImage* image)
{
    RV_ImageOps::PrepForBlackAlpha(image->Image());
    return imageio_test::WritePngThroughZlib(
        path, *image->Image(), LooksFlatAt18eea89(image->Image()) ? PNG_FILTER_NONE : PNG_FILTER_UP, 4);
}

// Argument: 0 the plug-in (making the premultiplied frame straight as it writes), 1 libpng's
// defaults, 2 the encoder at 18eea89 (both on a straight copy made outside the timing). Counter
// "bytes": the file's size.
void BM_EncodePng(benchmark::State& state)
{
    const RV_BaseImage* frame = FirstFrame();
    Scene& scene = TheScene();
    if (!frame || !scene.Ready()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    const int encoder = static_cast<int>(state.range(0));
    const std::string path = scene.folder + "/encoder" + std::to_string(encoder) + ".png";
    RV_BaseImage copy;
    copy.Initialize(frame->Width(), frame->Height(), 32);
    for (auto _ : state) {
        bool ok = false;
        if (encoder == 0) {
            ok = RV_ImageIo::SaveImage(path.c_str(), const_cast<RV_BaseImage*>(frame), RV_ImageIo::Format_PNG,
                                       95, true) == 0;
        } else {
            state.PauseTiming();
            RV_ImageOps::Blit(frame->Image(), copy.Image(), 0, 0);
            if (encoder == 1)
                RV_ImageOps::PrepForBlackAlpha(copy.Image());
            state.ResumeTiming();
            ok = encoder == 1 ? imageio_test::WritePngThroughZlib(path.c_str(), *copy.Image(), -1, -1)
                              : WriteAt18eea89(path.c_str(), &copy);
        }
        if (!ok)
            state.SkipWithError("the PNG file could not be written");
    }
    state.SetLabel(encoder == 0 ? "plug-in" : (encoder == 1 ? "libpng defaults" : "encoder at 18eea89"));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

BENCHMARK(BM_EncodePng)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_EncodePng/0", "BM_EncodePng/2", "PNG encode, plug-in against the encoder at 18eea89"},
         {"BM_Frames/output:0/workers:1", "BM_CairoFrames",
          "no file on 1 worker against cairo drawing the same stars", true},
         {"BM_Frames/output:0/workers:4", "BM_Frames/output:0/workers:1", "no file, 4 workers against 1",
          true},
         {"BM_Frames/output:1/workers:4", "BM_Frames/output:1/workers:1", "BMP files, 4 workers against 1",
          true},
         {"BM_Frames/output:3/workers:4", "BM_Frames/output:3/workers:1", "movie, 4 workers against 1", true},
         {"BM_Frames/output:2/workers:4", "BM_Frames/output:2/workers:1", "PNG files, 4 workers against 1",
          true},
         {"BM_EncodePng/0", "BM_EncodePng/1", "PNG encode, plug-in against libpng's defaults"}});
}
