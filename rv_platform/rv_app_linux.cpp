// The Linux facts behind RV_App: where the application's folders are (the executable's share folder
// and the XDG base folders), which localisation the user's languages ask for, and where fonts live.
#include "rv_platform/rv_app.h"

#include "rv_base/rv_userfolders.h"
#include "rv_platform/rv_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kMakerFolder = "Orvane";
// Deep enough for every font package layout (fonts/truetype/<family>/<file>).
constexpr int kMaxFontFolderDepth = 6;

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
    // <prefix>/bin/velmora → <prefix>/share/velmora, in the build tree as in an installed one.
    const fs::path prefix = fs::path(static_cast<const char*>(executable)).parent_path().parent_path();
    return RV_Path((prefix / "share" / "velmora").c_str());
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

RV_Path RV_App::PrefsDir()
{
    const std::string below = std::string(kMakerFolder) + "/" + static_cast<const char*>(fName) + "/" +
                              static_cast<const char*>(fVersion);
    return RV_Path(RV_MakeUserFolder(RV_UserFolder::kConfig, below).c_str());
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

std::vector<RV_Path> RVi_FontFiles()
{
    RV_Path user = DataHome();
    if (!user.IsEmpty())
        user.Append("fonts");
    const RV_Path roots[] = {RV_Path("/usr/local/share/fonts"), RV_Path("/usr/share/fonts"), user};
    std::vector<RV_Path> files;
    for (const RV_Path& root : roots) {
        if (root.IsEmpty())
            continue;
        std::vector<std::string> found;
        std::error_code error;
        fs::recursive_directory_iterator it(fs::path(static_cast<const char*>(root)),
                                            fs::directory_options::skip_permission_denied, error);
        for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            if (it.depth() >= kMaxFontFolderDepth)
                it.disable_recursion_pending();
            if (it->is_regular_file(error))
                found.push_back(it->path().string());
        }
        // The walk's own order depends on the file system: sorted, "the first folder" is the same
        // for every caller and every run.
        std::sort(found.begin(), found.end());
        for (const std::string& path : found)
            files.emplace_back(path.c_str());
    }
    return files;
}

RV_Path RVi_FindFontFile(const char* fileName)
{
    if (!fileName || !*fileName || std::string(fileName).find('/') != std::string::npos)
        return RV_Path();
    for (const RV_Path& file : RVi_FontFiles()) {
        const char* path = file;
        const char* slash = std::strrchr(path, '/');
        if (std::strcmp(slash ? slash + 1 : path, fileName) == 0)
            return file;
    }
    return RV_Path();
}
