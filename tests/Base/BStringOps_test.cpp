/*
 * Runs BString's searching, extracting, editing, parsing, matching, formatting and UTF-8
 * operations against fixed expectations. Most tests are tables whose loops print the row's name or
 * text, so a failing row is identified and the others still run. Search and extract rows hold
 * results computed while the table is built; edit rows hold a function that the loop runs on a
 * string it has prepared.
 */
#include "Base/BString.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The value is 4294967195, not the largest uint32_t, so a miss must be compared with this name and
// not with UINT32_MAX.
const uint32_t npos = BString::npos;

// These searches return a signed index, so a miss is -1 and not npos; a null search text counts as
// a miss.
TEST(BStringSearch, CapitalisedFamilyReportsMinusOne)
{
    BString s("a/b/c");
    struct Case {
        const char* name;
        int got;
        int expected;
    } cases[] = {
        {"Find char", s.Find('/'), 1},
        {"Find char from end", s.Find('/', true), 3},
        {"Find missing char", BString("abc").Find('x', false), -1},
        {"Find text", s.Find("b/c"), 2},
        {"Find missing text", s.Find("zz"), -1},
        {"Find null text", s.Find(static_cast<const char*>(nullptr)), -1},
        {"FindNoCase", BString("Hello World").FindNoCase("WORLD"), 6},
        {"FindNoCase missing", BString("Hello").FindNoCase("xyz"), -1},
        {"Freq", s.Freq('/'), 2},
        {"Freq_MBSafe", s.Freq_MBSafe('/'), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// The start argument means different things. Forward searches include it: find('a', 1) skips the a
// at 0 and gives 3. find_last_of looks only before it: with start 4 the b at 4 is passed over and
// the answer is 3, where std::string would give 4.
TEST(BStringSearch, LowerCaseFamilyReportsNpos)
{
    // For rfind of a string the start limits where the match ends: the "abc" at 3 ends at 6, so a
    // limit of 5 leaves only the match at 0, while 6 allows 3. A final count shortens the search
    // text, so "bcX" with 2 looks for "bc".
    BString abc("abcabc");
    BString spaced("a   b");
    struct Case {
        const char* name;
        uint32_t got;
        uint32_t expected;
    } cases[] = {
        {"find missing char", BString("abc").find('x', 0), npos},
        {"find char", abc.find('c'), 2},
        {"find char from start", abc.find('a', 1), 3},
        {"find char beyond text", abc.find('a', 99), npos},
        {"find string", abc.find(BString("ca")), 2},
        {"find string from start", abc.find(BString("abc"), 1), 3},
        {"find first n of text", abc.find("bcX", 0, 2), 1},
        {"find missing string", abc.find(BString("cc")), npos},
        {"rfind char", abc.rfind('a'), 3},
        {"rfind char at most start", abc.rfind('a', 2), 0},
        {"rfind char missing", abc.rfind('z'), npos},
        {"rfind string ends at or before 5", abc.rfind(BString("abc"), 5), 0},
        {"rfind string ends at or before 6", abc.rfind(BString("abc"), 6), 3},
        {"rfind string anywhere", abc.rfind(BString("abc")), 3},
        {"rfind string too long", abc.rfind(BString("abcabcabc")), npos},
        {"rfind first n", abc.rfind("bcz", npos, 2), 4},
        {"find_first_of", abc.find_first_of("xc"), 2},
        {"find_first_of from start", abc.find_first_of("xc", 3), 5},
        {"find_first_of none", abc.find_first_of("xyz"), npos},
        {"find_first_not_of set", spaced.find_first_not_of(" ", 2), 4},
        {"find_first_not_of npos start", spaced.find_first_not_of(" ", npos), npos},
        {"find_first_not_of all in set", BString("   ").find_first_not_of(" "), npos},
        {"find_first_not_of char", spaced.find_first_not_of('a'), 1},
        {"find_last_of", abc.find_last_of("ab"), 4},
        {"find_last_of before start", abc.find_last_of("ab", 4), 3},
        {"find_last_of none", abc.find_last_of("z"), npos},
        {"find_last_not_of set", BString("ab  ").find_last_not_of(" "), 1},
        {"find_last_not_of char", BString("abxx").find_last_not_of('x'), 1},
        {"find_last_not_of all same", BString("xx").find_last_not_of('x'), npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// The output receives the rest only on a match, so a caller may keep a default in it, or pass
// none.
TEST(BStringSearch, StartsWithGivesTheRest)
{
    BString s("prefix.rest");
    BString rest("untouched");
    EXPECT_FALSE(s.StartsWith("nope", &rest));
    EXPECT_EQ(rest, "untouched");
    EXPECT_TRUE(s.StartsWith("prefix.", &rest));
    EXPECT_EQ(rest, "rest");
    EXPECT_TRUE(s.StartsWith("pre"));
    // Source and output are one object here, so the rest must survive the overwriting of the
    // string it came from.
    EXPECT_TRUE(s.StartsWith("prefix.", &s));
    EXPECT_EQ(s, "rest");
}

// Counts past the end are cut to the text. With no separator present the answers differ:
// BeforeLast and AfterFirst give an empty string, while AfterLast and BeforeFirst give the whole
// text.
TEST(BStringExtract, Table)
{
    BString abc("abcdef");
    struct Case {
        const char* name;
        // Held by value because many rows call a method on a temporary that is gone once the table
        // is built.
        BString got;
        const char* expected;
    } cases[] = {
        {"Left", abc.Left(2), "ab"},
        {"Left beyond", abc.Left(99), "abcdef"},
        {"Right", abc.Right(2), "ef"},
        {"Right beyond", abc.Right(99), "abcdef"},
        {"Mid past end", BString("abcde").Mid(10, 2), ""},
        {"Mid to end", abc.Mid(3, npos), "def"},
        {"Mid range past end", abc.Mid(4, 10), "ef"},
        {"Mid inside", abc.Mid(1, 3), "bcd"},
        {"BeforeLast of /x", BString("/x").BeforeLast('/'), ""},
        {"BeforeLast", BString("a/b/c").BeforeLast('/'), "a/b"},
        {"BeforeLast missing", BString("abc").BeforeLast('/'), ""},
        {"AfterLast missing", BString("x").AfterLast('/'), "x"},
        {"AfterLast", BString("a/b/c").AfterLast('/'), "c"},
        {"AfterFirst missing", BString("x").AfterFirst('/'), ""},
        {"AfterFirst", BString("a/b/c").AfterFirst('/'), "b/c"},
        {"BeforeFirst missing", BString("x").BeforeFirst('/'), "x"},
        {"BeforeFirst", BString("a/b/c").BeforeFirst('/'), "a"},
        {"BeforeFirst_MBSafe", BString("a/b").BeforeFirst_MBSafe('/'), "a"},
        {"AfterLast_MBSafe", BString("a/b").AfterLast_MBSafe('/'), "b"},
        {"Strip leading", BString("  ab  ").Strip(BString::leading), "ab  "},
        {"Strip trailing", BString("  ab  ").Strip(BString::trailing), "  ab"},
        {"Strip both", BString("  ab  ").Strip(BString::both), "ab"},
        {"Lower", BString("AbC").Lower(), "abc"},
        {"Upper", BString("AbC").Upper(), "ABC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// Edits work in place, with counts clamped to the text: erase(4, 99) on "abcdef" removes only
// "ef".
TEST(BStringEdit, Table)
{
    // Two replace forms use part of the new text: replace(0, 1, "XYZ", 2) inserts only "XY", and
    // replace(0, 3, BString("012345"), 2, 2) removes "abc" and inserts two characters from offset
    // 2, giving "23def". Trim(true) works on the right end and Trim(false) on the left, so both
    // ends take two calls.
    struct Case {
        const char* name;
        const char* start;
        BString& (*edit)(BString&);
        const char* expected;
    } cases[] = {
        {"Truncate", "abcdef", [](BString& s) -> BString& { return s.Truncate(2); }, "ab"},
        {"Truncate longer", "ab", [](BString& s) -> BString& { return s.Truncate(9); }, "ab"},
        {"erase middle", "abcdef", [](BString& s) -> BString& { return s.erase(1, 2); }, "adef"},
        {"erase to end", "abcdef", [](BString& s) -> BString& { return s.erase(2); }, "ab"},
        {"erase past end", "abcdef", [](BString& s) -> BString& { return s.erase(4, 99); }, "abcd"},
        {"insert", "abef", [](BString& s) -> BString& { return s.insert(2, BString("cd")); }, "abcdef"},
        {"insert at end", "ab", [](BString& s) -> BString& { return s.insert(2, BString("c")); }, "abc"},
        {"insert empty", "ab", [](BString& s) -> BString& { return s.insert(1, BString()); }, "ab"},
        {"replace text", "abcdef", [](BString& s) -> BString& { return s.replace(1, 2, "XYZ"); }, "aXYZdef"},
        {"replace clamped", "abcdef", [](BString& s) -> BString& { return s.replace(4, 99, "Z"); }, "abcdZ"},
        {"replace count", "abcdef", [](BString& s) -> BString& { return s.replace(0, 1, "XYZ", 2); },
         "XYbcdef"},
        {"replace part of string", "abcdef",
         [](BString& s) -> BString& { return s.replace(0, 3, BString("012345"), 2, 2); }, "23def"},
        {"replace by chars", "abcdef", [](BString& s) -> BString& { return s.replace(2, 2, 3, '*'); },
         "ab***ef"},
        {"resize shorter", "abcdef", [](BString& s) -> BString& { return s.resize(3, '.'); }, "abc"},
        {"resize longer", "ab", [](BString& s) -> BString& { return s.resize(5, '.'); }, "ab..."},
        {"Pad right", "ab", [](BString& s) -> BString& { return s.Pad(2, '-', true); }, "ab--"},
        {"Pad left", "ab", [](BString& s) -> BString& { return s.Pad(2, '-', false); }, "--ab"},
        {"Trim right", "ab  ", [](BString& s) -> BString& { return s.Trim(true); }, "ab"},
        {"Trim left", "  ab", [](BString& s) -> BString& { return s.Trim(false); }, "ab"},
        {"Trim spaces", "   ", [](BString& s) -> BString& { return s.Trim(true); }, ""},
        {"Trim tabs and newlines", "\t\nab\r\n",
         [](BString& s) -> BString& { return s.Trim(true).Trim(false); }, "ab"},
        {"MakeLower", "MiXeD", [](BString& s) -> BString& { return s.MakeLower(); }, "mixed"},
        {"MakeUpper", "MiXeD", [](BString& s) -> BString& { return s.MakeUpper(); }, "MIXED"},
    };
    for (const Case& c : cases) {
        BString s(c.start);
        // The copy is taken before the edit so that both strings start on one buffer; an edit
        // writing straight into it would change this one too.
        BString sharer(s);
        c.edit(s);
        EXPECT_EQ(s, c.expected) << c.name;
        EXPECT_EQ(sharer, c.start) << c.name << ": a sharer must keep the old text";
    }
}

TEST(BStringEdit, TrimWithoutWhiteSpaceMakesNoCopy)
{
    BString a("ab");
    BString b(a);
    b.Trim(true);
    b.Trim(false);
    // Both arguments are const char*, so EXPECT_EQ compares addresses, not text: equal addresses
    // mean that the buffer is still shared.
    EXPECT_EQ(a.c_str(), b.c_str());
}

// The sole owner can be cut to nothing in place, so the string ends up empty without moving to the
// static empty buffer, as Clear would make it do.
TEST(BStringEdit, TrimToEmptyKeepsTheBuffer)
{
    BString s("    ");
    const char* before = s.c_str();
    s.Trim(true);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.c_str(), before);
}

// The scan goes on behind each replacement: in "aaa" with "aa" to "b", the match at 0 uses up two
// characters and the single a left does not match, giving 1 and "ba". An empty search text matches
// nothing.
TEST(BStringEdit, ReplaceCountsOccurrences)
{
    struct Case {
        const char* text;
        const char* oldText;
        const char* replacement;
        bool all;
        uint32_t count;
        const char* expected;
    } cases[] = {
        {"aXa", "a", "bb", true, 2, "bbXbb"}, {"xyz", "a", "bb", true, 0, "xyz"},
        {"aXa", "a", "bb", false, 1, "bbXa"}, {"aaa", "aa", "b", true, 1, "ba"},
        {"abc", "", "z", true, 0, "abc"},     {"abc", "b", "", true, 1, "ac"},
    };
    for (const Case& c : cases) {
        BString s(c.text);
        EXPECT_EQ(s.Replace(c.oldText, c.replacement, c.all), c.count) << c.text << " " << c.oldText;
        EXPECT_EQ(s, c.expected) << c.text << " " << c.oldText;
    }
    BString untouched("xyz");
    const char* before = untouched.c_str();
    // Without a hit the string must keep its buffer, so the address taken before still holds.
    untouched.Replace("q", "r");
    EXPECT_EQ(untouched.c_str(), before);
}

// IsNumber does not insist on a digit: the empty text and a lone "-" pass, while "1.5" fails. Code
// that needs a value must check for those cases itself.
TEST(BStringTests, NumbersAndWords)
{
    struct Case {
        const char* text;
        bool number;
        bool word;
        bool ascii;
    } cases[] = {
        {"", true, true, true},      {"-", true, false, true},          {"+12", true, false, true},
        {"1.5", false, false, true}, {"12a", false, false, true},       {"abc", false, true, true},
        {"ab1", false, false, true}, {"\xC3\xA9", false, false, false},
    };
    for (const Case& c : cases) {
        BString s(c.text);
        EXPECT_EQ(s.IsNumber(), c.number) << "'" << c.text << "'";
        EXPECT_EQ(s.IsWord(), c.word) << "'" << c.text << "'";
        EXPECT_EQ(s.IsAscii(), c.ascii) << "'" << c.text << "'";
    }
}

TEST(BStringTests, ParsingStoresTheValueEitherWay)
{
    // The result tells whether the whole text was read as a number, not whether it fitted:
    // 99999999999 is stored as INT32_MAX and still reports true.
    struct LongCase {
        const char* text;
        bool ok;
        int32_t value;
    } longs[] = {
        {"12x", false, 12},
        {"-45", true, -45},
        {"", false, 0},
        {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
    };
    for (const LongCase& c : longs) {
        // No row expects 777, so a call that stored nothing would show; even the empty text stores
        // 0.
        int32_t v = 777;
        EXPECT_EQ(BString(c.text).ToLong(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // A minus sign wraps modulo 2 to the power 32: -5 becomes 4294967296 - 5 = 4294967291 and
    // reports true. Too large a value is clamped instead.
    struct ULongCase {
        const char* text;
        bool ok;
        uint32_t value;
    } ulongs[] = {
        {"4294967295", true, 4294967295u},
        {"4294967296", true, 4294967295u},
        {"-1", true, 4294967295u},
        {"-5", true, 4294967291u},
        {"7 ", false, 7u},
    };
    for (const ULongCase& c : ulongs) {
        uint32_t v = 1;
        EXPECT_EQ(BString(c.text).ToULong(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    double d = 0;
    EXPECT_TRUE(BString("2.5").ToDouble(&d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_FALSE(BString("2.5cm").ToDouble(&d));
    EXPECT_DOUBLE_EQ(d, 2.5);
}

// A star stops at the first place where the text after it fits and tries no later one: "*.txt" on
// "a.txt.txt" takes the first ".txt" and fails on the one left over. A question mark needs a
// character in "a?c", yet "*?" matches the empty text.
TEST(BStringTests, WildcardMatchingWithoutBacktracking)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"a.txt", "*.txt", true}, {"a.txt.txt", "*.txt", false},
        {"ac", "a?c", false},     {"abc", "a?c", true},
        {"", "*?", true},         {"", "", true},
        {"a", "", false},         {"abc", "*", true},
        {"abc", "a*", true},      {"abc", "*b*", true},
        {"abc", "*x*", false},    {"abc", "abc", true},
        {"abcd", "abc", false},   {"ab", "??", true},
        {"a", "??", false},       {"file1.rsr", "file?.*", true},
        {"ABC", "abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BString(c.text).Matches(c.pattern), c.matches)
            << "'" << c.text << "' ~ '" << c.pattern << "'";
    }
}

TEST(BStringFormat, ShortAndLongTexts)
{
    BString s("old");
    EXPECT_EQ(s.Printf("%d-%s", 42, "x"), 4);
    EXPECT_EQ(s, "42-x");
    std::string big(5000, 'q');
    EXPECT_EQ(s.Printf("%s", big.c_str()), 5000);
    EXPECT_EQ(s.Length(), 5000u);
    EXPECT_EQ(std::string(s.c_str()), big);
    // A count of 1 shows a sole owner and a buffer that was unlocked after writing; a locked one
    // would read 0.
    EXPECT_EQ(s.GetStringData()->mRefCount, 1);
    EXPECT_EQ(BString::Format("%03d", 7), "007");
    EXPECT_EQ(s.sprintf("%s", ""), 0);
    EXPECT_TRUE(s.IsEmpty());
}

// The arguments point into the string being written, so its old text must stay readable until
// formatting is done. Writing "<%s>" straight over "tail" would destroy the t before it was read.
TEST(BStringFormat, OwnTextAsArgument)
{
    BString s(std::string(1500, 'a').c_str());
    EXPECT_EQ(s.Printf("%s%s", s.c_str(), s.c_str()), 3000);
    EXPECT_EQ(std::string(s.c_str()), std::string(3000, 'a'));
    BString t("tail");
    EXPECT_EQ(t.Printf("<%s>", t.c_str()), 6);
    EXPECT_EQ(t, "<tail>");
}

TEST(BStringEncoding, Utf8CopiesWholeCharacters)
{
    BString s("a\xC3\xA9z");  // a, e-acute (two bytes), z
    char out[8];
    s.UTF8(out, sizeof out);
    EXPECT_STREQ(out, "a\xC3\xA9z");
    s.UTF8(out, 3);  // room for two bytes: the e-acute would be cut, so it is left out
    EXPECT_STREQ(out, "a");
    // The size includes the terminator, so three bytes fit: the a and the whole e-acute, but not
    // the z.
    s.UTF8(out, 4);
    EXPECT_STREQ(out, "a\xC3\xA9");
}

}  // namespace
