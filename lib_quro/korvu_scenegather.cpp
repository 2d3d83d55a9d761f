#include "lib_quro/korvu_scenegather.h"

#include "Base/BFileSearch.h"
#include "Base/BString.h"
#include "lib_quro/quro_gather.h"
#include "rv_base/rv_path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

// The keywords after which a scene line names an image in quotes.
bool NamesAFile(const std::string& keyword)
{
    for (const char* k : {"textureMap", "bumpMap", "reflectionMap", "transparencyMap", "file"}) {
        if (keyword == k)
            return true;
    }
    return false;
}

// Where the quoted name of a line naming a file lies: [begin, end).
bool NamedFileSpan(const std::string& line, size_t& begin, size_t& end)
{
    const size_t start = line.find_first_not_of(" \t");
    const size_t gap = start == std::string::npos ? start : line.find_first_of(" \t", start);
    if (gap == std::string::npos || !NamesAFile(line.substr(start, gap - start)))
        return false;
    const size_t quote = line.find_first_not_of(" \t", gap);
    if (quote == std::string::npos || line[quote] != '"')
        return false;
    const size_t close = line.find('"', quote + 1);
    if (close == std::string::npos || close == quote + 1)
        return false;
    begin = quote + 1;
    end = close;
    return true;
}

bool IsFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The file a scene's name stands for, when it must be copied: an absolute path as it is, a
// relative one beside the scene, else as the engine's search finds it (the folders of the scenes
// read, the document's among them). Empty for a content-root name, a missing file, and a name
// already below the gathered folder.
std::string FileToGather(const std::string& name, const fs::path& folder)
{
    if (name.find(':') != std::string::npos || name == "NO_MAP")
        return std::string();
    const fs::path given(name);
    if (given.is_absolute())
        return IsFile(given) ? name : std::string();
    const fs::path beside = (folder / given).lexically_normal();
    if (IsFile(beside)) {
        const fs::path inside = beside.lexically_relative(folder.lexically_normal());
        return !inside.empty() && *inside.begin() != ".." ? std::string() : beside.string();
    }
    BString found(name.c_str());
    if (!BFileSearch::FindFile(found, kFileTypeImage, false, false, true))
        return std::string();
    return found.c_str();
}

}  // namespace

bool KorvuGatherSceneFiles(QuroDoc* doc, const char* scene, const char* folder, std::string* why)
{
    std::ifstream in(scene, std::ios::binary);
    if (!in) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
        static_cast<unsigned char>(text[1]) == 0x8b)
        return true;
    const fs::path gathered(folder);
    std::string out;
    out.reserve(text.size());
    bool changed = false;
    std::map<std::string, std::string> copies;  // a file named twice is copied once
    for (size_t pos = 0; pos < text.size();) {
        const size_t newline = text.find('\n', pos);
        const size_t stop = newline == std::string::npos ? text.size() : newline;
        std::string line = text.substr(pos, stop - pos);
        size_t begin = 0, end = 0;
        if (NamedFileSpan(line, begin, end)) {
            const std::string source = FileToGather(line.substr(begin, end - begin), gathered);
            auto copy = copies.find(source);
            RV_Path path(source.c_str());
            // The scene lies in the gathered folder: its line names the copy from there.
            if (!source.empty() && copy == copies.end() &&
                QuroGatherFile(doc, folder, "/Layers/Mesh3DLayer/Images=Images", path))
                copy = copies
                           .emplace(source, fs::path(static_cast<const char*>(path))
                                                .lexically_relative(fs::absolute(gathered).lexically_normal())
                                                .string())
                           .first;
            if (copy != copies.end()) {
                line.replace(begin, end - begin, copy->second);
                changed = true;
            }
        }
        out += line;
        if (newline != std::string::npos)
            out += '\n';
        pos = stop + 1;
    }
    if (!changed)
        return true;
    std::ofstream write(scene, std::ios::binary | std::ios::trunc);
    write << out;
    write.close();
    if (!write) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    return true;
}
