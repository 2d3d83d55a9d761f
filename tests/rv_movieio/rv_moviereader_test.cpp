/*
 * Checks RV_MovieReader first closed, then on movies it opens. Movies come from WriteFlatMovie or
 * ffmpeg, and each read goes through an RV_image that FillImage points at an RV_BaseImage, whose
 * pixels are then compared with the expected colour. In the flat movies a frame's colour follows
 * from its number, so a wrong seek shows up as a wrong colour.
 */
#include "rv_movieio/rv_moviereader.h"

#include "rv_base/rv_baseimage.h"
#include "rv_movieio/rv_movieio.h"
#include "tests/common/test_seed.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/rv_movieio/movie_fixture.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

using mediatest::FrameColour;
using mediatest::MovieTest;
using mediatest::NearColour;

// A closed reader answers 1 frame, 30 fps, 8 x 8, frame 0 and leaves the caller's image alone;
// paths that are no video, or no movie, do not open.
TEST_F(MovieTest, ClosedReaderAndPathsThatDoNotOpen)
{
    TempFolder folder;
    std::ofstream(folder.File("notes.txt")) << "not a movie";
    std::ofstream(folder.File("broken.mov")) << "not a movie either";
    RV_MovieReader reader;
    // One reader takes all the paths in turn, so a failed open must also leave nothing behind for
    // the next.
    for (const std::string& path :
         {folder.File("notes.txt"), folder.File("broken.mov"), folder.File("missing.mov"), std::string("")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(reader.Open(path.c_str()));
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetNumFrames(), 1);
        EXPECT_FLOAT_EQ(reader.GetFps(), 30.0f);
        EXPECT_EQ(reader.GetWidth(), 8);
        EXPECT_EQ(reader.GetHeight(), 8);
        EXPECT_EQ(reader.GetCurFrame(), 0);
    }
    EXPECT_FALSE(reader.Open(nullptr));

    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(3, 2, 32), 0);
    // The 7 is a marker in the red byte; a closed reader that cleared or filled the target would
    // overwrite it.
    image.PixelPtr(0, 0)[1] = 7;
    RV_image target;
    image.FillImage(&target);
    reader.ReadFrame(0, &target);
    reader.ReadFrame(5, nullptr);
    EXPECT_EQ(image.PixelPtr(0, 0)[1], 7);
}

// 25 flat-colour frames at 25 fps read back as 25 frames at 25 fps; frames past the end wrap and
// negative frames show frame 0; reading in any order gives each frame its own colour.
TEST_F(MovieTest, FramesReadBackInAnyOrder)
{
    TempFolder folder;
    const std::string path = folder.File("flat.mov");
    // Both sides are even, so the 4:2:0 codec needs no padding and the size must come back
    // exactly.
    ASSERT_TRUE(mediatest::WriteFlatMovie(path, 25, 25.0f, 16, 12));
    RV_MovieReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetNumFrames(), 25);
    EXPECT_NEAR(reader.GetFps(), 25.0f, 0.01f);
    EXPECT_EQ(reader.GetWidth(), 16);
    EXPECT_EQ(reader.GetHeight(), 12);

    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(16, 12, 32), 0);
    RV_image target;
    image.FillImage(&target);
    // The order mixes steps forward, jumps and steps back. Past the end the number wraps by the
    // frame count: 30 % 25 = 5 and 50 % 25 = 0.
    const struct {
        int asked, shown;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {30, 5}, {-1, 0}, {24, 24}, {12, 12}, {11, 11}, {13, 13}, {50, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        reader.ReadFrame(row.asked, &target);
        EXPECT_EQ(reader.GetCurFrame(), row.shown);
        EXPECT_TRUE(NearColour(image.PixelPtr(7, 5), FrameColour(row.shown), 6));
        // (15, 11) is the last pixel of the last row, so a picture cut short at the edge fails
        // here. The tolerance of 6 allows for lossy coding.
        EXPECT_TRUE(NearColour(image.PixelPtr(15, 11), FrameColour(row.shown), 6));
    }
    const unsigned seed = testtools::TestSeed("VELMORA_MOVIESEEK_SEED", 20261230u);
    std::mt19937 random(seed);
    for (int i = 0; i < 20; i++) {
        const int f = int(random() % 25);
        // The trace carries the seed, so a failing sequence can be repeated.
        SCOPED_TRACE(testing::Message() << "seed " << seed << " frame " << f);
        reader.ReadFrame(f, &target);
        EXPECT_TRUE(NearColour(image.PixelPtr(3, 3), FrameColour(f), 6));
    }

    // 16-bit images get the frame dithered.
    RV_BaseImage small;
    ASSERT_EQ(small.Initialize(16, 12, 16), 0);
    RV_image target16;
    small.FillImage(&target16);
    reader.ReadFrame(3, &target16);
    const uint16_t pixel = *reinterpret_cast<const uint16_t*>(small.PixelPtr(4, 4));
    // Red is the top five bits. FrameColour(3).r is 40 + 159 = 199, which cut to five bits is 24
    // and reads back as 192; the tolerance of 12 covers that loss, the dither and the codec.
    EXPECT_NEAR((pixel >> 11) << 3, FrameColour(3).r, 12);
}

// A movie made by ffmpeg, with B-frames, reads as ffmpeg wrote it.
TEST_F(MovieTest, ReadsMoviesOfAnotherWriter)
{
    SKIP_WITHOUT_TOOL("ffmpeg");
    TempFolder folder;
    const std::string path = folder.File("other.mov");
    // 12 frames a second for 2 seconds give the 24 frames expected below.
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x3080C0:s=20x14:r=12:d=2", "-c:v",
                                   "libx264", "-bf", "2", "-pix_fmt", "yuv420p", path}));
    RV_MovieReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetNumFrames(), 24);
    EXPECT_NEAR(reader.GetFps(), 12.0f, 0.01f);
    EXPECT_EQ(reader.GetWidth(), 20);
    EXPECT_EQ(reader.GetHeight(), 14);
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(20, 14, 32), 0);
    RV_image target;
    image.FillImage(&target);
    // Starts at the last frame, so the first read is already a seek, then goes back to 0, jumps
    // ahead and steps by one.
    for (int f : {23, 0, 7, 8}) {
        reader.ReadFrame(f, &target);
        EXPECT_TRUE(NearColour(image.PixelPtr(10, 7), rgb_color{0x30, 0x80, 0xC0, 255}, 6)) << f;
        // yuv420p carries no alpha, so the reader itself must supply the opaque 255.
        EXPECT_EQ(image.PixelPtr(10, 7)[0], 255);
    }
}

}  // namespace
