// Deformer zones: the weights of null, sphere and capsule zones, the combine rules, mirroring,
// copies, undo, names and the ray-sphere crossing.
#include "QEngine/QEDeformerZone.h"

#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Applied to a zone's unit sphere, this gives a sphere of radius s around the origin.
void Scale(float s, float m[4][4])
{
    MAT_Scale(s, s, s, m);
}

TEST(QEDeformerZone, SphereWeightsBlendBetweenTheEllipsoids)
{
    QESphereZone zone;
    float m[4][4];
    Scale(1.0f, m);
    zone.SetInnerMatrix(m);
    Scale(2.0f, m);
    zone.SetOuterMatrix(m);
    struct Case {
        VERTEX v;
        float weight;
        int math;
        bool smooth;
        float expected;
    };
    // The inner radius is 1 and the outer 2, so x = 1.5 gives factor 0.5 and x = 1.25 gives 0.75.
    // Smoothing turns 0.75 into 0.75 * 0.75 * (3 - 2 * 0.75) = 0.84375 and leaves 0.5 alone. Math
    // 1 adds the factor and stops at 1: 0.5 + 0.75 ends as 1, and outside the zone 0.6 stays 0.6.
    const Case cases[] = {
        {{1.5f, 0, 0}, 1.0f, 0, false, 0.5f},   {{1.5f, 0, 0}, 1.0f, 0, true, 0.5f},
        {{1.25f, 0, 0}, 1.0f, 0, false, 0.75f}, {{1.25f, 0, 0}, 1.0f, 0, true, 0.84375f},
        {{0.5f, 0, 0}, 0.6f, 0, false, 0.6f},   {{0.5f, 0, 0}, 0.6f, 1, false, 1.0f},
        {{3.0f, 0, 0}, 0.6f, 0, false, 0.0f},   {{3.0f, 0, 0}, 0.6f, 1, false, 0.6f},
        {{0, 1.5f, 0}, 1.0f, 0, false, 0.5f},   {{1.25f, 0, 0}, 0.5f, 1, false, 1.0f},
        {{1.5f, 0, 0}, 1e-7f, 0, false, 1e-7f},  // a weight of at most 1e-6 passes untouched
    };
    for (const Case& c : cases) {
        zone.mMath = c.math;
        EXPECT_NEAR(zone.ApplyZone(c.weight, &c.v, c.smooth), c.expected, 1e-5f)
            << c.v.x << "," << c.v.y << " math " << c.math << " smooth " << c.smooth;
    }
    // An inactive zone returns the weight as it came, even at the centre.
    zone.mActive = false;
    const VERTEX inside = {0, 0, 0};
    EXPECT_EQ(zone.ApplyZone(0.3f, &inside, false), 0.3f);

    // An outer ellipsoid that does not hold the inner one still gives a weight in [0, 1].
    QESphereZone odd;
    // Along x the inner ellipsoid reaches 3 and the outer only 0.5, so the usual order of the two
    // surfaces is reversed there.
    MAT_Scale(3.0f, 0.2f, 0.2f, m);
    odd.SetInnerMatrix(m);
    MAT_Scale(0.5f, 2.0f, 2.0f, m);
    odd.SetOuterMatrix(m);
    for (float y : {0.0f, 0.3f, 0.9f, 1.5f}) {
        const VERTEX v = {0.2f, y, 0.1f};
        const float w = odd.ApplyZone(1.0f, &v, true);
        EXPECT_GE(w, 0.0f);
        EXPECT_LE(w, 1.0f);
    }
}

TEST(QEDeformerZone, NullZonesForceZeroInside)
{
    QENullZone zone;
    for (int math : {0, 1}) {
        zone.mMath = math;
        // With no matrix set the zone is the unit sphere. The first point is about 0.87 from the
        // centre and is zeroed; the one exactly on the surface counts as outside. The math setting
        // changes nothing here.
        const VERTEX inside = {0.5f, 0.5f, 0.5f}, on = {1, 0, 0}, outside = {0, 2, 0};
        EXPECT_EQ(zone.ApplyZone(0.8f, &inside, true), 0.0f);
        EXPECT_EQ(zone.ApplyZone(0.8f, &on, true), 0.8f);
        EXPECT_EQ(zone.ApplyZone(0.8f, &outside, false), 0.8f);
    }
    zone.mActive = false;
    const VERTEX centre = {0, 0, 0};
    EXPECT_EQ(zone.ApplyZone(0.8f, &centre, false), 0.8f);
}

