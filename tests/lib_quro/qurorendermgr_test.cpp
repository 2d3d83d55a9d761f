/*
 * Drives the render manager through small generated documents and checks what comes out: the
 * target's pixels, the files and messages left behind, and what the painted layers recorded. The
 * shared fixture keeps a document, a 32-bit target and an options record that points at both; a
 * test adds layers, changes options, ticks the manager until it answers false, then compares. The
 * options record works in both directions, because a render also writes into it, so tests that
 * render twice reset it in between. Tests that need outside tools, a movie library or a generated
 * scene skip themselves when these are missing.
 */
#include "lib_quro/qurorendermgr.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/quro_outputformat.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_imageio/rv_psdreader.h"
#include "rv_imageio/rv_psdwriter.h"
#include "rv_movieio/qtwriter.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviereader.h"
#include "rv_movieio/rv_moviewriter.h"
#include "tests/common/run_tool.h"
#include "tests/lib_quro/generated_scene.h"
#include "tests/lib_quro/render_test_util.h"
#include "tests/rv_imageio/imageio_test_support.h"
#include "tests/rv_imageio/psd_test_support.h"
#include "tests/rv_imageio/zlib_png_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

using rendertest::Argb;
using rendertest::PaintLayer;
using rendertest::PixelAt;
using rendertest::TempFolder;

namespace {

constexpr int kWidth = 7;  // odd sizes catch half-width and stride slips
constexpr int kHeight = 5;
// The three components differ from one another, so a swapped channel shows up in the pixel checks.
const rgb_color kBackground = {10, 20, 30, 255};

// The order matters: SetUp fills the options, a test then adds layers and overrides single
// options, and Render hands the record to a manager.
class RenderMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RV_ImageIo::InitImageLoader();
        fDoc.SetShape(kWidth, kHeight);
        fDoc.SetBackCol(kBackground);
        fTarget.Initialize(kWidth, kHeight, 32);
        UseOptions(&fDoc, &fTarget, 1, 1);
    }

    // The default options, rendering frames start to end of doc into target.
    void UseOptions(QuroDoc* doc, RV_BaseImage* target, int start, int end)
    {
        // This puts the options back to their defaults before the four assignments, so any
        // override, such as an output path or format, has to come after a call of UseOptions or it
        // is lost.
        QuroRenderMgr::InitRenderOptions(&fOptions);
        fOptions.fDoc = doc;
        fOptions.fTarget = target;
        fOptions.fStartFrame = start;
        fOptions.fEndFrame = end;
    }

    // No test deletes the layer: it is handed to the document, and the returned pointer serves to
    // set the layer up and to read its records after the render.
    PaintLayer* Add(const char* name, uint32_t colour, int passes = 1)
    {
        PaintLayer* layer = new PaintLayer(name, colour, passes);
        fDoc.AddLayer(layer, true);
        return layer;
    }

    // Ticks until done; the number of ticks.
    int Render(QuroRenderMgr& mgr)
    {
        mgr.SetOptions(&fOptions);
        int ticks = 0;
        // The last call, the one that answers false, is not counted, so a one-frame range with
        // five passes gives 5. The limit of 10000 ends the loop if the manager never finishes.
        while (mgr.Tick() && ticks < 10000)
            ticks++;
        return ticks;
    }
    // The manager is gone when this returns, so checks after it see only the target, the options,
    // the layers and the files. Tests that need the error message or thread count pass in their
    // own manager.
    int Render()
    {
        QuroRenderMgr mgr;
        return Render(mgr);
    }

    QuroDoc fDoc;
    RV_BaseImage fTarget;
    // Holds plain pointers to the document and the target. A test that points it at a local
    // document has to set it again before rendering once that document is gone.
    QuroRenderOptions fOptions;
};

// ---- Options -----------------------------------------------------------------------------------

TEST(RenderOptionsTest, DefaultsOfARender)
{
    QuroRenderStyle style;
    QuroRenderOptions o;
    // These fields are given values other than the defaults first, so the checks below prove that
    // InitRenderOptions writes them and does not merely find them at zero.
    o.fRenderStyle = &style;
    o.fQuickRender = true;
    o.fNtscSafe = true;
    o.fStartFrame = 9;
    o.fOutputPath = "x.png";
    QuroRenderMgr::InitRenderOptions(&o);
    EXPECT_EQ(o.fRenderStyle, &style) << "the render style is kept";
    EXPECT_EQ(o.fDoc, nullptr);
    EXPECT_EQ(o.fTarget, nullptr);
    EXPECT_FALSE(o.fQuickRender);
    EXPECT_TRUE(o.fAntialias);
    EXPECT_TRUE(o.fShapeEffects);
    EXPECT_TRUE(o.fLayerEffects);
    EXPECT_FALSE(o.fVariableLineWidths);
    EXPECT_FALSE(o.fHalfSize);
    EXPECT_FALSE(o.fHalfFrameRate);
    EXPECT_FALSE(o.fFewParticles);
    EXPECT_TRUE(o.fExtraSmooth);
    EXPECT_FALSE(o.fNtscSafe);
    EXPECT_FALSE(o.fTransparentBackground);
    EXPECT_TRUE(o.fUseThreads);
    EXPECT_EQ(o.fStartFrame, 0);
    EXPECT_EQ(o.fEndFrame, 0);
    // A step of 1 renders each frame; half frame rate is a separate flag and does not show up
    // here.
    EXPECT_EQ(o.fFrameStep, 1);
    EXPECT_TRUE(o.fOutputPath.IsEmpty());
    EXPECT_EQ(o.fOutputFormat, 0);
}

