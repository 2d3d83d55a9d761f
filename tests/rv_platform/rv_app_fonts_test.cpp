/*
 * Checks the fonts RV_App makes at start-up, their replacement by vector fonts, and the search for
 * font files. InitRVSystem fills the static font pointers with embedded bitmap fonts,
 * LoadCustomFonts puts FreeType faces in their place, and ShutdownRVSystem clears them, so the
 * calls belong in that order. The search tests place files below the fixture's folders and look
 * for them with RVi_FindFontFile and RVi_FontFiles. Where a real face is needed and DejaVu is not
 * installed, the test or that part of it is left out.
 */
#include "rv_platform/rv_app.h"

#include "rv_base/rv_font.h"
#include "rv_platform/rv_app_fonts.h"
#include "tests/common/saved_environment.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using RV_AppFontsTest = RV_PlatformTest;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

TEST_F(RV_AppFontsTest, StartUpMakesTheSixEmbeddedFontsAndShutdownDeletesThem)
{
    RV_App::InitRVSystem();
    // Small fonts come first, so i < 3 picks the small sizes below. The array holds plain copies
    // of the pointers; after the shutdown only the statics may be looked at.
    RV_Font* const fonts[6] = {RV_App::gRegularSmallFont, RV_App::gBoldSmallFont, RV_App::gItalicSmallFont,
                               RV_App::gRegularLargeFont, RV_App::gBoldLargeFont, RV_App::gItalicLargeFont};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(nullptr, fonts[i]) << i;
        EXPECT_EQ(i < 3 ? 15 : 18, fonts[i]->LineToLineHeight()) << i;
        EXPECT_EQ(i < 3 ? 11 : 13, fonts[i]->FontHeight()) << i;
        EXPECT_STREQ("Bitmap Font", fonts[i]->Name());
    }
    // The names without a size stand for the small fonts: the same objects, not copies.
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

    // This test does not run InitRVSystem, so it opens the library for the font file calls itself.
    ASSERT_EQ(0, FT_Init_FreeType(&gFTLibrary));
    EXPECT_EQ(nullptr, RVi_OpenFontFile("/nonexistent/face.ttf", 0));
    if (access(kDejaVu, R_OK) == 0) {
        RV_Font* outline = RVi_OpenFontFile(kDejaVu, 0);
        ASSERT_NE(nullptr, outline);
        // A point is 1/72 inch, so 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels.
        RVi_SetFontPointSize(outline, 9, 96);  // 12 pixels
        EXPECT_EQ(12, outline->FreeTypeFace()->size->metrics.y_ppem);
        RVi_DeleteFont(outline);
    }
    // The outline font was deleted first: FT_Done_FreeType frees the faces still open, and a later
    // delete would touch freed memory.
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
        // The file written above is a single face, yet the bold and italic fonts must be vector
        // fonts too.
        EXPECT_NE(nullptr, RV_App::gBoldLargeFont->FreeTypeFace());
        EXPECT_NE(nullptr, RV_App::gItalicSmallFont->FreeTypeFace());
    }
    RV_App::ShutdownRVSystem();
}

// Fonts are found where fontconfig finds them: the folders the system's fonts.conf names (the XDG
// data folder's and ~/.fonts among them) or those of the file FONTCONFIG_FILE names, with their
// sub-folders; a file that is no font is not listed.
TEST_F(RV_AppFontsTest, FontFilesAreTheFilesFontconfigLists)
{
    if (access(kDejaVu, R_OK) != 0)
        GTEST_SKIP() << kDejaVu << " is not installed (fonts-dejavu-core)";
    SavedEnvironment saved({"FONTCONFIG_FILE", "FONTCONFIG_PATH", "XDG_CACHE_HOME"});
    unsetenv("FONTCONFIG_PATH");
    // fontconfig writes its caches of the new folders here, never into the user's own.
    setenv("XDG_CACHE_HOME", (fRoot + "/cache").c_str(), 1);
    const std::string extra = fRoot + "/more fonts";
    const std::string conf = fRoot + "/fonts.conf";
    // Names one font folder and one cache folder only, so with this file fontconfig looks in extra
    // and in no system folder.
    WriteFile(conf,
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
              "<fontconfig>\n  <dir>" +
                  extra + "</dir>\n  <cachedir>" + fRoot + "/cache/fontconfig</cachedir>\n</fontconfig>\n");
    struct Case {
        const char* where;
        std::string file;  // a copy of a real face, named to be found by that name alone
        bool ownConfiguration;
    };
    const Case cases[] = {
        {"~/.fonts", fRoot + "/home/.fonts/VelmoraHomeFace.ttf", false},
        {"the XDG data folder's, in a sub-folder", DataHome() + "/fonts/truetype/velmora/VelmoraDataFace.ttf",
         false},
        {"a folder fonts.conf adds, in a sub-folder", extra + "/truetype/VelmoraConfFace.ttf", true},
    };
    const std::string face = ReadFile(kDejaVu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        WriteFile(c.file, face);
        // A text file with a font's extension beside the real face: fontconfig cannot read it as a
        // font and leaves it out.
        WriteFile(std::filesystem::path(c.file).replace_filename("VelmoraNotAFont.ttf").string(),
                  "not really a font");
        if (c.ownConfiguration)
            setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        const std::string name = std::filesystem::path(c.file).filename().string();
        // The face was written a moment ago and the configuration can differ from the row before,
        // so the answer cannot come from a list kept since an earlier row.
        EXPECT_EQ(std::string(RVi_FindFontFile(name.c_str())), c.file);
        const std::vector<RV_Path> files = RVi_FontFiles();
        EXPECT_EQ(std::count_if(files.begin(), files.end(),
                                [&](const RV_Path& file) { return std::string(file) == c.file; }),
                  1);
        EXPECT_TRUE(RVi_FindFontFile("VelmoraNotAFont.ttf").IsEmpty());
        // Only the bare file name is matched: a folder in front of it finds nothing, even in the
        // third row, where the face does lie in a folder named truetype.
        EXPECT_TRUE(RVi_FindFontFile(("truetype/" + name).c_str()).IsEmpty());
    }
    EXPECT_TRUE(RVi_FindFontFile("NoSuchVelmoraFace.ttf").IsEmpty());
    EXPECT_TRUE(RVi_FindFontFile("").IsEmpty());
    EXPECT_TRUE(RVi_FindFontFile(nullptr).IsEmpty());
}

TEST_F(RV_AppFontsTest, FontFileFoundOnlyInAFolderThatIsNotAFileIsNotFound)
{
    // The name fits, but it belongs to a folder.
    std::filesystem::create_directories(DataHome() + "/fonts/VelmoraFolder.ttf");
    EXPECT_TRUE(RVi_FindFontFile("VelmoraFolder.ttf").IsEmpty());
}
