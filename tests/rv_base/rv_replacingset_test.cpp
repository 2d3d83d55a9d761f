// RV_ReplacingSet: files that take their names together. A failure at any rename or sync leaves
// every older file byte for byte, a name that had none without one, and nothing hidden beside
// them; a process killed at any of them leaves a journal from which Recover puts the set wholly
// back or lets it stand whole.
#include "rv_base/rv_replacingset.h"

#include "rv_base/rv_replacingfile.h"
#include "tests/common/failing_calls.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace replacingset_test {

namespace fs = std::filesystem;
using testtools::FailingCall;
using State = std::map<std::string, std::string>;  // every entry of both folders: name, bytes

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A figure document's three files in two folders, renamed in the document's order: the scene, its
// morph file (which did not exist before) and last the document itself.
struct ThreeFiles {
    ThreeFiles()
    {
        fs::create_directory(root.File("doc"));
        fs::create_directory(root.File("scenes"));
        targets = {root.File("scenes/Walk.ws3"), root.File("scenes/Walk.wvd"), root.File("doc/walk.vlmr")};
    }
    void WriteOld()
    {
        fs::remove_all(root.File("doc"));
        fs::remove_all(root.File("scenes"));
        fs::create_directory(root.File("doc"));
        fs::create_directory(root.File("scenes"));
        Write(targets[0], "old scene\n");
        Write(targets[2], "old document\n");
    }
    // The new files, complete beside their names, in a set.
    void AddNew(RV_ReplacingSet* set)
    {
        for (size_t i = 0; i < targets.size(); i++) {
            const std::string temporary = fs::path(targets[i]).parent_path().string() + "/." +
                                          fs::path(targets[i]).filename().string() + ".Ab12Cd";
            Write(temporary, "new " + std::to_string(i) + "\n");
            set->Add(temporary, targets[i]);
        }
    }
    State Now() const
    {
        State state;
        for (const char* folder : {"doc", "scenes"})
            for (const auto& entry : fs::directory_iterator(root.File(folder)))
                state[std::string(folder) + "/" + entry.path().filename().string()] =
                    Read(entry.path().string());
        return state;
    }
    static State Old() { return {{"doc/walk.vlmr", "old document\n"}, {"scenes/Walk.ws3", "old scene\n"}}; }
    static State New()
    {
        return {{"doc/walk.vlmr", "new 2\n"}, {"scenes/Walk.ws3", "new 0\n"}, {"scenes/Walk.wvd", "new 1\n"}};
    }

    TempFolder root{"rv-replacingset"};
    std::vector<std::string> targets;
};

// The calls of each kind a whole commit makes.
int CallsOfACommit(ThreeFiles& files, FailingCall which)
{
    files.WriteOld();
    RV_ReplacingSet set;
    files.AddNew(&set);
    testtools::ArmFailingCall(which, 0, 0);
    EXPECT_TRUE(set.Commit());
    return testtools::CountedCalls(which);
}

TEST(RV_ReplacingSet, ACommitGivesEveryNameItsNewFileAndLeavesNothingElse)
{
    ThreeFiles files;
    files.WriteOld();
    {
        RV_ReplacingSet set;
        files.AddNew(&set);
        ASSERT_TRUE(set.Commit()) << set.FailedPath();
    }
    EXPECT_EQ(files.Now(), ThreeFiles::New());

    // A set dropped without a commit takes its temporaries with it.
    files.WriteOld();
    {
        RV_ReplacingSet set;
        files.AddNew(&set);
    }
    EXPECT_EQ(files.Now(), ThreeFiles::Old());
}

