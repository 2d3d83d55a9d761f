#include "lib_quro/korvu_scenegather.h"

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "Base/BString.h"
#include "QEngine/QEUniverse.h"
#include "lib_quro/quro_gather.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_replacingfile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

const char kImages[] = "/Layers/Mesh3DLayer/Images=Images";
const char kGeometry[] = "/Layers/Mesh3DLayer/Geometry=Geometry";

// A scene line that names a file: its keyword, the numbers before the name, whether it names an
// image (else geometry or a morph file), whether the name counts only when quoted (a node's
// "file", a word other blocks use too), and the sub-folder of the gathered folder its copy goes
// to. The name is the rest of the line, its quotes taken off as the engine's reader does.
struct FileLine {
    const char* keyword;
    int numbersBefore;
    bool image;
    bool quotedOnly;
    const char* subFolderKey;
};

constexpr FileLine kFileLines[] = {
    {"textureMap", 0, true, false, kImages},
    {"bumpMap", 0, true, false, kImages},
    {"reflectionMap", 0, true, false, kImages},
    {"transparencyMap", 0, true, false, kImages},
    {"file", 0, true, true, kImages},
    {"figureResFile", 0, false, false, kGeometry},
    {"useResFile", 0, false, false, kGeometry},
    {"objFileGeom", 2, false, false, kGeometry},
    {"geomGroupFromFile", 2, false, false, kGeometry},
    {"morphBinaryFile", 0, false, false, kGeometry},
    {"morphWvdFile", 0, false, false, kGeometry},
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
    begin = name;
    end = line.find_last_not_of(blanks) + 1;
    const bool quoted = line[begin] == '"';
    if (quoted) {
        ++begin;
        if (end > begin && line[end - 1] == '"')
            --end;
    }
    return end > begin && (quoted || !kind->quotedOnly) ? kind : nullptr;
}

bool IsFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The path with its folders' links followed (the file itself need not exist).
fs::path Settled(const fs::path& path)
{
    std::error_code error;
    const fs::path settled = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path, error).lexically_normal() : settled;
}

bool IsBelow(const fs::path& path, const fs::path& folder)
{
    const fs::path inside = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !inside.empty() && *inside.begin() != "..";
}

// What a scene's name stands for: a name kept as it is, the file it was found at, or a file found
// nowhere.
enum class Found { kKeep, kAt, kMissing };

// The file a scene's name stands for, found as the engine finds it when it reads the scene from
// `from`: a full path as it is; a relative name beside that scene first, then a geometry name
// below the engine's folder or the content root (kept: it resolves on every install) and an image
// by the engine's search (the folders of the scenes read). A content-root name (the colon form)
// and an empty map are kept.
Found Locate(const std::string& name, const FileLine& kind, const fs::path& from, fs::path* at)
{
    if (name.find(':') != std::string::npos || name == "NO_MAP" || name == "none")
        return Found::kKeep;
    const fs::path given(name);
    if (given.is_absolute()) {
        *at = given.lexically_normal();
        return IsFile(given) ? Found::kAt : Found::kMissing;
    }
    if (const fs::path beside = (from / given).lexically_normal(); IsFile(beside)) {
        *at = beside;
        return Found::kAt;
    }
    if (!kind.image) {
        const BKorvuPath engine(name.c_str(), BPath::kAutoPath);
        const BPath content(name.c_str(), BPath::kAutoPath, KorvuContentRootPath().c_str());
        return engine.FileExists() || content.FileExists() ? Found::kKeep : Found::kMissing;
    }
    BString found(name.c_str());
    if (!BFileSearch::FindFile(found, kFileTypeImage, false, false, true))
        return Found::kMissing;
    *at = fs::path(found.c_str()).lexically_normal();
    return Found::kAt;
}

// How the moved scene names a file found at `at`: relatively below the scene's folder, else by
// its full path.
std::string NameFrom(const fs::path& at, const fs::path& to)
{
    const fs::path file = Settled(at);
    return IsBelow(file, to) ? file.lexically_relative(to).string() : file.string();
}

bool IsCompressed(const std::string& text)
{
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
           static_cast<unsigned char>(text[1]) == 0x8b;
}

