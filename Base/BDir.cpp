/*
 * Lists and walks folders through the POSIX directory calls. BDir hands out one name at a time
 * from a stream held in BDirData, and Traverse builds a recursive walk by path on that.
 * RefTraverse instead reads each level completely before it calls the traverser, and can follow
 * symbolic links. FSIterateContainer drives a filter callback, with one state record shared by all
 * levels. In both traverser walks the answer for a folder steers the descent: 1 enters it, -1
 * passes it by, and another value ends the folders of that level, while 0 for a file ends the
 * files of that level.
 */
#include "Base/BDir.h"

#include "Base/BArray.h"
#include "Base/BPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace {

bool IsDots(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Folder (true) or anything else, without following a final link.
bool IsFolderEntry(const std::string& folder, const dirent* e)
{
    if (e->d_type == DT_DIR)
        return true;
    // Some file systems do not report a type; only then is the extra lstat needed.
    if (e->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    std::string path = folder + "/" + e->d_name;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLinkEntry(const std::string& folder, const dirent* e)
{
    if (e->d_type == DT_LNK)
        return true;
    if (e->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    std::string path = folder + "/" + e->d_name;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string JoinPath(const char* folder, const char* name)
{
    std::string path(folder);
    // Avoids a double slash when the folder is the root: "/" and "usr" give "/usr".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

int StatusOfErrno(int err)
{
    switch (err) {
        case EACCES:
        case EPERM:
            return kFSStatusAccessDenied;
        case ENOENT:
            return kFSStatusNotFound;
        case ENOTDIR:
            return kFSStatusNotAFolder;
        default:
            return kFSStatusIOError;
    }
}

// UTF-8 to UTF-16; false for invalid UTF-8 or more than 255 code units.
bool Utf8ToUniname(const char* text, HFSUniStr255* out)
{
    uint16_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c;
        int extra;
        if (*p < 0x80) {
            c = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07;
            extra = 3;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            // The terminating zero fails this test too, so a sequence cut short at the end of the
            // text is refused without reading past it.
            if ((*p & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (*p & 0x3F);
        }
        if (c >= 0x10000) {
            if (c > 0x10FFFF || n + 2 > 255)
                return false;
            // Code points above 0xFFFF take two units: 0x1F600 leaves 0xF600, which splits into
            // 0xD83D and 0xDE00.
            c -= 0x10000;
            out->unicode[n++] = static_cast<uint16_t>(0xD800 + (c >> 10));
            out->unicode[n++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
        } else {
            if (n + 1 > 255)
                return false;
            out->unicode[n++] = static_cast<uint16_t>(c);
        }
    }
    out->length = n;
    return true;
}

}  // namespace

// ==== references and traversers ================================================================

BFSRef::~BFSRef() = default;

bool BFSRef::GetPath(BPath* out) const
{
    if (!out || !mRef)
        return false;
    out->SetPath(mRef->path.c_str(), BPath::kPosixPath);
    return true;
}

BDirTraverser::~BDirTraverser() = default;

int BDirTraverser::OnOpenError(const BString& path)
{
    (void)path;
    return -1;
}

BDirRefTraverser::~BDirRefTraverser() = default;

// ==== listing ===================================================================================

BDirData::BDirData(const BString& folder) : mIterator(nullptr), mFolder(folder), mFlags(0)
{
    uint32_t n = mFolder.Length();
    // Strips trailing slashes, so "/tmp//" becomes "/tmp", but keeps a lone "/" as the root.
    while (n > 1 && mFolder[n - 1] == '/')
        --n;
    if (n != mFolder.Length())
        mFolder.Truncate(n);
}

BDirData::~BDirData()
{
    CloseIterator();
}

void BDirData::CloseIterator()
{
    if (mIterator)
        closedir(mIterator);
    mIterator = nullptr;
}

bool BDirData::Read(BString* name)
{
    // The folder is opened on the first read, and later calls continue in the same stream until
    // CloseIterator.
    if (!mIterator) {
        mIterator = opendir(mFolder.c_str());
        if (!mIterator)
            return false;
    }
    std::string folder(mFolder.c_str());
    // "*.*" has to be listed here: as a real pattern it would refuse names without a dot, such as
    // "Makefile".
    bool anyPattern = mPattern.IsEmpty() || mPattern == "*" || mPattern == "*.*";
    for (;;) {
        dirent* e = readdir(mIterator);
        if (!e)
            return false;
        bool dots = IsDots(e->d_name);
        if (dots && !(mFlags & BDir::kDirDots))
            continue;
        // "." and ".." depend on kDirDots alone, other names with a leading dot on kDirHidden.
        if (!dots && e->d_name[0] == '.' && !(mFlags & BDir::kDirHidden))
            continue;
        // A link to a folder is not followed and so counts as a file.
        bool isFolder = dots || IsFolderEntry(folder, e);
        if (isFolder && !(mFlags & BDir::kDirFolders))
            continue;
        if (!isFolder && !(mFlags & BDir::kDirFiles))
            continue;
        BString entry(e->d_name);
        // The pattern applies to folders as well, which is why Traverse lists folders with an
        // empty one.
        if (!anyPattern && !bMatchWild(mPattern, entry, false))
            continue;
        *name = entry;
        return true;
    }
}

BDir::BDir(const BString& folder) : mData(nullptr)
{
    Open(folder);
}

BDir::~BDir()
{
    delete mData;
}

bool BDir::Open(const BString& folder)
{
    delete mData;
    // Nothing is read from disk yet, so a missing folder first shows when GetFirst returns false.
    mData = new BDirData(folder);
    return true;
}

bool BDir::GetFirst(BString* name, const BString& pattern, int flags)
{
    if (!mData || !name)
        return false;
    // Drops a listing in progress, so the new one starts at the first entry.
    mData->CloseIterator();
    mData->mPattern = pattern;
    mData->mFlags = flags;
    return mData->Read(name);
}

bool BDir::GetNext(BString* name)
{
    return mData && name && mData->Read(name);
}

void BDir::Close()
{
    if (mData)
        mData->CloseIterator();
}

BString BDir::GetName() const
{
    return mData ? mData->mFolder : BString();
}

bool BDir::Exists(const BString& folder)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as an existing folder.
    return !folder.IsEmpty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool BDirExists(const BString& folder)
{
    return BDir::Exists(folder);
}

// ==== walk by path ==============================================================================

int BDir::Traverse(BDirTraverser& t, const BString& pattern, int flags)
{
    if (!mData)
        return 0;
    BString base = GetName();
    if (base.IsEmpty() || base[base.Length() - 1] != '/')
        base += "/";
    int count = 0;
    BString name;
    if (flags & kDirFolders) {
        for (bool more = GetFirst(&name, BString(), kDirFolders | (flags & kDirHidden)); more;
             more = GetNext(&name)) {
            BString path = base + name;
            int answer = t.OnDir(path);
            if (answer == 1) {
                // The subfolder gets its own BDir because this object's listing is still in
                // progress. One directory stream therefore stays open per level of depth.
                BDir sub(path);
                count += sub.Traverse(t, pattern, flags);
            } else if (answer != -1) {
                break;
            }
        }
    }
    if (flags & kDirFiles) {
        // This phase runs even if the traverser ended the folder phase. Links to folders turn up
        // here as files, so the walk cannot loop through them.
        for (bool more = GetFirst(&name, pattern, kDirFiles | (flags & kDirHidden)); more;
             more = GetNext(&name)) {
            if (t.OnFile(base + name) == 0)
                break;
            // Only accepted files count, not folders and not the file that ended the phase.
            ++count;
        }
    }
    Close();
    return count;
}

// ==== walk by reference =========================================================================

namespace {

// One batch of a folder level, as the walk reads it.
struct BDirFetchInfo {
    enum { kBatch = 64 };
    FSRef refs[kBatch];
    BString names[kBatch];
    int flags[kBatch];
    int count = 0;
};

// Device and inode of the folders from the start of the walk down to the current one; the pair
// identifies a folder whatever path led to it.
typedef std::vector<std::pair<dev_t, ino_t>> FolderStack;

// Entry flag of a symbolic link while a level is walked; never handed to a traverser.
const int kAliasMark = 0x100;

// Reads the whole level first, so the traverser may change the folder while it is walked;
// false when the folder cannot be listed.
bool ReadLevel(const std::string& folder, BArray<BDirFetchInfo>* batches)
{
    DIR* d = opendir(folder.c_str());
    if (!d)
        return false;
    BDirFetchInfo batch;
    while (dirent* e = readdir(d)) {
        if (IsDots(e->d_name))
            continue;  // never offered: folders, and skipped by both phases
        int i = batch.count++;
        batch.refs[i].path = JoinPath(folder.c_str(), e->d_name).c_str();
        batch.names[i] = e->d_name;
        int f = IsFolderEntry(folder, e) ? BDir::kDirFolders : BDir::kDirFiles;
        if (e->d_name[0] == '.')
            f |= BDir::kDirHidden;
        // IsFolderEntry does not follow links, so a link to a folder arrives here as a file and
        // gets its mark.
        if ((f & BDir::kDirFiles) && IsLinkEntry(folder, e))
            f |= kAliasMark;
        batch.flags[i] = f;
        if (batch.count == BDirFetchInfo::kBatch) {
            batches->Append(batch);
            batch.count = 0;
        }
    }
    // The last, partly filled batch: 150 entries make batches of 64, 64 and 22.
    if (batch.count)
        batches->Append(batch);
    closedir(d);
    return true;
}

// Resolves an alias entry in place: the target's reference and name; a folder target makes it a
// folder entry. A dangling link stays a file.
void ResolveAlias(FSRef* ref, BString* name, int* flags)
{
    char* real = realpath(ref->path.c_str(), nullptr);
    if (!real)
        return;
    struct stat st;
    bool folder = stat(real, &st) == 0 && S_ISDIR(st.st_mode);
    ref->path = real;
    const char* slash = std::strrchr(real, '/');
    *name = slash && slash[1] ? slash + 1 : real;
    // Freed only after the name is taken, since slash points into this buffer.
    std::free(real);
    *flags &= ~(kAliasMark | BDir::kDirFiles | BDir::kDirFolders);
    *flags |= folder ? BDir::kDirFolders : BDir::kDirFiles;
}

int RefWalk(BDirRefTraverser& t, const std::string& folder, int flags, bool resolveAliases,
            FolderStack* stack)
{
    struct stat self;
    if (stat(folder.c_str(), &self) != 0)
        return 0;
    // The folder itself goes on the stack before its entries are examined, so that a link back to
    // it is recognised.
    stack->emplace_back(self.st_dev, self.st_ino);
    BArray<BDirFetchInfo> batches(8, 4);
    if (!ReadLevel(folder, &batches)) {
        stack->pop_back();
        return 0;
    }
    int count = 0;
    // Folder phase.
    bool ended = false;
    for (int32_t b = 0; b < batches.Count() && !ended; ++b) {
        BDirFetchInfo& batch = batches[b];
        for (int i = 0; i < batch.count; ++i) {
            int& f = batch.flags[i];
            // Tested before a link is resolved, so the link's own name decides whether it is
            // hidden, not the name of its target.
            if ((f & BDir::kDirHidden) && !(flags & BDir::kDirHidden))
                continue;
            // f refers into the batch, so the file phase sees the resolved kind. This is done even
            // when folders are not wanted, because the file phase still has to tell file targets
            // from folder targets.
            if (resolveAliases && (f & kAliasMark))
                ResolveAlias(&batch.refs[i], &batch.names[i], &f);
            if (!(f & BDir::kDirFolders) || !(flags & BDir::kDirFolders))
                continue;
            struct stat st;
            if (stat(batch.refs[i].path.c_str(), &st) != 0)
                continue;
            // A folder already being walked is passed over: in /a/b a link to /a would otherwise
            // recurse without end. Only the current chain is compared, so a folder reachable
            // through two separate branches is visited in both.
            bool onStack = false;
            for (const auto& id : *stack) {
                if (id.first == st.st_dev && id.second == st.st_ino)
                    onStack = true;
            }
            if (onStack)
                continue;
            BFSRef ref(&batch.refs[i]);
            // The mask removes kAliasMark, which is internal to the walk.
            int answer = t.OnRef(ref, batch.names[i], f & 0xF);
            if (answer == 1) {
                // OnPush and OnPop stay paired even if the subfolder cannot be listed, as RefWalk
                // then simply returns 0.
                t.OnPush();
                count += RefWalk(t, batch.refs[i].path.c_str(), flags, resolveAliases, stack);
                t.OnPop();
            } else if (answer != -1) {
                ended = true;
                break;
            }
        }
    }
    // File phase.
    ended = false;
    for (int32_t b = 0; b < batches.Count() && !ended; ++b) {
        BDirFetchInfo& batch = batches[b];
        for (int i = 0; i < batch.count; ++i) {
            int f = batch.flags[i];
            if (f & BDir::kDirFolders)
                continue;
            if (!(flags & BDir::kDirFiles))
                continue;
            if ((f & BDir::kDirHidden) && !(flags & BDir::kDirHidden))
                continue;
            BFSRef ref(&batch.refs[i]);
            if (t.OnRef(ref, batch.names[i], f & 0xF) == 0) {
                ended = true;
                break;
            }
            ++count;
        }
    }
    // Leaving the folder takes it off the chain, so a later branch may enter it again.
    stack->pop_back();
    return count;
}

}  // namespace

int BDir::RefTraverse(BDirRefTraverser& t, BFSRef* start, int flags, bool resolveAliases)
{
    std::string folder;
    // A given start reference takes precedence over the folder this object was opened on.
    if (start && start->mRef) {
        folder = start->mRef->path.c_str();
    } else if (mData) {
        char* real = realpath(mData->mFolder.c_str(), nullptr);
        if (!real)
            return 0;
        folder = real;
        std::free(real);
    } else {
        return 0;
    }
    FolderStack stack;
    return RefWalk(t, folder, flags, resolveAliases, &stack);
}

// ==== wild cards and names ======================================================================

bool bMatchWild(const BString& pattern, const BString& name, bool noDotNames)
{
    const char* n = name.c_str();
    const char* p = pattern.c_str();
    // An empty name matches only an empty pattern; even "*" does not match it.
    if (!*n)
        return !*p;
    if (noDotNames && *n == '.')
        return false;
    const char* starP = nullptr;  // pattern position behind the last "*"
    const char* starN = nullptr;  // name position that "*" was last tried up to
    while (*n) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            // The star first stands for no characters at all; the retry at the end of the loop
            // lengthens it one character at a time.
            starP = p;
            starN = n;
            continue;
        }
        if (*p == '?') {
            ++p;
            ++n;
            continue;
        }
        // A lone backslash at the end escapes nothing and matches no character.
        if (*p == '\\' && p[1] == '\0')
            return false;
        char literal = *p == '\\' ? p[1] : *p;
        // A used-up pattern must not match here; with name characters left it falls through to the
        // retry.
        if (*p && literal == *n) {
            p += *p == '\\' ? 2 : 1;
            ++n;
            continue;
        }
        if (!starP)
            return false;
        // Only the last star needs retrying. For "*.c" and "a.b.c" the first dot matches, "c"
        // fails against "b", and the star grows until it covers "a.b".
        p = starP;
        n = ++starN;
    }
    // The name is used up, and stars left in the pattern may stand for nothing.
    while (*p == '*')
        ++p;
    return *p == '\0';
}

bool CopyUninameToBStr(HFSUniStr255* name, BString& out)
{
    if (!name)
        return false;
    std::string text;
    // Keeps the loop within the 255 units of the array whatever length claims.
    uint16_t n = name->length > 255 ? 255 : name->length;
    for (uint16_t i = 0; i < n; ++i) {
        uint32_t c = name->unicode[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs its partner. Failures return before out is assigned, so out
            // keeps its old value.
            if (i + 1 >= n)
                return false;
            uint32_t low = name->unicode[i + 1];
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i skips
            // the second unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes for example for 0xE9: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out = text.c_str();
    return true;
}

// ==== callback walk =============================================================================

namespace {

// One record serves the whole walk, so a quit or an error set deep down also stops the loops of
// the levels above.
struct IterateState {
    BIterateFilterProc filter;
    bool wantName;
    void* userData;
    unsigned long maxLevels;
    unsigned long level;
    bool quit;
    int status;
};

void IterateLevel(IterateState& s, const std::string& folder)
{
    // 0 means no limit. With maxLevels = 1 the start folder is read at level 0, and its
    // subfolders, reached at level 1, are not opened.
    if (s.maxLevels != 0 && s.level >= s.maxLevels)
        return;
    DIR* d = opendir(folder.c_str());
    if (!d) {
        s.status = StatusOfErrno(errno);
        s.quit = true;
        return;
    }
    ++s.level;
    while (s.status == 0 && !s.quit) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // has to be cleared before each call.
        errno = 0;
        dirent* e = readdir(d);
        if (!e) {
            s.status = errno ? kFSStatusIOError : kFSStatusNoMoreItems;
            break;
        }
        // Following "." or ".." would walk the same folders again without end.
        if (IsDots(e->d_name))
            continue;
        FSRef ref;
        ref.path = JoinPath(folder.c_str(), e->d_name).c_str();
        FSCatalogInfo info;
        bool isFolder = IsFolderEntry(folder, e);
        info.nodeFlags = isFolder ? kFSNodeIsDirectoryMask : 0;
        HFSUniStr255 uname;
        uname.length = 0;
        // A name that cannot be converted is passed on with length 0; the entry is not dropped,
        // and ref still holds its path.
        if (s.wantName && !Utf8ToUniname(e->d_name, &uname))
            uname.length = 0;
        // A folder is offered before its contents, and direct entries of the start folder have
        // level 1. A nonzero answer ends the whole walk, with the status left at 0.
        if (s.filter && s.filter(0, s.level, &info, &ref, s.wantName ? &uname : nullptr, s.userData)) {
            s.quit = true;
            break;
        }
        if (isFolder)
            IterateLevel(s, ref.path.c_str());
    }
    // Reaching the end of a folder is the normal outcome; left in place, this status would stop
    // the parent's loop, which runs only while it is 0.
    if (s.status == kFSStatusNoMoreItems || s.status == kFSStatusAccessDenied)
        s.status = 0;
    --s.level;
    closedir(d);
}

}  // namespace

int FSIterateContainer(const FSRef* container, unsigned long maxLevels, unsigned long whichInfo,
                       unsigned char wantName, BIterateFilterProc filter, void* userData)
{
    (void)whichInfo;
    if (!container)
        return kFSStatusNotFound;
    // The values follow the field order of IterateState, so the two must change together.
    IterateState s{filter, wantName != 0, userData, maxLevels, 0, false, 0};
    IterateLevel(s, container->path.c_str());
    return s.status;
}

bool RecursiveMacDir(const unsigned char* path, int maxLevels, BIterateFilterProc filter, void* userData)
{
    if (!path)
        return false;
    FSRef ref;
    BPath p(reinterpret_cast<const char*>(path), BPath::kPosixPath, nullptr);
    if (!p.GetMacFSRef(&ref))
        return false;
    // Zero and negative limits both become 0, which is no limit. The walk below asks for no names,
    // so the filter gets a null name.
    unsigned long levels = maxLevels > 0 ? static_cast<unsigned long>(maxLevels) : 0;
    return FSIterateContainer(&ref, levels, 0, 0, filter, userData) == 0;
}
