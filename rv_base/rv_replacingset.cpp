#include "rv_base/rv_replacingset.h"

#include "rv_base/rv_path.h"
#include "rv_base/rv_replacingfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kJournalHead[] = "velmora replacing set 1";

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether candidate, a path, is one of ours of kind beside target.
bool IsHiddenOf(const std::string& candidate, const std::string& target, const char* kind)
{
    return FolderOf(candidate) == FolderOf(target) &&
           RV_IsHiddenNameOf(NameOf(candidate), NameOf(target), kind);
}

// Earlier versions named a journal ".<name>.saving." and a kept file ".<name>.kept." before six
// letters or digits, as a user may name a file too: such a journal is followed only when it reads
// whole, and only the files it names are touched.
bool IsEarlierHiddenOf(const std::string& candidate, const std::string& target, const char* tag)
{
    const std::string prefix = "." + NameOf(target) + "." + tag + ".";
    const std::string name = NameOf(candidate);
    if (FolderOf(candidate) != FolderOf(target) || name.size() != prefix.size() + 6 ||
        name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The journal names files by absolute paths: the next open may run in another folder.
std::string Absolute(const std::string& path)
{
    return static_cast<const char*>(RV_Path(path.c_str()).Absolute());
}

bool SameFile(const std::string& path, unsigned long long device, unsigned long long inode)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && static_cast<unsigned long long>(info.st_dev) == device &&
           static_cast<unsigned long long>(info.st_ino) == inode;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void WriteField(std::string* text, const std::string& field)
{
    *text += std::to_string(field.size()) + ":" + field + "\n";
}

// One "<length>:<bytes>\n" field from text at *at.
bool ReadField(const std::string& text, size_t* at, std::string* field)
{
    const size_t colon = text.find(':', *at);
    if (colon == std::string::npos || colon == *at || colon - *at > 9)
        return false;
    size_t length = 0;
    for (size_t i = *at; i < colon; i++) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        length = length * 10 + static_cast<size_t>(text[i] - '0');
    }
    if (colon + 1 + length >= text.size() || text[colon + 1 + length] != '\n')
        return false;
    *field = text.substr(colon + 1, length);
    *at = colon + 2 + length;
    return true;
}

std::string ReadSmallFile(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20))
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// The files kept beside target ('.<name>.kept.' and six letters or digits) that are this user's,
// but those named in spared (absolute paths).
void RemoveKeptFiles(const std::string& target, const std::vector<std::string>& spared = {})
{
    const size_t slash = target.rfind('/');
    const std::string within = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    DIR* dir = opendir(FolderOf(target).c_str());
    if (!dir)
        return;
    while (const dirent* item = readdir(dir)) {
        const std::string path = within + item->d_name;
        struct stat info;
        if (IsHiddenOf(path, target, "kept") && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid() &&
            std::find(spared.begin(), spared.end(), Absolute(path)) == spared.end())
            unlink(path.c_str());
    }
    closedir(dir);
}

}  // namespace

namespace {

// The bytes of from written into out and committed (as a new name when asNew); false with *error
// the failed call, out's temporary removed.
bool CopyInto(const std::string& from, RV_ReplacingFile& out, bool asNew, RV_WriteError* error)
{
    if (!out.IsMade()) {
        *error = out.Error();
        return false;
    }
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        out.Discard();
        return error->Take("open", from);
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = error->Take("read", from);
            break;
        }
        if (!out.Write(buffer, static_cast<size_t>(n))) {
            *error = out.Error();
            ok = false;
            break;
        }
    }
    close(in);
    if (!ok) {
        out.Discard();
        return false;
    }
    if (!(asNew ? out.CommitAsNew() : out.Commit())) {
        *error = out.Error();
        return false;
    }
    return true;
}

}  // namespace