TEST(RenderMgrNamingTest, FrameNumbersGoBeforeTheExtension)
{
    struct Row {
        const char* path;
        int frame;
        bool half;
        // The frame that keeps its own number at half rate; the others count on from it in steps
        // of two frames. With base 4, frame 10 becomes 4 + (10 - 4) / 2 = 7. The rows at full rate
        // pass 0 and get the frame number itself.
        int base;
        const char* expected;
    };
    const Row rows[] = {
        {"out/shot.png", 7, false, 0, "out/shot00007.png"},
        {"out/shot", 7, false, 0, "out/shot00007"},
        {"/tmp/a.b/shot", 7, false, 0, "/tmp/a.b/shot00007"},  // a folder's dot is not an extension
        {"clip.tar.png", 12, false, 0, "clip.tar00012.png"},
        {"half.png", 9, true, 1, "half00005.png"},  // 1 + (9 - 1) / 2
        {"half.png", 10, true, 4, "half00007.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_STREQ(QuroRenderMgr::NumberedPath(row.path, row.frame, row.half, row.base), row.expected);
    }
}

// Beside frm00001.png to frm00003.png, frm.png, frm.mov and a link to nothing named frm00005.png:
// the files an export of each range and format would replace, in frame order; a folder listed
// only once cannot miss the link.
TEST(RenderMgrNamingTest, TheExistingFilesOfARangeAreItsNumberedFramesOrTheMovie)
{
    RV_ImageIo::InitImageLoader();
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string at = folder.Path() + "/";
    for (const char* name :
         {"frm00001.png", "frm00002.png", "frm00003.png", "frm.png", "frm.mov", "frm00007.psd"})
        std::ofstream(at + name) << name;
    // The link's target does not exist, so a test that follows links would call the name free. The
    // row for frames 2 to 9 expects it in the list, so the directory entry itself has to count.
    ASSERT_EQ(symlink((at + "gone").c_str(), (at + "frm00005.png").c_str()), 0);
    // Movie formats share one number space with the image formats, so the same option field
    // carries either kind, and the lookup has to tell them apart to choose between numbered frames
    // and a single file.
    const int movie = QuroOutputFormat::QuickTime().Index();
    struct Row {
        const char* what;
        int format;
        int start;
        int end;
        bool half;
        const char* path;
        std::vector<std::string> expected;
    };
    // The plain frm.png is on disk but appears in no expected list, because an image export writes
    // only numbered names. Likewise frm00007.psd is left out for PNG 2 to 9, since the extension
    // has to match as well as the number.
    const Row rows[] = {
        {"PNG 1-3",
         RV_ImageIo::Format_PNG,
         1,
         3,
         false,
         "frm.png",
         {"frm00001.png", "frm00002.png", "frm00003.png"}},
        {"PNG 2-9",
         RV_ImageIo::Format_PNG,
         2,
         9,
         false,
         "frm.png",
         {"frm00002.png", "frm00003.png", "frm00005.png"}},
        {"PNG 4-4", RV_ImageIo::Format_PNG, 4, 4, false, "frm.png", {}},
        {"an end before the start renders the start",
         RV_ImageIo::Format_PNG,
         3,
         1,
         false,
         "frm.png",
         {"frm00003.png"}},
        {"half rate numbers 1, 2, 3 for frames 1, 3, 5",
         RV_ImageIo::Format_PNG,
         1,
         6,
         true,
         "frm.png",
         {"frm00001.png", "frm00002.png", "frm00003.png"}},
        {"JPEG frames of another name", RV_ImageIo::Format_JPEG, 1, 3, false, "frm.jpg", {}},
        {"PSD frames", RV_ImageIo::Format_PSD, 1, 9, false, "frm.psd", {"frm00007.psd"}},
        {"a movie is its one file", movie, 1, 3, false, "frm.mov", {"frm.mov"}},
        {"a movie of a new name", movie, 1, 3, false, "new.mov", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fOutputFormat = row.format;
        options.fStartFrame = row.start;
        options.fEndFrame = row.end;
        options.fHalfFrameRate = row.half;
        std::vector<std::string> found;
        for (const RV_Path& path :
             QuroRenderMgr::ExistingOutputFiles(options, RV_Path((at + row.path).c_str())))
            found.push_back(static_cast<const char*>(path));
        std::vector<std::string> expected;
        for (const std::string& name : row.expected)
            expected.push_back(at + name);
        // Comparing whole vectors also checks the order and catches a file listed twice.
        EXPECT_EQ(found, expected);
    }
}

// ---- Frame ranges ------------------------------------------------------------------------------

TEST_F(RenderMgrTest, RangesRenderTheirFramesAndNumberTheFiles)
{
    struct Row {
        const char* name;
        int start, end;
        bool half;
        std::vector<int> frames;
        std::vector<std::string> files;
    };
    // An end before the start counts as a range of one frame, the start. At half rate the layers
    // see frames 1, 3, 5, 7 and 9, while the files are numbered 1 to 5 without gaps.
    const std::vector<Row> rows = {
        {"one frame", 5, 5, false, {5}, {"f00005.png"}},
        {"end before start", 5, 3, false, {5}, {"f00005.png"}},
        {"three frames", 2, 4, false, {2, 3, 4}, {"f00002.png", "f00003.png", "f00004.png"}},
        {"half frame rate",
         1,
         10,
         true,
         {1, 3, 5, 7, 9},
         {"f00001.png", "f00002.png", "f00003.png", "f00004.png", "f00005.png"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document and layer for each row, so that the layer's list of rendered frames
        // starts empty.
        QuroDoc doc;
        doc.SetShape(kWidth, kHeight);
        PaintLayer* layer = new PaintLayer("paint", Argb(255, 200, 0, 0));
        doc.AddLayer(layer, true);
        TempFolder folder;
        UseOptions(&doc, &fTarget, row.start, row.end);
        fOptions.fHalfFrameRate = row.half;
        fOptions.fOutputPath = folder.File("f.png").c_str();
        fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
        Render();
        EXPECT_EQ(layer->fFrames, row.frames);
        // The folder's whole content is compared, so a stray or unnumbered file fails the row too.
        EXPECT_EQ(folder.Entries(), row.files);
    }
}

TEST_F(RenderMgrTest, EveryTickIsOnePassOfOneLayer)
{
    // Different pass counts, 3 and 2, show that the manager moves on to the next layer only after
    // the last pass of the one before, and that pass numbers start again at 0 for each layer.
    PaintLayer* a = Add("a", Argb(255, 255, 0, 0), 3);
    PaintLayer* b = Add("b", Argb(255, 0, 255, 0), 2);
    QuroRenderMgr mgr;
    // Five passes, five ticks that answer true; the sixth finishes the one-frame range.
    EXPECT_EQ(Render(mgr), 5);
    EXPECT_EQ(a->fPassesSeen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(b->fPassesSeen, (std::vector<int>{0, 1}));
    EXPECT_EQ(a->fPreRenders, 1) << "PreRender runs on pass 0 only";
    // One thread is reported here although fUseThreads is on by default.
    EXPECT_EQ(mgr.NumThreads(), 1);
    EXPECT_FALSE(mgr.Tick()) << "a finished range stays finished";
}

TEST_F(RenderMgrTest, ProgressAndTheDoneList)
{
    Add("a", Argb(255, 255, 0, 0));
    fOptions.fStartFrame = 3;
    fOptions.fEndFrame = 6;
    TempFolder folder;
    fOptions.fOutputPath = folder.File("p.png").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
    // One entry for each of the four frames 3 to 6. The manager writes into this array during the
    // render, so it has to outlive the ticks.
    bool done[4] = {false, false, false, false};
    QuroRenderMgr mgr;
    mgr.SetDoneList(done, 3);
    mgr.SetOptions(&fOptions);
    EXPECT_EQ(mgr.CurFrame(), 3);
    EXPECT_FLOAT_EQ(mgr.PercentDone(0), 0.0f);
    std::vector<float> seen;
    while (mgr.Tick()) {
        // Sampled only after a tick that answered true, and equal neighbours are stored once. The
        // value 1.0 is therefore not expected: the tick that ends the range answers false and
        // leaves the loop.
        if (seen.empty() || seen.back() != mgr.PercentDone(99))
            seen.push_back(mgr.PercentDone(99));
    }
    // The value is a fraction, not a percentage: four frames give steps of 1/4. Quarters are exact
    // in a float, so comparing with plain equality is sound here.
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    for (bool entry : done)
        EXPECT_TRUE(entry);
}

TEST_F(RenderMgrTest, ADocumentAheadOfTheRangeIsSetBack)
{
    PaintLayer* layer = Add("a", Argb(255, 255, 0, 0));
    // The document stands 18 frames past the start of the range. Going forward from there would
    // never reach frame 2, so the manager has to move it back before the first frame.
    fDoc.SetCurFrame(20);
    fOptions.fStartFrame = 2;
    fOptions.fEndFrame = 3;
    Render();
    EXPECT_EQ(layer->fFrames, (std::vector<int>{2, 3}));
}

// Records every frame the document sets it to.
class FrameLog : public PaintLayer {
public:
    FrameLog() : PaintLayer("log", Argb(255, 0, 0, 255)) {}
    // Logs the call and then passes it on, so the layer still moves to the frame. fSet thus holds
    // the frames that were merely stepped through as well, while the inherited fFrames holds only
    // those that were rendered.
    void SetCurFrame(int frame) override
    {
        fSet.push_back(frame);
        PaintLayer::SetCurFrame(frame);
    }
    std::vector<int> fSet;
};

// A far first frame is reached in one step when no frame depends on the ones before, and through
// every frame when one can (a layer script here, which may keep state), so that simulations and
// scripts see each of them.
TEST_F(RenderMgrTest, AFarFrameIsReachedDirectlyUnlessFramesDependOnEarlierOnes)
{
    auto* log = new FrameLog;
    fDoc.AddLayer(log, true);
    // A precondition of this half: if the plain document already counted as dependent, the direct
    // jump could not be expected.
    ASSERT_FALSE(fDoc.DependsOnEarlierFrames());
    fOptions.fStartFrame = QuroDoc::kMaxFrame;
    fOptions.fEndFrame = QuroDoc::kMaxFrame;
    // Drops whatever was logged while the layer was being added, so only the render's own calls
    // are compared.
    log->fSet.clear();
    Render();
    EXPECT_EQ(log->fSet, std::vector<int>{QuroDoc::kMaxFrame});
    EXPECT_EQ(log->fFrames, std::vector<int>{QuroDoc::kMaxFrame});

    QuroDoc stepped;
    stepped.SetShape(kWidth, kHeight);
    auto* scripted = new FrameLog;
    // Naming a script is what makes the document answer true below; the test writes no such script
    // itself.
    scripted->SetLayerScript("counts.lua");
    stepped.AddLayer(scripted, true);
    ASSERT_TRUE(stepped.DependsOnEarlierFrames());
    // Puts the document at frame 0 before the log is cleared, which fixes the first step the
    // render has to make at frame 1.
    stepped.SetCurFrame(0);
    scripted->fSet.clear();
    UseOptions(&stepped, &fTarget, 40, 41);
    Render();
    std::vector<int> every;
    // Frames 1 to 39 are set but not rendered, then 40 and 41 are set and rendered; each one is
    // set exactly once.
    for (int f = 1; f <= 41; f++)
        every.push_back(f);
    EXPECT_EQ(scripted->fSet, every);
    EXPECT_EQ(scripted->fFrames, (std::vector<int>{40, 41}));
}

// ---- What reaches the layers -------------------------------------------------------------------

TEST_F(RenderMgrTest, OnlyVisibleRenderableLayersAreRendered)
{
    PaintLayer* shown = Add("shown", Argb(255, 255, 0, 0));
    PaintLayer* hidden = Add("hidden", Argb(255, 0, 255, 0));
    hidden->SetVisible(false);
    // Zero passes leaves the manager nothing to render in a normal render. Quick render treats
    // such a layer differently and still draws it.
    PaintLayer* noPasses = Add("no passes", Argb(255, 0, 255, 0), 0);
    PaintLayer* audio = Add("audio", Argb(255, 0, 255, 0));
    audio->fType = QuroLayer::LT_AUDIO;
    PaintLayer* editOnly = Add("edit only", Argb(255, 0, 255, 0));
    editOnly->SetEditOnly(true);
    Render();
    EXPECT_EQ(shown->fFrames.size(), 1u);
    for (PaintLayer* layer : {hidden, noPasses, audio, editOnly}) {
        SCOPED_TRACE(layer->Name());
        EXPECT_TRUE(layer->fFrames.empty());
        // Skipping has to happen before PreRender, so a layer that is left out does no preparatory
        // work either.
        EXPECT_EQ(layer->fPreRenders, 0);
    }
}

TEST_F(RenderMgrTest, BackgroundOfADocumentWithoutVisibleLayers)
{
    Add("hidden", Argb(255, 255, 0, 0))->SetVisible(false);
    Render();
    // The frame is still cleared to the document's colour when no layer draws, but with alpha 0
    // even though the background colour itself has alpha 255. With a transparent background the
    // colour goes as well and the pixel is 0.
    EXPECT_EQ(PixelAt(fTarget, 3, 2), Argb(0, 10, 20, 30)) << "background colour, alpha 0";
    fOptions.fTransparentBackground = true;
    Render();
    EXPECT_EQ(PixelAt(fTarget, 3, 2), 0u);
}

TEST_F(RenderMgrTest, PngOutputWithoutBackgroundTurnsTransparent)
{
    Add("a", Argb(255, 255, 0, 0));
    TempFolder folder;
    fOptions.fOutputPath = folder.File("t.png").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
    Render();
    // The render changes the option itself, so code that reuses the record for another format
    // would carry the transparent setting over.
    EXPECT_TRUE(fOptions.fTransparentBackground) << "left set in the caller's record";

    // A full reset is needed because the first render left fTransparentBackground on, which would
    // make the last check fail whatever fPngAlpha does. The range falls back to frame 0 here.
    QuroRenderMgr::InitRenderOptions(&fOptions);
    fOptions.fDoc = &fDoc;
    fOptions.fTarget = &fTarget;
    fOptions.fOutputPath = folder.File("k.png").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
    // With this flag set the PNG output keeps the document's background; without it, as above, the
    // background is dropped.
    fOptions.fPngAlpha = true;
    Render();
    EXPECT_FALSE(fOptions.fTransparentBackground);
}

TEST_F(RenderMgrTest, BuffersAreWithheldFromTheDirectSurfaceAndPostRendered)
{
    PaintLayer* direct = Add("direct", Argb(255, 255, 0, 0));
    PaintLayer* buffered = Add("buffered", Argb(255, 0, 0, 255));
    buffered->fWantsBuffer = true;
    // Left and top are inside the rectangle, right and bottom are not: pixel (2, 1) is painted and
    // pixel (4, 3) still shows the layer below.
    buffered->SetRect(2, 1, 4, 3);
    fOptions.fDirectGraphics = new RV_Graphics();  // the manager deletes it when the range ends
    Render();
    EXPECT_EQ(direct->fSawDirectGraphics, (std::vector<bool>{true}));
    // A layer drawn into its own buffer must not be given the surface of the frame, or it would
    // paint there directly and skip the compositing step. The direct layer gets the surface and no
    // PostRender call.
    EXPECT_EQ(buffered->fSawDirectGraphics, (std::vector<bool>{false}));
    EXPECT_EQ(direct->fPostRenders, 0);
    EXPECT_EQ(buffered->fPostRenders, 1);
    // The pointer in the caller's record is cleared along with the deletion, so a second render
    // with the same record does not use a deleted object.
    EXPECT_EQ(fOptions.fDirectGraphics, nullptr);
    EXPECT_EQ(PixelAt(fTarget, 0, 0), Argb(255, 255, 0, 0));
    EXPECT_EQ(PixelAt(fTarget, 2, 1), Argb(255, 0, 0, 255)) << "the buffer lands at minus the margin";
    EXPECT_EQ(PixelAt(fTarget, 4, 3), Argb(255, 255, 0, 0));
}

TEST_F(RenderMgrTest, LayerEffectsOffDrawStraightIntoTheFrame)
{
    PaintLayer* layer = Add("a", Argb(255, 0, 0, 255));
    layer->fWantsBuffer = true;
    // This switch wins over the layer's own wish for a buffer, so there is nothing to composite
    // and PostRender is not called.
    fOptions.fLayerEffects = false;
    Render();
    EXPECT_EQ(layer->fPostRenders, 0);
    EXPECT_EQ(PixelAt(fTarget, 1, 1), Argb(255, 0, 0, 255));
}

// Every blending mode composites the buffer as its image operation does (any other value: normal).
TEST_F(RenderMgrTest, BlendingModesUseTheirImageOperations)
{
    using Op = void (*)(const RV_image*, const RV_image*, int, int, bool);
    // Pairs each mode number with the operation expected for it. The values 12 and -1 lie outside
    // the known modes on either side and have to fall back to the normal blend.
    const struct {
        int mode;
        Op op;
    } rows[] = {
        {0, RV_ImageOps::BlitAlpha},      {1, RV_ImageOps::BlitMultiply},   {2, RV_ImageOps::BlitScreen},
        {3, RV_ImageOps::BlitOverlay},    {4, RV_ImageOps::BlitAdd},        {5, RV_ImageOps::BlitDifference},
        {6, RV_ImageOps::BlitHue},        {7, RV_ImageOps::BlitSaturation}, {8, RV_ImageOps::BlitColor},
        {9, RV_ImageOps::BlitLuminosity}, {12, RV_ImageOps::BlitAlpha},     {-1, RV_ImageOps::BlitAlpha},
    };
    const uint32_t below = Argb(255, 40, 160, 220);
    // No component exceeds the alpha of 200, as premultiplied colour requires, and the components
    // all differ, so that the modes have distinct channels to work on.
    const uint32_t above = Argb(200, 180, 60, 20);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        QuroDoc doc;
        doc.SetShape(kWidth, kHeight);
        doc.AddLayer(new PaintLayer("below", below), true);
        PaintLayer* top = new PaintLayer("above", above);
        // Blending happens when a buffer is composited, so without this the mode would have
        // nothing to act on.
        top->fWantsBuffer = true;
        top->SetBlendingMode(row.mode);
        doc.AddLayer(top, true);
        fOptions.fDoc = &doc;
        Render();

        // The expected pixel comes from running the operation alone on two images of one pixel.
        // The test therefore pins which operation a mode selects and leaves the arithmetic to the
        // operation itself.
        RV_BaseImage src, dst;
        src.Initialize(1, 1, 32);
        dst.Initialize(1, 1, 32);
        *reinterpret_cast<uint32_t*>(src.Bits()) = above;
        *reinterpret_cast<uint32_t*>(dst.Bits()) = below;
        row.op(src.Image(), dst.Image(), 0, 0, true);
        EXPECT_EQ(PixelAt(fTarget, 3, 2), PixelAt(dst, 0, 0));
    }
}

// A real vector layer through the layer interface: a square of half the frame's height in the
// middle, with the small canvas (effects off) and the large one (effects and extra smoothing on).
TEST_F(RenderMgrTest, AVectorLayerRendersWhereTheViewMapsIt)
{
    for (bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects" : "no effects");
        QuroDoc doc;
        doc.SetShape(64, 40);
        doc.SetBackCol(kBackground);
        MeshLayer* layer = new MeshLayer();
        // The frame's 40 pixels of height span two units, so one unit is 20 pixels and the square
        // covers about x 22 to 42 and y 10 to 30. Pixel (24, 12) lies just inside its corner,
        // while (2, 2) and (60, 36) lie well outside.
        rendertest::AddSquare(layer, -0.5f, -0.5f, 0.5f, 0.5f, rgb_color{200, 30, 40, 255});
        doc.AddLayer(layer, true);
        RV_BaseImage target;
        target.Initialize(64, 40, 32);
        UseOptions(&doc, &target, 1, 1);
        fOptions.fShapeEffects = fOptions.fLayerEffects = effects;
        Render();
        // The margin is written into the caller's record by the render. Effects can reach past the
        // frame's edge and need the wide border; without them 2 pixels are enough.
        EXPECT_EQ(fOptions.fMargin, effects ? 256 : 2);
        // World (0, 0) is pixel (32, 20); half a unit is 10 pixels.
        EXPECT_EQ(PixelAt(target, 32, 20), Argb(255, 200, 30, 40));
        EXPECT_EQ(PixelAt(target, 24, 12), Argb(255, 200, 30, 40));
        EXPECT_EQ(PixelAt(target, 2, 2), Argb(0, 10, 20, 30));
        EXPECT_EQ(PixelAt(target, 60, 36), Argb(0, 10, 20, 30));
    }
}

// ---- Post-processing ---------------------------------------------------------------------------

TEST_F(RenderMgrTest, NtscSafeColoursKeepAlpha)
{
    PaintLayer* white = Add("white", Argb(255, 255, 255, 255));
    // A right or bottom edge of -1 reaches to the end of the frame. The three layers form vertical
    // bands over columns 0 to 2, 3 to 4 and 5 to 6.
    white->SetRect(0, 0, 3, -1);
    PaintLayer* black = Add("black", Argb(255, 0, 0, 0));
    black->SetRect(3, 0, 5, -1);
    PaintLayer* grey = Add("grey", Argb(255, 128, 1, 254));
    grey->SetRect(5, 0, -1, -1);
    fOptions.fNtscSafe = true;
    Render();
    // White gives 255 / 255 x 219 + 16 = 235 and black gives 16, the two ends of the range. Alpha
    // stays 255 and is not squeezed with the colours.
    EXPECT_EQ(PixelAt(fTarget, 0, 0), Argb(255, 235, 235, 235));
    EXPECT_EQ(PixelAt(fTarget, 4, 4), Argb(255, 16, 16, 16));
    // round(v / 255 x 219 + 16): 128 -> 125.93 -> 126, 1 -> 16.86 -> 17, 254 -> 234.14 -> 234.
    EXPECT_EQ(PixelAt(fTarget, 6, 2), Argb(255, 126, 17, 234));
}

TEST_F(RenderMgrTest, NoiseGrainOffsetsTheThreeColoursAlike)
{
    const int grain = 10;
    // The components keep well clear of 0 and 255, so an offset of a few levels is never clamped
    // and the same difference can be read back from all three.
    Add("grey", Argb(255, 100, 120, 140));
    fDoc.SetNoiseGrain(grain);
    Render();
    bool varied = false;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const uint32_t p = PixelAt(fTarget, x, y);
            // In the 32-bit value alpha is the lowest byte, followed by red, green and blue. Red
            // less its painted 100 gives the pixel's offset, which green and blue then have to
            // repeat.
            const int d = int((p >> 8) & 0xFF) - 100;
            // A grain of 10 allows offsets from -5 to 4, ten values in all, because the upper end
            // is 10 - 1 - 5.
            EXPECT_GE(d, -(grain / 2));
            EXPECT_LE(d, grain - 1 - grain / 2);
            EXPECT_EQ(int((p >> 16) & 0xFF) - 120, d);
            EXPECT_EQ(int(p >> 24) - 140, d);
            EXPECT_EQ(p & 0xFF, 255u);
            varied |= d != 0;
        }
    }
    // Without this check a render that adds no grain at all would pass, since an offset of 0 lies
    // within the limits.
    EXPECT_TRUE(varied);
}

TEST_F(RenderMgrTest, TransparentFramesAreUnpremultiplied)
{
    // A premultiplied colour at about half alpha, where the stored and the straight components
    // clearly differ.
    Add("half", Argb(128, 64, 32, 0));
    fOptions.fTransparentBackground = true;
    Render();
    const uint32_t p = PixelAt(fTarget, 2, 2);
    EXPECT_EQ(p & 0xFF, 128u);
    // The straight value would be 64 x 255 / 128 = 127.5, so the expected number is taken from the
    // table, which settles the rounding.
    EXPECT_EQ(int((p >> 8) & 0xFF), int(RV_ImageOps::gAlphaBlack[128][64]));
}

// The bench's 1080p frame of 200 outlined stars into a PNG file, its colour made straight by the
// writer: the file decodes to the pixels the zlib writer wrote from the frame made straight in
// memory first (level 4, no row filter: the frame is flat). The writer deflates at its fastest
// level, which may cost a few percent of bytes against zlib's level 4, never more than 5 %.
TEST_F(RenderMgrTest, TheStarFrameWritesWithinFivePercentOfZlibToTheSamePixels)
{
    TempFolder folder;
    std::string why;
    std::unique_ptr<QuroDoc> scene = rendertest::GeneratedScene(
        folder.File("stars.vlmr"), {"--stars", "--shapes", "200", "--frames", "1", "--size", "1920x1080"},
        &why);
    // A null scene means the generator could not be used; the reason it gave becomes the skip
    // message.
    if (!scene)
        GTEST_SKIP() << why;
    QuroDoc& doc = *scene;
    int width = 0, height = 0;
    doc.GetShape(&width, &height);
    RV_BaseImage frame;
    ASSERT_EQ(frame.Initialize(width, height, 32), 0);

    UseOptions(&doc, &frame, 1, 1);
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
    fOptions.fOutputPath = folder.File("ours.png").c_str();
    Render();
    // Resets the record, above all the output path: with a path the writer makes the colour
    // straight while writing, and only a render without one leaves straight pixels in the frame
    // for the reference file.
    UseOptions(&doc, &frame, 1, 1);
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;  // no path: made straight in memory
    Render();

    const std::string ours = folder.File("ours00001.png");
    const std::string zlib = folder.File("zlib.png");
    // Has to follow the second render directly, as it reads the pixels which that render left in
    // the frame.
    ASSERT_TRUE(imageio_test::WritePngThroughZlib(zlib.c_str(), *frame.Image(), PNG_FILTER_NONE, 4));

    imageio_test::Rgba a, b;
    ASSERT_TRUE(imageio_test::DecodeReferencePng(ours, &a));
    ASSERT_TRUE(imageio_test::DecodeReferencePng(zlib, &b));
    // Compared as a plain truth value, so a failure does not print two 1920 by 1080 pixel arrays.
    EXPECT_TRUE(a.pixels == b.pixels);
    // The ratio is cross-multiplied to stay in whole numbers: against a zlib file of 1,000,000
    // bytes, up to 1,050,000 are accepted.
    EXPECT_LE(std::filesystem::file_size(ours) * 100, std::filesystem::file_size(zlib) * 105);
}

// ---- Stereo --------------------------------------------------------------------------------------

TEST_F(RenderMgrTest, StereoViewsCombine)
{
    const uint32_t red = Argb(255, 255, 0, 0);
    const uint32_t blue = Argb(255, 0, 0, 255);
    struct Row {
        QuroStereoMode mode;
        uint32_t left, right;
    };
    // For the anaglyph, view 1 supplies the red and view 2 the blue, and neither has any green, so
    // the result is magenta. The other two modes put one view in each half, so the pixels tested
    // at x 1 and x 6 fall in different views.
    const Row rows[] = {
        {STEREO_ANAGLYPH, Argb(255, 255, 0, 255), Argb(255, 255, 0, 255)},  // magenta everywhere
        {STEREO_SIDE_BY_SIDE, red, blue},                                   // view 1 left
        {STEREO_CROSS_EYED, blue, red},                                     // view 2 left
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        QuroDoc doc;
        doc.SetShape(8, 4);
        doc.SetAllow3D(true);
        doc.SetStereoMode(row.mode);
        doc.SetStereoSeparation(0.1f);
        PaintLayer* layer = new PaintLayer("eyes", red);
        // The layer paints red in the first view and blue in the second, which makes each view
        // recognisable in the combined frame.
        layer->fSecondViewColour = blue;
        doc.AddLayer(layer, true);
        RV_BaseImage target;
        target.Initialize(8, 4, 32);
        UseOptions(&doc, &target, 1, 1);
        Render();
        EXPECT_EQ(layer->fFrames.size(), 2u) << "one render per view";
        EXPECT_EQ(PixelAt(target, 1, 1), row.left);
        EXPECT_EQ(PixelAt(target, 6, 2), row.right);
        // The current view is state of the document and changes during the render. It has to be
        // reset, or later work on the document would still see it as one eye's view.
        EXPECT_EQ(doc.CurrentStereoView(), STEREO_VIEW_NONE);
    }
}

// ---- Quick render ------------------------------------------------------------------------------

TEST_F(RenderMgrTest, QuickRenderDrawsEachLayerOnceWithTheQuickQuality)
{
    PaintLayer* a = Add("a", Argb(255, 255, 0, 0), 3);
    // Zero passes would exclude this layer from a normal render, but quick render does not go by
    // passes: it draws both layers once, whether they ask for three passes or none.
    PaintLayer* b = Add("b", Argb(255, 255, 0, 0), 0);
    // The quality flags are global to the process, so the test puts them back for the tests that
    // run after it.
    const int saved = QuroGlobals::QualityFlags;
    QuroGlobals::QualityFlags = 6;
    fOptions.fQuickRender = true;
    fOptions.fShapeEffects = fOptions.fLayerEffects = false;
    Render();
    EXPECT_EQ(a->fDrawModes, (std::vector<int>{4}));
    EXPECT_EQ(b->fDrawModes, (std::vector<int>{4}));
    // Shows that the draw call replaced the normal render path and did not run in addition to it.
    EXPECT_TRUE(a->fFrames.empty());
    // The quick quality is in force only while the layer draws: the flags are 6 before the render,
    // 1516 seen from inside the draw call, and 6 again afterwards.
    EXPECT_EQ(a->fQualityDuringDraw, 1516);
    EXPECT_EQ(QuroGlobals::QualityFlags, 6);
    QuroGlobals::QualityFlags = saved;
}

// ---- Refused output ----------------------------------------------------------------------------

TEST_F(RenderMgrTest, MovieFormatsWithoutAWriterAreRefusedWithAMessage)
{
    PaintLayer* layer = Add("a", Argb(255, 255, 0, 0));
    struct Row {
        const char* name;
        int format;
        const char* message;
    };
    // A number past the image formats is taken for a movie, which needs a writer that the options
    // do not have; a negative one matches no format at all. Each gets its own message.
    const Row rows[] = {
        {"movie format index", 99, "Movie output needs an open movie writer"},
        {"negative format", -2, "Unknown output format"},
    };
    TempFolder folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuroRenderMgr::InitRenderOptions(&fOptions);
        fOptions.fDoc = &fDoc;
        fOptions.fTarget = &fTarget;
        fOptions.fOutputPath = folder.File("m.mov").c_str();
        fOptions.fOutputFormat = row.format;
        QuroRenderMgr mgr;
        mgr.SetOptions(&fOptions);
        // The refusal comes on the first tick, before any layer is rendered and before a file is
        // created, as the two checks at the end of the loop confirm.
        EXPECT_FALSE(mgr.Tick());
        EXPECT_NE(std::string(mgr.ErrorMessage()).find(row.message), std::string::npos) << mgr.ErrorMessage();
        EXPECT_TRUE(layer->fFrames.empty());
        EXPECT_TRUE(folder.Entries().empty());
    }
}

// Every finished frame goes to the movie writer, in order, and no image file is written.
TEST_F(RenderMgrTest, EveryFrameGoesToTheMovieWriter)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    Add("a", Argb(255, 200, 40, 10));
    TempFolder folder;
    const std::string path = folder.File("m.mov");
    // A lossless codec lets the colour be compared exactly at the end. The settings are kept by
    // the class, not by this one writer, so they are set before Open and replaced after Close.
    QTWriter::KeepSettings(QTCompression{0x706E6720, 24, 3});  // 'png ': lossless
    RV_MovieWriter writer;
    ASSERT_EQ(writer.Open(path.c_str(), 10.0f, 3, &fTarget, 0, nullptr, true), 0);
    UseOptions(&fDoc, &fTarget, 2, 4);
    fOptions.fOutputPath = path.c_str();
    // The writer in the options is what sends frames to the movie. The output format stays at its
    // default of 0 and no numbered image appears in the folder.
    fOptions.fMovieWriter = &writer;
    QuroRenderMgr mgr;
    mgr.SetOptions(&fOptions);
    Render(mgr);
    EXPECT_STREQ(mgr.ErrorMessage(), "");
    // The movie has to be closed before the reader opens it, so that the file is complete.
    writer.Close();
    QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"m.mov"});

    RV_MovieReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    // The range 2 to 4 gives three movie frames; the movie does not pad for the missing frame 1.
    EXPECT_EQ(reader.GetNumFrames(), 3);
    EXPECT_EQ(reader.GetWidth(), kWidth);
    RV_BaseImage frame;
    ASSERT_EQ(frame.Initialize(kWidth, kHeight, 32), 0);
    reader.ReadFrame(2, const_cast<RV_image*>(frame.Image()));
    const uint8_t* p = frame.PixelPtr(1, 1);
    // The bytes in memory run alpha, red, green, blue. Alpha is left out of the comparison by
    // putting 255 on both sides.
    EXPECT_EQ(Argb(255, p[1], p[2], p[3]), Argb(255, 200, 40, 10));
}

