// The keyword-block parser: opening brace, unknown keywords and blocks, first registration wins,
// named items, hooks, comments, includes (missing, self, mutual), long tokens, allocation failure
// and the clean-up of unattached actors, and the value-line evaluator.
#include "QEngine/QEParser.h"

#include "Base/BMemory.h"
#include "ParserFixtures.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "SceneFixtures.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One handler call as the parser made it. data is the pointer handed to the handler, and for a
// named keyword that is the object registered earlier under the same name.
struct Call {
    std::string keyword;
    std::string text;
    void* data;
};
// The handlers are plain functions, so what they record goes to globals, which SetUp clears before
// each test.
std::vector<Call> gCalls;
// What Record returns. For a named keyword the parser keeps a non-zero result as the pointer to
// the named object.
long gNextResult = 0;

long Record(BFile*, QEParser*, char* keyword, char* text, void* data)
{
    gCalls.push_back({keyword, text != nullptr ? text : "", data});
    return gNextResult;
}

// Reads one number after the keyword, as a block command does.
long RecordNumber(BFile* file, QEParser*, char* keyword, char*, void* data)
{
    // The handler takes its argument from the stream itself, so the parser goes on after the
    // number. When no number can be read, "-" is recorded instead.
    float v = 0.0f;
    const bool read = file->getfloat(&v);
    gCalls.push_back({keyword, read ? std::to_string(static_cast<int>(v)) : "-", data});
    return 0;
}

long Other(BFile*, QEParser*, char*, char*, void*)
{
    gCalls.push_back({"other", "", nullptr});
    return 0;
}

struct ParserTest : ::testing::Test {
    void SetUp() override
    {
        gCalls.clear();
        gNextResult = 0;
        AlertLog::Installed().Clear();
    }
    std::vector<std::string>& Warnings() { return AlertLog::Installed().warnings; }
    // Joins the calls into one string to compare, such as "#tag=3 known=5". A call without text
    // appears as the keyword alone.
    std::string Keywords() const
    {
        std::string s;
        for (const Call& c : gCalls)
            s += (s.empty() ? "" : " ") + c.keyword + (c.text.empty() ? "" : "=" + c.text);
        return s;
    }
    // Returns the parser's result. In these tests that is 0 when the block was closed, and -1 when
    // no block was opened, the stream ended inside it or an allocation failed.
    int Parse(QEParser& parser, const std::string& text)
    {
        MemoryFile file(text);
        return parser.ParseAsciiStream(&file);
    }
    // Several tests change the global file version; this puts it back after each one.
    Restore<float> version{gFileVersion};
};

TEST_F(ParserTest, EmptyStreamReadsNothingAndWarnsNothing)
{
    QEParser parser;
    parser.AddCommand("a", Record, 0);
    EXPECT_EQ(Parse(parser, ""), -1);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ParserTest, StreamWithoutOpeningBraceWarnsAndReadsNothing)
{
    ShippedStrings strings;
    ASSERT_TRUE(strings.Loaded());
    QEParser parser;
    parser.AddCommand("a", RecordNumber, 0);
    // The first word is not an opening brace, so the stream is given up as a whole: the proper
    // block that follows is not read either.
    EXPECT_EQ(Parse(parser, "a 1\n{\na 2\n}\n"), -1);
    EXPECT_TRUE(gCalls.empty());
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "The included file does not begin with a block; it was not read.");
}

struct SkipCase {
    const char* name;
    std::string text;
    const char* dispatched;
    int result;
};

// The fixture supplies the recording helpers and the second base adds the parameter, so plain
// tests can share ParserTest.
class ParserSkipTest : public ParserTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(ParserSkipTest, UnknownWordsAndBlocksAreSkipped)
{
    const SkipCase& c = GetParam();
    QEParser parser;
    parser.AddCommand("known", RecordNumber, 0);
    parser.AddCommand("#tag", RecordNumber, 0);
    EXPECT_EQ(Parse(parser, c.text), c.result);
    EXPECT_EQ(Keywords(), c.dispatched);
    EXPECT_TRUE(Warnings().empty());
}

