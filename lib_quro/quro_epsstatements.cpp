#include "lib_quro/quro_epsstatements.h"

#include "rv_base/rv_path.h"
#include "rv_base/rv_process.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kHeadBytes = 65536;
// The first bytes of a DOS EPS file: the PostScript section's offset and length follow.
constexpr char kDosEpsMagic[] = "\xC5\xD0\xD3\xC6";
// Put before the document's own PostScript. Closes Ghostscript's file access (DELAYSAFER, which
// pstoedit asks for, leaves it open; ps2ai's output file is already open and stays writable). Each
// paint first hands the current colour to setrgbcolor, the colour operator ps2ai records, so colours
// set through colour spaces (pdftops writes them so) come through too.
constexpr char kPrologue[] =
    ".activatepathcontrol\n"
    "/velmora.tellrgb { mark { currentrgbcolor setrgbcolor } stopped pop cleartomark } def\n"
    "/velmora.fill /fill load def /fill { velmora.tellrgb velmora.fill } def\n"
    "/velmora.eofill /eofill load def /eofill { velmora.tellrgb velmora.eofill } def\n"
    "/velmora.stroke /stroke load def /stroke { velmora.tellrgb velmora.stroke } def\n";

bool StartsWith(const std::string& s, const char* head)
{
    return s.compare(0, std::strlen(head), head) == 0;
}

bool ReadFile(const std::string& path, std::string* text)
{
    // Regular files only: a stream opens a folder but throws when it reads it.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Created new, readable and writable by the user only.
bool WriteNewFile(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += size_t(n);
    }
    return close(fd) == 0;
}

uint32_t LittleEndian32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + size_t(i)]);
    return v;
}

// The PostScript of a file: the PostScript section of a DOS EPS file, else the whole file. Empty
// when a DOS EPS header points outside the file.
std::string PostScriptOf(const std::string& file)
{
    if (!StartsWith(file, kDosEpsMagic))
        return file;
    if (file.size() < 12)
        return std::string();
    const uint64_t offset = LittleEndian32(file, 4), length = LittleEndian32(file, 8);
    if (offset + length > file.size())
        return std::string();
    return file.substr(size_t(offset), size_t(length));
}

// The lines of text, without their ends (line feed, carriage return or both).
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

// The source's "%%BoundingBox:" line with four numbers, or empty.
std::string BoundingBoxLine(const std::string& head)
{
    for (const std::string& line : Lines(PostScriptOf(head))) {
        if (StartsWith(line, "%%EndComments"))
            break;
        if (StartsWith(line, "%%BoundingBox:") && line.find("atend") == std::string::npos)
            return line;
    }
    return std::string();
}

// Up to four numbers then the one-letter operator op ('k' or 'K'), in the "C" format.
bool ReadCmyk(const std::string& line, char op, float (&cmyk)[4])
{
    const char* p = line.c_str();
    const char* end = p + line.size();
    for (float& value : cmyk) {
        while (p < end && *p == ' ')
            ++p;
        const auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc() || result.ptr >= end || *result.ptr != ' ')
            return false;
        p = result.ptr;
    }
    while (p < end && *p == ' ')
        ++p;
    return p + 1 == end && *p == op;
}

// Without an exponent, which would end the reader's statement, and in the "C" format.
void AppendNumber(std::string* out, float v)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    out->append(buffer, result.ptr);
}

void RemoveFolder(const std::string& folder)
{
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

}  // namespace

QuroEpsStatements::~QuroEpsStatements()
{
    if (!fFolder.empty())
        RemoveFolder(fFolder);
}

bool QuroEpsStatements::InStatementForm(const std::string& head)
{
    if (StartsWith(head, kDosEpsMagic))
        return false;
    if (!StartsWith(head, "%!"))
        return true;  // no PostScript header: statements as they stand (or a PDF, which the reader refuses)
    for (const std::string& line : Lines(head)) {
        if (StartsWith(line, "%%EndComments") || (!line.empty() && line[0] != '%'))
            break;
        if (StartsWith(line, "%AI") || StartsWith(line, "%%AI"))
            return true;
        if (StartsWith(line, "%%Creator:") &&
            (line.find("Adobe Illustrator") != std::string::npos || line.find("ps2ai") != std::string::npos ||
             line.find("potrace") != std::string::npos))
            return true;
    }
    return false;
}

bool QuroEpsStatements::IsPdf(const std::string& path)
{
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    return in.gcount() == 4 && head[0] == '%' && std::tolower(static_cast<unsigned char>(head[1])) == 'p' &&
           std::tolower(static_cast<unsigned char>(head[2])) == 'd' &&
           std::tolower(static_cast<unsigned char>(head[3])) == 'f';
}

std::string QuroEpsStatements::FromPs2ai(const std::string& converted, const std::string& sourceHead)
{
    const std::string box = BoundingBoxLine(sourceHead);
    bool boxDone = box.empty();
    std::string out;
    out.reserve(converted.size() + converted.size() / 8);
    for (const std::string& line : Lines(converted)) {
        float cmyk[4];
        const bool fill = ReadCmyk(line, 'k', cmyk);
        if (fill || ReadCmyk(line, 'K', cmyk)) {
            for (int i = 0; i < 3; ++i) {
                AppendNumber(&out, std::clamp(1.0f - cmyk[i] - cmyk[3], 0.0f, 1.0f));
                out += ' ';
            }
            out += fill ? "Xa\n" : "XA\n";
        } else if (!boxDone && StartsWith(line, "%%BoundingBox:")) {
            out += box + "\n";
            boxDone = true;
        } else {
            out += line + "\n";
        }
    }
    return out;
}

std::string QuroEpsStatements::Prepare(const std::string& path, double seconds)
{
    std::string file;
    if (!ReadFile(path, &file) || InStatementForm(file.substr(0, kHeadBytes)))
        return path;
    const std::string postScript = PostScriptOf(file);
    if (postScript.empty())
        return path;
    if (fFolder.empty()) {
        std::string pattern = std::string(RV_TempFolder()) + "/velmora-eps-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return path;
        fFolder = pattern;
    }
    const std::string input = fFolder + "/in.ps", output = fFolder + "/out.ai", ready = fFolder + "/read.ai";
    unlink(input.c_str());
    unlink(output.c_str());
    unlink(ready.c_str());
    if (!WriteNewFile(input, kPrologue + postScript))
        return path;

    RV_ProcessOptions options;
    options.searchPath = true;
    options.folder = fFolder;
    // Ghostscript's and pstoedit's own temporary files go into the private folder too.
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
        if (!StartsWith(*e, "TMPDIR="))
            environment.emplace_back(*e);
    environment.push_back("TMPDIR=" + fFolder);
    options.environment = environment;
    const RV_ProcessResult run =
        RV_Process::Run({"pstoedit", "-q", "-f", "ps2ai", input, output}, seconds, options);
    std::string converted;
    if (!run.Succeeded() || !ReadFile(output, &converted) || converted.empty())
        return path;
    if (!WriteNewFile(ready, FromPs2ai(converted, file.substr(0, kHeadBytes))))
        return path;
    return ready;
}
