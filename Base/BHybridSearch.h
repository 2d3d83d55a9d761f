// BHybridSearch: one search interface over two ways of searching: the metadata index (the base
// class) or a walk of the folder trees below the start folders, synchronously or on a traversal
// thread of its own that fills a result list readers query by index while it grows. Owns the
// results and the traversal thread; the thread never outlives the search.
//
//   Query (traversal) -> ClearAsynchTraversalHelper, results emptied
//     -> DoSynchTraversal: per start folder RefTraverse(files, folders, hidden; links followed)
//                          + progress; then LogResults, done
//     -> DoAsynchTraversal: the same on the traversal thread (DoBegin), LogResults and done in
//                          its DoDone
//
// A derived class that overrides NotifyQueryProgress must call ClearAsynchTraversalHelper in
// its own destructor, so that no notification reaches a partly destroyed object.
#pragma once

#include "Base/BIFSearch.h"

#include <cstdint>
#include <mutex>

class BHybridSearchAsynchTraversalHelper;

class BHybridSearch : public BIFSearch {
public:
    enum E_SearchType : int { kSearchIndexed = 0, kSearchTraversal = 1 };

    // Any other type value gives a search that does nothing.
    explicit BHybridSearch(E_SearchType type);
    ~BHybridSearch() override;

    // The limit: negative for none; a match that reaches it ends the walk, so exactly that many
    // results remain (a limit of 0 behaves like 1).
    void Query(bool synchronous, const BArray<BPath>& startFolders, const BString& text,
               long maxResults) override;
    long ResultCount() override;
    BString ResultValue(const long& index, const BIFSResult::E_Field& field) override;
    bool ResultLocalPath(const long& index, BPath* path) override;

    void DoSynchTraversal(const BArray<BPath>& startFolders, const BString& text, long maxResults);
    void DoAsynchTraversal(const BArray<BPath>& startFolders, const BString& text, long maxResults);
    // Asks a running traversal thread to stop, waits for it and deletes it. The wait lasts until
    // the walk has ended (or, after Cancel, until it notices).
    void ClearAsynchTraversalHelper();
    // Recursive: a reader may hold it around several result calls.
    void EnterTraversalResultsCriticalSection() { resultsLock.lock(); }
    void LeaveTraversalResultsCriticalSection() { resultsLock.unlock(); }

private:
    friend class BHybridSearchTraverser;
    friend class BHybridSearchAsynchTraversalHelper;

    // Walks every start folder in order; with `stopWhenCancelled` a cancelled search skips the
    // remaining folders.
    void Walk(const BArray<BPath>& startFolders, const BString& text, int32_t limit, bool stopWhenCancelled);
    void StartOver();

    int searchType;                                       // E_SearchType, or another value
    BArray<BPath> results;                                // in the order found, under resultsLock
    BHybridSearchAsynchTraversalHelper* traversalThread;  // owns; null when none
    std::recursive_mutex resultsLock;
};
