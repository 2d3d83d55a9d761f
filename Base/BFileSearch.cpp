/*
 * Maintains the process-wide tables used to look up files: registered types with their last
 * folders, search folders, root names, and the records of found and missing files. Search folders
 * stay sorted by type, with the order inside one type giving priority; the add, remove and move
 * functions all depend on this. AddFileFound stores a result under the requested and the bare
 * name, and CheckFileFound reads it back after testing that the file still exists. Init registers
 * the built-in types, and OpenSearchLog has to succeed before DebugWriteToSearchLog writes
 * anything.
 */
#include "Base/BFileSearch.h"

#include "Base/BStringUtils.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstring>
#include <time.h>

namespace {

const char kBFileSearchSrc[] = "Base/BFileSearch";

// The bare file name of a text read as a path (form detected).
BString BareName(const BString& text)
{
    BString name;
    BKorvuPath(text.c_str(), BPath::kAutoPath).GetFileName(&name, true);
    return name;
}

// The missing-list key: the text after the last backslash, else after the last colon.
BString MissingKey(const BString& name)
{
    // A backslash takes precedence over a colon, and "/" does not separate: 'maps\skin.jpg' gives
    // 'skin.jpg', while 'maps/skin.jpg' is kept whole.
    int at = name.Find('\\', true);
    if (at < 0)
        at = name.Find(':', true);
    return at < 0 ? name : name.Mid(static_cast<uint32_t>(at) + 1);
}

bool ExistingFile(const BString& path)
{
    // An empty record counts as no file, without a path being built from it.
    return !path.IsEmpty() && BPath(path.c_str(), BPath::kPosixPath, nullptr).FileExists();
}

void CopyLastPath(const BPath& folder)
{
    std::strncpy(BFileSearch::smLastPath, folder.GetFullPath().c_str(), sizeof BFileSearch::smLastPath - 1);
    BFileSearch::smLastPath[sizeof BFileSearch::smLastPath - 1] = '\0';
}

}  // namespace

// ==== state =====================================================================================

BArray<BFileSearch::BSearchPath> BFileSearch::smPathList(8, 4);
BArray<uint32_t> BFileSearch::smFileTypes(8, 4);
BArray<BKorvuPath> BFileSearch::smFileTypeLastPathList(8, 4);
BArray<BString> BFileSearch::smRootPathStrList(8, 4);
BArray<BString> BFileSearch::smMissingFileList(8, 4);
BMapStringToString BFileSearch::smFileList(18, 521);
char BFileSearch::smLastPath[1024] = "";
BFileSearch::eSearchPolicy BFileSearch::smSearchPolicy = BFileSearch::kSearchPolicyPathsAndSubfolders;
bool BFileSearch::smPromptForMissingFiles = true;
BFileSearch::SearchProc BFileSearch::smSearchProc = nullptr;
bool BFileSearch::smWriteLogFile = false;
BPath BFileSearch::smWriteLogFilePath = BKorvuPath("debugBFileSearch.log", BPath::kPosixPath);
FILE* BFileSearch::smDebugFileSearchLog = nullptr;

// ==== set-up and file types =====================================================================

int BFileSearch::Init()
{
    smPathList.SetGrowBy(100);
    RegisterFileType(kFileTypeAll);
    RegisterFileType(kFileTypeImage);
    RegisterFileType(kFileTypeGeom);
    return RegisterFileType(kFileTypeSpecial);
}

int BFileSearch::RegisterFileType(uint32_t type)
{
    // A type may be registered once; a repeat asserts and returns 1. A second Init would thus do
    // so for each of its four types.
    if (FileTypeIndex(type) >= 0) {
        PB_CallAssert_(kBFileSearchSrc, __LINE__);
        return 1;
    }
    // Both lists grow together, since an index found in smFileTypes is used directly in
    // smFileTypeLastPathList.
    smFileTypes.Append(type);
    smFileTypeLastPathList.Append(BKorvuPath());
    return 0;
}

