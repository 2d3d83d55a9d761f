/*
 * Checks the text that memory and file streams write and how they read it back: numbers, colours,
 * vectors, quoted strings, paths, indentation, error text and line counts. Tests of the written
 * form pass a lambda to a helper that runs it on a fresh memory stream and returns the bytes,
 * which are compared with a literal or with a printf-based reference. Tests of the reading side
 * start from such text, or from a literal, and often repeat the same checks over both stream
 * kinds. Round trips use one writer and one reader that must name the tokens in the same order.
 * Path tests work in a temporary folder, because what a file stream does with a path depends on
 * where the document lies and on what exists on disk.
 */
#include "rv_base/rv_iostream.h"

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"
#include "stream_fixture.h"
#include "tests/common/working_folder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Takes the length from the stream instead of searching for a terminator, so surplus or missing
// bytes show up in a comparison.
std::string Written(RV_MemStream& s)
{
    return std::string(s.RawData(), static_cast<size_t>(s.FileSize()));
}

// Each call has its own stream, so a setting such as exact floats cannot leak from one case into
// the next. The open is checked with EXPECT because ASSERT needs a function that returns void.
template <typename Fn>
std::string WriteWith(Fn fn)
{
    RV_MemStream s;
    EXPECT_EQ(s.OpenWrite(0), 0);
    fn(s);
    return Written(s);
}

// The text is the whole expected output, so a stray space or point fails the case. The name is
// only printed on failure.
struct FloatCase {
    const char* name;
    float value;
    const char* text;
};

TEST(RV_IoStreamTest, WriteFloatForms)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A value closer than 0.000001 to an integer in int range is written as that integer:
    // 1.0000001f gives 1 and -0.0000001f gives 0 without a sign. 0.000001f itself is not below the
    // limit and keeps its decimals. From two to the 31 upwards the integer form no longer applies,
    // and removing the zeros of 2147483648.000000 leaves the point standing. Minus two to the 31
    // still fits an int and has no point. Both infinities become a positive 1000000.
    const FloatCase cases[] = {
        {"integer", 2.0f, "2"},
        {"half", 0.5f, "0.5"},
        {"negative quarter", -0.25f, "-0.25"},
        {"tenth", 0.1f, "0.1"},
        {"nearest single", 123.456f, "123.456001"},
        {"almost one", 1.0000001f, "1"},
        {"tiny negative", -0.0000001f, "0"},
        {"one millionth", 0.000001f, "0.000001"},
        {"nan", std::nanf(""), "0"},
        {"infinity", inf, "1000000"},
        {"negative infinity", -inf, "1000000"},
        {"two to the 32", 4294967296.0f, "4294967296."},
        {"two to the 31", 2147483648.0f, "2147483648."},
        {"minus two to the 31", -2147483648.0f, "-2147483648"},
        {"below minus two to the 31", -4294967296.0f, "-4294967296."},
        {"negative integer", -7.0f, "-7"},
    };
    for (const FloatCase& c : cases) {
        EXPECT_EQ(WriteWith([&](RV_IoStream& s) { s.WriteFloat(c.value); }), c.text) << c.name;
    }
}

// The short form as printf makes it, for the table below: the integer rule of WriteFloat, else
// "%f" with trailing zeros removed.
std::string PrintfShortForm(float value)
{
    // Replaced first, since the rounding and the int conversion below need a finite number.
    if (std::isnan(value))
        value = 0.0f;
    else if (std::isinf(value))
        value = 1000000.0f;
    // The longest result, the largest float with its sign, 39 digits, point and six decimals,
    // takes 47 characters.
    char text[400];
    const double d = value;
    const double nearest = std::round(d);
    // The range is tested before the cast below, because converting a double outside the int range
    // is undefined. The difference is taken in double and narrowed to float for the comparison.
    if (nearest >= -2147483648.0 && nearest <= 2147483647.0 &&
        std::fabs(static_cast<float>(d - nearest)) < 0.000001f) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(nearest));
        return text;
    }
    std::snprintf(text, sizeof text, "%f", d);
    std::string s = text;
    // Stops at the point at the latest, as %f always prints one here: 0.500000 becomes 0.5, and
    // 4294967296.000000 becomes 4294967296. with its own digits untouched.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    return s;
}

