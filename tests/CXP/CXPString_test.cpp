/*
 * Pins down how CXPString manages storage and edits text. A string may own its storage, borrow
 * writable storage of fixed size, or be attached to read-only text, and this decides whether it
 * may write, grow or swap. Size() counts storage bytes including the terminator, Length() only the
 * text. Many operations are also run with the string's own text as the source, where the result
 * must be as if the source had been copied first. A refused edit returns false and keeps the old
 * text.
 */
#include "CXP/CXPString.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CXPString, AttachedLiteralIsNeverWrittenOrFreed)
{
    static const char kLiteral[] = "literal";
    CXPString s;
    EXPECT_TRUE(s.Attach(kLiteral));
    EXPECT_TRUE(s.IsReadOnly());
    // Seven letters and the terminator.
    EXPECT_EQ(s.Size(), 8u);
    EXPECT_FALSE(s.Set("other"));
    EXPECT_FALSE(s.Alloc(20, true));
    EXPECT_STREQ(s.c_str(), "literal");
    EXPECT_STREQ(kLiteral, "literal");
}

TEST(CXPString, GrowthDoublesTheStorage)
{
    CXPString s;
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(s.Set("0123456789"));
    EXPECT_EQ(s.Size(), 11u);
    EXPECT_TRUE(s.Set('x', 1, s.Length()));
    // Twelve bytes would be enough for the new text. The storage goes from 11 to 23 instead, so
    // repeated appends do not reallocate each time.
    EXPECT_EQ(s.Size(), 23u);
    EXPECT_STREQ(s.c_str(), "0123456789x");
}

TEST(CXPString, SetFromOwnText)
{
    CXPString s;
    s.Set("abcdef");
    // The source lies inside the buffer being written, so the copy has to cope with overlap.
    // Offset 0 replaces the text; an offset of Length() appends.
    EXPECT_TRUE(s.Set(s.c_str() + 2, CXPString::kAll, 0));
    EXPECT_STREQ(s.c_str(), "cdef");
    EXPECT_TRUE(s.Set(s.c_str(), 2, s.Length()));  // append a part of itself
    EXPECT_STREQ(s.c_str(), "cdefcd");
    // Nothing is written at offset 3 but the text ends there, so an empty source shortens the
    // string.
    EXPECT_TRUE(s.Set(static_cast<const char*>(nullptr), 0, 3));
    EXPECT_STREQ(s.c_str(), "cde");
    EXPECT_FALSE(s.Set("x", 1, 10));  // offset beyond the text
    EXPECT_STREQ(s.c_str(), "cde");
}

TEST(CXPString, InsertPadsBeyondTheText)
{
    CXPString s;
    s.Set("abc");
    // The text has three characters, so index 5 needs two spaces of padding. A negative index, as
    // below, means the front.
    EXPECT_TRUE(s.Insert(5, "XY"));
    EXPECT_STREQ(s.c_str(), "abc  XY");
    EXPECT_TRUE(s.Insert(1, '-', 2));
    EXPECT_STREQ(s.c_str(), "a--bc  XY");
    EXPECT_TRUE(s.Insert(-3, ">"));
    EXPECT_STREQ(s.c_str(), ">a--bc  XY");
    EXPECT_TRUE(s.Prepend(s));
    EXPECT_STREQ(s.c_str(), ">a--bc  XY>a--bc  XY");
}

TEST(CXPString, DeleteExtractAndSlices)
{
    CXPString s, t;
    s.Set("hello world");
    EXPECT_TRUE(s.Delete(5, 100));
    EXPECT_STREQ(s.c_str(), "hello");
    // Index 5 is the end of "hello", where nothing is left to delete.
    EXPECT_FALSE(s.Delete(5, 1));
    t.Set("keep");
    EXPECT_TRUE(t.Extract(s, 5));  // start at the end: unchanged, true
    EXPECT_STREQ(t.c_str(), "keep");
    EXPECT_TRUE(t.Extract(s, 1, 3));
    EXPECT_STREQ(t.c_str(), "ell");
    EXPECT_TRUE(s.Extract(s, 2));
    EXPECT_STREQ(s.c_str(), "llo");
    s.Set("abcdef");
    // The slice ends at index 3, which is included, and runs back two characters: c and d. An
    // index or count that is too large is cut to the text.
    EXPECT_TRUE(t.LeftFrom(s, 3, 2));
    EXPECT_STREQ(t.c_str(), "cd");
    EXPECT_TRUE(t.LeftFrom(s, 99, 100));
    EXPECT_STREQ(t.c_str(), "abcdef");
    // The second index is included and is cut to the last character. A start past the end index or
    // at the length is refused.
    EXPECT_TRUE(t.SubString(s, 1, 99));
    EXPECT_STREQ(t.c_str(), "bcdef");
    EXPECT_TRUE(t.SubString(s, 5, 5));  // the last character alone
    EXPECT_STREQ(t.c_str(), "f");
    EXPECT_FALSE(t.SubString(s, 4, 3));
    EXPECT_FALSE(t.SubString(s, 6, 9));
}

