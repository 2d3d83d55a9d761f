// CXML_Tree: an XML document tree under one invisible root node ("rootOfAllTrees"). Owns the
// root and so every node. Parsing (Expat) hangs each parsed document under the root as a
// document node; saving writes a node and its children as UTF-8 XML.
#pragma once

#include "CXML_Tree/IXML_TreeNode.h"

#include <cstddef>

class CPB_FileSpec;

class CXML_Tree {
public:
    // Parse modes.
    enum : unsigned { kXML_KeepWhitespace = 0, kXML_DropWhitespaceText = 1 };
    // Deepest element nesting a parse accepts; deeper documents are refused with an error rather
    // than built (the engine's files nest a few levels; hostile ones nest by the hundred thousand).
    static constexpr size_t kMaxDepth = 1024;

    CXML_Tree();
    CXML_Tree(const CXML_Tree&) = delete;
    CXML_Tree& operator=(const CXML_Tree&) = delete;
    virtual ~CXML_Tree();

    virtual bool IsValid() const { return mRoot != nullptr; }
    virtual IXML_TreeNode* Root() const { return mRoot; }

    // Parses `length` bytes of XML into a new document node named `name` (empty when null) under
    // the root, elements, attributes and text in document order. With kXML_DropWhitespaceText,
    // text runs of only spaces, tabs and line ends are dropped. On a parse error nothing is added
    // and the error, with its line, is kept for GetLastError; false. Elements nested deeper
    // than kMaxDepth are such an error.
    virtual bool ParseXML(const char* text, unsigned length, const char* name, unsigned mode);
    // Writes `from` (the root when null) and its children into the file, created or replaced,
    // after an XML declaration. Mode 0 is the plain writer (the only one). False when the file
    // cannot be written or nothing would be written.
    virtual bool Save(CPB_FileSpec* file, IXML_TreeNode* from, unsigned mode);
    // The text Save would write.
    static bool ToText(IXML_TreeNode* from, std::string& out);

    const char* GetLastError() const { return mLastError.c_str(); }

private:
    IXML_TreeNode* mRoot;  // owns
    std::string mLastError;
};