TEST_F(RenderMgrTest, TickWithoutOptionsOrTargetDoesNothing)
{
    QuroRenderMgr idle;
    EXPECT_FALSE(idle.Tick());
    EXPECT_EQ(idle.CurFrame(), 0);
    // Options without a target differ from no options at all: both make Tick answer false, but
    // here the manager also has to say why.
    fOptions.fTarget = nullptr;
    QuroRenderMgr mgr;
    mgr.SetOptions(&fOptions);
    EXPECT_FALSE(mgr.Tick());
    EXPECT_STRNE(mgr.ErrorMessage(), "");
}

// ---- Layered PSD -------------------------------------------------------------------------------

class RenderMgrPsdTest : public RenderMgrTest, public ::testing::WithParamInterface<bool> {};

// With layer effects on (every layer in a buffer) and off (no buffers), every rendered layer gets a
// record with its name, blend key and opacity, and its own pixels; the file reads back through our
// reader and through psd-tools.
TEST_P(RenderMgrPsdTest, EveryRenderedLayerBecomesAPsdLayer)
{
    const bool layerEffects = GetParam();
    const struct {
        const char* name;
        int mode;
        float opacity;
        uint32_t colour;
        const char* key;
        // The opacity as a rounded byte: 0.5 x 255 = 127.5 gives 128, 0.25 x 255 = 63.75 gives 64,
        // and 0.998 x 255 = 254.49 gives 254, which keeps a nearly opaque layer apart from a fully
        // opaque one.
        int opacityByte;
    } layers[] = {
        {"Sky", QuroLayer::BM_NORMAL, 1.0f, Argb(255, 0, 0, 255), "norm", 255},
        {"Shade", QuroLayer::BM_MULTIPLY, 0.5f, Argb(255, 255, 0, 0), "mul ", 128},
        {"Glow", QuroLayer::BM_ADD, 0.25f, Argb(255, 0, 255, 0), "lddg", 64},
        {"Tint", QuroLayer::BM_LUMINOSITY, 0.998f, Argb(255, 9, 9, 9), "lum ", 254},
    };
    std::vector<PaintLayer*> painted;
    for (const auto& l : layers) {
        PaintLayer* layer = Add(l.name, l.colour);
        layer->SetBlendingMode(l.mode);
        layer->fAlpha.SetValue(0, l.opacity);
        // Set for every layer in both runs, so it is the fLayerEffects option alone that decides
        // whether buffers are used.
        layer->fWantsBuffer = true;
        painted.push_back(layer);
    }
    painted[1]->SetRect(1, 1, 3, 3);
    // This layer and the next two are left out for three different reasons: hidden, audio, and no
    // passes. The count of four layers read back shows that none of them leaves an empty record.
    Add("Muted", Argb(255, 1, 2, 3))->SetVisible(false);
    Add("Sound", Argb(255, 1, 2, 3))->fType = QuroLayer::LT_AUDIO;
    Add("No passes", Argb(255, 1, 2, 3), 0);

    TempFolder folder;
    fOptions.fLayerEffects = layerEffects;
    fOptions.fOutputPath = folder.File("layers.psd").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PSD;
    fOptions.fStartFrame = fOptions.fEndFrame = 3;
    Render();
    // The writer belongs to the render, and its pointer is gone from the caller's record once the
    // range has ended.
    EXPECT_EQ(fOptions.fPsdWriter, nullptr);
    EXPECT_TRUE(fOptions.fTransparentBackground);
    ASSERT_EQ(folder.Entries(), (std::vector<std::string>{"layers00003.psd"}));
    const std::string path = folder.File("layers00003.psd");

    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0) << reader.ErrorMessage();
    ASSERT_EQ(reader.NumLayers(), 4);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(layers[i].name);
        EXPECT_STREQ(reader.LayerName(i), layers[i].name);
        EXPECT_STREQ(reader.LayerBlendMode(i), layers[i].key);
        // The reader reports opacity on a scale up to 256, rounded down: byte 255 reads as 256,
        // while 128 reads as 128 and 254 as 254.
        EXPECT_EQ(reader.LayerOpacity(i), layers[i].opacityByte * 256 / 255);
        RV_BaseImage image;
        ASSERT_EQ(reader.ReadLayer(i, &image), 0);
        // Layers read back at the size of the whole frame, even the one that paints only a small
        // rectangle, so frame coordinates can be used for the pixels.
        ASSERT_EQ(image.Width(), kWidth);
        ASSERT_EQ(image.Height(), kHeight);
        // Only a fully opaque layer keeps its painted colour unchanged; the others have their
        // opacity worked into the alpha.
        if (layers[i].opacityByte == 255) {
            EXPECT_EQ(PixelAt(image, 1, 1), layers[i].colour);
        }
    }
    RV_BaseImage shade;
    ASSERT_EQ(reader.ReadLayer(1, &shade), 0);
    EXPECT_EQ(PixelAt(shade, 0, 0) & 0xFF, 0u) << "outside the layer's rectangle it is transparent";
    EXPECT_EQ(PixelAt(shade, 2, 2) & 0xFF, 128u) << "inside, the opacity in the alpha";

    // Placed after the checks with our own reader, so those have run even where the second opinion
    // is not available.
    if (!psd_test::PsdToolsAvailable())
        GTEST_SKIP() << "python3-psd-tools is not installed";
    psd_test::ToolListing listing;
    std::string error;
    ASSERT_TRUE(psd_test::RunPsdTools(path, &listing, &error)) << error;
    EXPECT_EQ(listing.width, kWidth);
    EXPECT_EQ(listing.height, kHeight);
    EXPECT_EQ(listing.depth, 8);
    EXPECT_EQ(listing.mode, 3);
    ASSERT_EQ(listing.layers.size(), 4u);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(layers[i].name);
        EXPECT_EQ(listing.layers[i].name, layers[i].name);
        EXPECT_EQ(listing.layers[i].key, layers[i].key);
        // The tool lists the byte stored in the file, so there is no scaling to 256 as with our
        // reader.
        EXPECT_EQ(listing.layers[i].opacity, layers[i].opacityByte);
        // Three colour planes and one for the transparency, which every record has to carry,
        // buffered or not.
        EXPECT_EQ(listing.layers[i].planes.size(), 4u);
        for (const auto& plane : listing.layers[i].planes)
            EXPECT_NE(plane.crc, -1) << "every plane decodes";
    }
}

