/*
 * Exercises tree nodes directly: inserting and removing children, appending after a hinted
 * sibling, setting and converting attributes, and writing nodes out as text. The child order is
 * checked by walking the sibling links and joining the one-letter names into a string, so a broken
 * link shows as a missing or misplaced letter. Some nodes are made through a tree's root with
 * AddNode, others with new and then appended. The last two tests cover very deep trees and raw
 * nodes, whose text skips the escaping.
 */
#include "CXML_Tree/IXML_TreeNode.h"

#include "CXML_Tree/CXML_Tree.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(IXML_TreeNode, AddNodeInsertsAtTheIndex)
{
    CXML_Tree tree;
    IXML_TreeNode* root = tree.Root();
    // A value that no insert here would report, so the checks below prove that AddNode wrote the
    // index.
    unsigned at = 99;
    ASSERT_TRUE(root->AddNode(nullptr, "b", 1, IXML_TreeNode::kXML_Element, &at, IXML_TreeNode::kXML_AtEnd));
    EXPECT_EQ(at, 0u);
    // The length of 1 cuts "dXX" to "d". Index 7 lies past the end, so the node is appended and
    // its real place, 1, is reported.
    ASSERT_TRUE(root->AddNode(root, "dXX", 1, IXML_TreeNode::kXML_Element, &at, 7));
    EXPECT_EQ(at, 1u);
    ASSERT_TRUE(root->AddNode(root, "a", 1, IXML_TreeNode::kXML_Element, &at, 0));
    // With a, b and d in place, index 2 puts c before d and gives abcd.
    ASSERT_TRUE(root->AddNode(root, "c", 1, IXML_TreeNode::kXML_Element, &at, 2));
    std::string order;
    for (IXML_TreeNode* n = root->GetFirstChildNode(); n; n = n->GetNextSiblingNode())
        order += n->GetText();
    EXPECT_EQ(order, "abcd");
    IXML_TreeNode* a = root->GetFirstChildNode();
    EXPECT_STREQ(a->GetLastSiblingNode()->GetText(), "d");
    EXPECT_TRUE(a->GetAutoTab());
    EXPECT_TRUE(a->GetAutoCR());
    EXPECT_EQ(a->GetParentNode(), root);

    ASSERT_TRUE(root->AddNode(a, "hello", 5, IXML_TreeNode::kXML_Text, nullptr, IXML_TreeNode::kXML_AtEnd));
    IXML_TreeNode* text = a->GetFirstChildNode();
    // Three refusals: a parent that is a text node, a node type that doesn't exist, and a null
    // text.
    EXPECT_FALSE(root->AddNode(text, "x", 1, IXML_TreeNode::kXML_Element, nullptr, 0));
    EXPECT_FALSE(root->AddNode(a, "x", 1, 9, nullptr, 0));
    EXPECT_FALSE(root->AddNode(a, nullptr, 1, IXML_TreeNode::kXML_Element, nullptr, 0));

    // Removes b from the middle; the walk after it shows that a is linked to c again. Destroying a
    // further down does the same for the first child.
    root->GetChildNode(1)->DestroyNode();
    order.clear();
    for (IXML_TreeNode* n = root->GetFirstChildNode(); n; n = n->GetNextSiblingNode())
        order += n->GetText();
    EXPECT_EQ(order, "acd");
    a->DestroyNode();
    EXPECT_STREQ(root->GetFirstChildNode()->GetText(), "c");
}

