/*
 * Converts path text to POSIX form in SetPath, then has RebuildCaches derive the forms that
 * queries and file operations read. Setting the root alone refreshes nothing, so the constructors
 * set it before the path. Edits such as ForceExtension and MoveUpOneFolder also end in
 * RebuildCaches, directly or through SetPath. The resolved form is therefore a snapshot of the
 * links at the last change, while DirExists, CreateDir and DeleteThisFile ask the file system when
 * they are called.
 */
#include "Base/BPath.h"

#include "Base/BArray.h"
#include "Base/BDir.h"
#include "Base/BPlatformGlue.h"
#include "Base/BStringUtils.h"
#include "rv_base/rv_userfolders.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// ==== platform helpers ==========================================================================

namespace {

// Exchanges "/" and ":" (a "\\" also becomes ":"): the character rule between POSIX names and
// colon-separated names.
std::string SwapSeparators(const std::string& name)
{
    // One pass swaps each character once; two replacements in a row would turn the first result
    // back. "a/b:c" becomes "a:b/c".
    std::string out(name);
    for (char& c : out) {
        if (c == '/' || c == '\\') {
            c = ':';
        } else if (c == ':') {
            c = '/';
        }
    }
    return out;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    // Empty parts are kept: "a::b" yields "a", "" and "b", and an empty text yields one empty
    // part. BPathColonToPosix needs them to find parent folders; BPathPosixToColon skips them.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The system's path of an existing item, links followed; false when there is none.
bool ResolveItem(const char* path, BString* out)
{
    if (!path || !*path)
        return false;
    // With a null buffer realpath allocates the result, which is why it is freed below.
    char* real = realpath(path, nullptr);
    if (!real)
        return false;
    *out = real;
    std::free(real);
    return true;
}

}  // namespace

bool BPathColonToPosix(const char* colon, BString* posix)
{
    if (!colon || !posix)
        return false;
    // "HD:a:b" splits into three parts and gives "/HD/a/b". ":a::b" loses its leading colon and
    // gives "a/../b". A last empty part adds no name, so ":a:" gives "a/" and keeps its trailing
    // slash.
    std::string text(colon);
    bool relative = !text.empty() && text[0] == ':';
    if (relative)
        text.erase(0, 1);
    std::string out = relative ? "" : "/";
    if (!text.empty()) {
        std::vector<std::string> parts = Split(text, ':');
        for (size_t i = 0; i < parts.size(); ++i) {
            bool last = i + 1 == parts.size();
            if (i > 0)
                out += '/';
            if (parts[i].empty()) {
                if (!last) {
                    out += "..";  // an inner empty component is the parent folder
                } else if (!relative && i == 1) {
                    out.pop_back();  // 'HD:' is the volume itself: '/HD'
                }
            } else {
                out += SwapSeparators(parts[i]);
            }
        }
    }
    *posix = out.c_str();
    return true;
}

bool BPathPosixToColon(const char* posix, BString* colon)
{
    if (!posix || !colon)
        return false;
    std::string text(posix);
    bool absolute = !text.empty() && text[0] == '/';
    size_t first = text.find_first_not_of('/');
    if (absolute && first == std::string::npos)
        return false;  // the root names no volume
    if (absolute)
        text.erase(0, first);
    bool trailing = !text.empty() && text.back() == '/';
    std::vector<std::string> names;
    if (!text.empty()) {
        for (const std::string& part : Split(text, '/')) {
            if (part.empty() || part == ".")
                continue;
            // A parent step becomes an empty name, which the join below writes as two colons in a
            // row: "a/../b" gives ":a::b". Repeated slashes and "." have been skipped, so they
            // cannot be mistaken for one.
            names.push_back(part == ".." ? std::string() : SwapSeparators(part));
        }
    }
    std::string out = absolute ? "" : ":";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ':';
        out += names[i];
    }
    // "/HD" becomes "HD:". Both conditions share one append, so "/HD/" gets a single colon too.
    if ((absolute && names.size() == 1) || (trailing && !names.empty()))
        out += ':';
    *colon = out.c_str();
    return true;
}

bool BPathCreateDirErrNoIsOk()
{
    // Reads errno, so it must be called straight after the failing call, before another library
    // call can change the value.
    return errno == EEXIST;
}

// ==== construction ==============================================================================

