#include "Base/BHybridSearch.h"

#include "Base/BDir.h"
#include "Base/BThread.h"

#include <climits>

namespace {

int32_t Limit(long maxResults)
{
    if (maxResults > INT32_MAX)
        return INT32_MAX;
    if (maxResults < 0)
        return -1;
    return static_cast<int32_t>(maxResults);
}

// A string with a buffer of its own. BString counts its sharers without synchronisation, so the
// traversal thread must not share a buffer with the caller's strings.
BString OwnCopy(const BString& text)
{
    return BString(text.c_str(), text.Length());
}

// Folders rebuilt from their text (BPath's copy by assignment shares the strings).
BArray<BPath> OwnCopies(const BArray<BPath>& folders)
{
    BArray<BPath> copies(folders.Count() > 0 ? folders.Count() : 1, 4);
    for (int32_t i = 0; i < folders.Count(); ++i) {
        const BPath& folder = folders[i];
        copies.Append(BPath(folder.GetPath().c_str(), BPath::kPosixPath, folder.GetRootPath()));
    }
    return copies;
}

}  // namespace

// ==== the traverser and the traversal thread ====================================================

// Decides on each entry of a walk and fills the search's results.
class BHybridSearchTraverser : public BDirRefTraverser {
public:
    BHybridSearchTraverser(BHybridSearch* search, const BString& text, int32_t limit)
        : mSearch(search), mText(text), mLimit(limit)
    {}
    ~BHybridSearchTraverser() override = default;

    int OnRef(const BFSRef& ref, const BString& name, int kind) override
    {
        if (!mSearch || mSearch->Cancelled())
            return 0;
        bool isFile = (kind & BDir::kDirFiles) != 0;
        bool isFolder = (kind & BDir::kDirFolders) != 0;
        if (!isFile && !(isFolder && mSearch->includeFolders))
            return 1;
        if (isFile && mSearch->fileTypes.Count() > 0) {
            bool typed = false;
            for (int32_t i = 0; i < mSearch->fileTypes.Count() && !typed; ++i) {
                typed = bMatchWild("*." + mSearch->fileTypes[i], name, false);
            }
            if (!typed)
                return 1;
        }
        if (!mText.IsEmpty() && name.FindNoCase(mText.c_str()) < 0)
            return 1;
        BPath found;
        if (!ref.GetPath(&found))
            return 1;
        std::lock_guard<std::recursive_mutex> guard(mSearch->resultsLock);
        int32_t cap = mLimit == 0 ? 1 : mLimit;
        if (mLimit >= 0 && mSearch->results.Count() >= cap)
            return 0;
        mSearch->results.Append(BPath(found.GetFullPath().c_str(), BPath::kPosixPath, nullptr));
        return (mLimit < 0 || mSearch->results.Count() < cap) ? 1 : 0;
    }

private:
    BHybridSearch* mSearch;  // borrows: the search it fills
    BString mText;
    int32_t mLimit;
};

// The traversal thread of an asynchronous walk; joinable, owned by the search.
class BHybridSearchAsynchTraversalHelper : public BThread {
public:
    BHybridSearchAsynchTraversalHelper(BHybridSearch* search, const BArray<BPath>& startFolders,
                                       const BString& text, int32_t limit)
        : BThread(false),
          mSearch(search),
          mStartFolders(OwnCopies(startFolders)),
          mText(OwnCopy(text)),
          mLimit(limit)
    {}

    void DoBegin() override
    {
        mSearch->Walk(mStartFolders, mText, mLimit, true);
        Stop();
    }
    void DoDone() override
    {
        mSearch->LogResults();
        mSearch->NotifyQueryProgress(BIFSearch::kQueryDone);
    }

private:
    BHybridSearch* mSearch;       // borrows: outlives this thread
    BArray<BPath> mStartFolders;  // deep copies of the caller's folders
    BString mText;                // a deep copy of the caller's text
    int32_t mLimit;
};

