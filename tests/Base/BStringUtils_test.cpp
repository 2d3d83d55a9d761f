/*
 * Checks the free string helpers: comparison without case, path splitting, file name conversion,
 * character search and encoding conversion. Tables carry the input and the expected text, and the
 * helpers that write are given outputs or buffers prepared by the test.
 */
#include "Base/BStringUtils.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Reduces a comparison result to -1, 0 or 1, so the table need not fix its size.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(BStringUtils, StricmpOrdersLikeStrcmpIgnoringCase)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"Zeta", "alpha", 1},
        // Bytes of 128 and above are negative: they order before ASCII.
        {"\xC8", "a", -1},
        {"a", "\xC8", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(bsStricmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // The result is the difference of signed bytes: -56 - 97 = -153.
    EXPECT_EQ(bsStricmp("\xC8", "a"), static_cast<signed char>('\xC8') - 'a');
}

// Only a dot in the last path part starts an extension. A leading dot counts too when a folder
// precedes it: "/a/.x" has an empty name and extension "x", while ".profile" alone is all name.
TEST(BStringUtils, SplitPath)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/a/b.c.txt", "/a", "b.c", "txt"},
        {".profile", "", ".profile", ""},
        {"/a/.x", "/a", "", "x"},
        {"name.ext", "", "name", "ext"},
        {"noext", "", "noext", ""},
        {"/dir.d/file", "/dir.d", "file", ""},
        {"/", "", "", ""},
    };
    for (const Case& c : cases) {
        // The "?" shows that outputs are overwritten even when the part is empty.
        BString folder("?"), name("?"), extension("?");
        bsSplitPath(c.path, &folder, &name, &extension);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

TEST(BStringUtils, SplitPathOutputsAreOptional)
{
    BString name("keep");
    bsSplitPath(nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name, "keep");
    bsSplitPath("/x/y.z", nullptr, &name, nullptr);
    EXPECT_EQ(name, "y");
    BString path("/p/q.r");
    bsSplitPath(path.c_str(), &path, nullptr, nullptr);  // the output is the input's own text
    EXPECT_EQ(path, "/p");
}

// Slashes become colons and dots standing for folders vanish: "a/b/../c" gives "a:b::c". A leading
// slash is dropped.
TEST(BStringUtils, Unix2MacFilename)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/b/../c", "a:b::c"}, {"./x", ":x"}, {"/a/b", "a:b"}, {"a\\b", "a:b"}, {"plain", "plain"}, {"", ""},
    };
    for (const Case& c : cases) {
        // The conversion rewrites its argument, so it needs a writable copy.
        char buf[64];
        std::strcpy(buf, c.in);
        bsUnix2MacFilename(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(BStringUtils, DoubleByteAwareSearchOnUtf8)
{
    const char* text = "a/b\xC3\xA9/c";
    EXPECT_EQ(DBCSStrchr(text, '/'), text + 1);
    EXPECT_EQ(DBCSStrrchr(text, '/'), text + 5);
    EXPECT_EQ(DBCSStrchr(text, 'z'), nullptr);
    EXPECT_EQ(DBCSStrrchr(nullptr, 'z'), nullptr);
}

TEST(BStringUtils, EncodingConversionsKeepText)
{
    EXPECT_EQ(SysEncodedStrToUTF8Str("abc\xC3\xA9"), "abc\xC3\xA9");
    EXPECT_TRUE(UTF8StrToSysEncodedStr(nullptr).IsEmpty());
}

}  // namespace
