/*
 * Implements the tree on singly linked child chains: inserting, unlinking, walking in document
 * order, handling attributes and writing XML. Deleting and writing both avoid recursion, the first
 * by splicing child chains together, the second with a vector of WriteFrame entries. Write drives
 * the output: WriteOpen emits a node and pushes a frame when children follow, and WriteClose emits
 * the close tag once that frame has no child left. Numeric attributes are converted to and from
 * text with to_chars and from_chars, which ignore the locale.
 */
#include "CXML_Tree/IXML_TreeNode.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Strips white space at both ends only: " 1 2\n" gives "1 2", and a string of nothing but white
// space gives an empty one.
std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Expects plain text: an entity already in it is escaped again, so "&lt;" comes out as "&amp;lt;".
// Quotes matter only in attributes, which WriteOpen encloses in double quotes.
void Escape(std::string& out, const std::string& text, bool attribute)
{
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out += c;
        }
    }
}

void Indent(std::string& out, int depth)
{
    out.append(static_cast<size_t>(depth), '\t');
}

}  // namespace

// Copies exactly `length` bytes, so a non-null text must have that many readable; a null text
// gives an empty string whatever the length.
IXML_TreeNode::IXML_TreeNode(const char* text, unsigned length, unsigned kind)
    : mText(text ? std::string(text, length) : std::string()),
      mKind(kind),
      mParent(nullptr),
      mFirstChild(nullptr),
      mNextSibling(nullptr),
      mParsed(0),
      mAutoTab(1),
      mAutoCR(1)
{}

IXML_TreeNode::~IXML_TreeNode()
{
    // Without recursion, so that any depth of nesting is freed: each node's children are spliced
    // in front of the pending chain before the node itself is deleted childless.
    IXML_TreeNode* pending = mFirstChild;
    mFirstChild = nullptr;
    // With children A (holding A1, A2) and B, A2 is linked to B, the chain becomes A1, A2, B, and
    // A is deleted with no children, so its own destructor has nothing to loop over. Each child
    // chain is walked once for its end, which keeps the total cost linear.
    while (pending) {
        IXML_TreeNode* node = pending;
        pending = node->mNextSibling;
        if (node->mFirstChild) {
            node->mFirstChild->GetLastSiblingNode()->mNextSibling = pending;
            pending = node->mFirstChild;
            node->mFirstChild = nullptr;
        }
        node->mParent = nullptr;
        node->mNextSibling = nullptr;
        delete node;
    }
}

bool IXML_TreeNode::AddNode(IXML_TreeNode* parent, const char* text, unsigned length, unsigned kind,
                            unsigned* position, unsigned index)
{
    IXML_TreeNode* under = parent ? parent : this;
    // A document kind is refused too; document nodes are attached through AppendChild.
    if (!text || (kind != kXML_Text && kind != kXML_Element && kind != kXML_RawText) ||
        under->mKind == kXML_Text || under->mKind == kXML_RawText) {
        return false;
    }
    // Stops at a terminator, so a length of 10 for "abc" stores 3 bytes.
    size_t n = strnlen(text, length);
    IXML_TreeNode* node = new IXML_TreeNode(text, static_cast<unsigned>(n), kind);
    node->mParent = under;
    // Points at the pointer to change, so inserting first, in the middle or last is the same step.
    // With three children, index 1 stops after the first child, while kXML_AtEnd runs to the end
    // and reports position 3.
    IXML_TreeNode** link = &under->mFirstChild;
    unsigned at = 0;
    while (*link && at < index) {
        link = &(*link)->mNextSibling;
        ++at;
    }
    node->mNextSibling = *link;
    *link = node;
    if (position)
        *position = at;
    return true;
}

// The node must have been allocated with new, and no pointer to it or its descendants may be used
// afterwards. Its siblings stay linked to each other.
void IXML_TreeNode::DestroyNode()
{
    if (mParent) {
        IXML_TreeNode** link = &mParent->mFirstChild;
        while (*link && *link != this)
            link = &(*link)->mNextSibling;
        if (*link)
            *link = mNextSibling;
        mParent = nullptr;
        mNextSibling = nullptr;
    }
    delete this;
}

IXML_TreeNode* IXML_TreeNode::GetLastSiblingNode() const
{
    const IXML_TreeNode* node = this;
    while (node->mNextSibling)
        node = node->mNextSibling;
    return const_cast<IXML_TreeNode*>(node);
}

// Walks from the first child on each call, so visiting many children is cheaper through
// GetNextSiblingNode.
IXML_TreeNode* IXML_TreeNode::GetChildNode(unsigned index) const
{
    IXML_TreeNode* child = mFirstChild;
    for (unsigned i = 0; child && i < index; ++i)
        child = child->mNextSibling;
    return child;
}

