/*
 * Checks how an application's preferences carry the colour statics of RV_ColorOps: saving,
 * loading, resetting, and moving one colour by its key. The fixture saves the colours through a
 * throw-away RV_App before a test and loads them after it, so a test may change the statics. A
 * colour's text form is four numbers: red, green, blue and alpha. A loaded colour comes back with
 * alpha 255, whatever the text says.
 */
#include "rv_platform/rv_app.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_memstream.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <gtest/gtest.h>

namespace {

// The colour statics are process-wide: each test puts all 28 back as it found them (every start-up
// colour is opaque, so saving and loading them restores them exactly).
class RV_AppColorsTest : public RV_PlatformTest {
protected:
    void SetUp() override
    {
        RV_PlatformTest::SetUp();
        RV_App keeper("Keeper", "1", false);
        // With no key at all, SaveCustomColors stores nothing and TearDown would have nothing to
        // load; this one key makes the preferences non-empty.
        keeper.Prefs()->Set("Keep", "1");
        keeper.SaveCustomColors();
        RV_MemStream stream;
        stream.OpenWrite();
        keeper.Prefs()->Save(&stream, false);
        // The bytes are copied with their length because the stream ends with this method.
        fSaved.assign(stream.RawData(), static_cast<size_t>(stream.FileSize()));
    }
    void TearDown() override
    {
        RV_App keeper("Keeper", "1", false);
        RV_MemStream stream;
        stream.OpenRead(fSaved.data(), static_cast<int>(fSaved.size()));
        keeper.Prefs()->Load(&stream);
        keeper.LoadCustomColors();
        RV_PlatformTest::TearDown();
    }
    std::string fSaved;
};

std::string Bytes(const rgb_color& c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
           std::to_string(c.a);
}

}  // namespace

TEST_F(RV_AppColorsTest, SavedColoursLoadWithOpaqueAlpha)
{
    RV_App app("Velmora", "8.0.1", false);
    app.Prefs()->Set("WindowBackground", "10 20 30 0");
    const rgb_color textBefore = RV_ColorOps::Text;
    app.LoadCustomColors();
    EXPECT_EQ(Bytes(RV_ColorOps::WindowBackground), "10 20 30 255");
    EXPECT_EQ(Bytes(RV_ColorOps::Text), Bytes(textBefore));  // no key: unchanged
}

TEST_F(RV_AppColorsTest, SavingWithEmptyPreferencesAddsNothing)
{
    RV_App app("Velmora", "8.0.1", false);
    app.SaveCustomColors();
    EXPECT_EQ(app.Prefs()->CountKeys(), 0);
}

TEST_F(RV_AppColorsTest, SavingStoresAllColoursInTableOrder)
{
    RV_App app("Velmora", "8.0.1", false);
    app.Prefs()->Set("Locale", "EN");
    // Alpha 4 shows that saving writes the alpha as it is, though loading ignores it.
    RV_ColorOps::WindowBackground = RV_ColorOps::RgbColor(1, 2, 3, 4);
    app.SaveCustomColors();
    // 28 colours plus Locale.
    EXPECT_EQ(app.Prefs()->CountKeys(), 29);
    RV_MemStream stream;
    stream.OpenWrite();
    app.Prefs()->Save(&stream, false);
    const std::string bytes(stream.RawData(), static_cast<size_t>(stream.FileSize()));
    // Position 0 means the output starts with Locale, so the colours follow the key that was there
    // before them.
    EXPECT_EQ(bytes.find("\"Locale\"\t\"EN\"\n\"WindowBackground\"\t\"1 2 3 4\"\n\"Text\"\t"), 0u);
    EXPECT_NE(bytes.find("\"ThumbGradient1\"\t\"203 205 225 255\"\n\"ThumbGradient2\"\t"), std::string::npos);
}

TEST_F(RV_AppColorsTest, ResetAssignsTheResetColours)
{
    RV_App::ResetGUIColors();
    EXPECT_EQ(Bytes(RV_ColorOps::WindowBackground), "122 122 130 255");
    EXPECT_EQ(Bytes(RV_ColorOps::DisabledText), "160 160 160 255");
    EXPECT_EQ(Bytes(RV_ColorOps::ThumbGradient2), "101 126 145 255");
}

TEST_F(RV_AppColorsTest, OneColourSavesAndLoads)
{
    RV_App app("Velmora", "8.0.1", false);
    rgb_color colour{200, 100, 50, 7};
    app.SaveColor("EditorColor", colour);
    rgb_color back{0, 0, 0, 0};
    EXPECT_TRUE(app.LoadColor("EditorColor", back));
    EXPECT_EQ(Bytes(back), "200 100 50 255");
    rgb_color missing{9, 9, 9, 9};
    // The call fails, yet it still makes the colour opaque: 9 9 9 9 becomes 9 9 9 255.
    EXPECT_FALSE(app.LoadColor("Missing", missing));
    EXPECT_EQ(Bytes(missing), "9 9 9 255");
}
