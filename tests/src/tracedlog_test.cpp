// The Trace Image dialog on the headless backend: the working picture's size, the controls of the
// three modes, black and white with fattening, colour masks, the swizzle for the built-in tracer,
// finding and running the external program (a stand-in script that records its arguments), and
// the traced vector layer of a black disc with the built-in tracer and with Debian's potrace.
#include "src/tracedlog.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_slider.h"
#include "src/quro_messagecodes.h"
#include "tests/common/run_tool.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/trace_disc.h"
#include "tests/src/velmora_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// On a little-endian machine these words lie in memory as the bytes alpha, red, green, blue, the
// order the swizzle test lists. Comparing a whole word therefore checks alpha as well as colour:
// kBlack is opaque black, not zero.
constexpr uint32_t kWhite = 0xFFFFFFFFu;  // pixel words: b << 24 | g << 16 | r << 8 | a
constexpr uint32_t kBlack = 0x000000FFu;

// The casts come before the shifts because a uint8_t is promoted to int, and a blue of 128 or more
// shifted by 24 would not fit a signed int. Word(200, 30, 30, 255) gives 0x1E1EC8FF.
uint32_t Word(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(b) << 24 | uint32_t(g) << 16 | uint32_t(r) << 8 | a;
}

// Goes through RowPtr, so rows may be padded, and then indexes whole 4-byte pixels. The image has
// to be 32 bits deep, and x and y have to lie inside it, as nothing is checked here.
uint32_t PixelAt(const RV_BaseImage& image, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(image.RowPtr(y))[x];
}

// A picture drawn by a function of the pixel position.
bool Draw(RV_BaseImage* picture, int width, int height, const std::function<uint32_t(int, int)>& colour)
{
    // Initialize answers 0 on success. A failure is passed on as false, so that the calling test
    // stops at its ASSERT_TRUE before it reads rows that do not exist.
    if (picture->Initialize(width, height, 32) != 0)
        return false;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture->RowPtr(y));
        for (int x = 0; x < width; ++x)
            row[x] = colour(x, y);
    }
    return true;
}

void WriteScript(const std::string& path, const std::string& body)
{
    // The temporary stream is destroyed at the end of this statement, so the script is written out
    // and closed before it is run. Linux refuses to execute a file that is still open for writing.
    // An existing script of the same name is replaced.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

std::vector<std::string> TraceLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Fixture that drives the dialog without a modal loop. A test draws a picture, AddImage turns it
// into a selected layer, Open builds the dialog on it, Choose and Slide act as the user's clicks,
// Accept stores the settings and traces, and Traced finds the resulting layer by name. PATH,
// TMPDIR and the dialog's static settings belong to the whole process, so TearDown puts them back
// for the next test.
class TraceDlogTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // A fatal failure or a skip inside the base SetUp only returns from that function, so it
        // has to be tested for here before the window is opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        const char* path = getenv("PATH");
        // Copied into a string because the pointer from getenv may not outlive a later setenv, and
        // several tests change PATH.
        fSavedPath = path ? path : "";
        const char* tmp = getenv("TMPDIR");
        // Tells an unset TMPDIR from an empty one: TearDown removes the variable in the first case
        // and sets it to the empty string in the second.
        fHadTmp = tmp != nullptr;
        fSavedTmp = tmp ? tmp : "";
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->Doc(), nullptr);
    }
    void TearDown() override
    {
        // The dialog was built on the document and the window, so it goes before the base class's
        // TearDown.
        fDialog.reset();
        setenv("PATH", fSavedPath.c_str(), 1);
        if (fHadTmp)
            setenv("TMPDIR", fSavedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // UpdateData(true) writes the controls into these statics, where the next dialog picks
        // them up. Without the reset, a test that ends in colour mode would change what a later
        // test sees on opening, such as the threshold of 128 expected in black and white.
        TraceDlog::gTraceMode = 0;
        TraceDlog::gOutlines = true;
        TraceDlog::gThreshold = 128;
        TraceDlog::gNoiseReduction = 0;
        TraceDlog::gMinMax = 0;
        AppWindowTest::TearDown();
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }

    // An image layer showing the picture, selected.
    ImageLayer* AddImage(const RV_BaseImage& picture, const char* name = "picture")
    {
        const std::string png = fFolder.File(std::string(name) + ".png");
        // SaveImage takes a pointer to a non-const image, hence the cast.
        if (RV_ImageIo::SaveImage(png.c_str(), const_cast<RV_BaseImage*>(&picture), RV_ImageIo::Format_PNG,
                                  100) != 0)
            return nullptr;
        auto* layer = new ImageLayer();
        Doc()->AddLayer(layer, true);
        Doc()->SetSelLayer(layer);
        if (layer->SetSourceImage(png.c_str()) != 0)
            return nullptr;
        layer->SetName(name);
        return layer;
    }
    // The dialog on the layer, opened as a modal run opens it.
    TraceDlog* Open(ImageLayer* layer)
    {
        fDialog = std::make_unique<TraceDlog>(Doc(), layer, fWnd);
        fDialog->UpdateData(false);
        return fDialog.get();
    }
    void Choose(RV_RadioButton* mode)
    {
        // The button is set first and the message sent by hand afterwards, so that the dialog
        // finds the new mode when it handles the message and sets that mode's sliders, caption and
        // enabled controls.
        mode->SetValue(true);
        fDialog->SendMessage(TraceDlog::kModeChosen);
    }
    void Slide(RV_Slider* slider, int value)
    {
        // As with the modes, the value has to be in place before the message, because the handler
        // updates the caption and the working picture from it.
        slider->SetValue(value);
        fDialog->SendMessage(TraceDlog::kSliderMoved);
    }
    // OK: the settings are stored and the picture traced.
    void Accept()
    {
        // The settings go into the statics before the dialog ends, since it is OnEndDialog that
        // does the tracing.
        fDialog->UpdateData(true);
        fDialog->OnEndDialog(MSG_OK);
    }
    // Returns the first vector layer with exactly this name, or null. The type test comes first
    // and is what makes the cast to MeshLayer valid. As the first match wins, loops that trace
    // repeatedly have to vary the name, or they would look at the previous round's layer.
    MeshLayer* Traced(const char* name) const
    {
        for (int i = 0; i < Doc()->CountLayers(); ++i) {
            QuroLayer* layer = Doc()->Layer(i);
            if (layer->LayerType() == QuroLayer::LT_VECTOR && std::string(layer->Name()) == name)
                return static_cast<MeshLayer*>(layer);
        }
        return nullptr;
    }
    ImageLayer* AddDisc()
    {
        RV_BaseImage picture;
        // The disc's size and position come from the shared helper's defaults, so that the picture
        // and the later check of points on the disc's edge can agree on one geometry.
        const Disc d;
        if (!Draw(&picture, d.width, d.height,
                  [&](int x, int y) { return d.Inside(x, y) ? kBlack : kWhite; }))
            return nullptr;
        return AddImage(picture, "disc");
    }

    TestQuroWnd* fWnd = nullptr;
    std::unique_ptr<TraceDlog> fDialog;
    std::string fSavedPath;
    std::string fSavedTmp;
    bool fHadTmp = false;
};

}  // namespace