// Goes to the first child if there is one, otherwise climbs until a node has a next sibling. For T
// with children A (holding A1) and B the order is T, A, A1, B, and the level goes up by 1, up by
// 1, then down by 1.
IXML_TreeNode* IXML_TreeNode::GetNextNode(IXML_TreeNode* top, unsigned* level) const
{
    if (mFirstChild) {
        if (level)
            ++*level;
        return mFirstChild;
    }
    const IXML_TreeNode* node = this;
    // The test against `top` comes before its sibling is looked at, which keeps the walk from
    // leaving the subtree.
    while (node && node != top) {
        if (node->mNextSibling)
            return node->mNextSibling;
        node = node->mParent;
        if (level && *level > 0)
            --*level;
    }
    return nullptr;
}

// Names compare case-sensitively and the first match wins. The name must not be null; the callers
// check that beforehand.
std::string* IXML_TreeNode::FindAtt(const char* name)
{
    for (auto& att : mAttributes) {
        if (att.first == name)
            return &att.second;
    }
    return nullptr;
}

const std::string* IXML_TreeNode::FindAtt(const char* name) const
{
    return const_cast<IXML_TreeNode*>(this)->FindAtt(name);
}

bool IXML_TreeNode::SetAtt(const char* name, const char* value)
{
    if (!name || !*name || !value || mKind != kXML_Element)
        return false;
    // An existing attribute keeps its place in the written order; a new one goes last.
    if (std::string* existing = FindAtt(name)) {
        *existing = value;
    } else {
        mAttributes.emplace_back(name, value);
    }
    return true;
}

bool IXML_TreeNode::AppendAtt(const char* name, const char* value)
{
    if (!name || !*name || !value || mKind != kXML_Element)
        return false;
    mAttributes.emplace_back(name, value);
    return true;
}

bool IXML_TreeNode::SetAtt(const char* name, int value)
{
    // The longest 32-bit value, "-2147483648", takes 11 characters. The last byte is held back
    // because to_chars writes no terminator.
    char text[16];
    auto r = std::to_chars(text, text + sizeof text - 1, value);
    *r.ptr = '\0';
    return SetAtt(name, text);
}

bool IXML_TreeNode::SetAtt(const char* name, float value)
{
    // 2147483520 is the largest float below 2^31, so the cast to int cannot overflow under this
    // limit. Larger whole numbers take the fixed format below and lose their zeros there.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 2147483520.0f) {
        return SetAtt(name, static_cast<int>(value));
    }
    // The largest float has 39 digits before the point; with sign, point and 5 decimals that makes
    // 46 characters.
    char text[64];
    auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 5);
    *r.ptr = '\0';
    // 0.25 becomes "0.25000" and then "0.25"; 0.000001 becomes "0.00000", then "0." and finally
    // "0". The point stops the loop, so zeros of the whole part survive. Infinity and NaN have no
    // point and are left as they are.
    if (std::strchr(text, '.')) {
        char* end = r.ptr;
        while (end[-1] == '0')
            *--end = '\0';
        if (end[-1] == '.')
            end[-1] = '\0';
    }
    return SetAtt(name, text);
}

// The pointer is good only until the node's attributes are changed, since adding or removing one
// can move the strings.
bool IXML_TreeNode::GetAttValue(const char* name, char** value)
{
    std::string* text = name ? FindAtt(name) : nullptr;
    if (!text || !value)
        return false;
    *value = text->data();
    return true;
}

bool IXML_TreeNode::GetAttValue(const char* name, int* value) const
{
    const std::string* text = name ? FindAtt(name) : nullptr;
    if (!text || !value)
        return false;
    std::string t = Trimmed(*text);
    // from_chars takes a minus sign but no plus, so a leading plus is skipped: "+5" gives 5. A
    // lone "+" is kept and fails to convert.
    const char* begin = t.c_str() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
    int parsed = 0;
    auto r = std::from_chars(begin, t.c_str() + t.size(), parsed);
    // The conversion must use up the whole text: "12px" and "1.5" are refused, and so is a number
    // too large for an int.
    if (r.ec != std::errc() || r.ptr != t.c_str() + t.size() || t.empty())
        return false;
    *value = parsed;
    return true;
}

bool IXML_TreeNode::GetAttValue(const char* name, float* value) const
{
    const std::string* text = name ? FindAtt(name) : nullptr;
    if (!text || !value)
        return false;
    std::string t = Trimmed(*text);
    const char* begin = t.c_str() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
    float parsed = 0;
    auto r = std::from_chars(begin, t.c_str() + t.size(), parsed);
    // Unlike the int form this accepts fractions and exponents, so "1.5e2" gives 150, but "1,5" is
    // refused because only a point separates decimals.
    if (r.ec != std::errc() || r.ptr != t.c_str() + t.size() || t.empty())
        return false;
    *value = parsed;
    return true;
}

