/*
 * Checks that a path given in Windows, colon-separated or POSIX form is stored as POSIX text and
 * can be turned back, joined, split, compared and re-rooted. The first tests work on the text and
 * an optional root. The fixture tests then use real files and folders, where a relative path is
 * completed by its root before the disk is touched. Stored text, full path and resolved path are
 * separate answers, and several tests compare them on the same object.
 */
#include "Base/BPath.h"

#include "Base/BFilePicker.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FormCase {
    const char* text;
    BPath::ePathType form;
    const char* stored;
    bool relative;
};

// Windows and colon paths lose their own separators on the way in. A drive or volume becomes the
// first component after a leading slash, so D:\a\b is stored as /D:/a/b. In the colon form a slash
// is an ordinary character of a name and is stored as a colon, while a doubled colon means the
// parent folder and becomes "..".
TEST(BPath, FormsAreStoredInPosixForm)
{
    const FormCase cases[] = {
        {"D:\\a\\b", BPath::kWinPath, "/D:/a/b", false},
        {"a\\b", BPath::kWinPath, "a/b", true},
        {"\\a\\b", BPath::kWinPath, "//a/b", false},
        {"a", BPath::kWinPath, "a", true},
        {":a:b", BPath::kMacPath, "a/b", true},
        {":a:b/c", BPath::kMacPath, "a/b:c", true},
        {"", BPath::kMacPath, "", true},
        {"HD:Users:x.txt", BPath::kMacPath, "/HD/Users/x.txt", false},
        {"HD:a::b", BPath::kMacPath, "/HD/a/../b", false},
        {"/a/b", BPath::kPosixPath, "/a/b", false},
        {"a/b", BPath::kPosixPath, "a/b", true},
        {"", BPath::kPosixPath, "", true},
    };
    for (const FormCase& c : cases) {
        BPath p(c.text, c.form);
        EXPECT_STREQ(p.GetPath().c_str(), c.stored) << c.text;
        EXPECT_EQ(p.IsRelative(), c.relative) << c.text;
    }
    // A null text is stored like an empty one and counts as relative.
    BPath none(static_cast<const char*>(nullptr), BPath::kPosixPath);
    EXPECT_STREQ(none.GetPath().c_str(), "");
    EXPECT_TRUE(none.IsRelative());
}

// The separators decide the form. D:\x has both a colon and a backslash and is taken as Windows,
// and /D:/x has a colon but starts with a slash, so it stays POSIX.
TEST(BPath, DetectedForms)
{
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"D:\\x", "/D:/x"},  // Windows
        {":a", "a"},         // colon-separated, relative
        {"a\\b", "a/b"},     // Windows
        {"a:b", "/a/b"},     // colon-separated, absolute: 'a' is the volume
        {"/D:/x", "/D:/x"},  // POSIX
        {"/a/b", "/a/b"},    // POSIX
        {"", ""},
    };
    for (const auto& c : cases) {
        BPath p(c.text, BPath::kAutoPath);
        EXPECT_STREQ(p.GetPath().c_str(), c.stored) << c.text;
    }
}

// A volume alone gets a closing colon, "HD:", which is dropped again on the way back to /HD. A
// folder's closing slash survives both ways, as /HD/folder/ shows.
TEST(BPath, ColonFormRoundTrips)
{
    const struct {
        const char* posix;
        const char* colon;
    } cases[] = {
        {"", ":"},           {"a/b", ":a:b"},
        {"a/../b", ":a::b"}, {"/HD/Users/x", "HD:Users:x"},
        {"/HD", "HD:"},      {"/HD/folder/", "HD:folder:"},
        {"/a/b:c", "a:b/c"},
    };
    for (const auto& c : cases) {
        BPath p(c.posix, BPath::kPosixPath);
        EXPECT_STREQ(p.GetMacPath().c_str(), c.colon) << c.posix;
        // Only the absolute rows are read back.
        if (*c.posix && c.posix[0] == '/') {
            BPath back(c.colon, BPath::kMacPath);
            EXPECT_STREQ(back.GetPath().c_str(), c.posix) << c.colon;
        }
    }
    // The bare root has no volume name to write, so the result is empty and differs from the ":"
    // of an empty path.
    EXPECT_STREQ(BPath("/", BPath::kPosixPath).GetMacPath().c_str(), "");
    // The first byte is the length. It is 4, so only ":a:b" is read and the final c is left out.
    unsigned char pascal[] = "\x04:a:bc";
    BPath p;
    p.SetPath(pascal, BPath::kMacPath);
    EXPECT_STREQ(p.GetPath().c_str(), "a/b");
}

