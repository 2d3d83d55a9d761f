#include "lib_quro/qurothreadedrendermgr.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/qtwriter.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviereader.h"
#include "rv_movieio/rv_moviewriter.h"
#include "tests/common/run_tool.h"
#include "tests/common/small_disk.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/generated_scene.h"
#include "tests/lib_quro/mesh3d_layer_util.h"
#include "tests/lib_quro/render_test_util.h"
#include "tests/rv_imageio/imageio_test_support.h"
#include "tests/rv_imageio/psd_test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using rendertest::Argb;
using rendertest::PaintLayer;
using rendertest::TempFolder;

namespace {

// Equal frames of `width` pixels, four bytes each; a difference names its first pixel.
::testing::AssertionResult SamePixels(const std::vector<uint8_t>& actual,
                                      const std::vector<uint8_t>& expected, int width)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " bytes where " << expected.size() << " were expected";
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            const size_t pixel = i / 4;
            auto bytes = [&](const std::vector<uint8_t>& v) {
                std::ostringstream out;
                for (size_t k = pixel * 4; k < pixel * 4 + 4 && k < v.size(); ++k)
                    out << (k > pixel * 4 ? " " : "") << int(v[k]);
                return out.str();
            };
            return ::testing::AssertionFailure()
                   << "pixel (" << pixel % width << ", " << pixel / width << ") is " << bytes(actual)
                   << " where " << bytes(expected) << " was expected";
        }
    }
    return ::testing::AssertionSuccess();
}

// Equal frames by frame number, each of `width` pixels; a difference names its frame and first pixel.
::testing::AssertionResult SameFrames(const std::map<int, std::vector<uint8_t>>& actual,
                                      const std::map<int, std::vector<uint8_t>>& expected, int width)
{
    for (const auto& [frame, pixels] : expected) {
        const auto found = actual.find(frame);
        if (found == actual.end())
            return ::testing::AssertionFailure() << "frame " << frame << " is missing";
        ::testing::AssertionResult same = SamePixels(found->second, pixels, width);
        if (!same)
            return ::testing::AssertionFailure() << "frame " << frame << ": " << same.message();
    }
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " frames where " << expected.size() << " were expected";
    return ::testing::AssertionSuccess();
}

// ---- A write format that records what each thread writes -------------------------------------

struct Capture {
    std::thread::id thread;
    std::string path;
    unsigned long long inode = 0;  // of the file written, which takes the frame's name
    std::vector<uint8_t> pixels;   // rows of width x 4 bytes
};

std::mutex gCaptureLock;
std::vector<Capture> gCaptures;
// Milliseconds each worker's first frame write waits (0: none): worker 0, which starts before the
// others have read their copies, and the first of those then leave the rest frames of a range that
// one of them could render alone.
std::atomic<int> gHoldFirstWritesMs{0};

long RecorderTypeCount()
{
    return 1;
}
long NoReadTypes()
{
    return 0;
}
const char* RecorderName(long)
{
    return "Recorder";
}
const char* RecorderExtension(long)
{
    return "rec";
}

bool RecorderWrite(long, const char* path, RV_image* image, bool, int, RV_WriteError*)
{
    thread_local bool held = false;  // worker threads are new for every render
    if (!held && gHoldFirstWritesMs > 0) {
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(gHoldFirstWritesMs));
    }
    Capture capture;
    capture.thread = std::this_thread::get_id();
    capture.path = path;
    struct stat info;
    if (stat(path, &info) == 0)
        capture.inode = static_cast<unsigned long long>(info.st_ino);
    for (int y = 0; y < image->height; y++) {
        const uint8_t* row = image->pixels + y * image->rowBytes;
        capture.pixels.insert(capture.pixels.end(), row, row + image->width * 4);
    }
    std::lock_guard<std::mutex> hold(gCaptureLock);
    gCaptures.push_back(std::move(capture));
    return true;
}

// The built-in plug-ins plus the recorder; its global write-format index.
int InstallRecorder()
{
    RV_ImageIo::InitImageLoader();
    RV_ImgPlugin& p = gImgPlugins[gNumImgPlugins];
    p = RV_ImgPlugin{};
    p.ReadTypeCount = NoReadTypes;
    p.writeCount = 1;
    std::strcpy(p.writeNames[0], "Recorder");
    std::strcpy(p.writeExtns[0], "rec");
    p.WriteTypeCount = RecorderTypeCount;
    p.GetWriteName = RecorderName;
    p.GetWriteExtn = RecorderExtension;
    p.WriteImgFile = RecorderWrite;
    gNumImgPlugins++;
    std::lock_guard<std::mutex> hold(gCaptureLock);
    gCaptures.clear();
    return RV_ImageIo::CountWriteFormats() - 1;
}

std::vector<Capture> TakeCaptures()
{
    std::lock_guard<std::mutex> hold(gCaptureLock);
    std::vector<Capture> taken;
    taken.swap(gCaptures);
    return taken;
}

// The frame number of a capture: that of the frame file in folder ("f00007.rec" gives 7) that the
// file the writer filled became (the writer is given a file without the frame's name).
int FrameOf(const Capture& capture, const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        struct stat info;
        if (name.size() == 10 && name[0] == 'f' && name.compare(6, 4, ".rec") == 0 &&
            stat(entry.path().c_str(), &info) == 0 &&
            static_cast<unsigned long long>(info.st_ino) == capture.inode)
            return std::stoi(name.substr(1, 5));
    }
    return -1;
}

// Long enough for the other workers to read their copies of a test's document and be dealt frames.
constexpr int kHoldMs = 300;

// A manager that sees a fixed number of processors.
class FixedProcessorsMgr : public QuroThreadedRenderMgr {
public:
    explicit FixedProcessorsMgr(int processors) : fProcessors(processors) {}

protected:
    int ProcessorCount() const override { return fProcessors; }

private:
    int fProcessors;
};

