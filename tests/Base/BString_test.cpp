/*
 * Checks how BString manages its reference-counted buffers, then its construction, assignment,
 * joining, comparison and character access. Copies share one buffer until one of them is written
 * to, and empty strings normally sit on a static buffer. The tests look at the count and capacity
 * in the buffer's header and compare c_str() addresses to tell sharing from copying.
 */
#include "Base/BString.h"

#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

// The count also encodes the buffer's state: -1 marks the static empty buffer, 0 a buffer locked
// for direct writing, and a positive number its owners.
int32_t Refs(const BString& s)
{
    return s.GetStringData()->mRefCount;
}
uint32_t Capacity(const BString& s)
{
    return s.GetStringData()->mCapacity;
}
bool OnStaticEmpty(const BString& s)
{
    return s.c_str() == kEmptyString && Refs(s) == -1;
}

TEST(BStringBuffer, NposIsLargest32BitValueLessHundred)
{
    EXPECT_EQ(BString::npos, 4294967195u);
    EXPECT_EQ(BString::npos, UINT32_MAX - 100u);
}

// The capacity is the length rounded down to a multiple of 16, plus 19: 15 gives 0 + 19 = 19, and
// 16 gives 16 + 19 = 35.
TEST(BStringBuffer, AllocationRuleGivesCapacityOfSixteenByteSteps)
{
    struct Case {
        uint32_t length;
        uint32_t capacity;
    } cases[] = {{1, 19}, {15, 19}, {16, 35}, {31, 35}, {32, 51}, {100, 115}};
    for (const Case& c : cases) {
        BString s('x', c.length);
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(Capacity(s), c.capacity) << "length " << c.length;
        // The block is the 12-byte header plus capacity + 1 character bytes: (n & ~15) + 32.
        EXPECT_EQ(sizeof(BStringData) + Capacity(s) + 1, (c.length & ~15u) + 32u);
        EXPECT_EQ(Refs(s), 1);
        EXPECT_EQ(s.c_str()[c.length], '\0');
    }
}

TEST(BStringBuffer, EmptyStringsShareTheStaticBuffer)
{
    BString fromNull(static_cast<const char*>(nullptr));
    BString fromEmpty("");
    BString fromZeroCount('x', 0);
    BString cleared("abc");
    cleared.Clear();
    BString assigned("abc");
    assigned = "";
    // Pointers keep the checks on the strings themselves; a copy of an empty string lands on the
    // static buffer even when its source does not.
    for (const BString* s : {&fromNull, &fromEmpty, &fromZeroCount, &cleared, &assigned}) {
        EXPECT_TRUE(OnStaticEmpty(*s));
        EXPECT_EQ(s->Length(), 0u);
        EXPECT_EQ(Capacity(*s), 0u);
    }
    EXPECT_TRUE(OnStaticEmpty(BString()));
}

TEST(BStringBuffer, CopySharesAndTakesAReference)
{
    BString a("hello");
    BString b(a);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(Refs(a), 2);
    BString c;
    c = b;
    EXPECT_EQ(c.c_str(), a.c_str());
    EXPECT_EQ(Refs(a), 3);
}

// Truncate(0) keeps the string's own buffer. Copy construction looks at the length and takes the
// static buffer, while assignment shares whatever buffer the source has, so the two leave
// different counts behind.
TEST(BStringBuffer, CopyOfTruncatedStringIsStaticButAssignmentShares)
{
    BString a("abc");
    a.Truncate(0);
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_FALSE(OnStaticEmpty(a));
    BString copied(a);
    EXPECT_TRUE(OnStaticEmpty(copied));
    BString assigned;
    assigned = a;
    EXPECT_EQ(assigned.c_str(), a.c_str());
    EXPECT_EQ(Refs(a), 2);
}

