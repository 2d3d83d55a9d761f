// BFileSearch: resolution of stored paths (FindFile and its steps), the keyword split and the
// Windows-form conversions. The order of attempts is cheapest first; see the map in the header.
#include "Base/BDir.h"
#include "Base/BFileNameUtils.h"
#include "Base/BFileSearch.h"
#include "Base/BStringUtils.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

const char kBFileSearchResolveSrc[] = "Base/BFileSearch";

// The resolution also tries the part of a stored path from its right-most "runtime" folder on.
bool sCheckRuntimeSubPath = true;

// RuntimePart compares this without regard to case, so a stored "Runtime" or "RUNTIME" folder
// matches too and keeps its own spelling in the result.
const char kRuntimeKeyword[] = "runtime";

// Both flags are needed before a line is written. Callers that build path or time strings for a
// log line test this first, because arguments are evaluated before Log() can return.
bool Logging()
{
    return BFileSearch::smWriteLogFile && BFileSearch::smDebugFileSearchLog;
}

// The attribute makes the compiler check arguments against the format: the format is parameter 1
// and the values start at parameter 2.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    if (!Logging())
        return;
    va_list args;
    va_start(args, format);
    BString text = BString::FormatV(format, args);
    va_end(args);
    BFileSearch::DebugWriteToSearchLog(text.c_str());
}

// The format must hold exactly one %s, which receives the current time. It reaches Log() as a
// variable, so the compiler cannot check it.
void LogTimed(const char* format)
{
    if (Logging())
        Log(format, BFileSearch::SCurTimeString().c_str());
}

const char* TypeLabel(uint32_t type)
{
    switch (type) {
        case kFileTypeAll:
            return "All";
        case kFileTypeImage:
            return "Img";
        case kFileTypeGeom:
            return "Geo";
        case kFileTypeSpecial:
            return "Spe";
        case kFileTypeInvalid:
            return "Inv";
        default:
            return "???";
    }
}

// The text read as a path (form detected), back in POSIX form.
BString AsPosix(const BString& text)
{
    return BKorvuPath(text.c_str(), BPath::kAutoPath).GetPath();
}

// The part of `path` from its right-most "runtime" component on; false when there is none.
bool RuntimePart(const BString& path, BString* part)
{
    // For "/disk/Game/Runtime/img/a.pct" the part is "Runtime/img/a.pct". The folders above the
    // keyword are not asked for, hence the null pointer.
    return BFileSearch::SplitPathStrForRightmostKeyword(path, BString(kRuntimeKeyword), false, nullptr, part,
                                                        BPath::kPosixSeparator);
}

// `path` inside root R (an absolute path stands for itself): its full path when that names an
// existing file.
bool ExistsInRoot(const BString& path, const BString& root, BString* found)
{
    // *found is written only on success, so callers can chain several attempts on the same
    // variable with ||.
    BPath p(path.c_str(), BPath::kPosixPath, root.c_str());
    if (!p.FileExists())
        return false;
    *found = p.GetFullPath();
    return true;
}

// Each sub-folder of `folder` (hidden ones included), in listing order, as a flagged search path
// of `type`; stops when `visit` answers true.
template <class Visit>
bool ForEachSubFolder(const BPath& folder, uint32_t type, Visit visit)
{
    BString base = folder.GetFullPath();
    BDir dir(base);
    BString name;
    // All names are collected before the first visit. A visit may list further folders and go
    // deep, and this way the listing of this folder is already finished by then.
    std::vector<BString> names;
    for (bool more = dir.GetFirst(&name, BString(), BDir::kDirFolders | BDir::kDirHidden); more;
         more = dir.GetNext(&name)) {
        names.push_back(name);
    }
    for (const BString& n : names) {
        BPath sub(base.c_str(), BPath::kPosixPath, nullptr);
        sub.AppendPath(n.c_str(), BPath::kPosixPath, true);
        if (visit(BFileSearch::BSearchPath(sub, type, true)))
            return true;
    }
    return false;
}

}  // namespace