// A word without a handler is dropped alone, so its numbers are dropped as unknown words too. A
// block after it is skipped whole, with the known words inside it. A lone # comments out its line,
// but #tag is looked up first and runs if registered; #other is not, so the brace on its line does
// not close the block. Braces count only as separate, unquoted words. A token is cut after 63
// characters, and the rest is read as the next word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserSkipTest,
    ::testing::Values(
        SkipCase{"ThreeNumbers", "{\nunknown 1 2 3\n}\nknown 9\n", "", 0},
        SkipCase{"ThenKnown", "{\nunknown 1 2 3\nknown 4\n}\n", "known=4", 0},
        SkipCase{"NestedBlocks",
                 "{\nunknown\n\t{\n\tinner\n\t\t{\n\t\tknown 1\n\t\t}\n\tknown 2\n\t}\nknown 5\n}\n",
                 "known=5", 0},
        SkipCase{"HashLineWithBraces", "{\n# a { b } {\nknown 1\n}\n", "known=1", 0},
        SkipCase{"SlashLineWithBraces", "{\n//} known 7\nknown 2\n}\n", "known=2", 0},
        SkipCase{"GluedHashIsAKeyword", "{\n#tag 3\n#other 4 } \nknown 5\n}\n", "#tag=3 known=5", 0},
        SkipCase{"QuotedBraceIsAWord", "{\n\"a } b\" known 6\n}\n", "known=6", 0},
        SkipCase{"GluedBraceIsAWord", "{\nx} known 1\n}\n", "known=1", 0},
        SkipCase{"PythonIsNotRun", "{\nrunPythonScript known 8\n}\n", "known=8", 0},
        SkipCase{"EndInsideBlock", "{\nknown 1\nunknown {\n", "known=1", -1},
        SkipCase{"LongTokensSplit", "{\n" + std::string(63, 'a') + "known 3\n}\n", "known=3", 0}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

TEST_F(ParserTest, KeywordRegisteredTwiceGoesToTheFirst)
{
    QEParser parser;
    EXPECT_EQ(parser.AddCommand("a", Record, 0), 1);
    // A second registration is accepted and counted, yet the first handler gets the call. A
    // handler therefore cannot be replaced by adding the keyword again.
    EXPECT_EQ(parser.AddCommand("a", Other, 0), 1);
    EXPECT_EQ(parser.AddCommand(nullptr, Other, 0), 0);
    EXPECT_EQ(parser.CommandCount(), 2);
    Parse(parser, "{\na\n}\n");
    EXPECT_EQ(Keywords(), "a");
}

TEST_F(ParserTest, NamedKeywordHandsTheSecondOccurrenceTheFirstObject)
{
    int object = 0;
    QEParser parser;
    // Non-null data on the parser shows that the first occurrence of a name is given null, not the
    // parser's own data. Handlers rely on this to tell a new object from a known one.
    parser.SetData(&gCalls);
    parser.AddCommand("thing", Record, 1);
    gNextResult = reinterpret_cast<long>(&object);
    // Quotes and trailing spaces are removed before names are compared, so the first two lines
    // name the same object. The empty block is not read by the handler and is skipped by the
    // parser.
    Parse(parser, "{\nthing \"Big One\"  \n{ }\nthing Big One\nthing Other\n}\n");
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].text, "Big One");
    EXPECT_EQ(gCalls[0].data, nullptr);
    EXPECT_EQ(gCalls[1].data, &object);
    EXPECT_EQ(gCalls[2].data, nullptr);
    const std::vector<PARSE_ITEM>* items = parser.NamedItems("thing");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2u);  // "Big One" once, "Other"
    EXPECT_STREQ((*items)[0].name, "Big One");
    EXPECT_EQ(parser.GetNamedItem("thing", "Big One"), &object);
    // Names are case-sensitive.
    EXPECT_EQ(parser.GetNamedItem("thing", "big one"), nullptr);
}

