#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A bucket over its own storage, rows padded by `pad` bytes.
struct Image {
  Image(int w, int h, int depth, bool topDown = true, int pad = 0)
      : bytes(size_t((w * depth / 8 + pad) * h), 0) {
    bucket.Set(bytes.data(), w * depth / 8 + pad, w, h, depth, topDown);
  }
  uint8_t* At(int x, int y) { return bucket.row0 + y * bucket.rowStride + x * bucket.components; }
  uint32_t Word(int x, int y) {
    uint32_t w;
    std::memcpy(&w, At(x, y), 4);
    return w;
  }
  void SetWord(int x, int y, uint32_t w) { std::memcpy(At(x, y), &w, 4); }
  std::vector<uint8_t> bytes;
  CPB_PixelBucket bucket;
};

TEST(PB_PixelFX, RefusesMissingOrEmptyBuckets) {
  CPB_PixelFX fx;
  Image a(2, 2, 32);
  CPB_PixelBucket empty;
  empty.Clear();
  EXPECT_EQ(fx.BucketBlit(nullptr, nullptr, &a.bucket, nullptr, 1, 0), 0);
  EXPECT_EQ(fx.BucketBlit(&a.bucket, nullptr, nullptr, nullptr, 1, 0), 0);
  EXPECT_EQ(fx.BucketBlit(&a.bucket, nullptr, &empty, nullptr, 1, 0), 0);
  EXPECT_EQ(fx.BucketBlit(&empty, nullptr, &a.bucket, nullptr, 1, 0), 0);
}

TEST(PB_PixelFX, CopiesWholeBucketsAcrossRowOrders) {
  Image src(3, 2, 32);
  Image dst(3, 2, 32, false, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.SetWord(x, y, 0xFF000000u | uint32_t(y * 16 + x));
  CPB_PixelFX fx;
  EXPECT_EQ(fx.BucketBlit(&dst.bucket, nullptr, &src.bucket, nullptr, 1, 0), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Word(x, y), 0xFF000000u | uint32_t(y * 16 + x));
  // Bottom-up storage: row 0 is the last row in memory.
  EXPECT_EQ(dst.bucket.row0, dst.bytes.data() + 16);
}

TEST(PB_PixelFX, ConvertsDepths) {
  struct Case {
    const char* name;
    int depth;
    uint32_t in;
    std::vector<uint8_t> bytes;  // the stored pixel
    uint32_t back;               // read back into 32 bits
  };
  const Case cases[] = {
      {"grey of red", 8, 0xFFFF0000u, {76}, 0xFF4C4C4Cu},
      {"grey of white", 8, 0xFFFFFFFFu, {255}, 0xFFFFFFFFu},
      {"grey of green", 8, 0x80008000u, {75}, 0xFF4B4B4Bu},
      {"24-bit", 24, 0x12345678u, {0x78, 0x56, 0x34}, 0xFF345678u},
      {"16-bit 5-5-5", 16, 0xFFF80408u, {0x01, 0x7C}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image src(1, 1, 32);
    src.SetWord(0, 0, c.in);
    Image mid(1, 1, c.depth);
    CPB_PixelFX fx;
    ASSERT_EQ(fx.BucketBlit(&mid.bucket, nullptr, &src.bucket, nullptr, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(mid.At(0, 0), mid.At(0, 0) + c.bytes.size()), c.bytes);
    if (c.depth == 16) continue;
    Image back(1, 1, 32);
    ASSERT_EQ(fx.BucketBlit(&back.bucket, nullptr, &mid.bucket, nullptr, 1, 0), 1);
    EXPECT_EQ(back.Word(0, 0), c.back);
  }
}

TEST(PB_PixelFX, SixteenBitLayoutsRoundTripFullFields) {
  const int32_t formats[] = {0, kPB_Format655, kPB_Format556, kPB_Format565};
  for (int32_t format : formats) {
    SCOPED_TRACE(format);
    Image src(1, 1, 32), mid(1, 1, 16), back(1, 1, 32);
    mid.bucket.pixelFormat = format;
    src.SetWord(0, 0, 0xFFFF00FFu);
    CPB_PixelFX fx;
    fx.BucketBlit(&mid.bucket, nullptr, &src.bucket, nullptr, 0, 0);
    fx.BucketBlit(&back.bucket, nullptr, &mid.bucket, nullptr, 0, 0);
    EXPECT_EQ(back.Word(0, 0), 0xFFFF00FFu);
  }
}

TEST(PB_PixelFX, ScalesWhenAskedAndClipsOtherwise) {
  Image src(2, 2, 32);
  src.SetWord(0, 0, 1);
  src.SetWord(1, 0, 2);
  src.SetWord(0, 1, 3);
  src.SetWord(1, 1, 4);
  Image big(4, 4, 32);
  CPB_PixelFX fx;
  EXPECT_EQ(fx.BucketBlit(&big.bucket, nullptr, &src.bucket, nullptr, 1, 0), 1);
  const uint32_t scaled[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(big.Word(x, y), scaled[y][x]) << x << "," << y;

  Image unscaled(4, 4, 32);
  fx.BucketBlit(&unscaled.bucket, nullptr, &src.bucket, nullptr, 0, 0);
  EXPECT_EQ(unscaled.Word(1, 1), 4u);
  EXPECT_EQ(unscaled.Word(2, 2), 0u);

  // 4x4 down to 2x2 samples pixel centres; a destination rectangle past the edge is clipped.
  Image small(2, 2, 32);
  CPB_Rect to{1, 1, 3, 3};
  fx.BucketBlit(&small.bucket, &to, &big.bucket, nullptr, 1, 0);
  EXPECT_EQ(small.Word(0, 0), 0u);
  EXPECT_EQ(small.Word(1, 1), 1u);
  EXPECT_EQ(small.Word(1, 0), 0u);
}

TEST(PB_PixelFX, SourceRectangleSelectsThePart) {
  Image src(3, 1, 8);
  src.At(0, 0)[0] = 10;
  src.At(1, 0)[0] = 20;
  src.At(2, 0)[0] = 30;
  Image dst(1, 1, 8);
  CPB_Rect from{2, 0, 3, 1};
  CPB_PixelFX fx;
  fx.BucketBlit(&dst.bucket, nullptr, &src.bucket, &from, 1, 0);
  EXPECT_EQ(dst.At(0, 0)[0], 30);
}

unsigned AddBytes(unsigned s, unsigned d) { return s + d; }

TEST(PB_PixelFX, CombineGetsSourceThenDestination) {
  Image src(1, 1, 32), dst(1, 1, 32);
  src.SetWord(0, 0, 0x00000100u);
  dst.SetWord(0, 0, 0x00000002u);
  CPB_PixelFX fx;
  EXPECT_EQ(fx.GetChopProc(), nullptr);
  fx.SetChopProc(&AddBytes);
  fx.BucketBlit(&dst.bucket, nullptr, &src.bucket, nullptr, 1, 0);
  EXPECT_EQ(dst.Word(0, 0), 0x00000102u);
}

}  // namespace