TEST(BPath, RootsCompleteRelativePaths)
{
    // Closing slashes are cut from the root, so that joining puts exactly one slash between root
    // and path.
    BPath p("x/y", BPath::kPosixPath, "/r//");
    EXPECT_STREQ(p.GetRootPath(), "/r");
    EXPECT_STREQ(p.GetFullPath().c_str(), "/r/x/y");
    // Cutting the slash from "/" leaves an empty root, and the full path then stays relative.
    BPath slashRoot("x", BPath::kPosixPath, "/");
    EXPECT_STREQ(slashRoot.GetRootPath(), "");
    EXPECT_STREQ(slashRoot.GetFullPath().c_str(), "x");
    BPath empty("", BPath::kPosixPath, "/r");
    EXPECT_STREQ(empty.GetFullPath().c_str(), "/r");
    BPath absolute("/a/b", BPath::kPosixPath, "/r");
    EXPECT_STREQ(absolute.GetFullPath().c_str(), "/a/b");
    // A null root is kept apart from an empty one, and the copy must keep it null. Without a root
    // there is nothing to make the path relative to, so MakeRelative fails.
    BPath noRoot("x", BPath::kPosixPath, nullptr);
    BPath copy(noRoot);
    EXPECT_EQ(copy.GetRootPath(), nullptr);
    EXPECT_FALSE(copy.MakeRelative());
    BPath assigned;
    assigned = p;
    EXPECT_STREQ(assigned.GetFullPath().c_str(), "/r/x/y");
    EXPECT_STREQ(assigned.GetRootPath(), "/r");
}

// Joining leaves one slash between the parts, whether neither, one or both sides bring it. An
// empty side adds no slash, so "" and "b" give "b", not "/b".
TEST(BPath, Joining)
{
    const struct {
        const char* base;
        const char* piece;
        BPath::ePathType form;
        const char* result;
    } cases[] = {
        {"a", "b", BPath::kPosixPath, "a/b"},  {"a/", "/b", BPath::kPosixPath, "a/b"},
        {"a/", "b", BPath::kPosixPath, "a/b"}, {"a", "b\\c", BPath::kWinPath, "a/b/c"},
        {"", "b", BPath::kPosixPath, "b"},     {"a", "", BPath::kPosixPath, "a"},
        {"a", ":b", BPath::kMacPath, "a/:b"},  // a colon component is taken as it is
    };
    for (const auto& c : cases) {
        BPath p(c.base, BPath::kPosixPath);
        p.AppendPath(c.piece, c.form, true);
        EXPECT_STREQ(p.GetPath().c_str(), c.result) << c.base << " + " << c.piece;
    }
    // The leading slash of the piece must not turn an empty relative path into an absolute one, or
    // the root would no longer apply.
    BPath rel("", BPath::kPosixPath, "/r");
    rel.AppendPath("/b", BPath::kPosixPath, true);
    EXPECT_TRUE(rel.IsRelative());
    EXPECT_STREQ(rel.GetFullPath().c_str(), "/r/b");
}

TEST(BPath, NameParts)
{
    BPath p("/dir.x/file.tar.gz", BPath::kPosixPath);
    BString folder, name, ext;
    p.GetFolder(&folder);
    p.GetFileName(&name, false);
    p.GetExtension(&ext);
    EXPECT_STREQ(folder.c_str(), "/dir.x");
    EXPECT_STREQ(name.c_str(), "file.tar");
    EXPECT_STREQ(ext.c_str(), "gz");
    p.GetFileName(&name, true);
    EXPECT_STREQ(name.c_str(), "file.tar.gz");
    // The dot in dir.x belongs to a folder and does not count. The string still holds "gz" from
    // above, so this also shows that the result is cleared when there is no extension.
    BPath noExt("/dir.x/file", BPath::kPosixPath);
    noExt.GetExtension(&ext);
    EXPECT_STREQ(ext.c_str(), "");
    BPath none;
    none.GetFileName(&name, true);
    EXPECT_STREQ(name.c_str(), "");
}

// An extension that already matches, ignoring case, is left as it was written. Otherwise it is
// replaced, or added after the old one when replace is false. The dot in ver.2 is not taken for
// the start of an extension.
TEST(BPath, ForcingExtensions)
{
    const struct {
        const char* path;
        const char* ext;
        bool replace;
        const char* result;
    } cases[] = {
        {"x.txt", "TXT", true, "x.txt"},
        {"x.txt", "obj", true, "x.obj"},
        {"x.txt", "obj", false, "x.txt.obj"},
        {"ver.2/x", "obj", true, "ver.2/x.obj"},
    };
    for (const auto& c : cases) {
        BPath p(c.path, BPath::kPosixPath);
        p.ForceExtension(BString(c.ext), c.replace);
        EXPECT_STREQ(p.GetPath().c_str(), c.result) << c.path;
    }
}

