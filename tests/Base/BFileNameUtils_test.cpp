/*
 * Checks the file-name helpers one family at a time: extensions, type codes, path forms,
 * length-prefixed strings, string-table numbers and line reading. Most tests are tables of input
 * and expected output, with the failure message naming the input that broke. Tests that touch
 * files work in a TempFolder and first point BKorvuPath at it, because relative names are resolved
 * against the application folder. That folder and the string-table procedure are process-wide, so
 * a test that depends on either sets it itself.
 */
#include "Base/BFileNameUtils.h"

#include "Base/BKorvuPath.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// ForceExtension edits its buffer in place, so the literal is copied to writable memory first.
// Neither step is told the size: the path with its new extension must fit in 63 characters and a
// terminator.
std::string Forced(const char* path, const char* ext)
{
    char buf[64];
    std::strcpy(buf, path);
    ForceExtension(buf, ext);
    return buf;
}

TEST(BFileNameUtils, ForcingExtensions)
{
    // A null extension strips the last one, so "a.b.c" becomes "a.b". A dot in a folder name does
    // not count: "dir.x/file" has its extension appended, not replaced. The requested spelling
    // wins, so "WF2" replaces "wf2".
    const struct {
        const char* path;
        const char* ext;
        const char* result;
    } cases[] = {
        {"a.wf2", "wfz", "a.wfz"},     {"a.wf2", "wf2", "a.wf2"},
        {"a.wf2", "WF2", "a.WF2"},     {"dir.x/file", "wf2", "dir.x/file.wf2"},
        {"a.b.c", nullptr, "a.b"},     {"noext", nullptr, "noext"},
        {"noext", "obj", "noext.obj"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Forced(c.path, c.ext), c.result) << c.path;
    EXPECT_STREQ(ForceExtensionBString(BString("scene.ws3"), "wsz").c_str(), "scene.wsz");
    // A null path has no result to compare; the check is that the call returns.
    ForceExtension(nullptr, "x");
}

TEST(BFileNameUtils, ReadingExtensions)
{
    char out[32];
    korvuGetExtension("a.tar.gz", out);
    EXPECT_STREQ(out, "gz");
    // The buffer still holds "gz" here, so the empty result shows that a name without a dot clears
    // it.
    korvuGetExtension("plain", out);
    EXPECT_STREQ(out, "");
    char name[] = "x.obj";
    EXPECT_EQ(BGetExtension(name, out), out);
    EXPECT_STREQ(out, "obj");
    char none[] = "x";
    // Without an extension the result depends on the buffer: null when one was given, the name
    // itself when none was.
    EXPECT_EQ(BGetExtension(none, out), nullptr);
    EXPECT_EQ(BGetExtension(none, nullptr), none);
}

TEST(BFileNameUtils, SwappingCompressionExtensions)
{
    // The swap runs both ways and ignores the case of the input, but writes lower case: "g.WJZ"
    // gives "g.obj". Names without a partner extension come back unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"pose.WO2", "pose.woz"},   {"x.woz", "x.wo2"},   {"geo.obj", "geo.wjz"}, {"g.WJZ", "g.obj"},
        {"scene.ws3", "scene.ws3"}, {"readme", "readme"}, {"m.wd5", "m.wdz"},     {"h.wbz", "h.wb6"},
    };
    for (const auto& c : cases) {
        char buf[64];
        SwapCompressionExtension(c.in, buf);
        EXPECT_STREQ(buf, c.out) << c.in;
        EXPECT_STREQ(SwapCompressionExtensionBString(BString(c.in)).c_str(), c.out) << c.in;
    }
}

TEST(BFileNameUtils, TypeCodes)
{
    // The first character goes into the top byte, so the bytes 77, 66, 32, 5A make 0x7766325A.
    const uint32_t wf2Z = ('w' << 24) | ('f' << 16) | ('2' << 8) | 'Z';
    const uint32_t kv4s = ('K' << 24) | ('V' << 16) | ('4' << 8) | 'S';
    // The extension must carry its dot and be in lower case; an unknown code matches nothing here.
    EXPECT_TRUE(ExtensionMatchesType(".wfz", wf2Z));
    EXPECT_FALSE(ExtensionMatchesType("wfz", wf2Z));
    EXPECT_FALSE(ExtensionMatchesType(".WFZ", wf2Z));
    EXPECT_TRUE(ExtensionMatchesType(".wqs", kv4s));
    EXPECT_FALSE(ExtensionMatchesType(".wfz", 0x12345678u));
}

