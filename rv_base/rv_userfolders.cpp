#include "rv_base/rv_userfolders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct BaseFolder {
    const char* variable;  // null: no variable of its own
    const char* belowHome;
};

BaseFolder BaseOf(RV_UserFolder kind)
{
    switch (kind) {
        case RV_UserFolder::kConfig:
            return {"XDG_CONFIG_HOME", ".config"};
        case RV_UserFolder::kData:
            return {"XDG_DATA_HOME", ".local/share"};
        case RV_UserFolder::kCache:
            return {"XDG_CACHE_HOME", ".cache"};
        case RV_UserFolder::kState:
            return {"XDG_STATE_HOME", ".local/state"};
        case RV_UserFolder::kRuntime:
            return {"XDG_RUNTIME_DIR", nullptr};
        case RV_UserFolder::kDocuments:
            return {nullptr, "Documents"};
    }
    return {nullptr, nullptr};
}

constexpr RV_UserFolder kHomeFolders[] = {RV_UserFolder::kConfig, RV_UserFolder::kData, RV_UserFolder::kCache,
                                          RV_UserFolder::kState};

// The variable's value when it is an absolute path; empty otherwise.
std::string AbsoluteVariable(const char* name)
{
    const char* value = name ? getenv(name) : nullptr;
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs in the config folder: "$HOME/<path>" or an absolute path, in
// double quotes, a backslash taking the next character as it is. Empty without a usable entry.
std::string DocumentsOfUserDirs(const std::string& home)
{
    const std::string config = RV_UserFolderPath(RV_UserFolder::kConfig);
    if (config.empty())
        return std::string();
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::string found;
    for (std::string line; std::getline(file, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value;
        bool closed = false;
        for (size_t i = start + key.size(); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed)
            continue;
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            found = home.empty() ? std::string() : home + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }  // the last entry counts, as a shell reading the file would have it
    }
    return WithoutTrailingSlashes(found);
}

// Makes `path` unless it is there; true when it is a folder afterwards.
bool MakeOne(const std::string& path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    return IsFolder(path);
}

// Makes a missing base folder, the user's alone. Where its parent is missing too, the folders
// between are made only below a usable home (a fresh account has no ~/.local until something makes
// it); never the home itself, nor the runtime folder, which the session provides.
bool MakeBase(RV_UserFolder kind, const std::string& base)
{
    const std::string home = WithoutTrailingSlashes(AbsoluteVariable("HOME"));
    if (kind == RV_UserFolder::kRuntime || base == home)
        return false;
    const size_t slash = base.find_last_of('/');
    const std::string parent = slash == 0 ? std::string("/") : base.substr(0, slash);
    if (!IsFolder(parent)) {
        const std::string usable = RV_UsableHome();
        if (usable.empty() || parent.compare(0, usable.size() + 1, usable + "/") != 0)
            return false;
        for (size_t at = usable.size() + 1; at <= parent.size(); ++at) {
            if ((at == parent.size() || parent[at] == '/') && !MakeOne(parent.substr(0, at), 0700))
                return false;
        }
    }
    return MakeOne(base, 0700);
}

}  // namespace

std::string RV_UsableHome()
{
    const std::string home = WithoutTrailingSlashes(AbsoluteVariable("HOME"));
    if (home.empty() || !IsFolder(home) || access(home.c_str(), W_OK) != 0)
        return std::string();
    return home;
}

std::string RV_UserFolderPath(RV_UserFolder kind)
{
    const BaseFolder base = BaseOf(kind);
    const std::string variable = AbsoluteVariable(base.variable);
    if (!variable.empty())
        return WithoutTrailingSlashes(variable);
    if (!base.belowHome)
        return std::string();
    const std::string home = RV_UsableHome();
    if (kind == RV_UserFolder::kDocuments) {
        const std::string listed = DocumentsOfUserDirs(home);
        if (!listed.empty())
            return listed;
    }
    return home.empty() ? std::string() : home + "/" + base.belowHome;
}

std::string RV_MakeUserFolder(RV_UserFolder kind, const std::string& below)
{
    const std::string base = RV_UserFolderPath(kind);
    if (base.empty() || (!below.empty() && below[0] == '/'))
        return std::string();
    if (!IsFolder(base) && !MakeBase(kind, base))
        return std::string();
    std::string path = base;
    for (size_t start = 0; start < below.size();) {
        size_t end = below.find('/', start);
        if (end == std::string::npos)
            end = below.size();
        const std::string part = below.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::string();  // never above the base
        path += "/" + part;
        if (!MakeOne(path, 0777))
            return std::string();
    }
    return access(path.c_str(), W_OK) == 0 ? path : std::string();
}

bool RV_UserFoldersNeedCover()
{
    for (RV_UserFolder kind : kHomeFolders) {
        if (RV_UserFolderPath(kind).empty())
            return true;
    }
    return false;
}

void RV_CoverUserFolders(const std::string& home)
{
    if (home.empty())
        return;
    for (RV_UserFolder kind : kHomeFolders) {
        if (RV_UserFolderPath(kind).empty()) {
            const BaseFolder base = BaseOf(kind);
            // Made at once: a library that finds its variable's folder missing falls back on the
            // password entry's home (Mesa does).
            std::string folder = home;
            for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
                end = std::string(base.belowHome).find('/', start);
                folder += "/" + std::string(base.belowHome).substr(start, end - start);
                MakeOne(folder, 0700);
            }
            setenv(base.variable, folder.c_str(), 1);
        }
    }
    if (RV_UsableHome().empty())
        setenv("HOME", home.c_str(), 1);
}