// Paths are compared without regard to case or a closing slash, and by whole components, so /ab is
// not inside /a although the text begins the same. A folder counts as a child of itself.
TEST(BPath, ContainmentAndSameness)
{
    const struct {
        const char* path;
        const char* folder;
        bool child;
    } cases[] = {
        {"/a", "/a", true},   {"/a/b/c", "/a", true}, {"/A/B", "/a/", true},
        {"/ab", "/a", false}, {"/b", "/a", false},    {"/a/", "/a", true},
    };
    for (const auto& c : cases) {
        BPath p(c.path, BPath::kPosixPath), f(c.folder, BPath::kPosixPath);
        EXPECT_EQ(p.ChildOf(&f, false), c.child) << c.path << " in " << c.folder;
        EXPECT_EQ(p.ChildOf(&f, true), c.child) << c.path << " in " << c.folder;
    }
    BPath a("/A/b/", BPath::kPosixPath), b("/a/B", BPath::kPosixPath), c("/a/c", BPath::kPosixPath);
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_TRUE(a.SameAs(&b));
    EXPECT_FALSE(a.SameAs(c));
    EXPECT_FALSE(a.SameAs(nullptr));
}

// The root is matched by whole components and without regard to case. The root itself becomes an
// empty relative path. When the match fails the stored text stays as it was, so the caller can go
// on using it.
TEST(BPath, ReRooting)
{
    const struct {
        const char* path;
        bool made;
        const char* stored;
    } cases[] = {
        {"/r/x/y", true, "x/y"},   {"/R/x", true, "x"},   {"/r", true, ""},
        {"/rx/y", false, "/rx/y"}, {"x/y", false, "x/y"},
    };
    for (const auto& c : cases) {
        BPath p(c.path, BPath::kPosixPath, "/r");
        EXPECT_EQ(p.MakeRelative(), c.made) << c.path;
        EXPECT_STREQ(p.GetPath().c_str(), c.stored) << c.path;
        if (c.made) {
            EXPECT_TRUE(p.IsRelative()) << c.path;
        }
    }
}

// Moving up cuts the last component and hands it back. When a relative path has only one component
// left, the path becomes its root: "x" under /r turns into /r. Without a root it becomes empty.
TEST(BPath, MovingUp)
{
    const struct {
        const char* path;
        const char* root;
        const char* left;
        const char* removed;
    } cases[] = {
        {"/a/b/c", nullptr, "/a/b", "c"}, {"/a/b/", nullptr, "/a", "b"}, {"/a", nullptr, "", "a"},
        {"x", nullptr, "", "x"},          {"x", "/r", "/r", "x"},        {"x/y", "/r", "x", "y"},
    };
    for (const auto& c : cases) {
        BPath p(c.path, BPath::kPosixPath, c.root);
        // The marker text tells a written result from an untouched one. The empty path below has
        // no component to remove and must leave it alone.
        BString removed("unset");
        p.MoveUpOneFolder(&removed);
        EXPECT_STREQ(p.GetPath().c_str(), c.left) << c.path;
        EXPECT_STREQ(removed.c_str(), c.removed) << c.path;
    }
    BPath empty;
    BString removed("unset");
    empty.MoveUpOneFolder(&removed);
    EXPECT_STREQ(removed.c_str(), "unset");
}

// ---- file operations in a folder of the test's own ------------------------------------------

class BPathFiles : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test here has a TempFolder of
    // its own.
    TempFolder tmp;
};

