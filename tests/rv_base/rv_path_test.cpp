/*
 * Checks RV_Path against real files and links: how a path is split, joined, typed and converted,
 * and how files are copied, linked and deleted. The pure string cases run as tables in plain
 * tests. Those that touch the disk use a fixture that owns a temporary folder, set up files there
 * with plain C and POSIX calls, then look at the result without going through RV_Path. The
 * expected negative codes differ by the stage that failed, and some tests change process-wide
 * state such as a limit, the working directory or TMPDIR, which they put back before they end.
 */
#include "rv_base/rv_path.h"

#include "tests/common/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace rv_path_test {

namespace {

// Copies the text, so the result stays valid after a temporary RV_String such as the one from
// Name() is gone, and a failed comparison prints readable text.
std::string Str(const RV_String& s)
{
    return std::string(static_cast<const char*>(s));
}

// A private folder, removed with everything in it afterwards.
class PathFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to paths under
    // a folder that was not made.
    void SetUp() override { ASSERT_TRUE(fFolder.Made()); }

    TempFolder fFolder{"rv_path_test"};
    // Refers into fFolder, so it must stay declared after it: members are initialised in the order
    // of declaration.
    const std::string& fDir = fFolder.Path();

    // Joins text and creates nothing, so a nested name such as "new/inside" needs its folder made
    // first.
    std::string At(const char* name) const { return fDir + "/" + name; }

    // Replaces what the file held before. A failed assertion here leaves this helper, not the test
    // that called it.
    void Write(const std::string& path, const std::string& bytes) const
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    // Gives the marker "<missing>" when the file cannot be opened, so that a file that is absent
    // and one that is empty compare differently.
    static std::string Read(const std::string& path)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return "<missing>";
        std::string bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
    }

    // Uses lstat, which looks at a link itself: a link that leads nowhere still counts as
    // existing, and a removed link is gone even while its target stays.
    static bool Exists(const std::string& path)
    {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    }
};

}  // namespace

