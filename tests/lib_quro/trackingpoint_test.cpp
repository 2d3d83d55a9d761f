// Tracking points: the block difference, single tracking steps on images drawn here, the record,
// the image layer's point list and section, and tracking along a movie made by ffmpeg.
#include "lib_quro/trackingpoint.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memstream.h"
#include "rv_movieio/rv_movieio.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/image_test_util.h"
#include "tests/lib_quro/layer_text_util.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trackingpoint_test {

using imagetest::Argb;

namespace {

// Large enough that a point in the middle, (48, 32), can search 16 pixels and compare 8 more
// around it without touching an edge.
constexpr int kW = 96;
constexpr int kH = 64;

// Black with a 5 x 5 white dot centred on (cx, cy) and a faint ramp, so blocks away from the dot
// differ too.
void DrawDot(RV_BaseImage& image, int cx, int cy)
{
    ASSERT_EQ(image.Initialize(kW, kH, 32), 0);
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            // A distance of up to 2 on both sides makes 5 pixels. The ramp steps by one every 4
            // pixels, so at (95, 63) it has reached just 23 and 15.
            const bool dot = std::abs(x - cx) <= 2 && std::abs(y - cy) <= 2;
            *reinterpret_cast<uint32_t*>(image.PixelPtr(x, y)) =
                dot ? Argb(255, 255, 255, 255) : Argb(255, x / 4, y / 4, 0);
        }
    }
}

// A point placed at (x, y) at frame 1, tracking from there.
void Place(TrackingPoint& point, int x, int y, const RV_BaseImage& image)
{
    point.fAnimPos.SetValue(1, RV_Vector2(float(x), float(y)));
    point.BeginTracking(1, image.Image());
}

// Tracks frame by frame through dot positions (the first is where the point starts).
void Follow(TrackingPoint& point, const std::vector<int>& xs, int y)
{
    // The dot at xs[i] belongs to frame i + 1: {20, 23, 39} puts it at 20 in frame 1, 23 in frame
    // 2 and 39 in frame 3.
    RV_BaseImage previous, current;
    DrawDot(previous, xs[0], y);
    Place(point, xs[0], y, previous);
    for (size_t i = 1; i < xs.size(); i++) {
        DrawDot(current, xs[i], y);
        point.TrackPoint(int(i) + 1, current.Image(), previous.Image());
        // The frame just tracked becomes the previous one, so that the next step again compares
        // neighbouring frames.
        DrawDot(previous, xs[i], y);
    }
}

}  // namespace

TEST(TrackingPoint, NewPointHasItsDefaults)
{
    TrackingPoint point(7);
    EXPECT_EQ(point.StartFrame(), 7);
    EXPECT_EQ(point.fCompareRadius, 8);
    EXPECT_EQ(point.fSearchRadius, 16);
    // One million frames past the start frame 7, in effect open-ended while no movie sets the end.
    EXPECT_EQ(point.fLastFrame, 1000007);
    EXPECT_FALSE(point.fSelected);
    EXPECT_TRUE(point.fAnimPos.HasKey(7));
    EXPECT_FALSE(point.WillTrackFrame(8));
    // Quotes are taken out of a name, which the saved record puts between quotes.
    point.SetName("a \"b\"");
    EXPECT_STREQ(point.Name(), "a b");
}

