/*
 * Checks how QuroDoc turns its camera tracks into a matrix, keeps an outside view for each view,
 * and orders layers for drawing. The helpers place named layers at chosen depths and join the
 * names in drawing order, so that a whole sort is compared as one short string. Each test builds
 * its own documents, most with the default camera at z 1.7321 looking along -z.
 */
#include "lib_quro/qurodoc.h"

#include "lib_quro/notelayer.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_matrix.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

void ExpectMatrixNear(const RV_Matrix& a, const RV_Matrix& b, const char* name)
{
    // The tolerance is relative for entries above 1 and absolute below: an expected 458 may be off
    // by 0.0458, an expected 0 by 0.0001.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4f * std::max(1.0f, std::fabs(b.m[i]))) << name << " m[" << i << "]";
}

// A top-level layer at depth tz named for the order checks.
QuroLayer* AddLayerAt(QuroDoc& doc, const char* name, float x, float tz, bool immune = false)
{
    auto* layer = new NoteLayer();
    layer->SetName(name);
    layer->fTranslation.SetValue(0, RV_Vector3(x, 0.0f, tz));
    layer->SetImmuneToCamera(immune);
    doc.AddLayer(layer, false);
    return layer;
}

std::string DrawOrder(const QuroDoc& doc)
{
    std::string names;
    // LayerByDepth(0) is the layer drawn first, the farthest one when sorting is on.
    for (int i = 0; i < doc.CountLayers(); i++)
        names += doc.LayerByDepth(i)->Name();
    return names;
}

}  // namespace

TEST(QuroDocCamera, ZoomGivesTheFieldOfView)
{
    struct Case {
        const char* name;
        float zoom;
        float fovDegrees;
    };
    // The angle is 60 degrees divided by the zoom, held between 0.25 and 160: zoom 1000 would give
    // 0.06 and becomes 0.25, and zoom 0 takes the widest angle.
    const Case cases[] = {
        {"default", 1.0f, 60.0f},      {"twice", 2.0f, 30.0f},      {"widest", 0.001f, 160.0f},
        {"narrowest", 1000.0f, 0.25f}, {"zero zoom", 0.0f, 160.0f},
    };
    for (const Case& c : cases) {
        QuroDoc doc;
        // With the camera moved to the origin the matrix holds the projection alone and can be
        // compared with Perspective directly.
        doc.fCameraTrack.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
        doc.fCameraZoom.SetValue(0, c.zoom);
        RV_Matrix camera;
        doc.GetCameraMatrix(0, &camera);
        RV_Matrix expected;
        expected.Perspective(c.fovDegrees * 3.14159265f / 180.0f, 0.1f, 10000.0f, 1.0f);
        ExpectMatrixNear(camera, expected, c.name);
    }
}

TEST(QuroDocCamera, DefaultViewAtDepthZeroIsTwoUnitsHigh)
{
    QuroDoc doc;
    RV_Matrix camera;
    doc.GetCameraMatrix(0, &camera);
    // Half of 60 degrees is 30, and tan 30 times the distance 1.7321 is 1, so a point one unit up
    // lands on the upper edge of the view.
    RV_Vector3 top(0.0f, 1.0f, 0.0f);
    camera.TransformHomo(top);
    EXPECT_NEAR(top.y, 1.0f, 1e-4f);
    const RV_Vector3 direction = doc.GetCameraDirection();
    EXPECT_NEAR(direction.z, -1.0f, 1e-6f);
}