TEST_F(ParserTest, NamedKeywordWithNullResultRegistersNothing)
{
    QEParser parser;
    // SetUp left gNextResult at 0, so Record returns null and there is no object to keep: the
    // second A is given null just as the first was.
    parser.AddCommand("thing", Record, 1);
    Parse(parser, "{\nthing A\nthing A\nthing\n}\n");
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[1].data, nullptr);
    EXPECT_TRUE(parser.NamedItems("thing")->empty());
    // A result without a name registers nothing either.
    gNextResult = 1;
    gCalls.clear();
    Parse(parser, "{\nthing\n}\n");
    EXPECT_TRUE(parser.NamedItems("thing")->empty());
}

int gPreCount = 0;
int gPostCount = 0;
// The custom pointer is the one given at registration. Adding 1 before and 10 after lets the
// totals show which hook ran and how often.
void PreHook(BFile*, QEParser*, char*, char*, void*, void* custom)
{
    gPreCount += *static_cast<int*>(custom);
}
void PostHook(BFile*, QEParser*, char*, char*, void*, void* custom)
{
    gPostCount += *static_cast<int*>(custom);
}

TEST_F(ParserTest, HooksBoundAtRegistrationRunAroundTheHandler)
{
    int one = 1;
    int ten = 10;
    gPreCount = gPostCount = 0;
    // Hooks live in static tables, and AddCommand copies the ones present at that moment. That is
    // why these lines come before the parser's commands.
    QEParser::AddPreParseFunc("a", PreHook, &one);
    QEParser::AddPostParseFunc("a", PostHook, &ten);
    QEParser parser;
    parser.AddCommand("a", Record, 0);
    parser.AddCommand("b", Record, 0);
    QEParser::AddPreParseFunc("b", PreHook, &one);  // after b's registration: not bound
    Parse(parser, "{\na\nb\na\n}\n");
    // The two lines with a give 2 * 1 here and 2 * 10 below. Had the late hook on b been bound,
    // this would be 3.
    EXPECT_EQ(gPreCount, 2);
    EXPECT_EQ(gPostCount, 20);
    EXPECT_EQ(QEParser::PreParseFuncCustomData("b"), &one);
    QEParser::RemovePreParseFunc("a");
    EXPECT_EQ(QEParser::PreParseFunc("a"), nullptr);
    EXPECT_EQ(QEParser::PostParseFunc("a"), PostHook);
    // The tables outlast the parser, so hooks left in them would be bound by parsers in later
    // tests.
    QEParser::RemoveAllPreParseFuncs();
    QEParser::RemoveAllPostParseFuncs();
    EXPECT_EQ(QEParser::PostParseFunc("a"), nullptr);
    EXPECT_EQ(QEParser::PreParseFunc("b"), nullptr);
}

long FailAllocation(BFile*, QEParser*, char*, char*, void*)
{
    // Sets the global failure flag but returns normally, so the parser has to look at the flag
    // after a handler comes back.
    gCalls.push_back({"fail", "", nullptr});
    gMemAllocFailed = 1;
    return 0;
}

TEST_F(ParserTest, FailedAllocationAbandonsTheBlockAtOnce)
{
    Restore<unsigned char> failed(gMemAllocFailed);
    QEParser parser;
    parser.AddCommand("fail", FailAllocation, 0);
    parser.AddCommand("a", Record, 0);
    // The second a is not dispatched: the block is abandoned straight after the failing handler.
    EXPECT_EQ(Parse(parser, "{\na\nfail\na\n}\n"), -1);
    EXPECT_EQ(Keywords(), "a fail");
}

long MakeLooseActor(BFile*, QEParser* parser, char*, char* name, void* data)
{
    // Non-null data means that the name was read before, so the same actor is returned and no
    // second one is made.
    if (data != nullptr)
        return reinterpret_cast<long>(data);
    // The actor knows its scene but is not added to it, so until something attaches it, the
    // parser's named items are what leads to it.
    QEActor3D* actor = new QEActor3D(QESceneObject::kBodyPartID, parser->GetScene(), nullptr);
    actor->SetInternalName(name);
    return reinterpret_cast<long>(actor);
}

