/*
 * Checks RV_String by running it on short texts and comparing the outcome with literals,
 * std::string or a fixed number. Checks on text mostly go through Str, which reads up to the first
 * zero byte, so ExpectConsistent is added where an edit or slice could leave the stored length out
 * of step with that byte. The storage tests use StringProbe, a subclass that exposes the array and
 * its size, to tell a kept array from a new one. Larger groups of inputs sit in local tables of
 * Case rows, with SCOPED_TRACE naming the row that fails. Each test builds its own strings, so the
 * order of the tests does not matter.
 */
#include "rv_base/rv_string.h"

#include <climits>
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace rv_string_test {

namespace {

// Reads the storage fields, to check the exact-growth rules.
struct StringProbe : RV_String {
    using RV_String::RV_String;
    using RV_String::operator=;
    // Counts the byte for the ending zero: a capacity of 32 has room for 31 bytes of text.
    int Capacity() const { return mCapacity; }
    // The address tells whether an operation kept the array or moved the text to a new one, which
    // the text alone cannot show.
    const char* Array() const { return mChars; }
};

// Copies the text into a std::string so that EXPECT_EQ compares contents, not addresses. The copy
// ends at the first zero byte, so a wrong Length() goes unnoticed here.
std::string Str(const RV_String& s)
{
    return std::string(static_cast<const char*>(s));
}

// Length() agrees with the zero byte that ends the text.
void ExpectConsistent(const RV_String& s)
{
    EXPECT_EQ(int(std::strlen(s)), s.Length());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction, assignment and storage
// ---------------------------------------------------------------------------------------

TEST(RV_StringTest, NullAndDefaultGiveEmptyStrings)
{
    StringProbe byDefault;
    EXPECT_EQ(byDefault.Length(), 0);
    EXPECT_TRUE(byDefault.IsEmpty());
    // Even an empty string has the starting array; it is not put off until the first text arrives.
    EXPECT_EQ(byDefault.Capacity(), 32);
    EXPECT_STREQ(byDefault, "");

    RV_String fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.Length(), 0);
    EXPECT_STREQ(fromNull, "");

    StringProbe assigned("some text");
    const char* array = assigned.Array();
    // The cast says which kind of pointer is meant, because assignment also takes text in 16-bit
    // units.
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.Length(), 0);
    EXPECT_STREQ(assigned, "");
    EXPECT_EQ(assigned.Array(), array);  // the array is kept

    assigned.Set("x");
    assigned.Set(nullptr);
    EXPECT_TRUE(assigned.IsEmpty());
}

TEST(RV_StringTest, GrowsOneByteAtATimeWithExactCapacity)
{
    StringProbe s;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        // The letters run through the alphabet, so a byte lost or moved while the text is copied
        // to a larger array changes the result.
        char c = char('a' + i % 26);
        s += c;
        expected += c;
        ASSERT_EQ(Str(s), expected);
        ASSERT_EQ(s.Length(), i + 1);
        // 32 bytes hold 31 bytes of text; beyond that every append allocates exactly length + 1.
        ASSERT_EQ(s.Capacity(), i + 1 < 32 ? 32 : i + 2);
    }

    const char* array = s.Array();
    s = "short";
    EXPECT_EQ(Str(s), "short");
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(s.Capacity(), 101);  // a shorter text keeps the larger array
    EXPECT_EQ(s.Array(), array);
}

TEST(RV_StringTest, CopyAllocatesExactly)
{
    StringProbe source("hello");
    StringProbe copy(source);
    EXPECT_EQ(Str(copy), "hello");
    // Five bytes and the zero. The copy is sized by the text, so it neither takes over the 32 of
    // its source nor starts from that minimum.
    EXPECT_EQ(copy.Capacity(), 6);
    EXPECT_NE(copy.Array(), source.Array());

    RV_String assigned;
    assigned = source;
    EXPECT_EQ(Str(assigned), "hello");
    // Assigning a string to itself must keep the text; emptying the target before reading the
    // source would lose it.
    assigned = assigned;
    EXPECT_EQ(Str(assigned), "hello");
}