// ==== one search folder =========================================================================

bool BFileSearch::BSearchPath::Admits(uint32_t type) const
{
    // A request for kFileTypeAll is admitted by any folder, and a folder of type special or all
    // admits any request. An image request is therefore refused by a geometry folder but accepted
    // by a special one.
    return type == kFileTypeAll || fileType == type || fileType == kFileTypeSpecial ||
           fileType == kFileTypeAll;
}

// Tries the name as given and then with its compression extension swapped. On success name becomes
// the full path of the file that exists; on failure it is left as it was.
bool BFileSearch::BSearchPath::FindFileInFolder(BPath& folder, BString& name)
{
    BPath joined(folder);
    joined.AppendPath(name.c_str(), BPath::kPosixPath, true);
    if (joined.FileExists()) {
        name = joined.GetFullPath();
        return true;
    }
    BString swapped = SwapCompressionExtensionBString(joined.GetFullPath());
    if (BPath(swapped.c_str(), BPath::kPosixPath, nullptr).FileExists()) {
        name = swapped;
        return true;
    }
    return false;
}

// Up to three attempts in this one folder: the relative path below it, the bare file name, and for
// an absolute path the part relative to the application root. For "img/wood.pct" in "/data" that
// means "/data/img/wood.pct" and then "/data/wood.pct". Sub-folders are left to FindFileRecursive,
// and name changes only on success.
bool BFileSearch::BSearchPath::FindFile(BString& name, uint32_t type) const
{
    if (!Admits(type))
        return false;
    if (Logging()) {
        Log("pt:%s %s - %s", TypeLabel(fileType), folder.GetFullPath().c_str(), SCurTimeString().c_str());
    }
    // FindFileInFolder takes its folder by non-const reference, so this const method hands it a
    // copy.
    BPath here(folder);
    BKorvuPath asPath(name.c_str(), BPath::kAutoPath);
    if (asPath.IsRelative()) {
        BString candidate = name;
        if (FindFileInFolder(here, candidate)) {
            name = candidate;
            return true;
        }
    }
    BString bare;
    asPath.GetFileName(&bare, true);
    if (!bare.IsEmpty() && FindFileInFolder(here, bare)) {
        name = bare;
        return true;
    }
    // Only folders open to all types try this, and only for absolute paths, since a relative one
    // was already joined as it stands above.
    if (fileType == kFileTypeAll && !asPath.IsRelative()) {
        BString app = BKorvuPath::KorvuRootPathStr();
        const BString& full = asPath.GetFullPath();
        // The empty test matters: comparing zero characters reports equality, so without it an
        // empty application root would match every path.
        if (!app.IsEmpty() && strncasecmp(full.c_str(), app.c_str(), app.Length()) == 0) {
            BKorvuPath relative(asPath);
            relative.SetRootPath(app.c_str());
            if (relative.MakeAppRelative()) {
                BString candidate = relative.GetPath();
                if (FindFileInFolder(here, candidate)) {
                    name = candidate;
                    return true;
                }
            }
        }
    }
    return false;
}

// Depth-first search: this folder is tried first, then its sub-folders in listing order, and the
// first hit ends the walk. The sub-folders inherit this folder's type and are flagged as
// searchable, so the descent reaches every level. A missing folder or a type that is not admitted
// ends the branch.
bool BFileSearch::BSearchPath::FindFileRecursive(BString& name, uint32_t type) const
{
    if (!folder.DirExists() || !Admits(type))
        return false;
    BString candidate = name;
    if (FindFile(candidate, type)) {
        name = candidate;
        return true;
    }
    if (!searchSubfolders)
        return false;
    return ForEachSubFolder(folder, fileType,
                            [&](const BSearchPath& sub) { return sub.FindFileRecursive(name, type); });
}