// A vector layer of squares that move across the frame from frame 1 to frame 9, so every frame
// differs. The document is returned as read back from its text, as a document opened from a file
// is: the file keeps six decimals, so only then do the workers' copies hold exactly its values.
std::unique_ptr<QuroDoc> MovingSquaresDocument(int width, int height, int squares)
{
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(width, height);
    doc->SetBackCol(rgb_color{240, 240, 230, 255});
    MeshLayer* layer = new MeshLayer();
    layer->SetName("Squares");
    for (int i = 0; i < squares; i++) {
        const float x = -0.9f + 1.6f * static_cast<float>(i % 7) / 7.0f;
        const float y = -0.8f + 1.4f * static_cast<float>(i / 7 % 5) / 5.0f;
        rendertest::AddSquare(layer, x, y, x + 0.12f, y + 0.12f,
                              rgb_color{uint8_t(40 + 5 * (i % 40)), 90, uint8_t(200 - i % 60), 255});
    }
    layer->Mesh()->SelectAll();
    layer->fTranslation.SetValue(1, RV_Vector3(-0.3f, 0.0f, 0.0f));
    layer->fTranslation.SetValue(9, RV_Vector3(0.3f, 0.1f, 0.0f));
    doc->AddLayer(layer, true);

    RV_MemStream out;
    out.OpenWrite();
    out.SetVersion(gProjFileVersion);
    doc->Save(&out, nullptr);
    RV_MemStream in;
    in.OpenRead(out.RawData(), out.FileSize());
    in.SetVersion(gProjFileVersion);
    std::unique_ptr<QuroDoc> opened(new QuroDoc(&in));
    EXPECT_FALSE(opened->IsCorrupt()) << in.ErrorMessage();
    return opened;
}

// A particle layer of 60 particles carrying three coloured squares, its emitter moving, with noisy
// outlines on one child, as a script makes it (never read back from text).
std::unique_ptr<QuroDoc> ParticleDocument(int width, int height)
{
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(width, height);
    doc->SetBackCol(rgb_color{20, 20, 40, 255});
    auto* particles = new ParticleLayer();
    particles->SetName("Sparks");
    const rgb_color colours[3] = {{250, 200, 40, 255}, {240, 90, 30, 200}, {255, 255, 230, 255}};
    for (int i = 0; i < 3; i++) {
        auto* shape = new MeshLayer();
        rendertest::AddSquare(shape, -0.04f, -0.04f, 0.04f + 0.03f * i, 0.04f, colours[i]);
        particles->AddLayer(shape, true);
    }
    auto* noisy = static_cast<MeshLayer*>(particles->Layer(1));
    noisy->Mesh()->GetShape(0)->fHasOutline = true;
    noisy->fNoisyLines = true;
    noisy->fAnimatedNoise = true;
    particles->SetNumParticles(60, 20);
    particles->SetSourceDimensions(RV_Vector3(0.3f, 0.1f, 0.2f));
    particles->SetDamping(0.3f);
    particles->SetRandomStartTime(true);
    particles->fTranslation.SetValue(1, RV_Vector3(-0.5f, -0.6f, 0.0f));
    particles->fTranslation.SetValue(8, RV_Vector3(0.5f, -0.4f, 0.0f));
    particles->SetRandomSeed(1234567);
    doc->AddLayer(particles, true);
    return doc;
}

// A document as a script or a generator makes it, never read back from text: values with more
// than six decimals (a line width of 0.0037037037), outlined squares with a fill texture, noisy
// lines and fills (turbulence at the layer frame), and noise grain on every frame.
std::unique_ptr<QuroDoc> TexturedNoisyDocument(const std::string& texture, int width, int height)
{
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(width, height);
    doc->SetBackCol(rgb_color{235, 240, 250, 255});
    doc->SetNoiseGrain(24);
    MeshLayer* layer = new MeshLayer();
    layer->SetName("Textured");
    for (int i = 0; i < 12; i++) {
        const float x = -0.912345678f + 0.271828183f * static_cast<float>(i % 6);
        const float y = -0.814159265f + 0.707106781f * static_cast<float>(i / 6);
        rendertest::AddSquare(layer, x, y, x + 0.213562373f, y + 0.197530864f,
                              rgb_color{uint8_t(60 + 15 * i), 120, uint8_t(220 - 10 * i), 255});
        M_Shape* shape = layer->Mesh()->GetShape(i);
        shape->fHasOutline = true;
        shape->fMyStyle.fDefineLineWidth = true;
        shape->fMyStyle.fLineWidth = 0.0037037037f * static_cast<float>(1 + i % 3);
    }
    layer->SetFillTexture(texture.c_str());
    layer->fNoisyShapes = true;
    layer->fNoisyLines = true;
    layer->fAnimatedNoise = true;
    layer->fExtraLines = 2;
    layer->fTranslation.SetValue(1, RV_Vector3(-0.123456789f, 0.0f, 0.0f));
    layer->fTranslation.SetValue(8, RV_Vector3(0.314159265f, 0.0271828f, 0.0f));
    doc->AddLayer(layer, true);
    return doc;
}

// A small grey texture of bands, written as PNG.
std::string WriteTexture(const rendertest::TempFolder& folder)
{
    RV_BaseImage texture;
    texture.Initialize(13, 11, 32);
    for (int y = 0; y < 11; y++) {
        uint8_t* row = texture.RowPtr(y);
        for (int x = 0; x < 13; x++) {
            const uint8_t v = static_cast<uint8_t>(255 - 17 * ((x + 2 * y) % 9));
            row[4 * x] = 255;
            row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = v;
        }
    }
    const std::string path = folder.File("bands.png");
    EXPECT_EQ(RV_ImageIo::SaveImage(path.c_str(), &texture, RV_ImageIo::Format_PNG, 0), 0);
    return path;
}

class ThreadedRenderMgrTest : public ::testing::Test {
protected:
    void SetUp() override { fFormat = InstallRecorder(); }
    void TearDown() override
    {
        RV_ImageIo::InitImageLoader();
        TakeCaptures();
    }

    void Options(QuroDoc* doc, RV_BaseImage* target, int start, int end)
    {
        QuroRenderMgr::InitRenderOptions(&fOptions);
        fOptions.fDoc = doc;
        fOptions.fTarget = target;
        fOptions.fStartFrame = start;
        fOptions.fEndFrame = end;
        fOptions.fOutputPath = fFolder.File("f.rec").c_str();  // the frames' files go with the test
        fOptions.fOutputFormat = fFormat;
        fOptions.fShapeEffects = false;  // a small canvas keeps the test quick
        fOptions.fLayerEffects = false;
    }