// Both calls take a length of text and add one byte for the zero. They differ in what happens to
// the text: Realloc keeps it, Alloc leaves the string empty whether or not the array is replaced.
TEST(RV_StringTest, AllocAndRealloc)
{
    StringProbe s("abc");
    s.Realloc(10);  // fits already: nothing happens
    EXPECT_EQ(s.Capacity(), 32);
    s.Realloc(40);
    EXPECT_EQ(s.Capacity(), 41);
    EXPECT_EQ(Str(s), "abc");

    s.Alloc(20);  // fits: the array stays, the text is dropped
    EXPECT_EQ(s.Capacity(), 41);
    EXPECT_TRUE(s.IsEmpty());
    ExpectConsistent(s);

    // The smallest request that does not fit: 41 bytes of text and the zero need 42, one more than
    // the array has.
    s.Alloc(41);
    EXPECT_EQ(s.Capacity(), 42);
    EXPECT_TRUE(s.IsEmpty());
}

// Free leaves a string with no array at all, capacity 0. Reads and edits must then act as on an
// empty text, and the calls that store something must allocate first.
TEST(RV_StringTest, FreeThenUseAllocatesAgain)
{
    StringProbe s("abc");
    s.Free();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s, "");
    EXPECT_EQ(s.Capacity(), 0);
    // None of the calls from here to RemoveAt has an array to look at, so each has to cope with a
    // capacity of 0.
    EXPECT_EQ(s.Find('a'), -1);
    EXPECT_EQ(s.GetAt(0), 0);
    EXPECT_TRUE(s.Left(3).IsEmpty());
    s.TrimRight();
    s.RemoveAt(0);
    s += "de";
    EXPECT_EQ(Str(s), "de");

    s.Free();
    // Buffer() gives a usable pointer even after Free, and what it points to is already ended by a
    // zero byte.
    EXPECT_NE(s.Buffer(), nullptr);
    EXPECT_EQ(s.Buffer()[0], 0);
    s.InsertAt(0, 'q');
    EXPECT_EQ(Str(s), "q");

    // Freed again so that the assignment of a number is the call that has to find new storage.
    s.Free();
    s = 3;
    EXPECT_EQ(Str(s), "3");
}

TEST(RV_StringTest, MoveLeavesTheSourceEmpty)
{
    RV_String source("moved text");
    RV_String target(std::move(source));
    EXPECT_EQ(Str(target), "moved text");
    // Reading the source after the move is intended: the class leaves it as an empty string that
    // can be used and assigned again, as the reuse of target below shows.
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_STREQ(source, "");

    RV_String other("x");
    other = std::move(target);
    EXPECT_EQ(Str(other), "moved text");
    EXPECT_TRUE(target.IsEmpty());
    target = "reused";
    EXPECT_EQ(Str(target), "reused");
}

TEST(RV_StringTest, AssignAndAppendOwnText)
{
    RV_String s("abc");
    // The amount to copy must be fixed before writing. The first byte appended lands on the ending
    // zero, so a copy that ran until it met a zero would chase its own output.
    s += s;
    EXPECT_EQ(Str(s), "abcabc");

    // Appending forces a reallocation while the source still lies in the old array.
    RV_String full("0123456789012345678901234567890");  // 31 bytes: full
    // Twice 31 bytes is 62, and 63 with the zero, so the 32-byte array must be replaced. The old
    // array has to live until its text has been copied.
    full += static_cast<const char*>(full);
    EXPECT_EQ(Str(full), "01234567890123456789012345678900123456789012345678901234567890");

    RV_String tail("prefix-rest");
    // Skips the 7 bytes of "prefix-", so the source is the tail of the target's own array. The
    // text must move to the front without being cleared first.
    tail = static_cast<const char*>(tail) + 7;
    EXPECT_EQ(Str(tail), "rest");
    ExpectConsistent(tail);
}

