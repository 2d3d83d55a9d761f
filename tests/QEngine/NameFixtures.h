// NameFixtures: string tables for the name translation tests, the shipped file or one a test
// writes, installed as the engine's table with the name slots filled from it; the previous table
// comes back when the fixture goes. The slots keep the texts of the last fill.
#ifndef TESTS_QENGINE_NAMEFIXTURES_H
#define TESTS_QENGINE_NAMEFIXTURES_H

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEGlobalNames.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef std::pair<int, int> StringId;  // (major, minor)
typedef std::map<StringId, std::string> LanguageTexts;

// The file the application ships, in the source tree.
inline const char* ShippedStringTables()
{
    static const std::string path = treepaths::InSource("share/velmora/3d/StringTables.xml");
    return path.c_str();
}

// Every string the name slots are filled from, listed independently of the code: (major, first
// minor, last minor).
inline std::vector<StringId> NameStringIds()
{
    static const int kRanges[][3] = {
        {1024, 1, 105}, {1025, 1, 14}, {1026, 1, 10},  {1027, 1, 3},   {1028, 1, 47},
        {1029, 1, 6},   {1030, 1, 6},  {1032, 43, 43}, {1032, 53, 55}, {1036, 1, 4},
        {3020, 1, 916}, {3021, 1, 56}, {3025, 1, 544}, {3026, 1, 211}, {3027, 1, 51},
    };
    std::vector<StringId> ids;
    for (const auto& range : kRanges) {
        for (int minor = range[1]; minor <= range[2]; ++minor)
            ids.emplace_back(range[0], minor);
    }
    return ids;
}

// A distinct text for each string of a made-up language (not ASCII, so no name equals it).
inline std::string TestText(const StringId& id, const char* tag = "Ł")
{
    return std::string(tag) + std::to_string(id.first) + "·" + std::to_string(id.second);
}

// A whole language of TestText names for every string of NameStringIds.
inline LanguageTexts TestLanguage(const char* tag = "Ł")
{
    LanguageTexts texts;
    for (const StringId& id : NameStringIds())
        texts[id] = TestText(id, tag);
    return texts;
}

inline std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\r')
            out += "&#13;";  // a literal one would become a line feed
        else
            out += c;
    }
    return out;
}

// The XML of string tables with the languages in the order given.
inline std::string StringTablesXml(const std::vector<std::pair<std::string, LanguageTexts>>& languages)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StringTables>\n";
    for (const auto& language : languages) {
        xml += "  <Language name=\"" + language.first + "\">\n";
        int open = -1;
        for (const auto& entry : language.second) {
            if (entry.first.first != open) {
                if (open != -1)
                    xml += "    </Table>\n";
                open = entry.first.first;
                xml += "    <Table id=\"" + std::to_string(open) + "\">\n";
            }
            xml += "      <String id=\"" + std::to_string(entry.first.second) + "\">" +
                   EscapeXml(entry.second) + "</String>\n";
        }
        if (open != -1)
            xml += "    </Table>\n";
        xml += "  </Language>\n";
    }
    return xml + "</StringTables>\n";
}

// `name` after a translation in a buffer of `size` bytes (at most 256).
inline std::string TranslatedName(void (*translate)(char*, size_t), const std::string& name,
                                  size_t size = 256)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    translate(buffer, size < sizeof buffer ? size : sizeof buffer);
    return buffer;
}

// String tables written from languages into a private folder, for the fixture's life.
class WrittenStringTables {
public:
    explicit WrittenStringTables(const std::vector<std::pair<std::string, LanguageTexts>>& languages)
        : mPath(mFolder.Write("StringTables.xml", StringTablesXml(languages)))
    {}
    const std::string& Path() const { return mPath; }

private:
    TempFolder mFolder;
    std::string mPath;
};

// Installs a string table as gXMLStringRes for the fixture's life, selects a language (the file's
// default when null) and, unless told not to, fills the name slots from it.
class InstalledStringTable {
public:
    InstalledStringTable(const std::string& path, const char* language, bool fill = true)
        : mSaved(gXMLStringRes), mTable(new XMLStringRes(path.c_str(), false))
    {
        mSelected = mTable->IsOpen() && (!language || mTable->SetLang(language));
        gXMLStringRes = mTable.get();
        if (fill)
            ReadGlobalStrings();
    }
    ~InstalledStringTable() { gXMLStringRes = mSaved; }
    InstalledStringTable(const InstalledStringTable&) = delete;
    InstalledStringTable& operator=(const InstalledStringTable&) = delete;

    // True when the file was read and the language selected.
    bool Ready() const { return mSelected; }
    XMLStringRes& Table() { return *mTable; }

private:
    XMLStringRes* mSaved;
    std::unique_ptr<XMLStringRes> mTable;
    bool mSelected = false;
};

#endif