TEST(BFileNameUtils, DeletingTheOtherVersion)
{
    TempFolder tmp;
    BKorvuPath::SetAppFolder(tmp.Path().c_str());
    tmp.Write("Runtime/fig.wf2");
    tmp.Write("Runtime/fig.wfz");
    tmp.Write("Runtime/note.txt");
    // The name passed is the version to keep; its compressed twin is the one deleted. A file
    // without a twin, like note.txt below, is left alone.
    DeleteExistingVersions("Runtime/fig.wf2");
    EXPECT_TRUE(TempFolder::Exists(tmp / "Runtime/fig.wf2"));
    EXPECT_FALSE(TempFolder::Exists(tmp / "Runtime/fig.wfz"));
    DeleteExistingVersions("Runtime/fig.wf2");  // nothing left to delete: no error
    DeleteExistingVersions((tmp / "Runtime/note.txt").c_str());
    EXPECT_TRUE(TempFolder::Exists(tmp / "Runtime/note.txt"));
}

TEST(BFileNameUtils, PathConversions)
{
    // The drive or leading backslash is dropped and the rest is taken as a full path. A relative
    // path with a folder gets a leading colon, while a bare name stays bare.
    const struct {
        const char* pc;
        const char* mac;
    } cases[] = {
        {"D:\\Textures\\skin.jpg", "Textures:skin.jpg"},
        {"maps\\skin.jpg", ":maps:skin.jpg"},
        {"skin.jpg", "skin.jpg"},
        {"\\a\\b", "a:b"},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::string src(c.pc);
        EXPECT_EQ(PcToMacPath(reinterpret_cast<unsigned char*>(src.data()), buf), 0);
        EXPECT_STREQ(buf, c.mac) << c.pc;
    }
    char untouched[8] = "keep";
    unsigned char empty[] = "";
    EXPECT_EQ(PcToMacPath(empty, untouched), -1);
    EXPECT_STREQ(untouched, "keep");
    char out[1024];
    // The volume becomes the first folder below the root, whereas a leading colon marks a relative
    // path and disappears.
    EXPECT_EQ(MacToPosixPath("HD:Users:x", out), 0);
    EXPECT_STREQ(out, "/HD/Users/x");
    EXPECT_EQ(MacToPosixPath(":a:b", out), 0);
    EXPECT_STREQ(out, "a/b");
    EXPECT_EQ(MacToPosixPath("", out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(MacToPosixPath(nullptr, out), -1);
    BKorvuPath::SetAppFolder("/Apps/Tool");
    // Unlike MacToPosixPath, this call completes a relative path with the application folder.
    EXPECT_EQ(MacFilePathToDarwinPath(":Runtime:x.obj", out, 0, 0), 0);
    EXPECT_STREQ(out, "/Apps/Tool/Runtime/x.obj");
    EXPECT_TRUE(CheckLegalMacPath("HD:Folder:"));
    // A name between colons may have 31 characters; 32 is one too many.
    EXPECT_TRUE(CheckLegalMacPath(("HD:" + std::string(31, 'n')).c_str()));
    EXPECT_FALSE(CheckLegalMacPath(("HD:" + std::string(32, 'n')).c_str()));
}

TEST(BFileNameUtils, ResourceFilesUseTheDataForkFile)
{
    TempFolder tmp;
    BKorvuPath::SetAppFolder(tmp.Path().c_str());
    tmp.Write("scene.ws3");
    unsigned char pascal[64];
    CToPstrcpy(reinterpret_cast<char*>(pascal), "scene.ws3");
    // The data file exists but scene.rsr does not, which gives a different answer from the last
    // case, where missing.ws3 itself is absent.
    EXPECT_EQ(KorvuOpenResFile(pascal), kFSStatusNotFound);
    tmp.Write("scene.rsr", "resources");
    EXPECT_EQ(KorvuOpenResFile(pascal), 0);
    CToPstrcpy(reinterpret_cast<char*>(pascal), "missing.ws3");
    EXPECT_EQ(KorvuOpenResFile(pascal), -1);
}

TEST(BFileNameUtils, LengthPrefixedStrings)
{
    char p[300];
    EXPECT_EQ(CToPstrcpy(p, "hello"), 0);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(std::string(p + 1, 5), "hello");
    std::string longText(300, 'z');
    // One count byte can state at most 255, so 300 characters are cut to 255 and the call still
    // reports success.
    EXPECT_EQ(CToPstrcpy(p, longText.c_str()), 0);
    EXPECT_EQ(static_cast<unsigned char>(p[0]), 255);
    char c[300];
    EXPECT_EQ(PToCstrcpy(c, reinterpret_cast<unsigned char*>(p)), 0);
    EXPECT_EQ(std::strlen(c), 255u);
    unsigned char copy[300];
    EXPECT_EQ(safe_pstrcpy(copy, reinterpret_cast<unsigned char*>(p)), 255);
    EXPECT_EQ(CToPstrcpy(nullptr, "x"), -1);
    EXPECT_EQ(PToCstrcpy(c, nullptr), -1);
}

TEST(BFileNameUtils, StringHelpers)
{
    EXPECT_TRUE(StringEqual("Caf\xC3\xA9", "CAF\xC3\x89"));
    EXPECT_FALSE(StringEqual("abc", "abd"));
    EXPECT_FALSE(StringEqual("abc", "ab"));
    // The byte FF cannot occur in UTF-8, so even two identical strings compare as unequal.
    EXPECT_FALSE(StringEqual("\xFF", "\xFF"));
    char* lower = StringToLower("MiXeD 42");
    EXPECT_STREQ(lower, "mixed 42");
    // The lowered copy belongs to the caller and is released with free.
    std::free(lower);
    EXPECT_EQ(StringToLower(nullptr), nullptr);
    char text[] = "a b c";
    EXPECT_STREQ(SpacesToUnderscores(text), "a_b_c");
    EXPECT_STREQ(UnderscoresToSpaces(text), "a b c");
    EXPECT_STREQ(bReplaceCharInString('b', 'x', text), "a x c");
    EXPECT_EQ(bReplaceCharInString('b', 'x', nullptr), nullptr);
    BRect r;
    SetBRect(&r, 1, 2, 3, 4);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 4);
}

// A table with one entry, at list 1031, index 4. Its leading blanks check that the number is still
// read as 42.
bool TinyTable(int list, int index, char* out, int size)
{
    if (list != 1031 || index != 4)
        return false;
    std::snprintf(out, static_cast<size_t>(size), "%s", "  42");
    return true;
}

TEST(BFileNameUtils, StringTableLookups)
{
    PB_StringTableProc previous = PB_SetStringTableProc(nullptr);
    EXPECT_EQ(GetIndStringAsInt(1031, 4), 0);
    // A missing string also yields 0, so BResError is what tells it from a stored zero.
    EXPECT_EQ(BResError(), -1);
    PB_SetStringTableProc(&TinyTable);
    EXPECT_EQ(GetIndStringAsInt(1031, 4), 42);
    EXPECT_EQ(BResError(), 0);
    EXPECT_EQ(GetIndStringAsInt(1031, 5), 0);
    EXPECT_EQ(BResError(), -1);
    PB_SetStringTableProc(previous);
}

TEST(BFileNameUtils, LogicalLinesFromStdio)
{
    TempFolder tmp;
    // The text mixes both orders of CR and LF, each of which counts as one line end. A backslash
    // before a line end joins the lines, both characters turning into blanks: "f 1 \" and "2" give
    // "f 1   2".
    std::string path = tmp.Write("lines.obj", "v 1\r\nv 2\n\rf 1 \\\n2\nlast");
    FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char buf[64];
    EXPECT_EQ(Bfgets(buf, sizeof buf, fp), buf);
    EXPECT_STREQ(buf, "v 1\n");
    EXPECT_EQ(Bfgets(buf, sizeof buf, fp), buf);
    EXPECT_STREQ(buf, "v 2\n");
    EXPECT_EQ(Bfgets(buf, sizeof buf, fp), buf);
    EXPECT_STREQ(buf, "f 1   2\n");
    // The last line has no line end: the call returns null, yet the buffer holds the text with a
    // newline added.
    EXPECT_EQ(Bfgets(buf, sizeof buf, fp), nullptr);
    EXPECT_STREQ(buf, "last\n");
    std::fclose(fp);
    EXPECT_EQ(Bfgets(buf, sizeof buf, nullptr), nullptr);
}

}  // namespace