bool RV_CopyToNewFile(const std::string& from, const std::string& to, mode_t mode, RV_WriteError* error)
{
    // What stands at the name (a file, a link, even one leading nowhere) is never written through.
    struct stat there;
    if (lstat(to.c_str(), &there) == 0)
        return error->Set(EEXIST, "open", to);
    RV_ReplacingFile out(to.c_str());
    // A device or pipe put there meanwhile would be written in place.
    if (out.IsMade() && out.ReplacedPath() == out.TempPath()) {
        out.Discard();
        return error->Set(EEXIST, "open", to);
    }
    if (out.IsMade() && chmod(out.TempPath(), mode & 07777) != 0) {
        error->Take("chmod", out.WrittenPath());
        out.Discard();
        return false;
    }
    return CopyInto(from, out, true, error);
}

bool RV_CopyOverFile(const std::string& from, const std::string& to, RV_WriteError* error)
{
    RV_ReplacingFile out(to.c_str());
    return CopyInto(from, out, false, error);
}

bool RV_IsCopyOf(const std::string& path, const std::string& original)
{
    struct stat mine, theirs;
    if (lstat(path.c_str(), &mine) != 0 || !S_ISREG(mine.st_mode) || stat(original.c_str(), &theirs) != 0 ||
        !S_ISREG(theirs.st_mode) || mine.st_size != theirs.st_size)
        return false;
    const int a = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int b = open(original.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = a >= 0 && b >= 0;
    static constexpr size_t kBlock = 65536;
    std::vector<char> x(kBlock), y(kBlock);
    while (same) {
        const ssize_t n = read(a, x.data(), kBlock);
        if (n < 0 && errno == EINTR)
            continue;
        same = n >= 0;
        if (n <= 0)
            break;
        // The other file read to the same length (a read may return fewer bytes than asked).
        ssize_t m = 0;
        while (same && m < n) {
            const ssize_t got = read(b, y.data() + m, static_cast<size_t>(n - m));
            if (got < 0 && errno == EINTR)
                continue;
            same = got > 0;
            m += got > 0 ? got : 0;
        }
        same = same && std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) == 0;
    }
    // Both at their ends: a file that grew while being read differs.
    char extra;
    same = same && read(b, &extra, 1) == 0;
    if (a >= 0)
        close(a);
    if (b >= 0)
        close(b);
    return same;
}

RV_ReplacingSet::~RV_ReplacingSet()
{
    const int error = errno;
    for (const Entry& entry : fEntries)
        unlink(entry.temporary.c_str());
    errno = error;
}

void RV_ReplacingSet::Add(const std::string& temporary, const std::string& target)
{
    Entry entry;
    entry.temporary = temporary;
    entry.target = RV_ReplacedPath(target);
    // A name whose links cannot be followed fails the commit, naming it as given.
    if (entry.target.empty() && fUnresolved.empty())
        fUnresolved = target.empty() ? std::string(" ") : target;
    struct stat info;
    if (stat(temporary.c_str(), &info) == 0) {
        entry.device = static_cast<unsigned long long>(info.st_dev);
        entry.inode = static_cast<unsigned long long>(info.st_ino);
    }
    fEntries.push_back(entry);
    const std::string folder = FolderOf(entry.target);
    if (std::find(fFolders.begin(), fFolders.end(), folder) == fFolders.end())
        fFolders.push_back(folder);
}

void RV_ReplacingSet::Failed(const std::string& path, const std::string& cause)
{
    fFailedPath = path;
    fFailedCause = cause;
}