// ==== the resolution ============================================================================

bool BFileSearch::FindFile(BString& path, uint32_t type, bool askHost, bool recordMissing,
                           bool convertToNative)
{
    // The search runs on a copy, because the text as stored is still needed afterwards: it is what
    // gets recorded in the missing list and in the found list.
    BString working = convertToNative ? AsPosix(path) : path;
    if (!FindFileWithNativePath(working, type, askHost)) {
        if (recordMissing)
            AddToMissingFileList(path);
        return false;
    }
    // The folder that served becomes a search path, first of its type.
    BKorvuPath holder(working.c_str(), BPath::kPosixPath);
    holder.MoveUpOneFolder();
    if (AddSearchPath(holder, type, true, false)) {
        // The position has to be looked up, since AddSearchPath only answers yes or no. A negative
        // index means there is no such entry, and nothing is moved.
        int32_t index = SearchPathIndex(holder, type);
        if (index >= 0)
            MoveSearchPathToFront(index);
    }
    // This must come before path is overwritten, as it pairs the stored text with the path that
    // was resolved for it.
    AddFileFound(path, working, type, askHost);
    path = working;
    return true;
}

// The attempts run from root folders through known results to the search paths and finally the
// host. Root folders and found files are checked ahead of the missing list, so a file that turns
// up in a root later is found even though it was listed as missing. The path changes only when
// true is returned.
bool BFileSearch::FindFileWithNativePath(BString& path, uint32_t type, bool askHost)
{
    // Opening comes before the first Logging() test, which needs both flags.
    if (smWriteLogFile && !smDebugFileSearchLog)
        OpenSearchLog();
    if (Logging()) {
        Log("\n\nBFileSearch::FindFile(): %s - %s", path.c_str(), SCurTimeString().c_str());
    }
    if (path.IsEmpty())
        return false;

    // Root folders. Without any, an absolute path still stands for itself.
    BString found;
    BString swapped = SwapCompressionExtensionBString(path);
    BString runtimePart, runtimeSwapped;
    // A path that already begins at its runtime folder equals its own part and is not tried a
    // second time.
    bool haveRuntime = sCheckRuntimeSubPath && RuntimePart(path, &runtimePart) && runtimePart != path;
    if (haveRuntime)
        runtimeSwapped = SwapCompressionExtensionBString(runtimePart);
    if (smRootPathStrList.Count() == 0 && path[0] == '/' &&
        (ExistsInRoot(path, BString(), &found) || ExistsInRoot(swapped, BString(), &found))) {
        path = found;
        return true;
    }
    // The order of roots outranks the form of the name: all forms are tried in one root before the
    // next is looked at. A swapped extension in the first root therefore wins over the exact name
    // in the second.
    for (int32_t i = 0; i < smRootPathStrList.Count(); ++i) {
        const BString& root = smRootPathStrList[i];
        if (ExistsInRoot(path, root, &found) || ExistsInRoot(swapped, root, &found) ||
            (haveRuntime &&
             (ExistsInRoot(runtimePart, root, &found) || ExistsInRoot(runtimeSwapped, root, &found)))) {
            path = found;
            return true;
        }
    }

    if (CheckFileFound(path, found)) {
        path = found;
        return true;
    }
    // A name listed from its colon or backslash form is known by its last component; the POSIX
    // form of that name must be recognised as well.
    int slash = path.Find('/', true);
    // A listed name ends the search here, before any folder walk and before the host is asked. For
    // "/a/b/wood.pct" both the whole path and "wood.pct" are looked up.
    if (IsInMissingFileList(path, nullptr) ||
        (slash >= 0 && IsInMissingFileList(path.Mid(static_cast<uint32_t>(slash) + 1), nullptr))) {
        return false;
    }

    // With the sub-folder policy both passes run, the flat one first, so a file directly in a
    // search folder wins over one deeper down.
    if (smSearchPolicy == kSearchPolicyPaths || smSearchPolicy == kSearchPolicyPathsAndSubfolders) {
        LogTimed("**MainPaths - %s");
        LogTimed("*Path as given - %s");
        if (CheckFileNameComplete(path, type, false))
            return true;
    }
    if (smSearchPolicy == kSearchPolicyPathsAndSubfolders) {
        LogTimed("**SubPaths(Recursive) - %s");
        LogTimed("*Path as given - %s");
        if (CheckFileNameComplete(path, type, true))
            return true;
    }
    // The host is asked only if the caller allows it, prompting is on and a callback is set. Its
    // answer goes into a copy, so a refusal leaves path untouched.
    if (askHost && smPromptForMissingFiles && smSearchProc) {
        BString result = path;
        if (ProcessMessage(kFileSearchMsgLocate, path, result, type)) {
            path = result;
            return true;
        }
    }
    return false;
}

