/*
 * Checks a keyed message from Set to Get and from Save to Load, in memory and on disk. Most cases
 * build a message, change it with Set or Load, then compare either the text of an entry or the
 * exact bytes that Save wrote, since those bytes also show the order of the entries. Cases driven
 * by a table make a new message for each row, so that no row sees the entries of another. The file
 * cases do the same through paths in a scratch folder that lasts for one test.
 */
#include "rv_platform/rv_message.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "tests/common/temp_folder.h"

#include <climits>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// Copies the text into a string at once, so the result doesn't depend on the message's storage. An
// absent key gives "<absent>", which keeps it apart from an entry whose text is empty.
std::string Text(const RV_Message& message, const char* key)
{
    const char* text = nullptr;
    return message.Get(key, &text) ? std::string(text) : std::string("<absent>");
}

// A scratch folder per test for the file cases.
class RV_MessageFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(fTemp.Made()); }

    TempFolder fTemp{"rv_message_test"};
    // Refers to the path held by fTemp, so it has to stay declared after fTemp: members are
    // initialised in the order of their declaration.
    const std::string& fFolder = fTemp.Path();

    std::string Path(const char* name) const { return fFolder + "/" + name; }
    void Write(const std::string& path, const std::string& bytes) const
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the caller goes on. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        // A file that can't be opened gives an empty string, just as an empty file does. Tests for
        // absence therefore ask std::filesystem::exists instead.
        bytes << in.rdbuf();
        return bytes.str();
    }
};

// Loads bytes through a memory stream.
void LoadBytes(RV_Message* message, const std::string& bytes)
{
    RV_MemStream stream;
    // A failed ASSERT leaves only this helper; the calling test goes on with a message that was
    // not loaded.
    ASSERT_EQ(stream.OpenRead(bytes.data(), static_cast<int>(bytes.size())), 0);
    message->Load(&stream);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entries and capacity
// ---------------------------------------------------------------------------------------------

TEST(RV_Message, NewMessageHasItsCodeNoEntriesAndCapacityTwo)
{
    RV_Message plain;
    RV_Message coded(-1006);
    EXPECT_EQ(plain.what, 0);
    EXPECT_EQ(coded.what, -1006);
    EXPECT_EQ(plain.CountKeys(), 0);
    EXPECT_EQ(plain.Capacity(), 2);
}

// The list grows only when a Set finds it full. "a" and "b" fill the first 2 places, "c" finds 2
// of 2 used and doubles to 4, and "e" finds 4 of 4 used and doubles to 8.
TEST(RV_Message, CapacityDoublesWhenASetFindsTheListFull)
{
    RV_Message message;
    const char* keys[] = {"a", "b", "c", "d", "e"};
    const int capacityAfter[] = {2, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        message.Set(keys[i], i);
        EXPECT_EQ(message.Capacity(), capacityAfter[i]) << "after key " << keys[i];
    }
    EXPECT_EQ(message.CountKeys(), 5);
    for (int i = 0; i < 5; ++i) {
        // -1 is none of the stored values 0 to 4, so a Get that returned true without writing
        // would show.
        int value = -1;
        EXPECT_TRUE(message.Get(keys[i], &value));
        EXPECT_EQ(value, i);
    }
}

// The third Set finds 2 of 2 places used, so the capacity goes to 4 although it only replaces the
// text of "a" and the count stays 2.
TEST(RV_Message, FullListGrowsEvenWhenTheKeyExists)
{
    RV_Message message;
    message.Set("a", "1");
    message.Set("b", "2");
    message.Set("a", "3");
    EXPECT_EQ(message.Capacity(), 4);
    EXPECT_EQ(message.CountKeys(), 2);
}

TEST(RV_Message, ReplacingAValueKeepsItsPlace)
{
    RV_Message message;
    message.Set("a", "1");
    message.Set("b", "x");
    message.Set("a", "2");
    EXPECT_EQ(message.CountKeys(), 2);
    EXPECT_EQ(Text(message, "a"), "2");
    // Saving is how the test sees the order: "a" must still come first, now with its new text.
    // Passing false leaves out the line with the code.
    RV_MemStream stream;
    stream.OpenWrite();
    message.Save(&stream, false);
    EXPECT_EQ(std::string(stream.RawData(), static_cast<size_t>(stream.FileSize())),
              "\"a\"\t\"2\"\n\"b\"\t\"x\"\n");
}

TEST(RV_Message, KeysAreCaseSensitive)
{
    RV_Message message;
    message.Set("Key", "1");
    message.Set("key", "2");
    EXPECT_EQ(message.CountKeys(), 2);
    EXPECT_EQ(Text(message, "Key"), "1");
}

// ---------------------------------------------------------------------------------------------
// Typed values as text
// ---------------------------------------------------------------------------------------------

TEST(RV_Message, TypedValuesAreStoredAsText)
{
    RV_Message message;
    message.Set("half", 0.5f);
    message.Set("true", true);
    message.Set("false", false);
    message.Set("colour", RV_ColorOps::RgbColor(10, 20, 30, 255));
    message.Set("point", RV_Point(-3, 7));
    message.Set("rect", RV_Rect(1, 2, 30, 40));
    message.Set("int", -42);
    message.Set("big", INT_MAX);
    // The texts are compared as stored: floats carry six decimals, bools are words in capitals,
    // and the parts of colours, points and rectangles are separated by single spaces.
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"half", "0.500000"}, {"true", "TRUE"},      {"false", "FALSE"}, {"colour", "10 20 30 255"},
        {"point", "-3 7"},    {"rect", "1 2 30 40"}, {"int", "-42"},     {"big", "2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(message, c.key), c.text) << c.key;
}

TEST(RV_Message, FloatsUseThePointWhateverTheProcessLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text that this pointer
    // refers to.
    const std::string old = setlocale(LC_NUMERIC, nullptr);
    // In this locale the C library writes 1.25 with a decimal comma, so a plain printf in Set or a
    // plain scan in Get would give a different result.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    RV_Message message;
    message.Set("f", 1.25f);
    float back = 0;
    const bool found = message.Get("f", &back);
    // The locale belongs to the whole process, so it is put back before the first expectation. Set
    // and Get have both run under the German one by then.
    setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(Text(message, "f"), "1.250000");
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(back, 1.25f);
}

// The whole text has to match: "01" and "true " with its trailing blank both count as false.
TEST(RV_Message, BoolIsTrueOnlyForTrueInAnyCaseAndOne)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"TRUE", true}, {"True", true}, {"true", true}, {"1", true},      {"yes", false},
        {"0", false},   {"01", false},  {"", false},    {"true ", false},
    };
    for (const Case& c : cases) {
        RV_Message message;
        message.Set("b", c.text);
        // Starts as the opposite of the expected value, so a Get that leaves the output alone
        // fails in each row.
        bool value = !c.expected;
        // The return value says that the key was found, not that its text is a proper bool: it is
        // true for "yes" and for the empty text as well.
        EXPECT_TRUE(message.Get("b", &value));
        EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    }
}