TEST_F(ParserTest, FailedReadDeletesActorsThatWereNeverAttached)
{
    Restore<unsigned char> failed(gMemAllocFailed);
    Restore<uint8_t> cleanup(gCleanupOnFailure);
    // The clean-up of loose actors runs under this switch, so it is turned on for the test and
    // restored afterwards.
    gCleanupOnFailure = 1;
    QEScene scene(nullptr, nullptr);
    QEActor3D* kept = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    kept->SetInternalName("kept");
    scene.AddActorToEnd(kept, 0, 0);
    {
        // The parser has its own scope because the named items still point to live actors after
        // the failed read. The clean-up comes when the parser is destroyed, and the checks follow
        // after that.
        QEParser parser;
        parser.SetScene(&scene);
        parser.AddCommand("actor", MakeLooseActor, 1);
        parser.AddCommand("fail", FailAllocation, 0);
        MemoryFile file("{\nactor loose\nactor child\nfail\n}\n");
        parser.ParseAsciiStream(&file);
        const std::vector<PARSE_ITEM>& items = *parser.NamedItems("actor");
        ASSERT_EQ(items.size(), 2u);
        // Makes one loose actor the parent of the other, so the clean-up has to deal with a linked
        // pair as well as with single actors.
        static_cast<QEActor3D*>(items[1].data)->mParent = static_cast<QEActor3D*>(items[0].data);
        // The scene's own actor is an item too, but it is attached and stays.
        parser.AddNamedItem(parser.FindCommand("actor"), "kept", kept);
    }
    // The loose actors are gone (the sanitizer build checks that nothing leaked).
    ASSERT_EQ(scene.mActorList.Count(), 1);
    EXPECT_STREQ(scene.mActorList.NthItem(1)->GetInternalName(), "kept");
}

TEST_F(ParserTest, SkippingBlocksEndsAtTheEndOfTheStream)
{
    QEParser parser;
    // The inner block closes but the outer one does not, so the skip runs to the end of the stream
    // instead of stopping at the first closing brace.
    MemoryFile open("a b { c { d }");
    parser.IgnoreNextBlock(&open);
    EXPECT_EQ(open.getc(), -1);
    MemoryFile noBrace("a b c");
    parser.IgnoreNextBlock(&noBrace);
    EXPECT_EQ(noBrace.getc(), -1);
    // AbortCurrentBlock starts inside a block whose opening brace has already been read. It passes
    // the nested pair, takes the second closing brace as its own and leaves z as the next word.
    MemoryFile inside("x { y } } z");
    parser.AbortCurrentBlock(&inside);
    char word[8];
    ASSERT_TRUE(inside.getword(word, sizeof word));
    EXPECT_STREQ(word, "z");
    MemoryFile unclosed("x { y }");
    parser.AbortCurrentBlock(&unclosed);
    EXPECT_EQ(unclosed.getc(), -1);
}

// ==== value lines ================================================================================

struct EvalCase {
    const char* name;
    float version;
    std::string value;
    std::string expected;
};

class EvalTest : public ParserTest, public ::testing::WithParamInterface<EvalCase> {};

TEST_P(EvalTest, ValueLinesAreEvaluatedInPlace)
{
    ShippedStrings strings;
    ASSERT_TRUE(strings.Loaded());
    const EvalCase& c = GetParam();
    gFileVersion = c.version;
    std::vector<char> buffer(c.value.begin(), c.value.end());
    // The text is rewritten in place and may grow, so the buffer has at least 2048 bytes and
    // always room for the terminator.
    buffer.resize(std::max<size_t>(buffer.size() + 1, 2048), '\0');
    QEEvalSpecialFunctions(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(std::string(buffer.data()), c.expected);
}

// A call is replaced when both numbers are given and the entry exists; otherwise the text stays as
// written. Text from versions before 7 is converted from Mac Roman to UTF-8, and from 7 on it is
// left alone. Each \x8A becomes two bytes, so 600 of them would need 1200. The limit of 1023 holds
// 511 whole characters, 1022 bytes, and no half character is written. A text of 4097 bytes is not
// converted at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvalTest,
    ::testing::Values(
        EvalCase{"StringRes", 8.2f, "GetStringRes(1031,5)", "Warning"},
        EvalCase{"StringResSpaced", 8.2f, "GetStringRes ( 1031 , 5 )", "Warning"},
        EvalCase{"StringResWithoutIndex", 8.2f, "GetStringRes(1031)", "GetStringRes(1031)"},
        EvalCase{"StringResMissing", 8.2f, "GetStringRes(1031,9999)", "GetStringRes(1031,9999)"},
        EvalCase{"StringResNotANumber", 8.2f, "GetStringRes(x,5)", "GetStringRes(x,5)"},
        EvalCase{"StringResInOldFile", 6.0f, "GetStringRes(1031,5)", "Warning"},
        EvalCase{"MacRomanInVersion6", 6.0f, "Caf\x8A \x8E", "Caf\xC3\xA4 \xC3\xA9"},
        EvalCase{"Utf8InVersion7", 7.0f, "Caf\xC3\xA4", "Caf\xC3\xA4"},
        EvalCase{"AsciiUnchanged", 5.0f, "plain text", "plain text"},
        EvalCase{"TooLongUnchanged", 5.0f, std::string(4097, '\x8A'), std::string(4097, '\x8A')},
        EvalCase{"ConversionCutAt1023Bytes", 5.0f, std::string(600, '\x8A'),
                 [] {
                     std::string s;
                     for (int i = 0; i < 511; ++i)
                         s += "\xC3\xA4";
                     return s;
                 }()}),
    [](const ::testing::TestParamInfo<EvalCase>& info) { return std::string(info.param.name); });

