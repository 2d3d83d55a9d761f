// XML helpers of the content library: sniffing an XML declaration, finding a named node and
// reading a whole file into a tree. Failures go to the assertion hook and answer false or null.
#pragma once

class CPB_FileSpec;
class CXML_Tree;
class IXML_TreeNode;

// Whether the file's first 256 bytes start with "<?xml" or "<?XML", spaces and other characters
// passed over.
bool IsAXMLFile(CPB_FileSpec& file);
// The first node named `name`: the node itself, then its later siblings and their subtrees, then
// its own children. Null when none.
IXML_TreeNode* CPB_FindNamedXMLNode(IXML_TreeNode* node, const char* name);
// The parsed document (white-space-only text dropped), owned by the caller; null when the file is
// missing, empty, not XML or does not parse. A path without ".xml" is sniffed first.
CXML_Tree* CPB_ReadXMLFile(const char* path);