BPath::BPath() : mHasRoot(false), mIsRelative(true), mHasMacPath(false)
{
    // An empty path has nothing to resolve, so no disk lookup is made.
    RebuildCaches(false);
}

BPath::BPath(const char* text, ePathType form, const char* root)
    : mHasRoot(false), mIsRelative(true), mHasMacPath(false)
{
    // The root goes first because SetPath builds the full path from it: root "/r/" and text "a"
    // give "/r/a".
    SetRootPath(root);
    SetPath(text, form);
}

BPath::BPath(const unsigned char* text, ePathType form, const char* root)
    : mHasRoot(false), mIsRelative(true), mHasMacPath(false)
{
    SetRootPath(root);
    SetPath(text, form);
}

BPath::BPath(BString* text, ePathType form, const char* root)
    : mHasRoot(false), mIsRelative(true), mHasMacPath(false)
{
    SetRootPath(root);
    // SetPath ignores a null BString pointer, which would leave the caches unbuilt, so null is
    // turned into the empty path here.
    if (text) {
        SetPath(text, form);
    } else {
        SetPath("", kPosixPath);
    }
}

BPath::BPath(const BPath& other) : mHasRoot(false), mIsRelative(true), mHasMacPath(false)
{
    // GetRootPath gives null when there is no root, which keeps that state distinct from an empty
    // root.
    SetRootPath(other.GetRootPath());
    SetPath(other.mPath.c_str(), kPosixPath);
}

BPath& BPath::operator=(const BPath& other)
{
    if (this == &other)
        return *this;
    // Takes over the caches as they are, without a disk lookup. The copy constructor resolves
    // again and may see links that have changed since.
    mRootPath = other.mRootPath;
    mHasRoot = other.mHasRoot;
    mIsRelative = other.mIsRelative;
    mPath = other.mPath;
    mMacPath = other.mMacPath;
    mHasMacPath = other.mHasMacPath;
    mFullPath = other.mFullPath;
    mResolvedPath = other.mResolvedPath;
    return *this;
}

BPath::~BPath() = default;

// ==== setting ===================================================================================

void BPath::SetPath(const char* text, ePathType form)
{
    BString t(text ? text : "");  // a copy first: text may be one of this path's own strings
    uint32_t len = t.Length();
    switch (form) {
        case kWinPath: {
            // Tested before the replacement below, which removes the backslash it looks for.
            // "C:\a" becomes "/C:/a" and is absolute; "a\b" becomes "a/b" and is relative.
            bool absolute =
                len >= 2 && (t[0] == '\\' || (std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':'));
            t.Replace("\\", "/");
            if (absolute)
                t.Prepend("/");
            mIsRelative = !absolute;
            mPath = t;
            break;
        }
        case kMacPath: {
            mIsRelative = len == 0 || t[0] == ':';
            if (mIsRelative) {
                // Only the first colon is dropped: ":a:b" leaves "a:b", which the swap turns into
                // "a/b". An empty text has no colon and stays empty.
                int colon = t.Find(':');
                std::string rest = colon >= 0 ? std::string(t.c_str() + colon + 1) : std::string(t.c_str());
                mPath = SwapSeparators(rest).c_str();
            } else {
                BString posix;
                mPath = BPathColonToPosix(t.c_str(), &posix) ? posix : t;
            }
            break;
        }
        case kAutoPath: {
            // The order of the tests decides mixed texts. ":a\b" is colon text because a leading
            // colon is checked before a backslash elsewhere. "C:a" has no backslash and is colon
            // text too, giving "/C/a". "/C:/a", the shape kWinPath stores, stays POSIX.
            bool letterColon = len > 1 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':';
            ePathType detected = kPosixPath;
            if (len == 0) {
                detected = kPosixPath;
            } else if (len > 2 && letterColon && t[2] == '\\') {
                detected = kWinPath;
            } else if (t[0] == ':') {
                detected = kMacPath;
            } else if (t.Find('\\') >= 0) {
                detected = kWinPath;
            } else if (t.Find(':') >= 0) {
                bool posixDrive =
                    len > 2 && t[0] == '/' && std::isalpha(static_cast<unsigned char>(t[1])) && t[2] == ':';
                detected = posixDrive ? kPosixPath : kMacPath;
            }
            // detected is never kAutoPath, so this recurses only once. The inner call has rebuilt
            // the caches, hence the return.
            SetPath(t.c_str(), detected);
            return;
        }
        case kPosixPath:
        default:
            mIsRelative = len == 0 || t[0] != '/';
            mPath = t;
            break;
    }
    RebuildCaches(true);
}