TEST_F(BPathFiles, EveryFormNamesTheSameItems)
{
    tmp.Write("sub/file.txt", "hello");
    std::string colon;
    // Builds the absolute colon form of the folder. The leading slash is dropped and the others
    // become colons, so a folder /tmp/x would give tmp:x, with tmp in the place of the volume.
    for (char c : tmp.Path().substr(1))
        colon += c == '/' ? ':' : c;
    BPath posix((tmp / "sub/file.txt").c_str(), BPath::kPosixPath);
    BPath mac((colon + ":sub:file.txt").c_str(), BPath::kMacPath);
    // The form applies to the path text only. The root is POSIX text even when the path is written
    // with backslashes or colons.
    BPath win("sub\\file.txt", BPath::kWinPath, tmp.Path().c_str());
    BPath detected((colon + ":sub:file.txt").c_str(), BPath::kAutoPath);
    BPath relMac(":sub:file.txt", BPath::kMacPath, tmp.Path().c_str());
    for (BPath* p : {&posix, &mac, &win, &detected, &relMac}) {
        EXPECT_TRUE(p->FileExists()) << p->GetPath().c_str();
        EXPECT_FALSE(p->DirExists()) << p->GetPath().c_str();
        EXPECT_TRUE(p->SameAs(posix)) << p->GetPath().c_str();
        EXPECT_STREQ(p->GetFullPath().c_str(), (tmp / "sub/file.txt").c_str());
    }
    BPath folder((colon + ":sub").c_str(), BPath::kMacPath);
    EXPECT_TRUE(folder.DirExists());
    // One side is relative with a root and the other absolute, so the comparison has to use full
    // paths.
    EXPECT_TRUE(win.ChildOf(&folder, false));
    BPath reRooted((tmp / "sub/file.txt").c_str(), BPath::kPosixPath, tmp.Path().c_str());
    EXPECT_TRUE(reRooted.MakeRelative());
    EXPECT_STREQ(reRooted.GetPath().c_str(), "sub/file.txt");
    EXPECT_TRUE(reRooted.FileExists());
}

TEST_F(BPathFiles, CreateCopyMoveAndDelete)
{
    // None of the three folders exists yet, and one CreateDir call makes them all.
    BPath dir("new\\deeper\\folder", BPath::kWinPath, tmp.Path().c_str());
    EXPECT_FALSE(dir.DirExists());
    EXPECT_TRUE(dir.CreateDir(0777));
    EXPECT_TRUE(dir.DirExists());
    EXPECT_TRUE(dir.CreateDir(0777));  // exists already

    tmp.Write("a.txt", "alpha");
    std::string colon;
    for (char c : tmp.Path().substr(1))
        colon += c == '/' ? ':' : c;
    BPath source((colon + ":a.txt").c_str(), BPath::kMacPath);
    BPath copy("new/deeper/folder/b.txt", BPath::kPosixPath, tmp.Path().c_str());
    EXPECT_TRUE(source.CopyTo(copy));
    EXPECT_EQ(TempFolder::Read(tmp / "new/deeper/folder/b.txt"), "alpha");
    EXPECT_FALSE(source.CopyTo(copy));  // never replaces

    BPath moved((tmp / "c.txt").c_str(), BPath::kPosixPath);
    BPath movedFrom((tmp / "new/deeper/folder/b.txt").c_str(), BPath::kPosixPath);
    // The move takes the only file out of new/deeper/folder. The deletion of that folder further
    // down depends on this, since a folder with something in it is refused with -1.
    EXPECT_TRUE(movedFrom.MoveToPath(moved));
    EXPECT_FALSE(TempFolder::Exists(tmp / "new/deeper/folder/b.txt"));
    EXPECT_EQ(TempFolder::Read(tmp / "c.txt"), "alpha");

    EXPECT_EQ(dir.DeleteThisFile(true), 0);
    EXPECT_FALSE(dir.DirExists());
    BPath notEmpty("new", BPath::kPosixPath, tmp.Path().c_str());
    tmp.Write("new/keep.txt");
    EXPECT_EQ(notEmpty.DeleteThisFile(true), -1);
    EXPECT_TRUE(notEmpty.DirExists());
    BPath file((tmp / "c.txt").c_str(), BPath::kAutoPath);
    EXPECT_EQ(file.DeleteThisFile(true), 0);
    EXPECT_FALSE(file.FileExists());
    // A second deletion reports a missing item with its own code, apart from the -1 for a folder
    // that is not empty.
    EXPECT_EQ(file.DeleteThisFile(true), BPath::kErrNotFound);
    // A plain file holds the name of the parent folder, so no folder can be made below it.
    BPath blocked("blocker/inner", BPath::kPosixPath, tmp.Path().c_str());
    tmp.Write("blocker", "a file where a folder should go");
    EXPECT_FALSE(blocked.CreateDir(0777));
}

