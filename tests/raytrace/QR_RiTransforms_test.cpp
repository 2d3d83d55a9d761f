/*
 * Exercises the transform and motion-block requests on a bare world whose camera and screen
 * matrices start as identity, so expected numbers can be worked out by hand. Each request changes
 * the current attribute record, and the tests read the stored matrices directly or push points
 * through them, forward and inverse. Inside a motion block, the world's sample index selects which
 * of two matrices a request writes.
 */
#include "raytrace/QR_RiTransforms.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qr_ritransforms_test {

namespace {

using qrtest::PrintCapture;

// Both samples of the camera and screen transforms become identity, so a test that opens a
// two-sample block also starts from known matrices.
std::unique_ptr<QR_World> RootWorld()
{
    auto world = qrtest::NewWorld();
    QR_RiInitOptions(world.get(), 0);
    QR_RiInitAttributes(world.get());
    for (QR_Transform* t : {&world->worldToCamera, &world->worldToScreen}) {
        t->samples = 1;
        QR_matrix_build4x4IdentityMatrix(t->matrices[0]);
        QR_matrix_build4x4IdentityMatrix(t->matrices[1]);
    }
    return world;
}

// Ask again after a request that may copy the record: a reference kept from before would no longer
// name the current one.
QR_Attribute& Current(QR_World* world)
{
    return *QR_currentAttribute(world);
}

// A row-vector translation request matrix.
struct Request {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // The translation goes in the last row here but is stored in the last column: m[3][0] = 2
    // arrives as matrices[0][3] = 2.
    explicit Request(float tx, float ty = 0, float tz = 0)
    {
        m[3][0] = tx;
        m[3][1] = ty;
        m[3][2] = tz;
    }
};

// The point is taken by value because the multiply works in place. It applies the translation too:
// the origin can land at (2, 0, 10).
QR_point3 Apply(const float* m, QR_point3 p)
{
    QR_matrix_multPoint3x3(&p, m);
    return p;
}

void ExpectPoint(QR_point3 p, QR_point3 expected)
{
    EXPECT_NEAR(p.x, expected.x, 1e-5);
    EXPECT_NEAR(p.y, expected.y, 1e-5);
    EXPECT_NEAR(p.z, expected.z, 1e-5);
}

// The second transform replaces the first, so x ends at 2 and not at 1 + 2 = 3.
TEST(QR_RiTransforms, TransformsOutsideABlockReplaceSampleZero)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    QR_matrix_build4x4TranslationMatrix(0, 0, 10, w->worldToCamera.matrices[0]);
    Request first(1), second(2);
    QR_RiTransform(w, first.m);
    QR_RiTransform(w, second.m);
    const QR_Attribute& a = Current(w);
    EXPECT_EQ(a.objectToWorld.samples, 1);
    EXPECT_EQ(w->motionSampleIndex, 0);
    // Stored for column vectors: the translation in the last column.
    EXPECT_EQ(a.objectToWorld.matrices[0][3], 2);
    ExpectPoint(Apply(a.worldToObject.matrices[0], {2, 0, 0}), {0, 0, 0});
    ExpectPoint(Apply(a.objectToCamera.matrices[0], {0, 0, 0}), {2, 0, 10});
    ExpectPoint(Apply(a.cameraToObject.matrices[0], {2, 0, 10}), {0, 0, 0});
    // Screen space is reached through worldToScreen, still identity, so the camera's 10 does not
    // appear in z: (1 + 2, 1, 1).
    ExpectPoint(Apply(a.objectToScreen.matrices[0], {1, 1, 1}), {3, 1, 1});
}

// In a block of two, each transform request writes the sample at the index and then steps it: 0,
// 1, back to 0.
TEST(QR_RiTransforms, AMotionBlockHoldsTwoSamplesAndAConcatenationMovesBoth)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    QR_RiMotionBegin(w, 2, 0.0, 1.0);
    EXPECT_EQ(w->motionSampleCount, 2);
    EXPECT_EQ(w->worldToCamera.samples, 2);
    Request open(1), close(5);
    QR_RiTransform(w, open.m);
    EXPECT_EQ(w->motionSampleIndex, 1);
    QR_RiTranslate(w, 1, 2, 3);  // sample 1: not counted
    EXPECT_EQ(w->translationSum.x, 0);
    EXPECT_EQ(w->motionSampleIndex, 0);
    QR_RiMotionEnd(w);
    EXPECT_EQ(w->motionSampleCount, 1);
    QR_Attribute& a = Current(w);
    EXPECT_EQ(a.objectToWorld.samples, 2);
    // Sample 1 was copied when the block opened, before the first transform, so its x is 0 + 1 =
    // 1; a later copy would give 1 + 1 = 2.
    EXPECT_EQ(a.objectToWorld.matrices[0][3], 1);
    EXPECT_EQ(a.objectToWorld.matrices[1][3], 1);  // the copy of sample 0, then translated
    EXPECT_EQ(a.objectToWorld.matrices[1][7], 2);

    // A transform with two samples and a block of two, written in turn.
    QR_RiMotionBegin(w, 2, 0.0, 1.0);
    QR_RiTransform(w, open.m);
    QR_RiTransform(w, close.m);
    QR_RiMotionEnd(w);
    EXPECT_EQ(w->motionSampleIndex, 0);
    EXPECT_EQ(a.objectToWorld.matrices[0][3], 1);
    EXPECT_EQ(a.objectToWorld.matrices[1][3], 5);
    ExpectPoint(Apply(a.worldToObject.matrices[1], {5, 0, 0}), {0, 0, 0});

    Request shift(0, 10);
    // Outside a block the sample count is 1, yet both stored samples must move, or the object's
    // motion would change: y becomes 10 in each while x keeps 1 and 5.
    QR_RiConcatTransform(w, shift.m);
    EXPECT_EQ(a.objectToWorld.matrices[0][7], 10);
    EXPECT_EQ(a.objectToWorld.matrices[1][7], 10);
    EXPECT_EQ(a.objectToWorld.matrices[1][3], 5);
    ExpectPoint(Apply(a.screenToObject.matrices[1], {5, 10, 0}), {0, 0, 0});
}