TEST_F(ParserTest, EvaluationNeverWritesPastTheBuffer)
{
    ShippedStrings strings;
    gFileVersion = 5.0f;
    // Six characters would take 12 bytes. The buffer leaves 7 besides the terminator, and since a
    // fourth character would need bytes 7 and 8, three are kept.
    char small[8] = "\x8A\x8A\x8A\x8A\x8A\x8A";
    QEEvalSpecialFunctions(small, sizeof small);
    EXPECT_STREQ(small, "\xC3\xA4\xC3\xA4\xC3\xA4");  // three whole characters fit in 7 bytes
    // The text is a beginning of the function's name and fills the buffer exactly, so the
    // comparison must stop at the terminator.
    char word[5] = "GetS";
    QEEvalSpecialFunctions(word, sizeof word);
    EXPECT_STREQ(word, "GetS");
    // 24 bytes hold 23 characters and the terminator, and the longer replacement text is cut
    // there.
    char res[24] = "GetStringRes(1031,6)";
    QEEvalSpecialFunctions(res, sizeof res);
    EXPECT_STREQ(res, "The file could not be r");  // cut to the buffer
    QEEvalSpecialFunctions(nullptr, 10);
}

long RecordName(BFile*, QEParser*, char* keyword, char* text, void*)
{
    gCalls.push_back({keyword, text, nullptr});
    return 0;
}

TEST_F(ParserTest, NamesOfOldFilesArriveAsUtf8)
{
    gFileVersion = 6.0f;
    QEParser parser;
    parser.AddCommand("name", RecordName, 1);
    // The literal is split because a hex escape takes every hex digit that follows it; without the
    // split the f and e of "fer" would become part of \x8A.
    Parse(parser,
          "{\nname \"K\x8A"
          "fer\"\n}\n");
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].text,
              "K\xC3\xA4"
              "fer");
}

TEST_F(ParserTest, LengthPrefixedStringsComeFromTheTable)
{
    ShippedStrings strings;
    unsigned char text[256];
    GetMacOrWinIndString(text, 1031, 5);
    // The first byte is the length and the text starts at the second. A missing entry is reported
    // as length 0.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Warning");
    GetMacOrWinIndString(text, 1031, 9999);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(FindMatchingStringRes("Warning", 1031), -1);
}

// ==== includes ===================================================================================

class IncludeTest : public ParserTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls just the most derived SetUp, so the base one has to be called here to
        // clear the recorded calls and warnings.
        ParserTest::SetUp();
        ASSERT_TRUE(tmp.Made());
        folder = tmp.Path();
        // Reading an include changes the global script name, and the tests write to it too, so it
        // is saved here and put back in TearDown.
        std::memcpy(savedName, gScriptName, sizeof savedName);
    }
    void TearDown() override { std::memcpy(gScriptName, savedName, sizeof savedName); }
    std::string Write(const char* name, const std::string& text) { return tmp.Write(name, text); }
    TempFolder tmp{"qeinc"};
    std::string folder;
    char savedName[kScriptNameSize];
};