TEST(RV_ReplacingSet, AFailureAtAnyRenameOrSyncKeepsEveryOlderFile)
{
    ThreeFiles files;
    for (FailingCall which : {FailingCall::kRename, FailingCall::kFsync}) {
        const int calls = CallsOfACommit(files, which);
        ASSERT_GE(calls, 3);
        std::printf("%s: %d calls in a commit\n", which == FailingCall::kRename ? "rename" : "fsync", calls);
        for (int n = 1; n <= calls; n++) {
            SCOPED_TRACE(testing::Message() << (which == FailingCall::kRename ? "rename " : "fsync ") << n);
            files.WriteOld();
            RV_ReplacingSet set;
            files.AddNew(&set);
            testtools::ArmFailingCall(which, n, EIO);
            errno = 0;
            const bool committed = set.Commit();
            const int error = errno;
            testtools::DisarmFailingCalls();
            EXPECT_FALSE(committed);
            EXPECT_EQ(error, EIO);
            // The file named is the user's; a journal or folder that failed is named as the cause.
            EXPECT_NE(std::find(files.targets.begin(), files.targets.end(), set.FailedPath()),
                      files.targets.end())
                << set.FailedPath();
            const std::string& cause = set.FailedCause();
            EXPECT_TRUE(cause.empty() || cause == files.root.File("doc") ||
                        cause == files.root.File("scenes") ||
                        cause.find("/doc/.walk.vlmr.velmora-saving-") != std::string::npos)
                << cause;
            EXPECT_EQ(files.Now(), ThreeFiles::Old());
        }
    }
}

// Each failed call of a commit is told with its own errno and name: the journal's write and close,
// the keeping of an older file, a rename, each sync; every older file stays.
TEST(RV_ReplacingSet, EachFailedCallIsToldWithItsOwnReason)
{
    ThreeFiles files;
    struct Case {
        const char* name;
        std::function<void()> arm;
        int error;
        const char* call;
    };
    const Case cases[] = {
        {"the journal's write", [] { testtools::ArmFailingWrite(".velmora-saving-", 1, ENOSPC); }, ENOSPC,
         "write"},
        {"the journal's close", [] { testtools::ArmFailingClose(".velmora-saving-", 1, EIO); }, EIO, "close"},
        {"the first sync", [] { testtools::ArmFailingCall(FailingCall::kFsync, 1, EIO); }, EIO, "fsync"},
        {"a link of an older file", [] { testtools::ArmFailingCall(FailingCall::kLink, 1, EEXIST); }, EEXIST,
         "link"},
        {"the last rename", [] { testtools::ArmFailingCall(FailingCall::kRename, 3, EROFS); }, EROFS,
         "rename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.WriteOld();
        RV_ReplacingSet set;
        files.AddNew(&set);
        c.arm();
        const bool committed = set.Commit();
        const int error = errno;
        testtools::DisarmFailingCalls();
        EXPECT_FALSE(committed);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(set.Error().error, c.error);
        EXPECT_EQ(set.Error().call, c.call);
        EXPECT_EQ(files.Now(), ThreeFiles::Old());
    }
}

// A child commits and ends at the n-th call of which; its wait status (-1: no child).
int KillCommitAt(ThreeFiles& files, FailingCall which, int n)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        RV_ReplacingSet set;
        files.AddNew(&set);
        testtools::ArmFailingCall(which, n, 0);
        set.Commit();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A child commits and is killed (ends at once) at the n-th call; Recover in the parent then finds
// the three files out of step or not, and leaves them all old or all new, with no file kept beside
// any (a kill while the older files are linked aside leaves a journal that names them).
TEST(RV_ReplacingSet, RecoverFinishesASetKilledAtAnyRenameSyncOrLink)
{
    ThreeFiles files;
    int backToOld = 0, leftNew = 0, outOfStep = 0;
    for (FailingCall which : {FailingCall::kRename, FailingCall::kFsync, FailingCall::kLink}) {
        const int calls = CallsOfACommit(files, which);
        const char* kind = which == FailingCall::kRename  ? "rename "
                           : which == FailingCall::kFsync ? "fsync "
                                                          : "link ";
        for (int n = 1; n <= calls; n++) {
            SCOPED_TRACE(testing::Message() << "killed at " << kind << n);
            files.WriteOld();
            const int status = KillCommitAt(files, which, n);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testtools::kKilledStatus) << status;
            const State killed = files.Now();
            outOfStep += killed.at("scenes/Walk.ws3") == "new 0\n" && killed.at("doc/walk.vlmr") != "new 2\n";
            std::vector<std::string> restored;
            RV_ReplacingSet::Recover(files.targets[2], &restored);
            const State now = files.Now();
            if (now == ThreeFiles::Old()) {
                backToOld++;
                for (const std::string& name : restored)
                    EXPECT_TRUE(name == files.targets[0] || name == files.targets[1]) << name;
            } else {
                leftNew++;
                EXPECT_EQ(now, ThreeFiles::New());
                EXPECT_EQ(restored, std::vector<std::string>{});
            }
            // A second look finds nothing more to do.
            std::vector<std::string> again;
            RV_ReplacingSet::Recover(files.targets[2], &again);
            EXPECT_EQ(again, std::vector<std::string>{});
            EXPECT_EQ(files.Now(), now);
        }
    }
    std::printf("kills: %d left out of step, %d put back, %d left new\n", outOfStep, backToOld, leftNew);
    EXPECT_GT(outOfStep, 0);
    EXPECT_GT(backToOld, 0);
    EXPECT_GT(leftNew, 0);
}

