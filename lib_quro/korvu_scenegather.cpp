#include "lib_quro/korvu_scenegather.h"

#include "Base/BFileSearch.h"
#include "Base/BString.h"
#include "lib_quro/quro_gather.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_replacingfile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

const char kImages[] = "/Layers/Mesh3DLayer/Images=Images";
const char kGeometry[] = "/Layers/Mesh3DLayer/Geometry=Geometry";

// A scene line that names a file: its keyword, the numbers before the name, whether the name is
// quoted (an image) or the rest of the line (geometry and morph files), and the sub-folder of
// the gathered folder its copy goes to.
struct FileLine {
    const char* keyword;
    int numbersBefore;
    bool quoted;
    const char* subFolderKey;
};

constexpr FileLine kFileLines[] = {
    {"textureMap", 0, true, kImages},
    {"bumpMap", 0, true, kImages},
    {"reflectionMap", 0, true, kImages},
    {"transparencyMap", 0, true, kImages},
    {"file", 0, true, kImages},
    {"figureResFile", 0, false, kGeometry},
    {"useResFile", 0, false, kGeometry},
    {"objFileGeom", 2, false, kGeometry},
    {"morphBinaryFile", 0, false, kGeometry},
};

const FileLine* LineKind(const std::string& keyword)
{
    for (const FileLine& kind : kFileLines) {
        if (keyword == kind.keyword)
            return &kind;
    }
    return nullptr;
}

// Where the name of a line naming a file lies, [begin, end), and what kind of line it is.
const FileLine* NamedFileSpan(const std::string& line, size_t& begin, size_t& end)
{
    const char* blanks = " \t\r";
    const size_t start = line.find_first_not_of(blanks);
    size_t gap = start == std::string::npos ? start : line.find_first_of(blanks, start);
    const FileLine* kind = gap == std::string::npos ? nullptr : LineKind(line.substr(start, gap - start));
    if (!kind)
        return nullptr;
    for (int i = 0; i < kind->numbersBefore && gap != std::string::npos; ++i) {
        const size_t number = line.find_first_not_of(blanks, gap);
        gap = number == std::string::npos ? number : line.find_first_of(blanks, number);
    }
    const size_t name = gap == std::string::npos ? gap : line.find_first_not_of(blanks, gap);
    if (name == std::string::npos)
        return nullptr;
    if (!kind->quoted) {
        begin = name;
        end = line.find_last_not_of(blanks) + 1;
        return kind;
    }
    const size_t close = line[name] == '"' ? line.find('"', name + 1) : std::string::npos;
    if (close == std::string::npos || close == name + 1)
        return nullptr;
    begin = name + 1;
    end = close;
    return kind;
}

bool IsFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool IsBelow(const fs::path& path, const fs::path& folder)
{
    const fs::path inside = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !inside.empty() && *inside.begin() != "..";
}

// The file a scene's name stands for, when it must be copied: an absolute path as it is, a
// relative image beside the scene, else as the engine's search finds it (the folders of the scenes
// read, the document's among them). Empty for a content-root name, a missing file, a relative
// geometry name (the engine finds it below its own folder on every install) and a file already
// below the gathered folder.
std::string FileToGather(const std::string& name, const FileLine& kind, const fs::path& folder)
{
    if (name.find(':') != std::string::npos || name == "NO_MAP" || name == "none")
        return std::string();
    const fs::path given(name);
    const fs::path gathered = fs::absolute(folder);
    if (given.is_absolute())
        return IsFile(given) && !IsBelow(given, gathered) ? name : std::string();
    if (!kind.quoted)
        return std::string();
    const fs::path beside = (gathered / given).lexically_normal();
    if (IsFile(beside))
        return IsBelow(beside, gathered) ? std::string() : beside.string();
    BString found(name.c_str());
    if (!BFileSearch::FindFile(found, kFileTypeImage, false, false, true))
        return std::string();
    return IsBelow(fs::path(found.c_str()), gathered) ? std::string() : found.c_str();
}

bool ReadScene(const char* scene, std::string* text, RV_WriteError* error)
{
    std::ifstream in(scene, std::ios::binary);
    if (!in)
        return error->Take("open", scene);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return error->Take("read", scene);
    return true;
}

// Copies each file the text names into the gathered folder once and names the copy relatively
// (the scene lies in that folder); true when a name changed.
bool GatherNamedFiles(QuroDoc* doc, const char* folder, std::string* text)
{
    const fs::path gathered = fs::absolute(folder).lexically_normal();
    std::string out;
    out.reserve(text->size());
    bool changed = false;
    std::map<std::string, std::string> copies;  // a file named twice is copied once
    for (size_t pos = 0; pos < text->size();) {
        const size_t newline = text->find('\n', pos);
        const size_t stop = newline == std::string::npos ? text->size() : newline;
        std::string line = text->substr(pos, stop - pos);
        size_t begin = 0, end = 0;
        if (const FileLine* kind = NamedFileSpan(line, begin, end)) {
            const std::string source = FileToGather(line.substr(begin, end - begin), *kind, folder);
            auto copy = copies.find(source);
            RV_Path path(source.c_str());
            if (!source.empty() && copy == copies.end() &&
                QuroGatherFile(doc, folder, kind->subFolderKey, path))
                copy = copies
                           .emplace(
                               source,
                               fs::path(static_cast<const char*>(path)).lexically_relative(gathered).string())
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
    text->swap(out);
    return changed;
}

bool WriteScene(const char* scene, const std::string& text, RV_WriteError* error)
{
    RV_ReplacingFile file(scene);
    if (!file.IsMade() || !file.Write(text.data(), text.size()) || !file.Commit()) {
        *error = file.Error();
        return false;
    }
    return true;
}

}  // namespace

bool KorvuGatherSceneFiles(QuroDoc* doc, const char* scene, const char* folder, RV_WriteError* error)
{
    RV_WriteError failed;
    std::string text;
    if (!ReadScene(scene, &text, &failed)) {
        if (error)
            *error = failed;
        return false;
    }
    // A compressed scene keeps its names.
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
        static_cast<unsigned char>(text[1]) == 0x8b)
        return true;
    if (!GatherNamedFiles(doc, folder, &text))
        return true;
    if (WriteScene(scene, text, &failed))
        return true;
    if (error)
        *error = failed;
    return false;
}