TEST(RV_StringTest, AssignsNumbersCharsAndUnits)
{
    RV_String s;
    s = 1.5f;
    EXPECT_EQ(Str(s), "1.500000");
    s = -7;
    EXPECT_EQ(Str(s), "-7");
    // The positive of INT_MIN does not fit an int, so digits cannot be produced by simply negating
    // the value.
    s = INT_MIN;
    EXPECT_EQ(Str(s), "-2147483648");
    s = -0.25f;
    EXPECT_EQ(Str(s), "-0.250000");
    s = 1e10f;
    EXPECT_EQ(Str(s), "10000000000.000000");
    // The longest form here: 39 digits, the point and six decimals make 46 bytes, more than the
    // starting array holds. The digits are the exact value of the nearest float.
    s = 3.4e38f;
    EXPECT_EQ(Str(s), "339999995214436424907732413799364296704.000000");
    // Less than half of the sixth decimal place, so it rounds down to zero.
    s = 0.0000004f;
    EXPECT_EQ(Str(s), "0.000000");

    s = 'z';
    EXPECT_EQ(Str(s), "z");
    s = '\0';
    EXPECT_TRUE(s.IsEmpty());

    // 0x0169 and 0x4169 both keep the low byte 0x69, which is 'i', so the result reads "Hii".
    const unsigned short units[] = {'H', 0x0169, 0x4100 | 'i', 0};
    s = units;
    EXPECT_EQ(Str(s), "H\x69i");  // low 8 bits of each unit
    const unsigned short cut[] = {'a', 0x0100, 'b', 0};
    s = cut;
    EXPECT_EQ(Str(s), "a");  // a unit whose low byte is zero ends the text
    s = static_cast<const unsigned short*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());

    RV_String appended("n=");
    appended += 42;
    appended += ' ';
    appended += 0.5f;
    // A null pointer and a zero byte both append nothing, so the text stays as the 0.5 left it.
    appended += static_cast<const char*>(nullptr);
    appended += '\0';
    EXPECT_EQ(Str(appended), "n=42 0.500000");
}

TEST(RV_StringTest, NumberFormsIgnoreTheProcessLocale)
{
    // A null name only asks for the current locale. The answer is copied to a std::string because
    // later setlocale calls may overwrite the memory it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};
    bool found = false;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    }
    // Skipping here needs no restore: a setlocale call that fails leaves the locale as it was.
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma installed";

    RV_String s;
    s = 1.5f;
    std::string formatted = Str(s);
    RV_String parsed("2.75");
    // With a decimal comma in force, the C library's own number parsing would stop at the point
    // and give 2.
    float value = parsed.AsFloat();
    // The locale belongs to the whole process, so it is put back before the checks; the results
    // already sit in local variables.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(formatted, "1.500000");
    EXPECT_FLOAT_EQ(value, 2.75f);
}

// ---------------------------------------------------------------------------------------
// Access and editing
// ---------------------------------------------------------------------------------------

TEST(RV_StringTest, GetAtAndSetAtOutsideTheTextChangeNothing)
{
    RV_String s("abc");
    EXPECT_EQ(s.GetAt(-1), 0);
    // Index 3 is the ending zero, not part of the text. Reading it gives 0, and the SetAt below
    // must leave it alone or the text would lose its end.
    EXPECT_EQ(s.GetAt(3), 0);
    EXPECT_EQ(s.GetAt(1), 'b');
    s.SetAt(-1, 'x');
    s.SetAt(3, 'x');
    EXPECT_EQ(Str(s), "abc");
    s.SetAt(0, 'X');
    EXPECT_EQ(Str(s), "Xbc");
    s.SetAt(1, '\0');  // ends the text there
    EXPECT_EQ(Str(s), "X");
    EXPECT_EQ(s.Length(), 1);
}