    // Frames 1 to frames of doc into a movie at path: one worker through the single-threaded
    // manager, more through the threaded one, which with endAfter >= 0 is ended after that many
    // ticks. False when the movie does not open or the render reports an error.
    bool RenderMovie(QuroDoc* doc, const std::string& path, int frames, int workers, int endAfter)
    {
        RV_BaseImage target;
        target.Initialize(doc->Width(), doc->Height(), 32);
        RV_MovieWriter writer;
        if (writer.Open(path.c_str(), 12.0f, frames, &target, 0, nullptr, true) != 0)
            return false;
        Options(doc, &target, 1, frames);
        fOptions.fOutputFormat = RV_ImageIo::CountWriteFormats();
        fOptions.fOutputPath = path.c_str();
        fOptions.fMovieWriter = &writer;
        std::unique_ptr<QuroRenderMgrBase> mgr(
            workers > 1 ? static_cast<QuroRenderMgrBase*>(new FixedProcessorsMgr(workers))
                        : new QuroRenderMgr);
        mgr->SetOptions(&fOptions);
        for (int ticks = 0; mgr->Tick(); ticks++) {
            if (endAfter >= 0 && ticks + 1 >= endAfter) {
                mgr->EndRendering();
                if (mgr->Tick())
                    return false;
                break;
            }
        }
        writer.Close();
        fOptions.fMovieWriter = nullptr;
        return mgr->ErrorMessage()[0] == 0;
    }

    // Renders on `workers` threads and returns the frames, by frame number.
    std::map<int, std::vector<uint8_t>> RenderOnThreads(QuroDoc* doc, int start, int end, int workers)
    {
        RV_BaseImage target;
        target.Initialize(doc->Width(), doc->Height(), 32);
        Options(doc, &target, start, end);
        fOptions.fShapeEffects = fOptions.fLayerEffects = true;
        FixedProcessorsMgr mgr(workers);
        gHoldFirstWritesMs = kHoldMs;  // every worker renders some of the frames
        mgr.SetOptions(&fOptions);
        while (mgr.Tick()) {}
        gHoldFirstWritesMs = 0;
        EXPECT_STREQ(mgr.ErrorMessage(), "");
        EXPECT_EQ(mgr.NumThreads(), workers);
        std::map<int, std::vector<uint8_t>> frames;
        for (Capture& c : TakeCaptures())
            frames[FrameOf(c, fFolder.Path())] = std::move(c.pixels);
        return frames;
    }

    // Renders on the calling thread and returns the frames, by frame number. The workers lend
    // their 3D layers a supersampling image; `scratch` lends this render one.
    std::map<int, std::vector<uint8_t>> RenderOnOneThread(QuroDoc* doc, int start, int end, bool effects,
                                                          RV_BaseImage* scratch = nullptr)
    {
        RV_BaseImage target;
        target.Initialize(doc->Width(), doc->Height(), 32);
        Options(doc, &target, start, end);
        fOptions.fShapeEffects = fOptions.fLayerEffects = effects;
        fOptions.fScratchImage = scratch;
        QuroRenderMgr mgr;
        mgr.SetOptions(&fOptions);
        while (mgr.Tick()) {}
        std::map<int, std::vector<uint8_t>> frames;
        for (Capture& c : TakeCaptures())
            frames[FrameOf(c, fFolder.Path())] = std::move(c.pixels);
        return frames;
    }

    TempFolder fFolder;  // where the frames the recorder captures are named
    int fFormat = -1;
    QuroRenderOptions fOptions;
};

// ---- Worker counts and frame dealing ------------------------------------------------------

TEST(ThreadedRenderMgrCountTest, WorkersAreBoundedByProcessorsFramesAndFour)
{
    struct Row {
        int start, end;
        bool half;
        int processors;
        int workers;
    };
    const Row rows[] = {
        {1, 2, false, 4, 2},                        // two frames, four processors: two workers
        {1, 1, false, 8, 1},                        // one frame on any machine: one worker
        {1, 9, false, 3, 3}, {1, 9, false, 16, 4},  // never more than four
        {1, 11, true, 3, 3},                        // 1, 3, 5, 7, 9, 11
        {1, 2, true, 4, 1},                         // only frame 1 renders at half rate
        {1, 9, false, 1, 1}, {5, 4, false, 4, 0},   // an empty range starts nobody
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.start) + ".." + std::to_string(row.end));
        EXPECT_EQ(QuroThreadedRenderMgr::CountWorkers(row.start, row.end, row.half, row.processors),
                  row.workers);
    }
}

