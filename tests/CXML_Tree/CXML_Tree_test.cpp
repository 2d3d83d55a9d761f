/*
 * Parses XML text into trees, builds and saves trees by hand, and checks both ways against exact
 * text. A parsed tree has three layers that the tests step through: the invisible root, a document
 * node that carries the name given to ParseXML, and the outer element below it. A tree built in
 * code hangs its element directly below the root, so the same content lies one level higher there.
 * A failed parse has to leave the root without children. Input with extreme nesting or width
 * checks the parser's depth limit and its running time.
 */
#include "CXML_Tree/CXML_Tree.h"

#include "PlatformBasics/PB_Core/PB_File.h"
#include "tests/common/cpu_time.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// The sample has what the tests look for: an entity in an attribute, text on both sides of a child
// element, and line ends with indentation that one mode keeps and the other drops.
const char kDoc[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<FlarionRender version=\"2\">\n"
    "  <Job name=\"a &amp; b\">first<Frame n=\"1\"/>second</Job>\n"
    "  <Job name=\"c\">\n"
    "    <Frame n=\"2\"/>\n"
    "  </Job>\n"
    "</FlarionRender>\n";

// The document in order as "<name" for elements and "'text'" for text, with depths.
std::string Walk(IXML_TreeNode* top)
{
    std::string out;
    unsigned level = 0;
    // The walk starts behind top, which is not printed itself. GetNextNode keeps level up to date
    // as the depth below top, so direct children show as 1, and it returns null once the subtree
    // is done.
    for (IXML_TreeNode* n = top->GetNextNode(top, &level); n; n = n->GetNextNode(top, &level)) {
        out += std::to_string(level);
        out += n->GetType() == IXML_TreeNode::kXML_Text ? "'" + std::string(n->GetText()) + "'"
                                                        : "<" + std::string(n->GetText());
        out += ' ';
    }
    return out;
}

TEST(CXML_Tree, StartsWithTheInvisibleRoot)
{
    CXML_Tree tree;
    EXPECT_TRUE(tree.IsValid());
    EXPECT_STREQ(tree.Root()->GetText(), "rootOfAllTrees");
    EXPECT_EQ(tree.Root()->GetFirstChildNode(), nullptr);
}

TEST(CXML_Tree, ParsesIntoANamedDocumentInDocumentOrder)
{
    CXML_Tree tree;
    // One is taken off the array size so that the terminating zero is not parsed as part of the
    // document.
    ASSERT_TRUE(tree.ParseXML(kDoc, sizeof kDoc - 1, "/tmp/job.xml", CXML_Tree::kXML_DropWhitespaceText));
    IXML_TreeNode* doc = tree.Root()->GetFirstChildNode();
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->GetText(), "/tmp/job.xml");
    // The text before and after the inner element stays two separate nodes, in their place among
    // the children. The line ends and indentation between elements leave no nodes in this mode.
    EXPECT_EQ(Walk(doc), "1<FlarionRender 2<Job 3'first' 3<Frame 3'second' 2<Job 3<Frame ");
    IXML_TreeNode* job = doc->GetFirstChildNode()->GetFirstChildNode();
    char* name = nullptr;
    ASSERT_TRUE(job->GetAttValue("name", &name));
    EXPECT_STREQ(name, "a & b");
    int version = 0;
    EXPECT_TRUE(doc->GetFirstChildNode()->GetAttValue("version", &version));
    EXPECT_EQ(version, 2);
}

TEST(CXML_Tree, KeepsWhitespaceTextInMode0)
{
    CXML_Tree tree;
    ASSERT_TRUE(tree.ParseXML(kDoc, sizeof kDoc - 1, nullptr, CXML_Tree::kXML_KeepWhitespace));
    IXML_TreeNode* render = tree.Root()->GetFirstChildNode()->GetFirstChildNode();
    IXML_TreeNode* first = render->GetFirstChildNode();
    ASSERT_EQ(first->GetType(), IXML_TreeNode::kXML_Text);
    // This is the line end and indentation between the outer start tag and the first Job, so the
    // first child is now text and not an element.
    EXPECT_STREQ(first->GetText(), "\n  ");
}