TEST_F(TraceDlogTest, LargePicturesAreWorkedAtMostFourHundredPixelsASide)
{
    struct Case {
        int width, height, workWidth, workHeight;
    };
    // The longer side is brought down to 400 and the other follows in proportion: 300 x 900 is
    // scaled by 400/900, and 133.3 becomes 133. A side of exactly 400 is left alone, and a small
    // picture is not enlarged.
    const Case cases[] = {
        {800, 600, 400, 300}, {300, 900, 133, 400}, {400, 400, 400, 400}, {120, 50, 120, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RV_BaseImage picture;
        // Red follows x and green follows y, so neighbouring pixels differ and the corner
        // comparison below would notice a picture shifted by one pixel.
        ASSERT_TRUE(
            Draw(&picture, c.width, c.height, [](int x, int y) { return Word(x & 255, y & 255, 7, 255); }));
        ImageLayer* layer =
            AddImage(picture, ("p" + std::to_string(c.width) + "x" + std::to_string(c.height)).c_str());
        ASSERT_NE(layer, nullptr);
        TraceDlog* dialog = Open(layer);
        EXPECT_EQ(dialog->SourceImage().Width(), c.workWidth);
        EXPECT_EQ(dialog->SourceImage().Height(), c.workHeight);
        EXPECT_EQ(dialog->WorkImage().Width(), c.workWidth);
        EXPECT_EQ(dialog->WorkImage().Height(), c.workHeight);
        // True for the last two cases only. A scaled picture has mixed pixels, so there is no
        // source pixel to compare it with exactly.
        if (c.workWidth == c.width) {
            // Kept at full size: a plain copy.
            EXPECT_EQ(PixelAt(dialog->SourceImage(), c.width - 1, c.height - 1),
                      PixelAt(picture, c.width - 1, c.height - 1));
        }
    }
}

TEST_F(TraceDlogTest, ModesSetTheirDefaultsAndTheCaption)
{
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, 40, 30, [](int x, int) { return x < 20 ? kBlack : kWhite; }));
    // The statics still hold their initial values here, so the dialog opens in black and white
    // with threshold 128. Fattening belongs to this mode and outlines belong to colour mode, and
    // the enabled states show that.
    TraceDlog* dialog = Open(AddImage(picture));
    EXPECT_TRUE(dialog->BWRadio()->Value());
    EXPECT_STREQ(dialog->Label()->Value(), "Threshold:");
    EXPECT_EQ(dialog->ThresholdSlider()->Value(), 128);
    EXPECT_TRUE(dialog->FattenSlider()->IsEnabled());
    EXPECT_FALSE(dialog->OutlinesCheck()->IsEnabled());

    Choose(dialog->ColorRadio());
    EXPECT_STREQ(dialog->Label()->Value(), "Number of colors: 7");
    // In colour mode the threshold slider chooses the number of colours, from 4 at value 0 to 10
    // at value 255. The values used in these tests fit 4 plus the rounded value * 6 / 255: 40
    // gives 5, 128 gives 7 and 200 gives 9.
    EXPECT_EQ(dialog->NumColors(), 7);
    EXPECT_EQ(dialog->DetailSlider()->Value(), 2);
    EXPECT_FALSE(dialog->FattenSlider()->IsEnabled());
    EXPECT_TRUE(dialog->OutlinesCheck()->IsEnabled());
    Slide(dialog->ThresholdSlider(), 0);
    EXPECT_STREQ(dialog->Label()->Value(), "Number of colors: 4");
    EXPECT_EQ(dialog->NumColors(), 4);
    Slide(dialog->ThresholdSlider(), 255);
    EXPECT_STREQ(dialog->Label()->Value(), "Number of colors: 10");

    Choose(dialog->EdgesRadio());
    EXPECT_STREQ(dialog->Label()->Value(), "Threshold:");
    // Edge mode has its own threshold, and it locks the detail slider at 0. The detail of 2 left
    // by colour mode must not stay behind the disabled control.
    EXPECT_EQ(dialog->ThresholdSlider()->Value(), 216);
    EXPECT_EQ(dialog->DetailSlider()->Value(), 0);
    EXPECT_FALSE(dialog->DetailSlider()->IsEnabled());
    EXPECT_FALSE(dialog->FattenSlider()->IsEnabled());

    // Going back must replace the 216 of edge mode by 128 and unlock the detail slider, so each
    // choice of a mode sets its defaults afresh.
    Choose(dialog->BWRadio());
    EXPECT_EQ(dialog->ThresholdSlider()->Value(), 128);
    EXPECT_EQ(dialog->DetailSlider()->Value(), 0);
    EXPECT_TRUE(dialog->DetailSlider()->IsEnabled());
}