void BPath::SetPath(const unsigned char* text, ePathType form)
{
    if (form == kMacPath) {
        SetMacPath(text);
    } else {
        SetPath(reinterpret_cast<const char*>(text), form);
    }
}

void BPath::SetPath(BString* text, ePathType form)
{
    if (text)
        SetPath(BString(*text).c_str(), form);
}

void BPath::SetPath(BPath* other)
{
    // Takes only the stored path. This object keeps its own root, so a relative path may name a
    // different place than it does in other.
    if (other)
        SetPath(BString(other->mPath).c_str(), kPosixPath);
}

void BPath::SetMacPath(const unsigned char* pascal)
{
    BString text;
    // The first byte is the length, 0 to 255, so the text needs no terminator. Null ends up as the
    // empty relative path.
    if (pascal)
        text = BString(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
    SetPath(text.c_str(), kMacPath);
}

void BPath::SetRootPath(const char* root)
{
    mHasRoot = root != nullptr;
    mRootPath = root ? root : "";
    // With the slashes gone, MakeRelative can expect a "/" right behind the root: "/r//" becomes
    // "/r".
    uint32_t n = mRootPath.Length();
    while (n > 0 && mRootPath[n - 1] == '/')
        --n;
    if (n != mRootPath.Length())
        mRootPath.Truncate(n);
}

void BPath::RebuildCaches(bool resolve)
{
    // Dropping the flag is what matters; with it still set, GetMacPath would go on returning the
    // previous path's text.
    mHasMacPath = false;
    mMacPath.Clear();
    if (mIsRelative && mPath.IsEmpty()) {
        mMacPath = ":";
        mHasMacPath = true;
    }
    // When resolution fails, as for an item not created yet, the stored text stays in place, so
    // CreateDir still has a path to work on.
    mResolvedPath = mPath;
    if (resolve) {
        BString resolved;
        if (ResolveItem(mPath.c_str(), &resolved))
            mResolvedPath = resolved;
    }
    if (!mIsRelative) {
        mFullPath = mResolvedPath;
        return;
    }
    BString full = mHasRoot ? mRootPath : BString();
    if (!mPath.IsEmpty()) {
        // mPath can begin with "/" although the path is relative, because AppendPath leaves
        // mIsRelative alone. Appending "/a" to an empty path under root "/r" then gives "/r/a",
        // not "/r//a".
        if (!full.IsEmpty() && full[full.Length() - 1] != '/' && mPath[0] != '/')
            full += "/";
        full += mPath;
    }
    mFullPath = full;
}

// ==== queries ===================================================================================

const BString& BPath::GetMacPath() const
{
    // This const method writes the mutable cache. A failed conversion, as for "/", is remembered
    // as an empty string and not tried again until the path changes.
    if (!mHasMacPath) {
        BString colon;
        mMacPath = BPathPosixToColon(mPath.c_str(), &colon) ? colon : BString();
        mHasMacPath = true;
    }
    return mMacPath;
}

void BPath::GetFolder(BString* out) const
{
    bsSplitPath(mPath.c_str(), out, nullptr, nullptr);
}

void BPath::GetFolderFullPath(BString* out) const
{
    bsSplitPath(mFullPath.IsEmpty() ? mPath.c_str() : mFullPath.c_str(), out, nullptr, nullptr);
}

void BPath::GetFileName(BString* out, bool withExtension) const
{
    if (!out)
        return;
    BString name, ext;
    bsSplitPath(mPath.c_str(), nullptr, &name, &ext);
    if (withExtension && !ext.IsEmpty()) {
        name += ".";
        name += ext;
    }
    *out = name;
}

void BPath::GetExtension(BString* out) const
{
    bsSplitPath(mPath.c_str(), nullptr, nullptr, out);
}

bool BPath::ChildOf(BPath* folder, bool asGiven) const
{
    if (!folder)
        return false;
    BString mine = asGiven ? UnresolvedFullPath() : mFullPath;
    BString theirs = asGiven ? folder->UnresolvedFullPath() : folder->mFullPath;
    // The closing slash makes the comparison stop at a folder boundary. For folder "/r/a" the
    // prefix is "/r/a/": "/r/a/b" is cut to 5 characters and matches, "/r/ab" does not. "/r/a"
    // itself is one character short and gets its slash below, so a folder counts as lying in
    // itself.
    if (theirs.IsEmpty() || theirs[theirs.Length() - 1] != '/')
        theirs += "/";
    uint32_t n = theirs.Length();
    if (mine.Length() >= n) {
        mine.Truncate(n);
    } else if (mine.Length() + 1 == n && (mine.IsEmpty() || mine[mine.Length() - 1] != '/')) {
        mine += "/";
    }
    return bsStricmp(mine.c_str(), theirs.c_str()) == 0;
}

bool BPath::SameAs(const BPath& other) const
{
    BString a = mFullPath, b = other.mFullPath;
    // A trailing slash makes no difference, but a lone "/" is kept, or the top folder would
    // compare equal to an empty path.
    if (a.Length() > 1 && a[a.Length() - 1] == '/')
        a.Truncate(a.Length() - 1);
    if (b.Length() > 1 && b[b.Length() - 1] == '/')
        b.Truncate(b.Length() - 1);
    return bsStricmp(a.c_str(), b.c_str()) == 0;
}

bool BPath::FileExists() const
{
    struct stat st;
    // stat follows links, so a dangling link counts as missing and a link to a folder is not a
    // file. Anything else that is not a folder passes, devices and sockets included.
    return !mFullPath.IsEmpty() && stat(mFullPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool BPath::DirExists() const
{
    struct stat st;
    return !mFullPath.IsEmpty() && stat(mFullPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool BPath::GetMacFSRef(FSRef* ref) const
{
    BString real;
    // The root plays no part here, since mPath is looked up and not the full path. With a null ref
    // the call is just an existence test.
    if (!ResolveItem(mPath.c_str(), &real))
        return false;
    if (ref)
        ref->path = real;
    return true;
}

// ==== changes ===================================================================================

void BPath::AppendPath(const char* text, ePathType form, bool resolve)
{
    if (!text || !*text)
        return;
    // Copied first, since text may point into mPath, which changes below.
    BString piece(text);
    if (form == kWinPath) {
        piece.Replace("\\", "/");
        piece.Prepend("/");
    }
    // "a/" with "/b" drops a slash and "a" with "b" gains one, so both give "a/b". An empty path
    // takes the piece as it is.
    if (!mPath.IsEmpty()) {
        bool endSlash = mPath[mPath.Length() - 1] == '/';
        bool beginSlash = piece[0] == '/';
        if (endSlash && beginSlash) {
            mPath.Truncate(mPath.Length() - 1);
        } else if (!endSlash && !beginSlash) {
            mPath += "/";
        }
    }
    mPath += piece;
    RebuildCaches(resolve);
}

void BPath::AppendPath(const unsigned char* text, ePathType form, bool resolve)
{
    AppendPath(reinterpret_cast<const char*>(text), form, resolve);
}

void BPath::AppendPath(BString* text, ePathType form, bool resolve)
{
    if (text)
        AppendPath(BString(*text).c_str(), form, resolve);
}

void BPath::AppendPath(BPath* other, bool resolve)
{
    if (other)
        AppendPath(BString(other->mPath).c_str(), kPosixPath, resolve);
}

void BPath::ForceExtension(const BString& ext, bool replace)
{
    BString current;
    GetExtension(&current);
    if (current.CmpNoCase(ext.c_str()) == 0)
        return;
    // The extra 1 removes the dot. Forcing "tga" on "a.txt" cuts 5 - 3 - 1 = 1 character long,
    // then gives "a.tga"; without replace the result is "a.txt.tga". An extension differing only
    // in case has already returned above.
    if (replace && !current.IsEmpty())
        mPath.Truncate(mPath.Length() - current.Length() - 1);
    mPath += ".";
    mPath += ext;
    RebuildCaches(true);
}

bool BPath::MakeRelative()
{
    if (mIsRelative || !mHasRoot)
        return false;
    uint32_t n = mRootPath.Length();
    BString full = mFullPath;
    if (full.Length() < n || strncasecmp(full.c_str(), mRootPath.c_str(), n) != 0)
        return false;
    // A matching prefix must end at a folder boundary. With root "/r", "/rb" is refused, "/r/a"
    // becomes "a", and "/r" itself becomes the empty relative path.
    if (full.Length() > n && full[n] != '/')
        return false;
    BString rest = full.Length() > n ? full.Mid(n + 1) : BString();
    SetPath(rest.c_str(), kPosixPath);
    return true;
}

void BPath::MoveUpOneFolder(BString* removed)
{
    // Each round either finishes or shortens or completes the text; the bound only guards
    // against a root folder that keeps completing a relative text.
    for (int round = 0; round < 64; ++round) {
        // An empty path has no component to give, so removed is left untouched.
        if (mPath.IsEmpty())
            return;
        uint32_t len = mPath.Length();
        int last = mPath.Find('/', true);
        if (last < 0) {
            // Without a root the single name is the whole path, so it is handed back and the path
            // becomes empty. Under root "/r", "a" is first completed to "/r/a"; the next round
            // strips "a" and leaves the absolute path "/r".
            if (mFullPath.IsEmpty() || mFullPath == mPath) {
                if (removed)
                    *removed = mPath;
                SetPath("", kPosixPath);
                return;
            }
            SetPath(BString(mFullPath).c_str(), kPosixPath);
            continue;
        }
        // A trailing slash is not a component: "a/b/" is first cut to "a/b", and the next round
        // removes "b".
        if (static_cast<uint32_t>(last) == len - 1) {
            BString shorter = len == 1 ? mFullPath.Left(mFullPath.IsEmpty() ? 0 : mFullPath.Length() - 1)
                                       : mPath.Left(len - 1);
            SetPath(shorter.c_str(), kPosixPath);
            continue;
        }
        if (removed)
            *removed = mPath.Mid(static_cast<uint32_t>(last) + 1);
        // The only slash leads the text, so the parent comes from the full path. "/a" held as a
        // relative path under root "/r" moves up to "/r".
        if (last == 0) {
            int fullLast = mFullPath.Find('/', true);
            BString up = fullLast > 0 ? mFullPath.Left(static_cast<uint32_t>(fullLast)) : BString();
            SetPath(up.c_str(), kPosixPath);
        } else {
            SetPath(mPath.Left(static_cast<uint32_t>(last)).c_str(), kPosixPath);
        }
        return;
    }
}

// ==== file operations ===========================================================================

bool BPath::CreateDir(int mode)
{
    if (DirExists())
        return true;
    BString path = mFullPath;
    if (path.IsEmpty())
        return false;
    if (path.Length() > 1 && path[path.Length() - 1] == '/')
        path.Truncate(path.Length() - 1);
    // Creates parents from the top down: "/a/b/c" tries "/a", then "/a/b", and the last folder
    // after the loop. Starting at 1 skips the leading slash, which would give an empty prefix.
    for (uint32_t i = 1; i < path.Length(); ++i) {
        if (path[i] != '/')
            continue;
        BString prefix = path.Left(i);
        if (access(prefix.c_str(), F_OK) == 0)
            continue;
        // Another process may create the folder between the check and this call, so EEXIST is no
        // failure. The closing DirExists still rejects a plain file that has the wanted name.
        if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
    }
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return false;
    return DirExists();
}

int BPath::DeleteThisFile(bool useFullPath)
{
    const BString& name = useFullPath ? UnresolvedFullPath() : mPath;
    struct stat st;
    if (name.IsEmpty() || lstat(name.c_str(), &st) != 0) {
        // Reached, for example, when useFullPath is false and a relative name is not found from
        // the working folder. The full path is then tried, but only for a folder; rmdir removes it
        // only if it is empty.
        if (DirExists())
            return rmdir(mFullPath.c_str()) == 0 ? 0 : -1;
        return kErrNotFound;
    }
    if (S_ISDIR(st.st_mode))
        return rmdir(name.c_str()) == 0 ? 0 : -1;
    return unlink(name.c_str()) == 0 ? 0 : -1;
}

void BPath::DeleteFilesInDir()
{
    if (!DirExists())
        return;
    // The names are gathered before anything is deleted, so the folder does not change while it is
    // being read.
    BArray<BString> names(8, 4);
    BDir dir(mFullPath);
    BString name;
    for (bool more = dir.GetFirst(&name, BString(), BDir::kDirFiles | BDir::kDirHidden); more;
         more = dir.GetNext(&name)) {
        names.Append(name);
    }
    for (int32_t i = 0; i < names.Count(); ++i) {
        BPath file(*this);
        file.AppendPath(names[i].c_str(), kPosixPath, true);
        // The status is ignored: a file that cannot be deleted stays, and the loop goes on with
        // the next one.
        file.DeleteThisFile(true);
    }
}

namespace {

// dest's folder (of its stored path, or of its full path when it is relative) joined with its
// file name.
BString DestinationOf(const BPath& dest)
{
    BString folder, name;
    // A relative dest needs its full path so that the result lands under its root. An absolute one
    // uses its stored text, so a dest that is itself a link gives the link's place, not its
    // target's.
    if (dest.IsRelative()) {
        dest.GetFolderFullPath(&folder);
    } else {
        dest.GetFolder(&folder);
    }
    dest.GetFileName(&name, true);
    if (name.IsEmpty())
        return BString();
    // An absolute dest without a folder part lies directly under "/", so the slash is put back.
    if (folder.IsEmpty())
        return dest.IsRelative() ? name : "/" + name;
    return folder + "/" + name;
}

}  // namespace

bool BPath::CopyTo(const BPath& dest) const
{
    BString to = DestinationOf(dest);
    // A dest without a file name gives an empty string and fails before a copy is tried.
    return !to.IsEmpty() && copyFile(mFullPath.c_str(), to.c_str());
}

bool BPath::MoveToPath(const BPath& dest) const
{
    BString to = DestinationOf(dest);
    return !to.IsEmpty() && moveFile(mFullPath.c_str(), to.c_str());
}

bool BPath::CreateLink(BPath* link) const
{
    return link && createFileSystemLink(link->GetFullPath().c_str(), mFullPath.c_str());
}

void BPath::SetMacTypeAndCreator(const unsigned& type, const unsigned& creator)
{
    (void)type;
    (void)creator;
}

int BPath::SetExtensionHidden(bool hidden)
{
    (void)hidden;
    struct stat st;
    // lstat does not follow a final link, so a dangling one still counts as existing and gives 0.
    return lstat(mFullPath.c_str(), &st) == 0 ? 0 : kErrNotFound;
}

// ==== special folders ===========================================================================

BString BPath::SpecialPathString(eSpecialPathType kind)
{
    switch (kind) {
        case kTempFolder: {
            const char* tmp = std::getenv("TMPDIR");
            // A TMPDIR that is unset or relative is passed over for "/tmp"; a relative one would
            // depend on the working folder. The process's umask still narrows the mode 0777 used
            // below.
            BPath path((tmp && tmp[0] == '/') ? tmp : "/tmp", kPosixPath, nullptr);
            return path.CreateDir(0777) ? path.GetFullPath() : BString();
        }
        // The user's folders come from the resolver the 2D side uses: made where the user has a
        // place for them, never a home.
        case kUserPrefsFolder:
            return BString(RV_MakeUserFolder(RV_UserFolder::kConfig).c_str());
        case kUserDocsFolder:
        case kLocalDocsFolder:
            return BString(RV_MakeUserFolder(RV_UserFolder::kDocuments).c_str());
        case kLocalAppSupportFolder:
            return BString(RV_MakeUserFolder(RV_UserFolder::kData).c_str());
        default:
            return BString();
    }
}

namespace {

BPath FolderPath(BPath::eSpecialPathType kind, const char* name)
{
    BString folder = BPath::SpecialPathString(kind);
    if (folder.IsEmpty())
        return BPath();  // never a folder of that name in the working folder
    BPath path(folder.c_str(), BPath::kPosixPath, nullptr);
    // A null or empty name gives the special folder itself. The result of CreateDir is not passed
    // on, so a caller that needs the folder has to check DirExists on the returned path.
    if (name && *name) {
        path.AppendPath(name, BPath::kPosixPath, true);
        if (!path.DirExists())
            path.CreateDir(0777);
    }
    return path;
}

}  // namespace

BPath BPath::UserPrefsPath(const char* name)
{
    return FolderPath(kUserPrefsFolder, name);
}

BPath BPath::TempPath(const char* name)
{
    return FolderPath(kTempFolder, name);
}