// The journal a killed commit left in doc/, found by its name.
std::string JournalOf(const ThreeFiles& files)
{
    for (const auto& entry : fs::directory_iterator(files.root.File("doc")))
        if (entry.path().filename().string().find(".velmora-saving-") != std::string::npos)
            return entry.path().string();
    return std::string();
}

// A journal cut short (its process killed while writing it, before any rename) goes with what it
// names and the files kept beside its own target, the older files standing; one that ends but does
// not read is left as it is, with the files it keeps.
TEST(RV_ReplacingSet, RecoverClearsACutJournalAndLeavesADamagedOne)
{
    ThreeFiles files;
    files.WriteOld();
    KillCommitAt(files, FailingCall::kFsync, 1);  // the journal's own sync: nothing renamed yet
    const std::string journal = JournalOf(files);
    ASSERT_FALSE(journal.empty());
    const std::string text = Read(journal);
    // The head and the scene's four lines whole, the morph file's cut.
    size_t at = 0;
    for (int line = 0; line < 5; line++)
        at = text.find('\n', at) + 1;
    Write(journal, text.substr(0, at + 3));
    std::vector<std::string> restored;
    RV_ReplacingSet::Recover(files.targets[2], &restored);
    EXPECT_EQ(restored, std::vector<std::string>{});
    State visible;
    for (const auto& [name, bytes] : files.Now())
        if (name.find("/.") == std::string::npos || name.find(".velmora-kept-") != std::string::npos ||
            name.find(".velmora-saving-") != std::string::npos)
            visible[name] = bytes;
    EXPECT_EQ(visible, ThreeFiles::Old()) << "older files stand, nothing kept and no journal is left";
    // The temporaries the cut journal does not name are a save's stale ones, which the next good
    // save of each name clears.

    files.WriteOld();
    KillCommitAt(files, FailingCall::kRename, 2);  // the scene renamed, the morph file not
    const State killed = files.Now();
    const std::string damaged = JournalOf(files);
    ASSERT_FALSE(damaged.empty());
    std::string changed = Read(damaged);
    changed.replace(changed.find(".velmora-kept-"), 14, ".velmora-gone-");
    Write(damaged, changed);
    RV_ReplacingSet::Recover(files.targets[2], &restored);
    EXPECT_EQ(restored, std::vector<std::string>{});
    EXPECT_EQ(files.Now().size(), killed.size());
    EXPECT_EQ(files.Now().at("scenes/Walk.ws3"), "new 0\n");
    EXPECT_TRUE(fs::exists(damaged));
}

// A journal someone else owns (in a folder others may write) is never followed.
TEST(RV_ReplacingSet, RecoverFollowsOnlyItsOwnUsersJournals)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a journal to another user";
    ThreeFiles files;
    files.WriteOld();
    KillCommitAt(files, FailingCall::kRename, 3);
    const State killed = files.Now();
    ASSERT_EQ(chown(JournalOf(files).c_str(), 12345, 12345), 0);
    std::vector<std::string> restored;
    RV_ReplacingSet::Recover(files.targets[2], &restored);
    EXPECT_EQ(restored, std::vector<std::string>{});
    EXPECT_EQ(files.Now(), killed);
}

