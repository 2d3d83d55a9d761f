// The Linux facts behind RV_App: where the application's folders are (the executable's share folder
// and the XDG base folders), which localisation the user's languages ask for, and where fonts live.
#include "rv_platform/rv_app.h"

#include "rv_base/rv_installdirs.h"
#include "rv_base/rv_userfolders.h"
#include "rv_platform/rv_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kMakerFolder = "Orvane";

// An environment variable's value, or null when it is unset or empty.
const char* Env(const char* name)
{
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
}

// The user's data folder, by the one resolver the 3D engine uses too; empty without a place (never
// the installed tree, nor a home made for it).
RV_Path DataHome()
{
    return RV_Path(RV_UserFolderPath(RV_UserFolder::kData).c_str());
}

// Creates the folder and every missing parent; false unless it then is a folder this process may
// write into.
bool CreateFolders(const RV_Path& folder)
{
    std::error_code error;
    fs::create_directories(static_cast<const char*>(folder), error);
    return fs::is_directory(static_cast<const char*>(folder), error) && access(folder, W_OK) == 0;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The localisation codes that a language setting such as "ja_JP.UTF-8", "zh_TW" or "pt_BR" asks
// for, best first: "JA"; "ZH-T" for traditional Chinese, else "ZH-S", "ZH"; "PT-BR", "PT".
std::vector<std::string> CodesFor(const std::string& setting)
{
    const size_t cut = setting.find_first_of(".@");
    const std::string tag = setting.substr(0, cut);
    const size_t split = tag.find_first_of("_-");
    const std::string language = Upper(tag.substr(0, split));
    const std::string region = split == std::string::npos ? std::string() : Upper(tag.substr(split + 1));
    if (language.empty() || language == "C" || language == "POSIX")
        return {};
    if (language == "ZH") {
        if (region == "TW" || region == "HK" || region == "MO" || region == "HANT")
            return {"ZH-T"};
        return {"ZH-S", "ZH"};
    }
    if (region.empty())
        return {language};
    return {language + "-" + region, language};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------------------------

RV_Path RV_App::AppDir()
{
    const RV_Path executable = RVi_GetBackend()->ExecutablePath();
    if (executable.IsEmpty())
        return RV_Path();
    // <bindir>/velmora → <datadir>/velmora as configured, in the build tree as in an installed one.
    const fs::path folder = fs::path(static_cast<const char*>(executable)).parent_path();
    return RV_Path(RV_DataFolderFor(folder.string()).c_str());
}

RV_Path RV_App::ResourceDir()
{
    return AppDir();
}

RV_Path RV_App::TempDir()
{
    RV_Path folder(RV_TempFolder());
    if (folder.IsEmpty())
        folder = "/tmp";
    CreateFolders(folder);
    return folder;
}

// Without a data or configuration home these are empty: nothing of the user's is ever written into
// the installed tree (AppDir), nor into the working folder.
RV_Path RV_App::SharedDocumentsDir()
{
    return RV_Path(RV_MakeUserFolder(RV_UserFolder::kData).c_str());
}

std::string RV_App::PrefsBelowConfig() const
{
    return std::string(kMakerFolder) + "/" + static_cast<const char*>(fName) + "/" +
           static_cast<const char*>(fVersion);
}

RV_Path RV_App::PrefsDir()
{
    return RV_Path(RV_MakeUserFolder(RV_UserFolder::kConfig, PrefsBelowConfig()).c_str());
}

RV_Path RV_App::PrefsDirToRead() const
{
    const std::string config = RV_UserFolderPath(RV_UserFolder::kConfig);
    return config.empty() ? RV_Path() : RV_Path((config + "/" + PrefsBelowConfig()).c_str());
}

RV_Path RV_App::AppPrefsDir()
{
    RV_Path folder = DataHome();
    if (folder.IsEmpty())
        return folder;
    const int dot = fVersion.Find('.');
    folder.Append(kMakerFolder);
    folder.Append(fName);
    folder.Append(dot < 0 ? fVersion : fVersion.Left(dot));
    return folder;
}

RV_Path RV_App::FontDir()
{
    RV_String folder;
    if (fPrefs.Get("FontDir", &folder))
        return RV_Path(folder);
    return RV_Path("/usr/share/fonts");
}

// ---------------------------------------------------------------------------------------------
// Locale
// ---------------------------------------------------------------------------------------------

RV_String RV_App::PreferredLocalization()
{
    // The localisations the application has: one string file each, and English always.
    std::vector<std::string> available{"EN"};
    RV_Path strings = ResourceDir();
    if (!strings.IsEmpty()) {
        strings.Append("Strings");
        std::error_code error;
        for (fs::directory_iterator it(static_cast<const char*>(strings), error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.size() > 12 && name.compare(0, 8, "Strings.") == 0 &&
                name.compare(name.size() - 4, 4, ".txt") == 0)
                available.push_back(name.substr(8, name.size() - 12));
        }
    }

    // The user's languages, best first: LANGUAGE's list (unless the locale is plain C), then the
    // messages locale.
    std::vector<std::string> settings;
    const char* messages = Env("LC_ALL");
    if (!messages)
        messages = Env("LC_MESSAGES");
    if (!messages)
        messages = Env("LANG");
    const bool plainC = !messages || std::string(messages) == "C" || std::string(messages) == "POSIX";
    if (const char* list = Env("LANGUAGE"); list && !plainC) {
        std::string all(list);
        for (size_t start = 0; start <= all.size();) {
            const size_t colon = all.find(':', start);
            const size_t stop = colon == std::string::npos ? all.size() : colon;
            if (stop > start)
                settings.push_back(all.substr(start, stop - start));
            start = stop + 1;
        }
    }
    if (messages)
        settings.emplace_back(messages);

    for (const std::string& setting : settings) {
        for (const std::string& code : CodesFor(setting)) {
            for (const std::string& have : available) {
                if (have == code)
                    return RV_String(code.c_str());
            }
        }
    }
    return RV_String("EN");
}

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

namespace {

// Where path lies among the configured font folders: the index of the first that holds it, the
// count of them when none does.
size_t FontFolderRank(const std::vector<std::string>& folders, const std::string& path)
{
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder.back() == '/' || path[folder.size()] == '/'))
            return i;
    }
    return folders.size();
}

}  // namespace

