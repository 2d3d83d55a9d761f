/*
 * Checks folder listing, wildcard matching, three ways of walking a tree and the conversion of
 * UTF-16 file names. Listings and walks run on real temporary folders, mostly the tree built by
 * the shared fixture. Traverse and RefTraverse report to visitor objects whose answers steer the
 * walk, while FSIterateContainer and RecursiveMacDir call a plain function with a data pointer.
 * The walks are checked through their return values and through what the visitors recorded.
 */
#include "Base/BDir.h"

#include "Base/BPath.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(BDir, WildCards)
{
    // Matching "a.c.c" against "*.c" works only if the star can stretch over the first ".c". A
    // backslash makes the next character literal, and one at the end of a pattern matches nothing
    // here. With noDots set a hidden name is refused even when the pattern spells out the dot.
    const struct {
        const char* pattern;
        const char* name;
        bool noDots;
        bool match;
    } cases[] = {
        {"*.wf2", "a.wf2", false, true}, {"*.wf2", "a.wf2.bak", false, false},
        {"*.c", "a.c.c", false, true},   {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},     {"\\*", "*", false, true},
        {"\\*", "a", false, false},      {"a\\", "a", false, false},
        {"*", ".hidden", true, false},   {".*", ".hidden", true, false},
        {"*", ".hidden", false, true},   {"", "", false, true},
        {"*", "", false, false},         {"", "a", false, false},
        {"*?", "abc", false, true},      {"A*", "abc", false, false},
        {"*b*", "abc", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bMatchWild(BString(c.pattern), BString(c.name), c.noDots), c.match)
            << c.pattern << " / " << c.name;
    }
}

std::vector<std::string> List(BDir& dir, const char* pattern, int flags)
{
    std::vector<std::string> names;
    BString name;
    // GetFirst starts the listing and already delivers a name, so the body runs before GetNext is
    // called.
    for (bool more = dir.GetFirst(&name, BString(pattern), flags); more; more = dir.GetNext(&name)) {
        names.push_back(name.c_str());
    }
    // The file system promises no order, so names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

typedef std::vector<std::string> NameList;

// Each test gets a fresh tree of seven entries: four files and two folders at the top, and one
// file inside sub. The counts expected below depend on this.
class BDirTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp.Write("a.wf2");
        tmp.Write("a.wf2.bak");
        tmp.Write("plain");
        tmp.Write(".hidden");
        tmp.Mkdir("sub");
        tmp.Mkdir(".secret");
        tmp.Write("sub/deep.wf2");
    }
    TempFolder tmp;
};

TEST_F(BDirTree, ListingsFilterByKindHiddenAndPattern)
{
    // The extra slashes at the end must be gone from the stored name.
    BDir dir(BString((tmp.Path() + "//").c_str()));
    EXPECT_STREQ(dir.GetName().c_str(), tmp.Path().c_str());
    EXPECT_EQ(List(dir, "", BDir::kDirFiles), (NameList{"a.wf2", "a.wf2.bak", "plain"}));
    EXPECT_EQ(List(dir, "*", BDir::kDirFiles), (NameList{"a.wf2", "a.wf2.bak", "plain"}));
    // "*.*" stands for everything: "plain" is listed although it has no dot.
    EXPECT_EQ(List(dir, "*.*", BDir::kDirFiles | BDir::kDirHidden),
              (NameList{".hidden", "a.wf2", "a.wf2.bak", "plain"}));
    // The pattern applies to folders too, so sub is left out of this listing.
    EXPECT_EQ(List(dir, "*.wf2", BDir::kDirFiles | BDir::kDirFolders), (NameList{"a.wf2"}));
    EXPECT_EQ(List(dir, "", BDir::kDirFolders), (NameList{"sub"}));
    EXPECT_EQ(List(dir, "", BDir::kDirFolders | BDir::kDirHidden), (NameList{".secret", "sub"}));
    // The dot entries and hidden folders have separate flags, so .secret stays out here.
    EXPECT_EQ(List(dir, "", BDir::kDirFolders | BDir::kDirDots), (NameList{".", "..", "sub"}));
    BString name;
    EXPECT_FALSE(dir.GetFirst(nullptr, BString(), BDir::kDirFiles));
    BDir missing(BString((tmp / "nope").c_str()));
    // Being opened says nothing about the folder being there; a missing one shows up when the
    // listing starts.
    EXPECT_TRUE(missing.IsOpened());
    EXPECT_FALSE(missing.GetFirst(&name, BString(), BDir::kDirFiles));
    EXPECT_TRUE(BDir::Exists(BString(tmp.Path().c_str())));
    EXPECT_FALSE(BDirExists(BString((tmp / "plain").c_str())));
    BDir closed;
    EXPECT_FALSE(closed.IsOpened());
    EXPECT_FALSE(closed.GetFirst(&name, BString(), BDir::kDirFiles));
}

