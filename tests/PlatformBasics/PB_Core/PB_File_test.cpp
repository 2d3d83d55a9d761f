/*
 * Exercises file specs, which turn a name into a full path, and the file objects opened through
 * them. Real files in a temporary folder are read back independently to confirm each effect. A
 * spec must outlive the file built on it here, as the file receives its address.
 */
#include "PlatformBasics/PB_Core/PB_File.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PB_File, FullPathSpecCreatesTheMissingFile)
{
    TempFolder tmp;
    std::string path = tmp / "job.xml";
    CPB_FileSpec spec(path.c_str());
    EXPECT_TRUE(spec.mResolved);
    EXPECT_STREQ(spec.FullPathName(), path.c_str());
    // Building the spec is enough to create the file; no open call is needed.
    EXPECT_TRUE(TempFolder::Exists(path));
    // Only the last part of a path is created, so a missing parent folder leaves the spec
    // unresolved.
    std::string missingFolder = tmp / "no/such/file";
    CPB_FileSpec bad(missingFolder.c_str());
    EXPECT_FALSE(bad.mResolved);
}

TEST(PB_File, BareNameLivesInTheApplicationFolder)
{
    CPB_FileSpec spec("Prefs.xml");
    EXPECT_TRUE(spec.mResolved);
    EXPECT_EQ(std::string(spec.FullPathName()), std::string(PB_AppFolder()) + "/Prefs.xml");
    EXPECT_TRUE(spec.ChangeFileName("Other.xml"));
    EXPECT_EQ(std::string(spec.FullPathName()), std::string(PB_AppFolder()) + "/Other.xml");
    // A new name must be a bare one; a separator in it is refused.
    EXPECT_FALSE(spec.ChangeFileName("a/b"));
    spec.ZeroInternals();
    EXPECT_FALSE(spec.mResolved);
    EXPECT_STREQ(spec.FullPathName(), "");
}

TEST(PB_File, ReadsWritesAndDeletes)
{
    TempFolder tmp;
    std::string path = tmp.Write("data.txt", "hello world");
    CPB_FileSpec spec(path.c_str());
    CPB_File file(&spec);
    ASSERT_TRUE(file.Exists());
    unsigned size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, 11u);
    ASSERT_TRUE(file.Open(CPB_File::kRead));
    char buffer[32] = {};
    unsigned read = 0;
    EXPECT_TRUE(file.Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 11u);
    EXPECT_STREQ(buffer, "hello world");
    // The file was opened for reading only, so writing fails, though it stays open and the first
    // Close still succeeds.
    EXPECT_FALSE(file.Write("x", 1, nullptr));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());

    ASSERT_TRUE(file.Open(CPB_File::kWriteCreate));
    unsigned written = 0;
    EXPECT_TRUE(file.Write("abc", 3, &written));
    EXPECT_EQ(written, 3u);
    file.Close();
    // Nothing of the earlier eleven bytes remains, so this mode empties an existing file before
    // writing.
    EXPECT_EQ(TempFolder::Read(path), "abc");
    EXPECT_TRUE(file.Delete());
    EXPECT_FALSE(file.Exists());
    EXPECT_FALSE(file.Open(CPB_File::kRead));
    EXPECT_FALSE(file.Size(&size));
}

TEST(PB_File, CopyToIsNotOffered)
{
    TempFolder tmp;
    std::string path = tmp.Write("a.xml", "<a/>");
    std::string copy = tmp / "__XML_ERROR__a.xml";
    CPB_FileSpec from(path.c_str());
    CPB_File file(&from);
    CPB_FileSpec to;
    to.Set(path.c_str());
    // Changing the name must not create the target, or the final check would find it.
    to.ChangeFileName("__XML_ERROR__a.xml");
    EXPECT_FALSE(file.CopyTo(&to));
    EXPECT_FALSE(TempFolder::Exists(copy));
}

TEST(PB_File, DestroyingAnOpenFileClosesIt)
{
    TempFolder tmp;
    std::string path = tmp.Write("b.txt", "b");
    CPB_FileSpec spec(path.c_str());
    {
        CPB_File file(&spec);
        ASSERT_TRUE(file.Open(CPB_File::kRead));
    }
    // A second object on the same path must open normally after the first was destroyed without
    // Close.
    CPB_File file(&spec);
    EXPECT_TRUE(file.Open(CPB_File::kRead));
}

}  // namespace