TEST(TrackingPoint, DiffImagesIsTheMeanDifferenceOverPairsInsideBothImages)
{
    RV_BaseImage a, b;
    ASSERT_EQ(a.Initialize(10, 10, 32), 0);
    ASSERT_EQ(b.Initialize(10, 10, 32), 0);
    RV_ImageOps::Clear(a.Image(), rgb_color{100, 100, 100, 255});
    RV_ImageOps::Clear(b.Image(), rgb_color{112, 100, 91, 0});  // alpha is not compared
    std::vector<float> ones(TrackingPoint::kWeightCount, 1.0f);
    // Pixels are paired by their place within the two rectangles, and a pair counts if both images
    // have it. In "partly outside" the first rectangle loses its part left of and above 0, yet the
    // mean stays 7 because both images are of one colour. With no pair left the result is 20, not
    // the 0 that identical blocks get.
    struct Row {
        const char* name;
        RV_Rect ra, rb;
        float expected;
    } rows[] = {
        {"inside", RV_Rect(1, 1, 5, 5), RV_Rect(2, 2, 6, 6), 7.0f},  // (12 + 0 + 9) / 3
        {"partly outside", RV_Rect(-3, -3, 1, 1), RV_Rect(0, 0, 4, 4), 7.0f},
        {"outside both", RV_Rect(20, 20, 24, 24), RV_Rect(-9, -9, -5, -5), 20.0f},
        {"empty", RV_Rect(3, 3, 5, 2), RV_Rect(3, 3, 5, 2), 20.0f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(TrackingPoint::DiffImages(a.Image(), row.ra, b.Image(), row.rb, ones.data()),
                        row.expected)
            << row.name;
    EXPECT_FLOAT_EQ(TrackingPoint::DiffImages(a.Image(), RV_Rect(0, 0, 9, 9), a.Image(), RV_Rect(0, 0, 9, 9),
                                              ones.data()),
                    0.0f);
}

TEST(TrackingPoint, SearchCoversMinusRadiusToRadiusMinusOne)
{
    // With the default radius of 16 the offsets tried run from -16 to 15, so a dot moved by 16 to
    // the right or down is missed by one pixel.
    struct Row {
        int dx, dy;
        bool exact;
    } rows[] = {{15, 0, true}, {-16, 0, true}, {0, -16, true}, {0, 15, true}, {16, 0, false}, {0, 16, false}};
    for (const Row& row : rows) {
        RV_BaseImage previous, current;
        DrawDot(previous, 48, 32);
        DrawDot(current, 48 + row.dx, 32 + row.dy);
        TrackingPoint point(1);
        Place(point, 48, 32, previous);
        point.TrackPoint(2, current.Image(), previous.Image());
        const RV_Point p = point.CurrentPosition();
        // For the rows out of reach this asks just that the dot's place is not reported; where the
        // point ends up instead is left open.
        EXPECT_EQ(p.x == 48 + row.dx && p.y == 32 + row.dy, row.exact) << row.dx << "," << row.dy;
        if (row.exact) {
            EXPECT_TRUE(point.fAnimPos.HasKey(2));
        }
    }
}

TEST(TrackingPoint, TiesKeepThePointWhereItWas)
{
    // In one flat colour the blocks compared are alike, so the picture gives no reason to move.
    // Zero motion has to win such a tie, or a point would drift across even areas.
    RV_BaseImage flat;
    ASSERT_EQ(flat.Initialize(kW, kH, 32), 0);
    RV_ImageOps::Clear(flat.Image(), rgb_color{50, 60, 70, 255});
    TrackingPoint point(1);
    Place(point, 30, 20, flat);
    point.TrackPoint(2, flat.Image(), flat.Image());
    EXPECT_EQ(point.CurrentPosition().x, 30);
    EXPECT_EQ(point.CurrentPosition().y, 20);
    EXPECT_FALSE(point.IsLost());
}

TEST(TrackingPoint, ImplausibleJumpsLoseThePoint)
{
    // The positions give the motion into frame 2 and then the one into frame 3: {40, 48, 36} is 8
    // to the right, then 12 back. After a motion of 3, a jump of 16 loses the point and one of 15
    // does not.
    struct Row {
        const char* name;
        std::vector<int> xs;
        bool lost;
    } rows[] = {
        {"motion 3, jump 16", {20, 23, 39}, true},
        {"motion 3, jump 15", {20, 23, 38}, false},
        {"motion 8, back 12", {40, 48, 36}, true},
        {"motion 8, back 9", {40, 48, 39}, false},
    };
    for (const Row& row : rows) {
        TrackingPoint point(1);
        // Wider than the default 16, so that a jump of 16 is still found. The loss then comes from
        // judging the motion, not from the dot being out of reach.
        point.fSearchRadius = 20;
        Follow(point, row.xs, 32);
        EXPECT_EQ(point.IsLost(), row.lost) << row.name;
        // A lost point keeps its last position and writes no key.
        EXPECT_EQ(point.CurrentPosition().x, row.lost ? row.xs[1] : row.xs[2]) << row.name;
        EXPECT_EQ(point.fAnimPos.HasKey(3), !row.lost) << row.name;
        EXPECT_EQ(point.WillTrackFrame(4), !row.lost) << row.name;
    }
}

TEST(TrackingPoint, UserKeysBetweenTrackedKeysAreRespected)
{
    TrackingPoint point(1);
    RV_BaseImage previous, current;
    DrawDot(previous, 40, 30);
    Place(point, 40, 30, previous);
    DrawDot(current, 43, 30);
    point.TrackPoint(2, current.Image(), previous.Image());
    ASSERT_EQ(point.CurrentPosition().x, 43);
    // The user keys frame 4 elsewhere: frame 3 lies between two keys and takes the channel's value.
    point.fAnimPos.SetValue(4, RV_Vector2(60.7f, 30.0f));
    // Read before frame 3 is tracked, so that the expected value comes from the keys around it
    // alone.
    const RV_Vector2 between = point.fAnimPos.GetValue(3);
    DrawDot(previous, 43, 30);
    DrawDot(current, 46, 30);
    point.TrackPoint(3, current.Image(), previous.Image());
    EXPECT_EQ(point.CurrentPosition().x, int(between.x));
    // The score is 0 because the position was taken from the channel, not found by comparing
    // blocks; the images show the dot at 46.
    EXPECT_FLOAT_EQ(point.LastScore(), 0.0f);
    point.TrackPoint(4, current.Image(), previous.Image());
    // The position is in whole pixels, so 60.7 is cut to 60, while the user's key keeps its
    // fraction.
    EXPECT_EQ(point.CurrentPosition().x, 60);
    EXPECT_FLOAT_EQ(point.fAnimPos.GetValue(4).x, 60.7f);
    // Tracking goes on from the keyed place with the dot drawn there.
    DrawDot(previous, 60, 30);
    DrawDot(current, 62, 30);
    // Frame 5 has no key on or after it, so the images count again and the dot's move by 2 is
    // followed.
    point.TrackPoint(5, current.Image(), previous.Image());
    EXPECT_EQ(point.CurrentPosition().x, 62);
}

TEST(TrackingPoint, LeavingTheImageKeysTheMotionAThousandFramesOn)
{
    TrackingPoint point(1);
    RV_BaseImage image;
    DrawDot(image, 5, 30);
    Place(point, 5, 30, image);
    // A key beyond the left edge forces the case: at frame 2 the point is at x = -2 whatever the
    // images show.
    point.fAnimPos.SetValue(2, RV_Vector2(-2.0f, 30.0f));
    // Four frames before frame 2. Read before TrackPoint adds its far key, so that the expectation
    // rests on the channel as the call finds it.
    const RV_Vector2 earlier = point.fAnimPos.GetValue(-2);
    point.TrackPoint(2, image.Image(), image.Image());
    EXPECT_TRUE(point.IsLost());
    ASSERT_TRUE(point.fAnimPos.HasKey(1002));
    // The motion over four frames is carried on for 1000 frames, so 250 times as far, and lands at
    // frame 2 + 1000 = 1002.
    const RV_Vector2 expected = RV_Vector2(-2.0f, 30.0f) + (RV_Vector2(-2.0f, 30.0f) - earlier) * 250.0f;
    EXPECT_FLOAT_EQ(point.fAnimPos.GetValue(1002).x, expected.x);
    EXPECT_FALSE(point.WillTrackFrame(3));
}

TEST(TrackingPoint, SkippedFramesTrackNothing)
{
    RV_BaseImage previous, current;
    DrawDot(previous, 40, 30);
    DrawDot(current, 44, 30);
    TrackingPoint point(1);
    Place(point, 40, 30, previous);
    // Frame 2 was not tracked, so the call for frame 3 does not follow on from the last tracked
    // frame and changes neither position nor keys.
    point.TrackPoint(3, current.Image(), previous.Image());
    EXPECT_EQ(point.CurrentPosition().x, 40);
    EXPECT_FALSE(point.fAnimPos.HasKey(3));
    EXPECT_EQ(point.LastTrackedFrame(), 1);
}

TEST(TrackingPoint, RestartingDeletesTheEarlierRunUpToTheNextStart)
{
    TrackingPoint point(1);
    Follow(point, {20, 23, 26, 29}, 32);
    ASSERT_TRUE(point.fAnimPos.HasKey(4));
    point.fAnimPos.SetValue(8, RV_Vector2(1, 1));
    point.fAnimPos.SetKeyInterp(8, 0, -1, -1);  // a later tracking start
    point.fAnimPos.SetValue(9, RV_Vector2(2, 2));
    // Starting over at frame 2 removes the keys at 3 and 4 left by the first run but stops at the
    // start marked on frame 8, so the later run keeps both its keys. The call is made without an
    // image here.
    point.BeginTracking(2, nullptr);
    EXPECT_TRUE(point.fAnimPos.HasKey(2));
    EXPECT_FALSE(point.fAnimPos.HasKey(3));
    EXPECT_FALSE(point.fAnimPos.HasKey(4));
    EXPECT_TRUE(point.fAnimPos.HasKey(8));
    EXPECT_TRUE(point.fAnimPos.HasKey(9));
    EXPECT_TRUE(point.WillTrackFrame(3));
}

TEST(TrackingPoint, RecordRoundTripsWithTheCompareRadiusTwice)
{
    TrackingPoint point(1);
    point.SetName("Eye");
    point.fCompareRadius = 5;
    point.fSelected = true;
    Follow(point, {20, 23, 26}, 32);
    RV_MemStream out;
    out.OpenWrite();
    point.Save(&out);
    const std::string text(out.RawData(), size_t(out.FileSize()));
    // A search with rfind from position 0 can match at the start alone, so this tests the first
    // line of the record. The compare radius 5 stands after the name and again between the two
    // flags; 20 32 is where Follow placed the point and 26 32 where it ended.
    EXPECT_EQ(text.rfind("\"Eye\" 5 16 1000001 true 5 true 3 1 3 20 32 26 32 26 32\n", 0), 0u) << text;

    TrackingPoint copy(0);
    RV_MemStream in;
    in.OpenRead(text.data(), int(text.size()));
    in.SetVersion(gProjFileVersion);
    ASSERT_TRUE(copy.Load(&in));
    EXPECT_STREQ(copy.Name(), "Eye");
    EXPECT_EQ(copy.fCompareRadius, 5);
    EXPECT_TRUE(copy.fSelected);
    EXPECT_EQ(copy.StartFrame(), 1);
    EXPECT_EQ(copy.CurrentPosition().x, 26);
    EXPECT_TRUE(copy.WillTrackFrame(4));
    EXPECT_EQ(copy.fAnimPos.CountKeys(), point.fAnimPos.CountKeys());
    EXPECT_FLOAT_EQ(copy.fAnimPos.GetValue(3).x, 26.0f);

    // A missing field fails; radii outside what tracking supports are held in range.
    const std::string cut = "\"Eye\" 5 16 1000001 true 5 true 3 1 3 20 32 26 32\n";
    RV_MemStream bad;
    bad.OpenRead(cut.data(), int(cut.size()));
    EXPECT_FALSE(TrackingPoint(0).Load(&bad));
    // The radii can be assigned freely, here 4000 and -3; the limits show in what the two
    // accessors return.
    TrackingPoint wide(0);
    wide.fCompareRadius = 4000;
    wide.fSearchRadius = -3;
    EXPECT_EQ(wide.CompareRadius(), TrackingPoint::kMaxCompareRadius);
    EXPECT_EQ(wide.SearchRadius(), 0);
}

// ---------------------------------------------------------------------------------------------------
// On the image layer
// ---------------------------------------------------------------------------------------------------

class ImageLayerTrackingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RV_ImageIo::InitImageLoader(); }
    void SetUp() override
    {
        ASSERT_TRUE(fFolder.Made());
        fDoc.SetShape(kW, kH);
        fDoc.SetFps(24.0f);
        fLayer = new ImageLayer();
        fDoc.AddLayer(fLayer);
    }
    std::string File(const std::string& name) const { return fFolder.Path() + "/" + name; }
    void LoadStill()
    {
        ASSERT_TRUE(
            imagetest::WritePng(File("still.png"), kW, kH, [](int x, int) { return Argb(255, x, 0, 0); }));
        ASSERT_EQ(fLayer->SetSourceImage(File("still.png").c_str()), 0);
    }

    TempFolder fFolder{"tracking"};
    QuroDoc fDoc;
    ImageLayer* fLayer = nullptr;
};