// Each channel is clamped to 0 to 255 on its own: "300 -5 128 255" gives 255, 0, 128, 255. The
// number 99999999999 is too large for 32 bits and must still end at 255 instead of wrapping to
// some other value.
TEST(RV_Message, ColourChannelsAreClampedAndMissingOnesKept)
{
    struct Case {
        const char* text;
        rgb_color expected;
    } cases[] = {
        {"300 -5 128 255", {255, 0, 128, 255}},
        {"1 2 3 4", {1, 2, 3, 4}},
        {"7 8", {7, 8, 99, 99}},  // blue and alpha not given: kept
        {"abc", {99, 99, 99, 99}},
        {"99999999999 5 5 5", {255, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        RV_Message message;
        message.Set("c", c.text);
        // 99 marks the channels that Get did not write. "7 8" sets red and green only, and "abc"
        // sets none, yet Get returns true for both.
        rgb_color colour{99, 99, 99, 99};
        EXPECT_TRUE(message.Get("c", &colour));
        EXPECT_EQ(colour.r, c.expected.r) << c.text;
        EXPECT_EQ(colour.g, c.expected.g) << c.text;
        EXPECT_EQ(colour.b, c.expected.b) << c.text;
        EXPECT_EQ(colour.a, c.expected.a) << c.text;
    }
}

// Reading skips leading blanks, accepts a sign and stops at the first character that is no digit,
// so "12abc" gives 12. 4294967296 is 2^32, whose low 32 bits are all zero: cutting it to an int
// would give 0, while clamping gives INT_MAX.
TEST(RV_Message, IntegersAreReadInSixtyFourBitsAndClamped)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},
        {"  -17", -17},
        {"12abc", 12},
        {"+5", 5},
        {"abc", 1234},
        {"", 1234},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"4294967296", INT_MAX},
    };
    for (const Case& c : cases) {
        RV_Message message;
        message.Set("i", c.text);
        // Texts without a number at the start, such as "abc" or the empty one, leave this value in
        // place while Get still returns true.
        int value = 1234;
        EXPECT_TRUE(message.Get("i", &value));
        EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    }
}