// A wrong `last` (null while children exist, an inner child, another parent's child) still
// appends at the end.
TEST(IXML_TreeNode, AppendChildAfterTheLastOrWalksThere)
{
    IXML_TreeNode parent("p", 1, IXML_TreeNode::kXML_Element);
    IXML_TreeNode other("o", 1, IXML_TreeNode::kXML_Element);
    IXML_TreeNode* stranger = new IXML_TreeNode("s", 1, IXML_TreeNode::kXML_Element);
    other.AppendChild(stranger);
    IXML_TreeNode* a = new IXML_TreeNode("a", 1, IXML_TreeNode::kXML_Element);
    parent.AppendChildAfter(a, nullptr);
    IXML_TreeNode* b = new IXML_TreeNode("b", 1, IXML_TreeNode::kXML_Element);
    parent.AppendChildAfter(b, a);
    struct Row {
        const char* name;
        // The hint passed as the last child. It is only a shortcut: when it is right, the append
        // needs no walk, and when it is wrong, the order still has to come out the same.
        IXML_TreeNode* last;
    } rows[] = {{"c", nullptr}, {"d", a}, {"e", stranger}};
    for (const Row& r : rows)
        parent.AppendChildAfter(new IXML_TreeNode(r.name, 1, IXML_TreeNode::kXML_Element), r.last);
    std::string order;
    for (IXML_TreeNode* n = parent.GetFirstChildNode(); n; n = n->GetNextSiblingNode()) {
        order += n->GetText();
        EXPECT_EQ(n->GetParentNode(), &parent) << n->GetText();
    }
    EXPECT_EQ(order, "abcde");
    // Trusting the wrong hint would have hung "e" behind stranger in the other parent's list, so
    // that list has to be unchanged.
    EXPECT_EQ(other.GetFirstChildNode(), stranger);
    EXPECT_EQ(stranger->GetNextSiblingNode(), nullptr);
    // A null child is ignored: e is still the fifth child and no sixth has appeared.
    parent.AppendChildAfter(nullptr, b);
    EXPECT_STREQ(parent.GetChildNode(4)->GetText(), "e");
    EXPECT_EQ(parent.GetChildNode(5), nullptr);
}

TEST(IXML_TreeNode, AttributesSetReplaceAndConvert)
{
    IXML_TreeNode node("job", 3, IXML_TreeNode::kXML_Element);
    EXPECT_TRUE(node.SetAtt("name", "first"));
    EXPECT_TRUE(node.SetAtt("name", "second"));
    // Setting a name again replaces its value and adds no second attribute.
    EXPECT_EQ(node.GetAttCount(), 1u);
    char* text = nullptr;
    ASSERT_TRUE(node.GetAttValue("name", &text));
    EXPECT_STREQ(text, "second");

    EXPECT_TRUE(node.SetAtt("count", -42));
    int count = 0;
    ASSERT_TRUE(node.GetAttValue("count", &count));
    EXPECT_EQ(count, -42);

    struct Case {
        float value;
        const char* text;
    };
    // Numbers are rounded to five decimals and trailing zeros are dropped: 0.123456 becomes
    // 0.12346 and 3.0 becomes 3. The last case rounds to zero but keeps its sign.
    const Case cases[] = {{3.0f, "3"},     {-2.0f, "-2"},          {0.5f, "0.5"},
                          {1.25f, "1.25"}, {0.123456f, "0.12346"}, {-0.000001f, "-0"}};
    // The locale does not change the written or read numbers.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        ASSERT_TRUE(node.SetAtt("f", c.value));
        char* written = nullptr;
        node.GetAttValue("f", &written);
        EXPECT_STREQ(written, c.text) << c.value;
    }
    // The locale belongs to the whole process, so it is set back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    node.SetAtt("f", 0.5f);
    float f = 0;
    ASSERT_TRUE(node.GetAttValue("f", &f));
    EXPECT_FLOAT_EQ(f, 0.5f);

    // A missing attribute and a text that is no number both return false and leave the caller's
    // variable alone, so a default set beforehand survives.
    int untouched = 7;
    float funtouched = 7;
    EXPECT_FALSE(node.GetAttValue("missing", &untouched));
    EXPECT_FALSE(node.GetAttValue("name", &untouched));
    EXPECT_FALSE(node.GetAttValue("name", &funtouched));
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(funtouched, 7);
    EXPECT_TRUE(node.RemoveAtt("name"));
    EXPECT_FALSE(node.GetAttValue("name", &text));

    IXML_TreeNode textNode("t", 1, IXML_TreeNode::kXML_Text);
    EXPECT_FALSE(textNode.SetAtt("a", "b"));
}

}  // namespace