TEST_F(ImageLayerTrackingTest, AddingNeedsAnImage)
{
    EXPECT_EQ(fLayer->AddTrackingPoint(RV_Vector2(3, 4), 1), nullptr);
    EXPECT_EQ(fLayer->CountTrackingPoints(), 0);
    EXPECT_EQ(fLayer->GetTrackingPoint(0), nullptr);
    LoadStill();
    // The frame given to AddTrackingPoint is not yet a layer frame: with an offset of 5, frame 1
    // becomes layer frame 6, where the start and its key are. Frame 0 has a key as well.
    fLayer->SetTimingOffset(5);
    TrackingPoint* point = fLayer->AddTrackingPoint(RV_Vector2(3, 4), 1);
    ASSERT_NE(point, nullptr);
    EXPECT_STREQ(point->Name(), "TrackPoint 1");
    EXPECT_EQ(point->StartFrame(), 6);
    EXPECT_TRUE(point->fAnimPos.HasKey(6));
    EXPECT_TRUE(point->fAnimPos.HasKey(0));
    EXPECT_FLOAT_EQ(point->fAnimPos.GetValue(6).y, 4.0f);
    EXPECT_TRUE(point->WillTrackFrame(7));
    EXPECT_EQ(fLayer->GetTrackingPoint(0), point);
    EXPECT_EQ(fLayer->GetTrackingPoint(1), nullptr);
}