TEST(QEDeformerZone, CapsulesContainTheirCylinderAndCaps)
{
    QECapsuleZone zone;
    float m[4][4];
    MAT_Identity(m);
    zone.SetInnerMatrix(m);
    Scale(2.0f, m);
    zone.SetOuterMatrix(m);
    const VERTEX onCylinder = {0.3f, 0.45f, 0}, inCap = {0.6f, 0, 0}, beyond = {0.76f, 0, 0};
    EXPECT_TRUE(zone.VertInCylInner(onCylinder));
    EXPECT_TRUE(QECapsuleZone::VertInCapRight(inCap, 0.45f, 0.45f, 0.3f));
    EXPECT_FALSE(QECapsuleZone::VertInCapRight(beyond, 0.45f, 0.45f, 0.3f));
    EXPECT_FALSE(QECapsuleZone::VertInCapRight(inCap, 0.45f, 0.0f, 0.3f));  // no cap
    EXPECT_EQ(zone.ApplyZone(0.7f, &onCylinder, false), 0.7f);
    EXPECT_EQ(zone.ApplyZone(0.7f, &inCap, false), 0.7f);
    // Between the capsules: the smoothed share of the distances, smooth flag or not.
    const float w = zone.ApplyZone(1.0f, &beyond, false);
    EXPECT_GT(w, 0.0f);
    EXPECT_LT(w, 1.0f);
    // The share comes from x = 0.76: the inner capsule ends at 0.75 and the outer, twice as large,
    // at 1.5. That leaves 0.74 of the 0.75 between them, and the usual 3 - 2 * share smoothing
    // follows.
    EXPECT_EQ(zone.ApplyZone(1.0f, &beyond, true), w);
    // 0.01 beyond the inner cap and 0.74 inside the outer one.
    const float share = 0.74f / 0.75f;
    EXPECT_NEAR(w, share * share * (3 - 2 * share), 1e-4f);
    const VERTEX far = {5, 0, 0};
    EXPECT_EQ(zone.ApplyZone(1.0f, &far, false), 0.0f);

    // No cap on the right: the weight stays in [0, 1] beyond that end, and on the axis.
    zone.SetInnerCapRadiusRight(0.0f);
    for (const VERTEX& v : {VERTEX{0.5f, 0, 0}, VERTEX{0.4f, 0.1f, 0}, VERTEX{-0.2f, 0, 0}}) {
        const float weight = zone.ApplyZone(1.0f, &v, false);
        EXPECT_GE(weight, 0.0f);
        EXPECT_LE(weight, 1.0f);
    }
}

TEST(QEDeformerZone, MirroringCopiesAndUndo)
{
    QENullZone zone;
    float m[4][4];
    MAT_Translate(2, 1, 0, m);
    zone.SetMatrix(m);
    // The mirroring comes after the zone's own transform: local x = 1 lay at 3 and now lies at -3.
    // Both the x axis and the x translation change sign, and a second call restores the matrix.
    zone.InvertSide();
    float expected[4][4], t[4][4];
    MAT_Scale(-1, 1, 1, t);
    MAT_ConcatTranPost(t, -2, 1, 0, expected);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(zone.mMatrix[r][c], expected[r][c]) << r << c;
    zone.InvertSide();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(zone.mMatrix[r][c], m[r][c]) << r << c;

    QECapsuleZone capsule;
    capsule.mMath = 1;
    capsule.SetOuterCylLengthLeft(0.7f);
    // Clone returns a new object that the caller owns, hence the unique_ptr. The cast shows that
    // the copy keeps its concrete kind.
    std::unique_ptr<QEDeformerZone> copy(capsule.Clone());
    auto* c = dynamic_cast<QECapsuleZone*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mMath, 1);
    EXPECT_FLOAT_EQ(c->mOuterShape.lengthLeft, 0.7f);
    QESphereZone sphere;
    sphere.mMath = 1;
    capsule.CopyTo(&sphere);  // another kind: refused
    EXPECT_EQ(sphere.mMath, 1);
    EXPECT_STREQ(sphere.mName.c_str(), "spherezone");

    capsule.RememberForUndo();
    EXPECT_TRUE(capsule.TempUndoSameAsMainData());
    capsule.SetInnerCapRadiusLeft(0.1f);
    EXPECT_FALSE(capsule.TempUndoSameAsMainData());
    // With false the remembered data are copied back and kept, so both sides are equal afterwards.
    capsule.Undo(false);
    EXPECT_TRUE(capsule.TempUndoSameAsMainData());
    EXPECT_FLOAT_EQ(capsule.mInnerShape.capLeft, 0.45f);
    capsule.SetInnerCapRadiusLeft(0.1f);
    // With true the two sides change places. The cap goes from 0.1 back to 0.45 while 0.1 is
    // remembered, so the next call works as a redo and brings 0.1 back.
    capsule.Undo(true);
    EXPECT_FLOAT_EQ(capsule.mInnerShape.capLeft, 0.45f);
    capsule.Undo(true);
    EXPECT_FLOAT_EQ(capsule.mInnerShape.capLeft, 0.1f);
}

TEST(QEDeformerZone, NamesAndTheRay)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    // Declared after shipped, so the old table is put back before shipped is destroyed.
    Restore<XMLStringRes*> table(gXMLStringRes);
    gXMLStringRes = &shipped;
    BString name;
    QECapsuleZone().GetIndexedName(0, &name);
    EXPECT_STREQ(name.c_str(), "Capsule_0");
    QESphereZone().GetIndexedName(2, &name);
    EXPECT_STREQ(name.c_str(), "Sphere_2");
    QENullZone().GetIndexedName(11, &name);
    EXPECT_STREQ(name.c_str(), "Null_11");

    VERTEX out;
    // The ray starts at a and runs through b along +z. It meets the unit sphere at z = -1 and z =
    // 1, and the far crossing is the one returned. The second ray passes at y = 2 and misses; a
    // null point also gives false.
    const VERTEX a = {0, 0, -2}, b = {0, 0, -1};
    ASSERT_TRUE(JOINT_IntersectRaySphere(&a, &b, &out));
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    const VERTEX c = {0, 2, -2}, d = {0, 2, -1};
    EXPECT_FALSE(JOINT_IntersectRaySphere(&c, &d, &out));
    EXPECT_FALSE(JOINT_IntersectRaySphere(nullptr, &d, &out));
}

}  // namespace