// Which thread wrote which frame: three workers start on the first three frames and are dealt the
// rest as they finish, each frame once, every file numbered as a single-threaded render numbers it.
TEST_F(ThreadedRenderMgrTest, WorkersAreDealtEveryFrameOnce)
{
    struct Row {
        const char* name;
        int start, end;
        bool half;
        std::set<int> firsts;   // the workers' first frames
        std::set<int> frames;   // every frame rendered
        std::set<int> numbers;  // file numbers
    };
    const Row rows[] = {
        {"frames 1 to 9", 1, 9, false, {1, 2, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"half frame rate 1 to 11", 1, 11, true, {1, 3, 5}, {1, 3, 5, 7, 9, 11}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuroDoc doc;
        doc.SetShape(9, 6);
        PaintLayer* layer = new PaintLayer("paint", Argb(255, 10, 200, 30));
        doc.AddLayer(layer, true);
        RV_BaseImage target;
        target.Initialize(9, 6, 32);
        Options(&doc, &target, row.start, row.end);
        fOptions.fHalfFrameRate = row.half;
        FixedProcessorsMgr mgr(3);
        EXPECT_EQ(mgr.CurFrame(), 0) << "before the first tick";
        gHoldFirstWritesMs = kHoldMs;
        mgr.SetOptions(&fOptions);
        while (mgr.Tick()) {}
        gHoldFirstWritesMs = 0;
        EXPECT_EQ(mgr.NumThreads(), 3);

        std::map<std::thread::id, std::vector<int>> byThread;
        std::multiset<int> frames;
        std::set<int> numbers;
        for (const Capture& c : TakeCaptures()) {
            const int number = FrameOf(c, fFolder.Path());
            const int frame = row.half ? row.start + 2 * (number - row.start) : number;
            numbers.insert(number);
            frames.insert(frame);
            byThread[c.thread].push_back(frame);
        }
        EXPECT_EQ(frames, std::multiset<int>(row.frames.begin(), row.frames.end())) << "each frame once";
        EXPECT_EQ(numbers, row.numbers);
        std::set<int> firsts;
        std::vector<int> caller;
        for (const auto& [thread, share] : byThread) {
            EXPECT_NE(thread, std::this_thread::get_id()) << "workers write, not the caller";
            EXPECT_TRUE(std::is_sorted(share.begin(), share.end())) << "a worker only goes forward";
            firsts.insert(share.front());
            if (share.front() == row.start)
                caller = share;
        }
        // Worker 0 starts on the first frame; held there, it leaves the others the next ones.
        EXPECT_EQ(firsts, row.firsts);
        // Worker 0 renders the caller's document (the others render copies).
        EXPECT_EQ(layer->fFrames, caller);
    }
}

// A range as short as the workers are many: worker 0 may finish its first frame while the caller
// still sets up the next worker, and no worker may then start past the range's end. The race is
// short, so the render is repeated.
TEST_F(ThreadedRenderMgrTest, AShortRangeRendersNoFramePastItsEnd)
{
    QuroDoc doc;
    doc.SetShape(4, 4);
    doc.AddLayer(new PaintLayer("paint", Argb(255, 10, 200, 30)), true);
    for (const int workers : {2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        for (int round = 0; round < 60; round++) {
            RV_BaseImage target;
            target.Initialize(4, 4, 32);
            Options(&doc, &target, 2, 1 + workers);
            FixedProcessorsMgr mgr(workers);
            mgr.SetOptions(&fOptions);
            while (mgr.Tick()) {}
            std::multiset<int> frames;
            for (const Capture& c : TakeCaptures())
                frames.insert(FrameOf(c, fFolder.Path()));
            std::multiset<int> expected;
            for (int f = 2; f <= 1 + workers; f++)
                expected.insert(f);
            ASSERT_EQ(frames, expected) << "round " << round;
        }
    }
}

// A paint layer that takes its time over every frame: only the caller's document has it (a
// document copy reads the layer back as a plain one), so worker 0 is the slow one.
class SlowPaintLayer : public PaintLayer {
public:
    using PaintLayer::PaintLayer;
    void RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* mask, int pass,
                  QuroRenderOptions* options) override
    {
        PaintLayer::RenderMe(doc, g, target, mask, pass, options);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

// A worker that gets less of the processors renders fewer frames instead of holding up the end:
// the others are dealt the frames it has not reached, and the movie still has every frame in order.
TEST_F(ThreadedRenderMgrTest, ASlowWorkerLeavesItsFramesToTheOthers)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    QuroDoc doc;
    doc.SetShape(16, 16);
    SlowPaintLayer* layer = new SlowPaintLayer("paint", Argb(255, 10, 200, 30));
    doc.AddLayer(layer, true);
    TempFolder folder;
    const std::string path = folder.File("slow.mov");
    ASSERT_TRUE(RenderMovie(&doc, path, 30, 3, -1));
    // Interleaved, worker 0 would render 10 frames (500 ms); the other two render the tiny
    // frames in far less time than its sleeps.
    EXPECT_LT(layer->fFrames.size(), 10u);
    EXPECT_FALSE(layer->fFrames.empty());
    RV_MovieReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetNumFrames(), 30);
}

// The same frames on one thread and on three: byte for byte, on the small canvas and on the large
// one of the render defaults (effects on, extra smoothing).
TEST_F(ThreadedRenderMgrTest, ThreadedFramesEqualSingleThreadedOnes)
{
    for (bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects" : "no effects");
        std::unique_ptr<QuroDoc> doc = MovingSquaresDocument(64, 40, 30);
        const std::map<int, std::vector<uint8_t>> single = RenderOnOneThread(doc.get(), 1, 9, effects);
        ASSERT_EQ(single.size(), 9u);

        RV_BaseImage target;
        target.Initialize(64, 40, 32);
        Options(doc.get(), &target, 1, 9);
        fOptions.fShapeEffects = fOptions.fLayerEffects = effects;
        FixedProcessorsMgr mgr(3);
        gHoldFirstWritesMs = kHoldMs;
        mgr.SetOptions(&fOptions);
        while (mgr.Tick()) {}
        gHoldFirstWritesMs = 0;
        EXPECT_STREQ(mgr.ErrorMessage(), "");
        std::map<int, std::vector<uint8_t>> threaded;
        std::set<std::thread::id> threads;
        for (Capture& c : TakeCaptures()) {
            threads.insert(c.thread);
            threaded[FrameOf(c, fFolder.Path())] = std::move(c.pixels);
        }
        EXPECT_EQ(threads.size(), 3u);
        ASSERT_EQ(threaded.size(), 9u);
        EXPECT_TRUE(SameFrames(threaded, single, doc->Width()));
        EXPECT_FALSE(single.at(1) == single.at(9)) << "the frames differ, so equal frames mean something";
    }
}

// Values the six-decimal text form would round, texture offsets, turbulence and grain: the frames of
// four workers equal one thread's byte for byte, and each render repeats exactly.
TEST_F(ThreadedRenderMgrTest, TexturedNoisyFramesRepeatOnAnyThread)
{
    rendertest::TempFolder folder;
    const std::string texture = WriteTexture(folder);
    std::unique_ptr<QuroDoc> doc = TexturedNoisyDocument(texture, 96, 54);
    const std::map<int, std::vector<uint8_t>> single = RenderOnOneThread(doc.get(), 1, 8, true);
    ASSERT_EQ(single.size(), 8u);
    EXPECT_TRUE(SameFrames(RenderOnOneThread(doc.get(), 1, 8, true), single, doc->Width()))
        << "one thread, twice";
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        std::map<int, std::vector<uint8_t>> threaded = RenderOnThreads(doc.get(), 1, 8, 4);
        ASSERT_EQ(threaded.size(), 8u);
        EXPECT_TRUE(SameFrames(threaded, single, doc->Width()));
    }
    EXPECT_FALSE(single.at(1) == single.at(2)) << "the frames differ, so equal frames mean something";
}

// A turning OBJ cube, hatched, with overshooting edges, next to an inflated vector layer: the strokes
// and overshoots come from generators seeded per layer and frame, so four workers render what one
// does, byte for byte.
TEST_F(ThreadedRenderMgrTest, ThreeDFramesOnFourWorkersEqualOneThreads)
{
    rendertest::TempFolder folder;
    const std::string obj = mesh3dlayertest::WriteFile(folder.File("cube.obj"), mesh3dlayertest::CubeObj());
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(72, 48);
    auto* cube = new Mesh3DLayer();
    cube->SetName("Cube");
    cube->SetSourceMesh(obj.c_str());
    cube->f3DOptions.fShadingMode = 2;
    cube->f3DOptions.fEdgeExtension = 0.3f;
    cube->fRotationY.SetValue(1, 0.2f);
    cube->fRotationY.SetValue(8, 1.4f);
    cube->fRotationX.SetValue(1, 0.5f);
    doc->AddLayer(cube, true);
    auto* puffy = new MeshLayer();
    puffy->SetName("Puffy");
    rendertest::AddSquare(puffy, 0.3f, -0.5f, 0.9f, 0.2f, rgb_color{60, 160, 90, 255});
    puffy->Mesh()->GetShape(0)->f3DThickness.SetValue(0, 0.2f);
    puffy->f3DMode = 3;
    doc->AddLayer(puffy, true);

    RV_BaseImage scratch;
    const std::map<int, std::vector<uint8_t>> single = RenderOnOneThread(doc.get(), 1, 8, true, &scratch);
    ASSERT_EQ(single.size(), 8u);
    EXPECT_TRUE(SameFrames(RenderOnOneThread(doc.get(), 1, 8, true, &scratch), single, doc->Width()))
        << "one thread, twice";
    std::map<int, std::vector<uint8_t>> threaded = RenderOnThreads(doc.get(), 1, 8, 4);
    ASSERT_EQ(threaded.size(), 8u);
    EXPECT_TRUE(SameFrames(threaded, single, doc->Width()));
    EXPECT_FALSE(single.at(1) == single.at(8)) << "the frames differ, so equal frames mean something";
}

// Particles simulated incrementally on each worker's own copy (jumping ahead frame by frame) give
// the frames one thread renders, byte for byte, also with fewer particles.
TEST_F(ThreadedRenderMgrTest, ParticleFramesOnFourWorkersEqualOneThreads)
{
    std::unique_ptr<QuroDoc> doc = ParticleDocument(80, 48);
    const std::map<int, std::vector<uint8_t>> single = RenderOnOneThread(doc.get(), 1, 8, true);
    ASSERT_EQ(single.size(), 8u);
    std::map<int, std::vector<uint8_t>> threaded = RenderOnThreads(doc.get(), 1, 8, 4);
    ASSERT_EQ(threaded.size(), 8u);
    EXPECT_TRUE(SameFrames(threaded, single, doc->Width()));
    EXPECT_FALSE(single.at(1) == single.at(2)) << "the frames differ, so equal frames mean something";
}

// The bench's scene of 200 shapes as the generator writes it with eight decimals (full precision,
// as a script writes it), on a small canvas over four frames: four workers render what one does.
TEST_F(ThreadedRenderMgrTest, GeneratedSceneWithEightDecimalsRendersAlikeOnFourWorkers)
{
    rendertest::TempFolder folder;
    std::string why;
    std::unique_ptr<QuroDoc> scene = rendertest::GeneratedScene(
        folder.File("shapes.vlmr"),
        {"--shapes", "200", "--frames", "4", "--size", "160x90", "--decimals", "8"}, &why);
    if (!scene)
        GTEST_SKIP() << why;
    QuroDoc& doc = *scene;

    const std::map<int, std::vector<uint8_t>> single = RenderOnOneThread(&doc, 1, 4, true);
    ASSERT_EQ(single.size(), 4u);
    std::map<int, std::vector<uint8_t>> threaded = RenderOnThreads(&doc, 1, 4, 4);
    ASSERT_EQ(threaded.size(), 4u);
    EXPECT_TRUE(SameFrames(threaded, single, doc.Width()));
}

TEST_F(ThreadedRenderMgrTest, ProgressPauseAndEnd)
{
    QuroDoc doc;
    doc.SetShape(9, 6);
    doc.AddLayer(new PaintLayer("paint", Argb(255, 10, 200, 30)), true);
    RV_BaseImage target;
    target.Initialize(9, 6, 32);
    Options(&doc, &target, 1, 400);
    FixedProcessorsMgr mgr(2);
    EXPECT_FLOAT_EQ(mgr.PercentDone(0), 0.0f) << "no workers yet";
    mgr.SetOptions(&fOptions);
    mgr.PauseRendering(true);
    EXPECT_TRUE(mgr.Tick());
    EXPECT_EQ(mgr.NumThreads(), 2);
    const float paused = mgr.PercentDone(1);
    EXPECT_TRUE(mgr.Tick());
    EXPECT_FLOAT_EQ(mgr.PercentDone(1), paused) << "paused workers stand still";
    EXPECT_FLOAT_EQ(mgr.PercentDone(-1), mgr.PercentDone(7)) << "out of range answers for worker 0";
    mgr.EndRendering();
    EXPECT_FALSE(mgr.Tick());
    EXPECT_LT(TakeCaptures().size(), 400u);
}

// Worker 0's frames reach the display buffer, also when its one frame is its last (a slow worker 0
// leaves the others the rest of the range).
TEST_F(ThreadedRenderMgrTest, DisplayBufferGetsWorkerZerosFrames)
{
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow worker 0" : "workers alike");
        QuroDoc doc;
        doc.SetShape(9, 6);
        PaintLayer* layer = slow ? new SlowPaintLayer("paint", Argb(255, 10, 200, 30))
                                 : new PaintLayer("paint", Argb(255, 10, 200, 30));
        doc.AddLayer(layer, true);
        RV_BaseImage target, display;
        target.Initialize(9, 6, 32);
        display.Initialize(9, 6, 32);
        RV_ImageOps::Clear(display.Image(), rgb_color{0, 0, 0, 0});
        Options(&doc, &target, 1, 6);
        FixedProcessorsMgr mgr(2);
        mgr.SetDisplayBuffer(&display);
        mgr.SetOptions(&fOptions);
        while (mgr.Tick()) {}
        mgr.DisplayLock()->Lock(-1);
        EXPECT_EQ(rendertest::PixelAt(display, 4, 3), Argb(255, 10, 200, 30));
        mgr.DisplayLock()->Unlock();
    }
}

