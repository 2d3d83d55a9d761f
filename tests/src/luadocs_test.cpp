// The script API pages written from a structure file the test makes: one page per class with a base
// type line (an empty one: no parent), the member headings and entries, the parent link, the values
// taken from quoted fields, and pages that an HTML parser (xmllint, Debian's libxml2-utils) reads
// without an error.
#include "src/luadocs.h"

#include "rv_base/rv_memstream.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace luadocs_test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string instead of an error, so a page that is
// missing fails the checks that look for a text but passes those that expect a text to be absent.
// Binary mode keeps the line ends as written, which the byte count of the footer check needs.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The directory iterator promises no order, so the names are sorted before they are compared with
// a literal list. The extension filter leaves out the structure file, which lies in the same
// folder, and subfolders are not entered.
std::vector<std::string> Pages(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".html")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The length comes from the stream and not from a terminator, so a null byte in the output would
// stay in the string and show up in the comparison.
std::string Text(RV_MemStream& stream)
{
    return std::string(stream.RawData(), stream.FileSize());
}

// The structure file: blocks as the bindings' generator writes them, indented and with fields the
// export does not read.
const char* const kStructure = R"(Class{
    lname 'QuroThing'
    btype 'QuroLayer'
    Function{
        lname 'new'
        type 'QuroThing'
    }
    Function{
        type 'const char*'
        name 'Name_c'
        lname 'Name'
        Declaration{
            type 'int'
            name 'index'
        }
        Declaration{
            name 'scale'
        }
    }
    Function{
        lname 'Reset'
    }
    Variable{
        type 'float'
        name 'fSize'
    }
    Variable{
        type 'vector<int>'
        name 'fCounts'
    }
}
Class{
    lname 'NoBase'
    Function{
        lname 'Lost'
    }
}
Class{
    lname '../Escape'
    btype 'QuroLayer'
}
Class{
    lname 'Plain'
    btype 'Base_2'
    Variable{
        name 'fOnly'
    }
}
Class{
    lname 'Orphan'
    btype ''
    Function{
        lname 'Adopt'
    }
}
Class{
    lname 'Child'
    btype 'Orphan'
}
)";

}  // namespace

// The value runs from behind the first quote to before the last one, and quotes in between belong
// to it. In "x '' ''" the outer quotes stand at positions 2 and 6, which leaves the three
// characters ' ' as the value. No quote, or a single one, gives an empty value, the same result as
// a pair with nothing between.
TEST(LuaDocs, ExtractValueTakesTheTextBetweenTheOuterQuotes)
{
    const struct {
        const char* line;
        const char* value;
    } cases[] = {
        {"lname 'Foo'", "Foo"},
        {"type 'const char*'", "const char*"},
        {"name 'a'", "a"},
        {"btype ''", ""},
        {"no quotes", ""},
        {"one ' quote", ""},
        {"'a' and 'b'", "a' and 'b"},
        {"x '' ''", "' '"},
        {"", ""},
    };
    for (const auto& c : cases) {
        RV_String line(c.line);
        EXPECT_EQ(ExtractValue(line), c.value) << c.line;
    }
}

// The whole text is compared, so any change to the page frame, even to a blank line, must be
// repeated here. The link target is the parent's name in lower case, matching the page file names,
// while the visible text keeps its capitals.
TEST(LuaDocs, TheHeaderAndFooterFrameAPage)
{
    RV_MemStream stream;
    ASSERT_EQ(stream.OpenWrite(), 0);
    ExportHeader(stream, "QuroThing", "QuroLayer");
    ExportFooter(stream);
    const std::string expected =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n\n<head>\n"
        "\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "\t<title>Quro Scripting</title>\n"
        "\t<link rel=stylesheet type=\"text/css\" href=\"../scripting.css\">\n</head>\n\n<body>\n\n"
        "<div id=masthead>\n"
        "<h1>Class: QuroThing</h1>\n"
        "<span class=subtitle>Parent class: <a href=\"qurolayer.html\">QuroLayer</a></span>\n"
        "</div>\n\n<p class=indented>\nThe QuroThing class...***\n</p>\n\n"
        "\n</body>\n\n</html>\n";
    EXPECT_EQ(Text(stream), expected);

    // A null parent leaves out the whole subtitle line, not just the link.
    RV_MemStream orphan;
    ASSERT_EQ(orphan.OpenWrite(), 0);
    ExportHeader(orphan, "Solo", nullptr);
    EXPECT_EQ(Text(orphan).find("Parent class"), std::string::npos);
}