TEST(CXPString, ExtractTokenKeepsEscapedDelimiters)
{
    CXPString src, tok;
    src.Set("a\\,b,c");
    unsigned next = 0;
    EXPECT_TRUE(tok.ExtractToken(src, 0, &next, ","));
    // The backslash stays in the token; it only stops the comma after it from splitting. The real
    // delimiter is at index 4, so the next search starts at 5.
    EXPECT_STREQ(tok.c_str(), "a\\,b");
    EXPECT_EQ(next, 5u);
    EXPECT_TRUE(tok.ExtractToken(src, next, &next, ","));
    EXPECT_STREQ(tok.c_str(), "c");
    src.Set(",,,");
    // Text made of delimiters alone holds no token, and the target keeps its last one.
    EXPECT_FALSE(tok.ExtractToken(src, 0, &next, ","));
    EXPECT_STREQ(tok.c_str(), "c");
}

TEST(CXPString, TrimRemoveReplace)
{
    CXPString s;
    s.Set("\t  \t ");
    // The argument is a set of characters, not a sequence, so mixed tabs and spaces all go.
    EXPECT_TRUE(s.TrimLeft(" \t"));
    EXPECT_STREQ(s.c_str(), "");
    s.Set("  x y  ");
    EXPECT_TRUE(s.TrimRight(" "));
    EXPECT_STREQ(s.c_str(), "  x y");
    EXPECT_FALSE(s.TrimLeft(nullptr));
    EXPECT_TRUE(s.Remove(" "));
    EXPECT_STREQ(s.c_str(), "xy");
    s.Set("abXYcdXY");
    // Removes the whole sequence, whereas Remove above drops each single character of its set.
    EXPECT_TRUE(s.RemoveStr("XY"));
    EXPECT_STREQ(s.c_str(), "abcd");
    EXPECT_TRUE(s.Replace("a.b.c", ".", "::"));
    EXPECT_STREQ(s.c_str(), "a::b::c");
    // Here the source is the string's own buffer, which must stay readable until the result is
    // built.
    EXPECT_TRUE(s.Replace(s.c_str(), "::", "/"));
    EXPECT_STREQ(s.c_str(), "a/b/c");
    // An empty search text matches nothing, so the source is taken over unchanged.
    EXPECT_TRUE(s.Replace("same", "", "x"));
    EXPECT_STREQ(s.c_str(), "same");
    CXPString empty;
    EXPECT_FALSE(empty.Remove(" "));
}

TEST(CXPString, StripTable)
{
    // Zeros go only from the end of a fraction, and the point goes too when no digit is left after
    // it. "100" has no point and keeps its zeros; in "1.0e5" the fraction ends at the exponent.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1.500", "1.5"}, {"2.000", "2"}, {"0.50000 3.00000", "0.5 3"}, {"1.0e5", "1e5"}, {"100", "100"},
        {"10.0", "10"},   {"x.", "x"},    {"a 1.10 b", "a 1.1 b"},
    };
    for (const auto& c : cases) {
        CXPString s;
        s.Set(c.in);
        EXPECT_TRUE(s.Strip());
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
    }
}

TEST(CXPString, CaseChangesTouchAsciiOnly)
{
    CXPString s;
    // The last two bytes are one UTF-8 letter. Changing either byte would corrupt it.
    s.Set("zebra\xC3\xA9");
    EXPECT_TRUE(s.ToUpperCase());
    EXPECT_STREQ(s.c_str(), "ZEBRA\xC3\xA9");
    EXPECT_TRUE(s.ReverseCase());
    EXPECT_STREQ(s.c_str(), "zebra\xC3\xA9");
    s.Set("MiXed");
    EXPECT_TRUE(s.ToLowerCase());
    EXPECT_STREQ(s.c_str(), "mixed");
}

TEST(CXPString, FormatBoundsAndAppends)
{
    CXPString s;
    EXPECT_TRUE(s.Format("%d", 42));
    EXPECT_STREQ(s.c_str(), "42");
    EXPECT_GE(s.Size(), 1025u);
    std::string big(1024, 'x');
    // One formatted piece may have at most 1023 characters; 1024 is refused and the old text
    // stays.
    EXPECT_FALSE(s.Format("%s", big.c_str()));
    EXPECT_STREQ(s.c_str(), "42");
    EXPECT_TRUE(s.AppendFormat("-%s", "a"));
    EXPECT_STREQ(s.c_str(), "42-a");
    // The limit holds for each call, not for the whole string, which grows to 5119 characters.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(s.AppendFormat("%s", big.c_str() + 1));
    EXPECT_EQ(s.Length(), 4u + 5u * 1023u);
    s.Set("v=");
    EXPECT_TRUE(s.AppendStripped(5, "%f %f %%f", 1.5, 2.0));
    EXPECT_STREQ(s.c_str(), "v=1.5 2 %f");
    s.Set("");
    EXPECT_TRUE(s.AppendStripped(-1, "%f", 0.25));
    EXPECT_STREQ(s.c_str(), "0.25");
}