int32_t BFileSearch::FileTypeIndex(uint32_t type)
{
    for (int32_t i = 0; i < smFileTypes.Count(); ++i) {
        if (smFileTypes[i] == type)
            return i;
    }
    return -1;
}

uint32_t BFileSearch::FileTypeByIndex(int32_t index)
{
    return index >= 0 && index < smFileTypes.Count() ? smFileTypes[index] : kFileTypeInvalid;
}

BPath BFileSearch::FileTypeLastPath(uint32_t type)
{
    int32_t i = FileTypeIndex(type);
    if (i < 0)
        PB_CallAssert_(kBFileSearchSrc, __LINE__);
    // For an unknown type the index is -1, which the called function turns into a default
    // BKorvuPath after an assert of its own.
    return FileTypeLastPathByIndex(i);
}

BPath BFileSearch::FileTypeLastPathByIndex(int32_t index)
{
    if (index < 0 || index >= smFileTypeLastPathList.Count()) {
        PB_CallAssert_(kBFileSearchSrc, __LINE__);
        return BKorvuPath();
    }
    return smFileTypeLastPathList[index];
}

void BFileSearch::SetFileTypeLastPath(uint32_t type, BPath path)
{
    int32_t i = FileTypeIndex(type);
    // Unequal counts would mean that the index no longer names the same type in both lists, so
    // nothing is written.
    if (smFileTypes.Count() != smFileTypeLastPathList.Count() || i < 0) {
        PB_CallAssert_(kBFileSearchSrc, __LINE__);
        return;
    }
    smFileTypeLastPathList[i] = BKorvuPath(path);
}

// ==== search paths ==============================================================================

bool BFileSearch::AddSearchPath(const BPath& folder, uint32_t type, bool checkDuplicate,
                                bool searchSubfolders)
{
    if (folder.GetPath().IsEmpty())
        return false;
    if (checkDuplicate) {
        for (int32_t i = 0; i < smPathList.Count(); ++i) {
            BSearchPath& p = smPathList[i];
            if (p.fileType == type && p.folder.SameAs(folder)) {
                // Adding a folder again can switch its sub-folder search on but not off. The
                // result is false as nothing was inserted, yet smLastPath is updated.
                if (!p.searchSubfolders && searchSubfolders)
                    p.searchSubfolders = true;
                CopyLastPath(folder);
                return false;
            }
        }
    }
    // Finds the first entry of a higher type, so the new folder goes behind those of its own type.
    // With Special, Geom and All present, an Image folder goes to index 2, before All. The
    // comparison is unsigned, which puts Special (0) first.
    int32_t at = smPathList.Count();
    for (int32_t i = 0; i < smPathList.Count(); ++i) {
        if (smPathList[i].fileType > type) {
            at = i;
            break;
        }
    }
    CopyLastPath(folder);
    BSearchPath entry(folder, type, searchSubfolders);
    return at == smPathList.Count() ? smPathList.Append(entry) : smPathList.Insert(at, entry);
}

bool BFileSearch::AddSearchPathToFront(const BPath& folder, uint32_t type, bool searchSubfolders)
{
    if (folder.GetPath().IsEmpty())
        return false;
    // The new folder goes before the first entry of its type; if there is none, the second loop
    // finds the first higher type, and failing that it goes to the end. Unlike AddSearchPath, this
    // neither looks for duplicates nor changes smLastPath.
    int32_t at = -1;
    for (int32_t i = 0; i < smPathList.Count() && at < 0; ++i) {
        if (smPathList[i].fileType == type)
            at = i;
    }
    for (int32_t i = 0; i < smPathList.Count() && at < 0; ++i) {
        if (smPathList[i].fileType > type)
            at = i;
    }
    if (at < 0)
        at = smPathList.Count();
    return smPathList.Insert(at, BSearchPath(folder, type, searchSubfolders));
}

