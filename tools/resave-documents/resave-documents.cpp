// resave-documents: reads each document named and writes it again in place through QuroDoc's own
// writer, so that it carries what the writer now adds (the end declaration):
//
//   resave-documents FILE.vlmr ...
//
// The text is what Save writes to a disk stream at the document's own path (paths stay relative
// to its folder), its "# ..." description lines among them, except that a file that had no
// "random_num" lines gets none (a layer read without one takes it from its place in the text, as
// before). A document
// that does not read whole is left as it is and named on standard error; the exit status is 1.
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kTool[] = "resave-documents";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool IsRandomNumber(const std::string& line)
{
    const size_t start = line.find_first_not_of('\t');
    return start != std::string::npos && line.compare(start, 11, "random_num ") == 0;
}

bool Resave(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    RV_FileStream reader;
    if (reader.Open(path.c_str(), true) != 0) {
        std::fprintf(stderr, "%s: cannot read %s\n", kTool, path.c_str());
        return false;
    }
    QuroDoc doc(&reader);
    reader.Close();
    if (doc.IsCorrupt()) {
        std::fprintf(stderr, "%s: %s does not read: %s\n", kTool, path.c_str(),
                     static_cast<const char*>(reader.ErrorMessage()));
        return false;
    }
    const std::string draft = path + ".draft";
    RV_FileStream writer;
    if (writer.Open(draft.c_str(), false) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", kTool, draft.c_str());
        return false;
    }
    doc.Save(&writer, nullptr);
    writer.Close();
    std::ifstream written(draft, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    written.close();
    std::remove(draft.c_str());

    const std::vector<std::string> old = Lines(before);
    bool hadRandom = false;
    for (const std::string& line : old)
        hadRandom = hadRandom || IsRandomNumber(line);
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : Lines(text)) {
        if (!hadRandom && IsRandomNumber(line))
            continue;
        out << line << '\n';
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.vlmr ...\n", kTool);
        return 1;
    }
    RegisterShapeStyles();
    RV_ImageIo::InitImageLoader();
    bool ok = true;
    for (int i = 1; i < argc; i++)
        ok = Resave(argv[i]) && ok;
    RV_ImageIo::ExitImageLoader();
    return ok ? 0 : 1;
}