// A gzip stream's whole content; false when it is damaged or cut short.
bool Inflate(const std::string& packed, std::string* text)
{
    z_stream stream{};
    if (packed.size() > std::numeric_limits<uInt>::max() || inflateInit2(&stream, 15 + 16) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    char buffer[65536];
    // A stream cut before its end marker stops with Z_BUF_ERROR: no input left to progress on.
    int state = Z_OK;
    while (state == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        state = inflate(&stream, Z_NO_FLUSH);
        text->append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return state == Z_STREAM_END;
}

bool Deflate(const std::string& text, std::string* packed)
{
    z_stream stream{};
    if (text.size() > std::numeric_limits<uInt>::max() ||
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    packed->resize(deflateBound(&stream, static_cast<uLong>(text.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&(*packed)[0]);
    stream.avail_out = static_cast<uInt>(packed->size());
    const int state = deflate(&stream, Z_FINISH);
    packed->resize(stream.total_out);
    deflateEnd(&stream);
    return state == Z_STREAM_END;
}

// The scene's text, inflated when it is compressed (*compressed says so).
bool ReadScene(const char* scene, std::string* text, bool* compressed, RV_WriteError* error)
{
    std::ifstream in(scene, std::ios::binary);
    if (!in)
        return error->Take("open", scene);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return error->Take("read", scene);
    *compressed = IsCompressed(bytes);
    if (!*compressed) {
        text->swap(bytes);
        return true;
    }
    return Inflate(bytes, text) || error->Set(EIO, "inflate", scene);
}

// Renames each file the text names for the moved scene, copying it first when gathering; true
// when a name changed.
bool MoveNamedFiles(QuroDoc* doc, const KorvuSceneMove& move, std::string* text,
                    std::vector<std::string>* missing)
{
    const fs::path from = Settled(move.from);
    const fs::path to = Settled(move.to);
    const fs::path gathered = move.gather ? Settled(move.gather) : fs::path();
    std::string out;
    out.reserve(text->size());
    bool changed = false;
    std::map<std::string, std::string> names;  // a file named twice is copied and named once
    for (size_t pos = 0; pos < text->size();) {
        const size_t newline = text->find('\n', pos);
        const size_t stop = newline == std::string::npos ? text->size() : newline;
        std::string line = text->substr(pos, stop - pos);
        size_t begin = 0, end = 0;
        if (const FileLine* kind = NamedFileSpan(line, begin, end)) {
            const std::string name = line.substr(begin, end - begin);
            fs::path at;
            const Found found = Locate(name, *kind, from, &at);
            if (found == Found::kMissing && missing &&
                std::find(missing->begin(), missing->end(), name) == missing->end())
                missing->push_back(name);
            auto known = found == Found::kAt ? names.find(at.string()) : names.end();
            if (found == Found::kAt && known == names.end()) {
                RV_Path path(at.string().c_str());
                const bool copy = move.gather && !IsBelow(Settled(at), gathered);
                if (copy && QuroGatherFile(doc, move.gather, kind->subFolderKey, path))
                    at = static_cast<const char*>(path);
                known = names.emplace(at.string(), NameFrom(at, to)).first;
            }
            if (known != names.end() && known->second != name) {
                line.replace(begin, end - begin, known->second);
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

bool WriteScene(const char* scene, const std::string& text, bool compressed, RV_WriteError* error)
{
    std::string packed;
    if (compressed && !Deflate(text, &packed))
        return error->Set(ENOMEM, "deflate", scene);
    const std::string& bytes = compressed ? packed : text;
    RV_ReplacingFile file(scene);
    if (!file.IsMade() || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
        *error = file.Error();
        return false;
    }
    return true;
}

}  // namespace

bool KorvuMoveSceneFiles(QuroDoc* doc, const char* scene, const KorvuSceneMove& move,
                         std::vector<std::string>* missing, RV_WriteError* error)
{
    RV_WriteError failed;
    std::string text;
    bool compressed = false;
    if (ReadScene(scene, &text, &compressed, &failed) &&
        (!MoveNamedFiles(doc, move, &text, missing) || WriteScene(scene, text, compressed, &failed)))
        return true;
    if (error)
        *error = failed;
    return false;
}
