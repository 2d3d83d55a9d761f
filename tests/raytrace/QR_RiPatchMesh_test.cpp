/*
 * Drives the patch mesh requests with small point grids and inspects the objects they leave in the
 * world's list. Each test builds its own orthographic world, sends control points through Request
 * or a direct call, checks the return value and gathers the unculled objects with Live. The
 * returns expected here are 0 for a completed mesh, 1 while a motion block still waits for a
 * sample, and 3 for a rejected mesh.
 */
#include "raytrace/QR_RiPatchMesh.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

char kBicubic[] = "bicubic";
char kBilinear[] = "bilinear";
char kNonPeriodic[] = "nonperiodic";
char kPeriodic[] = "periodic";
char kP[] = "P";
char kPRef[] = "PRef";

qrtest::OwnedWorld RequestWorld()
{
    return qrtest::Owned(qrtest::OrthographicWorld());
}

// nu x nv points at (i, j, 1 + k).
std::vector<float> Points(int nu, int nv, float k = 0)
{
    // The u index runs fastest, so point (i, j) starts at float 3 * (j * nu + i): in a 4 x 4 mesh,
    // point (1, 1) is number 5 and fills floats 15 to 17.
    std::vector<float> p;
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            p.insert(p.end(), {static_cast<float>(i), static_cast<float>(j), 1 + k});
        }
    }
    return p;
}

// Passing the list's count from before a request as from limits the result to what that request
// added. Culled entries are skipped, so a size of 1 does not mean that the list grew by one.
std::vector<QR_Object*> Live(QR_World* w, int32_t from)
{
    std::vector<QR_Object*> live;
    for (int32_t i = from; i < w->objects->count; ++i) {
        QR_Object* o = w->objects->array.At(i);
        if ((o->flags & QR_OBJECT_CULLED) == 0) {
            live.push_back(o);
        }
    }
    return live;
}

int Request(QR_World* w, char* type, int nu, int nv, std::vector<float>& p, char* wrap = kNonPeriodic)
{
    char* tokens[] = {kP};
    void* values[] = {p.data()};
    return QR_RiPatchMeshV(w, type, nu, wrap, nv, wrap, 1, tokens, values);
}

TEST(QR_RiPatchMesh, ABicubicMeshBecomesPieces)
{
    auto world = RequestWorld();
    QR_World* w = world.get();
    std::vector<float> p = Points(4, 4);
    // Starting from 7 shows that the whole request takes a single id: the object carries 7 and the
    // counter moves on to 8.
    w->nextObjectId = 7;
    ASSERT_EQ(Request(w, kBicubic, 4, 4, p), 0);
    EXPECT_EQ(w->motionObjectSample, 0);
    EXPECT_EQ(w->nextObjectId, 8);
    const std::vector<QR_Object*> live = Live(w, 0);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_NE(live[0]->flags & QR_OBJECT_IS_PIECE, 0u);
    EXPECT_EQ(live[0]->objectId, 7);
    EXPECT_EQ(live[0]->grids[0].uSize, 4);

    // Periodic wrap modes build the same object.
    const int32_t before = w->objects->count;
    ASSERT_EQ(Request(w, kBicubic, 4, 4, p, kPeriodic), 0);
    const std::vector<QR_Object*> again = Live(w, before);
    ASSERT_EQ(again.size(), 1u);
    for (int v = 0; v < 16; ++v) {
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(again[0]->grids[0].cv[v].P[axis], live[0]->grids[0].cv[v].P[axis]);
        }
    }
}

TEST(QR_RiPatchMesh, ABilinearMeshKeepsPRef)
{
    auto world = RequestWorld();
    QR_World* w = world.get();
    std::vector<float> p = Points(2, 2), ref = Points(2, 2, 5);
    char* tokens[] = {kP, kPRef};
    void* values[] = {p.data(), ref.data()};
    ASSERT_EQ(QR_RiPatchMeshV(w, kBilinear, 2, kNonPeriodic, 2, kNonPeriodic, 2, tokens, values), 0);
    const std::vector<QR_Object*> live = Live(w, 0);
    ASSERT_EQ(live.size(), 1u);
    const QR_Grid& g = live[0]->grids[0];
    ASSERT_EQ(g.uSize, 4);
    ASSERT_EQ(g.vSize, 4);
    // The 2 x 2 points become a 4 x 4 grid, with x = 0 and x = 1 blended at 0.333 and 0.667. The
    // float comparison is tight enough to tell 0.333 from 1/3.
    EXPECT_FLOAT_EQ(g.cv[1].P[0], 0.333f);
    EXPECT_FLOAT_EQ(g.cv[2].P[0], 0.667f);
    // The bilinear conversion interpolates Pref as P.
    EXPECT_FLOAT_EQ(g.cv[15].Pref[2], 1);
}