// A frame file that cannot be saved stops the range there: the frames before it are written, no
// file after it is left, what was in the way (a folder) stays, and the manager answers the lowest
// such frame with why, on one thread and on three alike.
TEST_F(ThreadedRenderMgrTest, TheFirstFrameThatCannotBeSavedIsTheError)
{
    RV_ImageIo::InitImageLoader();
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        TempFolder folder;
        std::filesystem::create_directory(folder.File("f00005.png"));
        std::filesystem::create_directory(folder.File("f00003.png"));
        QuroDoc doc;
        doc.SetShape(9, 6);
        doc.AddLayer(new PaintLayer("paint", Argb(255, 10, 200, 30)), true);
        RV_BaseImage target;
        target.Initialize(9, 6, 32);
        Options(&doc, &target, 1, 6);
        fOptions.fOutputPath = folder.File("f.png").c_str();
        fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
        std::unique_ptr<QuroRenderMgrBase> mgr(
            workers > 1 ? static_cast<QuroRenderMgrBase*>(new FixedProcessorsMgr(workers))
                        : new QuroRenderMgr);
        mgr->SetOptions(&fOptions);
        while (mgr->Tick()) {}
        EXPECT_TRUE(mgr->SaveFailed());
        EXPECT_EQ(std::string(mgr->ErrorMessage()),
                  "Output could not be written: " + folder.File("f00003.png") + " (Is a directory)");
        for (const char* written : {"f00001.png", "f00002.png"})
            EXPECT_TRUE(std::filesystem::is_regular_file(folder.File(written))) << written;
        for (const char* later : {"f00004.png", "f00006.png"})
            EXPECT_FALSE(TempFolder::Exists(folder.File(later))) << later;
        EXPECT_TRUE(std::filesystem::is_directory(folder.File("f00005.png")));
        // A new range starts without the old error.
        std::filesystem::remove(folder.File("f00003.png"));
        std::filesystem::remove(folder.File("f00005.png"));
        mgr->SetOptions(&fOptions);
        while (mgr->Tick()) {}
        EXPECT_FALSE(mgr->SaveFailed());
        EXPECT_STREQ(mgr->ErrorMessage(), "");
    }
}