// A shared buffer may not be appended to, even with room to spare, since the other owner would see
// the change.
TEST(BStringBuffer, AppendingToSharedBufferCopiesExactly)
{
    BString a('a', 20);  // capacity 35
    BString b(a);
    b += "bc";
    EXPECT_EQ(a, BString('a', 20));
    EXPECT_EQ(Refs(a), 1);
    EXPECT_EQ(b.Length(), 22u);
    EXPECT_EQ(Capacity(b), 35u);  // exactly the new length under the rule
    EXPECT_NE(a.c_str(), b.c_str());
}

TEST(BStringBuffer, AppendingWithinCapacityStaysInPlace)
{
    BString a("abc");
    const char* before = a.c_str();
    a += "defg";
    EXPECT_EQ(a.c_str(), before);
    EXPECT_STREQ(a.c_str(), "abcdefg");
}

// Capacity goes from 0 to 19 and then up by 16 at a time. Nine growths reach 19 + 8 x 16 = 147,
// too little for 160 characters; the tenth reaches 163.
TEST(BStringBuffer, SingleCharacterAppendsGrowEverySixteen)
{
    BString s;
    int growths = 0;
    uint32_t capacity = Capacity(s);
    for (int i = 0; i < 160; ++i) {
        s += 'x';
        if (Capacity(s) != capacity) {
            ++growths;
            capacity = Capacity(s);
        }
    }
    EXPECT_EQ(s.Length(), 160u);
    EXPECT_EQ(growths, 10);
}

// A request equal to the capacity already grows the buffer: 18 fits in 19, but 19 leads to 16 + 19
// = 35. On a shared buffer Alloc also detaches the string and keeps its text.
TEST(BStringBuffer, AllocAtCapacityGrowsAndOnSharedKeepsText)
{
    BString a('q', 15);  // capacity 19
    a.Alloc(18);
    EXPECT_EQ(Capacity(a), 19u);
    a.Alloc(19);
    EXPECT_EQ(Capacity(a), 35u);
    EXPECT_EQ(a, BString('q', 15));

    BString shared(a);
    shared.Alloc(100);
    EXPECT_EQ(shared.Length(), 15u);
    EXPECT_EQ(shared, a);
    EXPECT_EQ(Capacity(shared), 115u);
    EXPECT_EQ(Refs(shared), 1);
    EXPECT_EQ(Refs(a), 1);

    BString empty;
    // Even an empty string gets a buffer of its own here, since the static one has no room to
    // write.
    empty.Alloc(5);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(Capacity(empty), 19u);
    EXPECT_EQ(Refs(empty), 1);
}

// GetWriteBuf locks the buffer and UngetWriteBuf must follow to restore the count and set the
// length. Without an argument the length is found from the terminator, which is why four bytes are
// copied for "abc"; with an argument it is taken as given.
TEST(BStringBuffer, DirectWritingLocksAndUnlocks)
{
    BString s;
    char* buf = s.GetWriteBuf(100);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(Refs(s), 0);
    std::memcpy(buf, "abc", 4);
    s.UngetWriteBuf();
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(Refs(s), 1);
    EXPECT_EQ(Capacity(s), 115u);

    buf = s.GetWriteBuf(10);
    std::memcpy(buf, "hello", 5);
    buf[5] = '\0';
    s.UngetWriteBuf(5);
    EXPECT_EQ(s, "hello");
}

TEST(BStringBuffer, WriteBufferOfSharedStringLeavesTheOtherAlone)
{
    BString a("original");
    BString b(a);
    char* buf = b.GetWriteBuf(3);
    std::memcpy(buf, "new", 4);
    b.UngetWriteBuf();
    EXPECT_EQ(a, "original");
    EXPECT_EQ(b, "new");
}

// A locked buffer is still being written and cannot gain owners, so both ways of copying yield an
// empty string instead of sharing it.
TEST(BStringBuffer, CopyingALockedStringGivesAnEmptyCopy)
{
    BString s("abc");
    s.GetWriteBuf(10);
    BString copy(s);
    BString assigned("x");
    assigned = s;
    s.UngetWriteBuf();
    EXPECT_TRUE(OnStaticEmpty(copy));
    EXPECT_TRUE(OnStaticEmpty(assigned));
    EXPECT_EQ(Refs(s), 1);
}