TEST(RV_StringTest, InsertAndRemoveClampTheIndex)
{
    struct Case {
        const char* name;
        const char* text;
        bool insert;  // else RemoveAt
        int index;
        char c;
        const char* expected;
    };
    // The two clamps differ at the upper end. RemoveAt(99) on "abc" falls back to the last byte,
    // index 2, while InsertAt(99) on "ab" falls back to the length, also 2, which appends.
    // Inserting a zero byte changes nothing; it does not cut the text as SetAt does.
    const Case cases[] = {
        {"remove first", "abc", false, 0, 0, "bc"},          {"remove past end", "abc", false, 99, 0, "ab"},
        {"remove before start", "abc", false, -5, 0, "bc"},  {"remove from empty", "", false, 0, 0, ""},
        {"insert past end", "ab", true, 99, 'x', "abx"},     {"insert at length", "ab", true, 2, 'x', "abx"},
        {"insert before start", "ab", true, -1, 'x', "xab"}, {"insert in middle", "ab", true, 1, 'x', "axb"},
        {"insert into empty", "", true, 0, 'x', "x"},        {"insert zero byte", "ab", true, 1, '\0', "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_String s(c.text);
        if (c.insert)
            s.InsertAt(c.index, c.c);
        else
            s.RemoveAt(c.index);
        EXPECT_EQ(Str(s), c.expected);
        ExpectConsistent(s);
    }
}

TEST(RV_StringTest, InsertGrowsAFullString)
{
    RV_String s("0123456789012345678901234567890");  // 31 bytes fill 32
    // The text grows to 32 bytes and needs 33 with the zero, so the insert must enlarge the array
    // as well as shift the bytes from index 10 up.
    s.InsertAt(10, '#');
    EXPECT_EQ(Str(s), "0123456789#012345678901234567890");
    EXPECT_EQ(s.Length(), 32);
}

TEST(RV_StringTest, TrimAndCase)
{
    struct Case {
        const char* name;
        const char* text;
        void (RV_String::*op)();
        const char* expected;
    };
    const Case cases[] = {
        {"right run", "abc \t\r\n \v\f", &RV_String::TrimRight, "abc"},
        {"right keeps no-break space", "abc\xC2\xA0", &RV_String::TrimRight, "abc\xC2\xA0"},
        {"right stops at high byte", "abc\xA0  ", &RV_String::TrimRight, "abc\xA0"},
        {"right only spaces", " \t\n", &RV_String::TrimRight, ""},
        {"left run", " \t\r\nabc ", &RV_String::TrimLeft, "abc "},
        {"left stops at high byte", " \xC2\xA0x", &RV_String::TrimLeft, "\xC2\xA0x"},
        {"left only spaces", "   ", &RV_String::TrimLeft, ""},
        {"left nothing", "abc", &RV_String::TrimLeft, "abc"},
        {"lower", "AbC-\xC3\x89z", &RV_String::ToLower, "abc-\xC3\x89z"},
        {"upper", "aBc-\xC3\xA9Z", &RV_String::ToUpper, "ABC-\xC3\xA9Z"},
        {"reverse case", "aBc1-\xC3\xA9", &RV_String::ReverseCase, "AbC1-\xC3\xA9"},
        {"ascii safe", "caf\xC3\xA9!", &RV_String::MakeASCIISafe,
         "caf?"
         "?!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_String s(c.text);
        (s.*c.op)();
        EXPECT_EQ(Str(s), c.expected);
        ExpectConsistent(s);
    }

    RV_String s("a-b--c-");
    // Takes the given character out everywhere, in the middle too, not just at the ends.
    s.Trim('-');
    EXPECT_EQ(Str(s), "abc");
    s.Trim('x');
    EXPECT_EQ(Str(s), "abc");
}

// ---------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------

TEST(RV_StringTest, FindCountContainsCompare)
{
    RV_String s("a/b/c");
    EXPECT_EQ(s.Find('/'), 1);
    EXPECT_EQ(s.ReverseFind('/'), 3);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.ReverseFind('x'), -1);
    EXPECT_EQ(s.Count('/'), 2);
    EXPECT_EQ(s.Count('x'), 0);

    EXPECT_TRUE(s.Contains("b/c"));
    EXPECT_TRUE(s.Contains(""));
    // Null counts as an empty text, and an empty text is found in any string, even an empty one.
    EXPECT_TRUE(s.Contains(nullptr));
    EXPECT_TRUE(RV_String().Contains(""));
    // The last byte matches 'c' but the text ends before the '/', so a partial match at the end
    // must not count.
    EXPECT_FALSE(s.Contains("c/"));
    EXPECT_FALSE(RV_String().Contains("a"));

    EXPECT_EQ(s.Compare("a/b/c"), 0);
    EXPECT_LT(s.Compare("b"), 0);
    EXPECT_GT(s.Compare("a"), 0);
    EXPECT_GT(s.Compare(nullptr), 0);
    EXPECT_LT(RV_String("z").Compare("\xC3\xA9"), 0);  // bytes compare unsigned
}

// ---------------------------------------------------------------------------------------
// Slicing
// ---------------------------------------------------------------------------------------

TEST(RV_StringTest, Slicing)
{
    struct Case {
        const char* name;
        RV_String result;
        const char* expected;
    };
    const RV_String abc("abc");
    const RV_String path("a/b/c");
    const RV_String plain("nodot");
    // Slice takes a start and an end one past the last byte, both clamped to the text: Slice(-4,2)
    // becomes 0 to 2, "ab". A start at or beyond the end gives "". When the separator is absent
    // the four searching slices return an empty string, not the whole text. The last row slices a
    // temporary that is gone when the loop runs, so results must own their bytes.
    const Case cases[] = {
        {"Left(0)", abc.Left(0), ""},
        {"Left(-1)", abc.Left(-1), ""},
        {"Left(2)", abc.Left(2), "ab"},
        {"Left(10)", abc.Left(10), "abc"},
        {"Right(0)", abc.Right(0), ""},
        {"Right(-3)", abc.Right(-3), ""},
        {"Right(2)", abc.Right(2), "bc"},
        {"Right(3)", abc.Right(3), "abc"},
        {"Right(10)", abc.Right(10), "abc"},
        {"Slice(1,2)", abc.Slice(1, 2), "b"},
        {"Slice(0,99)", abc.Slice(0, 99), "abc"},
        {"Slice(-4,2)", abc.Slice(-4, 2), "ab"},
        {"Slice(2,1)", abc.Slice(2, 1), ""},
        {"Slice(5,9)", abc.Slice(5, 9), ""},
        {"LeftTo", path.LeftTo('/'), "a"},
        {"LeftToLast", path.LeftToLast('/'), "a/b"},
        {"RightAfterFirst", path.RightAfterFirst('/'), "b/c"},
        {"RightAfter", path.RightAfter('/'), "c"},
        {"LeftTo absent", plain.LeftTo('.'), ""},
        {"LeftToLast absent", plain.LeftToLast('.'), ""},
        {"RightAfterFirst absent", plain.RightAfterFirst('.'), ""},
        {"RightAfter absent", plain.RightAfter('.'), ""},
        {"RightAfter at end", RV_String("a/").RightAfter('/'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Str(c.result), c.expected);
        ExpectConsistent(c.result);
    }
    EXPECT_EQ(Str(abc), "abc");
}

TEST(RV_StringTest, SubstringFields)
{
    struct Case {
        const char* text;
        int n;
        const char* expected;
    };
    // Fields count from 0 and separators at the edges make empty fields: ",x," has "", "x" and "".
    // An index out of range also gives "", so the result cannot tell a missing field from an empty
    // one.
    const Case cases[] = {
        {"a,b,c", 0, "a"}, {"a,b,c", 1, "b"}, {"a,b,c", 2, "c"}, {"a,b,c", 3, ""}, {"a,b,c", -1, ""},
        {"abc", 0, "abc"}, {"abc", 1, ""},    {",x,", 0, ""},    {",x,", 1, "x"},  {",x,", 2, ""},
        {",x,", 3, ""},    {"a,,b", 1, ""},   {"a,,b", 2, "b"},  {"", 0, ""},      {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " field " + std::to_string(c.n));
        EXPECT_EQ(Str(RV_String(c.text).Substring(c.n, ',')), c.expected);
    }
}

// ---------------------------------------------------------------------------------------
// Conversion and output
// ---------------------------------------------------------------------------------------

TEST(RV_StringTest, AsIntReadsALeadingDecimalClampedToInt)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Blanks, one sign, then digits up to the first other byte: "0x10" stops at the 'x' and "7.9"
    // at the point. 2147483648 is one above INT_MAX and is clamped, not wrapped. The long row of
    // nines exceeds 64 bits too, so a wider integer alone would not be enough.
    const Case cases[] = {
        {"12abc", 12},
        {"letters", 0},
        {"", 0},
        {"  \t-42", -42},
        {"+5", 5},
        {"-", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
        {"7.9", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RV_String(c.text).AsInt(), c.expected);
    }
}

TEST(RV_StringTest, AsFloatReadsALeadingNumber)
{
    struct Case {
        const char* text;
        float expected;
    };
    // A digit before the point is not required and an exponent is read, but a lone point has no
    // digits and gives 0.
    const Case cases[] = {
        {"-.5", -0.5f},    {"3.25xyz", 3.25f}, {"abc", 0.0f}, {"", 0.0f},
        {" 1e3", 1000.0f}, {"+2", 2.0f},       {".", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(RV_String(c.text).AsFloat(), c.expected);
    }
}

TEST(RV_StringTest, PrintWritesTheTextAndALineFeed)
{
    testing::internal::CaptureStdout();
    RV_String("hello").Print();
    RV_String().Print();
    // The second line feed comes from the empty string, which still prints its line end.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n\n");
}

// ---------------------------------------------------------------------------------------
// UTF-8 stepping
// ---------------------------------------------------------------------------------------

TEST(RV_StringTest, AdvanceOneUTF8Character)
{
    struct Case {
        unsigned char lead;
        int step;
    };
    // The lead byte alone decides the step. Continuation bytes 0x80 to 0xBF, and 0xC0, 0xC1 and
    // 0xF5 upward, which cannot start a character, step by 1, so a walk over malformed text still
    // moves forward.
    const Case cases[] = {
        {0x41, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 1}, {0xC1, 1}, {0xC2, 2}, {0xDF, 2},
        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1}, {0xFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.lead));
        // The lead byte sits at index 1 to show that the result is a new index, not a step: 0xE0
        // gives 1 + 3 = 4. Three continuation bytes complete even the longest character.
        const unsigned char text[6] = {'x', c.lead, 0x80, 0x80, 0x80, 0};
        EXPECT_EQ(RV_String::AdvanceOneUTF8Character(text, 1), 1 + c.step);
    }
    const unsigned char e[] = {0xC3, 0xA9, 0};
    EXPECT_EQ(RV_String::AdvanceOneUTF8Character(e, 0), 2);
}

TEST(RV_StringTest, BackupOneUTF8Character)
{
    // "a", e-acute (2 bytes), euro sign (3 bytes), grinning face (4 bytes), "b"
    const unsigned char text[] = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'b', 0};
    struct Case {
        int from;
        int expected;
    };
    // Characters start at 0, 1, 3, 6 and 10, and the text ends at 11. From 10 the search passes
    // three continuation bytes to the lead at 6; from 2, inside e-acute, it finds the lead at 1.
    // Index 0 stays at 0.
    const Case cases[] = {{11, 10}, {10, 6}, {6, 3}, {3, 1}, {1, 0}, {0, 0}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(RV_String::BackupOneUTF8Character(text, c.from), c.expected);
    }
    const unsigned char e[] = {0xC3, 0xA9, 0};
    EXPECT_EQ(RV_String::BackupOneUTF8Character(e, 2), 0);
    const unsigned char strays[] = {0x80, 0xBF, 0xF8, 0};  // no lead byte before index 3
    EXPECT_EQ(RV_String::BackupOneUTF8Character(strays, 3), 0);
}