TEST_F(TraceDlogTest, StoredSettingsWinOverTheModeDefaultsWhenReopened)
{
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, 20, 20, [](int, int) { return kWhite; }));
    ImageLayer* layer = AddImage(picture);
    TraceDlog* dialog = Open(layer);
    Choose(dialog->ColorRadio());
    // Neither 200 nor the cleared outlines box is a default. They can only reappear if opening the
    // dialog restores the stored values without applying the mode's defaults over them.
    Slide(dialog->ThresholdSlider(), 200);
    dialog->OutlinesCheck()->SetValue(false);
    dialog->UpdateData(true);
    EXPECT_EQ(TraceDlog::gTraceMode, 1);
    EXPECT_EQ(TraceDlog::gThreshold, 200);

    // This destroys the first dialog, so whatever the second one shows has come through the static
    // settings.
    dialog = Open(layer);
    EXPECT_TRUE(dialog->ColorRadio()->Value());
    EXPECT_FALSE(dialog->BWRadio()->Value());
    EXPECT_EQ(dialog->ThresholdSlider()->Value(), 200);
    EXPECT_EQ(dialog->DetailSlider()->Value(), 2);
    EXPECT_FALSE(dialog->OutlinesCheck()->Value());
    EXPECT_STREQ(dialog->Label()->Value(), "Number of colors: 9");
}

TEST_F(TraceDlogTest, FattenWidensAOnePixelLineByTwoOnEachSide)
{
    RV_BaseImage picture;
    // The line is at x = 10, so fattening by 2 has to blacken x = 8 to 12 and nothing else.
    ASSERT_TRUE(Draw(&picture, 21, 9, [](int x, int) { return x == 10 ? kBlack : kWhite; }));
    TraceDlog* dialog = Open(AddImage(picture));
    Slide(dialog->FattenSlider(), 2);
    for (int x = 0; x < 21; ++x) {
        const bool black = x >= 8 && x <= 12;
        // The first, middle and last rows: the line has to keep its width at the top and bottom
        // borders, where part of the neighbourhood lies outside the picture.
        for (int y : {0, 4, 8})
            EXPECT_EQ(PixelAt(dialog->WorkImage(), x, y), black ? kBlack : kWhite) << x << ", " << y;
    }
    // Back to 0 the line is one pixel wide again. That works only if each slide starts from the
    // source picture, since a widened line cannot be narrowed from the working picture.
    Slide(dialog->FattenSlider(), 0);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 9, 4), kWhite);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 10, 4), kBlack);
}

TEST_F(TraceDlogTest, ThresholdAndEmptyPixelsInBlackAndWhite)
{
    // Left: dark grey; middle: light grey; right: transparent black.
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, 30, 4, [](int x, int) {
        return x < 10 ? Word(60, 60, 60, 255) : x < 20 ? Word(200, 200, 200, 255) : Word(0, 0, 0, 11);
    }));
    TraceDlog* dialog = Open(AddImage(picture));
    // At threshold 128 the grey of 60 is below it and turns black, while 200 is above it and turns
    // white. The right third is black by colour but has alpha 11, which counts as empty, so it is
    // white.
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 5, 1), kBlack);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 15, 1), kWhite);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 25, 1), kWhite);
    // Now 200 is below the threshold and turns black as well. The empty pixels stay white, because
    // they are judged by alpha and not by brightness.
    Slide(dialog->ThresholdSlider(), 220);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 15, 1), kBlack);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 25, 1), kWhite);
}

TEST_F(TraceDlogTest, PhotoEdgesDrawBlackAlongTheEdgesOnly)
{
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, 60, 40, [](int x, int) { return x < 30 ? kBlack : kWhite; }));
    TraceDlog* dialog = Open(AddImage(picture));
    Choose(dialog->EdgesRadio());
    // The mask drops the alpha byte, so only the colour is compared. The step lies between x = 29
    // and x = 30, and both sides of it are drawn.
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 29, 20) & 0xFFFFFF00u, 0u);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 30, 20) & 0xFFFFFF00u, 0u);
    // Black in the source yet white here: a flat area has no edge, whatever its brightness.
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 10, 20) & 0xFFFFFF00u, 0xFFFFFF00u);
    EXPECT_EQ(PixelAt(dialog->WorkImage(), 50, 20) & 0xFFFFFF00u, 0xFFFFFF00u);
}