TEST(BStringBuffer, DestroyingALockedStringFreesIt)
{
    // A buffer dropped while locked must not stay behind: ten thousand of them would hold over half
    // a megabyte. The heap's own count shows it here; under the sanitizers, which keep no such
    // count, the leak check at exit does.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 10000; ++i) {
        BString s("abc");
        s.GetWriteBuf(50);
    }
    // Each locked buffer takes (50 & ~15) + 32 = 80 bytes, so leaking them all would add 800000
    // bytes, far above the 64 KiB allowed for other heap use.
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
}

TEST(BStringBuffer, ClearOnSharedLeavesTheOtherSharer)
{
    BString a("shared text");
    BString b(a);
    b.Clear();
    EXPECT_TRUE(OnStaticEmpty(b));
    EXPECT_EQ(a, "shared text");
    EXPECT_EQ(Refs(a), 1);
}

TEST(BStringBuffer, ShrinkFitsTheLength)
{
    BString s('z', 3);
    s.Alloc(200);
    EXPECT_EQ(Capacity(s), 211u);
    s.Shrink();
    EXPECT_EQ(Capacity(s), 19u);
    EXPECT_EQ(s, "zzz");
    s.Truncate(0);
    // With no text left, Shrink gives up the buffer and returns to the static one.
    s.Shrink();
    EXPECT_TRUE(OnStaticEmpty(s));
}

TEST(BStringBuffer, LastCopiesBeforeWriting)
{
    BString a("abc");
    BString b(a);
    b.Last() = 'z';
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "abz");
    BString empty;
    empty.Last() = 'q';  // reported; harms nothing
    EXPECT_TRUE(OnStaticEmpty(empty));
    // Every string on the static buffer reads this byte, so a write through Last() must not reach
    // it.
    EXPECT_EQ(kEmptyString[0], '\0');
}

TEST(BStringBuffer, MoveLeavesTheSourceEmpty)
{
    BString a("moved");
    const char* text = a.c_str();
    BString b(std::move(a));
    EXPECT_EQ(b.c_str(), text);
    EXPECT_TRUE(OnStaticEmpty(a));
    BString c;
    c = std::move(b);
    EXPECT_EQ(c.c_str(), text);
    // Moving hands over the reference without adding one, so the count stays 1 after two moves.
    EXPECT_EQ(Refs(c), 1);
}