std::vector<RV_Path> RVi_FontFiles()
{
    // A configuration of this call's own, never the process-wide one: fonts.conf (or FONTCONFIG_FILE)
    // with every folder it names, ~/.fonts and the XDG data folder's among them, read through
    // fontconfig's caches, so a font added since the last call is found.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return {};
    std::vector<std::string> folders;
    if (FcStrList* list = FcConfigGetConfigDirs(config)) {
        while (const FcChar8* folder = FcStrListNext(list))
            folders.emplace_back(reinterpret_cast<const char*>(folder));
        FcStrListDone(list);
    }
    FcPattern* any = FcPatternCreate();
    FcObjectSet* fileOnly = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = any && fileOnly ? FcFontList(config, any, fileOnly) : nullptr;
    // A file with several faces is listed once. Sorted by folder in the configuration's order, then
    // by path: "the first folder" is the same for every caller and every run.
    std::vector<std::pair<size_t, std::string>> found;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        const std::string path(reinterpret_cast<const char*>(file));
        found.emplace_back(FontFolderRank(folders, path), path);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (fileOnly)
        FcObjectSetDestroy(fileOnly);
    if (any)
        FcPatternDestroy(any);
    FcConfigDestroy(config);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<RV_Path> files;
    files.reserve(found.size());
    for (const auto& entry : found)
        files.emplace_back(entry.second.c_str());
    return files;
}

RV_Path RVi_FindFontFile(const char* fileName)
{
    if (!fileName || !*fileName || std::string(fileName).find('/') != std::string::npos)
        return RV_Path();
    return RVi_FindFontFileIn(RVi_FontFiles(), fileName);
}

RV_Path RVi_FindFontFileIn(const std::vector<RV_Path>& files, const char* fileName)
{
    if (!fileName || !*fileName || std::string(fileName).find('/') != std::string::npos)
        return RV_Path();
    for (const RV_Path& file : files) {
        const char* path = file;
        const char* slash = std::strrchr(path, '/');
        if (std::strcmp(slash ? slash + 1 : path, fileName) == 0)
            return file;
    }
    return RV_Path();
}
