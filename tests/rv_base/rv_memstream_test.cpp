#include "rv_base/rv_memstream.h"

#include "stream_fixture.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(RV_MemStreamTest, GrowsByDoublingBeforeTwoBytesRemain)
{
    RV_MemStream s;
    ASSERT_EQ(s.OpenWrite(0), 0);
    EXPECT_EQ(s.Capacity(), 2048);
    for (int i = 0; i < 2046; ++i)
        s.WriteChar(static_cast<char>(i));
    EXPECT_EQ(s.Capacity(), 2048);
    s.WriteChar(static_cast<char>(2046));  // the 2047th byte would leave one free
    EXPECT_EQ(s.Capacity(), 4096);
    for (int i = 2047; i < 10000; ++i)
        s.WriteChar(static_cast<char>(i));
    EXPECT_EQ(s.Capacity(), 16384);
    EXPECT_EQ(s.FileSize(), 10000);
    s.Rewind();
    for (int i = 0; i < 10000; ++i) {
        char c = 0;
        ASSERT_TRUE(s.ReadChar(&c));
        ASSERT_EQ(c, static_cast<char>(i)) << i;
    }
    EXPECT_TRUE(s.AtEOF());
}

TEST(RV_MemStreamTest, OpeningResults)
{
    RV_MemStream s;
    EXPECT_EQ(s.OpenRead(nullptr, 10), -3);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.OpenRead("abc", 0), -3);
    EXPECT_EQ(s.OpenRead("abc", -1), -3);
    int i = 0;
    EXPECT_FALSE(s.ReadInt(&i));
    EXPECT_EQ(s.OpenWrite(-5), 0);
    EXPECT_EQ(s.Capacity(), 2048);
    s.SetErrorMessage("kept");
    EXPECT_EQ(s.OpenWrite(10), 0);  // opening for writing keeps the message
    EXPECT_STREQ(s.ErrorMessage(), "kept");
    EXPECT_EQ(s.OpenRead("1", 1), 0);
    EXPECT_STREQ(s.ErrorMessage(), "");
}

TEST(RV_MemStreamTest, WriteRewindRead)
{
    RV_MemStream s;
    ASSERT_EQ(s.OpenWrite(0), 0);
    s.Write("keys");
    s.Space();
    s.WriteInt(3);
    s.Newline();
    s.Rewind();
    const char* word = s.Read();
    ASSERT_NE(word, nullptr);
    EXPECT_STREQ(word, "keys");
    int i = 0;
    EXPECT_TRUE(s.ReadInt(&i));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(s.ReadInt(&i));
    EXPECT_EQ(i, 3);
}

TEST(RV_MemStreamTest, RewrittenStreamHasNoOldTail)
{
    RV_MemStream s;
    ASSERT_EQ(s.OpenWrite(0), 0);
    s.Write("first snapshot with many words");
    s.Rewind();
    s.Write("short");
    EXPECT_EQ(s.FileSize(), 5);
    s.Rewind();
    RV_String w;
    ASSERT_TRUE(s.Read(&w));
    EXPECT_STREQ(w, "short");
    EXPECT_FALSE(s.Read(&w));

    // Moving back with SetFilePos patches in place and keeps what follows.
    s.Write(" tail");
    // Whatever the writers after it (a run of tabs, decimals trimmed afterwards), what follows the
    // patched bytes stays.
    s.SetFilePos(0);
    s.Write("S");
    s.Indent();
    EXPECT_EQ(std::string(s.RawData(), static_cast<size_t>(s.FileSize())), "Short tail");
    s.SetFilePos(5);
    s.Write(" ");
    s.WriteFloat(0.5f);
    EXPECT_EQ(std::string(s.RawData(), static_cast<size_t>(s.FileSize())), "Short 0.5l");
}

TEST(RV_MemStreamTest, PositionsAndRawBytes)
{
    std::string text = "abcdefgh";
    RV_MemStream s;
    ASSERT_EQ(s.OpenRead(text.data(), 8), 0);
    char buf[8];
    EXPECT_EQ(s.ReadBytes(buf, 4), 4);
    EXPECT_EQ(s.ReadBytes(buf, 4), 4);
    EXPECT_EQ(s.ReadBytes(buf, 4), 0);
    s.SetFilePos(s.FileSize());  // lands on the last byte
    char c = 0;
    ASSERT_TRUE(s.ReadChar(&c));
    EXPECT_EQ(c, 'h');
    s.SetFilePos(-3);
    EXPECT_EQ(s.FilePos(), 0);
    s.SetFilePos(2);
    s.Mark();
    s.SetFilePos(6);
    s.GoToMark();
    EXPECT_EQ(s.FilePos(), 2);
    EXPECT_TRUE(s.ReadToNextChar('e'));
    EXPECT_EQ(s.FilePos(), 5);
    EXPECT_FALSE(s.ReadToNextChar('z'));
    EXPECT_TRUE(s.AtEOF());
}

// Every writer, in a seeded random order, gives the same bytes in place as through WriteBytes,
// from a buffer small enough to grow at every kind of boundary; asking the size in between changes
// nothing.
TEST(RV_MemStreamTest, InPlaceWritesMatchPlainWrites)
{
    const uint32_t seed = 208;
    RV_MemStream mem;
    ASSERT_EQ(mem.OpenWrite(3), 0);
    PlainStream plain;
    WriteRandomTokens(seed, 20000, &mem, &plain, [&](int step) {
        ASSERT_EQ(mem.FileSize(), static_cast<int>(plain.text.size()))
            << "seed " << seed << ", step " << step;
    });
    ASSERT_EQ(std::string(mem.RawData(), static_cast<size_t>(mem.FileSize())), plain.text) << "seed " << seed;
    EXPECT_GE(mem.Capacity() - mem.FileSize(), 2);
}