bool IXML_TreeNode::RemoveAtt(const char* name)
{
    if (!name)
        return false;
    // Removes only the first match, and returns at once because erase invalidates the iterator.
    for (auto it = mAttributes.begin(); it != mAttributes.end(); ++it) {
        if (it->first == name) {
            mAttributes.erase(it);
            return true;
        }
    }
    return false;
}

const char* IXML_TreeNode::GetAttName(unsigned i) const
{
    // The returned pointer lasts only until the attributes change; an index past the end gives
    // null.
    return i < mAttributes.size() ? mAttributes[i].first.c_str() : nullptr;
}

const char* IXML_TreeNode::GetAttText(unsigned i) const
{
    return i < mAttributes.size() ? mAttributes[i].second.c_str() : nullptr;
}

void IXML_TreeNode::AppendChild(IXML_TreeNode* child)
{
    if (!child)
        return;
    // The child must not still hang under another parent: that chain is not updated here, and two
    // parents would then delete the same node.
    child->mParent = this;
    child->mNextSibling = nullptr;
    IXML_TreeNode** link = &mFirstChild;
    while (*link)
        link = &(*link)->mNextSibling;
    *link = child;
}

void IXML_TreeNode::AppendChildAfter(IXML_TreeNode* child, IXML_TreeNode* last)
{
    // Accepts `last` only if it is a child of this node with no sibling after it, or null while
    // there are no children. Otherwise linking directly would cut off or misplace nodes, so
    // AppendChild finds the real end.
    const bool isLast = last ? last->mParent == this && !last->mNextSibling : !mFirstChild;
    if (!child || !isLast) {
        AppendChild(child);
        return;
    }
    child->mParent = this;
    child->mNextSibling = nullptr;
    (last ? last->mNextSibling : mFirstChild) = child;
}

// Writing walks the tree with an explicit stack of open nodes, so depth costs heap, not stack.
struct IXML_TreeNode::WriteFrame {
    const IXML_TreeNode* node;
    int depth;                  // indentation of the node's own tags
    int childDepth;             // indentation handed to its children
    bool onlyText;              // children are all text: written inline, the close tag not indented
    const IXML_TreeNode* next;  // next child to write
};

bool IXML_TreeNode::WriteOpen(std::string& out, int depth, std::vector<WriteFrame>& open) const
{
    if (mKind == kXML_Text) {
        Escape(out, mText, false);
        return false;
    }
    if (mKind == kXML_RawText) {
        // Not escaped, so the text must already be well-formed markup.
        out += mText;
        return false;
    }
    if (mKind == kXML_Document) {
        // A document writes no tags of its own, so its children keep the same depth.
        open.push_back({this, depth, depth, false, mFirstChild});
        return true;
    }
    if (mAutoTab)
        Indent(out, depth);
    out += '<';
    out += mText;
    for (const auto& att : mAttributes) {
        out += ' ';
        out += att.first;
        out += "=\"";
        Escape(out, att.second, true);
        out += '"';
    }
    if (!mFirstChild) {
        out += "/>";
        if (mAutoCR)
            out += '\n';
        return false;
    }
    // Line breaks or tabs added around text would become part of the content, so an element
    // holding only text is written on one line, as in <a>x</a>. A single child of another kind,
    // raw text included, switches to the layout with separate lines.
    bool onlyText = true;
    for (const IXML_TreeNode* c = mFirstChild; c; c = c->mNextSibling) {
        if (c->mKind != kXML_Text)
            onlyText = false;
    }
    out += '>';
    if (!onlyText && mAutoCR)
        out += '\n';
    open.push_back({this, depth, onlyText ? 0 : depth + 1, onlyText, mFirstChild});
    return true;
}

void IXML_TreeNode::WriteClose(std::string& out, const WriteFrame& frame) const
{
    if (mKind == kXML_Document)
        return;
    if (!frame.onlyText && mAutoTab)
        Indent(out, frame.depth);
    out += "</";
    out += mText;
    out += '>';
    // Applies to elements with only text as well, so the next sibling starts on a new line.
    if (mAutoCR)
        out += '\n';
}

void IXML_TreeNode::Write(std::string& out, int depth) const
{
    std::vector<WriteFrame> open;
    // A text, a raw node or an element without children is complete after this call; the stack
    // stays empty and the loop does not run.
    WriteOpen(out, depth, open);
    while (!open.empty()) {
        WriteFrame& top = open.back();
        if (const IXML_TreeNode* child = top.next) {
            // Advanced before the child is opened, so that the walk continues with the next
            // sibling when this frame is on top again.
            top.next = child->mNextSibling;
            const int childDepth = top.childDepth;
            child->WriteOpen(out, childDepth, open);  // may grow the stack: `top` is not used after
        } else {
            // Copied because pop_back destroys the frame that WriteClose still needs.
            const WriteFrame done = top;
            open.pop_back();
            done.node->WriteClose(out, done);
        }
    }
}