INSTANTIATE_TEST_SUITE_P(LayerEffects, RenderMgrPsdTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The returned text becomes the last part of the test's name, so a
                             // failure tells which setting of layer effects it belongs to.
                             return info.param ? std::string("On") : std::string("Off");
                         });

TEST_F(RenderMgrTest, PsdFramesRenderOnceAndKeepTheDocumentsStereo)
{
    fDoc.SetAllow3D(true);
    fDoc.SetStereoMode(STEREO_ANAGLYPH);
    fDoc.SetStereoSeparation(0.2f);
    PaintLayer* layer = Add("a", Argb(255, 255, 0, 0));
    TempFolder folder;
    fOptions.fOutputPath = folder.File("s.psd").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PSD;
    Render();
    // In stereo the same document would be rendered once per view, giving two entries. A PSD frame
    // holds one set of layers, so stereo is suspended for the render, and the checks below make
    // sure the document gets its mode and separation back.
    EXPECT_EQ(layer->fFrames.size(), 1u);
    EXPECT_EQ(fDoc.StereoMode(), STEREO_ANAGLYPH);
    EXPECT_FLOAT_EQ(fDoc.StereoSeparation(), 0.2f);
}

// The merged image, what viewers and file managers show of the file, is the frame as the PNG
// output with its background shows it: ImageMagick reads it within 3 levels.
TEST_F(RenderMgrTest, ThePsdMergedImageIsTheFrame)
{
    if (!testtools::HaveTool("convert") || !testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    Add("Red", Argb(255, 200, 30, 40));
    PaintLayer* half = Add("Half", Argb(255, 20, 220, 90));
    half->SetRect(1, 1, 5, 4);
    half->fAlpha.SetValue(0, 0.5f);
    PaintLayer* corner = Add("Corner", Argb(255, 250, 250, 10));
    corner->SetRect(4, 0, 7, 2);
    TempFolder folder;
    fOptions.fOutputPath = folder.File("frame.psd").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PSD;
    Render();
    // The PSD render switches the transparent background on in the record, so it is reset before
    // the PNG render, which has to show the background.
    UseOptions(&fDoc, &fTarget, 1, 1);
    fOptions.fOutputPath = folder.File("frame.png").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
    // Keeps the document's background in the PNG; without it the PNG would be transparent and
    // could not stand for what the merged image shows.
    fOptions.fPngAlpha = true;
    Render();
    const std::string psd = folder.File("frame00001.psd");
    const std::string png = folder.File("frame00001.png");
    ASSERT_TRUE(TempFolder::Exists(psd));
    ASSERT_TRUE(TempFolder::Exists(png));
    const std::string merged = folder.File("merged.png");
    // The index [0] picks the merged image out of the file; the layers follow it as further
    // images.
    const testtools::ToolResult convert = testtools::RunTool({"convert", psd + "[0]", merged});
    ASSERT_EQ(convert.status, 0) << convert.out;
    // compare exits 1 when pixels differ; AE counts the pixels more than 3 levels apart.
    const testtools::ToolResult compare = testtools::RunTool(
        {"compare", "-metric", "AE", "-fuzz", "1.2%", "-alpha", "off", merged, png, "null:"});
    EXPECT_EQ(compare.out, "0") << compare.status;
}

// A picture shown at its own size lands pixel for pixel, with either sampling: the dots one pixel in
// from the corners stay where ImageMagick drew them, and no edge blurs.
TEST_F(RenderMgrTest, AnImageAtItsOwnSizeRendersPixelForPixel)
{
    if (!testtools::HaveTool("convert") || !testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    constexpr int kW = 200, kH = 150;
    TempFolder folder;
    const std::string dots = folder.File("dots.png");
    const testtools::ToolResult made =
        testtools::RunTool({"convert", "-size", "200x150", "xc:white", "-fill", "red", "-draw", "point 10,10",
                            "-fill", "blue", "-draw", "point 189,139", "-fill", "lime", "-draw",
                            "rectangle 60,40 139,109", "-depth", "8", "PNG32:" + dots});
    ASSERT_EQ(made.status, 0) << made.out;
    // Replaces the fixture's small frame; document and target have to match the picture's 200 by
    // 150, or it would not be shown at its own size.
    fDoc.SetShape(kW, kH);
    fTarget.Initialize(kW, kH, 32);
    auto* layer = new ImageLayer();
    fDoc.AddLayer(layer, true);
    ASSERT_EQ(layer->SetSourceImage(dots.c_str()), 0);
    for (int sampling : {0, 1}) {
        SCOPED_TRACE(sampling ? "bilinear" : "nearest");
        layer->SetSamplingMode(sampling);
        UseOptions(&fDoc, &fTarget, 1, 1);
        // With antialiasing off, any blur found below comes from the image sampling itself.
        fOptions.fAntialias = false;
        const std::string out = folder.File(sampling ? "bilinear.png" : "nearest.png");
        fOptions.fOutputPath = out.c_str();
        fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
        Render();
        const std::string frame = folder.File(sampling ? "bilinear00001.png" : "nearest00001.png");
        ASSERT_TRUE(TempFolder::Exists(frame));
        // There is no tolerance here, unlike in the merged image test: a shift or blur of any
        // amount changes pixels at the dots or at the rectangle's edges and gives a count above 0.
        const testtools::ToolResult compare =
            testtools::RunTool({"compare", "-metric", "AE", "-alpha", "off", frame, dots, "null:"});
        EXPECT_EQ(compare.out, "0") << compare.status;
    }
}

// A PSD file that cannot be made is a failed output: the render stops before the frame, with why.
TEST_F(RenderMgrTest, APsdFileThatCannotBeMadeStopsTheRender)
{
    PaintLayer* layer = Add("a", Argb(255, 255, 0, 0));
    fOptions.fOutputPath = "/nonexistent-folder/x.psd";
    fOptions.fOutputFormat = RV_ImageIo::Format_PSD;
    // Three frames are asked for, so the test would notice a manager that reports the first
    // failure and then goes on to the next frame.
    fOptions.fEndFrame = 3;
    QuroRenderMgr mgr;
    Render(mgr);
    EXPECT_EQ(layer->fFrames.size(), 0u);
    EXPECT_TRUE(mgr.SaveFailed());
    // The message names the numbered file of the frame that failed, x00001.psd, and not the path
    // as given in the options, and adds the cause.
    EXPECT_STREQ(
        mgr.ErrorMessage(),
        "Output could not be written: /nonexistent-folder/x00001.psd (the folder /nonexistent-folder "
        "does not exist)");
    // The failure is final: ticking again does not retry the file or move on to another frame.
    EXPECT_FALSE(mgr.Tick());
}

}  // namespace