TEST(CXML_Tree, ParseErrorsAddNothing)
{
    // An end tag that doesn't match, empty input, a tag cut off in the middle, and text without an
    // element. Each gets a tree of its own so that no leftover of an earlier failure can hide.
    const char* bad[] = {"<a><b></a>", "", "<a", "text only"};
    for (const char* text : bad) {
        CXML_Tree tree;
        EXPECT_FALSE(tree.ParseXML(text, static_cast<unsigned>(std::strlen(text)), "x", 1)) << text;
        EXPECT_EQ(tree.Root()->GetFirstChildNode(), nullptr);
        EXPECT_STRNE(tree.GetLastError(), "");
    }
    CXML_Tree tree;
    EXPECT_FALSE(tree.ParseXML(nullptr, 0, "x", 1));
}

// Returns depth elements inside one another, with or without their end tags; a depth of 2 gives
// six characters of start tags, and eight more when closed.
std::string Nested(size_t depth, bool closed)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "<a>";
    if (closed)
        for (size_t i = 0; i < depth; ++i)
            text += "</a>";
    return text;
}

TEST(CXML_Tree, NestingIsLimited)
{
    {
        CXML_Tree tree;
        // The limit itself is still allowed; the loop below starts one level deeper.
        const std::string deepest = Nested(CXML_Tree::kMaxDepth, true);
        EXPECT_TRUE(tree.ParseXML(deepest.data(), unsigned(deepest.size()), "x", 1)) << tree.GetLastError();
    }
    for (size_t depth : {CXML_Tree::kMaxDepth + 1, size_t(1000000)}) {
        CXML_Tree tree;
        // The text a million levels deep is left unclosed. It would be an error anyway, so the
        // message has to show that parsing stopped at the limit and not at the missing end tags.
        const std::string text = Nested(depth, depth < 100000);
        EXPECT_FALSE(tree.ParseXML(text.data(), unsigned(text.size()), "x", 1)) << depth;
        EXPECT_NE(std::string(tree.GetLastError()).find("nested deeper than"), std::string::npos)
            << tree.GetLastError();
        EXPECT_EQ(tree.Root()->GetFirstChildNode(), nullptr);
    }
}

TEST(CXML_Tree, SavesBuiltTreesIndentedAndReadsThemBack)
{
    TempFolder tmp;
    CXML_Tree tree;
    IXML_TreeNode* root = tree.Root();
    // The length argument is the name's character count, here 13. With a null parent the node goes
    // below the node the call is made on, as the next line relies on.
    ASSERT_TRUE(root->AddNode(nullptr, "FlarionRender", 13, IXML_TreeNode::kXML_Element, nullptr,
                              IXML_TreeNode::kXML_AtEnd));
    IXML_TreeNode* render = root->GetFirstChildNode();
    render->SetAtt("quality", 0.75f);
    render->AddNode(render, "Output", 6, IXML_TreeNode::kXML_Element, nullptr, IXML_TreeNode::kXML_AtEnd);
    IXML_TreeNode* output = render->GetFirstChildNode();
    output->SetAtt("path", "a<b>\"c\"");
    output->AddNode(output, "x & y", 5, IXML_TreeNode::kXML_Text, nullptr, IXML_TreeNode::kXML_AtEnd);

    std::string path = tmp / "job.xml";
    CPB_FileSpec spec(path.c_str());
    ASSERT_TRUE(tree.Save(&spec, nullptr, 0));
    std::string text = TempFolder::Read(path);
    // An element that holds text stays on one line, while one that holds elements puts them on
    // lines of their own, with one tab for each level. Markup characters come out as entities in
    // attributes and in text.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<FlarionRender quality=\"0.75\">\n"
              "\t<Output path=\"a&lt;b&gt;&quot;c&quot;\">x &amp; y</Output>\n"
              "</FlarionRender>\n");

    CXML_Tree back;
    ASSERT_TRUE(back.ParseXML(text.data(), static_cast<unsigned>(text.size()), path.c_str(), 1));
    // Three steps down, because parsing puts a document node between the root and the outer
    // element; the hand-built tree needed only two.
    IXML_TreeNode* out = back.Root()->GetFirstChildNode()->GetFirstChildNode()->GetFirstChildNode();
    char* value = nullptr;
    ASSERT_TRUE(out->GetAttValue("path", &value));
    EXPECT_STREQ(value, "a<b>\"c\"");
    EXPECT_STREQ(out->GetFirstChildNode()->GetText(), "x & y");

    CXML_Tree empty;
    // A tree with nothing below its root is not written. Saving without a file spec fails too, and
    // so does saving into a folder that doesn't exist.
    EXPECT_FALSE(empty.Save(&spec, nullptr, 0));
    EXPECT_FALSE(tree.Save(nullptr, nullptr, 0));
    std::string noFolder = tmp / "missing/job.xml";
    CPB_FileSpec bad(noFolder.c_str());
    EXPECT_FALSE(tree.Save(&bad, nullptr, 0));
}

}  // namespace

