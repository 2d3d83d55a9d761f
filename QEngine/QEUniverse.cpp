#include "QEngine/QEUniverse.h"

#include "Base/BKorvuPath.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELibraries.h"
#include "QEngine/QEQuenfelInterface.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <new>
#include <stdlib.h>
#include <string>
#include <system_error>

QEUniverse* QEUniverse::msTheUniverse = nullptr;
bool QEUniverse::msEnableParallelHairCollision = false;
int32_t QEUniverse::msParallelHairCollisionThreadCount = 0;
QELibraries* QEUniverse::msLibraries = nullptr;

namespace {
// The class-wide temporary folder. A folder this process made is removed at exit, one that was
// set is left alone.
struct TempFolder {
    std::mutex lock;
    std::string path;
    std::string made;
    ~TempFolder()
    {
        std::error_code ec;
        if (!made.empty())
            std::filesystem::remove_all(made, ec);
    }
};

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

BPath QEUniverse::KorvuTempPath()
{
    TempFolder& temp = Temp();
    std::lock_guard<std::mutex> hold(temp.lock);
    if (temp.path.empty() && temp.made.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-3d-XXXXXX";
        std::error_code ec;
        if (mkdtemp(pattern.data()))
            temp.made = std::filesystem::absolute(pattern, ec).string();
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
    std::string app = BKorvuPath::KorvuRootPathStr().c_str();
    std::filesystem::path root =
        app.empty() ? std::filesystem::path("share/velmora/3d/")
                    : (std::filesystem::path(app) / ".." / "share/velmora/3d/").lexically_normal();
    return BString(root.string().c_str());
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
    const char* xdg = getenv("XDG_CONFIG_HOME");
    std::string path;
    if (xdg && xdg[0] == '/') {
        path = xdg;
    } else {
        const char* home = getenv("HOME");
        if (!home || !*home)
            return BPath();
        path = std::string(home) + "/.config";
    }
    path += "/velmora/3d";
    if (const QEUniverse* universe = QEUniverse::TheUniverse()) {
        for (const BString* part : {&universe->mProductFlavour, &universe->mProductVersion}) {
            std::string component = SafeComponent(part->c_str());
            if (!component.empty())
                path += "/" + component;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return BPath(path.c_str());
}

BString UndoCacheDir()
{
    // Inside the per-process temporary folder, so the remembered files go with it at exit.
    const std::string temp = QEUniverse::KorvuTempPath().GetFullPath().c_str();
    if (temp.empty())
        return BString();
    return BString((temp + (temp.back() == '/' ? "" : "/") + "UndoCache/").c_str());
}