// A set whose older files cannot be put back (its folder refuses the renames) stays as it is with
// its journal and is reported with which file is new and which old; a later Recover finishes it.
TEST(RV_ReplacingSet, ASetThatCannotBePutBackIsToldWithWhichFileIsWhich)
{
    ThreeFiles files;
    files.WriteOld();
    const int status = KillCommitAt(files, FailingCall::kRename, 3);  // at the document's rename
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testtools::kKilledStatus) << status;
    const State killed = files.Now();
    ASSERT_EQ(killed.at("scenes/Walk.ws3"), "new 0\n");
    ASSERT_EQ(killed.at("doc/walk.vlmr"), "old document\n");

    std::vector<std::string> restored;
    std::vector<RV_ReplacingSet::Unfinished> unfinished;
    testtools::ArmFailingCall(FailingCall::kRename, 1, EROFS);
    RV_ReplacingSet::Recover(files.targets[2], &restored, &unfinished);
    testtools::DisarmFailingCalls();
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].newer, std::vector<std::string>{files.targets[0]});
    EXPECT_EQ(unfinished[0].older, std::vector<std::string>{files.targets[2]});
    EXPECT_EQ(unfinished[0].journal, JournalOf(files));
    EXPECT_EQ(files.Now().at("scenes/Walk.ws3"), "new 0\n");
    // The morph file, which had none before, went.
    EXPECT_EQ(restored, std::vector<std::string>{files.targets[1]});

    restored.clear();
    unfinished.clear();
    RV_ReplacingSet::Recover(files.targets[2], &restored, &unfinished);
    EXPECT_TRUE(unfinished.empty());
    EXPECT_EQ(restored, std::vector<std::string>{files.targets[0]});
    EXPECT_EQ(files.Now(), ThreeFiles::Old());
}

// Names that are links stay links: the files they lead to take the set (the temporaries beside
// them), and a set killed between its renames is found and taken back through the links.
TEST(RV_ReplacingSet, LinksStayLinksAndTheFilesTheyLeadToTakeTheSet)
{
    ThreeFiles files;
    fs::create_directory(files.root.File("links"));
    const std::vector<std::string> links = {files.root.File("links/Walk.ws3"),
                                            files.root.File("links/Walk.wvd"),
                                            files.root.File("links/walk.vlmr")};
    fs::create_symlink("../scenes/Walk.ws3", links[0]);
    fs::create_symlink(files.targets[1], links[1]);  // to no file yet
    fs::create_symlink("../doc/walk.vlmr", links[2]);
    const auto addThroughLinks = [&](RV_ReplacingSet* set) {
        for (size_t i = 0; i < links.size(); i++) {
            const std::string temporary = RV_HiddenPrefix(files.targets[i], "tmp") + "Ab12Cd";
            Write(temporary, "new " + std::to_string(i) + "\n");
            set->Add(temporary, links[i]);
        }
    };
    files.WriteOld();
    {
        RV_ReplacingSet set;
        addThroughLinks(&set);
        ASSERT_TRUE(set.Commit()) << set.FailedPath();
    }
    EXPECT_EQ(files.Now(), ThreeFiles::New());
    for (const std::string& link : links)
        EXPECT_TRUE(fs::is_symlink(link)) << link;

    files.WriteOld();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RV_ReplacingSet set;
        addThroughLinks(&set);
        testtools::ArmFailingCall(FailingCall::kRename, 3, 0);
        set.Commit();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testtools::kKilledStatus) << status;
    std::vector<std::string> restored;
    RV_ReplacingSet::Recover(links[2], &restored);
    EXPECT_EQ(files.Now(), ThreeFiles::Old());
    EXPECT_EQ(restored.size(), 2u);
    for (const std::string& link : links)
        EXPECT_TRUE(fs::is_symlink(link)) << link;
}