TEST(QR_RiPatchMesh, MotionSamples)
{
    auto world = RequestWorld();
    QR_World* w = world.get();
    QR_RiMotionBegin(w, 2, 0.0f, 1.0f);
    std::vector<float> open = Points(4, 4), close = Points(4, 4, 1);
    ASSERT_EQ(Request(w, kBicubic, 4, 4, open), 1);
    EXPECT_EQ(w->motionObjectSample, 1);
    ASSERT_EQ(Request(w, kBicubic, 4, 4, close), 0);
    EXPECT_EQ(w->motionObjectSample, 0);
    QR_RiMotionEnd(w);
    std::vector<QR_Object*> live = Live(w, 0);
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(live[0]->motionSamples, 2);
    // The B-spline basis of 0.166 and 0.666 scales a flat mesh by their sum in each direction.
    const float scale = (0.166f + 0.666f + 0.166f) * (0.166f + 0.666f + 0.166f);
    // The two meshes lie at z = 1 and z = 2, so the expected gap is 0.998 * 0.998 = 0.996004,
    // which the tolerance separates clearly from 1.
    EXPECT_NEAR(live[0]->grids[1].cv[0].P[2] - live[0]->grids[0].cv[0].P[2], scale, 1e-5);

    // A moving transform outside a motion block: the second sample is a copy of the first.
    w->motionSampleCount = 1;
    // The sample count is set directly on the attributes, without a transform request, so one call
    // has to complete an object of two samples and return 0.
    w->attributes->array.At(0)->objectToWorld.samples = 2;
    const int32_t before = w->objects->count;
    ASSERT_EQ(Request(w, kBicubic, 4, 4, open), 0);
    live = Live(w, before);
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(live[0]->motionSamples, 2);
    // The pointers must differ while the values match: each sample has control points of its own.
    EXPECT_NE(live[0]->grids[1].cv, live[0]->grids[0].cv);
    EXPECT_EQ(live[0]->grids[1].cv[5].P[0], live[0]->grids[0].cv[5].P[0]);
}

TEST(QR_RiPatchMesh, RejectedMeshesAreNeverRendered)
{
    auto world = RequestWorld();
    QR_World* w = world.get();
    {
        qrtest::PrintCapture capture;
        EXPECT_EQ(QR_RiPatchMeshV(w, kBicubic, 4, kNonPeriodic, 4, kNonPeriodic, 0, nullptr, nullptr), 3);
        EXPECT_NE(capture.text().find("SEVERE ERROR: No P specified!\nThe process will now terminate.\n"),
                  std::string::npos);
        EXPECT_TRUE(w->fatalError);
    }
    w->fatalError = false;
    {
        // The variadic form with a null first value reaches the list form without parameters.
        qrtest::PrintCapture capture;
        EXPECT_EQ(QR_RiPatchMesh(w, kBicubic, 4, kNonPeriodic, 4, kNonPeriodic, kP, nullptr, nullptr), 3);
        EXPECT_NE(capture.text().find("No P specified!"), std::string::npos);
    }
    w->fatalError = false;
    // The bicubic rows fall below four points in u, then in v, the bilinear row below two, and the
    // last row has a negative count. P holds 16 points each time, so the rejection rests on nu and
    // nv alone.
    const struct {
        char* type;
        int nu, nv;
    } few[] = {{kBicubic, 3, 4}, {kBicubic, 4, 1}, {kBilinear, 1, 2}, {kBicubic, -5, 4}};
    for (const auto& c : few) {
        qrtest::PrintCapture capture;
        std::vector<float> p = Points(4, 4);
        EXPECT_EQ(Request(w, c.type, c.nu, c.nv, p), 3);
        EXPECT_NE(capture.text().find("ERROR: PatchMesh has too few control points"), std::string::npos);
    }
    EXPECT_TRUE(Live(w, 0).empty());

    // The variadic form with its pairs.
    std::vector<float> p = Points(4, 4);
    EXPECT_EQ(QR_RiPatchMesh(w, kBicubic, 4, kNonPeriodic, 4, kNonPeriodic, kP, p.data(), nullptr), 0);
    // The same world saw all the rejections above, so a count of one also shows that none of them
    // left a live object.
    EXPECT_EQ(Live(w, 0).size(), 1u);
}

}  // namespace