// Whether the file at path is a PNG, as the render writes: an older file of the tests is text.
bool IsNewFrame(const std::string& path)
{
    return TempFolder::Read(path).compare(0, 4, "\x89PNG") == 0;
}

// A paint layer that holds worker 0's first frame until the other workers have written the rest
// of the range, then puts a file of someone else's at one of those names: that frame's failure
// comes only once every later frame is written. Only the caller's document has it (a copy reads
// the layer back as a plain one).
class WaitForLaterFramesLayer : public PaintLayer {
public:
    WaitForLaterFramesLayer(const TempFolder& folder, std::vector<std::string> later, std::string replaced)
        : PaintLayer("paint", Argb(255, 10, 200, 30)),
          fFolder(folder),
          fLater(std::move(later)),
          fReplaced(std::move(replaced))
    {}
    void RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* mask, int pass,
                  QuroRenderOptions* options) override
    {
        PaintLayer::RenderMe(doc, g, target, mask, pass, options);
        if (fWaited)
            return;
        fWaited = true;
        // A hang guard only: the other workers write their tiny frames in milliseconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until &&
               !std::all_of(fLater.begin(), fLater.end(),
                            [this](const std::string& name) { return IsNewFrame(fFolder.File(name)); }))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string theirs = fFolder.Write("theirs.tmp", "THEIRS");
        std::filesystem::rename(theirs, fFolder.File(fReplaced));
    }

private:
    const TempFolder& fFolder;
    std::vector<std::string> fLater;
    std::string fReplaced;
    bool fWaited = false;
};

// When a frame cannot be saved after the other workers have written later frames, what those
// later files replaced is as it was before the render (as one thread would have left it): an
// older file is back with its bytes, a link still leads to its file, which has its bytes again, a
// name that had nothing has nothing, and a name someone else wrote to since is theirs to keep.
TEST_F(ThreadedRenderMgrTest, LaterFramesOfAFailedFrameGiveBackWhatTheyReplaced)
{
    RV_ImageIo::InitImageLoader();
    TempFolder folder;
    TempFolder elsewhere;
    std::filesystem::create_directory(folder.File("f00001.png"));
    folder.Write("f00003.png", "OLD 3");
    const std::string linked = elsewhere.Write("linked.png", "OLD 4");
    std::filesystem::create_symlink(linked, folder.File("f00004.png"));
    folder.Write("f00005.png", "OLD 5");
    folder.Write("f00006.png", "OLD 6");
    QuroDoc doc;
    doc.SetShape(9, 6);
    doc.AddLayer(new WaitForLaterFramesLayer(folder, {"f00002.png", "f00004.png", "f00005.png", "f00006.png"},
                                             "f00005.png"),
                 true);
    RV_BaseImage target;
    target.Initialize(9, 6, 32);
    Options(&doc, &target, 1, 6);
    fOptions.fOutputPath = folder.File("f.png").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
    FixedProcessorsMgr mgr(3);
    mgr.SetOptions(&fOptions);
    while (mgr.Tick()) {}
    EXPECT_TRUE(mgr.SaveFailed());
    EXPECT_EQ(std::string(mgr.ErrorMessage()),
              "Output could not be written: " + folder.File("f00001.png") + " (Is a directory)");

    EXPECT_FALSE(TempFolder::Exists(folder.File("f00002.png")));
    const struct {
        const char* name;
        const char* bytes;
    } kept[] = {
        {"f00003.png", "OLD 3"}, {"f00004.png", "OLD 4"}, {"f00005.png", "THEIRS"}, {"f00006.png", "OLD 6"}};
    for (const auto& file : kept)
        EXPECT_EQ(TempFolder::Read(folder.File(file.name)), file.bytes) << file.name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("f00004.png")));
    EXPECT_EQ(TempFolder::Read(linked), "OLD 4");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"f00001.png", "f00003.png", "f00004.png",
                                                          "f00005.png", "f00006.png"}))
        << "no temporary is left";
    EXPECT_EQ(elsewhere.Entries(), std::vector<std::string>{"linked.png"});
}

