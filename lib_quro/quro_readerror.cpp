#include "lib_quro/quro_readerror.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_string.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

// CurrentLine() rereads the stream from its start, so it is only asked while no message is
// recorded yet (a later message would be dropped anyway).
bool QuroUnknownKeyword(RV_IoStream* stream, const char* word)
{
    if (!stream || stream->ErrorMessage()[0] != '\0')
        return false;
    RV_String message("Unknown keyword: ");
    message += word ? word : "";
    message += " at line ";
    message += stream->CurrentLine();
    stream->SetErrorMessage(message);
    return false;
}

namespace {

// The source's path from the repository root. The build maps __FILE__ to that form, but a compile
// cache may hand back an object built with the compiler seeing "../lib_quro/x.cpp" (the cache
// does not key on the mapping), so leading "./" and "../" steps are dropped here too.
const char* RepositoryPath(const char* file)
{
    if (!file)
        return "";
    for (;;) {
        if (file[0] == '.' && file[1] == '/')
            file += 2;
        else if (file[0] == '.' && file[1] == '.' && file[2] == '/')
            file += 3;
        else
            return file;
    }
}

// The one form of the read error; `line` is the reading source's line as text ("" for none).
bool RecordReadError(RV_IoStream* stream, const char* file, const char* line)
{
    if (!stream || stream->ErrorMessage()[0] != '\0')
        return false;
    RV_String message("Read error at line ");
    message += stream->CurrentLine();
    message += ". In code file ";
    message += RepositoryPath(file);
    message += ", line ";
    message += line;
    message += ".";
    stream->SetErrorMessage(message);
    return false;
}

}  // namespace

bool QuroIsPlacedReadError(const char* message)
{
    static const char kRead[] = "Read error at line ";
    static const char kUnknown[] = "Unknown keyword: ";
    return message && (std::strncmp(message, kRead, sizeof(kRead) - 1) == 0 ||
                       std::strncmp(message, kUnknown, sizeof(kUnknown) - 1) == 0);
}

namespace {

// What a reading source takes from a document, by the source's name without folder and ".cpp".
const char* PartReadBy(const std::string& source)
{
    static const struct {
        const char* source;
        const char* part;
    } kParts[] = {
        {"animkeyed", "an animated value"},
        {"audiolayer", "a sound layer"},
        {"bonelayer", "a bone layer"},
        {"grouplayer", "a group layer"},
        {"imagelayer", "an image layer"},
        {"m_curve", "a curve"},
        {"m_mesh3d", "a 3D mesh"},
        {"m_mesh_io", "a vector layer's drawing"},
        {"m_point", "a point"},
        {"m_pointgroup", "a point group"},
        {"m_shape", "a shape"},
        {"m_shapestyles", "a shape's styles"},
        {"m_skeleton", "a skeleton"},
        {"m_style", "a style"},
        {"mesh3dlayer", "a 3D layer"},
        {"mesh3doptions", "a 3D layer's options"},
        {"meshlayer", "a vector layer"},
        {"notelayer", "a note layer"},
        {"particlelayer", "a particle layer"},
        {"patchlayer", "a patch layer"},
        {"qurodoc", "the document's settings"},
        {"qurodoc_io", "the document's settings"},
        {"qurolayer", "a layer's settings"},
        {"qurolayer_io", "a layer's settings"},
        {"switchlayer", "a switch layer"},
    };
    for (const auto& entry : kParts) {
        if (source == entry.source)
            return entry.part;
    }
    return source.compare(0, 3, "ss_") == 0 ? "a style's brush or effect" : "the document";
}

// Up to the first 60 characters of line (1-based) of the file, blanks at its ends dropped and
// anything unprintable shown as "?"; empty when the file has no such line.
std::string LineOfFile(const char* path, long line)
{
    std::string text;
    // Only a regular file is read again: a pipe or a device would wait or give other bytes.
    struct stat info;
    const bool regular = path && *path && line > 0 && stat(path, &info) == 0 && S_ISREG(info.st_mode);
    FILE* file = regular ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return text;
    long at = 1;
    bool cut = false;
    for (int c; at <= line && (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            ++at;
        } else if (at == line && c != '\r') {
            if (text.size() < 60)
                text += std::isprint(c) || c == '\t' ? static_cast<char>(c == '\t' ? ' ' : c) : '?';
            else
                cut = true;
        }
    }
    std::fclose(file);
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (cut && !text.empty())
        text += "...";
    return text;
}

}  // namespace

RV_String QuroReadErrorForUser(const char* message, const char* documentPath)
{
    if (!message || !QuroIsPlacedReadError(message))
        return RV_String(message ? message : "");
    static const char kRead[] = "Read error at line ";
    static const char kUnknown[] = "Unknown keyword: ";
    static const char kCodeFile[] = " In code file ";
    const std::string text(message);
    std::string reason;
    long line = 0;
    if (text.compare(0, sizeof(kUnknown) - 1, kUnknown) == 0) {
        const size_t at = text.rfind(" at line ");
        const std::string word = text.substr(
            sizeof(kUnknown) - 1, at == std::string::npos ? std::string::npos : at - (sizeof(kUnknown) - 1));
        line = at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 9, nullptr, 10);
        reason = "holds the word \"" + word + "\", which this version does not know";
    } else {
        line = std::strtol(text.c_str() + sizeof(kRead) - 1, nullptr, 10);
        std::string source;
        const size_t code = text.find(kCodeFile);
        if (code != std::string::npos) {
            const size_t from = code + sizeof(kCodeFile) - 1;
            source = text.substr(from, text.find(',', from) - from);
            const size_t slash = source.rfind('/');
            if (slash != std::string::npos)
                source.erase(0, slash + 1);
            if (source.size() > 4 && source.compare(source.size() - 4, 4, ".cpp") == 0)
                source.erase(source.size() - 4);
        }
        reason = std::string("could not be read as part of ") + PartReadBy(source);
    }
    std::string result = line > 0 ? "Line " + std::to_string(line) + " " + reason : "A line " + reason;
    const std::string shown = LineOfFile(documentPath, line);
    if (!shown.empty())
        result += ": \"" + shown + "\"";
    result += ".";
    return RV_String(result.c_str());
}

bool QuroReadError(RV_IoStream* stream, const char* file, int line)
{
    RV_String number;
    number += line;
    return RecordReadError(stream, file, number);
}

bool QuroReadErrorWithoutCheck(RV_IoStream* stream, const char* file)
{
    return RecordReadError(stream, file, "");
}

bool QuroNextSectionWord(RV_IoStream* stream, RV_String* word)
{
    for (;;) {
        if (!stream->Read(word) || word->IsEmpty() || *word == "]")
            return false;
        if (*word == "[")
            continue;
        if (word->GetAt(0) != '#')
            return true;
        stream->SkipLine();
    }
}