// A user's own hidden files beside the set's names, named as this program's were once named, stay
// byte for byte through commits, cut and killed commits and their recovery.
TEST(RV_ReplacingSet, TheUsersOwnHiddenFilesAreNeverTaken)
{
    ThreeFiles files;
    const State users = {
        {"doc/.walk.vlmr.backup", "mine 1"},        {"doc/.walk.vlmr.saving.backup", "mine 2"},
        {"doc/.walk.vlmr.kept.backup", "mine 3"},   {"scenes/.Walk.ws3.oldest", "mine 4"},
        {"scenes/.Walk.ws3.kept.oldest", "mine 5"}, {"scenes/.Walk.wvd.Zq81xy", "mine 6"}};
    const auto writeUsers = [&] {
        for (const auto& [name, bytes] : users)
            Write(files.root.File(name), bytes);
    };
    const auto usersNow = [&] {
        State now;
        for (const auto& [name, bytes] : files.Now())
            if (users.count(name))
                now[name] = bytes;
        return now;
    };
    files.WriteOld();
    writeUsers();
    {
        RV_ReplacingSet set;
        files.AddNew(&set);
        ASSERT_TRUE(set.Commit());
    }
    EXPECT_EQ(usersNow(), users);
    // A journal cut short, whose recovery clears the kept files beside its names.
    files.WriteOld();
    writeUsers();
    KillCommitAt(files, FailingCall::kFsync, 1);
    std::vector<std::string> restored;
    RV_ReplacingSet::Recover(files.targets[2], &restored);
    EXPECT_EQ(usersNow(), users);
    // Killed between the renames, taken back, and committed again.
    files.WriteOld();
    writeUsers();
    KillCommitAt(files, FailingCall::kRename, 2);
    RV_ReplacingSet::Recover(files.targets[2], &restored);
    EXPECT_EQ(usersNow(), users);
    {
        RV_ReplacingSet set;
        files.AddNew(&set);
        ASSERT_TRUE(set.Commit());
    }
    EXPECT_EQ(usersNow(), users);
}

// A journal an earlier version left (".<name>.saving." and its kept files ".<name>.kept.", with six
// letters or digits) is still followed when it reads whole: the older files come back.
TEST(RV_ReplacingSet, AnEarlierVersionsJournalIsStillFollowed)
{
    ThreeFiles files;
    files.WriteOld();
    const std::string scene = files.targets[0], document = files.targets[2];
    const std::string sceneKept = files.root.File("scenes/.Walk.ws3.kept.Qq1Ww2");
    const std::string documentKept = files.root.File("doc/.walk.vlmr.kept.Rr3Tt4");
    const std::string sceneTemporary = files.root.File("scenes/.Walk.ws3.Ab12Cd");
    const std::string documentTemporary = files.root.File("doc/.walk.vlmr.Ab12Cd");
    // The scene renamed, the document not: as a kill between the two left them.
    ASSERT_EQ(link(scene.c_str(), sceneKept.c_str()), 0);
    ASSERT_EQ(link(document.c_str(), documentKept.c_str()), 0);
    Write(sceneTemporary, "new 0\n");
    Write(documentTemporary, "new 2\n");
    const auto identity = [](const std::string& path) {
        struct stat info;
        stat(path.c_str(), &info);
        return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + "\n";
    };
    const auto field = [](const std::string& text) {
        return std::to_string(text.size()) + ":" + text + "\n";
    };
    const std::string text = "velmora replacing set 1\n" + field(sceneTemporary) + field(sceneKept) +
                             field(scene) + identity(sceneTemporary) + field(documentTemporary) +
                             field(documentKept) + field(document) + identity(documentTemporary) + "end\n";
    ASSERT_EQ(std::rename(sceneTemporary.c_str(), scene.c_str()), 0);
    Write(files.root.File("doc/.walk.vlmr.saving.Zz9Yy8"), text);
    std::vector<std::string> restored;
    RV_ReplacingSet::Recover(document, &restored);
    EXPECT_EQ(restored, std::vector<std::string>{scene});
    EXPECT_EQ(files.Now(), ThreeFiles::Old());
}

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A copy ended as a kill would at its third write (of 64 KiB each) leaves no part of the file
// under its name and nothing hidden beside it: a new name stays free, an older file stays whole;
// the next copy is whole.
TEST(RV_CopyToNewFile, ACopyKilledPartWayLeavesNoPartOfAFileUnderItsName)
{
    TempFolder folder("rv-copy");
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>(i * 131 + i / 977);
    fs::create_directory(folder.File("from"));
    fs::create_directory(folder.File("to"));
    const std::string from = folder.File("from/Woman.vlmr"), to = folder.File("to/Woman.vlmr");
    Write(from, bytes);
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over an older file" : "as a new file");
        fs::remove(to);
        struct stat info;
        if (over) {
            Write(to, "older");
            ASSERT_EQ(chmod(to.c_str(), 0604), 0);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            testtools::ArmFailingWrite(folder.File("to").c_str(), 3, 0);
            RV_WriteError error;
            if (over)
                RV_CopyOverFile(from, to, &error);
            else
                RV_CopyToNewFile(from, to, 0644, &error);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testtools::kKilledStatus) << status;
        EXPECT_EQ(Names(folder.File("to")),
                  over ? std::vector<std::string>{"Woman.vlmr"} : std::vector<std::string>{});
        if (over) {
            EXPECT_EQ(Read(to), "older");
        }

        RV_WriteError error;
        ASSERT_TRUE(over ? RV_CopyOverFile(from, to, &error) : RV_CopyToNewFile(from, to, 0640, &error))
            << error.Message(to);
        EXPECT_TRUE(Read(to) == bytes);
        EXPECT_EQ(Names(folder.File("to")), std::vector<std::string>{"Woman.vlmr"});
        ASSERT_EQ(stat(to.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, over ? 0604u : 0640u) << "the older file's mode, or the one asked";
    }
}