bool BFileSearch::RemoveSearchPath(BPath& folder, uint32_t type, bool searchSubfolders)
{
    for (int32_t i = 0; i < smPathList.Count(); ++i) {
        const BSearchPath& p = smPathList[i];
        // The list is sorted by type, so a higher type means that no match can follow.
        if (p.fileType > type)
            return false;
        if (p.fileType < type)
            continue;
        // The sub-folder flag must match as well, so the same folder listed with the other flag
        // stays. One entry at most is removed per call.
        if (p.searchSubfolders == searchSubfolders && p.folder.SameAs(folder)) {
            return smPathList.RemoveAt(i);
        }
    }
    return false;
}

int32_t BFileSearch::SearchPathIndex(BPath& folder, uint32_t type)
{
    for (int32_t i = 0; i < smPathList.Count(); ++i) {
        if (smPathList[i].fileType == type && smPathList[i].folder.SameAs(folder))
            return i;
    }
    return -1;
}

void BFileSearch::MoveSearchPathToFront(int32_t index)
{
    if (index < 0 || index >= smPathList.Count())
        return;
    // A copy is needed because the first shift overwrites this slot.
    BSearchPath saved = smPathList[index];
    int32_t i = index;
    // Moves the earlier entries of the same type down by one and keeps their order: index 2 in A B
    // C D gives C A B D. Stopping at another type preserves the sorting.
    while (i > 0 && smPathList[i - 1].fileType == saved.fileType) {
        smPathList[i] = smPathList[i - 1];
        --i;
    }
    if (i != index)
        smPathList[i] = saved;
}

void BFileSearch::MoveSearchPathsToFront(const char* folder, uint32_t type)
{
    BPath container(folder, BPath::kPosixPath, nullptr);
    // The matches are collected first because the moves below reorder smPathList, which would
    // upset a scan in progress.
    BArray<BSearchPath> inside(8, 4);
    for (int32_t i = 0; i < smPathList.Count(); ++i) {
        const BSearchPath& p = smPathList[i];
        if (p.fileType == type && p.folder.ChildOf(&container, false))
            inside.Append(p);
    }
    // Goes backwards because each move puts its folder in front of the previous one: for X, Y,
    // first Y and then X is moved, leaving X before Y.
    for (int32_t i = inside.Count() - 1; i >= 0; --i) {
        RemoveSearchPath(inside[i].folder, type, inside[i].searchSubfolders);
        AddSearchPathToFront(inside[i].folder, type, inside[i].searchSubfolders);
    }
}

// ==== root folder names =========================================================================

bool BFileSearch::AppendRootPathStr(const BString& root)
{
    // This test respects case while FindRootPathStrIndex ignores it, so "Runtime" and "runtime"
    // can both be listed, and the find returns whichever comes first.
    for (int32_t i = 0; i < smRootPathStrList.Count(); ++i) {
        if (smRootPathStrList[i] == root)
            return false;
    }
    return smRootPathStrList.Append(root);
}

bool BFileSearch::InsertRootPathStr(int32_t index, const BString& root)
{
    return smRootPathStrList.Insert(index, root);
}

bool BFileSearch::RemoveRootPathStr(int32_t index)
{
    return smRootPathStrList.RemoveAt(index);
}

int32_t BFileSearch::FindRootPathStrIndex(const BString& root)
{
    for (int32_t i = 0; i < smRootPathStrList.Count(); ++i) {
        if (smRootPathStrList[i].CmpNoCase(root.c_str()) == 0)
            return i;
    }
    return -1;
}

bool BFileSearch::PrioritizeRootPathStr(const BString& root, bool addIfMissing)
{
    int32_t i = FindRootPathStrIndex(root);
    if (i >= 0) {
        // The old entry is dropped and the given spelling goes in at the front, so prioritizing
        // "Runtime" replaces a listed "runtime".
        smRootPathStrList.RemoveAt(i);
    } else if (!addIfMissing) {
        return false;
    }
    return smRootPathStrList.Insert(0, root);
}

// ==== files found and missing ===================================================================