// Trees built in code have no depth limit: writing and freeing one 300,000 levels deep must not
// recurse (the stack would overflow long before).
TEST(IXML_TreeNode, DeepTreesWriteAndFreeWithoutRecursion)
{
    const size_t depth = 300000;
    IXML_TreeNode* top = new IXML_TreeNode("d", 1, IXML_TreeNode::kXML_Element);
    IXML_TreeNode* node = top;
    // Starts at 1 because top is already the first level. Each child is appended to the node made
    // just before, which has no children yet, so no append has siblings to walk.
    for (size_t i = 1; i < depth; ++i) {
        IXML_TreeNode* child = new IXML_TreeNode("d", 1, IXML_TreeNode::kXML_Element);
        // Line ends and tabs are switched off on every node so that the text can be compared as
        // one run. With a tab for each level, the indentation of the start tags alone would come
        // to about 45 billion characters.
        child->SetAutoTab(0);
        child->SetAutoCR(0);
        node->AppendChild(child);
        node = child;
    }
    node->AppendChild(new IXML_TreeNode("t", 1, IXML_TreeNode::kXML_Text));
    top->SetAutoTab(0);
    top->SetAutoCR(0);
    std::string out;
    top->Write(out, 0);
    const std::string expected = [&] {
        std::string e;
        for (size_t i = 0; i < depth; ++i)
            e += "<d>";
        e += "t";
        for (size_t i = 0; i < depth; ++i)
            e += "</d>";
        return e;
    }();
    EXPECT_EQ(out.size(), expected.size());
    // Compared as a plain truth value, since a failing EXPECT_EQ would print both texts, each of
    // 300,000 * 7 + 1 = 2,100,001 characters.
    EXPECT_TRUE(out == expected);
    top->DestroyNode();
}

TEST(IXML_TreeNode, RawNodesAreWrittenAsTheyStandAndHoldNothing)
{
    CXML_Tree tree;
    IXML_TreeNode* top = tree.Root();
    // The markup, the ampersand and the carriage return are all things that escaping or line
    // handling could change, so finding them unchanged shows that the node is written raw.
    const std::string comment = "<!-- made by a test & kept -->\r\n";
    unsigned at = 0;
    ASSERT_TRUE(top->AddNode(top, comment.c_str(), static_cast<unsigned>(comment.size()),
                             IXML_TreeNode::kXML_RawText, &at, IXML_TreeNode::kXML_AtEnd));
    IXML_TreeNode* raw = top->GetChildNode(at);
    EXPECT_FALSE(raw->AddNode(raw, "x", 1, IXML_TreeNode::kXML_Element, nullptr, IXML_TreeNode::kXML_AtEnd));
    ASSERT_TRUE(top->AddNode(top, "doc", 3, IXML_TreeNode::kXML_Element, nullptr, IXML_TreeNode::kXML_AtEnd));
    std::string text;
    ASSERT_TRUE(CXML_Tree::ToText(top, text));
    // The element has to follow directly, which also shows that nothing is put between the raw
    // text's own line end and the next tag.
    EXPECT_NE(text.find(comment + "<doc"), std::string::npos) << text;
    // Read back, the comment is no content of the document.
    CXML_Tree read;
    ASSERT_TRUE(read.ParseXML(text.c_str(), static_cast<unsigned>(text.size()), "back",
                              CXML_Tree::kXML_DropWhitespaceText));
    IXML_TreeNode* document = read.Root()->GetFirstChildNode();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetFirstChildNode(), nullptr);
    // The element is the document's first child although the comment stands before it in the text,
    // so the comment left no node behind.
    EXPECT_STREQ(document->GetFirstChildNode()->GetText(), "doc");
}