TEST_F(BDirTree, SymbolicLinksAreListedAsFiles)
{
    ASSERT_EQ(symlink((tmp / "sub").c_str(), (tmp / "linkdir").c_str()), 0);
    BDir dir(BString(tmp.Path().c_str()));
    EXPECT_EQ(List(dir, "link*", BDir::kDirFiles), (NameList{"linkdir"}));
    EXPECT_EQ(List(dir, "link*", BDir::kDirFolders), NameList{});
}

// Records what Traverse offers and replies with preset answers: 1 carries on, 0 ends the current
// listing, and -1 from OnDir passes over that folder's contents.
class Recorder : public BDirTraverser {
public:
    int OnFile(const BString& path) override
    {
        files.push_back(path.c_str());
        return fileAnswer;
    }
    int OnDir(const BString& path) override
    {
        dirs.push_back(path.c_str());
        return dirAnswer;
    }
    std::vector<std::string> files, dirs;
    int fileAnswer = 1, dirAnswer = 1;
};

TEST_F(BDirTree, TraverseVisitsSubFoldersBeforeFiles)
{
    BDir dir(BString(tmp.Path().c_str()));
    Recorder r;
    // The result counts files, not folders. The pattern does not hold back the descent: sub fails
    // "*.wf2" but is still entered.
    EXPECT_EQ(dir.Traverse(r, BString("*.wf2"), BDir::kDirFiles | BDir::kDirFolders), 2);
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0], tmp / "sub/deep.wf2");
    EXPECT_EQ(r.files[1], tmp / "a.wf2");
    EXPECT_EQ(r.dirs, NameList{tmp / "sub"});

    Recorder stopDirs;
    stopDirs.dirAnswer = 0;  // ends the folder listing; the files are still offered
    // The folder answered with 0 is not entered, so deep.wf2 is missing and the three visible
    // top-level files remain.
    EXPECT_EQ(dir.Traverse(stopDirs, BString(""), BDir::kDirFiles | BDir::kDirFolders), 3);
    EXPECT_EQ(stopDirs.dirs.size(), 1u);

    Recorder skip;
    skip.dirAnswer = -1;
    // Unlike 0, -1 keeps the folder listing going: both .secret and sub are offered, neither is
    // entered, and a.wf2 alone is counted.
    EXPECT_EQ(dir.Traverse(skip, BString("*.wf2"), BDir::kDirFiles | BDir::kDirFolders | BDir::kDirHidden),
              1);
    EXPECT_EQ(skip.dirs.size(), 2u);
}

// Files and folders arrive through the same OnRef, told apart by the flags. A stopAfter of 0 means
// no limit.
class RefRecorder : public BDirRefTraverser {
public:
    int OnRef(const BFSRef& ref, const BString& name, int flags) override
    {
        BPath p;
        EXPECT_TRUE(ref.GetPath(&p));
        if (flags & BDir::kDirFolders) {
            folders.push_back(name.c_str());
            maxDepth = std::max(maxDepth, mDepth);
            return 1;
        }
        files.push_back(name.c_str());
        paths.push_back(p.GetPath().c_str());
        return stopAfter > 0 && static_cast<int>(files.size()) >= stopAfter ? 0 : 1;
    }
    std::vector<std::string> files, folders, paths;
    int stopAfter = 0;
    int maxDepth = 0;
};

TEST_F(BDirTree, RefTraverseWalksByReference)
{
    BDir dir(BString(tmp.Path().c_str()));
    RefRecorder r;
    EXPECT_EQ(dir.RefTraverse(r, nullptr, 7, true), 5);
    std::sort(r.files.begin(), r.files.end());
    EXPECT_EQ(r.files, (NameList{".hidden", "a.wf2", "a.wf2.bak", "deep.wf2", "plain"}));
    // Both folders lie directly in the starting folder, so they are reported at depth 0. After the
    // walk mDepth must be back at 0 as well.
    EXPECT_EQ(r.maxDepth, 0);
    EXPECT_EQ(r.mDepth, 0);
    RefRecorder visible;
    EXPECT_EQ(dir.RefTraverse(visible, nullptr, BDir::kDirFiles | BDir::kDirFolders, false), 4);
    FSRef subRef;
    subRef.path = (tmp / "sub").c_str();
    BFSRef start(&subRef);
    RefRecorder fromSub;
    // A given start replaces the folder of the BDir itself, so only the file in sub is reached.
    EXPECT_EQ(dir.RefTraverse(fromSub, &start, 7, false), 1);
    EXPECT_EQ(fromSub.paths, NameList{tmp / "sub/deep.wf2"});
}

