#include "rv_platform/rv_app.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <gtest/gtest.h>

namespace {

using RV_AppImagesTest = RV_PlatformTest;

uint32_t Pixel(const RV_image* image, int x, int y)
{
    // rowBytes counts bytes, so the row offset is added before the cast; after it, x steps in
    // 32-bit pixels. Pixel (3, 2) therefore lies 2 * rowBytes + 12 bytes into the buffer.
    return reinterpret_cast<const uint32_t*>(image->pixels + y * image->rowBytes)[x];
}

}  // namespace

TEST_F(RV_AppImagesTest, MissingImageIsARedCrossReportedOnce)
{
    RV_App app("Velmora", "8.0.1", false);
    const RV_image* cross = app.ResourceImage("no_such_picture");
    ASSERT_NE(cross, nullptr);
    ASSERT_NE(cross->pixels, nullptr);
    EXPECT_EQ(cross->width, 32);
    EXPECT_EQ(cross->height, 32);
    EXPECT_EQ(cross->depth, 32);
    const uint32_t red = RV_ColorOps::PackColor32(RV_ColorOps::Red);
    const uint32_t black = RV_ColorOps::PackColor32(RV_ColorOps::Black);
    struct Case {
        int x, y;
        // Both diagonals are red: (12, 12) lies on one and (12, 19) on the other, since 12 + 19 =
        // 31. The black points lie on the edges, off both diagonals.
        uint32_t expected;
    } cases[] = {{0, 0, red},   {31, 31, red}, {0, 31, red},   {31, 0, red},  {12, 12, red},
                 {12, 19, red}, {1, 0, black}, {16, 0, black}, {0, 16, black}};
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(cross, c.x, c.y), c.expected) << c.x << "," << c.y;

    ASSERT_EQ(fBackend.Alerts().size(), 1u);
    const auto& alert = fBackend.Alerts()[0];
    EXPECT_EQ(alert.owner, nullptr);
    EXPECT_EQ(alert.kind, 1u);
    EXPECT_EQ(alert.lines[0], "Uh-oh, that ain't right...");
    EXPECT_EQ(alert.lines[1], "Missing resource image!");
    EXPECT_EQ(alert.lines[2], "no_such_picture");
    EXPECT_EQ(alert.buttons[0], "OK");

    EXPECT_EQ(app.ResourceImage("no_such_picture"), cross);
    EXPECT_EQ(fBackend.Alerts().size(), 1u);
}

TEST_F(RV_AppImagesTest, CacheGrowsAndKeepsEarlierImages)
{
    RV_App app("Velmora", "8.0.1", false);
    std::vector<const RV_image*> images;
    for (int i = 0; i < 9; ++i)
        images.push_back(app.ResourceImage(("picture" + std::to_string(i)).c_str()));
    // Nine missing names raise nine alerts in the first loop. This loop must add none, which shows
    // that no earlier entry was lost as later ones came in.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(app.ResourceImage(("picture" + std::to_string(i)).c_str()), images[i]);
        EXPECT_EQ(images[i]->width, 32);
    }
    EXPECT_EQ(fBackend.Alerts().size(), 9u);
}

// The alert icons ship with the application: each loads from the resource folder, with a
// transparent corner and an opaque middle, and raises no missing-picture alert.
TEST_F(RV_AppImagesTest, TheShippedAlertIconsLoad)
{
    for (const char* name : {"information", "exclamation", "question"}) {
        const std::string file = std::string(name) + ".png";
        std::filesystem::copy_file(treepaths::InSource("share/velmora/" + file), ShareDir() + "/" + file);
    }
    RV_ImageIo::InitImageLoader();
    RV_App app("Velmora", "8.0.1", false);
    for (const char* name : {"information", "exclamation", "question"}) {
        const RV_image* icon = app.ResourceImage(name);
        ASSERT_NE(icon, nullptr) << name;
        ASSERT_NE(icon->pixels, nullptr) << name;
        EXPECT_EQ(icon->width, 32) << name;
        EXPECT_EQ(icon->height, 32) << name;
        EXPECT_EQ(icon->pixels[0], 0) << name;  // alpha, the first byte of a pixel
        // Row 16, pixel 16, four bytes to a pixel: the alpha byte of a pixel in the middle.
        EXPECT_EQ(icon->pixels[16 * icon->rowBytes + 16 * 4], 255) << name;
    }
    EXPECT_TRUE(fBackend.Alerts().empty());
    RV_ImageIo::ExitImageLoader();
}