// Scanning goes from left to right and ends at the first field that is no number. "1 2 x"
// therefore sets left and top, while right and bottom keep the 9 they had before.
TEST(RV_Message, PointsAndRectanglesKeepFieldsNotScanned)
{
    RV_Message message;
    message.Set("p", "5");
    message.Set("r", "1 2 x");
    RV_Point point(9, 9);
    RV_Rect rect(9, 9, 9, 9);
    EXPECT_TRUE(message.Get("p", &point));
    EXPECT_TRUE(message.Get("r", &rect));
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 9);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 9);
    EXPECT_EQ(rect.bottom, 9);
}

// The text does contain a digit, but not at its start, so nothing is scanned. Get still returns
// true because the key exists, and a caller sees the default it had put into the variable.
TEST(RV_Message, FloatTextThatIsNotANumberLeavesTheOutput)
{
    RV_Message message;
    message.Set("f", "x1");
    float value = 2.5f;
    EXPECT_TRUE(message.Get("f", &value));
    EXPECT_EQ(value, 2.5f);
}

TEST(RV_Message, AbsentKeysLeaveEveryOutputUntouched)
{
    // The message is const, so this also holds the Get overloads and GetPtr to being callable on a
    // const message.
    const RV_Message message;
    int i = 7;
    float f = 7;
    bool b = true;
    rgb_color c{7, 7, 7, 7};
    RV_String s("keep");
    const char* t = "keep";
    RV_Message* m = nullptr;
    // Any known address other than null will do here, so that a GetPtr that cleared its output
    // would be noticed.
    void* p = &i;
    EXPECT_FALSE(message.Get("x", &i));
    EXPECT_FALSE(message.Get("x", &f));
    EXPECT_FALSE(message.Get("x", &b));
    EXPECT_FALSE(message.Get("x", &c));
    EXPECT_FALSE(message.Get("x", &s));
    EXPECT_FALSE(message.Get("x", &t));
    EXPECT_FALSE(message.Get("x", &m));
    EXPECT_FALSE(message.GetPtr("x", &p));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 7);
    EXPECT_TRUE(b);
    EXPECT_EQ(c.r, 7);
    EXPECT_EQ(s, "keep");
    EXPECT_STREQ(t, "keep");
    EXPECT_EQ(p, &i);
}

