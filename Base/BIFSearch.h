// BIFSearch: finds files by name through the system's metadata index. Linux has no such index:
// SystemHasIndexing answers false, and a query has no results and sends no notifications
// (BHybridSearch walks folders instead). Owns its file types; the log stream is the caller's.
#pragma once

#include "Base/BArray.h"
#include "Base/BPath.h"
#include "Base/BString.h"

#include <atomic>
#include <cstdio>

// One result of an indexed query; holds no item here, so every value is the empty text.
class BIFSResult {
public:
    enum E_Field { kFieldPathURL = 0, kFieldSize = 1, kFieldCreationDate = 2, kFieldAuthors = 3 };

    BIFSResult() : mItem(nullptr) {}
    virtual ~BIFSResult();
    BIFSResult(const BIFSResult& other) = default;
    BIFSResult& operator=(const BIFSResult& other) = default;

    BString Value(const E_Field& field) const;

private:
    const void* mItem;  // the metadata item; none on this system
};

class BIFSearch {
public:
    enum E_ProgressMsg { kQueryProgress = 0, kQueryDone = 1 };
    enum E_ReindexFlags { kReindexDefault = 0 };
    enum E_ReindexPriority { kReindexPriorityDefault = 0 };

    BIFSearch();
    BIFSearch(const BIFSearch&) = delete;
    BIFSearch& operator=(const BIFSearch&) = delete;
    virtual ~BIFSearch();

    // Starts a query over `scope` (the home folder when empty) for names containing `text`.
    virtual void Query(bool synchronous, const BArray<BPath>& scope, const BString& text, long maxResults);
    // Final: the flag stays set for later queries too.
    virtual void Cancel();
    virtual bool Cancelled() const { return cancelled.load(std::memory_order_relaxed); }
    // Does nothing; derived classes learn of progress and completion here (possibly on a
    // traversal thread).
    virtual void NotifyQueryProgress(E_ProgressMsg message);
    virtual void LockResults() {}
    virtual void UnlockResults() {}
    virtual long ResultCount() { return 0; }
    virtual BString ResultValue(const long& index, const BIFSResult::E_Field& field);
    // A "file://" result value as a POSIX path; false otherwise.
    virtual bool ResultLocalPath(const long& index, BPath* path);
    virtual BIFSResult ResultAtIndex(const long& index);

    // Adds the text after the last dot (the whole text without one), as written.
    void AddFileType(const BString& type);
    void ClearFileTypes() { fileTypes.RemoveAll(); }
    // Folders whose name contains the text become results too (false at start).
    void SetIncludeFolders(bool include) { includeFolders = include; }
    void SetLogging(bool enabled, FILE* stream)
    {
        logging = enabled;
        logFile = stream;
    }

    static bool SystemHasIndexing() { return false; }
    static bool PathIsIncludedInIndexing(const BPath&) { return true; }
    static void AddPathToBeIndexed(const BPath&) {}
    static void ReindexPath(const BPath&, E_ReindexFlags, E_ReindexPriority) {}

    void StopListening();
    // Writes the text unchanged (not as a format) when logging, and flushes.
    void LogString(const char* text);
    void LogResults();
    // The query in the metadata query syntax; double quotes and backslashes in the texts are
    // escaped so they cannot change the query.
    BString BuildQueryString(const BString& text) const;
    BArray<BString> BuildQueryArray() const;
    // The scope folders' full paths, in order; the home folder for an empty scope.
    void BuildPathsArrays(const BArray<BPath>& scope, BArray<BString>& paths) const;

protected:
    BArray<BString> fileTypes;    // extensions without dot; empty: any name
    bool includeFolders;          // folders whose name contains the text are results too
    std::atomic<bool> cancelled;  // set by Cancel, read by traversal threads
    bool logging;
    FILE* logFile;  // borrows
    void* query;    // the running query; none on this system
};