bool RV_ReplacingSet::KeepAttributes()
{
    fNotices.clear();
    for (const Entry& entry : fEntries) {
        const int fd = open(entry.temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // What was given changes on the disk as the bytes did before: synced.
        const bool kept = !RV_KeepAttributesOf(entry.target, fd, &fNotices) || fsync(fd) == 0 ||
                          fError.Take("fsync", entry.temporary);
        close(fd);
        if (!kept) {
            Failed(entry.target, "");
            errno = fError.error;
            return false;
        }
    }
    return true;
}

bool RV_ReplacingSet::ChooseKeptNames()
{
    unsigned long long seed = 0;
    for (Entry& entry : fEntries) {
        struct stat old;
        if (lstat(entry.target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
            continue;
        const std::string prefix = RV_HiddenPrefix(entry.target, "kept");
        for (int attempt = 0; attempt < 100 && entry.kept.empty(); attempt++) {
            const std::string candidate = prefix + RV_HiddenNameLetters(&seed, this);
            struct stat taken;
            if (lstat(candidate.c_str(), &taken) != 0 && errno == ENOENT)
                entry.kept = candidate;
        }
        if (entry.kept.empty()) {
            Failed(entry.target, "");
            fError.Set(EEXIST, "link", RV_HiddenFolder(entry.target));
            errno = EEXIST;
            return false;
        }
    }
    return true;
}

bool RV_ReplacingSet::KeepOlderFiles()
{
    for (size_t i = 0; i < fEntries.size(); i++) {
        Entry& entry = fEntries[i];
        if (entry.kept.empty())
            continue;
        struct stat old;
        // A link costs nothing; where links are refused (another user's file, a file system
        // without them) a copy keeps the bytes instead.
        if (lstat(entry.target.c_str(), &old) != 0) {
            fError.Take("stat", entry.target);
        } else if (link(entry.target.c_str(), entry.kept.c_str()) == 0) {
            continue;
        } else if (errno == EEXIST) {
            fError.Take("link", entry.kept);
        } else {
            RV_WriteError copied;
            if (RV_CopyToNewFile(entry.target, entry.kept, old.st_mode, &copied))
                continue;
            fError = copied;
        }
        Failed(entry.target, "");
        errno = fError.error;
        // The names from here on were not made by this set: they are not its to remove.
        for (size_t j = i; j < fEntries.size(); j++)
            fEntries[j].kept.clear();
        return false;
    }
    return true;
}

bool RV_ReplacingSet::WriteJournal()
{
    std::string text = std::string(kJournalHead) + "\n";
    for (const Entry& entry : fEntries) {
        WriteField(&text, Absolute(entry.temporary));
        WriteField(&text, entry.kept.empty() ? entry.kept : Absolute(entry.kept));
        WriteField(&text, Absolute(entry.target));
        text += std::to_string(entry.device) + " " + std::to_string(entry.inode) + "\n";
    }
    text += "end\n";
    std::string name = RV_HiddenPrefix(fEntries.back().target, "saving") + "XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) {
        fError.Take("open", name);
        Failed(fEntries.back().target, FolderOf(name));
        return false;
    }
    fJournal = name;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        ok = w > 0 || (w < 0 && errno == EINTR) || fError.Take("write", fJournal);
        done += w > 0 ? static_cast<size_t>(w) : 0;
    }
    ok = ok && (fsync(fd) == 0 || fError.Take("fsync", fJournal));
    ok = (close(fd) == 0 || fError.Take("close", fJournal)) && ok;
    if (!ok) {
        Failed(fEntries.back().target, fJournal);
        errno = fError.error;
    }
    return ok;
}

bool RV_ReplacingSet::SyncFolders()
{
    for (const std::string& folder : fFolders) {
        if (!RV_SyncFolder(folder)) {
            fError.Take("fsync", folder);
            // The user's file is the last of the set in that folder: the commit point where it is.
            const auto in = std::find_if(fEntries.rbegin(), fEntries.rend(), [&folder](const Entry& entry) {
                return FolderOf(entry.target) == folder;
            });
            Failed(in != fEntries.rend() ? in->target : fEntries.back().target, folder);
            return false;
        }
    }
    return true;
}

void RV_ReplacingSet::RemoveMade()
{
    for (const Entry& entry : fEntries) {
        unlink(entry.temporary.c_str());
        if (!entry.kept.empty())
            unlink(entry.kept.c_str());
    }
    if (!fJournal.empty())
        unlink(fJournal.c_str());
    fEntries.clear();
    fJournal.clear();
}

void RV_ReplacingSet::Undo(size_t renamed)
{
    const int error = fError.IsSet() ? fError.error : errno;
    const std::string failed = fFailedPath;
    const std::string cause = fFailedCause;
    bool whole = true;
    for (size_t i = 0; i < renamed; i++) {
        Entry& entry = fEntries[i];
        const bool back = entry.kept.empty() ? unlink(entry.target.c_str()) == 0
                                             : rename(entry.kept.c_str(), entry.target.c_str()) == 0;
        whole = whole && back;
        if (back)
            entry.kept.clear();
    }
    whole = SyncFolders() && whole;
    // An older file that could not be put back stays kept with the journal, for Recover.
    if (whole) {
        RemoveMade();
    } else {
        for (const Entry& entry : fEntries)
            unlink(entry.temporary.c_str());
        fEntries.clear();
    }
    Failed(failed, cause);
    errno = error;
}

void RV_ReplacingSet::RemoveOrphanedKeptFiles() const
{
    const std::string& point = fEntries.back().target;
    const size_t slash = point.rfind('/');
    const std::string within = slash == std::string::npos ? std::string() : point.substr(0, slash + 1);
    std::vector<std::string> named;
    DIR* dir = opendir(FolderOf(point).c_str());
    if (!dir)
        return;
    bool unsure = false;
    while (const dirent* item = readdir(dir)) {
        const std::string path = within + item->d_name;
        if (!IsHiddenOf(path, point, "saving"))
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        std::vector<Entry> entries;
        unsure = unsure || fd < 0 || !ReadJournal(ReadSmallFile(fd), &entries);
        if (fd >= 0)
            close(fd);
        for (const Entry& entry : entries)
            named.push_back(entry.kept);
    }
    closedir(dir);
    // A journal this save cannot read may need any kept file: leave them all.
    if (unsure)
        return;
    for (const Entry& entry : fEntries)
        RemoveKeptFiles(entry.target, named);
}

bool RV_ReplacingSet::Commit()
{
    Failed("", "");
    fError.Clear();
    if (fEntries.empty())
        return true;
    if (!fUnresolved.empty()) {
        Failed(fUnresolved, "");
        fError.Set(ELOOP, "readlink", fUnresolved);
        RemoveMade();
        errno = ELOOP;
        return false;
    }
    for (const Entry& entry : fEntries) {
        if (!RV_MayReplace(entry.target, &fError)) {
            Failed(entry.target, "");
            RemoveMade();
            errno = fError.error;
            return false;
        }
    }
    // A save killed before its journal was whole left kept files that nothing names.
    RemoveOrphanedKeptFiles();
    // Attributes before the older files are kept: a kept link would count as another name of
    // each. The journal names the kept files before they are made, so that a kill while they are
    // made leaves none that the next Recover does not remove.
    if (!KeepAttributes() || !ChooseKeptNames() || !WriteJournal() || !KeepOlderFiles() || !SyncFolders()) {
        RemoveMade();
        errno = fError.error;
        return false;
    }
    for (size_t i = 0; i < fEntries.size(); i++) {
        if (rename(fEntries[i].temporary.c_str(), fEntries[i].target.c_str()) != 0) {
            fError.Take("rename", fEntries[i].target);
            Failed(fEntries[i].target, "");
            Undo(i);
            return false;
        }
    }
    // A rename outlasts a power cut only once its folder is on disk.
    if (!SyncFolders()) {
        Undo(fEntries.size());
        return false;
    }
    for (Entry& entry : fEntries)
        entry.temporary.clear();
    RemoveMade();
    return true;
}

void RV_ReplacingSet::Recover(const std::string& given, std::vector<std::string>* restored,
                              std::vector<Unfinished>* unfinished)
{
    // The journal lies beside the file a link leads to.
    const std::string target = RV_ReplacedPath(given);
    if (target.empty())
        return;
    const size_t slash = target.rfind('/');
    const std::string within = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::vector<std::string> journals;
    if (DIR* dir = opendir(FolderOf(target).c_str())) {
        while (const dirent* item = readdir(dir)) {
            const std::string path = within + item->d_name;
            if (IsHiddenOf(path, target, "saving") || IsEarlierHiddenOf(path, target, "saving"))
                journals.push_back(path);
        }
        closedir(dir);
    }
    for (const std::string& journal : journals) {
        const int fd = open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
        const std::string text = ours ? ReadSmallFile(fd) : std::string();
        close(fd);
        if (!ours)
            continue;
        std::vector<Entry> entries;
        const bool complete = ReadJournal(text, &entries);
        // A journal cut short was being written before any rename; one that ends but does not read
        // (or names another set) is not this reader's to judge, and stays with its kept files.
        const bool cut = text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0;
        const bool earlier = !IsHiddenOf(journal, target, "saving");
        if ((!complete && (!cut || earlier)) || (complete && NameOf(entries.back().target) != NameOf(target)))
            continue;
        Unfinished left;
        if (FinishJournal(entries, complete, restored, &left))
            unlink(journal.c_str());
        else if (unfinished && !left.newer.empty())
            unfinished->push_back(Unfinished{left.newer, left.older, journal});
        if (cut)
            RemoveKeptFiles(target);
    }
}

bool RV_ReplacingSet::ReadJournal(const std::string& text, std::vector<Entry>* entries)
{
    const std::string head = std::string(kJournalHead) + "\n";
    if (text.compare(0, head.size(), head) != 0)
        return false;
    size_t at = head.size();
    while (text.compare(at, std::string::npos, "end\n") != 0) {
        Entry entry;
        if (!ReadField(text, &at, &entry.temporary) || !ReadField(text, &at, &entry.kept) ||
            !ReadField(text, &at, &entry.target))
            return false;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos ||
            std::sscanf(text.c_str() + at, "%llu %llu", &entry.device, &entry.inode) != 2)
            return false;
        at = end + 1;
        // Only files named after their own target, beside it, are ever touched.
        const bool beside = FolderOf(entry.temporary) == FolderOf(entry.target) &&
                            NameOf(entry.temporary).rfind("." + NameOf(entry.target) + ".", 0) == 0 &&
                            (entry.kept.empty() || IsHiddenOf(entry.kept, entry.target, "kept") ||
                             IsEarlierHiddenOf(entry.kept, entry.target, "kept"));
        if (!beside)
            return false;
        entries->push_back(entry);
    }
    return !entries->empty();
}

