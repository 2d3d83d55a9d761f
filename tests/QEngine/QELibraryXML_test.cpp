/*
 * Checks how XML files are recognised, read into a tree and searched by element name. The tests
 * write small files into a temporary folder, or parse text held in memory, and compare the outcome
 * with tables of expected results. One test has the separate tool xmllint judge the same two
 * documents, and the reading test also counts open descriptors to catch a file left open.
 */
#include "QEngine/QELibraryXML.h"

#include "CXML_Tree/CXML_Tree.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Makes the parent folders as needed. Binary mode and the string's own length keep line breaks and
// NUL bytes as given, which the sniffing cases depend on.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The count includes the "." and ".." entries and the descriptor that opendir itself uses. These
// are the same on every call, so only the difference between two counts means anything. If the
// folder cannot be opened the result is 0.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

struct SniffCase {
    const char* name;
    std::string bytes;
    bool xml;
};

TEST(QELibraryXML, IsAXMLFileLooksForTheDeclarationInTheFirstBytes)
{
    // Spaces between the signature characters are accepted, but mixed case is not. The NUL case
    // passes its length of 6 explicitly; without it the string would end after "<?x" and the bytes
    // behind the NUL would not reach the file.
    const SniffCase cases[] = {
        {"lower case", "<?xml version=\"1.0\"?><a/>", true},
        {"upper case", "<?XML version=\"1.0\"?><a/>", true},
        {"spaced", "< ? x m l version=\"1.0\"?>", true},
        {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", true},
        {"mixed case", "<?Xml version=\"1.0\"?><a/>", false},
        {"empty", "", false},
        {"too few signature characters", "<a>hi</a>", false},
        {"declaration past 256 bytes", std::string(300, 'a') + "<?xml version=\"1.0\"?>", false},
        {"stops at a NUL", std::string("<?x\0ml", 6), false},
    };
    TempFolder folder;
    for (const SniffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/sniff.dat";
        WriteFile(path, c.bytes);
        CPB_FileSpec spec(path.c_str());
        EXPECT_EQ(IsAXMLFile(spec), c.xml);
    }
    // A file spec without a path must answer false.
    CPB_FileSpec nothing;
    EXPECT_FALSE(IsAXMLFile(nothing));
}

TEST(QELibraryXML, ReadXMLFileSniffsOnlyPathsWithoutXmlAndLeavesNoFileOpen)
{
    TempFolder folder;
    const std::string declared = "<?xml version=\"1.0\"?>\n<prefs><a x=\"1\"/>\n  </prefs>\n";
    const std::string bare = "<prefs><a x=\"1\"/></prefs>";  // parses, but has no declaration to sniff
    WriteFile(folder.Path() + "/declared.txt", declared);
    WriteFile(folder.Path() + "/plain.txt", "just some words\n");
    WriteFile(folder.Path() + "/bare.txt", bare);
    WriteFile(folder.Path() + "/library.xml/bare", bare);
    WriteFile(folder.Path() + "/empty.xml", "");
    WriteFile(folder.Path() + "/broken.xml", "<?xml version=\"1.0\"?><prefs><a></prefs>");

    // Counted before the first read and compared after the last, so a descriptor leaked by a
    // failed parse or a missing file shows up too.
    const int before = OpenDescriptors();
    // The same bare text is refused as bare.txt and parsed as library.xml/bare: ".xml" anywhere in
    // the path, even in a folder name, skips the sniffing. A broken or empty file fails even with
    // the extension.
    struct {
        const char* name;
        bool parsed;
    } const cases[] = {
        {"declared.txt", true}, {"plain.txt", false},  {"bare.txt", false},    {"library.xml/bare", true},
        {"empty.xml", false},   {"broken.xml", false}, {"missing.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/" + c.name;
        // The caller owns the returned tree, so it is held in a unique_ptr.
        std::unique_ptr<CXML_Tree> tree(CPB_ReadXMLFile(path.c_str()));
        EXPECT_EQ(tree != nullptr, c.parsed);
        if (tree) {
            // The document hangs under the root, named by its path, white-space text dropped.
            IXML_TreeNode* document = tree->Root()->GetFirstChildNode();
            ASSERT_NE(document, nullptr);
            EXPECT_STREQ(document->GetText(), path.c_str());
            IXML_TreeNode* prefs = CPB_FindNamedXMLNode(document, "prefs");
            ASSERT_NE(prefs, nullptr);
            ASSERT_NE(prefs->GetFirstChildNode(), nullptr);
            EXPECT_STREQ(prefs->GetFirstChildNode()->GetText(), "a");
            // The line break and spaces after the "a" element would be a sibling here if they were
            // kept.
            EXPECT_EQ(prefs->GetFirstChildNode()->GetNextSiblingNode(), nullptr);
        }
    }
    EXPECT_EQ(CPB_ReadXMLFile(nullptr), nullptr);
    EXPECT_EQ(OpenDescriptors(), before);
    // Reading a missing file does not make one.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/missing.xml"));
}

TEST(QELibraryXML, ReadXMLFileAgreesWithXmllint)
{
    if (!testtools::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint (Debian libxml2-utils) is not installed";
    TempFolder folder;
    const std::string good = folder.Path() + "/good.xml";
    const std::string bad = folder.Path() + "/bad.xml";
    WriteFile(good,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LibraryPreferences curFolder=\"0\">"
              "<ContentFolder folder=\"/a\" index=\"0\"/></LibraryPreferences>\n");
    WriteFile(bad, "<?xml version=\"1.0\"?>\n<LibraryPreferences><ContentFolder></LibraryPreferences>\n");
    EXPECT_EQ(testtools::RunTool({"xmllint", "--noout", good}).status, 0);
    // Confirms that the second document really is malformed, so that the null result below is the
    // right answer for it.
    EXPECT_NE(testtools::RunTool({"xmllint", "--noout", bad}).status, 0);
    std::unique_ptr<CXML_Tree> read(CPB_ReadXMLFile(good.c_str()));
    EXPECT_NE(read, nullptr);
    EXPECT_EQ(CPB_ReadXMLFile(bad.c_str()), nullptr);
}

TEST(QELibraryXML, FindNamedNodeSearchesLaterSiblingsBeforeChildren)
{
    CXML_Tree tree;
    const char text[] = "<top><P><X id=\"q\"/></P><R/><X id=\"r\"><X id=\"deep\"/></X></top>";
    // The size leaves out the array's closing NUL, which is not part of the document.
    ASSERT_TRUE(tree.ParseXML(text, sizeof text - 1, "doc", CXML_Tree::kXML_DropWhitespaceText));
    IXML_TreeNode* top = CPB_FindNamedXMLNode(tree.Root(), "top");
    ASSERT_NE(top, nullptr);

    // Among the children of "top" the search passes P and R and takes the X with id "r". A plain
    // document-order walk would have met "q" inside P first.
    IXML_TreeNode* found = CPB_FindNamedXMLNode(top, "X");
    ASSERT_NE(found, nullptr);
    char* id = nullptr;
    ASSERT_TRUE(found->GetAttValue("id", &id));
    EXPECT_STREQ(id, "r");

    // From P, its later siblings come before its own child.
    IXML_TreeNode* p = top->GetFirstChildNode();
    ASSERT_STREQ(p->GetText(), "P");
    found = CPB_FindNamedXMLNode(p, "X");
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->GetAttValue("id", &id));
    EXPECT_STREQ(id, "r");
    // Only P's subtree when searching from its child list.
    found = CPB_FindNamedXMLNode(p->GetFirstChildNode(), "X");
    ASSERT_TRUE(found && found->GetAttValue("id", &id));
    EXPECT_STREQ(id, "q");

    EXPECT_EQ(CPB_FindNamedXMLNode(top, "x"), nullptr);  // names compare byte for byte
    EXPECT_EQ(CPB_FindNamedXMLNode(top, "missing"), nullptr);
    EXPECT_EQ(CPB_FindNamedXMLNode(nullptr, "X"), nullptr);
}

}  // namespace
