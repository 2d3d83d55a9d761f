// Legacy documents for the tests: layer sections and whole version 8 to 10 files built from their
// keywords, and their conversion through quro_v4::QuroDoc from a file the test writes.
#pragma once

#include "legacy_text_util.h"
#include "lib_quro_v4/qurodoc.h"
#include "tests/common/temp_folder.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace legacytest {

inline std::string Header(int version)
{
    return "application/x-vnd.rv_qurodoc\nversion " + std::to_string(version) + "\n";
}

// "layer", the type code, the body and "end_layer".
inline std::string Section(int type, const std::string& body = "")
{
    return "layer " + std::to_string(type) + "\n" + body + "end_layer\n";
}

inline std::string Lines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += line;
    return text;
}

inline bool HasLine(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l == line)
            return true;
    }
    return false;
}

inline int CountLines(const std::string& text, const std::string& line)
{
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        n += l == line;
    return n;
}

// The values of every line "\t<keyword> ..." in file order (the text after the keyword).
inline std::vector<std::string> Values(const std::string& text, const std::string& keyword)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    const std::string head = "\t" + keyword + " ";
    for (std::string l; std::getline(in, l);) {
        if (l.rfind(head, 0) == 0)
            out.push_back(l.substr(head.size()));
        else if (l.rfind(keyword + " ", 0) == 0)
            out.push_back(l.substr(keyword.size() + 1));
    }
    return out;
}

// The block a layer writes.
template <class Layer>
std::string SavedLayer(Layer& layer)
{
    return Written([&](RV_MemStream* s) { layer.Save(*s); });
}

// A legacy document written into a private folder and converted from there.
class LegacyFile {
public:
    explicit LegacyFile(const std::string& text, const std::string& name = "old.vlmr")
        : fPath(fFolder.Write(name, text))
    {
        fDoc = std::make_unique<quro_v4::QuroDoc>(fPath.c_str());
    }
    quro_v4::QuroDoc& Doc() { return *fDoc; }
    bool Corrupt() const { return fDoc->IsCorrupt(); }
    // The version-11 text, as the current reader receives it.
    std::string Converted()
    {
        return Written([&](RV_MemStream* s) {
            s->SetVersion(31);
            fDoc->Save(s);
        });
    }
    const TempFolder& Folder() const { return fFolder; }
    const std::string& Path() const { return fPath; }

private:
    TempFolder fFolder{"legacy-doc"};
    std::string fPath;
    std::unique_ptr<quro_v4::QuroDoc> fDoc;
};

}  // namespace legacytest