TEST_F(ThreadedRenderMgrTest, RefusedAndEmptyRangesStartNoWorker)
{
    QuroDoc doc;
    doc.SetShape(9, 6);
    RV_BaseImage target;
    target.Initialize(9, 6, 32);
    Options(&doc, &target, 5, 4);
    QuroThreadedRenderMgr empty;
    empty.SetOptions(&fOptions);
    EXPECT_FALSE(empty.Tick());
    EXPECT_EQ(empty.NumThreads(), 0);

    Options(&doc, &target, 1, 4);
    fOptions.fOutputFormat = RV_ImageIo::CountWriteFormats();  // a movie format without a writer
    QuroThreadedRenderMgr movie;
    movie.SetOptions(&fOptions);
    EXPECT_FALSE(movie.Tick());
    EXPECT_NE(std::string(movie.ErrorMessage()).find("Movie output needs an open movie writer"),
              std::string::npos);
    EXPECT_EQ(movie.NumThreads(), 0);

    // SWF frames go into one movie in order: only the single-threaded manager writes them.
    Options(&doc, &target, 1, 4);
    fOptions.fSwfMovie = reinterpret_cast<SWFMovie_s*>(&target);  // never touched: refused first
    QuroThreadedRenderMgr swf;
    swf.SetOptions(&fOptions);
    EXPECT_FALSE(swf.Tick());
    EXPECT_NE(std::string(swf.ErrorMessage()).find("SWF output renders on one thread"), std::string::npos);
    EXPECT_EQ(swf.NumThreads(), 0);
    fOptions.fSwfMovie = nullptr;
    EXPECT_TRUE(TakeCaptures().empty());
}

// The frames' folders in the temporary folder.
int FrameFolders()
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(RV_TempFolder(), error))
        count += entry.path().filename().string().rfind("velmora-frames-", 0) == 0;
    return count;
}

// The frames of a movie, read back.
std::vector<std::vector<uint8_t>> MovieFrames(const std::string& path)
{
    std::vector<std::vector<uint8_t>> frames;
    RV_MovieReader reader;
    if (!reader.Open(path.c_str()))
        return frames;
    RV_BaseImage image;
    image.Initialize(reader.GetWidth(), reader.GetHeight(), 32);
    for (int f = 0; f < reader.GetNumFrames(); f++) {
        reader.ReadFrame(f, const_cast<RV_image*>(image.Image()));
        frames.emplace_back(image.Bits(), image.Bits() + image.RowBytes() * image.Height());
    }
    return frames;
}

// Three workers hand the frames of a movie over in memory; the movie gets them in frame order,
// equal to a single-threaded render's, and no frame folder is made.
TEST_F(ThreadedRenderMgrTest, MovieFramesArriveInOrder)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    std::unique_ptr<QuroDoc> doc = MovingSquaresDocument(64, 40, 30);
    TempFolder folder;
    QTWriter::KeepSettings(QTCompression{0x706E6720, 24, 3});  // 'png ': lossless
    const int foldersBefore = FrameFolders();
    std::vector<std::vector<uint8_t>> movies[2];
    for (int threaded = 0; threaded < 2; threaded++) {
        const std::string path = folder.File(threaded ? "threaded.mov" : "single.mov");
        ASSERT_TRUE(RenderMovie(doc.get(), path, 9, threaded ? 3 : 1, -1));
        movies[threaded] = MovieFrames(path);
    }
    QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"single.mov", "threaded.mov"}));
    EXPECT_EQ(FrameFolders(), foldersBefore);
    ASSERT_EQ(movies[0].size(), 9u);
    ASSERT_EQ(movies[1].size(), 9u);
    for (int f = 0; f < 9; f++)
        EXPECT_TRUE(SamePixels(movies[1][f], movies[0][f], doc->Width())) << "frame " << f;
    EXPECT_FALSE(movies[0][0] == movies[0][8]);
}

// The workers convert the frames for the encoder themselves: an MPEG-4 and an H.264 movie (lossy
// codecs, the encoder on its own threads) on one worker and on three are the same file, byte for
// byte. The codecs missing from this FFmpeg are skipped.
TEST_F(ThreadedRenderMgrTest, LossyMoviesOnWorkersAreTheOneWorkerFile)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    std::unique_ptr<QuroDoc> doc = MovingSquaresDocument(66, 42, 12);
    TempFolder folder;
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (uint32_t codec : {0x6D703476u /* mp4v */, 0x61766331u /* avc1 */}) {
        SCOPED_TRACE(codec);
        QTWriter::KeepSettings(QTCompression{codec, 24, 3});
        std::vector<char> movies[2];
        for (int threaded = 0; threaded < 2; threaded++) {
            const std::string path =
                folder.File(std::to_string(codec) + (threaded ? "threaded.mov" : "single.mov"));
            if (!RenderMovie(doc.get(), path, 12, threaded ? 3 : 1, -1))
                break;
            movies[threaded] = bytes(path);
        }
        if (movies[0].empty() && codec != 0x6D703476u)
            continue;  // no H.264 encoder here
        ASSERT_FALSE(movies[0].empty());
        EXPECT_TRUE(movies[0] == movies[1]) << movies[0].size() << " bytes against " << movies[1].size();
        EXPECT_EQ(MovieFrames(folder.File(std::to_string(codec) + "threaded.mov")).size(), 12u);
    }
    QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
}

// Ending a movie render while the workers run returns (workers waiting to hand over a frame are
// let go), and the movie holds the frames handed over before the end, in order: a prefix of the
// single-threaded movie.
TEST_F(ThreadedRenderMgrTest, EndingAMovieRenderLetsTheWorkersGo)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    std::unique_ptr<QuroDoc> doc = MovingSquaresDocument(64, 40, 60);
    TempFolder folder;
    QTWriter::KeepSettings(QTCompression{0x706E6720, 24, 3});  // 'png ': lossless
    std::vector<std::vector<uint8_t>> movies[2];
    for (int threaded = 0; threaded < 2; threaded++) {
        const std::string path = folder.File(threaded ? "threaded.mov" : "single.mov");
        ASSERT_TRUE(RenderMovie(doc.get(), path, 60, threaded ? 4 : 1, threaded ? 3 : -1));
        movies[threaded] = MovieFrames(path);
    }
    QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
    ASSERT_EQ(movies[0].size(), 60u);
    ASSERT_LE(movies[1].size(), 60u);
    for (size_t f = 0; f < movies[1].size(); f++)
        EXPECT_TRUE(SamePixels(movies[1][f], movies[0][f], doc->Width())) << "frame " << f;
}