// ==== the search ================================================================================

BHybridSearch::BHybridSearch(E_SearchType type) : searchType(type), results(8, 4), traversalThread(nullptr) {}

BHybridSearch::~BHybridSearch()
{
    ClearAsynchTraversalHelper();
}

void BHybridSearch::Query(bool synchronous, const BArray<BPath>& startFolders, const BString& text,
                          long maxResults)
{
    if (searchType == kSearchIndexed) {
        BIFSearch::Query(synchronous, startFolders, text, maxResults);
        return;
    }
    if (searchType != kSearchTraversal)
        return;
    LogString("BHybridSearch::Query() (traversal)\n");
    LogString("------------------\n");
    LogString(("key=\"" + text + "\"\n").c_str());
    LogString("StartPaths:\n");
    LogString("-----------\n");
    for (int32_t i = 0; i < startFolders.Count(); ++i) {
        LogString(("\t" + startFolders[i].GetFullPath() + "\n").c_str());
    }
    LogString("\n");
    if (synchronous) {
        DoSynchTraversal(startFolders, text, maxResults);
    } else {
        DoAsynchTraversal(startFolders, text, maxResults);
    }
}

void BHybridSearch::StartOver()
{
    ClearAsynchTraversalHelper();
    std::lock_guard<std::recursive_mutex> guard(resultsLock);
    results.RemoveAll();
}

void BHybridSearch::Walk(const BArray<BPath>& startFolders, const BString& text, int32_t limit,
                         bool stopWhenCancelled)
{
    for (int32_t i = 0; i < startFolders.Count(); ++i) {
        if (stopWhenCancelled && Cancelled())
            break;
        BDir dir(startFolders[i].GetFullPath());
        BHybridSearchTraverser traverser(this, text, limit);
        dir.RefTraverse(traverser, nullptr, BDir::kDirFiles | BDir::kDirFolders | BDir::kDirHidden, true);
        NotifyQueryProgress(kQueryProgress);
    }
}

void BHybridSearch::DoSynchTraversal(const BArray<BPath>& startFolders, const BString& text, long maxResults)
{
    StartOver();
    Walk(startFolders, text, Limit(maxResults), false);
    LogResults();
    NotifyQueryProgress(kQueryDone);
}

void BHybridSearch::DoAsynchTraversal(const BArray<BPath>& startFolders, const BString& text, long maxResults)
{
    StartOver();
    traversalThread = new BHybridSearchAsynchTraversalHelper(this, startFolders, text, Limit(maxResults));
    traversalThread->Run();
}

void BHybridSearch::ClearAsynchTraversalHelper()
{
    if (!traversalThread)
        return;
    traversalThread->Stop();
    traversalThread->Join();
    delete traversalThread;
    traversalThread = nullptr;
}

long BHybridSearch::ResultCount()
{
    if (searchType == kSearchIndexed)
        return BIFSearch::ResultCount();
    if (searchType != kSearchTraversal)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(resultsLock);
    return results.Count();
}

BString BHybridSearch::ResultValue(const long& index, const BIFSResult::E_Field& field)
{
    if (searchType == kSearchIndexed)
        return BIFSearch::ResultValue(index, field);
    if (searchType != kSearchTraversal)
        return BString();
    std::lock_guard<std::recursive_mutex> guard(resultsLock);
    if (field != BIFSResult::kFieldPathURL || index < 0 || index >= results.Count())
        return BString();
    return "file://" + results[static_cast<int32_t>(index)].GetFullPath();
}

bool BHybridSearch::ResultLocalPath(const long& index, BPath* path)
{
    if (searchType == kSearchIndexed)
        return BIFSearch::ResultLocalPath(index, path);
    std::lock_guard<std::recursive_mutex> guard(resultsLock);
    if (index < 0 || index >= results.Count())
        return false;
    if (path)
        path->SetPath(results[static_cast<int32_t>(index)].GetFullPath().c_str(), BPath::kPosixPath);
    return true;
}