// Positioning between in-place writes sees every byte written: a mark set after them, patches at a
// remembered position, a rewind that starts new content and reading what was just written.
TEST(RV_MemStreamTest, PositionsAfterInPlaceWrites)
{
    RV_MemStream s;
    ASSERT_EQ(s.OpenWrite(0), 0);
    s.WriteString("size ");
    s.Mark();
    s.WriteString("000 ");
    EXPECT_EQ(s.FilePos(), 9);
    s.WriteInt(12345);
    s.Newline();
    EXPECT_EQ(s.FilePos(), 15);
    s.GoToMark();
    s.WriteString("015");
    s.SetFilePos(9);
    s.WriteChar('6');
    EXPECT_EQ(s.FilePos(), 10);
    EXPECT_EQ(std::string(s.RawData(), static_cast<size_t>(s.FileSize())), "size 015 62345\n");

    s.Rewind();
    RV_String word;
    ASSERT_TRUE(s.Read(&word));
    EXPECT_STREQ(word, "size");
    int n = 0;
    ASSERT_TRUE(s.ReadInt(&n));
    EXPECT_EQ(n, 15);
    EXPECT_FALSE(s.AtEOF());

    s.Rewind();
    s.WriteFloat(0.25f);
    EXPECT_EQ(std::string(s.RawData(), static_cast<size_t>(s.FileSize())), "0.25");
    s.Rewind();
    float f = 0;
    ASSERT_TRUE(s.ReadFloat(&f));
    EXPECT_EQ(f, 0.25f);
    EXPECT_TRUE(s.AtEOF());

    // A stream opened for reading offers no window: writers leave its borrowed bytes alone.
    const std::string text = "fixed";
    ASSERT_EQ(s.OpenRead(text.data(), static_cast<int>(text.size())), 0);
    s.WriteString("xx");
    s.WriteInt(7);
    s.Indent();
    EXPECT_EQ(text, "fixed");
    EXPECT_EQ(s.FileSize(), 5);
}

// Numbers end where their syntax ends, on both streams alike.
TEST(RV_StreamsTest, NumberRuns)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case ints[] = {
        {"  42 rest", true, 42},
        {"-17", true, -17},
        {"99999999999", true, INT_MAX},
        {"-99999999999", true, INT_MIN},
        {"abc", false, 0},
        {"--5", false, 0},
        {"12abc", true, 12},
        {"+8", true, 8},
        {"1-2", true, 1},
    };
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(KindName(kind));
        for (const Case& c : ints) {
            ReadStream r(kind, c.text);
            int v = -1;
            EXPECT_EQ(r->ReadInt(&v), c.ok) << c.text;
            if (c.ok)
                EXPECT_EQ(v, c.value) << c.text;
            else
                EXPECT_EQ(v, -1) << c.text;
        }
        ReadStream r(kind, "1e-3x 2.5e");
        float f = 0;
        ASSERT_TRUE(r->ReadFloat(&f));
        EXPECT_EQ(f, 0.001f);
        RV_String rest;
        ASSERT_TRUE(r->Read(&rest));
        EXPECT_STREQ(rest, "x");
        ASSERT_TRUE(r->ReadFloat(&f));
        EXPECT_EQ(f, 2.5f);
        ASSERT_TRUE(r->Read(&rest));
        EXPECT_STREQ(rest, "e");
    }
}

// Numbers read as the C library's strtof reads them: the rounding of long digit strings, the forms
// without leading or trailing digits, the sign of zero, exponents, and values beyond a float's range.
TEST(RV_StreamsTest, FloatsReadAsStrtofReadsThem)
{
    std::vector<std::string> texts = {"0.1",
                                      "-0",
                                      "1.",
                                      ".5",
                                      "-.25",
                                      "1.2.3",
                                      "3.4028235e38",
                                      "1e39",
                                      "-2.5E-3",
                                      "1e-50",
                                      "340282356779733661637539395458142568448",
                                      std::string(60, '9'),
                                      "0." + std::string(60, '0') + "1",
                                      "16777217",
                                      "0.30000001192092896"};
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        // Up to 12 significant digits around any power of ten a document uses.
        const int digits = 1 + static_cast<int>(random() % 12);
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        const size_t point = random() % (text.size() + 1);
        if (point > (text[0] == '-' ? 1u : 0u))
            text.insert(point, ".");
        texts.push_back(text);
    }
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(KindName(kind));
        for (const std::string& text : texts) {
            char* end = nullptr;
            const float expected = std::strtof(text.c_str(), &end);
            const bool parses = end != text.c_str();
            ReadStream r(kind, text.c_str());
            float f = 12345.0f;
            ASSERT_EQ(r->ReadFloat(&f), parses) << text;
            if (!parses)
                continue;
            uint32_t got = 0, want = 0;
            std::memcpy(&got, &f, 4);
            std::memcpy(&want, &expected, 4);
            EXPECT_EQ(got, want) << text;
        }
        for (const char* text : {"-", ".", "-.", "--1"}) {
            ReadStream r(kind, text);
            float f = 0;
            EXPECT_FALSE(r->ReadFloat(&f)) << text;
        }
    }
}

// A word longer than 254 bytes is refused on both streams; one of 254 is read whole.
TEST(RV_StreamsTest, LongWordsFail)
{
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(KindName(kind));
        ReadStream r(kind, std::string(255, 'w') + " x");
        RV_String w;
        EXPECT_FALSE(r->Read(&w));
        ReadStream fits(kind, std::string(254, 'w'));
        ASSERT_TRUE(fits->Read(&w));
        EXPECT_EQ(w.Length(), 254);
    }
}

}  // namespace