// Every short form is what printf gives: exact ties of the seventh decimal (odd multiples of 1/128),
// values either side of them, every power of two, negative zero, the limits and a seeded spread of
// bit patterns over all magnitudes.
TEST(RV_IoStreamTest, ShortFloatsMatchPrintf)
{
    // Values at the borders of the rules: both zeros, the ends of the float range, halves of the
    // sixth decimal and their neighbours around 1. 8388607.5f is the largest float that still has
    // a fraction.
    std::vector<float> values = {-0.0f,
                                 0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::infinity(),
                                 std::nanf(""),
                                 0.0000005f,
                                 -0.0000005f,
                                 0.0000015f,
                                 0.9999995f,
                                 -0.9999995f,
                                 1.0000005f,
                                 16777215.5f,
                                 8388607.5f,
                                 18446742974197923840.0f,  // the largest float below 2^64
                                 18446744073709551616.0f};
    for (int j = -3000; j <= 3000; j++) {
        // Dividing by 128 is exact and leaves seven decimals ending in 5, so six decimals are a
        // true tie that goes to the even digit: 1/128 = 0.0078125 gives 0.007812, while 3/128 =
        // 0.0234375 gives 0.023438.
        const float tie = static_cast<float>(2 * j + 1) / 128.0f;
        values.push_back(tie);
        // One float step away there is no tie any more: just above 1/128 must give 0.007813, just
        // below it 0.007812. A writer that loses the last bits before rounding fails here.
        values.push_back(std::nextafter(tie, 1.0e30f));
        values.push_back(std::nextafter(tie, -1.0e30f));
    }
    // Two to the -149 is the smallest subnormal and two to the 127 the largest power of two a
    // float holds.
    for (int e = -149; e <= 127; e++) {
        values.push_back(std::ldexp(1.0f, e));
        values.push_back(-std::ldexp(1.5f, e - 1));
    }
    // Fixed, so that a failure can be repeated; it is printed with the failing value.
    const uint32_t seed = 20261229u;
    uint32_t bits = seed;
    for (int i = 0; i < 200000; i++) {
        // Unsigned arithmetic wraps modulo two to the 32, which the generator relies on.
        bits = bits * 1664525u + 1013904223u;
        float v;
        // Copies the bit pattern, not the number, so NaN, infinities and subnormals occur too.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        // The magnitudes documents hold: the random bits' fraction in [-4096, 4096).
        values.push_back(static_cast<float>(static_cast<int32_t>(bits)) / 524288.0f);
    }
    for (const float v : values) {
        const std::string text = WriteWith([&](RV_IoStream& s) { s.WriteFloat(v); });
        // Compares text, so NaN needs no special case. ASSERT stops at the first mismatch instead
        // of reporting hundreds of thousands, and hexfloat shows the exact value.
        ASSERT_EQ(text, PrintfShortForm(v)) << std::hexfloat << v << " (seed " << seed << ")";
    }
}

