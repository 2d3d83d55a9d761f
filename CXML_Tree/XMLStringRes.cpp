/*
 * Loads localised texts from an XML file into one map per language and serves them by a pair of
 * numbers. The constructor does all the loading: it reads the whole file, parses it and copies the
 * texts out of the tree, so lookups touch only mLanguages and mSelected. GetStringRes,
 * GetStringResNoAssert and the indexed lookup all end in Fetch, which expands escapes on the way
 * out. The free functions go through gXMLStringRes; the constructor does not set it, so whoever
 * creates a table must install it.
 */
#include "CXML_Tree/XMLStringRes.h"

#include "CXML_Tree/CXML_Tree.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_Console.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "rv_base/rv_installdirs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

XMLStringRes* gXMLStringRes = nullptr;

namespace {

// A string-table file larger than this is refused before it is read.
const unsigned kMaxFileBytes = 64u << 20;

uint64_t Key(int major, int minor)
{
    // Both halves pass through uint32_t first, because a negative minor widened directly would
    // fill the upper half with ones and wipe out the major number. Key(1031, 24) gives
    // 0x0000040700000018.
    return (static_cast<uint64_t>(static_cast<uint32_t>(major)) << 32) | static_cast<uint32_t>(minor);
}

// Works in one pass and never looks again at what it has written, so "&amp;lt;" ends as "&lt;" and
// not as "<". An escape whose flag is off, a backslash at the very end and an unknown entity are
// copied unchanged.
std::string Expand(const std::string& raw, bool newlines, bool tabs)
{
    static const struct {
        const char* entity;
        char c;
    } kEntities[] = {{"&gt;", '>'}, {"&lt;", '<'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[i + 1];
            if ((n == 'n' && newlines) || (n == 't' && tabs)) {
                out += n == 'n' ? '\n' : '\t';
                ++i;
                continue;
            }
        }
        if (c == '&') {
            bool matched = false;
            for (const auto& e : kEntities) {
                size_t len = std::strlen(e.entity);
                if (raw.compare(i, len, e.entity) == 0) {
                    out += e.c;
                    // The loop's own ++i takes the last character of the entity, hence one less
                    // here.
                    i += len - 1;
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        out += c;
    }
    return out;
}

// The text of a String element: its text children joined.
std::string TextOf(IXML_TreeNode* element)
{
    std::string text;
    for (IXML_TreeNode* c = element->GetFirstChildNode(); c; c = c->GetNextSiblingNode()) {
        if (c->GetType() == IXML_TreeNode::kXML_Text)
            text += c->GetText();
    }
    return text;
}

bool IsElement(IXML_TreeNode* node, const char* name)
{
    return node->GetType() == IXML_TreeNode::kXML_Element && std::strcmp(node->GetText(), name) == 0;
}

// The indexed lookup behind GetIndStringAsCString: both escape expansions, cut to the buffer.
bool IndStringFromGlobalTable(int list, int index, char* out, int size)
{
    XMLStringRes* table = gXMLStringRes;
    // A size of 0 or less must stop here, since size - 1 becomes an unsigned count below.
    if (!table || !table->IsOpen() || size <= 0)
        return false;
    BString text;
    if (!table->GetStringResNoAssert(list, index, text, true, true)) {
        if (PB_LogStringErrors())
            ConsoleMessage("failed to get string (%d, %d)", list, index);
        return false;
    }
    size_t n = std::min<size_t>(text.Length(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.c_str(), n);
    out[n] = '\0';
    return true;
}

std::once_flag gProviderOnce;

}  // namespace

XMLStringRes::XMLStringRes(const char* path, bool multiByte) : mSelected(0), mMultiByte(multiByte)
{
    // The lookup is registered once per process, even when this file then fails to load. It reads
    // gXMLStringRes at each call, so it follows whichever table is installed.
    std::call_once(gProviderOnce, [] { PB_SetStringTableProc(&IndStringFromGlobalTable); });
    if (!path || !*path) {
        mLastError = "no string-table file";
        return;
    }
    // Read directly: a CPB_FileSpec would create a missing file.
    std::FILE* file = std::fopen(path, "rb");
    // Stays -1 when the open or the seek fails, so the test below covers those failures together
    // with empty and oversized files.
    long size = -1;
    if (file && std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (!file || size <= 0 || size > static_cast<long>(kMaxFileBytes) || std::fseek(file, 0, SEEK_SET) != 0) {
        if (file)
            std::fclose(file);
        mLastError = std::string("cannot read string-table file ") + path;
        return;
    }
    std::string text(static_cast<size_t>(size), '\0');
    size_t read = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    if (read != text.size()) {
        mLastError = std::string("cannot read string-table file ") + path;
        return;
    }

    CXML_Tree tree;
    if (!tree.ParseXML(text.data(), static_cast<unsigned>(text.size()), path,
                       CXML_Tree::kXML_KeepWhitespace)) {
        mLastError = std::string(path) + ": " + tree.GetLastError();
        return;
    }
    IXML_TreeNode* doc = tree.Root()->GetFirstChildNode();
    IXML_TreeNode* top = doc ? doc->GetFirstChildNode() : nullptr;
    // The first element below the document node decides; nodes of other types in front of it are
    // skipped.
    while (top && top->GetType() != IXML_TreeNode::kXML_Element)
        top = top->GetNextSiblingNode();
    if (!top || !IsElement(top, "StringTables")) {
        mLastError = std::string(path) + ": no StringTables element";
        return;
    }
    for (IXML_TreeNode* lang = top->GetFirstChildNode(); lang; lang = lang->GetNextSiblingNode()) {
        char* name = nullptr;
        // An entry of another name or without the attribute is skipped, not treated as an error;
        // tables and strings below follow the same rule.
        if (!IsElement(lang, "Language") || !lang->GetAttValue("name", &name))
            continue;
        Language language;
        language.name = name;
        for (IXML_TreeNode* table = lang->GetFirstChildNode(); table; table = table->GetNextSiblingNode()) {
            int major = 0;
            if (!IsElement(table, "Table") || !table->GetAttValue("id", &major))
                continue;
            for (IXML_TreeNode* s = table->GetFirstChildNode(); s; s = s->GetNextSiblingNode()) {
                int minor = 0;
                if (!IsElement(s, "String") || !s->GetAttValue("id", &minor))
                    continue;
                // A repeated (major, minor) pair within one language overwrites the earlier text,
                // even when the two stand in separate Table elements.
                language.strings[Key(major, minor)] = TextOf(s);
            }
        }
        mLanguages.push_back(std::move(language));
    }
    if (mLanguages.empty()) {
        mLastError = std::string(path) + ": no languages";
        return;
    }
    // The result can be ignored: without a language of that name mSelected keeps its initial 0,
    // the first language.
    SetLang("English");
}

XMLStringRes::~XMLStringRes()
{
    // Only the installed table clears the global, so destroying a second one leaves the current
    // table in place.
    if (gXMLStringRes == this)
        gXMLStringRes = nullptr;
}

// Names are compared exactly, case included; of two languages with the same name the first is
// found.
bool XMLStringRes::SetLang(const char* name)
{
    if (!name)
        return false;
    for (size_t i = 0; i < mLanguages.size(); ++i) {
        if (mLanguages[i].name == name) {
            mSelected = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool XMLStringRes::SetLang(int index)
{
    if (index < 0 || index >= static_cast<int>(mLanguages.size()))
        return false;
    mSelected = index;
    return true;
}

const char* XMLStringRes::getLangString() const
{
    return mLanguages.empty() ? "" : mLanguages[static_cast<size_t>(mSelected)].name.c_str();
}

bool XMLStringRes::Fetch(int major, int minor, BString& out, bool expandNewlines, bool expandTabs,
                         bool report)
{
    if (mLanguages.empty())
        return false;
    const Language& lang = mLanguages[static_cast<size_t>(mSelected)];
    auto it = lang.strings.find(Key(major, minor));
    if (it == lang.strings.end()) {
        out = "";
        if (report) {
            PB_CallAssert_("CXML_Tree/XMLStringRes", __LINE__);
            if (PB_LogStringErrors())
                ConsoleMessage("failed to get string (%d, %d)", major, minor);
        }
        return false;
    }
    // Expansion happens at each lookup and not while loading, because the flags belong to the
    // call; the stored text stays raw.
    out = Expand(it->second, expandNewlines, expandTabs).c_str();
    return true;
}

bool XMLStringRes::GetStringRes(int major, int minor, BString& out, bool expandNewlines, bool expandTabs)
{
    return Fetch(major, minor, out, expandNewlines, expandTabs, true);
}

bool XMLStringRes::GetStringResNoAssert(int major, int minor, BString& out, bool expandNewlines,
                                        bool expandTabs)
{
    return Fetch(major, minor, out, expandNewlines, expandTabs, false);
}

std::string XMLStringRes::DefaultFilePath()
{
    return RV_DataFolderFor(PB_AppFolder()) + "/3d/StringTables.xml";
}

BString XMLStringResGetLocStr(const int& major, const int& minor, const char* defaultText)
{
    BString text;
    // A string that is present but empty is returned as it is; the default is for a missing one.
    if (gXMLStringRes && gXMLStringRes->GetStringResNoAssert(major, minor, text, true, true)) {
        return text;
    }
    return BString(defaultText ? defaultText : "");
}
