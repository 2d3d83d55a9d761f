#include "rv_platform/rv_app.h"

#include "rv_base/rv_font.h"
#include "rv_platform/rv_app_fonts.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

using RV_AppFontsTest = RV_PlatformTest;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

TEST_F(RV_AppFontsTest, StartUpMakesTheSixEmbeddedFontsAndShutdownDeletesThem)
{
    RV_App::InitRVSystem();
    RV_Font* const fonts[6] = {RV_App::gRegularSmallFont, RV_App::gBoldSmallFont, RV_App::gItalicSmallFont,
                               RV_App::gRegularLargeFont, RV_App::gBoldLargeFont, RV_App::gItalicLargeFont};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(nullptr, fonts[i]) << i;
        EXPECT_EQ(i < 3 ? 15 : 18, fonts[i]->LineToLineHeight()) << i;
        EXPECT_EQ(i < 3 ? 11 : 13, fonts[i]->FontHeight()) << i;
        EXPECT_STREQ("Bitmap Font", fonts[i]->Name());
    }
    EXPECT_EQ(RV_App::gRegularSmallFont, RV_App::gRegularFont);
    EXPECT_EQ(RV_App::gBoldSmallFont, RV_App::gBoldFont);
    EXPECT_EQ(RV_App::gItalicSmallFont, RV_App::gItalicFont);
    RV_App::ShutdownRVSystem();
    EXPECT_EQ(nullptr, RV_App::gRegularSmallFont);
    EXPECT_EQ(nullptr, RV_App::gItalicLargeFont);
}

TEST_F(RV_AppFontsTest, HooksReachTheFontClass)
{
    std::unique_ptr<RV_Font> font(RVi_EmbeddedBitmapFont(9));  // out of range: regular small
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(15, font->LineToLineHeight());
    EXPECT_EQ(11, font->FontHeight());
    RVi_SetFontPointSize(nullptr, 9, 96);
    RVi_DeleteFont(nullptr);

    ASSERT_EQ(0, FT_Init_FreeType(&gFTLibrary));
    EXPECT_EQ(nullptr, RVi_OpenFontFile("/nonexistent/face.ttf", 0));
    if (access(kDejaVu, R_OK) == 0) {
        RV_Font* outline = RVi_OpenFontFile(kDejaVu, 0);
        ASSERT_NE(nullptr, outline);
        RVi_SetFontPointSize(outline, 9, 96);  // 12 pixels
        EXPECT_EQ(12, outline->FreeTypeFace()->size->metrics.y_ppem);
        RVi_DeleteFont(outline);
    }
    FT_Done_FreeType(gFTLibrary);
    gFTLibrary = nullptr;
}

TEST_F(RV_AppFontsTest, VectorFontsFromTheFontFoldersReplaceTheEmbeddedOnes)
{
    if (access(kDejaVu, R_OK) != 0)
        GTEST_SKIP() << kDejaVu << " is not installed (fonts-dejavu-core)";
    // Whatever Arial the system has comes first; else the user's copy below is found.
    WriteFile(DataHome() + "/fonts/Arial.ttf", ReadFile(kDejaVu));
    RV_App::InitRVSystem();
    {
        RV_App app("Velmora", "8.0.1", false);
        app.LoadCustomFonts();
        ASSERT_NE(nullptr, RV_App::gRegularFont);
        EXPECT_NE(nullptr, RV_App::gRegularFont->FreeTypeFace());
        EXPECT_EQ(RV_App::gRegularSmallFont, RV_App::gRegularFont);
        EXPECT_NE(nullptr, RV_App::gBoldLargeFont->FreeTypeFace());
        EXPECT_NE(nullptr, RV_App::gItalicSmallFont->FreeTypeFace());
    }
    RV_App::ShutdownRVSystem();
}

TEST_F(RV_AppFontsTest, FontFilesAreFoundInTheUsersFontFolderAndItsSubFolders)
{
    const std::string font = DataHome() + "/fonts/truetype/velmora/VelmoraTestFace.ttf";
    WriteFile(font, "not really a font");
    EXPECT_EQ(std::string(RVi_FindFontFile("VelmoraTestFace.ttf")), font);
    EXPECT_TRUE(RVi_FindFontFile("NoSuchVelmoraFace.ttf").IsEmpty());
    EXPECT_TRUE(RVi_FindFontFile("truetype/velmora/VelmoraTestFace.ttf").IsEmpty());
    EXPECT_TRUE(RVi_FindFontFile("").IsEmpty());
    EXPECT_TRUE(RVi_FindFontFile(nullptr).IsEmpty());
}

TEST_F(RV_AppFontsTest, FontFileFoundOnlyInAFolderThatIsNotAFileIsNotFound)
{
    std::filesystem::create_directories(DataHome() + "/fonts/VelmoraFolder.ttf");
    EXPECT_TRUE(RVi_FindFontFile("VelmoraFolder.ttf").IsEmpty());
}
