#include "QEngine/QEUniverse.h"

#include "Base/BError.h"
#include "Base/BKorvuPath.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELibraries.h"
#include "QEngine/QEQuenfelInterface.h"
#include "rv_base/rv_installdirs.h"
#include "rv_base/rv_userfolders.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <new>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

QEUniverse* QEUniverse::msTheUniverse = nullptr;
bool QEUniverse::msEnableParallelHairCollision = false;
int32_t QEUniverse::msParallelHairCollisionThreadCount = 0;
QELibraries* QEUniverse::msLibraries = nullptr;

namespace {
// The user's parent of the engines' folders in base.
std::string UserParentPath(const std::string& base)
{
    return base + "/velmora-3d-" + std::to_string(getuid());
}

// The class-wide temporary folder. A folder this process made is removed at exit, and the user's
// parent with it when no other engine's folder is left there; one that was set is left alone.
// `ownerLock` is the owner file's descriptor, its lock held while we run.
struct TempFolder {
    std::mutex lock;
    std::string path;
    std::string made;
    int ownerLock = -1;
    ~TempFolder()
    {
        std::error_code ec;
        if (!made.empty()) {
            std::filesystem::remove_all(made, ec);
            const std::filesystem::path folder(made);
            const std::filesystem::path parent = folder.parent_path();
            // Only an empty one goes; an engine starting meanwhile makes it again. A folder made
            // beside a refused parent has a longer name and leaves its base alone.
            if (folder.filename().string().size() == 6 &&
                parent.string() == UserParentPath(parent.parent_path().string()))
                rmdir(parent.c_str());
        }
        if (ownerLock >= 0)
            close(ownerLock);
    }
};

// ---- The private folders of this user's engines ------------------------------------------------
// Each engine makes its folder under one parent of the user's, `velmora-3d-<uid>` in the temporary
// folder, with an owner file inside whose lock the process holds while it runs. A killed process
// cannot remove its folder; the next engine to start removes every folder whose owner file it can
// lock, which no running process then holds. The sweep takes only directories of our own with
// mkdtemp's six-character names that hold an owner file, and follows no link. Where that parent
// cannot be trusted (a link, another's, open to others, not a folder) the folder goes beside it as
// `velmora-3d-XXXXXX`, with its owner file, and those are swept the same way.
constexpr char kOwnerFile[] = ".owner";

std::string Octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// The parent, made when absent; empty unless it is a real directory of ours that only we can open,
// with *why saying what it is instead.
std::string UserParent(const std::string& base, std::string* why)
{
    const std::string parent = UserParentPath(base);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = std::strerror(errno);
        return std::string();
    }
    struct stat info = {};
    if (lstat(parent.c_str(), &info) != 0)
        *why = std::strerror(errno);
    else if (S_ISLNK(info.st_mode))
        *why = "it is a symbolic link";
    else if (!S_ISDIR(info.st_mode))
        *why = "it is not a folder";
    else if (info.st_uid != getuid())
        *why = "another user owns it";
    else if ((info.st_mode & 077) != 0)
        *why = "others may open it (mode " + Octal(info.st_mode & 07777) + ")";
    else
        return parent;
    return std::string();
}

