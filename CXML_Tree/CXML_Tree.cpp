/*
 * Builds node trees from XML text with Expat and writes them back as UTF-8. During a parse the
 * Expat callbacks share one ParseState: a start tag pushes the open element, an end tag pops it,
 * and character data gathers in a buffer that becomes a text node at the next tag. The finished
 * document node is hung under the root only after the whole parse has succeeded, so a failed parse
 * leaves the tree as it was. Saving builds the complete text in memory before the file is opened.
 */
#include "CXML_Tree/CXML_Tree.h"

#include "PlatformBasics/PB_Core/PB_File.h"

#include <climits>
#include <cstring>
#include <expat.h>
#include <string>
#include <vector>

namespace {

// Parser state: the open elements (innermost last) and the text run not yet stored.
struct ParseState {
    std::vector<IXML_TreeNode*> open;  // borrows; open[0] is the document node
    // borrows: the last child of each open element, null before the first, so appending costs
    // no walk along many siblings
    std::vector<IXML_TreeNode*> last;
    // Expat may deliver one run of text in several calls, so the pieces are joined here until a
    // tag ends the run.
    std::string text;
    bool dropWhitespace;
    XML_Parser parser;
    bool tooDeep = false;
};

bool OnlyWhitespace(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Relies on open and last having the same length: their back entries describe the same element.
void Append(ParseState& state, IXML_TreeNode* node)
{
    state.open.back()->AppendChildAfter(node, state.last.back());
    state.last.back() = node;
}

void FlushText(ParseState& state)
{
    if (state.text.empty())
        return;
    if (!(state.dropWhitespace && OnlyWhitespace(state.text))) {
        IXML_TreeNode* node = new IXML_TreeNode(state.text.data(), static_cast<unsigned>(state.text.size()),
                                                IXML_TreeNode::kXML_Text);
        node->SetAutoTab(0);
        node->SetAutoCR(0);
        Append(state, node);
    }
    // Cleared even when the run was dropped, or its white space would be put in front of the next
    // run.
    state.text.clear();
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts)
{
    ParseState& state = *static_cast<ParseState*>(data);
    // Text before this tag belongs to the enclosing element as an earlier sibling, so it is stored
    // before the new element is pushed.
    FlushText(state);
    // The document node counts in open: with 1024 elements open the size is 1025, so the element
    // at depth 1024 is accepted and the one at 1025 refused.
    if (state.open.size() > CXML_Tree::kMaxDepth) {
        state.tooDeep = true;
        XML_StopParser(state.parser, XML_FALSE);
        return;
    }
    IXML_TreeNode* node =
        new IXML_TreeNode(name, static_cast<unsigned>(std::strlen(name)), IXML_TreeNode::kXML_Element);
    // A parsed document keeps its own layout: its white space is text.
    node->SetAutoTab(0);
    node->SetAutoCR(0);
    // Expat refuses a repeated attribute name, so no lookup is needed.
    for (int i = 0; atts[i] && atts[i + 1]; i += 2)
        node->AppendAtt(atts[i], atts[i + 1]);
    Append(state, node);
    state.open.push_back(node);
    state.last.push_back(nullptr);
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    ParseState& state = *static_cast<ParseState*>(data);
    FlushText(state);
    // The document node at index 0 is never popped, so the back entries used by Append stay valid.
    if (state.open.size() > 1) {
        state.open.pop_back();
        state.last.pop_back();
    }
}

void XMLCALL OnText(void* data, const XML_Char* s, int len)
{
    ParseState& state = *static_cast<ParseState*>(data);
    if (len > 0)
        state.text.append(s, static_cast<size_t>(len));
}

}  // namespace

CXML_Tree::CXML_Tree() : mRoot(new IXML_TreeNode("rootOfAllTrees", 14, IXML_TreeNode::kXML_Document)) {}

CXML_Tree::~CXML_Tree()
{
    delete mRoot;
}

bool CXML_Tree::ParseXML(const char* text, unsigned length, const char* name, unsigned mode)
{
    mLastError.clear();
    // XML_Parse takes the length as an int, hence the upper limit.
    if (!text || length > INT_MAX) {
        mLastError = "no XML text";
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        mLastError = "out of memory";
        return false;
    }
    const char* docName = name ? name : "";
    IXML_TreeNode* doc =
        new IXML_TreeNode(docName, static_cast<unsigned>(std::strlen(docName)), IXML_TreeNode::kXML_Document);
    // One document node and one null last child, so both stacks start at the same length.
    ParseState state{{doc}, {nullptr}, std::string(), mode == kXML_DropWhitespaceText, parser};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser, &OnText);
    // The final 1 marks this as the whole input, so an element left open at the end is an error.
    bool ok = XML_Parse(parser, text, static_cast<int>(length), 1) == XML_STATUS_OK;
    if (!ok) {
        // The message and the line come from the parser, so both are read before XML_ParserFree.
        const std::string what = state.tooDeep ? "elements nested deeper than " + std::to_string(kMaxDepth)
                                               : std::string(XML_ErrorString(XML_GetErrorCode(parser)));
        mLastError = what + " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
        delete doc;
    } else {
        FlushText(state);
        mRoot->AppendChild(doc);
    }
    XML_ParserFree(parser);
    return ok;
}

bool CXML_Tree::ToText(IXML_TreeNode* from, std::string& out)
{
    out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    size_t header = out.size();
    if (from)
        from->Write(out, 0);
    // False when nothing follows the declaration, as for a null node or a document without
    // children.
    return out.size() > header;
}

bool CXML_Tree::Save(CPB_FileSpec* file, IXML_TreeNode* from, unsigned mode)
{
    if (!file || mode != 0)
        return false;
    std::string text;
    // Built before the file is opened, so an empty tree returns without touching an existing file.
    if (!ToText(from ? from : mRoot, text))
        return false;
    CPB_File out(file);
    if (!out.Open(CPB_File::kWriteCreate))
        return false;
    bool written =
        text.size() <= UINT_MAX && out.Write(text.data(), static_cast<unsigned>(text.size()), nullptr);
    // Close stands first so that it runs even after a failed write, and its own failure also makes
    // the save fail.
    return out.Close() && written;
}