// ---------------------------------------------------------------------------------------
// Free operators
// ---------------------------------------------------------------------------------------

TEST(RV_StringTest, Concatenation)
{
    const RV_String a("ab");
    const RV_String b("cd");
    EXPECT_EQ(Str(a + b), "abcd");
    EXPECT_EQ(Str(a + "xy"), "abxy");
    // With the literal or the character on the left, a member operator of RV_String could not be
    // chosen, so these forms need free functions.
    EXPECT_EQ(Str("xy" + a), "xyab");
    EXPECT_EQ(Str(a + '!'), "ab!");
    EXPECT_EQ(Str('!' + a), "!ab");
    EXPECT_EQ(Str(a + static_cast<const char*>(nullptr)), "ab");
    EXPECT_EQ(Str(a + a), "abab");

    // 102 bytes in all, so the result outgrows the starting 32 bytes.
    std::string longText(100, 'q');
    RV_String joined = a + longText.c_str();
    EXPECT_EQ(Str(joined), "ab" + longText);
    EXPECT_EQ(Str(a), "ab");
}

TEST(RV_StringTest, ComparisonIsByteWiseWhicheverSideIsTheString)
{
    const RV_String b("b");
    EXPECT_TRUE("a" < b);
    EXPECT_FALSE(b < "a");
    EXPECT_TRUE(RV_String("a") < b);
    EXPECT_FALSE(b < RV_String("a"));
    EXPECT_TRUE(RV_String("B") < "a");         // upper case sorts before lower case
    EXPECT_TRUE(RV_String("z") < "\xC3\xA9");  // high bytes are unsigned
    // A text that is the beginning of another sorts before it.
    EXPECT_TRUE(RV_String("ab") < "abc");

    struct Case {
        const char* left;
        const char* right;
        int order;  // sign of left - right
    };
    // The last row tells unsigned from signed bytes: as signed char, 0x80 is -128 and would sort
    // before 0x7F.
    const Case cases[] = {{"a", "b", -1}, {"b", "a", 1}, {"same", "same", 0}, {"Same", "same", -1},
                          {"", "a", -1},  {"", "", 0},   {"\x7F", "\x80", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        const RV_String l(c.left);
        const RV_String r(c.right);
        // Every operator is tried with the string on both sides, on the left and on the right.
        // RV_String converts to const char*, so a form without its own overload could compile as a
        // comparison of addresses.
        EXPECT_EQ(l == r, c.order == 0);
        EXPECT_EQ(l == c.right, c.order == 0);
        EXPECT_EQ(c.left == r, c.order == 0);
        EXPECT_EQ(l != r, c.order != 0);
        EXPECT_EQ(l != c.right, c.order != 0);
        EXPECT_EQ(c.left != r, c.order != 0);
        EXPECT_EQ(l < r, c.order < 0);
        EXPECT_EQ(l < c.right, c.order < 0);
        EXPECT_EQ(c.left < r, c.order < 0);
        EXPECT_EQ(l <= r, c.order <= 0);
        EXPECT_EQ(l <= c.right, c.order <= 0);
        EXPECT_EQ(c.left <= r, c.order <= 0);
        EXPECT_EQ(l > r, c.order > 0);
        EXPECT_EQ(l > c.right, c.order > 0);
        EXPECT_EQ(c.left > r, c.order > 0);
        EXPECT_EQ(l >= r, c.order >= 0);
        EXPECT_EQ(l >= c.right, c.order >= 0);
        EXPECT_EQ(c.left >= r, c.order >= 0);
    }
}

}  // namespace rv_string_test
