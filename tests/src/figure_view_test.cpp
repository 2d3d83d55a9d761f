// The figure example in an editing view on the headless backend, drawn at the scales a user reaches
// with the wheel and the zoom commands: the figure's skin never touches the document's white without
// its outline between them, wherever the outline is one pixel wide or two. The view's pixels are
// read from the window's surface.
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_scripting/rv_lua.h"
#include "src/quroview.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class FigureHostWnd : public RV_Wnd {
public:
    FigureHostWnd() : RV_Wnd("main", RV_Rect(0, 0, 199, 99), false, 0, nullptr) {}
};

class FigureViewTest : public WidgetTest {
protected:
    static constexpr int kViewWidth = 640, kViewHeight = 480;

    void SetUp() override
    {
        WidgetTest::SetUp();
        fEnv.Save({"XDG_CONFIG_HOME"});
        setenv("XDG_CONFIG_HOME", fFolder.File("config").c_str(), 1);
        fSavedQuality = QuroGlobals::QualityFlags;
        QuroGlobals::QualityFlags = QuroLayer::QUALITY_EDITING_START;
        RV_ImageIo::InitImageLoader();
        fMainWnd = new FigureHostWnd;
        RV_Lua::SetMainWnd(fMainWnd);
    }
    void TearDown() override
    {
        CloseWindows();
        RV_Lua::SetMainWnd(nullptr);
        delete fMainWnd;
        fDoc.reset();
        QuroGlobals::QualityFlags = fSavedQuality;
        RV_ImageIo::ExitImageLoader();
        fEnv.Restore();
        WidgetTest::TearDown();
    }
    // The example read from the tree, where it finds its scene, in a view of its own.
    Mesh3DLayer* OpenExample(const char* name, int width = kViewWidth, int height = kViewHeight)
    {
        const std::string path = std::string(treepaths::SourceDir()) + "/examples/" + name;
        RV_FileStream stream;
        if (stream.Open(RV_Path(path.c_str()), true) != 0)
            return nullptr;
        fDoc = std::make_unique<QuroDoc>(&stream);
        if (fDoc->IsCorrupt())
            return nullptr;
        fDoc->SetPath(RV_Path(path.c_str()));
        fView = new QuroView(RV_Rect(0, 0, width - 1, height - 1), fDoc.get(), 0, false);
        Host(fView, RV_Rect(100, 100, 100 + width - 1, 100 + height - 1));
        fView->InitBackground();
        fView->DrawMe();
        for (int i = 0; i < fDoc->CountLayers(); ++i) {
            if (auto* layer = dynamic_cast<Mesh3DLayer*>(fDoc->Layer(i)))
                return layer->IsKorvuLayer() ? layer : nullptr;
        }
        return nullptr;
    }
    // The view's pixel as 0xRRGGBB (hosted at the window's origin).
    uint32_t Shown(int x, int y) const
    {
        const uint32_t word = static_cast<RVi_HeadlessWindow*>(fWnd->PlatformWindow())->Pixel(x, y);
        return ((word >> 8) & 255) << 16 | ((word >> 16) & 255) << 8 | (word >> 24);
    }

    SavedEnvironment fEnv;
    TempFolder fFolder{"velmora-figure-view"};
    std::unique_ptr<QuroDoc> fDoc;
    QuroView* fView = nullptr;
    RV_Wnd* fMainWnd = nullptr;

private:
    int32_t fSavedQuality = 0;
};

// The figure's skin (230, 184, 153 within 20).
bool FigureViewSkin(uint32_t rgb)
{
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return std::abs(r - 230) <= 20 && std::abs(g - 184) <= 20 && std::abs(b - 153) <= 20;
}

