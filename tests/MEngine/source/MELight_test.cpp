/*
 * Checks that a light derives its position and direction from its transform, and that its flag
 * setters and drawing callbacks work. Position is the translation row; direction is the z row
 * brought to unit length.
 */
#include "MEngine/source/MELight.h"

#include "Base/BMatrix.h"

#include <gtest/gtest.h>

TEST(MELight, IdentityLightSitsAtTheOriginLookingAlongZ)
{
    MELight light;
    EXPECT_EQ(light.mLightFlags, 0x3u);
    const BVec3 d = light.GetDirection();
    EXPECT_FLOAT_EQ(d.x, 0.0f);
    EXPECT_FLOAT_EQ(d.y, 0.0f);
    EXPECT_FLOAT_EQ(d.z, 1.0f);
    const BVec3 p = light.GetPosition();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
}

TEST(MELight, PlacedLightGivesItsPositionAndUnitDirection)
{
    MELight light;
    // Scaled by 3, z turned onto x, moved to (1, 2, 3): row vectors, translation in row 4.
    const float m[4][4] = {{0, 0, -3, 0}, {0, 3, 0, 0}, {3, 0, 0, 0}, {1, 2, 3, 1}};
    light.SetTransform(m);
    float back[4][4];
    light.GetTransform(back);
    EXPECT_FLOAT_EQ(back[3][1], 2.0f);
    const BVec3 p = light.GetPosition();
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    // The z row is (3, 0, 0), so dividing by its length 3 gives (1, 0, 0) and the scale does not
    // leak into the direction.
    const BVec3 d = light.GetDirection();
    EXPECT_NEAR(d.x, 1.0f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
}

TEST(MELight, FlagSettersAndCallbacks)
{
    MELight light;
    light.SetChanged(false);
    light.SetHWShadow(true);
    light.SetHWShadowDirty(true);
    light.SetOn(false);
    // The light starts at 0x3; two setters clear those bits and two set 0x4 and 0x8.
    EXPECT_EQ(light.mLightFlags, 0xCu);
    int calls = 0;
    light.PrepareForDrawing();  // no callback: nothing happens
    light.mPrepareProc = [](MELight* l, void* data) {
        l->SetChanged(true);
        ++*static_cast<int*>(data);
    };
    light.mPrepareData = &calls;
    light.mEndProc = [](MELight*, void* data) { *static_cast<int*>(data) += 10; };
    light.mEndData = &calls;
    light.PrepareForDrawing();
    light.EndDrawing();
    // Prepare adds 1 and end adds 10, so 11 means each ran once.
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(light.mLightFlags & 0x1u, 0x1u);
}