TEST(RV_Message, PointersTravelAsSixtyFourBitNumbers)
{
    RV_Message message;
    int target = 0;
    message.SetPtr("handler", &target);
    void* back = nullptr;
    EXPECT_TRUE(message.GetPtr("handler", &back));
    EXPECT_EQ(back, &target);
    // The stored text is the address as a signed decimal number, the same form that intptr_t
    // gives.
    EXPECT_EQ(Text(message, "handler"), std::to_string(reinterpret_cast<intptr_t>(&target)));

    message.Set("handler", "not a number");
    // Starts non-null to show that GetPtr writes here. Unlike the int and float overloads of Get,
    // it turns text without a number into a null pointer instead of keeping the old value.
    back = &target;
    EXPECT_TRUE(message.GetPtr("handler", &back));
    EXPECT_EQ(back, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Sub-messages
// ---------------------------------------------------------------------------------------------

TEST(RV_Message, SubMessagesAreOwnedAndReplaced)
{
    RV_Message root;
    // Made with new because the message takes ownership in Set; the test never deletes it.
    auto* first = new RV_Message(1);
    root.Set("branch", first);
    EXPECT_EQ(Text(root, "branch"), "msg");
    RV_Message* found = nullptr;
    EXPECT_TRUE(root.Get("branch", &found));
    EXPECT_EQ(found, first);

    // Set must notice that the pointer is the one it already holds. Deleting the old sub-message
    // first would leave the entry pointing at freed memory.
    root.Set("branch", first);  // the same one again: kept
    EXPECT_TRUE(root.Get("branch", &found));
    EXPECT_EQ(found, first);
    // From here on, first and the old value of found are dangling. The next Get renews found
    // before it is read.
    root.Set("branch", new RV_Message(2));  // the first is deleted (the leak check sees it)
    EXPECT_TRUE(root.Get("branch", &found));
    EXPECT_EQ(found->what, 2);
}

// The key exists, yet Get returns false: for sub-messages the result tells whether the entry has
// one, not only whether the key is there.
TEST(RV_Message, TextEntryHasNoSubMessage)
{
    RV_Message root;
    root.Set("text", "abc");
    RV_Message* found = nullptr;
    EXPECT_FALSE(root.Get("text", &found));
    EXPECT_EQ(found, nullptr);
}

TEST(RV_Message, SubMessagesSurviveGrowthAndTextReplacement)
{
    RV_Message root;
    auto* sub = new RV_Message;
    sub->Set("inner", "1");
    root.Set("branch", sub);
    // Together with "branch" this makes 11 entries, so the capacity goes from 2 over 4 and 8 to
    // 16. The sub-message has to come along each time.
    for (int i = 0; i < 10; ++i)
        root.Set(std::to_string(i).c_str(), i);
    // Only the text "msg" is replaced. The sub-message stays attached to the entry and is still
    // owned by root.
    root.Set("branch", "text now");
    RV_Message* found = nullptr;
    // Has to be an ASSERT, since found is dereferenced below and would be null after a failure.
    ASSERT_TRUE(root.Get("branch", &found));
    EXPECT_EQ(found, sub);
    EXPECT_EQ(Text(*found, "inner"), "1");
}

// After ClearKeys, "new" becomes the first entry, as "old" was. If the pointer of "old" were left
// behind there, this Get would return true with a sub-message that belongs to no present key.
TEST(RV_Message, ANewEntryInAReusedSlotHasNoStaleSubMessage)
{
    RV_Message root;
    root.Set("old", new RV_Message);
    root.ClearKeys();
    EXPECT_EQ(root.CountKeys(), 0);
    root.Set("new", "text");
    RV_Message* found = nullptr;
    EXPECT_FALSE(root.Get("new", &found));
}

// ---------------------------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------------------------

TEST(RV_Message, SaveWithCodeWritesTheCodeLineFirst)
{
    RV_Message message(42);
    message.Set("Locale", "EN");
    RV_MemStream stream;
    stream.OpenWrite();
    message.Save(&stream, true);
    const std::string bytes(stream.RawData(), static_cast<size_t>(stream.FileSize()));
    // The code is written like an ordinary pair with the key "what". On loading, that pair goes
    // into the what field and not into the list, which is why the count is 1 below.
    EXPECT_EQ(bytes, "\"what\"\t\"42\"\n\"Locale\"\t\"EN\"\n");

    RV_Message back;
    LoadBytes(&back, bytes);
    EXPECT_EQ(back.what, 42);
    EXPECT_EQ(back.CountKeys(), 1);
    EXPECT_EQ(Text(back, "Locale"), "EN");
}

// Quoted strings are paired in the order they come. Blanks, tabs, carriage returns and line breaks
// between them only separate, so a key and its value may lie on different lines.
TEST(RV_Message, LayoutOfPairsDoesNotMatter)
{
    const char* layouts[] = {
        "\"a\"\t\"1\"\n\"b\"\t\"2\"\n",
        "\"a\"\n\"1\"\n\"b\"\n\"2\"",   // pairs split over lines
        "\"a\" \"1\" \"b\" \"2\"\r\n",  // two pairs on one line
        "\n\n  \"a\"\t\"1\"\r\n\t\"b\"\t\"2\"\r\n",
    };
    for (const char* layout : layouts) {
        RV_Message message;
        LoadBytes(&message, layout);
        EXPECT_EQ(message.CountKeys(), 2) << layout;
        EXPECT_EQ(Text(message, "a"), "1") << layout;
        EXPECT_EQ(Text(message, "b"), "2") << layout;
    }
}

// Each row has a good line before and after the damaged one, so it shows that reading picks up
// again at the next line. The "x" and "9" must not become an entry even where both are properly
// quoted.
TEST(RV_Message, DamagedLinesAreSkippedAndTheRestIsRead)
{
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"garbage line", "\"a\"\t\"1\"\ngarbage \"x\" \"9\"\n\"c\"\t\"3\"\n"},
        {"bare value", "\"a\"\t\"1\"\n\"x\"\t9\n\"c\"\t\"3\"\n"},
        {"comment", "\"a\"\t\"1\"\n# \"x\" \"9\"\n\"c\"\t\"3\"\n"},
        {"junk between", "\"a\"\t\"1\"\n\"x\"=\"9\"\n\"c\"\t\"3\"\n"},
    };
    for (const Case& c : cases) {
        RV_Message message;
        LoadBytes(&message, c.bytes);
        EXPECT_EQ(message.CountKeys(), 2) << c.name;
        EXPECT_EQ(Text(message, "a"), "1") << c.name;
        EXPECT_EQ(Text(message, "c"), "3") << c.name;
        EXPECT_EQ(Text(message, "x"), "<absent>") << c.name;
    }
}