TEST(CXPString, BorrowedWritableStorageDoesNotGrow)
{
    char storage[8] = "abc";
    CXPString s;
    EXPECT_TRUE(s.Attach(storage, false, 0));
    // The size is taken from the text, three letters and a terminator, not from the array of eight
    // bytes. That is why "toolong" is refused below although the array could hold it.
    EXPECT_EQ(s.Size(), 4u);
    EXPECT_TRUE(s.Set("xyz"));
    EXPECT_STREQ(storage, "xyz");
    EXPECT_FALSE(s.Set("toolong"));
    EXPECT_STREQ(storage, "xyz");
    char* copy = s.Detach();  // a borrowed text is handed over as a copy
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, storage);
    EXPECT_STREQ(copy, "xyz");
    std::free(copy);
    EXPECT_EQ(s.Buffer(), nullptr);
}

TEST(CXPString, SwapRules)
{
    CXPString a, b, ro1, ro2;
    a.Set("one");
    b.Set("second");
    EXPECT_TRUE(a.Swap(b));
    EXPECT_STREQ(a.c_str(), "second");
    EXPECT_STREQ(b.c_str(), "one");
    ro1.Attach("r1");
    ro2.Attach("r2");
    EXPECT_TRUE(ro1.Swap(ro2));
    EXPECT_STREQ(ro1.c_str(), "r2");
    EXPECT_FALSE(a.Swap(ro1));
    // The longer text enlarges b's storage, which stays large when "one" replaces it. Without this
    // step "mine" might not fit into b.
    b.Set("a longer text");
    b.Set("one");
    char storage[16] = "mine";
    CXPString borrowed;
    borrowed.Attach(storage, false, 0);
    EXPECT_TRUE(borrowed.Swap(b));  // each text fits the other's storage: copied across
    EXPECT_STREQ(storage, "one");
    EXPECT_STREQ(b.c_str(), "mine");
}

TEST(CXPString, CopyToAndDetach)
{
    CXPString s;
    // A pointer that is neither null nor usable, so the check shows that copying an empty string
    // sets it to null.
    char* out = reinterpret_cast<char*>(1);
    EXPECT_TRUE(s.CopyTo(&out));
    EXPECT_EQ(out, nullptr);
    s.Set("abc");
    // Room for the letters but not for the terminator.
    char small[3];
    EXPECT_FALSE(s.CopyTo(small, sizeof small));
    char fits[4];
    EXPECT_TRUE(s.CopyTo(fits, sizeof fits));
    EXPECT_STREQ(fits, "abc");
    EXPECT_TRUE(s.CopyTo(&out));
    EXPECT_STREQ(out, "abc");
    std::free(out);
    // Ownership passes to the caller, who frees the text, and the string is left with nothing to
    // detach a second time.
    char* owned = s.Detach();
    EXPECT_STREQ(owned, "abc");
    std::free(owned);
    EXPECT_EQ(s.Detach(), nullptr);
}

TEST(CXPString, QueriesAndNumbers)
{
    CXPString s;
    s.Set("a");
    EXPECT_EQ(s.HashKey(), 97u);
    s.Set("ab");
    // 97 * 16 + 98 = 1650, so the order of the characters matters.
    EXPECT_EQ(s.HashKey(), 1650u);
    CXPString e;
    EXPECT_EQ(e.HashKey(), 0u);
    s.Set("x = 12, y = -3.5");
    EXPECT_EQ(s.RevFind('='), s.c_str() + 10);
    // Searches backwards from index 9, before the second equals sign at 10, and finds the one at
    // 2.
    EXPECT_EQ(s.RevFind('=', 9), s.c_str() + 2);
    EXPECT_EQ(s.RevFind('q'), nullptr);
    unsigned index = 0;
    EXPECT_EQ(s.SkipSpace(3, &index), s.c_str() + 4);
    EXPECT_EQ(index, 4u);
    int iv = 0;
    unsigned end = 0;
    EXPECT_TRUE(s.ToInt32(iv, 4, &end));
    EXPECT_EQ(iv, 12);
    EXPECT_EQ(end, 6u);
    float fv = 0;
    EXPECT_TRUE(s.ToReal(fv, 12, &end));
    EXPECT_FLOAT_EQ(fv, -3.5f);
    // The number runs to the end of the text, which is reported as kAll and not as the length 16.
    // The integer above stopped at the comma and gave its index, 6.
    EXPECT_EQ(end, CXPString::kAll);
    EXPECT_FALSE(s.ToInt32(iv, 99, nullptr));
    unsigned uv = 0;
    s.Set("  7");
    EXPECT_TRUE(s.ToUInt32(uv, 0, nullptr));
    EXPECT_EQ(uv, 7u);
    EXPECT_EQ(s.SkipSpaceIdx(3), CXPString::kAll);
}

}  // namespace
