#include "lib_quro/xgraphics.h"

#include <gtest/gtest.h>

#include <vector>

#include "rv_base/rv_baseimage.h"

namespace {

// Reaches the queue the external raster fills, so a test can queue segments as it would.
class QueueingGraphics : public XGraphics {
public:
    void Queue(const std::vector<std::vector<RV_Vector2>>& segments)
    {
        fQueueing = true;
        fQueueCapacity = static_cast<int>(segments.size());
        fQueue.reset(new RV_queuedSegment[segments.size()]);
        fQueueCount = 0;
        for (const auto& s : segments) {
            RV_queuedSegment& record = fQueue[fQueueCount++];
            record = RV_queuedSegment{};
            for (int k = 0; k < 4; k++)
                record.points[k] = s[k];
        }
    }
    const RV_queuedSegment& Record(int i) const { return fQueue[i]; }
    int QueueCount() const { return fQueueCount; }
    bool Queueing() const { return fQueueing; }
    int HalfWidth() const { return fHalfWidth; }
    int HalfHeight() const { return fHalfHeight; }
};

TEST(XGraphicsTest, AttachRecordsHalfTheTargetSize)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(21, 10, 32), 0);
    QueueingGraphics g;
    EXPECT_EQ(g.AttachToImage(image), 0);
    EXPECT_EQ(g.HalfWidth(), 10);
    EXPECT_EQ(g.HalfHeight(), 5);
    EXPECT_EQ(g.AttachToImage(nullptr), -3);
}

// The four arcs of a circle queued left-top, top-right, left-bottom, bottom-right are replayed as one
// outline: left-top, top-right, right-bottom, bottom-left.
TEST(XGraphicsTest, EndShapeChainsTheQueuedOutline)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(20, 20, 32), 0);
    RV_ImageOps::Clear(image, rgb_color{0, 0, 0, 0});
    QueueingGraphics g;
    ASSERT_EQ(g.AttachToImage(image), 0);
    g.EnableExternalRaster(true);
    g.BeginDraw();
    g.SetColor(255, 0, 0, 255);
    g.BeginShape();

    const RV_Vector2 left(2, 10), top(10, 2), right(18, 10), bottom(10, 18);
    auto arc = [](RV_Vector2 a, RV_Vector2 b) {
        return std::vector<RV_Vector2>{a, a + (b - a) * 0.333f, a + (b - a) * 0.667f, b};
    };
    g.Queue({arc(left, top), arc(top, right), arc(left, bottom), arc(bottom, right)});
    g.EndShape();

    EXPECT_EQ(g.QueueCount(), 0);
    EXPECT_FALSE(g.Queueing());
    const RV_Vector2 order[4][2] = {{left, top}, {top, right}, {right, bottom}, {bottom, left}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.Record(i).points[0].x, order[i][0].x);
        EXPECT_EQ(g.Record(i).points[0].y, order[i][0].y);
        EXPECT_EQ(g.Record(i).points[3].x, order[i][1].x);
        EXPECT_EQ(g.Record(i).points[3].y, order[i][1].y);
    }
    // The replayed outline was filled.
    EXPECT_EQ(image.PixelPtr(10, 10)[1], 255);
    EXPECT_EQ(image.PixelPtr(0, 0)[1], 0);
}

}  // namespace