bool BFileSearch::AddFileFound(const BString& requested, BString& found, uint32_t type, bool notify)
{
    if (requested == found)
        return false;
    // The host is called before the record is made and receives `found` by reference, so a path it
    // changes is the one stored. Its answer is ignored.
    if (notify && smSearchProc)
        ProcessMessage(kFileSearchMsgFound, requested, found, type);
    smFileList[requested.c_str()] = found;
    // The bare name is recorded too, which lets a later request with a different folder part find
    // this file. A newer file with the same bare name replaces the record.
    BString bare = BareName(requested);
    if (bsStricmp(bare.c_str(), requested.c_str()) != 0)
        smFileList[bare.c_str()] = found;
    return true;
}

bool BFileSearch::CheckFileFound(const BString& requested, BString& found)
{
    BString recorded;
    // The file may have gone since it was recorded, so it is checked on disk again. A stale record
    // stays in the map but is not returned.
    if (smFileList.Lookup(requested.c_str(), recorded) && ExistingFile(recorded)) {
        found = recorded;
        return true;
    }
    // Falls back to the file name alone: after 'maps\skin.jpg' was recorded, 'old\skin.jpg' gets
    // the same file. `found` is left untouched when this fails too.
    BString bare = BareName(requested);
    if (bsStricmp(bare.c_str(), requested.c_str()) != 0 && smFileList.Lookup(bare.c_str(), recorded) &&
        ExistingFile(recorded)) {
        found = recorded;
        return true;
    }
    return false;
}

bool BFileSearch::RemoveFileFound(const BString& requested)
{
    // Removes just this exact key; a record that AddFileFound made under the bare name remains.
    // The result is true even when there was no record.
    smFileList.RemoveKey(requested.c_str());
    return true;
}

void BFileSearch::AddToMissingFileList(const BString& name)
{
    // Since the key drops the folders, 'a\skin.jpg' and 'b\skin.jpg' share one entry.
    if (!IsInMissingFileList(name, nullptr))
        smMissingFileList.Append(MissingKey(name));
}

bool BFileSearch::IsInMissingFileList(const BString& name, int32_t* index)
{
    // Set before the early return, so a caller that passes `index` can read it after any outcome.
    if (index)
        *index = -1;
    if (smMissingFileList.Count() == 0)
        return false;
    BString key = MissingKey(name);
    for (int32_t i = 0; i < smMissingFileList.Count(); ++i) {
        if (smMissingFileList[i] == key) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

bool BFileSearch::RemoveFromMissingFileList(const int32_t& index)
{
    return smMissingFileList.RemoveAt(index);
}

bool BFileSearch::RemoveFromMissingFileList(const BString& name)
{
    int32_t index;
    // The && keeps RemoveAt from running with the index -1 of a name that is not listed.
    return IsInMissingFileList(name, &index) && smMissingFileList.RemoveAt(index);
}

// ==== host callback and log =====================================================================

bool BFileSearch::ProcessMessage(eFileSearchMessage message, const BString& in, BString& out, uint32_t type)
{
    // Without a callback the answer is false, as if the host had declined.
    return smSearchProc && smSearchProc(message, in, out, "*.*", type);
}

FILE* BFileSearch::OpenSearchLog()
{
    // A failed open leaves the pointer null, so the next call tries again. Once the log is open,
    // changing smWriteLogFilePath has no effect on it.
    if (!smDebugFileSearchLog)
        smDebugFileSearchLog = std::fopen(smWriteLogFilePath.GetFullPath().c_str(), "w");
    return smDebugFileSearchLog;
}

void BFileSearch::DebugWriteToSearchLog(const char* text)
{
    // Does not open the log itself: both the flag and an earlier successful OpenSearchLog are
    // needed.
    if (!smWriteLogFile || !smDebugFileSearchLog || !text)
        return;
    std::fputs(text, smDebugFileSearchLog);
    // Flushed after every text, so the entries already written reach the file even if the process
    // then ends abnormally.
    std::fflush(smDebugFileSearchLog);
}

BString BFileSearch::SCurTimeString()
{
    time_t now = time(nullptr);
    struct tm local;
    // asctime_r requires at least 26 bytes.
    char text[32];
    if (!localtime_r(&now, &local) || !asctime_r(&local, text))
        return BString("\n");
    return BString(text);
}