TEST_F(TraceDlogTest, ColourMaskKCoversColourKAndEveryLaterOne)
{
    // Three flat colours and a transparent stripe.
    const uint32_t red = Word(220, 20, 30, 255), blue = Word(20, 40, 200, 255),
                   green = Word(30, 190, 40, 255);
    RV_BaseImage picture;
    // The transparent stripe has the same red, green and blue as the first one and differs only in
    // alpha, so a mask that looked at colour alone would include it.
    ASSERT_TRUE(Draw(&picture, 40, 10, [&](int x, int) {
        return x < 10 ? red : x < 20 ? blue : x < 30 ? green : Word(220, 20, 30, 0);
    }));
    TraceDlog* dialog = Open(AddImage(picture));
    Choose(dialog->ColorRadio());
    // A slider value of 40 gives 5 colours, more than the three in the picture, so some palette
    // entries need not belong to any stripe.
    Slide(dialog->ThresholdSlider(), 40);
    ASSERT_EQ(dialog->NumColors(), 5);
    // Which palette entry each stripe maps to, read from the masks themselves: a stripe is black in
    // mask k exactly for k up to its entry.
    for (int stripe = 0; stripe < 3; ++stripe) {
        // Starts at -1 so that the first black mask has to be mask 0. A stripe mapped to entry 2
        // moves this through 0, 1 and 2. If it then came back in mask 4, the check would compare 2
        // with 3 and fail.
        int last = -1;
        for (int k = 0; k < dialog->NumColors(); ++k) {
            rgb_color colour;
            // Each call draws its mask into the same working picture, so the pixels have to be
            // read before the next call.
            dialog->MakeColourMask(k, &colour);
            // The middle of the stripe, x = 5, 15 or 25, clear of its borders.
            const uint32_t p = PixelAt(dialog->WorkImage(), stripe * 10 + 5, 5);
            ASSERT_TRUE(p == kBlack || p == kWhite) << std::hex << p;
            if (p == kBlack) {
                EXPECT_EQ(last, k - 1) << "a stripe leaves a mask and comes back";
                last = k;
            }
            // Transparent pixels are white in every mask.
            EXPECT_EQ(PixelAt(dialog->WorkImage(), 35, 5), kWhite);
        }
        ASSERT_GE(last, 0) << "stripe " << stripe << " is in no mask";
        // The stripe's entry is the tracing colour of its last mask.
        rgb_color colour;
        // Called again because the loop ran on through the later masks, and its colour variable
        // was local to each round.
        dialog->MakeColourMask(last, &colour);
        // The drawn colour is taken apart by the word layout. A palette entry need not match it
        // exactly, so each channel may be off by 8.
        const uint32_t want = PixelAt(picture, stripe * 10 + 5, 5);
        EXPECT_NEAR(colour.r, (want >> 8) & 255, 8);
        EXPECT_NEAR(colour.g, (want >> 16) & 255, 8);
        EXPECT_NEAR(colour.b, want >> 24, 8);
        EXPECT_EQ(colour.a, 255);
    }
    // Mask 0 covers every pixel that is not empty.
    dialog->MakeColourMask(0, nullptr);
    // Every palette index is at least 0, so each opaque stripe is in this mask. The null argument
    // shows that the colour output is optional.
    for (int x : {5, 15, 25})
        EXPECT_EQ(PixelAt(dialog->WorkImage(), x, 5), kBlack);
}

TEST_F(TraceDlogTest, SwizzleGivesRedGreenBlueAndFullAlpha)
{
    struct Case {
        uint8_t in[4];   // alpha, red, green, blue
        uint8_t out[4];  // red, green, blue, 255
    };
    // Alpha 11 and 12 are the two sides of the limit for empty pixels: from 12 on the colour is
    // kept and made opaque, and at 11 or less the pixel becomes opaque white.
    const Case cases[] = {{{255, 10, 20, 30}, {10, 20, 30, 255}},
                          {{12, 1, 2, 3}, {1, 2, 3, 255}},
                          {{11, 1, 2, 3}, {255, 255, 255, 255}},
                          {{0, 0, 0, 0}, {255, 255, 255, 255}}};
    for (const Case& c : cases) {
        uint8_t pixel[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        // The image only describes the array on the stack, one pixel of four bytes, and the result
        // is read back from that same array because the swizzle works in place.
        RV_image image;
        image.pixels = pixel;
        image.width = image.height = 1;
        image.depth = 32;
        image.pixelBytes = image.rowBytes = 4;
        TraceDlog::SwizzleForMorvath(&image);
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), std::vector<uint8_t>(c.out, c.out + 4))
            << int(c.in[0]);
    }
}

TEST_F(TraceDlogTest, TheApplicationsCopyOfPotraceComesBeforeThePath)
{
    const std::string app = fFolder.File("app");
    const std::string bin = fFolder.File("bin");
    fs::create_directories(app + "/Tools/potrace/linux");
    fs::create_directories(bin);
    const std::string bundled = app + "/Tools/potrace/linux/potrace";
    // The folders exist but hold no program yet, and the answer for that is an empty string.
    EXPECT_EQ(TraceDlog::FindPotrace(app, bin.c_str()), "");
    WriteScript(bin + "/potrace", "exit 0\n");
    // The folder that does not exist comes first, so the search has to go on past it to the next
    // entry.
    const std::string path = "/nonexistent:" + bin;
    EXPECT_EQ(TraceDlog::FindPotrace(app, path.c_str()), bin + "/potrace");
    // Both copies are executable now, and the one under the application wins although the path is
    // unchanged.
    WriteScript(bundled, "exit 0\n");
    EXPECT_EQ(TraceDlog::FindPotrace(app, path.c_str()), bundled);
    chmod(bundled.c_str(), 0644);  // not executable: not a program
    EXPECT_EQ(TraceDlog::FindPotrace(app, path.c_str()), bin + "/potrace");
    // No application folder and no PATH at all: a null path is accepted and nothing is found.
    EXPECT_EQ(TraceDlog::FindPotrace("", nullptr), "");
}