TEST(QuroDocCamera, ViewSlots)
{
    QuroDoc doc;
    // The elements serve for their distinct addresses, which identify the views.
    int views[5];
    for (int i = 0; i < 4; i++) {
        doc.SetCurView(&views[i]);
        doc.EnableOutsideView(true);
        EXPECT_TRUE(doc.IsOutsideViewEnabled());
    }
    // A view that has a slot keeps it and its outside view.
    doc.SetCurView(&views[1]);
    EXPECT_TRUE(doc.IsOutsideViewEnabled());
    // The fifth view empties every slot and takes slot 0; the others come back without settings.
    doc.SetCurView(&views[4]);
    EXPECT_FALSE(doc.IsOutsideViewEnabled());
    doc.SetCurView(&views[0]);
    EXPECT_FALSE(doc.IsOutsideViewEnabled());

    QuroDoc flat;
    flat.SetAllow3D(false);
    flat.SetCurView(&views[0]);
    flat.EnableOutsideView(true);
    EXPECT_FALSE(flat.IsOutsideViewEnabled());
    RV_Matrix m;
    // The matrix starts as something other than identity, so the check shows that the call
    // overwrites it.
    m.Translate(1.0f, 2.0f, 3.0f);
    flat.GetOutsideViewMatrix(&m);
    ExpectMatrixNear(m, RV_Matrix(), "off gives identity");
}

TEST(QuroDocCamera, OutsideViewFramesTheScene)
{
    QuroDoc doc;
    int view = 0;
    doc.SetCurView(&view);
    doc.EnableOutsideView(true);
    float a1, a2, distance;
    RV_Vector3 target;
    ASSERT_TRUE(doc.GetOutsideView(&a1, &a2, &distance, &target));
    EXPECT_FLOAT_EQ(a1, -0.7853982f);
    EXPECT_FLOAT_EQ(a2, 0.7853982f);
    // The camera at (0, 0, 1.7321) and its mirror: the box is 3.4642 deep, centred on the origin.
    EXPECT_NEAR(distance, 2.0f * 1.7321f + 2.0f, 1e-4f);
    EXPECT_NEAR(target.z, 0.0f, 1e-6f);
}

TEST(QuroDocCamera, DepthSortDrawsFartherLayersFirst)
{
    QuroDoc doc;
    AddLayerAt(doc, "A", 0.0f, 0.5f);
    AddLayerAt(doc, "B", 0.0f, -1.0f);
    AddLayerAt(doc, "C", 0.0f, 0.0f);
    doc.FullDepthSort();
    EXPECT_EQ(DrawOrder(doc), "ABC");  // sorting off: list order
    // Switching sorting on reorders the layers by itself; no further FullDepthSort is needed.
    doc.SetDepthSorted(true);
    EXPECT_EQ(DrawOrder(doc), "BCA");
}

TEST(QuroDocCamera, DepthSortKeepsTiesAndImmuneLayers)
{
    QuroDoc ties;
    AddLayerAt(ties, "A", 0.0f, 0.0f);
    AddLayerAt(ties, "B", 0.3f, 0.0f);
    // The sideways shifts make B and C farther from the camera than A but not deeper, so list
    // order decides.
    AddLayerAt(ties, "C", -0.3f, 0.0f);
    ties.SetDepthSorted(true);
    EXPECT_EQ(DrawOrder(ties), "ABC");

    QuroDoc immune;
    AddLayerAt(immune, "A", 0.0f, 0.5f);
    // At -5 this layer would be drawn first if it were sorted. It keeps the middle place while A
    // and C change places around it.
    AddLayerAt(immune, "I", 0.0f, -5.0f, true);
    AddLayerAt(immune, "C", 0.0f, -0.5f);
    immune.SetDepthSorted(true);
    EXPECT_EQ(DrawOrder(immune), "CIA");
}

TEST(QuroDocCamera, DistanceSortUsesTrueDistance)
{
    // Both at the same depth along the view axis; the one off to the side is farther away.
    QuroDoc doc;
    AddLayerAt(doc, "S", 0.0f, -0.5f);
    // Both are 2.2321 deep, but F is about 3.74 away from the camera, so it moves to the front of
    // the order once true distance counts.
    AddLayerAt(doc, "F", 3.0f, -0.5f);
    doc.SetDepthSorted(true);
    EXPECT_EQ(DrawOrder(doc), "SF");
    doc.SetDistanceSorted(true);
    doc.FullDepthSort();
    EXPECT_EQ(DrawOrder(doc), "FS");
}