bool BFileSearch::CheckFileNameComplete(BString& name, uint32_t type, bool subfolderPass)
{
    Log("Initial name\n");
    if (CheckFileName(name, type, subfolderPass))
        return true;
    BString part;
    // The runtime part is tried in the flat pass only.
    if (!subfolderPass && sCheckRuntimeSubPath && RuntimePart(name, &part) &&
        CheckFileName(part, type, false)) {
        name = part;
        return true;
    }
    Log("Try .lnk\n");
    Log("Swap compression ext\n");
    BString swapped = SwapCompressionExtensionBString(name);
    // When the swap changes nothing but case, the second walk over all search paths is skipped.
    if (bsStricmp(swapped.c_str(), name.c_str()) != 0 && CheckFileName(swapped, type, subfolderPass)) {
        name = swapped;
        return true;
    }
    return FindFileImageExtSwap(name, type, subfolderPass);
}

// The flat pass asks each search path in list order, and an entry of type kFileTypeInvalid ends
// the list.
bool BFileSearch::CheckFileName(BString& name, uint32_t type, bool subfolderPass)
{
    if (subfolderPass)
        return CheckFileNameInSubPaths(name, type);
    BString working = AsPosix(name);
    for (int32_t i = 0; i < smPathList.Count(); ++i) {
        if (smPathList[i].fileType == kFileTypeInvalid)
            break;
        BString candidate = working;
        if (smPathList[i].FindFile(candidate, type)) {
            // The serving folder moves to the front so that the next lookup starts there.
            // Reordering inside the loop does no harm because the method returns straight away.
            MoveSearchPathToFront(i);
            name = candidate;
            return true;
        }
    }
    return false;
}

bool BFileSearch::CheckFileNameInSubPaths(BString& name, uint32_t type)
{
    LogTimed("*Recursively searching in subpaths of pathList - %s");
    BString working = AsPosix(name);
    for (int32_t i = 0; i < smPathList.Count(); ++i) {
        BSearchPath flagged = smPathList[i];
        if (flagged.fileType == kFileTypeInvalid)
            break;
        // Only the sub-folders of flagged entries are walked here; the entry's own folder belongs
        // to the flat pass.
        if (!flagged.searchSubfolders)
            continue;
        // A flagged folder that cannot be listed ends the whole pass.
        if (!flagged.folder.DirExists())
            return false;
        BString candidate = working;
        if (ForEachSubFolder(flagged.folder, flagged.fileType, [&](const BSearchPath& sub) {
                return sub.FindFileRecursive(candidate, type);
            })) {
            name = candidate;
            return true;
        }
    }
    return false;
}

