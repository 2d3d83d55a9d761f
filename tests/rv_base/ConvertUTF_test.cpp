/*
 * Checks the converters between UTF-8, UTF-16 and UTF-32 and the UTF-8 legality test. Most tests
 * are tables: CheckConversions passes each row to Convert under the listed flags and compares the
 * result code, the source units consumed and the units written. The rows therefore pin down where
 * the cursors stop on bad input or a full target, as well as the converted text. Two exhaustive
 * tests follow, one chaining every scalar value through all six converters and one judging every
 * two- and three-byte candidate against an independent decoding.
 */
#include "rv_base/ConvertUTF.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Runs one conversion over the whole source into a target of targetSize units and records the
// result, how far the source cursor got and what was written.
template <typename From, typename To>
struct ConversionRun {
    ConversionResult result;
    // Counted in source units, not characters: U+1F600 counts 4 from UTF-8, 2 from UTF-16 and 1
    // from UTF-32.
    size_t consumed;
    std::vector<To> written;
};

// Both cursors are passed by address and the converter moves them; the end pointers are exclusive
// limits.
template <typename From, typename To>
using Converter = ConversionResult (*)(const From**, const From*, To**, To*, ConversionFlags);

template <typename From, typename To>
ConversionRun<From, To> Convert(Converter<From, To> convert, const std::vector<From>& source,
                                size_t targetSize, ConversionFlags flags = strictConversion)
{
    // The extra unit also keeps the buffer non-empty when targetSize is 0, so the no-room rows
    // still get a real pointer.
    std::vector<To> target(targetSize + 1, To(0x5A));  // one guard unit past the end
    const From* src = source.data();
    To* dst = target.data();
    // The limit passed is targetSize, so the guard unit lies just outside what the converter may
    // use.
    ConversionResult result =
        convert(&src, source.data() + source.size(), &dst, target.data() + targetSize, flags);
    EXPECT_EQ(target[targetSize], To(0x5A)) << "wrote past the target end";
    ConversionRun<From, To> run{result, size_t(src - source.data()), {}};
    // The output is what the target cursor moved over. Units stored without advancing the cursor
    // do not appear here.
    run.written.assign(target.data(), dst);
    return run;
}

using Bytes = std::vector<UTF8>;
using Units16 = std::vector<UTF16>;
using Units32 = std::vector<UTF32>;

// One row: the source, the target room, and what the conversion must give.
template <typename From, typename To>
struct ConversionCase {
    const char* name;
    std::vector<From> source;
    // Room in target units, so a four-byte character needs 4 here for UTF-8 but 2 for UTF-16.
    size_t targetSize;
    ConversionResult result;
    // On a failure this shows whether the cursor stayed at the start of the offending character or
    // went past it.
    size_t consumed;
    std::vector<To> written;
};