// The exact form of memory copies: the shortest digits that read back to the same bits, in the
// same fixed-point syntax; NaN and infinity as in the short form.
TEST(RV_IoStreamTest, ExactFloatsReadBackToTheSameBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Differs from the short form in several rows: 123.456 has no extra digits, 1.0000001 is not
    // taken for an integer, the tiny negative keeps its sign and digits, and two to the 32 has no
    // trailing point. 0.0037037036 names the same float as the literal beside it.
    const FloatCase cases[] = {
        {"integer", 2.0f, "2"},
        {"tenth", 0.1f, "0.1"},
        {"nearest single", 123.456f, "123.456"},
        {"almost one", 1.0000001f, "1.0000001"},
        {"many decimals", 0.0037037037f, "0.0037037036"},
        {"tiny negative", -0.0000001f, "-0.0000001"},
        {"two to the 32", 4294967296.0f, "4294967296"},
        {"nan", std::nanf(""), "0"},
        {"infinity", inf, "1000000"},
    };
    for (const FloatCase& c : cases) {
        const std::string text = WriteWith([&](RV_IoStream& s) {
            // Must come before the write, as it selects the form for what follows on this stream.
            s.SetExactFloats(true);
            s.WriteFloat(c.value);
        });
        EXPECT_EQ(text, c.text) << c.name;
    }
    // Every float of a spread of magnitudes, down to the smallest subnormal, reads back exactly.
    std::vector<float> values = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(), -0.0f};
    // Starts from bit pattern 1, the smallest subnormal, and steps through the same generator as
    // the printf test.
    for (uint32_t i = 0, bits = 1; i < 4000; i++, bits = bits * 1664525u + 1013904223u) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // NaN and infinity are left out because they are written as 0 and 1000000 and cannot come
        // back.
        if (std::isfinite(v))
            values.push_back(v);
    }
    for (const float v : values) {
        const std::string text = WriteWith([&](RV_IoStream& s) {
            s.SetExactFloats(true);
            s.WriteFloat(v);
        });
        // Rules out an exponent: even the smallest subnormal must be spelled out with all its
        // leading zeros.
        ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
        ReadStream r(StreamKind::Memory, text);
        float back = 0;
        ASSERT_TRUE(r->ReadFloat(&back)) << text;
        // Compares bits, since == would accept 0 for -0 and miss a lost sign.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
    // Off by default: files and other streams keep the short form.
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteFloat(123.456f); }), "123.456001");
}

// The short form of these values ends in a bare point, as in 4294967296., so both readers must
// accept a number with no digits after it.
TEST(RV_IoStreamTest, LargeFloatsReadBack)
{
    for (float v : {2147483648.0f, 4294967296.0f, -4294967296.0f, 1.0e12f}) {
        std::string text = WriteWith([&](RV_IoStream& s) { s.WriteFloat(v); });
        for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
            ReadStream r(kind, text);
            float back = 0;
            ASSERT_TRUE(r->ReadFloat(&back)) << text << " " << KindName(kind);
            EXPECT_EQ(back, v) << text << " " << KindName(kind);
        }
    }
}

TEST(RV_IoStreamTest, CompoundWriters)
{
    // A byte colour is written as integers and a colour vector as short floats, in both cases with
    // single spaces between the parts and none at the end.
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteColor(rgb_color{255, 128, 0, 255}); }), "255 128 0 255");
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteColor(RV_ColorVector(1, 0.5f, 0, 0.25f)); }),
              "1 0.5 0 0.25");
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteVector2(RV_Vector2(1.5f, -2)); }), "1.5 -2");
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteVector3(RV_Vector3(0, 1, 2)); }), "0 1 2");
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WritePoint(RV_Point(-3, 4)); }), "-3 4");
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteRect(RV_Rect(1, 2, 3, 4)); }), "1 2 3 4");
    EXPECT_EQ(WriteWith([](RV_IoStream& s) {
                  s.WriteBool(true);
                  s.Space();
                  s.WriteBool(false);
              }),
              "true false");
    // Inner double quotes become single ones, so the first double quote after the opening one ends
    // the string for a reader.
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteQuoteString("a \"b\" c"); }), "\"a 'b' c\"");
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int literal.
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.WriteInt(-2147483647 - 1); }), "-2147483648");
}

// A pop at level zero is ignored. Were it counted, the first pop would leave -1 and the two pushes
// would give one tab instead of two. The third pop at the end tests the same after use, and the
// last Indent adds nothing behind the x.
TEST(RV_IoStreamTest, IndentLevels)
{
    EXPECT_EQ(WriteWith([](RV_IoStream& s) { s.Indent(); }), "");
    EXPECT_EQ(WriteWith([](RV_IoStream& s) {
                  s.PopIndent();
                  s.PushIndent();
                  s.PushIndent();
                  s.Indent();
                  s.Write("x");
                  s.PopIndent();
                  s.PopIndent();
                  s.PopIndent();
                  s.Indent();
                  EXPECT_EQ(s.IndentLevel(), 0);
              }),
              "\t\tx");
}