TEST_F(ImageLayerTrackingTest, ListGrowsAndDeletesTheSelectedInOrder)
{
    LoadStill();
    EXPECT_EQ(fLayer->TrackingPointCapacity(), 2);
    // Five points take the capacity from 2 to 8, which fits doubling from 2 to 4 to 8.
    for (int i = 0; i < 5; i++)
        fLayer->AddTrackingPoint(RV_Vector2(float(i), 1), 1);
    EXPECT_EQ(fLayer->TrackingPointCapacity(), 8);
    fLayer->ExpandTrackingPointList(3);  // never below the points held
    EXPECT_EQ(fLayer->TrackingPointCapacity(), 5);
    // Names count from 1, so indices 1 and 3 are TrackPoint 2 and TrackPoint 4, the two names gone
    // after the deletion.
    fLayer->GetTrackingPoint(1)->fSelected = true;
    fLayer->GetTrackingPoint(3)->fSelected = true;
    QuroLayerChannel selected;
    // Channel 1 runs over the selected points and channel 0 over the whole list, so subchannel 1
    // of channel 1 is the second selected point, at index 3. A subchannel past the list gives
    // null.
    fLayer->GetChannelInfo(1, &selected);
    EXPECT_EQ(selected.subChannelCount, 2);
    EXPECT_EQ(fLayer->Channel(1, 1, nullptr), &fLayer->GetTrackingPoint(3)->fAnimPos);
    EXPECT_EQ(fLayer->Channel(0, 4, nullptr), &fLayer->GetTrackingPoint(4)->fAnimPos);
    EXPECT_EQ(fLayer->Channel(0, 5, nullptr), nullptr);
    fLayer->DeleteSelectedTrackingPoints();
    ASSERT_EQ(fLayer->CountTrackingPoints(), 3);
    const char* names[] = {"TrackPoint 1", "TrackPoint 3", "TrackPoint 5"};
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(fLayer->GetTrackingPoint(i)->Name(), names[i]);
}

