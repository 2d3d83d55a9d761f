#include "rv_movieio/rv_moviereader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rv_base/rv_baseimage.h"

namespace {

// Without a decoder no movie opens, whatever the path; a closed reader reports one frame of size 0
// and leaves the caller's image alone.
TEST(MovieReader, NothingOpensAndAClosedReaderHasOneFrame)
{
    RV_MovieReader reader;
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetNumFrames(), 1);
    EXPECT_EQ(reader.GetWidth(), 0);
    EXPECT_EQ(reader.GetHeight(), 0);
    for (const char* path : {"clip.mov", "clip.mp4", "picture.png", "notes.txt", "", "/no/such/folder/clip.avi"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(reader.Open(path));
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetNumFrames(), 1);
    }
    EXPECT_FALSE(reader.Open(nullptr));

    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(3, 2, 32), 0);
    uint8_t* first = image.PixelPtr(0, 0);
    first[0] = 7;
    first[1] = 8;
    RV_image target;
    image.FillImage(&target);
    reader.ReadFrame(0, &target);
    reader.ReadFrame(5, nullptr);
    EXPECT_EQ(image.PixelPtr(0, 0)[0], 7);
    EXPECT_EQ(image.PixelPtr(0, 0)[1], 8);
}

}  // namespace