// Six classes go in and four pages come out, because NoBase has no base type line and ../Escape is
// not usable as a file name. The pages land beside the input file, which is why the temporary
// folder serves for both.
TEST(LuaDocs, EachClassWithABaseTypeGetsItsPage)
{
    TempFolder folder("velmora-luadocs");
    const std::string input = folder.File("structure.txt");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the export opens it.
    std::ofstream(input) << kStructure;
    BuildLuaDocs(input.c_str());

    // No page for a class without a base type line, or whose name is no file name.
    EXPECT_EQ(Pages(folder.Path()),
              (std::vector<std::string>{"child.html", "orphan.html", "plain.html", "qurothing.html"}));
    // A name taken literally would have put this page one folder up, where the listing above
    // cannot see it, so that place is checked by itself.
    EXPECT_FALSE(fs::exists(fs::path(folder.Path()).parent_path() / "escape.html"));

    const std::string thing = ReadFile(folder.File("qurothing.html"));
    EXPECT_NE(thing.find("<a href=\"qurolayer.html\">QuroLayer</a>"), std::string::npos);
    // A first function "new" still brings the heading, but no entry.
    EXPECT_NE(thing.find("<h2>Member Functions</h2>"), std::string::npos);
    EXPECT_EQ(thing.find("new()"), std::string::npos);
    // The type const char* is shown as string, and the title comes from lname, not from name. The
    // check for Name_c further down covers the other half.
    EXPECT_NE(thing.find("<span class=function>string Name()</span>"), std::string::npos);
    EXPECT_NE(thing.find("<span class=argument>Return value (string): ***description</span>"),
              std::string::npos);
    EXPECT_NE(thing.find("<span class=argument>index (int): ***argument description</span>"),
              std::string::npos);
    // An argument without a type line falls back to void, as do a function and a variable without
    // one.
    EXPECT_NE(thing.find("<span class=argument>scale (void): ***argument description</span>"),
              std::string::npos);
    EXPECT_NE(thing.find("<span class=function>void Reset()</span>"), std::string::npos);
    EXPECT_NE(thing.find("<span class=argument>Return value: none</span>"), std::string::npos);
    EXPECT_NE(thing.find("<h2>Member Variables</h2>"), std::string::npos);
    EXPECT_NE(thing.find("\n\n\n\n\n<hr>\n<span class=variable>fSize (float)</span>\n\n<p class=indented>\n"
                         "***variable description\n</p>\n"),
              std::string::npos);
    // The angle brackets must be escaped, or an HTML parser would take <int> for a tag.
    EXPECT_NE(thing.find("<span class=variable>fCounts (vector&lt;int&gt;)</span>"), std::string::npos);
    // Lost belongs to NoBase, the class that follows in the input. Its entries must not spill into
    // the page written before it.
    EXPECT_EQ(thing.find("Lost"), std::string::npos);
    EXPECT_EQ(thing.find("Name_c"), std::string::npos);
    // The footer is 18 bytes long, so its last occurrence has to start exactly 18 bytes before the
    // end, with nothing after it.
    EXPECT_EQ(thing.rfind("\n</body>\n\n</html>\n"), thing.size() - 18);

    // A class without functions has no function heading.
    const std::string plain = ReadFile(folder.File("plain.html"));
    EXPECT_EQ(plain.find("Member Functions"), std::string::npos);
    EXPECT_NE(plain.find("<span class=variable>fOnly (void)</span>"), std::string::npos);
    EXPECT_NE(plain.find("<a href=\"base_2.html\">Base_2</a>"), std::string::npos);

    // An empty base type: a page without a parent, which its children's links reach.
    const std::string orphan = ReadFile(folder.File("orphan.html"));
    EXPECT_NE(orphan.find("<h1>Class: Orphan</h1>"), std::string::npos);
    EXPECT_EQ(orphan.find("Parent class"), std::string::npos);
    EXPECT_NE(orphan.find("<span class=function>void Adopt()</span>"), std::string::npos);
    EXPECT_NE(ReadFile(folder.File("child.html")).find("<a href=\"orphan.html\">Orphan</a>"),
              std::string::npos);

    // The skip leaves the test body at once, so this part stands last and the checks above run on
    // machines without the tool too.
    if (!testtools::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (tools/install-deps)";
    for (const std::string& page : Pages(folder.Path())) {
        const testtools::ToolResult result =
            testtools::RunTool({"xmllint", "--html", "--noout", folder.File(page)});
        EXPECT_EQ(result.status, 0) << page << ": " << result.out;
        // The output is compared besides the status, so a message from the parser fails the test
        // even when the tool exits with 0.
        EXPECT_EQ(result.out, "") << page;
    }
}

// Three kinds of unusable input are tried: a path with no file, a null pointer and an empty
// string. The missing path points into the watched folder, because pages are written next to their
// input and a stray one would appear there.
TEST(LuaDocs, AnInputThatCannotBeReadWritesNothing)
{
    TempFolder folder("velmora-luadocs");
    BuildLuaDocs(folder.File("missing.txt").c_str());
    BuildLuaDocs(nullptr);
    BuildLuaDocs("");
    EXPECT_TRUE(Pages(folder.Path()).empty());
}

}  // namespace luadocs_test