TEST(BStringConstruct, Forms)
{
    const char text[] = "abcdef";
    struct Case {
        const char* name;
        BString value;
        const char* expected;
    } cases[] = {
        {"text", BString("xyz"), "xyz"},
        {"unsigned text", BString(reinterpret_cast<const unsigned char*>("uv")), "uv"},
        {"range", BString(text + 1, text + 4), "bcd"},
        {"empty range", BString(text, text), ""},
        {"count of text", BString(text, 2u), "ab"},
        {"repeated char", BString('-', 3), "---"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(BStringAssign, Forms)
{
    BString s("start");
    s = 'c';
    EXPECT_EQ(s, "c");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(OnStaticEmpty(s));
    s = reinterpret_cast<const unsigned char*>("bytes");
    EXPECT_EQ(s, "bytes");
    s.assign("abcdef", 3);
    EXPECT_EQ(s, "abc");
    s.assign("whole");
    EXPECT_EQ(s, "whole");
    s.assign(nullptr, 4);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(BStringAssign, SelfAssignmentAndOwnSubstring)
{
    BString s("abcdef");
    const char* before = s.c_str();
    s = s;
    EXPECT_EQ(s.c_str(), before);
    // The source points into s's own buffer, so the text must be copied before that buffer is
    // released or overwritten.
    s = s.c_str() + 2;
    EXPECT_EQ(s, "cdef");
    BString shared(s);
    s = s.c_str() + 1;
    EXPECT_EQ(s, "def");
    EXPECT_EQ(shared, "cdef");
}

TEST(BStringAssign, SwapExchangesBuffers)
{
    BString a("one"), b("two");
    BString keep(a);
    a.swap(b);
    EXPECT_EQ(a, "two");
    EXPECT_EQ(b, "one");
    EXPECT_EQ(b.c_str(), keep.c_str());
}

TEST(BStringConcat, Operators)
{
    BString ab("ab");
    struct Case {
        const char* name;
        BString value;
        const char* expected;
    } cases[] = {
        {"string + string", ab + BString("cd"), "abcd"},
        {"string + text", ab + "xy", "abxy"},
        {"text + string", "xy" + ab, "xyab"},
        {"string + char", ab + 'c', "abc"},
        {"char + string", 'c' + ab, "cab"},
        {"string + empty", ab + "", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    // Adding an empty string has nothing to write, so the result can share the left operand's
    // buffer.
    BString shares = ab + BString();
    EXPECT_EQ(shares.c_str(), ab.c_str());
}

TEST(BStringConcat, AppendForms)
{
    BString s;
    s.Append("ab").Append(static_cast<const char*>(nullptr));
    s << "cd";
    s.Append('-', 3);
    s.append("xyz", 2);
    s.append("tail");
    s.append(nullptr, 5);
    s += BString("!");
    EXPECT_EQ(s, "abcd---xytail!");
    BString p("world");
    p.Prepend(BString("hello "));
    EXPECT_EQ(p, "hello world");
    BString e;
    e.Prepend(BString("only"));
    EXPECT_EQ(e, "only");
}

// When the appended text lies in the string itself, growing must not free the old buffer before it
// has been read. Here 15 + 15 = 30 exceeds 19; further down, 16 + 6 = 22 still fits in 35, but 22
// + 22 = 44 does not.
TEST(BStringConcat, AppendingOwnTextAcrossGrowth)
{
    BString s('a', 15);  // capacity 19: doubling it must reallocate
    s += s;
    EXPECT_EQ(s, BString('a', 30));
    BString t("0123456789abcdef");  // 16 characters, capacity 35
    t.Append(t.c_str() + 10);
    t.Append(t.c_str());
    EXPECT_EQ(t, "0123456789abcdefabcdef0123456789abcdefabcdef");
    BString shared(t);
    t.append(t.c_str(), 4);
    EXPECT_EQ(t, "0123456789abcdefabcdef0123456789abcdefabcdef0123");
    EXPECT_EQ(shared, "0123456789abcdefabcdef0123456789abcdefabcdef");
}

TEST(BStringCompare, EqualityAndCase)
{
    BString s("Hello");
    EXPECT_TRUE(s == "Hello");
    EXPECT_TRUE("Hello" == s);
    EXPECT_TRUE(s != "hello");
    EXPECT_TRUE(s == BString("Hello"));
    // A null pointer compares as the empty text: unequal to "Hello", equal to an empty string.
    EXPECT_FALSE(s == static_cast<const char*>(nullptr));
    EXPECT_TRUE(BString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsSameAs("Hello"));
    EXPECT_FALSE(s.IsSameAs("hello", true));
    EXPECT_TRUE(s.IsSameAs("hELLO", false));
    EXPECT_EQ(s.CmpNoCase("HELLO"), 0);
    EXPECT_LT(s.Cmp("Helm"), 0);
}

// Reading by index is checked: any position outside the text, even -1, gives the terminator
// instead of touching other memory.
TEST(BStringAccess, CharactersAndConversion)
{
    BString s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[2u], 'c');
    EXPECT_EQ(s[3], '\0');
    EXPECT_EQ(s[99], '\0');
    EXPECT_EQ(s[-1], '\0');
    const char* p = s;
    EXPECT_STREQ(p, "abc");
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_TRUE(BString().empty());
}

}  // namespace