TEST_F(IncludeTest, IncludedFileIsReadByTheSameParser)
{
    const std::string inner = Write("inner.ws3", "{\nmark 2\n}\n");
    QEParser parser;
    parser.AddCommand("mark", RecordNumber, 0);
    std::strcpy(gScriptName, "outer");
    // The included file needs its own braces. Its commands go to the handlers already registered,
    // and the outer block goes on after the include line. The script name must read "outer" again
    // once the include is done.
    Parse(parser, "{\nmark 1\nreadScript \"" + inner + "\"\nmark 3\n}\n");
    EXPECT_EQ(Keywords(), "mark=1 mark=2 mark=3");
    EXPECT_STREQ(gScriptName, "outer");
}

TEST_F(IncludeTest, AnIncludeNameTheNameTablesKnowOpensItsLocalFile)
{
    const std::string inner = Write("inner.ws3", "{\nmark 2\n}\n");
    // The table entry's text is the path of the file written above, so the include works only if
    // the name is looked up and replaced before the file is opened.
    LanguageTexts texts = {{{1026, 10}, inner}};  // the local text of "UNIVERSE"
    WrittenStringTables files({{"Testish", texts}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    QEParser parser;
    parser.AddCommand("mark", RecordNumber, 0);
    std::strcpy(gScriptName, "outer");
    Parse(parser, "{\nmark 1\nreadScript UNIVERSE\nmark 3\n}\n");
    EXPECT_EQ(Keywords(), "mark=1 mark=2 mark=3");
}

TEST_F(IncludeTest, MissingIncludeWarnsAndTheOuterBlockReadsOn)
{
    ShippedStrings strings;
    QEParser parser;
    parser.AddCommand("mark", RecordNumber, 0);
    const std::string missing = folder + "/missing.ws3";
    // A missing file costs one warning, and the rest of the outer block is still read.
    Parse(parser, "{\nreadScript " + missing + "\nmark 1\n}\n");
    EXPECT_EQ(Keywords(), "mark=1");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "The file " + missing + " could not be found.");
}

TEST_F(IncludeTest, FileIncludingItselfIsIgnored)
{
    const std::string self = folder + "/self.ws3";
    // The inner readScript line names the file being read. It is passed over without a warning, so
    // each mark is recorded once.
    Write("self.ws3", "{\nmark 1\nreadScript " + self + "\nmark 2\n}\n");
    QEParser parser;
    parser.AddCommand("mark", RecordNumber, 0);
    std::strcpy(gScriptName, "outer");
    Parse(parser, "{\nreadScript " + self + "\n}\n");
    EXPECT_EQ(Keywords(), "mark=1 mark=2");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(IncludeTest, MutualIncludesStopAtDepth32WithOneWarning)
{
    ShippedStrings strings;
    const std::string a = folder + "/a.ws3";
    const std::string b = folder + "/b.ws3";
    // Neither file includes itself, so the rule for self-inclusion does not apply and just the
    // depth limit ends the chain. Each mark stands after its include and is therefore recorded on
    // the way back out.
    Write("a.ws3", "{\nreadScript " + b + "\nmark 1\n}\n");
    Write("b.ws3", "{\nreadScript " + a + "\nmark 2\n}\n");
    QEParser parser;
    parser.AddCommand("mark", RecordNumber, 0);
    std::strcpy(gScriptName, "outer");
    EXPECT_EQ(Parse(parser, "{\nreadScript " + a + "\nmark 0\n}\n"), 0);
    // The marks come from the innermost file outwards, so the outer block's 0 is the last call.
    ASSERT_EQ(gCalls.size(), 33u);  // 32 nested files, then the outer block's own line
    EXPECT_EQ(gCalls.back().text, "0");
    ASSERT_EQ(Warnings().size(), 1u);
    // Odd depths read a and even depths read b. The file at depth 32 is therefore b, and the
    // include it is refused is a, which is the name in the warning.
    EXPECT_EQ(Warnings()[0], "The file " + a + " could not be found.");
    EXPECT_STREQ(gScriptName, "outer");
}

}  // namespace
