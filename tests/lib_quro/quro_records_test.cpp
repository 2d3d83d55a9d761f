/*
 * Pins the starting values of the render, physics and draw records, the copy rules of
 * QuroRenderOptions, and the choice of layers that a render style treats as a unit. The tests
 * share no state: each builds its own records or a small layer tree and reads the fields back. A
 * changed default fails here before it shows up as a changed picture.
 */
#include "lib_quro/quro_records.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_raster3d.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// A bone layer is styled as a whole, so nothing below it is styled again, however deep. A plain
// group is the reverse: it is passed over and the layers in it are styled one by one.
TEST(QuroRenderStyle, WhichLayersAreStyledAsAUnit)
{
    // CreateLayer returns a QuroLayer pointer, so the casts rely on the type constant naming a
    // kind of GroupLayer. The root is held by owner; the children are handed over through AddLayer
    // and not deleted here.
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    std::unique_ptr<QuroLayer> owner(group);
    auto* rig = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_BONE));
    auto* mouth = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_SWITCH));
    QuroLayer* inGroup = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    QuroLayer* inRig = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    QuroLayer* deepInRig = QuroLayer::CreateLayer(QuroLayer::LT_IMAGE);
    group->AddLayer(inGroup, false);
    group->AddLayer(rig, false);
    rig->AddLayer(inRig, false);
    rig->AddLayer(mouth, false);
    mouth->AddLayer(deepInRig, false);
    std::unique_ptr<QuroLayer> top(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    std::unique_ptr<QuroLayer> particles(QuroLayer::CreateLayer(QuroLayer::LT_PARTICLE));

    struct Row {
        const char* name;
        QuroLayer* layer;
        bool styled;
    };
    const Row rows[] = {
        {"top-level vector", top.get(), true},
        {"group", group, false},
        {"vector in a group", inGroup, true},
        {"bone layer", rig, true},
        {"vector in a bone layer", inRig, false},
        {"switch layer", mouth, false},
        {"image deep in a bone layer", deepInRig, false},
        {"particle layer", particles.get(), false},
        {"none", nullptr, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QuroRenderStyle::ProcessThisLayer(row.layer), row.styled) << row.name;
}

TEST(QuroRenderStyle, Defaults)
{
    QuroRenderStyle style;
    EXPECT_EQ(style.fFillStyle, QuroRenderStyle::RS_FILL_NORMAL);
    EXPECT_EQ(style.fLineStyle, QuroRenderStyle::RS_LINE_NORMAL);
    EXPECT_EQ(style.fLayerStyle, QuroRenderStyle::RS_LAYER_NORMAL);
    EXPECT_TRUE(style.fMinimizeRandomness);
}

TEST(QuroRenderOptions, NewRecordHoldsNothing)
{
    QuroRenderOptions options;
    EXPECT_EQ(options.fDoc, nullptr);
    EXPECT_EQ(options.fTarget, nullptr);
    EXPECT_EQ(options.fRaster3D, nullptr);
    EXPECT_EQ(options.fRenderStyle, nullptr);
    EXPECT_EQ(options.fSwfMovie, nullptr);
    EXPECT_TRUE(options.fUseThreads);
    EXPECT_FALSE(options.fLayerEffects);
    EXPECT_FALSE(options.fQuickRender);
    EXPECT_FALSE(options.fVectorFlag);
    EXPECT_FALSE(options.fPngAlpha);
    EXPECT_EQ(options.fMargin, 0);
    EXPECT_EQ(options.fFrameStep, 0);
    // The path must be an empty string and not a null pointer, since EXPECT_STREQ treats the two
    // as different.
    EXPECT_STREQ(options.fOutputPath, "");
}

TEST(QuroRenderOptions, CopiesNeverShareTheRasteriser)
{
    // The options keep a pointer to the style, not a copy of it, so the style is declared first
    // and outlives them.
    QuroRenderStyle style;
    QuroRenderOptions original;
    original.fRaster3D = new RV_Raster3D();
    original.fMargin = 64;
    original.fLayerEffects = true;
    original.fRenderStyle = &style;
    original.fOutputPath = "/tmp/out.png";

    QuroRenderOptions copy(original);
    // The rasteriser is the one field checked here that does not carry over; the copy starts
    // without one, while the style pointer and the plain values match the original.
    EXPECT_EQ(copy.fRaster3D, nullptr);
    EXPECT_EQ(copy.fMargin, 64);
    EXPECT_TRUE(copy.fLayerEffects);
    EXPECT_EQ(copy.fRenderStyle, &style);
    EXPECT_STREQ(copy.fOutputPath, "/tmp/out.png");

    QuroRenderOptions assigned;
    assigned.fRaster3D = new RV_Raster3D();  // dropped by the assignment
    assigned = original;
    EXPECT_EQ(assigned.fRaster3D, nullptr);
    EXPECT_EQ(assigned.fMargin, 64);
    // Assigning a record to itself must keep its values; an assignment that reset the fields
    // before copying would lose the 64.
    assigned = assigned;
    EXPECT_EQ(assigned.fMargin, 64);
}

TEST(QuroPhysicsOptions, Defaults)
{
    QuroPhysicsOptions physics;
    EXPECT_TRUE(physics.fPhysicsEnabled);
    EXPECT_FALSE(physics.fStaticBody);
    EXPECT_FALSE(physics.fSleeping);
    EXPECT_EQ(physics.fRespawnInterval, 0);
    EXPECT_FLOAT_EQ(physics.fInitialVelocity.x, 0.0f);
    EXPECT_FLOAT_EQ(physics.fDensity, 1.0f);
    EXPECT_FLOAT_EQ(physics.fFriction, 0.3f);
    EXPECT_FLOAT_EQ(physics.fRestitution, 0.5f);
    EXPECT_FALSE(physics.fPivotOnOrigin);
    EXPECT_FALSE(physics.fEnableMotor);
    // The motor speed and the force vector are animated values, so their defaults must be readable
    // at frame 0 without a key having been set.
    EXPECT_FLOAT_EQ(physics.fMotorSpeed.GetValue(0), 3.1415927f);
    EXPECT_FLOAT_EQ(physics.fMotorTorque, 10000.0f);
    EXPECT_FALSE(physics.fForceObject);
    EXPECT_FLOAT_EQ(physics.fForceVector.GetValue(0).x, 0.0f);
    EXPECT_FLOAT_EQ(physics.fForceVector.GetValue(0).y, 1.0f);
}

TEST(QuroDrawRecords, Defaults)
{
    QuroLayerDrawMode mode;
    QuroDrawStatus status;
    EXPECT_EQ(mode.fType, 0);
    EXPECT_EQ(status.fStatus, 0);
    EXPECT_FLOAT_EQ(status.fValue, -1.0f);
    // The numbers of the export kinds are fixed as well, so reordering the constants fails here.
    EXPECT_EQ(QURO_EXPORT_OBJ, 1);
    EXPECT_EQ(QURO_EXPORT_POVRAY, 2);
}

}  // namespace
