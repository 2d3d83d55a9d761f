/*
 * Checks that a BFilePicker puts back the working folder it found at construction, both at the end
 * of its scope and on RestoreDir, while the static SetRelativeAppFolder moves the process to
 * folders below the application folder.
 */
#include "Base/BFilePicker.h"

#include "Base/BKorvuPath.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

std::string Cwd()
{
    // With a null buffer getcwd allocates the result, hence the free.
    char* c = getcwd(nullptr, 0);
    std::string s = c ? c : "";
    std::free(c);
    return s;
}

TEST(BFilePicker, RestoresTheWorkingFolderAfterItsScope)
{
    TempFolder tmp;
    tmp.Mkdir("Runtime/Shapes");
    BKorvuPath::SetAppFolder(tmp.Path().c_str());
    std::string before = Cwd();
    {
        BFilePicker guard;
        EXPECT_EQ(BFilePicker::SetRelativeAppFolder("Runtime"), 0);
        EXPECT_EQ(Cwd(), tmp / "Runtime");
        EXPECT_EQ(BFilePicker::SetRelativeAppFolder("/Runtime"), 0);
        EXPECT_EQ(Cwd(), tmp / "Runtime");
        EXPECT_EQ(BFilePicker::SetRelativeAppFolder("Runtime/Shapes"), 0);
        EXPECT_EQ(Cwd(), tmp / "Runtime/Shapes");
        // A failed change leaves the working folder where it was; null selects the application
        // folder itself.
        EXPECT_NE(BFilePicker::SetRelativeAppFolder("Missing"), 0);
        EXPECT_EQ(Cwd(), tmp / "Runtime/Shapes");
        EXPECT_EQ(BFilePicker::SetRelativeAppFolder(nullptr), 0);
        EXPECT_EQ(Cwd(), tmp.Path());
    }
    EXPECT_EQ(Cwd(), before);
    BFilePicker picker;
    ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
    EXPECT_EQ(picker.RestoreDir(), 0);
    EXPECT_EQ(Cwd(), before);
}

}  // namespace