TEST(BDirRef, ZeroForAFileEndsThatFolderOnly)
{
    TempFolder tmp;
    for (int i = 0; i < 100; ++i)
        tmp.Write("many/f" + std::to_string(i));
    BDir dir(BString((tmp / "many").c_str()));
    RefRecorder r;
    r.stopAfter = 10;
    // The tenth file is answered with 0 and is not counted, hence 9 although ten were recorded.
    EXPECT_EQ(dir.RefTraverse(r, nullptr, 7, true), 9);
    EXPECT_EQ(r.files.size(), 10u);
}

TEST(BDirRef, AliasesToFoldersAreWalkedOnlyWhenResolved)
{
    TempFolder tmp;
    tmp.Write("real/inside.txt");
    tmp.Mkdir("walk");
    ASSERT_EQ(symlink((tmp / "real").c_str(), (tmp / "walk/alias").c_str()), 0);
    // A link back up would loop forever if it were walked again.
    ASSERT_EQ(symlink(tmp.Path().c_str(), (tmp / "real/up").c_str()), 0);
    BDir dir(BString((tmp / "walk").c_str()));
    RefRecorder resolved;
    dir.RefTraverse(resolved, nullptr, 7, true);
    // A resolved link is reported under the name of its target, not as "alias".
    EXPECT_EQ(resolved.folders.front(), "real");
    EXPECT_NE(std::find(resolved.files.begin(), resolved.files.end(), "inside.txt"), resolved.files.end());
    RefRecorder plain;
    EXPECT_EQ(dir.RefTraverse(plain, nullptr, 7, false), 1);
    EXPECT_EQ(plain.files, NameList{"alias"});
    EXPECT_TRUE(plain.folders.empty());
}

struct IterateCount {
    int entries = 0;
    int folders = 0;
    int stopAt = 0;
};

// Counts entries into the IterateCount behind data. A nonzero return ends the walk; with stopAt at
// 0 it never asks for that.
unsigned char CountEntries(unsigned char, unsigned long, const FSCatalogInfo* info, const FSRef*,
                           const HFSUniStr255* name, void* data)
{
    IterateCount* c = static_cast<IterateCount*>(data);
    ++c->entries;
    if (info->nodeFlags & kFSNodeIsDirectoryMask)
        ++c->folders;
    if (name) {
        EXPECT_GT(name->length, 0);
    }
    return c->stopAt && c->entries >= c->stopAt;
}

TEST_F(BDirTree, CallbackWalk)
{
    FSRef root;
    root.path = tmp.Path().c_str();
    IterateCount all;
    EXPECT_EQ(FSIterateContainer(&root, 0, 0, 1, &CountEntries, &all), 0);
    // The starting folder itself is not reported, so the count is the seven entries of the
    // fixture.
    EXPECT_EQ(all.entries, 7);
    EXPECT_EQ(all.folders, 2);
    IterateCount oneLevel;
    // A depth of 1 stays at the top level and misses sub/deep.wf2, while the 0 used above sets no
    // limit.
    EXPECT_EQ(FSIterateContainer(&root, 1, 0, 0, &CountEntries, &oneLevel), 0);
    EXPECT_EQ(oneLevel.entries, 6);
    IterateCount stopped;
    stopped.stopAt = 2;
    FSIterateContainer(&root, 0, 0, 0, &CountEntries, &stopped);
    EXPECT_EQ(stopped.entries, 2);
    IterateCount byPath;
    EXPECT_TRUE(RecursiveMacDir(reinterpret_cast<const unsigned char*>(tmp.Path().c_str()), 0, &CountEntries,
                                &byPath));
    EXPECT_EQ(byPath.entries, 7);
    EXPECT_FALSE(RecursiveMacDir(reinterpret_cast<const unsigned char*>((tmp / "gone").c_str()), 0,
                                 &CountEntries, &byPath));
}

TEST(BDirNames, Utf16Names)
{
    HFSUniStr255 name;
    // Five units make four characters of 1, 2, 3 and 4 UTF-8 bytes; the last two units are a
    // surrogate pair for one character.
    const uint16_t text[] = {'C', 0x00E9, 0x20AC, 0xD83D, 0xDE00};
    name.length = 5;
    std::copy(text, text + 5, name.unicode);
    BString out;
    EXPECT_TRUE(CopyUninameToBStr(&name, out));
    EXPECT_STREQ(out.c_str(), "C\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    name.length = 1;
    // A low surrogate without its high half has no valid conversion.
    name.unicode[0] = 0xDC00;
    EXPECT_FALSE(CopyUninameToBStr(&name, out));
    EXPECT_FALSE(CopyUninameToBStr(nullptr, out));
}

}  // namespace