TEST_F(TraceDlogTest, TheProgramRunsWithoutAShellAndIsKilledAfterItsTime)
{
    const std::string script = fFolder.File("tool");
    // If the script could read a line it would exit with 9. At end of input it exits with its
    // first argument, so the status of 0 shows both that there was no input and that the argument
    // arrived.
    WriteScript(script, "read line && exit 9\nexit \"$1\"\n");
    // Standard input is /dev/null: the read fails at once.
    EXPECT_TRUE(TraceDlog::RunProgram({script, "0"}, 5).Succeeded());
    EXPECT_EQ(TraceDlog::RunProgram({script, "3"}, 5).status, 3);
    // A program that cannot be started has an outcome of its own, so that it is not mistaken for
    // one that ran and failed, and its message carries the system's reason.
    const RV_ProcessResult missing = TraceDlog::RunProgram({fFolder.File("missing")}, 5);
    EXPECT_EQ(missing.outcome, RV_ProcessResult::kNotStarted);
    EXPECT_EQ(TraceDlog::ProgramTrouble(missing), "potrace could not be started: No such file or directory.");
    // A shell would expand the star and the variable.
    const std::string log = fFolder.File("args.txt");
    // Each argument goes on a line of its own, so "a b" split in two would show up as an extra
    // line.
    WriteScript(script, "for a in \"$@\"; do echo \"$a\" >> '" + log + "'; done\n");
    EXPECT_TRUE(TraceDlog::RunProgram({script, "*", "$HOME", "a b"}, 5).Succeeded());
    EXPECT_EQ(TraceLines(log), (std::vector<std::string>{"*", "$HOME", "a b"}));

    // A wrapper whose child outlives the limit, both writing where this test's output goes (a pipe
    // under CTest): the whole group ends at the limit and nothing holds the pipe afterwards.
    WriteScript(script, "echo stuck >&2\nsleep 30 &\nsleep 30\n");
    const auto start = std::chrono::steady_clock::now();
    const RV_ProcessResult late = TraceDlog::RunProgram({script}, 1);
    // The limit and the grace period take 2 s; 20 s still tells them from the sleeps' 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(late.outcome, RV_ProcessResult::kTimedOut);
    EXPECT_EQ(TraceDlog::ProgramTrouble(late),
              "potrace did not finish within 1 second and was stopped: stuck.");
    // Group 0 would make the calls below ask about the test's own process group, which is always
    // there.
    ASSERT_GT(late.group, 0);
    const auto stopped = std::chrono::steady_clock::now();
    // Signal 0 sends nothing and only asks whether the group still has members. Killed processes
    // count until they have been reaped, which may take a moment, so the test asks again every 20
    // ms for up to 5 s.
    while (kill(-late.group, 0) == 0 && std::chrono::steady_clock::now() - stopped < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(kill(-late.group, 0), -1) << "a process the program started is still there";
}

TEST_F(TraceDlogTest, ThePotraceStandInGetsPathsWithSpacesAsSingleArguments)
{
    const std::string tmp = fFolder.File("temp with spaces");
    fs::create_directories(tmp);
    // Set before the trace, because the dialog creates its private folder under TMPDIR. The spaces
    // in the name would split the file arguments if a shell or a joined command line were
    // involved.
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string app = fFolder.File("app");
    fs::create_directories(app + "/Tools/potrace/linux");
    const std::string standIn = app + "/Tools/potrace/linux/potrace";
    const std::string log = fFolder.File("args.txt");
    // One line per argument, a blank line per run; the EPS is one square.
    WriteScript(standIn, "for a in \"$@\"; do echo \"$a\" >> '" + log + "'; done\necho >> '" + log +
                             "'\n"
                             "out=\"$7\"\nprintf '%%!PS-Adobe-3.0 EPSF-3.0\\n%%%%BoundingBox: 0 0 10 10\\n"
                             "0 0 m\\n10 0 l\\n10 10 l\\n0 10 l\\nf\\n' > \"$out\"\n");
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, 30, 20, [](int x, int) { return x < 15 ? Word(200, 30, 30, 255) : kWhite; }));
    TraceDlog* dialog = Open(AddImage(picture, "squares"));
    dialog->SetPotrace(TraceDlog::FindPotrace(app, ""));
    ASSERT_TRUE(dialog->HasPotrace());
    Choose(dialog->ColorRadio());
    Accept();

    // Each run leaves nine lines, eight arguments and the blank one, so three runs make 27. In the
    // first run the output file is at index 6, the input file at 7 and the blank line at 8.
    const std::vector<std::string> lines = TraceLines(log);
    // One run per mask of a colour the picture holds: the fixed white entry, and the white and the
    // red of the adaptive boxes.
    ASSERT_EQ(lines.size(), size_t(3 * 9)) << "one run per colour mask";
    const std::string eps = lines[6];
    const std::string bmp = lines[7];
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"-e", "-c", "-q", "-k", "0.5", "-o"}));
    // A search from the end limited to position 0 matches only at the start, so this tests that
    // the path begins with the folder. The 18 characters compared next are the length of
    // "/tracing_image.eps".
    EXPECT_EQ(eps.rfind(tmp + "/velmora-trace-", 0), 0u) << eps;
    EXPECT_EQ(eps.substr(eps.size() - 18), "/tracing_image.eps");
    // The input lies beside the output and differs only in its last three letters.
    EXPECT_EQ(bmp, eps.substr(0, eps.size() - 3) + "bmp");
    EXPECT_EQ(lines[8], "");
    // The private folder is gone afterwards.
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_NE(Traced("squares (Traced)"), nullptr);
    EXPECT_TRUE(fAlerts.empty());
}