TEST_F(ImageLayerTrackingTest, SectionKeepsThePoints)
{
    LoadStill();
    fLayer->AddTrackingPoint(RV_Vector2(10, 11), 1)->SetName("Nose");
    fLayer->AddTrackingPoint(RV_Vector2(20, 21), 1)->fSearchRadius = 9;
    const std::string text = layertext::SaveLayer(*fLayer);
    EXPECT_NE(text.find("num_tracking_points 2\n"), std::string::npos) << text;
    ImageLayer copy;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(copy, text, &error)) << error;
    ASSERT_EQ(copy.CountTrackingPoints(), 2);
    EXPECT_EQ(copy.TrackingPointCapacity(), 2);
    EXPECT_STREQ(copy.GetTrackingPoint(0)->Name(), "Nose");
    EXPECT_EQ(copy.GetTrackingPoint(1)->fSearchRadius, 9);
    EXPECT_FLOAT_EQ(copy.GetTrackingPoint(1)->fAnimPos.GetValue(1).x, 20.0f);

    // A negative count and 65537, one more than 2 to the power of 16, make loading fail.
    const char* bad[] = {"{\nnum_tracking_points -1\n}\n", "{\nnum_tracking_points 65537\n}\n"};
    for (const char* section : bad) {
        ImageLayer layer;
        EXPECT_FALSE(layertext::LoadLayer(layer, section, &error)) << section;
        EXPECT_NE(error.find("In code file lib_quro/imagelayer, line 541."), std::string::npos) << error;
    }
    // The count is fine here, but the record breaks off after three fields, so the failure comes
    // from the point itself.
    ImageLayer layer;
    EXPECT_FALSE(layertext::LoadLayer(layer, "{\nnum_tracking_points 1\n\"a\" 8 16\n}\n", &error));
    EXPECT_NE(error.find("In code file lib_quro/imagelayer, line ."), std::string::npos) << error;
}