bool RV_ReplacingSet::FinishJournal(const std::vector<Entry>& entries, bool complete,
                                    std::vector<std::string>* restored, Unfinished* unfinished)
{
    // A journal cut short was being written before any rename: the older files all stand.
    const bool committed =
        !complete || SameFile(entries.back().target, entries.back().device, entries.back().inode);
    bool whole = true;
    std::vector<std::string> folders;
    for (const Entry& entry : entries) {
        const bool renamed = !Exists(entry.temporary);
        if (!committed && renamed && SameFile(entry.target, entry.device, entry.inode)) {
            const bool back = entry.kept.empty() ? unlink(entry.target.c_str()) == 0
                                                 : rename(entry.kept.c_str(), entry.target.c_str()) == 0;
            whole = whole && back;
            if (back && restored)
                restored->push_back(entry.target);
            if (!back)
                unfinished->newer.push_back(entry.target);
        } else {
            if (!committed)
                unfinished->older.push_back(entry.target);
            if (!entry.kept.empty())
                unlink(entry.kept.c_str());
        }
        if (!renamed)
            unlink(entry.temporary.c_str());
        if (std::find(folders.begin(), folders.end(), FolderOf(entry.target)) == folders.end())
            folders.push_back(FolderOf(entry.target));
    }
    for (const std::string& folder : folders)
        whole = RV_SyncFolder(folder) && whole;
    return whole;
}