TEST_F(TraceDlogTest, AFailingProgramImportsNothingForItsPicture)
{
    const std::string app = fFolder.File("app");
    fs::create_directories(app + "/Tools/potrace/linux");
    WriteScript(app + "/Tools/potrace/linux/potrace", "echo 'potrace: cannot read input' >&2\nexit 2\n");
    ImageLayer* layer = AddDisc();
    ASSERT_NE(layer, nullptr);
    TraceDlog* dialog = Open(layer);
    dialog->SetPotrace(TraceDlog::FindPotrace(app, ""));
    // Counted after the picture's layer was added, so an equal count after the trace means that no
    // traced layer came in.
    const int layers = Doc()->CountLayers();
    // The answer has to be queued first, because the alert comes up while Accept is still running.
    AnswerNextAlert(13);
    Accept();
    EXPECT_EQ(Doc()->CountLayers(), layers);
    ASSERT_EQ(fAlerts.size(), 1u);
    // The alert joins the exit status with what the program wrote to standard error, so the user
    // sees the program's own reason.
    EXPECT_TRUE(AlertSaid(0, "potrace failed with exit status 2: potrace: cannot read input."));
}

TEST_F(TraceDlogTest, WithoutPotraceTheBuiltInTracerMakesTheDiscInPlace)
{
    // This folder does not exist, so no potrace can be found. It has to be set before the dialog
    // opens, since HasPotrace is already decided then.
    setenv("PATH", fFolder.File("no programs here").c_str(), 1);
    ImageLayer* layer = AddDisc();
    ASSERT_NE(layer, nullptr);
    // Both offsets are exact in binary floating point, so they can be compared for equality after
    // being carried over to the traced layer.
    layer->fTranslation.SetValue(0, RV_Vector3(0.25f, -0.5f, 0.0f));
    TraceDlog* dialog = Open(layer);
    EXPECT_FALSE(dialog->HasPotrace());
    Accept();

    MeshLayer* traced = Traced("disc (Traced)");
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(Doc()->SelLayer(), traced);
    EXPECT_FALSE(layer->IsVisible());
    EXPECT_TRUE(Doc()->IsDirty());
    EXPECT_EQ(traced->fTranslation.GetValue(0).x, 0.25f);
    EXPECT_EQ(traced->fTranslation.GetValue(0).y, -0.5f);
    M_Mesh* mesh = traced->Mesh();
    // The black disc is the only shape; in this mode the white around it is not traced.
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    M_Shape* shape = mesh->GetShape(0);
    EXPECT_TRUE(shape->fHasFill);
    EXPECT_FALSE(shape->fHasOutline);
    const RV_ColorVector fill = shape->fMyStyle.fFillCol.GetValue(0);
    // No channel of the fill is negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(fill.r + fill.g + fill.b, 0.0f);
    float w = 0.0f, h = 0.0f;
    // The image layer's own width and height relate picture pixels to layer units, so the points
    // are checked against the disc as the layer shows it.
    layer->GetShape(&w, &h);
    ASSERT_GT(mesh->GetNumPoints(), 8);
    ExpectPointsOnDiscEdge(mesh, w, h);
}

// Potrace's circle lies on the disc as drawn, in the image layer's shape, as our tracer's does.
TEST_F(TraceDlogTest, DebiansPotraceTracesTheDiscIntoACircleOverThePicture)
{
    // The search uses the real PATH and no application folder. A machine without the program skips
    // this test.
    const std::string potrace = TraceDlog::FindPotrace("", getenv("PATH"));
    if (potrace.empty())
        GTEST_SKIP() << "potrace is not installed (tools/install-deps)";
    ImageLayer* layer = AddDisc();
    ASSERT_NE(layer, nullptr);
    TraceDlog* dialog = Open(layer);
    dialog->SetPotrace(potrace);
    Accept();
    EXPECT_FALSE(layer->IsVisible());
    MeshLayer* traced = Traced("disc (Traced)");
    ASSERT_NE(traced, nullptr);
    M_Mesh* mesh = traced->Mesh();
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    // A lower limit than for the built-in tracer, since a few curve points are enough to describe
    // a circle.
    ASSERT_GT(mesh->GetNumPoints(), 3);
    float lo = 0.0f, hi = 0.0f;
    RadiusRange(mesh, &lo, &hi);
    // The spread of the radii is measured against their mean, so the limit of 2 percent does not
    // depend on the layer's scale: 0.99 and 1.005 give 0.015 and pass.
    EXPECT_LT((hi - lo) / ((hi + lo) / 2), 0.02f) << lo << " ... " << hi;
    float w = 0.0f, h = 0.0f;
    layer->GetShape(&w, &h);
    ExpectPointsOnDiscEdge(mesh, w, h);
}