// An element with a few hundred thousand attributes or children parses in linear time: a lookup
// per added attribute and a walk along the siblings per added child took minutes here. The bound,
// on the processor time a busy machine does not stretch, is some fifty times what each parse takes
// sanitized.
TEST(CXML_Tree, ManyAttributesAndChildrenParseInLinearTime)
{
    const unsigned count = 300000;
    std::string many = "<a";
    for (unsigned i = 0; i < count; ++i)
        many += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    many += "/>";
    std::string wide = "<a>";
    for (unsigned i = 0; i < count; ++i)
        wide += "<s id=\"" + std::to_string(i) + "\">t</s>\n";
    wide += "</a>";
    // The first text is one element with 300,000 attributes, the second one element with as many
    // children, so each growth path is timed alone.
    for (const std::string* text : {&many, &wide}) {
        CXML_Tree tree;
        const double cpuStart = testtools::ThreadCpuSeconds();
        ASSERT_TRUE(tree.ParseXML(text->data(), unsigned(text->size()), "x", 0)) << tree.GetLastError();
        const double seconds = testtools::ThreadCpuSeconds() - cpuStart;
        EXPECT_LT(seconds, 60.0);
        IXML_TreeNode* a = tree.Root()->GetFirstChildNode()->GetFirstChildNode();
        ASSERT_NE(a, nullptr);
        if (text == &many) {
            ASSERT_EQ(a->GetAttCount(), count);
            // Both ends, their neighbour and the middle are sampled; together with the count this
            // shows that the attributes kept their order.
            for (unsigned i : {0u, 1u, count / 2, count - 1}) {
                EXPECT_EQ(std::string(a->GetAttName(i)), "n" + std::to_string(i));
                EXPECT_EQ(std::string(a->GetAttText(i)), std::to_string(i));
            }
            continue;
        }
        // Each child element is followed by its line end, kept as text in mode 0.
        unsigned elements = 0, texts = 0;
        // Starts at -1 so that the first child has to carry id 0 and every later one exactly one
        // more. A child that is lost, doubled or out of place breaks the chain.
        int id = -1;
        bool inOrder = true;
        for (IXML_TreeNode* c = a->GetFirstChildNode(); c; c = c->GetNextSiblingNode()) {
            if (c->GetType() == IXML_TreeNode::kXML_Text) {
                ++texts;
                continue;
            }
            int next = -1;
            inOrder = inOrder && c->GetAttValue("id", &next) && next == id + 1 && c->GetParentNode() == a;
            id = next;
            ++elements;
        }
        EXPECT_EQ(elements, count);
        EXPECT_EQ(texts, count);
        EXPECT_TRUE(inOrder);
    }

    // The parser relies on Expat refusing a repeated name.
    const std::string repeated = "<a n=\"1\" m=\"2\" n=\"3\"/>";
    CXML_Tree again;
    EXPECT_FALSE(again.ParseXML(repeated.data(), unsigned(repeated.size()), "x", 1));
    EXPECT_EQ(again.Root()->GetFirstChildNode(), nullptr);
}
