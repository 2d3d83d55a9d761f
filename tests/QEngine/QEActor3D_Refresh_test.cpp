// Which actors a camera-view refresh serves, the screen rectangle of the tracking mesh under a
// matrix (against corners computed here) and the homogeneous division.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/FigureFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenBBox, WithoutTrackingMeshItIsEmpty)
{
    FigureScene s;
    QEActor3D* a = s.FreeActor("ball");
    a->mScreenBBox[0] = a->mScreenBBox[1] = 7.0f;
    float m[4][4];
    MAT_Identity(m);
    EXPECT_TRUE(a->MakeScreenBBox(m, nullptr));
    for (float v : a->mScreenBBox)
        EXPECT_EQ(v, 0.0f);
}

TEST(ScreenBBox, TheTrackingMeshUnderTheMatrixOrTheGivenPoints)
{
    FigureScene s;
    QEActor3D* a = s.FreeActor("ball");
    GEOM* box = GEOM_Alloc();
    const VERTEX quad[4] = {{-1, -2, 0}, {3, -2, 0}, {3, 5, 1}, {-1, 5, 1}};
    GEOM_AddCoords(box, quad, nullptr, 4, kElemFace, nullptr);
    EDGELIST* list = EDGE_BuildEdgeList(box);
    ASSERT_NE(list, nullptr);
    a->mTrackingGeom = box;
    a->mTrackingEdgeList = list;

    // Scaled by 2 in x and moved by (10, 20, 0): x in [8, 16], y in [16, 30].
    float scale[4][4], m[4][4];
    MAT_Scale(2, 1, 1, scale);
    MAT_ConcatTranPost(scale, 10, 20, 0, m);
    ASSERT_TRUE(a->MakeScreenBBox(m, nullptr));
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (const VERTEX& v : quad) {
        const float p[2] = {2 * v.x + 10, v.y + 20};
        for (int i = 0; i < 2; ++i) {
            lo[i] = p[i] < lo[i] ? p[i] : lo[i];
            hi[i] = p[i] > hi[i] ? p[i] : hi[i];
        }
    }
    EXPECT_FLOAT_EQ(a->mScreenBBox[0], lo[0]);
    EXPECT_FLOAT_EQ(a->mScreenBBox[1], hi[0]);
    EXPECT_FLOAT_EQ(a->mScreenBBox[2], lo[1]);
    EXPECT_FLOAT_EQ(a->mScreenBBox[3], hi[1]);

    VERTEX given[4] = {{0, 0, 0}, {4, -1, 0}, {2, 9, 0}, {-3, 2, 0}};
    ASSERT_TRUE(a->MakeScreenBBox(m, given));
    EXPECT_EQ(a->mScreenBBox[0], -3.0f);
    EXPECT_EQ(a->mScreenBBox[1], 4.0f);
    EXPECT_EQ(a->mScreenBBox[2], -1.0f);
    EXPECT_EQ(a->mScreenBBox[3], 9.0f);

    a->mTrackingGeom = nullptr;
    a->mTrackingEdgeList = nullptr;
    EDGE_FreeEdgeList(list);
    GEOM_Free(box);
}

TEST(Refresh, WDivideCopiesAtOneAndDividesOtherwise)
{
    const VERTEX in = {3, -6, 9};
    VERTEX out;
    WDivide(&in, 1.0f, &out);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.z, 9.0f);
    WDivide(&in, 3.0f, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, -2.0f);
    EXPECT_EQ(out.z, 3.0f);
}

TEST(Refresh, WhichActorsAreRefreshed)
{
    FigureScene s;
    QEActor3D* light = s.FreeActor("light", {0, 0, 0}, {0, 0, 0}, QESceneObject::kLightID);
    QEActor3D* zone = s.FreeActor("zone", {0, 0, 0}, {0, 0, 0}, 0x8c003d);
    QEActor3D* part = s.FreeActor("part");
    EXPECT_FALSE(WantsDisplayListCreation(nullptr));
    const int savedCustom = gCustomRendered;
    const struct {
        int custom;
        bool outlines;
        bool light, zone, part;
    } cases[] = {{0, false, true, true, true}, {1, false, true, false, true}, {0, true, false, false, true}};
    for (const auto& c : cases) {
        gCustomRendered = c.custom;
        s.scene.mOutlineCollection = c.outlines;
        EXPECT_EQ(WantsDisplayListCreation(light), c.light) << c.custom << c.outlines;
        EXPECT_EQ(WantsDisplayListCreation(zone), c.zone) << c.custom << c.outlines;
        EXPECT_EQ(WantsDisplayListCreation(part), c.part) << c.custom << c.outlines;
    }
    s.scene.mOutlineCollection = false;
    s.scene.mSecondSpecialOutput = true;
    EXPECT_FALSE(WantsDisplayListCreation(light));
    gCustomRendered = savedCustom;
}

}  // namespace