// Last resort for images. "wood" is tried as "wood.pict" and "wood.bum", "wood.tif" as .pict then
// .pct, and "wood.tiff" as .pct then .pict. The first hit wins, so the order counts; other
// extensions give no candidates.
bool BFileSearch::FindFileImageExtSwap(BString& name, uint32_t type, bool subfolderPass)
{
    Log("Swap image ext\n");
    if (type != kFileTypeImage)
        return false;
    std::vector<BString> tries;
    int dot = name.Find('.', true);
    if (dot < 0) {
        tries = {name + ".pict", name + ".bum"};
    } else {
        BString base = name.Left(static_cast<uint32_t>(dot));
        BString ext = name.Mid(static_cast<uint32_t>(dot));
        if (ext.CmpNoCase(".tif") == 0) {
            tries = {base + ".pict", base + ".pct"};
        } else if (ext.CmpNoCase(".tiff") == 0) {
            tries = {base + ".pct", base + ".pict"};
        }
    }
    for (BString& candidate : tries) {
        if (CheckFileName(candidate, type, subfolderPass)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

// ==== path texts ================================================================================

bool BFileSearch::SplitPathStrForRightmostKeyword(const BString& path, const BString& keyword,
                                                  bool caseSensitive, BString* before, BString* after,
                                                  const BPath::ePathSeparator& separator)
{
    BKorvuPath p(path.c_str(), BPath::kPosixPath);
    char sep[2] = {static_cast<char>(separator), '\0'};
    std::vector<BString> removedParts;  // in the order removed: last component first
    // Each round takes the last component off the path and compares it, so the first match is the
    // right-most one. The bound ends the loop even if a path never gets shorter.
    for (int guard = 0; guard < 4096; ++guard) {
        if (p.GetPath().IsEmpty() || p.GetFullPath().Find(sep) < 0)
            break;
        BString previous = p.GetPath();
        BString removed;
        p.MoveUpOneFolder(&removed);
        if (removed.IsEmpty() && p.GetPath() == previous)
            break;
        bool match = caseSensitive ? removed == keyword : removed.CmpNoCase(keyword.c_str()) == 0;
        if (match) {
            // The keyword has already been removed from p, so p now names the folder above it.
            // Either output pointer may be null.
            if (before)
                *before = p.GetFullPath();
            if (after) {
                BString joined = removed;
                // Walking the list backwards restores the path order. With "a.pct" and "img"
                // removed before "runtime", the result is "runtime/img/a.pct".
                for (size_t i = removedParts.size(); i-- > 0;)
                    joined += "/" + removedParts[i];
                *after = joined;
            }
            return true;
        }
        removedParts.push_back(removed);
    }
    return false;
}

// Turns a colon path into backslash form: ":Disk:Art:a.pct" becomes "Disk\Art\a.pct". The
// destination must hold 1024 bytes. The return value is 0 in every case, so it does not tell
// success from null arguments.
int BFileSearch::PathMacToPc(const char* source, char* destination)
{
    if (!source || !destination) {
        PB_CallAssert_(kBFileSearchResolveSrc, __LINE__);
        return 0;
    }
    // At most 1023 characters are read and each yields at most one, so the result and its
    // terminator fit in 1024 bytes.
    std::string s(source, strnlen(source, 1023));
    if (!s.empty() && s[0] == ':')
        s.erase(0, 1);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != ':') {
            out += s[i];
        } else if (i + 1 < s.size()) {
            // A colon in front of a backslash is kept as a drive colon, so "C:\art" passes through
            // unchanged. A colon at the very end is dropped.
            out += s[i + 1] == '\\' ? ':' : '\\';
        }
    }
    std::memcpy(destination, out.c_str(), out.size() + 1);
    return 0;
}

// A leading slash marks the POSIX form, where "/a/b" becomes "\a\b" at any length. Other text is
// read as colon form and cut at 1023 characters.
BString BFileSearch::ConvertPathAbsPosixOrHFSToPc(const BString& path)
{
    if (!path.IsEmpty() && path[0] == '/') {
        BString out = path;
        out.Replace("/", "\\");
        return out;
    }
    char buf[1024];
    PathMacToPc(path.c_str(), buf);
    return BString(buf);
}