// Runs every row under each of the flags; a row must give the same under all of them.
template <typename From, typename To>
void CheckConversions(Converter<From, To> convert, const std::vector<ConversionCase<From, To>>& cases,
                      std::initializer_list<ConversionFlags> flagsList)
{
    for (const ConversionCase<From, To>& c : cases) {
        // The row name and the flag name go into each failure message. The checks are EXPECTs, so
        // one bad row does not hide the rest.
        SCOPED_TRACE(c.name);
        for (ConversionFlags flags : flagsList) {
            SCOPED_TRACE(flags == strictConversion ? "strict" : "lenient");
            ConversionRun<From, To> run = Convert<From, To>(convert, c.source, c.targetSize, flags);
            EXPECT_EQ(run.result, c.result);
            EXPECT_EQ(run.consumed, c.consumed);
            EXPECT_EQ(run.written, c.written);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// From UTF-8
// ---------------------------------------------------------------------------------------

TEST(ConvertUTFTest, UTF8ToUTF16)
{
    // F0 9F 98 80 decodes to 0x1F600; less 0x10000 that is 0xF600, whose upper ten bits 0x3D and
    // lower ten bits 0x200 give D83D DE00. A sequence cut off by the end of input is
    // sourceExhausted, while a wrong byte inside one is sourceIllegal. In both cases, and when the
    // target is full, the cursor stays at the start of that character and nothing of it is
    // written. Lenient mode relaxes none of this for UTF-8 input.
    CheckConversions<UTF8, UTF16>(
        ConvertUTF8toUTF16,
        {
            {"four-byte character to a pair", {0xF0, 0x9F, 0x98, 0x80}, 8, conversionOK, 4, {0xD83D, 0xDE00}},
            {"ascii, two and three bytes",
             {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC},
             8,
             conversionOK,
             6,
             {0x41, 0xE9, 0x20AC}},
            {"empty source", {}, 8, conversionOK, 0, {}},
            {"largest code point", {0xF4, 0x8F, 0xBF, 0xBF}, 8, conversionOK, 4, {0xDBFF, 0xDFFF}},
            {"last BMP code point", {0xEF, 0xBF, 0xBF}, 8, conversionOK, 3, {0xFFFF}},
            {"truncated four-byte", {0xF0, 0x9F, 0x98}, 8, sourceExhausted, 0, {}},
            {"truncated after ascii", {'a', 0xE2, 0x82}, 8, sourceExhausted, 1, {'a'}},
            {"overlong zero", {0xC0, 0x80}, 8, sourceIllegal, 0, {}},
            {"overlong C1", {'a', 0xC1, 0xBF}, 8, sourceIllegal, 1, {'a'}},
            {"overlong three-byte", {'a', 0xE0, 0x9F, 0xBF}, 8, sourceIllegal, 1, {'a'}},
            {"overlong four-byte", {'a', 0xF0, 0x8F, 0xBF, 0xBF}, 8, sourceIllegal, 1, {'a'}},
            {"encoded surrogate", {'a', 0xED, 0xA0, 0x80}, 8, sourceIllegal, 1, {'a'}},
            {"above U+10FFFF", {'a', 0xF4, 0x90, 0x80, 0x80}, 8, sourceIllegal, 1, {'a'}},
            {"lead F5", {'a', 0xF5, 0x80, 0x80, 0x80}, 8, sourceIllegal, 1, {'a'}},
            {"byte FF", {0xFF}, 8, sourceIllegal, 0, {}},
            {"stray continuation", {'a', 0x80, 'b'}, 8, sourceIllegal, 1, {'a'}},
            {"bad continuation", {'a', 0xC3, 0x41}, 8, sourceIllegal, 1, {'a'}},
            {"bad third byte", {0xE2, 0x82, 0x41}, 8, sourceIllegal, 0, {}},
            {"no room for the pair", {0xF0, 0x9F, 0x98, 0x80}, 1, targetExhausted, 0, {}},
            {"no room after one", {'a', 'b'}, 1, targetExhausted, 1, {'a'}},
            {"no target", {'a'}, 0, targetExhausted, 0, {}},
        },
        {strictConversion, lenientConversion});
}

// The same stopping rules as towards UTF-16, but each character takes one target unit. The mixed
// row consumes 1 + 2 + 3 + 4 = 10 bytes for four units.
TEST(ConvertUTFTest, UTF8ToUTF32)
{
    CheckConversions<UTF8, UTF32>(ConvertUTF8toUTF32,
                                  {
                                      {"mixed lengths",
                                       {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
                                       8,
                                       conversionOK,
                                       10,
                                       {0x41, 0xE9, 0x20AC, 0x1F600}},
                                      {"truncated", {'x', 0xF0, 0x9F, 0x98}, 8, sourceExhausted, 1, {'x'}},
                                      {"overlong zero", {0xC0, 0x80}, 8, sourceIllegal, 0, {}},
                                      {"encoded surrogate", {0xED, 0xBF, 0xBF}, 8, sourceIllegal, 0, {}},
                                      {"target full", {'a', 0xC3, 0xA9}, 1, targetExhausted, 1, {'a'}},
                                  },
                                  {strictConversion});
}

// Only the first sequence is judged, so trailing bytes do not matter, and a truncated sequence is
// simply not legal. The rows sit on both sides of the second-byte limits: E0 A0 against E0 9F, ED
// 9F against ED A0, F4 8F against F4 90.
TEST(ConvertUTFTest, IsLegalUTF8Sequence)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool legal;
    };
    const Case cases[] = {
        {"ascii", {'a'}, true},
        {"zero byte", {0x00}, true},
        {"two bytes", {0xC3, 0xA9}, true},
        {"three bytes", {0xE2, 0x82, 0xAC}, true},
        {"E0 lowest", {0xE0, 0xA0, 0x80}, true},
        {"ED highest", {0xED, 0x9F, 0xBF}, true},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, true},
        {"F4 highest", {0xF4, 0x8F, 0xBF, 0xBF}, true},
        {"followed by more", {0xC3, 0xA9, 'x'}, true},
        {"truncated", {0xF0, 0x9F, 0x98}, false},
        {"overlong C0", {0xC0, 0x80}, false},
        {"overlong E0", {0xE0, 0x9F, 0xBF}, false},
        {"overlong F0", {0xF0, 0x8F, 0xBF, 0xBF}, false},
        {"surrogate", {0xED, 0xA0, 0x80}, false},
        {"above range", {0xF4, 0x90, 0x80, 0x80}, false},
        {"F5", {0xF5, 0x80, 0x80, 0x80}, false},
        {"continuation", {0x80}, false},
        {"bad continuation", {0xE2, 0x82, 0xC0}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty row passes two equal pointers that may be null, so the answer must come from
        // the length before any byte is read.
        EXPECT_EQ(isLegalUTF8Sequence(c.bytes.data(), c.bytes.data() + c.bytes.size()), c.legal);
    }
}

// ---------------------------------------------------------------------------------------
// From UTF-16
// ---------------------------------------------------------------------------------------

TEST(ConvertUTFTest, UTF16ToUTF8)
{
    // A high surrogate at the very end is sourceExhausted, since its partner may still come; one
    // followed by something else is sourceIllegal. A character is written whole or not at all:
    // with room for 2, 0x41 takes one byte and E9, which needs two, leaves the other unused.
    CheckConversions<UTF16, UTF8>(
        ConvertUTF16toUTF8,
        {
            {"pair", {0xD83D, 0xDE00}, 8, conversionOK, 2, {0xF0, 0x9F, 0x98, 0x80}},
            {"bmp", {0x41, 0xE9, 0x20AC}, 8, conversionOK, 3, {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
            {"high surrogate last, strict", {0x41, 0xD800}, 8, sourceExhausted, 1, {0x41}},
            {"unpaired high, strict", {0xD800, 0x41}, 8, sourceIllegal, 0, {}},
            {"lone low, strict", {0x41, 0xDC00}, 8, sourceIllegal, 1, {0x41}},
            {"no room for four bytes", {0xD83D, 0xDE00}, 3, targetExhausted, 0, {}},
            {"no room for two bytes", {0x41, 0xE9}, 2, targetExhausted, 1, {0x41}},
        },
        {strictConversion});
    // Lenient mode encodes an unpaired surrogate like any other three-byte value, so D800 becomes
    // ED A0 80, which the UTF-8 converters refuse to read back. A high surrogate at the end still
    // asks for more input.
    CheckConversions<UTF16, UTF8>(
        ConvertUTF16toUTF8,
        {
            {"high surrogate last, lenient", {0xD800}, 8, sourceExhausted, 0, {}},
            {"unpaired high, lenient", {0xD800, 0x41}, 8, conversionOK, 2, {0xED, 0xA0, 0x80, 0x41}},
            {"lone low, lenient", {0xDC00}, 8, conversionOK, 1, {0xED, 0xB0, 0x80}},
        },
        {lenientConversion});
}

// Pairs are joined as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 for D83D DE00. In the full-target
// row the cursor stops before the whole pair, at 1, never between its halves.
TEST(ConvertUTFTest, UTF16ToUTF32)
{
    CheckConversions<UTF16, UTF32>(
        ConvertUTF16toUTF32,
        {
            {"pair and bmp", {0xD83D, 0xDE00, 0x41}, 8, conversionOK, 3, {0x1F600, 0x41}},
            {"high last", {0xDBFF}, 8, sourceExhausted, 0, {}},
            {"unpaired, strict", {0xD800, 0x41}, 8, sourceIllegal, 0, {}},
            {"target full", {0x41, 0xD83D, 0xDE00}, 1, targetExhausted, 1, {0x41}},
        },
        {strictConversion});
    // Unpaired surrogates pass through with their value unchanged, so lenient UTF-32 output can
    // hold values that are not scalar values.
    CheckConversions<UTF16, UTF32>(
        ConvertUTF16toUTF32,
        {
            {"unpaired, lenient", {0xD800, 0x41}, 8, conversionOK, 2, {0xD800, 0x41}},
            {"lone low, lenient", {0xDFFF}, 8, conversionOK, 1, {0xDFFF}},
        },
        {lenientConversion});
}

// ---------------------------------------------------------------------------------------
// From UTF-32
// ---------------------------------------------------------------------------------------

TEST(ConvertUTFTest, UTF32ToUTF8)
{
    // The boundary rows hold the last value of one encoded length and the first of the next. In
    // strict mode a surrogate stops the conversion, but a value above 0x10FFFF is replaced by
    // U+FFFD (EF BF BD) and the conversion goes on, reporting sourceIllegal at the end with both
    // units consumed. The replacement needs its three bytes of room; with only 2 the result is
    // targetExhausted and nothing is consumed.
    CheckConversions<UTF32, UTF8>(
        ConvertUTF32toUTF8,
        {
            {"length boundaries",
             {0x7F, 0x80, 0x7FF, 0x800},
             16,
             conversionOK,
             4,
             {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
            {"upper boundaries",
             {0xFFFF, 0x10000, 0x10FFFF},
             16,
             conversionOK,
             3,
             {0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}},
            {"surrogate, strict", {0x41, 0xD800, 0x42}, 16, sourceIllegal, 1, {0x41}},
            {"above range, strict", {0x110000, 0x42}, 16, sourceIllegal, 2, {0xEF, 0xBF, 0xBD, 0x42}},
            {"no room for the replacement", {0x110000}, 2, targetExhausted, 0, {}},
            {"no room for four bytes", {0x41, 0x1F600}, 4, targetExhausted, 1, {0x41}},
        },
        {strictConversion});
    // Lenient mode replaces a surrogate by U+FFFD and reports success, unlike the UTF-16 source,
    // whose lone surrogates are encoded as they are. A value above the range still reports
    // sourceIllegal although the rest is converted.
    CheckConversions<UTF32, UTF8>(
        ConvertUTF32toUTF8,
        {
            {"surrogate, lenient", {0xDFFF, 0x42}, 16, conversionOK, 2, {0xEF, 0xBF, 0xBD, 0x42}},
            {"above range, lenient", {0xFFFFFFFF, 0x42}, 16, sourceIllegal, 2, {0xEF, 0xBF, 0xBD, 0x42}},
        },
        {lenientConversion});
}

// Towards UTF-16, strict mode drops a value above 0x10FFFF without output, where the UTF-8 target
// gets a replacement. Dropping needs no room: with a target of 0 the first value is consumed, then
// 0x41 finds no space, and targetExhausted becomes the final result in place of sourceIllegal.
TEST(ConvertUTFTest, UTF32ToUTF16)
{
    CheckConversions<UTF32, UTF16>(
        ConvertUTF32toUTF16,
        {
            {"bmp and pair",
             {0x41, 0xFFFF, 0x10000, 0x10FFFF},
             8,
             conversionOK,
             4,
             {0x41, 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
            {"surrogate, strict", {0x41, 0xDC00, 0x42}, 8, sourceIllegal, 1, {0x41}},
            {"above range skipped, strict", {0x41, 0x110000, 0x42}, 8, sourceIllegal, 3, {0x41, 0x42}},
            {"room for one unit only", {0x1F600}, 1, targetExhausted, 0, {}},
            {"pair after one unit", {0x41, 0x1F600}, 2, targetExhausted, 1, {0x41}},
            {"target full after skip", {0x110000, 0x41}, 0, targetExhausted, 1, {}},
        },
        {strictConversion});
    // Both kinds of bad value now become FFFD and differ only in the result: a surrogate gives
    // conversionOK, a value above the range sourceIllegal.
    CheckConversions<UTF32, UTF16>(
        ConvertUTF32toUTF16,
        {
            {"surrogate, lenient", {0xD800, 0x42}, 8, conversionOK, 2, {0xFFFD, 0x42}},
            {"above range replaced, lenient", {0x110000, 0x42}, 8, sourceIllegal, 2, {0xFFFD, 0x42}},
        },
        {lenientConversion});
}

// ---------------------------------------------------------------------------------------
// Every scalar value through every path
// ---------------------------------------------------------------------------------------

TEST(ConvertUTFTest, EveryScalarValueRoundTrips)
{
    Units32 all;
    for (UTF32 cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are left out because strict mode rejects them. That leaves 0x110000 - 0x800 =
        // 1,112,064 values.
        if (cp < 0xD800 || cp > 0xDFFF)
            all.push_back(cp);
    }

    // Four bytes is the longest encoding, so room can't run out. The result checks are ASSERTs
    // because each later step feeds on this output.
    ConversionRun<UTF32, UTF8> utf8 = Convert<UTF32, UTF8>(ConvertUTF32toUTF8, all, all.size() * 4);
    ASSERT_EQ(utf8.result, conversionOK);
    // 128 one-byte, 1,920 two-byte, 61,440 three-byte (surrogates excluded), 1,048,576 four-byte.
    ASSERT_EQ(utf8.written.size(), 128u + 1920u * 2 + 61440u * 3 + 1048576u * 4);

    ConversionRun<UTF8, UTF16> utf16 = Convert<UTF8, UTF16>(ConvertUTF8toUTF16, utf8.written, all.size() * 2);
    ASSERT_EQ(utf16.result, conversionOK);
    // 63,488 values take one unit and 1,048,576 take a pair, 2,160,640 units in all.
    ASSERT_EQ(utf16.written.size(), (0x10000u - 0x800u) + 0x100000u * 2);

    // From here on the target has exactly the room the expected output needs, so a converter that
    // asked for spare space would report targetExhausted.
    ConversionRun<UTF16, UTF32> back32 =
        Convert<UTF16, UTF32>(ConvertUTF16toUTF32, utf16.written, all.size());
    ASSERT_EQ(back32.result, conversionOK);
    EXPECT_EQ(back32.written, all);

    ConversionRun<UTF16, UTF8> back8 =
        Convert<UTF16, UTF8>(ConvertUTF16toUTF8, utf16.written, utf8.written.size());
    ASSERT_EQ(back8.result, conversionOK);
    EXPECT_EQ(back8.written, utf8.written);

    // The direct UTF-8 to UTF-32 and UTF-32 to UTF-16 routes must match what the chain produced,
    // which ties all six converters to the same answers.
    ConversionRun<UTF8, UTF32> direct32 = Convert<UTF8, UTF32>(ConvertUTF8toUTF32, utf8.written, all.size());
    ASSERT_EQ(direct32.result, conversionOK);
    EXPECT_EQ(direct32.written, all);

    ConversionRun<UTF32, UTF16> direct16 =
        Convert<UTF32, UTF16>(ConvertUTF32toUTF16, all, utf16.written.size());
    ASSERT_EQ(direct16.result, conversionOK);
    EXPECT_EQ(direct16.written, utf16.written);
}

// Walks all 24-bit values as candidate byte triples, keeps those with a two- or three-byte lead,
// and demands that the converter and isLegalUTF8Sequence both agree with a decoding done here.
TEST(ConvertUTFTest, EveryTwoAndThreeByteSequenceIsJudgedByItsCanonicalForm)
{
    // A sequence is well-formed exactly when re-encoding what it decodes to gives the same bytes.
    for (UTF32 v = 0; v < (1u << 24); ++v) {
        // The lead byte is on top: v = 0xC3A900 gives C3 A9 00, tested as the two bytes C3 A9.
        const UTF8 bytes[3] = {UTF8(v >> 16), UTF8(v >> 8), UTF8(v)};
        const int length = bytes[0] < 0xE0 ? 2 : 3;
        // Two-byte candidates are kept only when the unused third byte is 0, so each runs once
        // instead of 256 times. Leads C0 to EF remain, which includes C0 and C1, whose sequences
        // are all overlong.
        if (bytes[0] < 0xC0 || bytes[0] >= 0xF0 || (length == 2 && bytes[2] != 0))
            continue;
        // One unit is enough, as a single sequence yields at most one code point; targetExhausted
        // would be a failure.
        Units32 decoded(1);
        const UTF8* src = bytes;
        UTF32* dst = decoded.data();
        ConversionResult r = ConvertUTF8toUTF32(&src, bytes + length, &dst, dst + 1, strictConversion);

        bool canonical = false;
        bool continuations = (bytes[1] & 0xC0) == 0x80 && (length == 2 || (bytes[2] & 0xC0) == 0x80);
        // Without proper continuation bytes there is nothing to decode, and canonical stays false.
        if (continuations) {
            UTF32 cp = length == 2 ? (UTF32(bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F)
                                   : (UTF32(bytes[0] & 0x0F) << 12) | (UTF32(bytes[1] & 0x3F) << 6) |
                                         (bytes[2] & 0x3F);
            bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
            // A value that would fit a shorter form is overlong: C1 BF decodes to 0x7F, below
            // 0x80, and E0 9F BF to 0x7FF, below 0x800. ED A0 80 is long enough but decodes to the
            // surrogate D800.
            canonical = !surrogate && (length == 2 ? cp >= 0x80 : cp >= 0x800);
        }
        // ASSERT stops at the first mismatch rather than reporting up to a million; the hex value
        // printed spells out the bytes.
        ASSERT_EQ(r == conversionOK, canonical) << std::hex << v;
        ASSERT_EQ(isLegalUTF8Sequence(bytes, bytes + length), canonical) << std::hex << v;
        if (!canonical) {
            // All bytes of the sequence are present, so a refusal must be sourceIllegal and not
            // sourceExhausted.
            ASSERT_EQ(r, sourceIllegal) << std::hex << v;
        }
    }
}