// An entry is made only when both strings are closed. With "b" and an open value "2, the half-read
// value is dropped and the count stays 1.
TEST(RV_Message, LoadingEndsQuietlyAtATruncatedEnd)
{
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"key without value", "\"a\"\t\"1\"\n\"b\""},
        {"open value", "\"a\"\t\"1\"\n\"b\"\t\"2"},
        {"open key", "\"a\"\t\"1\"\n\"b"},
    };
    for (const Case& c : cases) {
        RV_Message message;
        LoadBytes(&message, c.bytes);
        EXPECT_EQ(message.CountKeys(), 1) << c.name;
        EXPECT_EQ(Text(message, "a"), "1") << c.name;
    }
}

// The second "a" is treated like a Set on an existing key: it replaces "1" with "3" and stays in
// front of "b".
TEST(RV_Message, RepeatedKeyKeepsItsFirstPlaceAndLastValue)
{
    RV_Message message;
    LoadBytes(&message, "\"a\"\t\"1\"\n\"b\"\t\"2\"\n\"a\"\t\"3\"\n");
    RV_MemStream stream;
    stream.OpenWrite();
    message.Save(&stream, false);
    EXPECT_EQ(std::string(stream.RawData(), static_cast<size_t>(stream.FileSize())),
              "\"a\"\t\"3\"\n\"b\"\t\"2\"\n");
}

TEST(RV_Message, LongValuesReadBackWhole)
{
    for (size_t length : {254u, 255u, 5000u}) {
        RV_Message message;
        message.Set("long", std::string(length, 'v').c_str());
        // A second entry shows where the reader stands after the long value. If the value were cut
        // short, its remainder would be taken for the text that follows.
        message.Set("after", "1");
        RV_MemStream stream;
        stream.OpenWrite();
        message.Save(&stream, false);
        const std::string bytes(stream.RawData(), static_cast<size_t>(stream.FileSize()));
        RV_Message back;
        LoadBytes(&back, bytes);
        EXPECT_EQ(Text(back, "long").size(), length);
        EXPECT_EQ(Text(back, "after"), "1") << length;
    }
}

// A double quote inside a key or value would end the quoted string too early on loading, so Save
// writes a single quote instead. The change is not undone by Load: the key comes back as say 'hi',
// and it is looked up in that form.
TEST(RV_Message, DoubleQuotesAreWrittenAsSingleQuotesAndReadBackAsWritten)
{
    RV_Message message;
    message.Set("say \"hi\"", "a \"b\" c");
    message.Set("next", "1");
    RV_MemStream stream;
    stream.OpenWrite();
    message.Save(&stream, false);
    const std::string bytes(stream.RawData(), static_cast<size_t>(stream.FileSize()));
    EXPECT_EQ(bytes, "\"say 'hi'\"\t\"a 'b' c\"\n\"next\"\t\"1\"\n");
    RV_Message back;
    LoadBytes(&back, bytes);
    EXPECT_EQ(Text(back, "say 'hi'"), "a 'b' c");
    EXPECT_EQ(Text(back, "next"), "1");
}

// Save does not go down into sub-messages. The pair "inner" and "1" is missing from the bytes, so
// a tree does not survive saving and loading; only DumpToFile writes it out.
TEST(RV_Message, OnlyTheTextOfASubMessageEntryIsWritten)
{
    RV_Message root;
    auto* sub = new RV_Message;
    sub->Set("inner", "1");
    root.Set("branch", sub);
    RV_MemStream stream;
    stream.OpenWrite();
    root.Save(&stream, false);
    EXPECT_EQ(std::string(stream.RawData(), static_cast<size_t>(stream.FileSize())), "\"branch\"\t\"msg\"\n");
}