// A folder the engines' parent holds: mkdtemp's six characters.
bool MadeByMkdtemp(const char* name)
{
    if (std::strlen(name) != 6)
        return false;
    for (const char* c = name; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

// A folder made beside a refused parent: "velmora-3d-" and mkdtemp's six characters.
bool MadeBesideTheParent(const char* name)
{
    constexpr char kPrefix[] = "velmora-3d-";
    return std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0 && MadeByMkdtemp(name + sizeof kPrefix - 1);
}

// Removes the folders in `folder` that `named` takes whose owner file we can lock: their engine
// is dead. Only directories of ours with an owner file of ours, never a link, never `spared`.
void SweepDeadOwners(const std::string& folder, bool (*named)(const char*), const std::string& spared = "")
{
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const dirent* entry = readdir(entries)) {
        if (!named(entry->d_name) || spared == entry->d_name)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info = {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
            continue;
        const int owner = open((path + "/" + kOwnerFile).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (owner < 0)
            continue;  // being made, or not an engine's
        struct stat ownerInfo = {};
        if (fstat(owner, &ownerInfo) == 0 && S_ISREG(ownerInfo.st_mode) && ownerInfo.st_uid == getuid() &&
            flock(owner, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        close(owner);
    }
    closedir(entries);
}

// Makes a folder from pattern (mkdtemp) with its owner file, locked through *ownerLock (-1 when
// none could be had); empty when no folder could be made.
std::string MakeOwnedFolder(std::string pattern, int* ownerLock)
{
    if (!mkdtemp(pattern.data()))
        return std::string();
    // Locked under another name and then renamed: a sweep never finds the owner file unlocked.
    const std::string making = pattern + "/" + kOwnerFile + "-new";
    const int owner = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (owner >= 0 && flock(owner, LOCK_EX) == 0 &&
        rename(making.c_str(), (pattern + "/" + kOwnerFile).c_str()) == 0) {
        *ownerLock = owner;
    } else if (owner >= 0) {
        close(owner);
    }
    return pattern;
}

TempFolder& Temp()
{
    static TempFolder folder;
    return folder;
}

// One path component from free text: never a separator or a step upwards.
std::string SafeComponent(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s) {
        if (c == '/')
            c = '_';
    }
    return (s == "." || s == "..") ? "_" : s;
}
}  // namespace

QEUniverse::QEUniverse(const BPath& appFolder, EInstancedBy kind, BPath*)
    : mAppFolder(appFolder), mInstancedBy(kind)
{
    if (!appFolder.GetFullPath().IsEmpty())
        BKorvuPath::SetAppFolder(appFolder.GetFullPath().c_str());
    // The name slots take the running language before the first universe reads a file; a
    // universe made while another is current keeps them.
    if (!msTheUniverse) {
        ReadGlobalStrings();
        msTheUniverse = this;
    }
    // Engine start-up registers the standard node kinds; a second start-up adds nothing.
    QEQuenfelInterface::AddStdShaderNodes();
    // Without room for the cache the geometry keywords load nothing.
    if (gGeomHandler == nullptr) {
        mGeomHandler = new (std::nothrow) QEGeomHandler();
        gGeomHandler = mGeomHandler;
    }
}

QEUniverse::~QEUniverse()
{
    if (msTheUniverse == this)
        msTheUniverse = nullptr;
    if (gGeomHandler == mGeomHandler)
        gGeomHandler = nullptr;
    delete mGeomHandler;
}

void QEUniverse::InitLibraries()
{
    if (!msLibraries)
        msLibraries = new QELibraries();
}

std::string QEUniverse::MakePrivateFolder(const std::string& base, int* ownerLock)
{
    *ownerLock = -1;
    std::string why;
    std::string parent = UserParent(base, &why);
    // An engine that ended may remove the parent, empty, between its check and our folder in it.
    for (int tries = 0; !parent.empty(); ++tries) {
        SweepDeadOwners(parent, MadeByMkdtemp);
        const std::string made = MakeOwnedFolder(parent + "/XXXXXX", ownerLock);
        if (!made.empty() || errno != ENOENT || tries == 2)
            return made;
        parent = UserParent(base, &why);
    }
    // A parent we cannot trust is never followed or swept: a folder of our own beside it, swept
    // by its owner file's lock as the parent's are.
    SweepDeadOwners(base, MadeBesideTheParent, "velmora-3d-" + std::to_string(getuid()));
    const std::string made = MakeOwnedFolder(base + "/velmora-3d-XXXXXX", ownerLock);
    const std::string text =
        "The 3D engine does not use the folder " + base + "/velmora-3d-" + std::to_string(getuid()) + ": " +
        why + ". " +
        (made.empty() ? "No folder of its own could be made beside it." : "It uses " + made + " instead.");
    berrorPutWarning(text.c_str());
    return made;
}

BPath QEUniverse::KorvuTempPath()
{
    TempFolder& temp = Temp();
    std::lock_guard<std::mutex> hold(temp.lock);
    if (temp.path.empty() && temp.made.empty()) {
        const char* base = getenv("TMPDIR");
        const std::string made = MakePrivateFolder(base && *base ? base : "/tmp", &temp.ownerLock);
        std::error_code ec;
        if (!made.empty())
            temp.made = std::filesystem::absolute(made, ec).string();
    }
    return BPath((temp.path.empty() ? temp.made : temp.path).c_str());
}

void QEUniverse::SetKorvuTempPath(const BPath& path)
{
    TempFolder& temp = Temp();
    std::lock_guard<std::mutex> hold(temp.lock);
    temp.path = path.GetFullPath().c_str();
}

BString KorvuContentRootPath()
{
    const char* prefs = gKorvuPrefs.contentRoot;
    if (prefs[0]) {
        // The preference holds a folder as the user or the public interface wrote it.
        std::string root(prefs, strnlen(prefs, sizeof gKorvuPrefs.contentRoot - 1));
        if (root.back() != '/')
            root += '/';
        return BString(root.c_str());
    }
    return KorvuInstalledContentRootPath();
}

BString KorvuInstalledContentRootPath()
{
    std::string app = BKorvuPath::KorvuRootPathStr().c_str();
    return BString(app.empty() ? "share/velmora/3d/" : (RV_DataFolderFor(app) + "/3d/").c_str());
}

namespace {
// A content folder two levels up: the folder that holds its Runtime folder, ending in '/' as the
// content root does.
BString ContentFolderRoot(const BString& folder)
{
    BPath path(folder.c_str(), BPath::kPosixPath);
    path.MoveUpOneFolder();
    path.MoveUpOneFolder();
    std::string root = path.GetFullPath().c_str();
    if (!root.empty() && root.back() != '/')
        root += '/';
    return BString(root.c_str());
}
}  // namespace

BString KorvuContentCurrentPath()
{
    const QELibraries* libraries = QEUniverse::msLibraries;
    const BString current = libraries ? libraries->CurrentRuntimeLibraries() : BString();
    if (current.IsEmpty())
        return KorvuContentRootPath();
    const BString root = ContentFolderRoot(current);
    return root.IsEmpty() ? KorvuContentRootPath() : root;
}

bool KorvuFullPathIsRuntimeRelative(BString fullPath, BString* root)
{
    const QELibraries* libraries = QEUniverse::msLibraries;
    if (!libraries)
        return false;
    for (int i = 0; i < libraries->NumFolderItems(); ++i) {
        BString candidate = ContentFolderRoot(libraries->FolderItem(i));
        if (candidate.IsEmpty())
            candidate = KorvuContentRootPath();
        BPath path(fullPath.c_str(), BPath::kPosixPath, candidate.c_str());
        if (path.IsRelative() || path.MakeRelative()) {
            if (root)
                *root = candidate;
            return true;
        }
    }
    return false;
}

BPath KorvuUserPrefsPath()
{
    std::string below = "velmora/3d";
    if (const QEUniverse* universe = QEUniverse::TheUniverse()) {
        for (const BString* part : {&universe->mProductFlavour, &universe->mProductVersion}) {
            std::string component = SafeComponent(part->c_str());
            if (!component.empty())
                below += "/" + component;
        }
    }
    // Only read from, so nothing is made: a render that names it leaves the user's folders as they
    // were. A configuration folder that is not there holds nothing to read.
    const std::string config = RV_UserFolderPath(RV_UserFolder::kConfig);
    std::error_code error;
    if (config.empty() || !std::filesystem::is_directory(config, error))
        return BPath();
    return BPath((config + "/" + below).c_str());
}

BString UndoCacheDir()
{
    // Inside the per-process temporary folder, so the remembered files go with it at exit.
    const std::string temp = QEUniverse::KorvuTempPath().GetFullPath().c_str();
    if (temp.empty())
        return BString();
    return BString((temp + (temp.back() == '/' ? "" : "/") + "UndoCache/").c_str());
}
