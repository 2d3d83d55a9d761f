#include "Base/BIFSearch.h"

#include "rv_base/rv_userfolders.h"

#include <cstdlib>

namespace {

// Backslash before every double quote and backslash.
BString Escaped(const BString& text)
{
    BString out;
    for (uint32_t i = 0; i < text.Length(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

BIFSResult::~BIFSResult() = default;

BString BIFSResult::Value(const E_Field& field) const
{
    (void)field;
    return BString();
}

BIFSearch::BIFSearch()
    : fileTypes(8, 4),
      includeFolders(false),
      cancelled(false),
      logging(false),
      logFile(nullptr),
      query(nullptr)
{}

BIFSearch::~BIFSearch()
{
    StopListening();
}

void BIFSearch::Query(bool synchronous, const BArray<BPath>& scope, const BString& text, long maxResults)
{
    (void)synchronous;
    (void)scope;
    (void)text;
    (void)maxResults;
    LogString("BIFSearch::Query()\n");
    LogString("------------------\n");
    StopListening();
    // No metadata index exists here: the query cannot be created, so there are no results and no
    // notifications.
}

void BIFSearch::Cancel()
{
    cancelled.store(true, std::memory_order_relaxed);
    StopListening();
}

void BIFSearch::NotifyQueryProgress(E_ProgressMsg message)
{
    (void)message;
}

BString BIFSearch::ResultValue(const long& index, const BIFSResult::E_Field& field)
{
    return ResultAtIndex(index).Value(field);
}

bool BIFSearch::ResultLocalPath(const long& index, BPath* path)
{
    BString url = ResultValue(index, BIFSResult::kFieldPathURL);
    if (url.IsEmpty() || !url.StartsWith("file://"))
        return false;
    if (path)
        path->SetPath(url.c_str() + 7, BPath::kPosixPath);
    return true;
}

BIFSResult BIFSearch::ResultAtIndex(const long& index)
{
    (void)index;
    return BIFSResult();
}

void BIFSearch::AddFileType(const BString& type)
{
    int dot = type.Find('.', true);
    fileTypes.Append(dot < 0 ? type : type.Mid(static_cast<uint32_t>(dot) + 1));
}

void BIFSearch::StopListening()
{
    query = nullptr;
}

void BIFSearch::LogString(const char* text)
{
    if (!logging || !logFile || !text)
        return;
    std::fputs(text, logFile);
    std::fflush(logFile);
}

void BIFSearch::LogResults()
{
    if (!logging)
        return;
    LockResults();
    LogString("Search Results:\n");
    LogString("-----------------\n");
    long n = ResultCount();
    for (long i = 0; i < n; ++i) {
        LogString(ResultValue(i, BIFSResult::kFieldPathURL).c_str());
        LogString("\n");
    }
    LogString("\n");
    UnlockResults();
}

BString BIFSearch::BuildQueryString(const BString& text) const
{
    BString q = BString::Format("(kMDItemDisplayName=\"*%s*\"cd)", Escaped(text).c_str());
    if (fileTypes.Count() == 0 && !includeFolders)
        return q;
    BString types = "(";
    for (int32_t i = 0; i < fileTypes.Count(); ++i) {
        if (i > 0)
            types += " || ";
        types += BString::Format("kMDItemDisplayName=\"*.%s\"cd", Escaped(fileTypes[i]).c_str());
    }
    if (includeFolders) {
        if (fileTypes.Count() > 0)
            types += " || ";
        types += "kMDItemKind=\"Folder\"cd";
    }
    types += ")";
    return q + " && " + types;
}

BArray<BString> BIFSearch::BuildQueryArray() const
{
    BArray<BString> attributes(8, 4);
    attributes.Append(BString("kMDItemDisplayName"));
    return attributes;
}

void BIFSearch::BuildPathsArrays(const BArray<BPath>& scope, BArray<BString>& paths) const
{
    paths.RemoveAll();
    for (int32_t i = 0; i < scope.Count(); ++i)
        paths.Append(scope[i].GetFullPath());
    if (scope.Count() == 0) {
        paths.Append(BString(RV_UsableHome().c_str()));
    }
}