TEST(QR_RiTransforms, OneSampleBlocksAndWrongBlocks)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    QR_Attribute& a = Current(w);
    // A marker in the unused second sample: a one-sample block must not copy sample 0 over it.
    a.objectToWorld.matrices[1][0] = 42;
    QR_RiMotionBegin(w, 1, 0.0);
    EXPECT_EQ(a.objectToWorld.samples, 1);
    EXPECT_EQ(w->cameraToScreen.samples, 1);
    EXPECT_EQ(a.objectToWorld.matrices[1][0], 42);
    QR_RiMotionEnd(w);

    PrintCapture print;
    // Three times are cut down to two samples, with a message.
    QR_RiMotionBegin(w, 3, 0.0, 0.5, 1.0);
    EXPECT_EQ(w->motionSampleCount, 2);
    EXPECT_NE(print.text().find("Motion block of more than two samples"), std::string::npos);
    Request one(1);
    // One transform leaves the index at 1, which is how the block's end can tell that a sample is
    // absent. The end still resets index and count for later requests.
    QR_RiTransform(w, one.m);
    QR_RiMotionEnd(w);
    EXPECT_NE(print.text().find("Motion block with a wrong number of transforms"), std::string::npos);
    EXPECT_EQ(w->motionSampleIndex, 0);
    EXPECT_EQ(w->motionSampleCount, 1);

    QR_RiMotionBegin(w, 2, 0.0, 1.0);
    QR_RiIncrementMSI(w);
    EXPECT_EQ(w->motionSampleIndex, 1);
    QR_RiIncrementMSI(w);
    EXPECT_EQ(w->motionSampleIndex, 0);
    QR_RiMotionEnd(w);
}

TEST(QR_RiTransforms, RotationsTranslationsScalesAndPerspective)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    QR_Attribute& a = Current(w);
    // The sense of rotation is fixed here: +90 about z takes x to -y, and y to x.
    QR_RiRotate(w, 90, 0, 0, 1);
    ExpectPoint(Apply(a.objectToWorld.matrices[0], {1, 0, 0}), {0, -1, 0});
    ExpectPoint(Apply(a.objectToWorld.matrices[0], {0, 1, 0}), {1, 0, 0});

    QR_RiIdentity(w);
    // With two axis components set, the result equals separate angles of 90 * 1 about x and 90 * 1
    // about y, not one turn about the diagonal.
    QR_RiRotate(w, 90, 1, 1, 0);
    float euler[16];
    QR_matrix_build4x4RotationMatrix(90, 90, 0, euler);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.objectToWorld.matrices[0][i], euler[i], 1e-6) << i;
    }

    QR_RiIdentity(w);
    QR_RiTranslate(w, 1, 2, 3);
    // The running sum holds the translations negated.
    EXPECT_EQ(w->translationSum.x, -1);
    EXPECT_EQ(w->translationSum.z, -3);
    // The point (1, 1, 1) scales to (2, 3, 4) and then shifts to (3, 5, 7); the opposite order
    // would give (4, 9, 16).
    QR_RiScale(w, 2, 3, 4);
    // Concatenation applies the new matrix first: scale, then translate.
    ExpectPoint(Apply(a.objectToWorld.matrices[0], {1, 1, 1}), {3, 5, 7});

    QR_RiIdentity(w);
    EXPECT_EQ(a.objectToWorld.matrices[0][3], 0);
    EXPECT_EQ(a.objectToCamera.matrices[0][0], 1);
    // The expected depth terms fit a near distance of 1: 101 / (101 - 1) = 1.01. The 90 degree
    // view gives 1 / tan(45) = 1 on the diagonal.
    w->farClipping = 101;
    QR_RiPerspective(w, 90);
    EXPECT_NEAR(a.objectToWorld.matrices[0][0], 1, 1e-6);
    EXPECT_NEAR(a.objectToWorld.matrices[0][5], 1, 1e-6);
    EXPECT_NEAR(a.objectToWorld.matrices[0][10], 1.01, 1e-6);
    EXPECT_NEAR(a.objectToWorld.matrices[0][11], -1.01, 1e-6);
    EXPECT_EQ(a.objectToWorld.matrices[0][15], 0);

    QR_RiMotionFactor(w, 0.25f);
    EXPECT_EQ(a.motionFactor, 0.25f);
}

TEST(QR_RiTransforms, TheTransformStackAndSharedRecords)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    QR_RiTransformBegin(w);
    QR_RiTranslate(w, 4, 0, 0);
    EXPECT_EQ(Current(w).objectToWorld.matrices[0][3], 4);
    // The end goes back to record 0, whose matrix never saw the translation by 4.
    QR_RiTransformEnd(w);
    EXPECT_EQ(w->currentAttribute, 0);
    EXPECT_EQ(Current(w).objectToWorld.matrices[0][3], 0);
    // A record shared with geometry is copied before the transform changes.
    w->attributePending = true;
    QR_RiScale(w, 2, 2, 2);
    EXPECT_NE(w->currentAttribute, 0);
    // Record 0 is read by its index because the current record is now the copy; the geometry's own
    // matrix must keep its scale of 1.
    EXPECT_EQ(w->attributes->array.At(0)->objectToWorld.matrices[0][0], 1);
    EXPECT_EQ(Current(w).objectToWorld.matrices[0][0], 2);
}

}  // namespace

}  // namespace qr_ritransforms_test