TEST_F(BPathFiles, LinksResolveButDeletionRemovesTheLinkOnly)
{
    std::string target = tmp.Write("target.txt", "data");
    BPath t(target.c_str(), BPath::kPosixPath);
    BPath link((tmp / "link.txt").c_str(), BPath::kPosixPath);
    // The object called on is the target, and the argument is the place where the link goes.
    EXPECT_TRUE(t.CreateLink(&link));
    BPath linked((tmp / "link.txt").c_str(), BPath::kPosixPath);
    // Both the resolved and the full path follow the link to its target, while GetPath keeps the
    // text as given.
    EXPECT_STREQ(linked.GetResolvedPath().c_str(), target.c_str());
    EXPECT_STREQ(linked.GetFullPath().c_str(), target.c_str());
    EXPECT_STREQ(linked.GetPath().c_str(), (tmp / "link.txt").c_str());
    EXPECT_TRUE(linked.SameAs(t));
    // Deletion must work on the stored path. If it used the full path, which leads to the target,
    // it would remove target.txt and leave the link.
    EXPECT_EQ(linked.DeleteThisFile(true), 0);
    EXPECT_FALSE(TempFolder::Exists(tmp / "link.txt"));
    EXPECT_EQ(TempFolder::Read(target), "data");
    FSRef ref;
    EXPECT_TRUE(t.GetMacFSRef(&ref));
    EXPECT_STREQ(ref.path.c_str(), target.c_str());
    EXPECT_FALSE(BPath((tmp / "missing").c_str(), BPath::kPosixPath).GetMacFSRef(&ref));
}

TEST_F(BPathFiles, DeleteFilesInDirKeepsSubFolders)
{
    tmp.Write("d/one");
    tmp.Write("d/.hidden");
    tmp.Write("d/sub/inner");
    BPath d((tmp / "d").c_str(), BPath::kPosixPath);
    // Files whose names start with a dot go too, but a sub folder is left with its contents.
    d.DeleteFilesInDir();
    EXPECT_FALSE(TempFolder::Exists(tmp / "d/one"));
    EXPECT_FALSE(TempFolder::Exists(tmp / "d/.hidden"));
    EXPECT_TRUE(TempFolder::Exists(tmp / "d/sub/inner"));
}

TEST_F(BPathFiles, RelativePathsResolveFromTheWorkingFolder)
{
    tmp.Write("here.txt");
    BFilePicker guard;
    ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
    // The two answers differ on purpose. The resolved path looks the stored text up from the
    // working folder and ignores the root, while the full path only joins root and text, even
    // though /elsewhere/here.txt is no existing file.
    BPath p("here.txt", BPath::kPosixPath, "/elsewhere");
    EXPECT_STREQ(p.GetResolvedPath().c_str(), (tmp / "here.txt").c_str());
    EXPECT_STREQ(p.GetFullPath().c_str(), "/elsewhere/here.txt");
}

TEST_F(BPathFiles, SpecialFoldersAreMadeWhenMissing)
{
    std::string prefs = tmp / "config";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // the pointer is only tested for null, to choose between restoring and unsetting.
    std::string saved = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", prefs.c_str(), 1);
    BPath p = BPath::UserPrefsPath("Velmora Test");
    EXPECT_STREQ(p.GetFullPath().c_str(), (prefs + "/Velmora Test").c_str());
    EXPECT_TRUE(p.DirExists());
    EXPECT_EQ(p.GetRootPath(), nullptr);
    EXPECT_STREQ(BPath::SpecialPathString(BPath::kUserPrefsFolder).c_str(), prefs.c_str());
    // A kind that matches no known folder gives an empty string.
    EXPECT_STREQ(BPath::SpecialPathString(static_cast<BPath::eSpecialPathType>(9)).c_str(), "");
    if (oldConfig) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_TRUE(BPath::TempPath().DirExists());
}

// The user's folders of a missing home have no place: nothing is made, neither the home nor a
// folder of the asked name in the working folder.
TEST_F(BPathFiles, SpecialFoldersOfAMissingHomeAreEmptyAndMakeNothing)
{
    SavedEnvironment saved{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    // With these two unset, the folders can only be worked out from HOME.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    const std::string missing = tmp / "missing";
    const std::string work = tmp / "work";
    std::filesystem::create_directories(work);
    BFilePicker guard;
    ASSERT_EQ(chdir(work.c_str()), 0);
    // The cast gives both entries the same type, which the braced list needs.
    for (const char* home : {static_cast<const char*>(nullptr), missing.c_str()}) {
        SCOPED_TRACE(home ? "HOME missing" : "HOME unset");
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        for (BPath::eSpecialPathType kind : {BPath::kUserPrefsFolder, BPath::kUserDocsFolder,
                                             BPath::kLocalDocsFolder, BPath::kLocalAppSupportFolder})
            EXPECT_STREQ(BPath::SpecialPathString(kind).c_str(), "") << kind;
        EXPECT_STREQ(BPath::UserPrefsPath("Velmora Test").GetFullPath().c_str(), "");
        EXPECT_FALSE(std::filesystem::exists(missing));
        // A name joined to an empty base would be relative and would appear here, in the working
        // folder.
        EXPECT_TRUE(std::filesystem::is_empty(work));
    }
}

}  // namespace