// A new copy never goes where anything stands: a file, a link to one, a link to nowhere; each is
// left as it was. A source that cannot be read leaves nothing.
TEST(RV_CopyToNewFile, NothingStandingAtTheNameIsWritten)
{
    TempFolder folder("rv-copy");
    const std::string from = folder.File("from");
    Write(from, "installed");
    Write(folder.File("mine"), "mine");
    ASSERT_EQ(symlink(folder.File("mine").c_str(), folder.File("to-mine").c_str()), 0);
    ASSERT_EQ(symlink(folder.File("planted").c_str(), folder.File("to-nowhere").c_str()), 0);
    for (const char* name : {"mine", "to-mine", "to-nowhere"}) {
        RV_WriteError error;
        EXPECT_FALSE(RV_CopyToNewFile(from, folder.File(name), 0644, &error)) << name;
        EXPECT_EQ(error.error, EEXIST) << name;
    }
    EXPECT_EQ(Read(folder.File("mine")), "mine");
    EXPECT_FALSE(fs::exists(folder.File("planted")));
    RV_WriteError error;
    EXPECT_FALSE(RV_CopyToNewFile(folder.File("missing"), folder.File("copy"), 0644, &error));
    EXPECT_EQ(error.call, "open");
    EXPECT_EQ(error.path, folder.File("missing"));
    EXPECT_FALSE(fs::exists(folder.File("copy")));
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"from", "mine", "to-mine", "to-nowhere"}));
}

TEST(RV_IsCopyOf, OnlyAPlainFileOfTheSameBytes)
{
    TempFolder folder("rv-copy");
    const std::string original = folder.File("original");
    std::string bytes(200000, 'a');
    bytes[150000] = 'b';
    Write(original, bytes);
    std::string late = bytes;
    late[199999] = 'c';
    Write(folder.File("same"), bytes);
    Write(folder.File("cut"), bytes.substr(0, 131072));
    Write(folder.File("late"), late);
    Write(folder.File("empty"), "");
    ASSERT_EQ(symlink(folder.File("same").c_str(), folder.File("link").c_str()), 0);
    const struct {
        const char* name;
        bool copy;
    } cases[] = {{"same", true},   {"cut", false},  {"late", false},
                 {"empty", false}, {"link", false}, {"missing", false}};
    for (const auto& c : cases)
        EXPECT_EQ(RV_IsCopyOf(folder.File(c.name), original), c.copy) << c.name;
    EXPECT_FALSE(RV_IsCopyOf(folder.File("same"), folder.File("missing")));
}

}  // namespace replacingset_test
