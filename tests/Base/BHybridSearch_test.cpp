/*
 * Runs searches over a small temporary folder tree and checks results, notifications, limits,
 * cancelling and the query log. HybridTree builds the tree and the list of start folders,
 * CountingSearch counts the messages sent during a query, and Paths collects the hits in sorted
 * order. Queries run either synchronously or on a helper thread, which must be joined before
 * results are compared.
 */
#include "Base/BHybridSearch.h"

#include "tests/common/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records the notifications; joins its traversal thread before it is destroyed itself.
class CountingSearch : public BHybridSearch {
public:
    explicit CountingSearch(E_SearchType type) : BHybridSearch(type) {}
    // A running walk calls the virtual notification below. Joining here, while the counters and
    // the override still exist, prevents a call into an object that is already half destroyed.
    ~CountingSearch() override { ClearAsynchTraversalHelper(); }
    void NotifyQueryProgress(E_ProgressMsg message) override
    {
        if (message == kQueryDone) {
            ++done;
        } else {
            ++progress;
        }
    }
    // Atomic because an asynchronous walk reports from its own thread.
    std::atomic<int> done{0}, progress{0};
};

std::vector<std::string> Paths(BHybridSearch& s)
{
    std::vector<std::string> out;
    for (long i = 0; i < s.ResultCount(); ++i) {
        BPath p;
        EXPECT_TRUE(s.ResultLocalPath(i, &p));
        out.push_back(p.GetFullPath().c_str());
    }
    // Directory order depends on the file system, so the paths are sorted before they are
    // compared.
    std::sort(out.begin(), out.end());
    return out;
}

class HybridTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = tmp.Write("one/tree.jpg");
        // The names cover a hidden file, mixed and upper case, a nested folder and a folder whose
        // name contains the key.
        b = tmp.Write("one/deep/.Tree.jpg");
        c = tmp.Write("two/TREE.JPG");
        d = tmp.Write("two/rock.jpg");
        tmp.Mkdir("two/treehouse");
        folders.Append(BPath((tmp / "one").c_str(), BPath::kPosixPath));
        // The missing folder sits between two real ones, so hits from "two" prove that the walk
        // goes on after it.
        folders.Append(BPath((tmp / "missing").c_str(), BPath::kPosixPath));
        folders.Append(BPath((tmp / "two").c_str(), BPath::kPosixPath));
    }
    TempFolder tmp;
    std::string a, b, c, d;
    BArray<BPath> folders{8, 4};
};

TEST_F(HybridTree, EveryFileBelowTheStartFolders)
{
    CountingSearch s(BHybridSearch::kSearchTraversal);
    s.Query(true, folders, BString(""), -1);
    // The sort is by byte, so upper-case "TREE.JPG" comes before "rock.jpg". The folder
    // "treehouse" is absent, since folders are not reported by default.
    EXPECT_EQ(Paths(s), (std::vector<std::string>{b, a, c, d}));
    EXPECT_EQ(s.progress, 3);
    EXPECT_EQ(s.done, 1);
    BString url = s.ResultValue(0, BIFSResult::kFieldPathURL);
    EXPECT_EQ(url.Find("file://"), 0);
    EXPECT_STREQ(s.ResultValue(0, BIFSResult::kFieldSize).c_str(), "");
    EXPECT_STREQ(s.ResultValue(99, BIFSResult::kFieldPathURL).c_str(), "");
    // Four results exist, so 99 is past the end and is reported with false.
    EXPECT_FALSE(s.ResultLocalPath(99, nullptr));
}

TEST_F(HybridTree, NamesIgnoreCaseButFileTypesDoNot)
{
    CountingSearch s(BHybridSearch::kSearchTraversal);
    s.AddFileType(BString("jpg"));
    s.Query(true, folders, BString("tree"), -1);
    EXPECT_EQ(Paths(s), (std::vector<std::string>{b, a}));  // 'TREE.JPG' fails the type pattern
    // File types stay set between queries, so they are cleared before the next one.
    s.ClearFileTypes();
    s.SetIncludeFolders(true);
    s.Query(true, folders, BString("TREE"), -1);
    // The upper-case file returns without the type pattern, and the folder joins as folders are
    // now included. Results of the first query are replaced, not added to.
    EXPECT_EQ(Paths(s), (std::vector<std::string>{b, a, c, tmp / "two/treehouse"}));
}