// Calls every kind of writer on a stream opened for reading and expects neither the size, the
// source buffer nor the read position to change.
TEST(RV_IoStreamTest, ReadOnlyStreamRefusesWrites)
{
    std::string text = "1 2 3";
    RV_MemStream s;
    ASSERT_EQ(s.OpenRead(text.data(), static_cast<int>(text.size())), 0);
    s.WriteInt(5);
    s.WriteFloat(1.5f);
    s.WriteString("abc");
    s.WriteQuoteString("q");
    s.WritePath("/tmp/x");
    s.WriteColor(rgb_color{1, 2, 3, 4});
    s.Newline();
    s.PushIndent();
    s.Indent();
    EXPECT_EQ(s.FileSize(), 5);
    EXPECT_EQ(text, "1 2 3");
    int i = 0;
    // Still the first number, so the refused writes did not move the read position.
    EXPECT_TRUE(s.ReadInt(&i));
    EXPECT_EQ(i, 1);
}

TEST(RV_IoStreamTest, ByteColourClampsAndCompoundReadsAreAtomic)
{
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(KindName(kind));
        // Out-of-range parts are clamped to a byte, not wrapped or refused: 300 gives 255 and -5
        // gives 0.
        ReadStream r(kind, "300 -5 10 20");
        rgb_color c{1, 1, 1, 1};
        ASSERT_TRUE(r->ReadColor(&c));
        EXPECT_EQ(c.r, 255);
        EXPECT_EQ(c.g, 0);
        EXPECT_EQ(c.b, 10);
        EXPECT_EQ(c.a, 20);

        // The first number is readable but the second is missing. The target must keep 7 and 8, so
        // a caller can hold a default in it and ignore a failed read.
        ReadStream one(kind, "1.5");
        RV_Vector2 v(7, 8);
        EXPECT_FALSE(one->ReadVector2(&v));
        EXPECT_EQ(v.x, 7);
        EXPECT_EQ(v.y, 8);

        // Fails only at the fourth part, after three good ones, and still leaves the target alone.
        ReadStream rect(kind, "1 2 3 x");
        RV_Rect rr(9, 9, 9, 9);
        EXPECT_FALSE(rect->ReadRect(&rr));
        EXPECT_EQ(rr.left, 9);
    }
}

// Later messages are dropped until the message is cleared, so the cause is not hidden by errors
// that follow from it. Before any error the text is empty, not null.
TEST(RV_IoStreamTest, FirstErrorMessageWins)
{
    RV_MemStream s;
    EXPECT_STREQ(s.ErrorMessage(), "");
    s.SetErrorMessage("first");
    s.SetErrorMessage("second");
    EXPECT_STREQ(s.ErrorMessage(), "first");
    s.ClearErrorMessage();
    s.SetErrorMessage("third");
    EXPECT_STREQ(s.ErrorMessage(), "third");
}

TEST(RV_IoStreamTest, CurrentLineCountsLineFeeds)
{
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(KindName(kind));
        ReadStream r(kind, "a\nb\r\nc d\ne");
        EXPECT_EQ(r->CurrentLine(), 1);
        EXPECT_EQ(r->FilePos(), 0);
        RV_String w;
        ASSERT_TRUE(r->Read(&w));  // a
        ASSERT_TRUE(r->Read(&w));  // b
        ASSERT_TRUE(r->Read(&w));  // c
        EXPECT_STREQ(w, "c");
        // Asking for the line must not move the read position, even if the count has to go over
        // the text again.
        int pos = r->FilePos();
        EXPECT_EQ(r->CurrentLine(), 3);
        EXPECT_EQ(r->FilePos(), pos);
        ASSERT_TRUE(r->Read(&w));  // d
        ASSERT_TRUE(r->Read(&w));  // e, the line feed before it counted
        EXPECT_EQ(r->CurrentLine(), 4);
    }
}