TEST_F(TraceDlogTest, ColourModeTracesEveryMaskAndOutlinesOnlyWhenAsked)
{
    setenv("PATH", fFolder.File("no programs here").c_str(), 1);
    const uint32_t red = Word(220, 20, 30, 255), blue = Word(20, 40, 200, 255);
    RV_BaseImage picture;
    // The two blocks touch neither each other nor the border, so white surrounds both of them.
    ASSERT_TRUE(Draw(&picture, 60, 40, [&](int x, int y) {
        return x >= 10 && x < 30 && y >= 10 && y < 30  ? red
               : x >= 35 && x < 55 && y >= 5 && y < 35 ? blue
                                                       : kWhite;
    }));
    for (bool outlines : {true, false}) {
        SCOPED_TRACE(outlines ? "outlines" : "no outlines");
        const std::string name = outlines ? "with" : "without";
        // A name for each round keeps Traced from returning the layer of the round before.
        TraceDlog* dialog = Open(AddImage(picture, name.c_str()));
        Choose(dialog->ColorRadio());
        dialog->OutlinesCheck()->SetValue(outlines);
        Accept();
        MeshLayer* traced = Traced((name + " (Traced)").c_str());
        ASSERT_NE(traced, nullptr);
        M_Mesh* mesh = traced->Mesh();
        // White, red and blue give at least one shape each.
        ASSERT_GE(mesh->GetNumShapes(), 3);
        for (int i = 0; i < mesh->GetNumShapes(); ++i) {
            M_Shape* shape = mesh->GetShape(i);
            EXPECT_EQ(shape->fHasOutline, outlines) << i;
            if (outlines) {
                // Lengths are in units of the document height, so this is a line one pixel wide:
                // 1/480 for a document 480 pixels high.
                EXPECT_FLOAT_EQ(shape->fMyStyle.fLineWidth, 1.0f / Doc()->Height());
                const RV_ColorVector line = shape->fMyStyle.fLineCol.GetValue(0);
                EXPECT_EQ(line.r + line.g + line.b, 0.0f);
            }
        }
    }
}

// A flat picture of four colours (white behind a red, a blue and a green block) traced in colour
// mode: the traced shapes carry exactly those four colours, none the picture lacks; both at the
// default colour count and at the largest.
TEST_F(TraceDlogTest, ColourModeKeepsTheFourColoursOfAFlatPicture)
{
    setenv("PATH", fFolder.File("no programs here").c_str(), 1);
    const uint32_t red = Word(255, 0, 0, 255), blue = Word(0, 0, 255, 255), green = Word(0, 255, 0, 255);
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, 400, 300, [&](int x, int y) {
        return x >= 20 && x < 100 && y >= 20 && y < 100     ? red
               : x >= 160 && x < 240 && y >= 20 && y < 100  ? blue
               : x >= 300 && x < 380 && y >= 200 && y < 280 ? green
                                                            : kWhite;
    }));
    const std::array<int, 3> expected[] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    // These values ask for 7 and 10 colours, both more than the four in the picture, so the spare
    // entries must not turn into shapes of other colours.
    for (int threshold : {128, 255}) {
        SCOPED_TRACE(threshold);
        const std::string name = "blocks " + std::to_string(threshold);
        TraceDlog* dialog = Open(AddImage(picture, name.c_str()));
        Choose(dialog->ColorRadio());
        Slide(dialog->ThresholdSlider(), threshold);
        Accept();
        MeshLayer* traced = Traced((name + " (Traced)").c_str());
        ASSERT_NE(traced, nullptr);
        M_Mesh* mesh = traced->Mesh();
        std::vector<std::array<int, 3>> seen;
        for (int i = 0; i < mesh->GetNumShapes(); ++i) {
            const RV_ColorVector fill = mesh->GetShape(i)->fMyStyle.fFillCol.GetValue(0);
            // The fill's channels run from 0 to 1. They are rounded to 0..255 for the comparison,
            // which lets each channel be off by 2.
            const std::array<int, 3> c = {int(std::lround(fill.r * 255)), int(std::lround(fill.g * 255)),
                                          int(std::lround(fill.b * 255))};
            const auto known = std::find_if(expected, expected + 4, [&](const std::array<int, 3>& e) {
                return std::abs(e[0] - c[0]) <= 2 && std::abs(e[1] - c[1]) <= 2 && std::abs(e[2] - c[2]) <= 2;
            });
            EXPECT_NE(known, expected + 4)
                << "shape " << i << " has " << c[0] << ", " << c[1] << ", " << c[2];
            // A colour is recorded once however many shapes carry it. A size of 4 afterwards means
            // that each expected colour occurs, while the check above rules out others.
            if (known != expected + 4 && std::find(seen.begin(), seen.end(), *known) == seen.end())
                seen.push_back(*known);
        }
        EXPECT_EQ(seen.size(), 4u);
    }
}

TEST_F(TraceDlogTest, TheTraceCommandIsOnlyForImageLayers)
{
    MainLayer* main = fWnd->GetMainLayer();
    ASSERT_NE(main, nullptr);
    // The enabled state is only brought up to date by UpdateMenus, so it is called again after the
    // image layer is added and selected.
    main->UpdateMenus();
    RV_MenuBar* bar = main->GetMenuBar();
    // The Draw menu.
    auto enabled = [&] { return bar->Menu(2)->IsEnabled(3160); };
    EXPECT_FALSE(enabled());
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, 10, 10, [](int, int) { return kWhite; }));
    ASSERT_NE(AddImage(picture), nullptr);
    main->UpdateMenus();
    EXPECT_TRUE(enabled());
}