TEST_F(HybridTree, TheLimitEndsTheWalk)
{
    tmp.Write("flat/x1.obj");
    tmp.Write("flat/x2.obj");
    tmp.Write("flat/x3.obj");
    BArray<BPath> flat(8, 4);
    flat.Append(BPath((tmp / "flat").c_str(), BPath::kPosixPath));
    CountingSearch s(BHybridSearch::kSearchTraversal);
    // The limit counts results, and -1 lifts it.
    s.Query(true, flat, BString("x"), 2);
    EXPECT_EQ(s.ResultCount(), 2);
    s.Query(true, flat, BString("x"), -1);
    EXPECT_EQ(s.ResultCount(), 3);
    // A limit of 0 still yields one hit, which fits a limit tested after a result is added. It
    // cannot be used to ask for no results.
    s.Query(true, flat, BString("x"), 0);
    EXPECT_EQ(s.ResultCount(), 1);
    // Folder "one" holds two files, so the third hit has to come from "two" and the count carries
    // over between start folders.
    s.Query(true, folders, BString(""), 3);  // across start folders too
    EXPECT_EQ(s.ResultCount(), 3);
}

TEST_F(HybridTree, AsynchronousQueriesFollowEachOther)
{
    CountingSearch s(BHybridSearch::kSearchTraversal);
    s.Query(false, folders, BString(""), -1);
    s.Query(false, folders, BString("rock"), -1);  // waits for the first walk, then starts empty
    // Joins the second walk, so the counters and results are final when they are read.
    s.ClearAsynchTraversalHelper();
    EXPECT_EQ(s.done, 2);
    EXPECT_EQ(Paths(s), std::vector<std::string>{d});
    s.EnterTraversalResultsCriticalSection();
    EXPECT_EQ(s.ResultCount(), 1);  // the lock is recursive for its holder
    s.LeaveTraversalResultsCriticalSection();
}

TEST_F(HybridTree, CancelStopsTheWalk)
{
    CountingSearch s(BHybridSearch::kSearchTraversal);
    // Cancelling before the query still takes effect, so starting a query does not reset it. The
    // done message is sent all the same, so a listener waiting for it is released.
    s.Cancel();
    s.Query(false, folders, BString(""), -1);
    s.ClearAsynchTraversalHelper();
    EXPECT_EQ(s.ResultCount(), 0);
    EXPECT_EQ(s.progress, 0);
    EXPECT_EQ(s.done, 1);
}

TEST_F(HybridTree, OtherTypes)
{
    // The value 5 is neither of the two types used here. Such a query finds nothing and sends no
    // done message, so a caller must not wait for one.
    CountingSearch odd(static_cast<BHybridSearch::E_SearchType>(5));
    odd.Query(true, folders, BString(""), -1);
    EXPECT_EQ(odd.ResultCount(), 0);
    EXPECT_STREQ(odd.ResultValue(0, BIFSResult::kFieldPathURL).c_str(), "");
    EXPECT_EQ(odd.done, 0);
    CountingSearch indexed(BHybridSearch::kSearchIndexed);
    indexed.Query(true, folders, BString(""), -1);
    EXPECT_EQ(indexed.ResultCount(), 0);
    EXPECT_EQ(indexed.done, 0);  // no index: no notification
}

TEST_F(HybridTree, QueryLog)
{
    std::string logPath = tmp / "search.log";
    FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_NE(log, nullptr);
    {
        // The search is given the log file, so the inner scope destroys it before the file is
        // closed.
        BHybridSearch s(BHybridSearch::kSearchTraversal);
        s.SetLogging(true, log);
        BArray<BPath> one(8, 4);
        // One start folder with one matching file gives a log text that does not depend on
        // directory order.
        one.Append(BPath((tmp / "two").c_str(), BPath::kPosixPath));
        s.Query(true, one, BString("rock"), -1);
    }
    std::fclose(log);
    EXPECT_EQ(TempFolder::Read(logPath),
              "BHybridSearch::Query() (traversal)\n------------------\nkey=\"rock\"\nStartPaths:\n"
              "-----------\n\t" +
                  tmp / "two" + "\n\nSearch Results:\n-----------------\nfile://" + d + "\n\n");
}

}  // namespace
