// IXML_TreeNode: one node of an XML document tree: an element (name and attributes), a text
// run, or a document (an invisible container). A node owns its children, linked first child /
// next sibling; it borrows its parent. Attribute values are kept as text; numbers are written
// and read in the "C" format whatever the locale.
#pragma once

#include <string>
#include <utility>
#include <vector>

class IXML_TreeNode {
public:
    // Handler types of a node.
    // A raw node is markup written as it stands, such as a comment before the document element.
    enum : unsigned { kXML_Text = 1, kXML_Element = 2, kXML_Document = 3, kXML_RawText = 4 };
    // Index meaning "after the last child".
    static const unsigned kXML_AtEnd = 0xFFFFFFFFu;

    IXML_TreeNode(const char* text, unsigned length, unsigned kind);
    IXML_TreeNode(const IXML_TreeNode&) = delete;
    IXML_TreeNode& operator=(const IXML_TreeNode&) = delete;
    // Deletes the children; the node must already be unlinked (DestroyNode does both).
    virtual ~IXML_TreeNode();

    // Makes a node of `kind` from the first `length` bytes of `text` (automatic indentation and
    // line ends on) and inserts it under `parent` (this node when null) at child `index`
    // (kXML_AtEnd or past the end: last). `position`, when given, receives the new node's child
    // index. False for a null text, an unknown kind, or a parent that is a text node.
    virtual bool AddNode(IXML_TreeNode* parent, const char* text, unsigned length, unsigned kind,
                         unsigned* position, unsigned index);
    // Unlinks this node from its parent and deletes it with its children.
    virtual void DestroyNode();

    virtual IXML_TreeNode* GetFirstChildNode() const { return mFirstChild; }
    virtual IXML_TreeNode* GetNextSiblingNode() const { return mNextSibling; }
    // The last node of this node's sibling chain (itself when it is the last).
    virtual IXML_TreeNode* GetLastSiblingNode() const;
    virtual IXML_TreeNode* GetParentNode() const { return mParent; }
    // The child at `index`, or null.
    virtual IXML_TreeNode* GetChildNode(unsigned index) const;
    // The node after this one in document order, staying inside `top` (null: no limit); null at
    // the end. `level`, when given, is moved by the depth change of the step.
    virtual IXML_TreeNode* GetNextNode(IXML_TreeNode* top, unsigned* level) const;

    // An element's name, a text node's text (terminated).
    virtual const char* GetText() const { return mText.c_str(); }
    virtual unsigned GetType() const { return mKind; }

    // Set or add an attribute; false for a null name or value, or on a non-element.
    virtual bool SetAtt(const char* name, const char* value);
    virtual bool SetAtt(const char* name, int value);
    // A whole number is written as "%d"; any other as "%.5f" less trailing zeros (and the point).
    virtual bool SetAtt(const char* name, float value);
    // Adds an attribute without looking for one of the same name, for a parser whose names are
    // already unique within the element (a linear search per attribute makes a parse quadratic).
    // False as SetAtt.
    bool AppendAtt(const char* name, const char* value);
    // True when the attribute exists (and, for numbers, its whole text converts); the output is
    // untouched otherwise. The text form points at the node's own storage.
    virtual bool GetAttValue(const char* name, char** value);
    virtual bool GetAttValue(const char* name, int* value) const;
    virtual bool GetAttValue(const char* name, float* value) const;
    virtual bool RemoveAtt(const char* name);
    unsigned GetAttCount() const { return static_cast<unsigned>(mAttributes.size()); }
    const char* GetAttName(unsigned i) const;
    const char* GetAttText(unsigned i) const;

    virtual void SetIsParsed(unsigned char parsed) { mParsed = parsed; }
    virtual unsigned char GetIsParsed() const { return mParsed; }
    virtual void SetAutoTab(unsigned char on) { mAutoTab = on; }
    virtual unsigned char GetAutoTab() const { return mAutoTab; }
    virtual void SetAutoCR(unsigned char on) { mAutoCR = on; }
    virtual unsigned char GetAutoCR() const { return mAutoCR; }

    // Appends `child` (unlinked, owned from now on) as the last child.
    void AppendChild(IXML_TreeNode* child);
    // The same in constant time for a builder that keeps the last child: `last` is it, null when
    // there is none (any other node falls back to the walk along the children).
    void AppendChildAfter(IXML_TreeNode* child, IXML_TreeNode* last);
    // Appends this node and its children as XML to `out`, indented `depth` tabs where asked.
    // Any depth of nesting is written without recursion.
    void Write(std::string& out, int depth) const;

private:
    struct WriteFrame;
    // Writes the node's opening (or whole, when it has no children) and pushes it on `open` when
    // its children and close tag are still to come; true when pushed.
    bool WriteOpen(std::string& out, int depth, std::vector<WriteFrame>& open) const;
    void WriteClose(std::string& out, const WriteFrame& frame) const;

    std::string* FindAtt(const char* name);
    const std::string* FindAtt(const char* name) const;

    std::string mText;  // element name or text
    unsigned mKind;
    std::vector<std::pair<std::string, std::string>> mAttributes;  // in the order added
    IXML_TreeNode* mParent;                                        // borrows
    IXML_TreeNode* mFirstChild;                                    // owns the chain
    IXML_TreeNode* mNextSibling;                                   // owned by the parent
    unsigned char mParsed;
    unsigned char mAutoTab;
    unsigned char mAutoCR;
};