TEST_F(ImageLayerTrackingTest, PointFollowsADotInAMovieFromFfmpeg)
{
    // Reading the movie needs the movie library and making it needs ffmpeg; if either is missing
    // the test is skipped, not failed.
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "the movie library cannot read movies in this run";
    if (!testtools::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int kFrames = 20;
    // Pictures count from 0: the dot goes from x = 12 to 12 + 3 * 19 = 69 and stays inside the
    // image, and its 3 pixels per frame are well within the search radius.
    auto dotX = [](int frame) { return 12 + 3 * frame; };
    for (int i = 0; i < kFrames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%02d.png", i);
        const int cx = dotX(i);
        ASSERT_TRUE(imagetest::WritePng(File(name), kW, kH, [&](int x, int y) {
            const bool dot = std::abs(x - cx) <= 2 && std::abs(y - 30) <= 2;
            return dot ? Argb(255, 255, 255, 255) : Argb(255, 20 + x, 40 + y, 60);
        }));
    }
    const std::string movie = File("dot.mov");
    // qtrle is a lossless run-length codec, so the dot keeps its sharp edges in the movie.
    const testtools::ToolResult made =
        testtools::RunTool({"ffmpeg", "-v", "error", "-y", "-framerate", "24", "-i", File("frame%02d.png"),
                            "-c:v", "qtrle", movie},
                           60);
    ASSERT_EQ(made.status, 0) << made.out;

    ASSERT_EQ(fLayer->SetSourceImage(movie.c_str()), 0);
    ASSERT_TRUE(fLayer->MovieOpen());
    fDoc.SetCurFrame(1);
    TrackingPoint* point = fLayer->AddTrackingPoint(RV_Vector2(float(dotX(0)), 30.0f), 1);
    ASSERT_NE(point, nullptr);
    // With a movie as source the end is its last frame, not a million frames after the start.
    EXPECT_EQ(point->fLastFrame, kFrames);
    // Moving the document is what drives the tracking. It goes frame by frame, because a step over
    // a skipped frame would track nothing.
    for (int f = 2; f <= kFrames; f++)
        fDoc.SetCurFrame(f);
    for (int f = 2; f <= kFrames; f++) {
        ASSERT_TRUE(point->fAnimPos.HasKey(f)) << f;
        const RV_Vector2 p = point->fAnimPos.GetValue(f);
        // Frame f shows picture f - 1, so frame 20 is expected at dotX(19) = 69.
        EXPECT_NEAR(p.x, dotX(f - 1), 1.0f) << f;
        EXPECT_NEAR(p.y, 30.0f, 1.0f) << f;
    }
    EXPECT_FALSE(point->IsLost());
    // The channel is at the layer's frame.
    EXPECT_NEAR(point->fAnimPos.value.x, dotX(kFrames - 1), 1.0f);
}

TEST_F(ImageLayerTrackingTest, OverlayMarksThePointsAliveAtTheFrame)
{
    LoadStill();
    fLayer->ShowConstructionCurves(true);
    // The quality flags are global, so the old value is put back before the final checks to keep
    // the change out of later tests.
    const int savedQuality = QuroGlobals::QualityFlags;
    QuroGlobals::QualityFlags |= QuroLayer::QUALITY_PATHS;
    RV_BaseImage canvas;
    ASSERT_EQ(canvas.Initialize(kW, kH, 32), 0);
    // The count of pixels the overlay pass changes on a white canvas.
    auto overlay = [&] {
        XGraphics g;
        rendertest::BeginEditingDraw(g, canvas);
        QuroLayerDrawMode mode;
        mode.fType = kDrawOverlay;
        QuroDrawStatus status;
        fLayer->DrawMe(&fDoc, &g, canvas.Image(), &mode, fLayer, &status, nullptr);
        g.EndDraw();
        int changed = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                changed += imagetest::PixelAt(canvas.Image(), x, y) != Argb(255, 255, 255, 255);
        return changed;
    };
    // The overlay may draw more than tracking points, so the count without a point is the base for
    // the two later ones.
    const int without = overlay();
    TrackingPoint* point = fLayer->AddTrackingPoint(RV_Vector2(48.0f, 32.0f), 1);
    ASSERT_NE(point, nullptr);
    fDoc.SetCurFrame(1);
    const int with = overlay();
    // The marker's cross runs through the point: the image's centre here.
    EXPECT_NE(imagetest::PixelAt(canvas.Image(), 48, 32 - 10), Argb(255, 255, 255, 255));
    // A point whose last frame has passed is not marked.
    point->fLastFrame = 0;
    const int ended = overlay();
    QuroGlobals::QualityFlags = savedQuality;
    // The margin of 100 pixels asks for a marker of some size, not a few changed pixels, while an
    // ended point must bring the count back exactly.
    EXPECT_GT(with, without + 100);
    EXPECT_EQ(ended, without);
}

}  // namespace trackingpoint_test