// Every token kind written, then read back, through both concrete streams.
void WriteAllKinds(RV_IoStream& s, const std::string& folder)
{
    // The order of tokens here is the contract with ReadAllKinds; a kind added to one must be
    // added at the same place in the other.
    s.Write("keyword");
    s.Space();
    s.Write(-12345);
    s.Space();
    s.Write(3.25f);
    s.Space();
    s.Write(true);
    s.Newline();
    // Tabs and line feeds only separate tokens, so the reader has no matching step for them.
    s.PushIndent();
    s.Indent();
    s.Write(rgb_color{10, 20, 30, 40});
    s.Space();
    s.Write(RV_ColorVector(0.25f, 0.5f, 0.75f, 1));
    s.Newline();
    s.Indent();
    s.Write(RV_Vector2(1.5f, -2.5f));
    s.Space();
    s.Write(RV_Vector3(1, 2, 3));
    s.Space();
    s.Write(RV_Point(7, -8));
    s.Space();
    s.Write(RV_Rect(1, 2, 30, 40));
    s.PopIndent();
    s.Newline();
    s.WriteQuoteString("a quoted string\twith spaces");
    s.Space();
    s.WritePath((folder + "/image.png").c_str());
    s.Space();
    // An empty path still needs a token of its own, or the reader would find nothing where it
    // expects a path.
    s.WritePath("");
    s.Newline();
}

// A failed ASSERT returns from this helper only, not from the calling test. For several compound
// values just a late component is checked, which comes out right only if the earlier ones were
// consumed properly.
void ReadAllKinds(RV_IoStream& s, const std::string& folder)
{
    RV_String word;
    ASSERT_TRUE(s.Read(&word));
    EXPECT_STREQ(word, "keyword");
    int i = 0;
    ASSERT_TRUE(s.Read(&i));
    EXPECT_EQ(i, -12345);
    float f = 0;
    ASSERT_TRUE(s.Read(&f));
    EXPECT_EQ(f, 3.25f);
    bool b = false;
    ASSERT_TRUE(s.Read(&b));
    EXPECT_TRUE(b);
    rgb_color c{};
    ASSERT_TRUE(s.Read(&c));
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.a, 40);
    RV_ColorVector cv(0, 0, 0, 0);
    ASSERT_TRUE(s.Read(&cv));
    EXPECT_EQ(cv.b, 0.75f);
    RV_Vector2 v2;
    ASSERT_TRUE(s.Read(&v2));
    EXPECT_EQ(v2.y, -2.5f);
    RV_Vector3 v3;
    ASSERT_TRUE(s.Read(&v3));
    EXPECT_EQ(v3.z, 3);
    RV_Point p;
    ASSERT_TRUE(s.Read(&p));
    EXPECT_EQ(p.y, -8);
    RV_Rect r;
    ASSERT_TRUE(s.Read(&r));
    EXPECT_EQ(r.bottom, 40);
    RV_String q;
    ASSERT_TRUE(s.ReadQuoteString(&q));
    EXPECT_STREQ(q, "a quoted string\twith spaces");
    RV_String path;
    ASSERT_TRUE(s.ReadPath(&path));
    EXPECT_EQ(std::string(path), folder + "/image.png");
    ASSERT_TRUE(s.ReadPath(&path));
    EXPECT_STREQ(path, "");
    // Nothing may be left over after the last token, and reading at the end must fail.
    EXPECT_FALSE(s.Read(&word));
}

TEST(RV_IoStreamTest, RoundTripThroughMemoryStream)
{
    RV_MemStream s;
    ASSERT_EQ(s.OpenWrite(16), 0);  // small, so the buffer grows on the way
    WriteAllKinds(s, "/some/folder");
    // Goes back to the start, so the stream that wrote the text also reads it.
    s.Rewind();
    ReadAllKinds(s, "/some/folder");

    RV_MemStream copy;
    // Reads the first stream's buffer through a second one; the first is declared earlier and so
    // outlives it.
    ASSERT_EQ(copy.OpenRead(s.RawData(), s.FileSize()), 0);
    ReadAllKinds(copy, "/some/folder");
}

TEST(RV_IoStreamTest, RoundTripThroughFileStream)
{
    TempFolder folder;
    std::string doc = folder.File("doc.vlmr");
    {
        // The inner scope ends the writing stream before the same file is opened again for
        // reading.
        RV_FileStream s;
        ASSERT_EQ(s.Open(doc.c_str(), false), 0);
        WriteAllKinds(s, folder.Path());
    }
    RV_FileStream s;
    ASSERT_EQ(s.Open(doc.c_str(), true), 0);
    ReadAllKinds(s, folder.Path());
}

