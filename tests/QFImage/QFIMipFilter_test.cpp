// The half-float level filter: the taps of each line length, constant lines, both directions on
// their own threads, and the channel types an Image takes.
#include "QFImage/QFIMipFilter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Box2i includes both of its corners, so the far corner is size minus one: Window(8, 6) runs from
// (0, 0) to (7, 5).
Imath::Box2i Window(int width, int height)
{
    return Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1));
}

// Halves a row of samples horizontally through the filter thread.
std::vector<float> FilterRow(const std::vector<float>& samples, int outCount)
{
    // Both images are one row high, so what comes out depends on the horizontal taps alone.
    Image source(Window(int(samples.size()), 1)), destination(Window(outCount, 1));
    source.addChannel("R", Imf::HALF);
    destination.addChannel("R", Imf::HALF);
    for (size_t i = 0; i < samples.size(); ++i)
        source.typedChannel<half>("R").at(int(i), 0) = half(samples[i]);
    Imf::ChannelList channels;
    channels.insert("R", Imf::Channel(Imf::HALF));
    reduceX(channels, source, destination);
    std::vector<float> out;
    for (int j = 0; j < outCount; ++j)
        out.push_back(destination.typedChannel<half>("R").at(j, 0));
    return out;
}

// The comparisons are exact, so an expected value has to take the same rounding to half precision
// as a value stored in a HALF channel.
float Half(float v)
{
    return float(half(v));
}

}  // namespace

TEST(QFIMipFilter, LinesOfEachLength)
{
    // Multiples of 1/8 up to 0.75 are exact in half precision, so storing the input adds no error.
    std::vector<float> s(64);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(i % 7) / 8.0f;
    // 64 -> 32: sample 0 reads s[0] for s[-1].
    std::vector<float> out = FilterRow(s, 32);
    // The weights 1/8 and 3/8 of s[-1] and s[0] merge into 1/2 at the edge. With 0, 0.125 and 0.25
    // the result is 0.046875 + 0.03125 = 0.078125.
    EXPECT_EQ(out[0], Half(0.5f * Half(s[0]) + 0.375f * Half(s[1]) + 0.125f * Half(s[2])));
    // The last sample is centred at N - 2.5 = 61.5: taps 60 .. 63 with weights 1/8, 3/8, 3/8, 1/8.
    EXPECT_EQ(out[31], Half(0.125f * Half(s[60]) + 0.375f * Half(s[61]) + 0.375f * Half(s[62]) +
                            0.125f * Half(s[63])));
    struct Case {
        std::vector<float> in;
        int outCount;
        std::vector<float> expected;
    };
    // The centres run evenly from 0.5 to N - 2.5. For 5 -> 3 they are 0.5, 1.5 and 2.5; for 3 -> 2
    // both are 0.5, which is why the two results are equal. Two samples are averaged and a single
    // one is copied.
    const Case cases[] = {
        {{0.25f, 0.75f}, 1, {0.5f}},
        {{0.25f}, 1, {0.25f}},
        {{0.5f, 0.25f, 1.0f}, 2, {Half(0.25f + 0.09375f + 0.125f), Half(0.25f + 0.09375f + 0.125f)}},
        {{1, 2, 3, 4, 5},
         3,
         {Half(0.5f * 1 + 0.375f * 2 + 0.125f * 3), Half(0.125f * 1 + 0.375f * 2 + 0.375f * 3 + 0.125f * 4),
          Half(0.125f * 2 + 0.375f * 3 + 0.375f * 4 + 0.125f * 5)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterRow(c.in, c.outCount), c.expected) << c.in.size() << " -> " << c.outCount;
    // A constant line keeps its value in each sample only while that sample's weights add up to 1;
    // 37 -> 19 tries this on an odd length.
    EXPECT_EQ(FilterRow(std::vector<float>(37, 0.3f), 19), std::vector<float>(19, Half(0.3f))) << "constant";
}

TEST(QFIMipFilter, BothPassesRunOnEveryChannel)
{
    // Each pass halves one direction: 8 x 6 becomes 4 x 6 in scratch, then 4 x 3. scratch is the
    // output of the first pass and the input of the second, so the order of the calls is fixed.
    Image level(Window(8, 6)), scratch(Window(4, 6)), smaller(Window(4, 3));
    Imf::ChannelList channels;
    for (const char* name : {"R", "G", "B"}) {
        level.addChannel(name, Imf::HALF);
        scratch.addChannel(name, Imf::HALF);
        smaller.addChannel(name, Imf::HALF);
        channels.insert(name, Imf::Channel(Imf::HALF));
    }
    // A constant of its own for each channel passes through both filters unchanged, so a skipped
    // or swapped channel shows up as a wrong value.
    const float values[3] = {0.25f, 0.5f, 2.0f};
    int k = 0;
    for (const char* name : {"R", "G", "B"}) {
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                level.typedChannel<half>(name).at(x, y) = half(values[k]);
        ++k;
    }
    reduceX(channels, level, scratch);
    reduceY(channels, scratch, smaller);
    k = 0;
    for (const char* name : {"R", "G", "B"}) {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(float(smaller.typedChannel<half>(name).at(x, y)), values[k]) << name;
        ++k;
    }
}

TEST(QFIMipFilter, ImagesTakeThreeChannelTypes)
{
    Image image(Window(3, 2));
    image.addChannel("h", Imf::HALF);
    image.addChannel("f", Imf::FLOAT);
    image.addChannel("u", Imf::UINT);
    EXPECT_NE(dynamic_cast<TypedImageChannel<float>*>(&image.channel("f")), nullptr);
    EXPECT_NE(dynamic_cast<TypedImageChannel<unsigned int>*>(&image.channel("u")), nullptr);
    const Imf::Slice slice = image.channel("f").slice();
    EXPECT_EQ(slice.type, Imf::FLOAT);
    // Strides are in bytes: one float is 4, and a row of three is 12.
    EXPECT_EQ(slice.xStride, 4u);
    EXPECT_EQ(slice.yStride, 12u);
    // Caught by hand because the message is checked as well as the throw.
    try {
        image.addChannel("x", Imf::NUM_PIXELTYPES);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown channel type.");
    }
    // Resizing must reach channels that were added before it; "f" was 3 wide until here.
    image.resize(Window(5, 5));
    EXPECT_EQ(image.typedChannel<float>("f").width(), 5);
    Image empty;
    EXPECT_EQ(empty.width(), 1);
}