TEST(RV_Message, DumpListsTheTreeWithIndentation)
{
    RV_Message root(7);
    auto* sub = new RV_Message(3);
    sub->Set("inner", "x");
    root.Set("a", "1");
    root.Set("branch", sub);
    char* buffer = nullptr;
    size_t size = 0;
    // The stream allocates the buffer itself. buffer and size are only reliable after a flush or
    // close, so fclose comes before the comparison.
    FILE* file = open_memstream(&buffer, &size);
    ASSERT_NE(file, nullptr);
    // The second argument is the depth: 0 writes no tab, and the sub-message follows its "msg"
    // line with one tab. Each level begins with its own code, here 7 and then 3.
    root.DumpToFile(file, 0);
    fclose(file);
    EXPECT_EQ(std::string(buffer, size),
              "\"what\"\t\"7\"\n\"a\"\t\"1\"\n\"branch\"\t\"msg\"\n"
              "\t\"what\"\t\"3\"\n\t\"inner\"\t\"x\"\n");
    // Closing the stream leaves the buffer to the caller, who has to free it.
    free(buffer);
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

TEST_F(RV_MessageFileTest, SaveAndLoadRoundTrip)
{
    RV_Message message;
    message.Set("name", "Velmora");
    message.Set("size", RV_Point(640, 480));
    message.Set("empty", "");
    const std::string path = Path("prefs.settings");
    message.Save(path.c_str());
    EXPECT_EQ(Read(path), "\"name\"\t\"Velmora\"\n\"size\"\t\"640 480\"\n\"empty\"\t\"\"\n");

    RV_Message back;
    // This entry must be gone after loading: a file that can be read replaces the entries and is
    // not merged into them.
    back.Set("stale", "1");
    back.Load(path.c_str());
    EXPECT_EQ(back.CountKeys(), 3);
    EXPECT_EQ(Text(back, "stale"), "<absent>");
    RV_Point size;
    EXPECT_TRUE(back.Get("size", &size));
    EXPECT_EQ(size.x, 640);
    // An empty value is still an entry. Text() would give "<absent>" if Load had dropped it.
    EXPECT_EQ(Text(back, "empty"), "");
}

// Without entries, Save returns before it touches the disk. An old file therefore keeps its
// contents, and saving an empty message is no way to clear it.
TEST_F(RV_MessageFileTest, SavingAnEmptyMessageTouchesNoFile)
{
    RV_Message empty;
    const std::string existing = Path("existing");
    Write(existing, "old contents");
    empty.Save(existing.c_str());
    empty.Save(Path("new").c_str());
    EXPECT_EQ(Read(existing), "old contents");
    EXPECT_FALSE(std::filesystem::exists(Path("new")));
}

// Load may drop the old entries only once the file is open. Callers can thus set defaults first
// and load over them.
TEST_F(RV_MessageFileTest, LoadingAMissingFileKeepsTheEntries)
{
    RV_Message message;
    message.Set("default", "1");
    message.Load(Path("missing").c_str());
    EXPECT_EQ(Text(message, "default"), "1");
}

TEST_F(RV_MessageFileTest, DamagedFileLosesOnlyItsDamagedLines)
{
    const std::string path = Path("damaged.settings");
    // The value of "c" lacks its opening quote. Its closing quote must not pair up with the quote
    // that opens "d" on the next line, or the good entry there would be lost too.
    Write(path, "\"a\"\t\"1\"\nbroken\tline\n\"b\"\t\"2\"\n\"c\"\t3\"\n\"d\"\t\"4\"\n");
    RV_Message message;
    message.Load(path.c_str());
    EXPECT_EQ(message.CountKeys(), 3);
    EXPECT_EQ(Text(message, "a"), "1");
    EXPECT_EQ(Text(message, "b"), "2");
    EXPECT_EQ(Text(message, "c"), "<absent>");
    EXPECT_EQ(Text(message, "d"), "4");
}

TEST_F(RV_MessageFileTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    const std::string path = Path("prefs.settings");
    Write(path, "\"old\"\t\"1\"\n");
    // Gives the old file a mode that can be recognised, to show that the file written in its place
    // has the same permissions.
    chmod(path.c_str(), 0640);
    RV_Message message;
    message.Set("new", "2");
    message.Save(path.c_str());
    EXPECT_EQ(Read(path), "\"new\"\t\"2\"\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // st_mode also holds the file type; the mask keeps just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fFolder)) {
        (void)entry;
        ++files;
    }
    // The count takes in whatever lies in the folder, so a leftover under any other name would
    // make it 2.
    EXPECT_EQ(files, 1);
}

// Save does not create missing parent folders, and it gives the caller no result to check. The
// test can only look for what it may have left on disk.
TEST_F(RV_MessageFileTest, SavingIntoAMissingFolderFailsQuietly)
{
    RV_Message message;
    message.Set("a", "1");
    message.Save(Path("no/such/folder/prefs").c_str());
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
}