TEST(RV_Path, TakesAPathApart)
{
    struct Case {
        const char* path;
        const char* name;
        const char* base;
        const char* extension;
        const char* parent;
    };
    // The extension comes out in lower case and is looked for in the last component, so "/a.b/c"
    // has none. Without a dot the base name is empty, not the whole name: "README" gives "". A
    // trailing slash leaves the name empty and the parent "/a/b", and the parent of "/file" is "",
    // not "/".
    const Case cases[] = {
        {"/a/b/File.TXT", "File.TXT", "File", "txt", "/a/b"},
        {"a.b.c", "a.b.c", "a.b", "c", ""},
        {"/a/README", "README", "", "", "/a"},
        {"/a.b/c", "c", "", "", "/a.b"},
        {"/file", "file", "", "", ""},
        {"file", "file", "", "", ""},
        {"/a/b/", "", "", "", "/a/b"},
        {"/a/.hidden", ".hidden", "", "hidden", "/a"},
        {"/a/archive.tar.GZ", "archive.tar.GZ", "archive.tar", "gz", "/a"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const RV_Path path(c.path);
        EXPECT_EQ(Str(path.Name()), c.name) << c.path;
        EXPECT_EQ(Str(path.BaseName()), c.base) << c.path;
        EXPECT_EQ(Str(path.Extension()), c.extension) << c.path;
        EXPECT_EQ(Str(path.Parent()), c.parent) << c.path;
        // Lowering the extension's case must work on a copy: after Extension() gives "txt", the
        // path still ends in "TXT".
        EXPECT_EQ(Str(path), c.path) << "unchanged";
    }
}

TEST(RV_Path, MimeTypesFromExtensions)
{
    struct Case {
        const char* path;
        const char* type;
        const char* supertype;
    };
    // The type follows from the name alone, whatever its case, and these files need not exist. The
    // whole extension has to match, so "pngx" is not taken for "png" and falls back to
    // application/octet-stream, as does a name without an extension.
    const Case cases[] = {
        {"/a/b/File.TXT", "text/plain", "text"},
        {"scene.vlmr", "application/x-vnd.rv_qurodoc", "application"},
        {"old.quro", "application/x-vnd.rv_qurodoc", "application"},
        {"IMAGE.PNG", "image/png", "image"},
        {"a.jpeg", "image/jpeg", "image"},
        {"a.jpg", "image/jpeg", "image"},
        {"a.gif", "image/gif", "image"},
        {"a.tga", "image/x-targa", "image"},
        {"a.bmp", "image/x-bmp", "image"},
        {"a.tif", "image/tiff", "image"},
        {"a.psd", "image/x-photoshop", "image"},
        {"a.qt", "video/quicktime", "video"},
        {"a.m4v", "video/mpeg", "video"},
        {"a.avi", "video/x-msvideo", "video"},
        {"a.wav", "audio/x-wav", "audio"},
        {"a.snd", "audio/basic", "audio"},
        {"a.aifc", "audio/x-aiff", "audio"},
        {"a.m4b", "audio/mpeg", "audio"},
        {"a.midi", "audio/mid", "audio"},
        {"/a.b/c", "application/octet-stream", "application"},
        {"noextension", "application/octet-stream", "application"},
        {"a.pngx", "application/octet-stream", "application"},
    };
    for (const Case& c : cases) {
        const RV_Path path(c.path);
        EXPECT_EQ(Str(path.Type()), c.type) << c.path;
        EXPECT_EQ(Str(path.Supertype()), c.supertype) << c.path;
    }
}

TEST(RV_Path, Append)
{
    struct Case {
        const char* path;
        const char* part;
        const char* expected;
    };
    // One slash ends up between the two parts, whether neither or one of them brings it. An empty
    // path gets no slash in front, so "" + "c" stays relative, while an empty part still adds one:
    // "a" + "" gives "a/".
    const Case cases[] = {
        {"a/b", "c", "a/b/c"}, {"a/b", "/c", "a/b/c"}, {"a/", "c", "a/c"}, {"", "c", "c"}, {"a", "", "a/"},
    };
    for (const Case& c : cases) {
        RV_Path path(c.path);
        path.Append(c.part);
        EXPECT_EQ(Str(path), c.expected) << c.path << " + " << c.part;
    }

    RV_Path path("a/b");
    // Null leaves the path as it is, unlike the empty string, which adds a slash.
    path.Append(nullptr);
    EXPECT_EQ(Str(path), "a/b");
    // Here the argument is the very text being changed, so Append must not lose it while the path
    // grows.
    path.Append(path);
    EXPECT_EQ(Str(path), "a/b/a/b");
}

TEST(RV_Path, AssignAndCompare)
{
    RV_Path path;
    EXPECT_TRUE(path.IsEmpty());
    path = "x/y";
    EXPECT_TRUE(path == "x/y");
    EXPECT_TRUE("x/y" == path);
    EXPECT_TRUE(path == RV_String("x/y"));
    EXPECT_TRUE(RV_Path("x/y") == path);
    // Comparison respects case, although extensions are matched without it.
    EXPECT_FALSE(path == "X/y");
    // The cast picks the assignment from a C string, for which null means an empty path.
    path = static_cast<const char*>(nullptr);
    EXPECT_TRUE(path.IsEmpty());
    path = '/';
    EXPECT_EQ(Str(path), "/");
    path = RV_String("from string");
    EXPECT_EQ(Str(path), "from string");
    path.GoNative();
    EXPECT_EQ(Str(path), "from string");
}

TEST(RV_Path, UTF8ToUTF16)
{
    // Copies up to the terminating zero into a type that gtest can compare and that no longer
    // depends on the converter's buffer.
    auto units = [](const unsigned short* s) {
        std::u16string out;
        while (*s)
            out += char16_t(*s++);
        return out;
    };
    // The third case turns nine bytes into four units, since U+1F600 lies above 0xFFFF and takes a
    // surrogate pair. C0 80 is an overlong zero and voids the whole result, even the "ab" before
    // it, while a character cut off at the end loses just itself. The literal is split before "cd"
    // because c and d would otherwise be read as further hex digits of \x80.
    struct Case {
        const char* name;
        const char* text;
        std::u16string expected;
    } cases[] = {
        {"null", nullptr, u""},
        {"ascii", "Folder", u"Folder"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
        {"ill-formed gives empty",
         "ab\xC0\x80"
         "cd",
         u""},
        {"ends inside a character", "ab\xF0\x9F\x98", u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(units(UTF8_To_UTF16(c.text)), c.expected);
    }

    // Only the first 2047 bytes are read, and at most 2046 units come out.
    const std::string longText(3000, 'x');
    EXPECT_EQ(units(UTF8_To_UTF16(longText.c_str())).size(), 2046u);

    // Each result survives the next three calls.
    const unsigned short* first = UTF8_To_UTF16("one");
    // The results are dropped on purpose: the calls are there to use up buffers while the first
    // result is still held.
    UTF8_To_UTF16("two");
    UTF8_To_UTF16("three");
    UTF8_To_UTF16("four");
    EXPECT_EQ(units(first), u"one");
}

// A name given without an extension gets the one asked for; one with an extension, a folder that
// exists and what names no file keep theirs.
TEST_F(PathFileTest, WithExtensionNamesOnlyAFileThatHasNone)
{
    ASSERT_EQ(mkdir(At("folder").c_str(), 0755), 0);
    // A dot at the end counts as an extension, so "out/take." stays. A leading dot does not, so
    // ".hidden" becomes ".hidden.vlmr", although Extension() gives "hidden" for that name. The
    // existing folder keeps its name, but a new file inside it gets the extension.
    const struct {
        std::string path;
        const char* extension;
        std::string expected;
    } cases[] = {
        {"out/take", "png", "out/take.png"},
        {"out/take.mov", "png", "out/take.mov"},
        {"out/take.", "png", "out/take."},
        {".hidden", "vlmr", ".hidden.vlmr"},
        {"dir/.hidden", "vlmr", "dir/.hidden.vlmr"},
        {"a.b/c", "vlmr", "a.b/c.vlmr"},
        {"out/", "png", "out/"},
        {"", "png", ""},
        {"out/take", "", "out/take"},
        {"out/take", nullptr, "out/take"},
        {At("folder"), "png", At("folder")},
        {At("folder") + "/first", "vlmr", At("folder") + "/first.vlmr"},
    };
    for (const auto& c : cases) {
        // Adding a null C string to a std::string is undefined, hence the word "null" in its
        // place.
        SCOPED_TRACE(c.path + " + " + (c.extension ? c.extension : "null"));
        EXPECT_EQ(std::string(RV_Path(c.path.c_str()).WithExtension(c.extension)), c.expected);
    }
}

// A save dialog's typed name keeps its extension only when that is of the dialog's own type; any
// other gets the dialog's added, so that the file says what it holds.
TEST_F(PathFileTest, WithOwnExtensionKeepsOnlyAnExtensionOfTheOwnType)
{
    ASSERT_EQ(mkdir(At("folder").c_str(), 0755), 0);
    // A folder whose name looks like it has an extension: as an existing folder it is kept, while
    // "ex/walk.v2" below, which names none, gets ".vlmr" added.
    ASSERT_EQ(mkdir(At("walk.v2").c_str(), 0755), 0);
    // Full MIME types are compared, not spellings: "qt" passes for "mov" because both are
    // video/quicktime, but "mp3" does not pass for "wav" though both are audio. Types that are
    // unknown share application/octet-stream, so there the extensions themselves must match, as
    // "obj" with "obj". A trailing dot is used up here, "ex/take." giving "ex/take.wav", whereas
    // WithExtension leaves it.
    const struct {
        std::string path;
        const char* extension;
        std::string expected;
    } cases[] = {
        {"ex/walk", "vlmr", "ex/walk.vlmr"},
        {"ex/walk.vlmr", "vlmr", "ex/walk.vlmr"},
        {"ex/Walk.VLMR", "vlmr", "ex/Walk.VLMR"},
        {"ex/old.quro", "vlmr", "ex/old.quro"},  // the same document type
        {"ex/walk.v2", "vlmr", "ex/walk.v2.vlmr"},
        {"ex/shot.png", "vlmr", "ex/shot.png.vlmr"},
        {"ex/still2.jpg", "png", "ex/still2.jpg.png"},
        {"ex/still2.png", "png", "ex/still2.png"},
        {"ex/still.jpeg", "jpg", "ex/still.jpeg"},
        {"ex/STILL.JPG", "jpg", "ex/STILL.JPG"},
        {"ex/clip.png", "mov", "ex/clip.png.mov"},
        {"ex/clip.qt", "mov", "ex/clip.qt"},
        {"ex/take.mp3", "wav", "ex/take.mp3.wav"},
        {"ex/scene.obj", "obj", "ex/scene.obj"},
        {"ex/scene.v2", "obj", "ex/scene.v2.obj"},  // two unknown types are not one
        {"ex/scene.obj", "pov", "ex/scene.obj.pov"},
        {"ex/take.", "wav", "ex/take.wav"},
        {".hidden", "vlmr", ".hidden.vlmr"},
        {"a.b/c", "vlmr", "a.b/c.vlmr"},
        {"out/", "png", "out/"},
        {"", "png", ""},
        {"out/take.v2", "", "out/take.v2"},
        {"out/take.v2", nullptr, "out/take.v2"},
        {At("folder"), "png", At("folder")},
        {At("walk.v2"), "vlmr", At("walk.v2")},
        {At("folder") + "/first.txt", "vlmr", At("folder") + "/first.txt.vlmr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " + " + (c.extension ? c.extension : "null"));
        EXPECT_EQ(std::string(RV_Path(c.path.c_str()).WithOwnExtension(c.extension)), c.expected);
    }
}

TEST_F(PathFileTest, ExistenceAndModificationDate)
{
    // Made before the file exists and used again after: the path holds a name and must ask the
    // file system at the time of the call, not remember an earlier answer.
    const RV_Path file(At("f.txt").c_str());
    EXPECT_FALSE(file.FileExists());
    EXPECT_EQ(file.ModificationDate(), 0);
    Write(At("f.txt"), "abc");
    EXPECT_TRUE(file.FileExists());
    struct stat info;
    ASSERT_EQ(stat(At("f.txt").c_str(), &info), 0);
    EXPECT_EQ(file.ModificationDate(), static_cast<int64_t>(info.st_mtime));
    // The date is in seconds since 1970, so a file written just now lies well above this bound.
    EXPECT_GT(file.ModificationDate(), 1000000000);
}

TEST_F(PathFileTest, CopyFile)
{
    // The pattern runs through all 256 byte values, zeros included, so a copy that treated the
    // data as text would show.
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>(i * 7);
    Write(At("src.bin"), bytes);
    const RV_Path source(At("src.bin").c_str());

    EXPECT_EQ(source.CopyFile(At("dst.bin").c_str()), 0);
    EXPECT_EQ(Read(At("dst.bin")), bytes);

    // An existing destination takes the copy whole.
    Write(At("big.bin"), std::string(300000, 'x'));
    // The old file is three times as long as the source, 300000 bytes against 100000, so a copy
    // that only wrote over its start would leave a tail of x.
    EXPECT_EQ(source.CopyFile(At("big.bin").c_str()), 0);
    EXPECT_EQ(Read(At("big.bin")), bytes);

    // Onto itself, by the same or another spelling: the file stays as it was.
    EXPECT_EQ(source.CopyFile(At("src.bin").c_str()), 0);
    // The two names differ as text but lead to one file, so comparing strings is not enough.
    // Emptying the destination before reading would destroy the source.
    EXPECT_EQ(source.CopyFile((fDir + "/./src.bin").c_str()), 0);
    EXPECT_EQ(Read(At("src.bin")), bytes);

    Write(At("empty"), "");
    // An empty source still makes a file: Read would give "<missing>" if none had been created.
    EXPECT_EQ(RV_Path(At("empty").c_str()).CopyFile(At("empty2").c_str()), 0);
    EXPECT_EQ(Read(At("empty2")), "");
}

TEST_F(PathFileTest, CopyFileFailuresCreateNothing)
{
    const RV_Path missing(At("missing").c_str());
    // -5 stands for a source that cannot be used, and it must be found before the destination is
    // created. A folder as source, below, counts the same.
    EXPECT_EQ(missing.CopyFile(At("out").c_str()), -5);
    EXPECT_FALSE(Exists(At("out")));

    ASSERT_EQ(mkdir(At("folder").c_str(), 0700), 0);
    EXPECT_EQ(RV_Path(At("folder").c_str()).CopyFile(At("out").c_str()), -5);
    EXPECT_FALSE(Exists(At("out")));

    Write(At("src"), "data");
    // -6 stands for a destination that cannot be opened. Missing parent folders are not made, and
    // a null destination gives the same code.
    EXPECT_EQ(RV_Path(At("src").c_str()).CopyFile(At("no/such/folder/out").c_str()), -6);
    EXPECT_EQ(RV_Path(At("src").c_str()).CopyFile(nullptr), -6);
}

// A link at the destination was put there by someone: the copy does not follow it, whether it
// leads to a file (another document's, a library item) or nowhere yet.
TEST_F(PathFileTest, CopyFileWritesNothingThroughALink)
{
    Write(At("src"), "new bytes");
    Write(At("theirs"), "their bytes");
    ASSERT_EQ(symlink(At("theirs").c_str(), At("to-file").c_str()), 0);
    ASSERT_EQ(symlink(At("planted").c_str(), At("to-nowhere").c_str()), 0);
    // Both kinds are needed: following the first link would overwrite "theirs", and following the
    // second would create "planted".
    for (const char* link : {"to-file", "to-nowhere"}) {
        // Cleared so that the ELOOP checked below can only come from this call. CopyFile must also
        // keep that errno through its own cleanup.
        errno = 0;
        EXPECT_EQ(RV_Path(At("src").c_str()).CopyFile(At(link).c_str()), -6) << link;
        EXPECT_EQ(errno, ELOOP) << link;
        struct stat info;
        // Looks at the link itself, to show it was not replaced by a regular file either.
        ASSERT_EQ(lstat(At(link).c_str(), &info), 0) << link;
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
    }
    EXPECT_EQ(Read(At("theirs")), "their bytes");
    EXPECT_FALSE(Exists(At("planted")));
}

TEST_F(PathFileTest, CopyFileReportsAFailedWrite)
{
    // The full device takes the open and refuses every write; it must stay where it is.
    struct stat device;
    // The device is not found on every system, and without write access the copy would fail at the
    // open with another code than the one tested.
    if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode) || access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    Write(At("src"), std::string(10000, 'q'));
    // The open succeeds here, so the failure is -7, for writing, and not -6.
    EXPECT_EQ(RV_Path(At("src").c_str()).CopyFile("/dev/full"), -7);
    EXPECT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST_F(PathFileTest, CopyFileRemovesTheIncompleteFileItMade)
{
    // A file-size limit makes the write fail part way, as a full disk would.
    Write(At("src"), std::string(100000, 'q'));
    Write(At("existing"), "old");
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error, which CopyFile can then report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit alone: a process without privileges may raise that again up to the
    // hard limit, but could not restore a lowered hard one.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit covers the whole process, so both results are kept and checked after it is lifted;
    // otherwise output written to a file by a failing check could hit it too.
    const int created = RV_Path(At("src").c_str()).CopyFile(At("new").c_str());
    const int replaced = RV_Path(At("src").c_str()).CopyFile(At("existing").c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    // Both copies need 100000 bytes and stop at 4096 with the same code. What differs is what
    // remains: nothing under the new name, the old bytes under the existing one.
    EXPECT_EQ(created, -7);
    EXPECT_FALSE(Exists(At("new")));
    EXPECT_EQ(replaced, -7);
    EXPECT_TRUE(Exists(At("existing")));
    EXPECT_EQ(Read(At("existing")), "old") << "the older file stays whole until a copy is";
}

TEST_F(PathFileTest, DeleteFileLeavesFoldersAlone)
{
    Write(At("f"), "x");
    RV_Path(At("f").c_str()).DeleteFile();
    EXPECT_FALSE(Exists(At("f")));

    ASSERT_EQ(mkdir(At("d").c_str(), 0700), 0);
    RV_Path(At("d").c_str()).DeleteFile();
    EXPECT_TRUE(Exists(At("d")));

    // A link goes, its file stays.
    Write(At("target"), "t");
    ASSERT_EQ(symlink(At("target").c_str(), At("link").c_str()), 0);
    RV_Path(At("link").c_str()).DeleteFile();
    EXPECT_FALSE(Exists(At("link")));
    EXPECT_TRUE(Exists(At("target")));

    // Deleting a name that does not exist must simply return; there is no result to check.
    RV_Path(At("never-was").c_str()).DeleteFile();
}

TEST_F(PathFileTest, CreateAndRemoveFolders)
{
    const RV_Path folder(At("new").c_str());
    folder.CreateDir();
    struct stat info;
    ASSERT_EQ(stat(At("new").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // One level only.
    RV_Path(At("a/b").c_str()).CreateDir();
    EXPECT_FALSE(Exists(At("a")));

    // Only empty folders, and never a file.
    Write(At("new/inside"), "x");
    folder.RemoveDir();
    EXPECT_TRUE(Exists(At("new")));
    RV_Path(At("new/inside").c_str()).RemoveDir();
    EXPECT_TRUE(Exists(At("new/inside")));
    // With the file gone the folder is empty, so the same RemoveDir call that left it alone above
    // now removes it.
    unlink(At("new/inside").c_str());
    folder.RemoveDir();
    EXPECT_FALSE(Exists(At("new")));
}

TEST_F(PathFileTest, AliasesAreSymbolicLinks)
{
    Write(At("movie.MOV"), "m");
    const RV_Path file(At("movie.MOV").c_str());
    EXPECT_FALSE(file.IsAlias());
    // What is not a link is its own original.
    EXPECT_EQ(Str(file.OriginalFile()), At("movie.MOV"));

    // The object is the file pointed at, and the argument is the name of the new link.
    EXPECT_EQ(file.CreateAlias(At("alias").c_str()), 0);
    const RV_Path alias(At("alias").c_str());
    EXPECT_TRUE(alias.IsAlias());
    EXPECT_EQ(Str(alias.OriginalFile()), At("movie.MOV"));
    // The type comes from the linked file.
    EXPECT_EQ(Str(alias.Type()), "video/quicktime");

    // A chain with a relative step.
    ASSERT_EQ(symlink("alias", At("alias2").c_str()), 0);
    // A relative target counts from the link's own folder, not from the working directory: alias2
    // leads to alias beside it, and that to movie.MOV.
    EXPECT_EQ(Str(RV_Path(At("alias2").c_str()).OriginalFile()), At("movie.MOV"));

    // The codes belong to the method: -7 means a failed write in CopyFile but a link that could
    // not be made here, and a null name gives -3 rather than -6.
    EXPECT_EQ(file.CreateAlias(At("alias").c_str()), -7) << "the name is taken";
    EXPECT_EQ(file.CreateAlias(nullptr), -3);
}

TEST_F(PathFileTest, UnresolvedLinksKeepThePath)
{
    ASSERT_EQ(symlink(At("gone").c_str(), At("dangling").c_str()), 0);
    // A link may be made before its target exists, which is how the two can point at each other.
    // Resolving loop1 must come to an end and give back loop1 itself.
    ASSERT_EQ(symlink(At("loop2").c_str(), At("loop1").c_str()), 0);
    ASSERT_EQ(symlink(At("loop1").c_str(), At("loop2").c_str()), 0);
    const char* names[] = {"dangling", "loop1", "missing"};
    for (const char* name : names) {
        const RV_Path path(At(name).c_str());
        EXPECT_EQ(Str(path.OriginalFile()), At(name)) << name;
    }
    EXPECT_TRUE(RV_Path(At("dangling").c_str()).IsAlias());
    EXPECT_FALSE(RV_Path(At("missing").c_str()).IsAlias());
    // IsAlias looks at the link, but the date is that of the file behind it, so a link that leads
    // nowhere has 0, like a missing file.
    EXPECT_EQ(RV_Path(At("dangling").c_str()).ModificationDate(), 0);
}

TEST_F(PathFileTest, RelativeAliasPointsAtTheFile)
{
    // With a null buffer getcwd allocates the text itself, so it is freed below.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    ASSERT_EQ(chdir(fDir.c_str()), 0);
    Write(At("rel.txt"), "r");
    int result = RV_Path("rel.txt").CreateAlias(At("sub-link").c_str());
    // Goes back before the result is checked, so that a failed check does not leave later tests in
    // a folder that is about to be removed.
    ASSERT_EQ(chdir(cwd), 0);
    std::free(cwd);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Read(At("sub-link")), "r");
}

TEST(RV_TempFiles, FilenameIsANewPrivateFileInTheTempFolder)
{
    const std::string folder = RV_TempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');

    const std::string first = RV_TempFilename();
    const std::string second = RV_TempFilename();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    // The slash is part of the comparison, so a sibling folder whose name merely starts the same
    // would not pass.
    EXPECT_EQ(first.compare(0, folder.size() + 1, folder + "/"), 0) << first;
    for (const std::string& name : {first, second}) {
        struct stat info;
        // The name alone is not enough: the file must already exist on return, empty and open to
        // its owner only, so that the name is taken.
        ASSERT_EQ(stat(name.c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        unlink(name.c_str());
    }
}

TEST(RV_TempFiles, FolderFollowsTMPDIR)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the text getenv returned. From here on saved only tells
    // whether the variable was set.
    const std::string keep = saved ? saved : "";

    const TempFolder folder("rv_tmpdir");
    ASSERT_TRUE(folder.Made());
    const std::string& pattern = folder.Path();
    setenv("TMPDIR", (pattern + "/").c_str(), 1);
    // The slash added to TMPDIR above is dropped again, so joining with "/" gives a single one.
    EXPECT_EQ(std::string(RV_TempFolder()), pattern);
    const std::string name = RV_TempFilename();
    EXPECT_EQ(name.compare(0, pattern.size() + 1, pattern + "/"), 0) << name;
    unlink(name.c_str());

    // Changed a second time within one process, so the variable must be read anew at the call. A
    // folder that does not exist falls back to /tmp.
    setenv("TMPDIR", "/no/such/folder", 1);
    EXPECT_EQ(std::string(RV_TempFolder()), "/tmp");

    // An unset variable is removed again rather than left empty, since the two are different
    // states to later readers.
    if (saved)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace rv_path_test