TEST(RV_IoStreamTest, LongQuotedStringsAreNotCut)
{
    std::string longText(1000, 'x');
    longText += " end";
    TempFolder folder;
    // The folder name of 300 characters is longer than common file systems allow, so no such file
    // can exist; the path must still come back whole.
    std::string longPath = folder.Path() + "/" + std::string(300, 'p') + "/texture.png";
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(KindName(kind));
        std::string text = WriteWith([&](RV_IoStream& s) {
            s.WriteQuoteString(longText.c_str());
            s.Space();
            s.WritePath(longPath.c_str());
        });
        ReadStream r(kind, text);
        RV_String back;
        ASSERT_TRUE(r->ReadQuoteString(&back));
        EXPECT_EQ(std::string(back), longText);
        ASSERT_TRUE(r->ReadPath(&back));
        EXPECT_EQ(std::string(back), longPath);
    }
}

// Paths through a file stream: relative inside the document's folder, absolute elsewhere.
TEST(RV_IoStreamTest, FileStreamPathsRelativeToDocument)
{
    TempFolder root;
    std::string docFolder = root.File("doc");
    ASSERT_TRUE(std::filesystem::create_directories(docFolder + "/sub"));
    // Shares the beginning of its name with the document's folder. A plain prefix comparison would
    // take doc-other/img.png for a path inside doc.
    ASSERT_TRUE(std::filesystem::create_directories(docFolder + "-other"));
    std::string doc = docFolder + "/a.vlmr";

    struct PathCase {
        const char* name;
        std::string path;
        std::string written;
    };
    // Only paths strictly below the document's folder become relative; the folder itself stays
    // absolute. The images are never created, so the choice has to rest on the path alone.
    const PathCase cases[] = {
        {"same folder", docFolder + "/img.png", "\"img.png\""},
        {"sub-folder", docFolder + "/sub/img.png", "\"sub/img.png\""},
        {"sibling with prefix name", docFolder + "-other/img.png", "\"" + docFolder + "-other/img.png\""},
        {"elsewhere", "/usr/share/img.png", "\"/usr/share/img.png\""},
        {"folder itself", docFolder, "\"" + docFolder + "\""},
    };
    {
        RV_FileStream s;
        ASSERT_EQ(s.Open(doc.c_str(), false), 0);
        for (const PathCase& c : cases) {
            s.WritePath(c.path.c_str());
            s.Newline();
        }
    }
    FILE* f = fopen(doc.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[1024];
    for (const PathCase& c : cases) {
        ASSERT_NE(fgets(line, sizeof line, f), nullptr);
        std::string got(line);
        // Drops the line feed that fgets keeps.
        got.pop_back();
        EXPECT_EQ(got, c.written) << c.name;
    }
    fclose(f);

    RV_FileStream s;
    ASSERT_EQ(s.Open(doc.c_str(), true), 0);
    for (const PathCase& c : cases) {
        RV_String back;
        ASSERT_TRUE(s.ReadPath(&back)) << c.name;
        // Whatever form was written, the reader gives back the original absolute path, joining
        // relative ones to the document's folder.
        EXPECT_EQ(std::string(back), c.path) << c.name;
    }
}

// A file named by a path relative to the working folder: the paths it names read back absolute,
// and a path given either way is written relative to the file's folder where it lies inside it, as
// for an absolute name (a name through ".." is compared as it stands, so its paths go absolute).
TEST(RV_IoStreamTest, AFileNamedRelativelyReadsAndWritesItsPathsAsAnAbsoluteNameDoes)
{
    TempFolder root;
    const std::string docFolder = root.File("doc");
    ASSERT_TRUE(std::filesystem::create_directories(docFolder + "/sub"));
    struct Case {
        std::string within;    // the working folder, below root
        std::string document;  // the file, relative to it
        std::string image;     // doc/sub/img.png, relative to it
        std::string written;
    };
    const std::string inside = "\"img.png\" \"sub/img.png\"";
    const Case cases[] = {
        {"", "doc/a.vlmr", "doc/sub/img.png", inside},
        {"/doc", "a.vlmr", "sub/img.png", inside},
        {"/doc/sub", "../a.vlmr", "img.png",
         "\"" + docFolder + "/img.png\" \"" + docFolder + "/sub/img.png\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // An absolute folder, so a case does not depend on the working folder of the one before
        // it.
        WorkingFolderScope here(root.Path() + c.within);
        ASSERT_TRUE(here.Entered());
        {
            RV_FileStream s;
            ASSERT_EQ(s.Open(c.document.c_str(), false), 0);
            // One path is given absolute and one relative to the working folder, and both must be
            // written in the same style.
            s.WritePath((docFolder + "/img.png").c_str());
            s.Space();
            s.WritePath(c.image.c_str());
        }
        std::string text(256, '\0');
        FILE* f = fopen(c.document.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Shrinks the string to the bytes actually read, as the zeros of its initial size would
        // spoil the comparison.
        text.resize(fread(&text[0], 1, text.size(), f));
        fclose(f);
        EXPECT_EQ(text, c.written);

        RV_FileStream s;
        ASSERT_EQ(s.Open(c.document.c_str(), true), 0);
        for (const std::string& expected : {docFolder + "/img.png", docFolder + "/sub/img.png"}) {
            RV_String back;
            ASSERT_TRUE(s.ReadPath(&back));
            // Checked before normalising, which would leave a relative path relative.
            EXPECT_EQ(std::string(back).substr(0, 1), "/") << back;
            // Folds any .. by text alone, without touching the disk, so the exact spelling of the
            // result is left open and the images need not exist.
            EXPECT_EQ(std::filesystem::path(static_cast<const char*>(back)).lexically_normal().string(),
                      expected);
        }
    }
}

// A path whose file is gone is replaced by a file of the same name beside the document, if there
// is one. Otherwise it is returned as written, and an empty path stays empty instead of turning
// into the folder.
TEST(RV_IoStreamTest, FileStreamFindsMovedFileInDocumentFolder)
{
    TempFolder root;
    root.Write("texture.png", "x");
    root.Write("doc.vlmr", "\"/nowhere/else/texture.png\" \"/nowhere/else/missing.png\" \"\"");
    RV_FileStream s;
    ASSERT_EQ(s.Open(root.File("doc.vlmr").c_str(), true), 0);
    RV_String path;
    ASSERT_TRUE(s.ReadPath(&path));
    EXPECT_EQ(std::string(path), root.File("texture.png"));
    ASSERT_TRUE(s.ReadPath(&path));
    EXPECT_STREQ(path, "/nowhere/else/missing.png");
    ASSERT_TRUE(s.ReadPath(&path));
    EXPECT_STREQ(path, "");
}

// The relative name is first found in the document's folder and then resolved, so the caller gets
// the link's target and not the link.
TEST(RV_IoStreamTest, ReadPathFollowsAliases)
{
    TempFolder root;
    root.Write("real.png", "x");
    ASSERT_EQ(symlink(root.File("real.png").c_str(), root.File("link.png").c_str()), 0);
    root.Write("doc.vlmr", "\"link.png\"");
    RV_FileStream s;
    ASSERT_EQ(s.Open(root.File("doc.vlmr").c_str(), true), 0);
    RV_String path;
    ASSERT_TRUE(s.ReadPath(&path));
    EXPECT_EQ(std::string(path), root.File("real.png"));
}

TEST(RV_IoStreamTest, NumbersIgnoreProcessLocale)
{
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    // Changes the locale of this thread only.
    locale_t old = uselocale(comma);
    std::string text = WriteWith([](RV_IoStream& s) { s.WriteFloat(0.5f); });
    EXPECT_EQ(text, "0.5");
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        ReadStream r(kind, "2.75");
        float f = 0;
        ASSERT_TRUE(r->ReadFloat(&f));
        EXPECT_EQ(f, 2.75f) << KindName(kind);
    }
    // The old locale goes back first, because freeing one that is still in use is undefined.
    uselocale(old);
    freelocale(comma);
}

}  // namespace