// The decoded frames of a movie as ffmpeg reads it (ARGB rows, frame after frame), and how many
// frames ffprobe counts; empty when either tool fails.
std::vector<std::string> FfmpegFrames(const std::string& path, int width, int height, int* counted)
{
    const testtools::ToolResult probe =
        testtools::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
    *counted = probe.status == 0 ? std::atoi(probe.out.c_str()) : -1;
    const std::string raw = path + ".argb";
    const testtools::ToolResult decode = testtools::RunTool(
        {"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt", "argb", raw});
    std::vector<std::string> frames;
    const std::string bytes = decode.status == 0 ? TempFolder::Read(raw) : std::string();
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    for (size_t at = 0; frameBytes > 0 && at + frameBytes <= bytes.size(); at += frameBytes)
        frames.push_back(bytes.substr(at, frameBytes));
    return frames;
}

// Four workers and the encoder's thread beside them: the movie that ffmpeg reads back holds every
// frame once, in frame order, equal to the one-thread movie's.
TEST_F(ThreadedRenderMgrTest, FourWorkersMovieReadsBackAsTheOneThreadMovie)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    if (!testtools::HaveTool("ffmpeg") || !testtools::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps)";
    std::unique_ptr<QuroDoc> doc = MovingSquaresDocument(66, 40, 30);
    TempFolder folder;
    QTWriter::KeepSettings(QTCompression{0x706E6720, 24, 3});  // 'png ': lossless
    const int frames = 24;
    std::vector<std::string> movies[2];
    int counted[2] = {};
    for (int threaded = 0; threaded < 2; threaded++) {
        const std::string path = folder.File(threaded ? "four.mov" : "one.mov");
        ASSERT_TRUE(RenderMovie(doc.get(), path, frames, threaded ? 4 : 1, -1));
        movies[threaded] = FfmpegFrames(path, doc->Width(), doc->Height(), &counted[threaded]);
    }
    QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
    EXPECT_EQ(counted[0], frames);
    EXPECT_EQ(counted[1], frames);
    ASSERT_EQ(movies[0].size(), size_t(frames));
    ASSERT_EQ(movies[1].size(), size_t(frames));
    // The squares move from frame 1 to frame 9: each of those frames differs from the one before.
    for (int f = 1; f < 9; f++)
        EXPECT_NE(movies[0][f], movies[0][f - 1]) << "frame " << f;
    for (int f = 0; f < frames; f++)
        EXPECT_TRUE(movies[1][f] == movies[0][f]) << "frame " << f;
}

// A movie that fills its disk while the frames go in ends the render with the writer's reason, on
// one thread as on four workers and their encoder thread: the workers that wait to hand over a
// frame are let go (the render ends), and the failure is the render's error, never lost.
TEST_F(ThreadedRenderMgrTest, AMovieThatFillsItsDiskEndsTheRenderWithTheReason)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    std::unique_ptr<QuroDoc> doc = MovingSquaresDocument(320, 200, 30);
    TempFolder folder;
    // JPEG at its finest step: every block costs bytes, so 48 frames are far more than the disk.
    QTWriter::KeepSettings(QTCompression{0x6A706567, 24, 5});
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        testtools::SmallDisk disk(folder.File("disk" + std::to_string(workers)), 96);
        if (!disk.Mounted()) {
            QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
            GTEST_SKIP() << disk.Why();
        }
        const std::string path = folder.File("disk" + std::to_string(workers) + "/full.mov");
        RV_BaseImage target;
        ASSERT_EQ(target.Initialize(doc->Width(), doc->Height(), 32), 0);
        RV_MovieWriter writer;
        ASSERT_EQ(writer.Open(path.c_str(), 12.0f, 48, &target, 0, nullptr, true), 0);
        Options(doc.get(), &target, 1, 48);
        fOptions.fOutputFormat = RV_ImageIo::CountWriteFormats();
        fOptions.fOutputPath = path.c_str();
        fOptions.fMovieWriter = &writer;
        std::unique_ptr<QuroRenderMgrBase> mgr(
            workers > 1 ? static_cast<QuroRenderMgrBase*>(new FixedProcessorsMgr(workers))
                        : new QuroRenderMgr);
        mgr->SetOptions(&fOptions);
        const auto start = std::chrono::steady_clock::now();
        while (mgr->Tick())
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120))
                << "the render hangs";
        // The reason and the call, a write of the movie's temporary (six letters at its end).
        const std::string told = "Output could not be written: " + path +
                                 " (No space left on device); it failed at write of " +
                                 RV_HiddenPrefix(path, "tmp");
        const std::string message = mgr->ErrorMessage();
        EXPECT_EQ(message.substr(0, told.size()), told);
        EXPECT_EQ(message.size(), told.size() + 6) << message;
        EXPECT_TRUE(mgr->SaveFailed());
        EXPECT_EQ(writer.Close(), -7);
        fOptions.fMovieWriter = nullptr;
    }
    QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
}

}  // namespace

// Pictures the image layers cannot read: each worker renders its own copy of the document and fails
// to read them again, yet the render names each path once, on four workers as on one thread, and
// the next render on the same manager names them afresh.
TEST_F(ThreadedRenderMgrTest, EachUnreadablePictureIsNamedOncePerRender)
{
    const std::vector<std::string> paths = {fFolder.File("gone.png"), fFolder.File("gone.psd")};
    QuroDoc doc;
    doc.SetShape(9, 6);
    for (const std::string& path : {paths[0], paths[1], paths[0]}) {
        auto* image = new ImageLayer;
        image->SetSourceImage(path.c_str());
        doc.AddLayer(image, true);
    }
    RV_BaseImage target;
    target.Initialize(9, 6, 32);
    for (int workers : {4, 1}) {
        SCOPED_TRACE(workers);
        std::unique_ptr<QuroRenderMgrBase> mgr(
            workers > 1 ? static_cast<QuroRenderMgrBase*>(new FixedProcessorsMgr(workers))
                        : new QuroRenderMgr);
        for (int render = 0; render < 2; render++) {
            Options(&doc, &target, 1, 8);
            mgr->SetOptions(&fOptions);
            while (mgr->Tick()) {}
            EXPECT_EQ(mgr->NumThreads(), workers);
            std::vector<std::string> named = mgr->PictureReport().Named();
            std::sort(named.begin(), named.end());
            EXPECT_EQ(named, paths) << "render " << render;
        }
        TakeCaptures();
    }
}
