#include "rv_platform/rv_app.h"

#include <gtest/gtest.h>

#include "tests/rv_platform/rv_platform_fixture.h"

namespace {

using RV_AppFontsTest = RV_PlatformTest;

}  // namespace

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