// The example's frames 12 to 24, as the box leans and a side of it is squashed almost flat, at the
// scales the view shows: its own (the document at 0.9 of the view's height; 1.8 times the document
// here), one to three wheel steps out and in (0.8 and 1.2 times a step), the zoom commands (half and
// twice), a wheel step after them, and every 1/16 from half the document's size to three times it
// (the own scale of another window's view and what the wheel makes of it). The outline is one
// pixel wide below 1.5 times the document, two up to 2.5, three beyond. Wherever the skin meets the
// document's white an outline lies between them: no pixel of the skin's colour has one of the
// white beside it.
TEST_F(FigureViewTest, TheFillStaysInsideItsOutlineAtEveryScale)
{
    Mesh3DLayer* layer = OpenExample("figure.vlmr");
    ASSERT_NE(layer, nullptr);
    const float docHeight = static_cast<float>(fDoc->Height());
    const float own = 0.9f * kViewHeight / docHeight;
    ASSERT_FLOAT_EQ(fView->ViewZoom() * kViewHeight / docHeight, own) << "the view opens at its own scale";
    // The paper, inside the frame's top left corner at that scale.
    const uint32_t paper = Shown(40, 30);
    for (int shift : {0, 8, 16})
        ASSERT_GT((paper >> shift) & 255, 200u) << "pale paper";
    struct Row {
        std::string name;
        float scale;  // view pixels per document pixel
    };
    std::vector<Row> rows = {{"its own scale", own},
                             {"one wheel step out", own * 0.8f},
                             {"two wheel steps out", own * 0.8f * 0.8f},
                             {"three wheel steps out", own * 0.8f * 0.8f * 0.8f},
                             {"one wheel step in", own * 1.2f},
                             {"two wheel steps in", own * 1.2f * 1.2f},
                             {"Zoom Out", own * 0.5f},
                             {"Zoom Out, a wheel step out", own * 0.5f * 0.8f},
                             {"Zoom Out, a wheel step in", own * 0.5f * 1.2f},
                             {"Zoom Out twice", own * 0.25f},
                             {"three steps out, Zoom In", own * 0.8f * 0.8f * 0.8f * 2.0f}};
    for (int sixteenths = 8; sixteenths <= 48; ++sixteenths)
        rows.push_back({std::to_string(sixteenths) + "/16 of the document", sixteenths / 16.0f});
    int widths[4] = {};
    for (const Row& row : rows) {
        const long pen = std::lround(docHeight * layer->Mesh()->DefaultEdgeWidth() * row.scale);
        ++widths[std::clamp(pen, 1L, 3L)];
        fView->SetViewZoom(row.scale * docHeight / kViewHeight);
        for (int frame = 12; frame <= 24; ++frame) {
            SCOPED_TRACE(testing::Message() << row.name << " (" << row.scale << " x), frame " << frame);
            fDoc->SetCurFrame(frame);
            fView->DrawMe();
            std::string bare;
            int count = 0;
            for (int y = 1; y + 1 < kViewHeight; ++y) {
                for (int x = 1; x + 1 < kViewWidth; ++x) {
                    if (!FigureViewSkin(Shown(x, y)))
                        continue;
                    if (Shown(x - 1, y) != paper && Shown(x + 1, y) != paper && Shown(x, y - 1) != paper &&
                        Shown(x, y + 1) != paper)
                        continue;
                    if (++count <= 20)
                        bare += " " + std::to_string(x) + "," + std::to_string(y);
                }
            }
            EXPECT_EQ(count, 0) << "skin beside the white with no outline between:" << bare;
        }
    }
    EXPECT_GT(widths[1], 10) << "scales with a one-pixel outline";
    EXPECT_GT(widths[2], 10) << "scales with a two-pixel outline";
}

// The walk example's colours: the figure's blue clothes, its hair and its skin (a map with a weave).
bool WalkFill(uint32_t rgb)
{
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    auto near = [&](int R, int G, int B, int within) {
        return std::abs(r - R) <= within && std::abs(g - G) <= within && std::abs(b - B) <= within;
    };
    return near(64, 107, 179, 12) || near(77, 46, 26, 12) || near(227, 181, 151, 18);
}
bool WalkBlue(uint32_t rgb)
{
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return std::abs(r - 64) <= 12 && std::abs(g - 107) <= 12 && std::abs(b - 179) <= 12;
}

// The walk example's 32 frames in a view that holds the whole frame at the document's size and at
// 1.375, 2 and 3 times it. Wherever the figure meets the sky its outline lies between them (no
// pixel of its fill has one of the sky beside it), and either foot stands on the ground alike: the
// sole's row, the lowest with four or more pixels of the blue legs and shoes (a toe's corner
// pixel past the outline's end is not the sole), is the same row in every frame, its lower edge on
// the ground's line (at y = -0.6 of the document's height of 2, the view centred on the
// document) within one and a half of the document's pixels.
TEST_F(FigureViewTest, TheWalkMeetsTheSkyWithItsOutlineAndTheGroundAlikeOnEitherFoot)
{
    const int width = 1000, height = 760;
    Mesh3DLayer* layer = OpenExample("walk.vlmr", width, height);
    ASSERT_NE(layer, nullptr);
    const float docHeight = static_cast<float>(fDoc->Height());
    for (float scale : {1.0f, 1.375f, 2.0f, 3.0f}) {
        fView->SetViewZoom(scale * docHeight / height);
        const double line = height / 2.0 + 0.6 * docHeight / 2.0 * scale;
        std::string rows;
        int first = -1;
        bool alike = true;
        for (int frame = 1; frame <= 32; ++frame) {
            SCOPED_TRACE(testing::Message() << scale << " x, frame " << frame);
            fDoc->SetCurFrame(frame);
            fView->DrawMe();
            // The sky, a fifth of the document's height below the frame's top, above the head.
            const uint32_t sky = Shown(width / 2, static_cast<int>(height / 2 - 100 * scale));
            std::string bare;
            int count = 0, lowest = -1;
            for (int y = 1; y + 1 < height; ++y) {
                int blue = 0;
                for (int x = 1; x + 1 < width; ++x) {
                    const uint32_t here = Shown(x, y);
                    blue += WalkBlue(here) ? 1 : 0;
                    if (!WalkFill(here))
                        continue;
                    if (Shown(x - 1, y) != sky && Shown(x + 1, y) != sky && Shown(x, y - 1) != sky &&
                        Shown(x, y + 1) != sky)
                        continue;
                    if (++count <= 20)
                        bare += " " + std::to_string(x) + "," + std::to_string(y);
                }
                if (blue >= 4)
                    lowest = y;
            }
            EXPECT_EQ(count, 0) << "fill beside the sky with no outline between:" << bare;
            ASSERT_GE(lowest, 0) << "no figure";
            EXPECT_LE(std::abs(lowest + 1 - line), 1.5 * scale) << "the sole's lowest row " << lowest;
            rows += " " + std::to_string(lowest);
            first = first < 0 ? lowest : first;
            alike = alike && lowest == first;
        }
        EXPECT_TRUE(alike) << scale << " x: the lowest blue row, frames 1 to 32:" << rows;
    }
}

}  // namespace
