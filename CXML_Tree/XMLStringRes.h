// XMLStringRes: the engine's localised string tables, read from a UTF-8 XML file:
//   <StringTables>
//     <Language name="English">
//       <Table id="1031"> <String id="24">text</String> ... </Table> ...
//     </Language> ...
//   </StringTables>
// Owns the texts of every language; one language is selected (English when present, else the
// first). gXMLStringRes is the engine's global table (borrowed; null until one is installed);
// the indexed lookup GetIndStringAsCString reads it once an XMLStringRes has been made.
#pragma once

#include "Base/BString.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class XMLStringRes {
public:
    // Reads the file at `path`; IsOpen tells whether it held string tables. `multiByte` is kept
    // for callers; the texts are UTF-8 either way.
    XMLStringRes(const char* path, bool multiByte);
    XMLStringRes(const XMLStringRes&) = delete;
    XMLStringRes& operator=(const XMLStringRes&) = delete;
    virtual ~XMLStringRes();

    bool IsOpen() const { return !mLanguages.empty(); }
    // Selects a language; false (selection kept) when the file has no such language.
    bool SetLang(const char* name);
    bool SetLang(int index);
    int getLang() const { return mSelected; }
    // The selected language's name; "" when no file is open.
    const char* getLangString() const;
    int GetLangCount() const { return static_cast<int>(mLanguages.size()); }

    // String (major, minor) of the selected language into `out`. "\n" and "\t" escapes become a
    // line feed and a tab when asked; the entities &gt; &lt; &quot; &apos; &amp; become their
    // characters. No file open: false, `out` untouched. Missing string: `out` emptied, reported to
    // the assertion hook and, when string errors are logged, "failed to get string (%d, %d)" on
    // the console; false.
    bool GetStringRes(int major, int minor, BString& out, bool expandNewlines, bool expandTabs);
    // The same without the report for a missing string.
    bool GetStringResNoAssert(int major, int minor, BString& out, bool expandNewlines, bool expandTabs);

    const char* GetLastError() const { return mLastError.c_str(); }

    // <data folder>/3d/StringTables.xml (RV_DataFolderFor the exe folder), the shipped tables.
    static std::string DefaultFilePath();

private:
    struct Language {
        std::string name;
        std::unordered_map<uint64_t, std::string> strings;  // key: (major << 32) | minor
    };

    bool Fetch(int major, int minor, BString& out, bool expandNewlines, bool expandTabs, bool report);

    std::vector<Language> mLanguages;
    int mSelected;
    bool mMultiByte;
    std::string mLastError;
};

// The engine's global string table; null while none is loaded.
extern XMLStringRes* gXMLStringRes;

// String (major, minor) of gXMLStringRes, or `defaultText` ("" when null) when there is no
// table or no such string.
BString XMLStringResGetLocStr(const int& major, const int& minor, const char* defaultText);