// A picture framed by a thin black line, a red L inside, traced in colour by either tracer: the
// traced layer, saved and rendered by the command line (the picture's shape maps it one to one
// onto the frame), shows the picture. No pixel differs from the picture's colour there more than
// two pixels from one of its edges: the frame is a black ring with straight sides and square
// corners, and nothing is painted outside the picture's rectangle.
TEST_F(TraceDlogTest, AColourTraceOfAFramedPictureKeepsItsEdgesStraightAndInside)
{
    SKIP_WITHOUT_TOOL("convert");
    const int width = 400, height = 300;
    // The result doubles as an index into the word list and the palette: 0 black, 1 white, 2 red.
    // The frame is 4 pixels wide. The -1 for outside must not be used as an index; drawing stays
    // inside the picture, and the comparison below tests for it.
    auto colourAt = [](int x, int y) {
        if (x < 0 || y < 0 || x >= 400 || y >= 300)
            return -1;  // outside the picture
        if (x < 4 || y < 4 || x >= 396 || y >= 296)
            return 0;  // black
        if ((x >= 100 && x < 140 && y >= 60 && y < 240) || (x >= 100 && x < 260 && y >= 200 && y < 240))
            return 2;  // red
        return 1;      // white
    };
    const uint32_t words[3] = {kBlack, kWhite, Word(255, 0, 0, 255)};
    RV_BaseImage picture;
    ASSERT_TRUE(Draw(&picture, width, height, [&](int x, int y) { return words[colourAt(x, y)]; }));
    const std::string searchPath = fSavedPath;
    struct Case {
        const char* name;
        bool potrace;
    };
    for (const Case& c : {Case{"built-in", false}, Case{"potrace", true}}) {
        SCOPED_TRACE(c.name);
        if (c.potrace && TraceDlog::FindPotrace("", searchPath.c_str()).empty()) {
            ADD_FAILURE() << "potrace is not installed (tools/install-deps)";
            continue;
        }
        // The choice of tracer is made through PATH alone, and before the dialog opens, because
        // that is when potrace is looked up.
        setenv("PATH", c.potrace ? searchPath.c_str() : fFolder.File("no programs here").c_str(), 1);
        // The second round works in the same document. Layers left visible from the first would be
        // rendered too and could cover up mistakes in the new trace.
        for (int i = Doc()->CountLayers() - 1; i >= 0; --i)
            Doc()->Layer(i)->SetVisible(false);
        TraceDlog* dialog = Open(AddImage(picture, c.name));
        EXPECT_EQ(dialog->HasPotrace(), c.potrace);
        Choose(dialog->ColorRadio());
        dialog->OutlinesCheck()->SetValue(false);
        Accept();
        // Put back before the rendering and the conversion, which start other programs.
        setenv("PATH", searchPath.c_str(), 1);
        ASSERT_NE(Traced((std::string(c.name) + " (Traced)").c_str()), nullptr);

        velmoratest::Sandbox box;
        // With the path in the message, the document is saved to that file in the sandbox, from
        // where the command line renders it.
        RV_Message save(kFileSaveAsMsg);
        save.Set("path", box.File("traced.vlmr").c_str());
        fWnd->SendMessage(&save);
        const velmoratest::Result r =
            box.Run({"-r", "traced.vlmr", "-f", "png", "-start", "0", "-end", "0", "-o", "frame.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The raw format has no header: three bytes per pixel, row after row, which is what the
        // size check and the offsets below count on.
        ASSERT_EQ(mediatest::RunTool(
                      {"convert", box.File("frame00000.png"), "-depth", "8", "rgb:" + box.File("raw")})
                      .status,
                  0);
        const std::string raw = box.Read("raw");
        const int frameWidth = Doc()->Width(), frameHeight = Doc()->Height();
        ASSERT_EQ(raw.size(), size_t(frameWidth) * frameHeight * 3);
        // The picture sits in the middle of the frame: in one of 640 x 480 it would start at 120,
        // 90. The loops go 40 pixels beyond it, so the frame has to leave at least that much on
        // every side.
        const int left = (frameWidth - width) / 2, top = (frameHeight - height) / 2;
        // The frame's first pixel, which lies outside the picture, serves as the colour expected
        // all around it.
        const uint8_t* background = reinterpret_cast<const uint8_t*>(raw.data());
        const uint8_t palette[3][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}};
        std::string wrong;
        int wrongCount = 0;
        for (int y = -40; y < height + 40; ++y) {
            for (int x = -40; x < width + 40; ++x) {
                const int expected = colourAt(x, y);
                // A pixel is left out when anything in the 5 x 5 square around it has another
                // colour. Across the left side at mid-height, x = -3 and x = 6 are the nearest
                // ones compared, and those between are skipped, which leaves room for smoothing.
                bool nearEdge = false;
                for (int dy = -2; dy <= 2 && !nearEdge; ++dy)
                    for (int dx = -2; dx <= 2 && !nearEdge; ++dx)
                        nearEdge = colourAt(x + dx, y + dy) != expected;
                if (nearEdge)
                    continue;
                const uint8_t* p =
                    reinterpret_cast<const uint8_t*>(raw.data()) + ((top + y) * frameWidth + left + x) * 3;
                const uint8_t* want = expected < 0 ? background : palette[expected];
                // The differences of the three channels are added up: white rendered as 235, 235,
                // 235 is off by 60 and passes, while 234 in each gives 63 and counts.
                if (std::abs(p[0] - want[0]) + std::abs(p[1] - want[1]) + std::abs(p[2] - want[2]) > 60) {
                    // All wrong pixels are counted, but only the first eight are listed, to keep
                    // the message readable.
                    if (++wrongCount <= 8)
                        wrong += " " + std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
        EXPECT_EQ(wrongCount, 0) << "pixels off the picture, in picture pixels:" << wrong;
    }
}
