// Force fields and force-field props: the uniform and cone fields against forces worked out by
// hand, the manager's sums and removals, the cone's cache and the scene's frame; the props'
// channels, their fields in the scene's manager, change notifications, the guide lines through a
// recording drawing context, and the prop blocks written and read back.
#include "QEngine/QEForceProp.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Serves both as the expected result where no push is wanted and as the third argument of most
// Force calls here.
const VERTEX kZero = {0.0f, 0.0f, 0.0f};

// Compares component by component, so a failure shows which axis is off. A tolerance of 0 demands
// equal values, and a NaN fails at any tolerance.
void ExpectNear(const VERTEX& a, const VERTEX& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

VERTEX Scaled3(const VERTEX& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

// The model's centre becomes the prop's offset: six offset channels (codes 17 .. 22) stand before
// the prop's own channels.
constexpr int kOffsetChannels = 6;

// The prop's own channel at index (from 0), after the offset channels.
QEParm* Channel(QEActor3D* actor, int index)
{
    // NthItem counts from 1, hence the extra 1: index 0 asks for item 7, the first one after the
    // six offset channels. The cast is unchecked, so tests that care about the channel's class
    // confirm it with dynamic_cast.
    return static_cast<QEParm*>(actor->GetParmList()->NthItem(kOffsetChannels + index + 1));
}

// The expected codes are in list order, which is not ascending: 17, 19, 21 come first, then 18,
// 20, 22. The index arithmetic in Channel holds only while these six stand at the front.
void ExpectOffsetChannelsFirst(QEActor3D* actor)
{
    const int codes[kOffsetChannels] = {17, 19, 21, 18, 20, 22};
    for (int i = 0; i < kOffsetChannels; ++i)
        EXPECT_EQ(static_cast<QEParm*>(actor->GetParmList()->NthItem(i + 1))->GetChannelCode(), codes[i])
            << i;
}

// Each test gets its own scene, and with it a force field manager that starts without fields,
// which is why tests can compare Count() with exact numbers.
struct ForceScene : ::testing::Test {
    // Builds a cone prop with chosen settings. It returns a value, so it cannot use ASSERT macros;
    // it records a failure with EXPECT and hands the pointer back, and the caller has to check for
    // null before using it.
    QEConeForceFieldProp* Cone(float spread, float range, float amplitude = 1.0f, float turbulence = 0.0f)
    {
        QEConeForceFieldProp* cone = CreateConeForceFieldProp(nullptr, &s.scene);
        EXPECT_NE(cone, nullptr);
        if (cone == nullptr || cone->mSpreadParm == nullptr)
            return cone;
        // Values go to all keys, so the setting is the same at whatever time the field is later
        // asked.
        cone->mSpreadParm->SetValueAllKeys(spread);
        cone->mRangeParm->SetValueAllKeys(range);
        cone->mAmplitudeParm->SetValueAllKeys(amplitude);
        cone->mTurbulenceParm->SetValueAllKeys(turbulence);
        // Marks the field's cached channel values as stale. Without this a field already asked at
        // the same time would go on using the values from before the change.
        cone->SetChanged(true);
        return cone;
    }
    // Takes the prop out of the scene and destroys it.
    void Destroy(QEActor3D* prop)
    {
        // The list has to let go of the prop before the delete, or the scene would be left with a
        // pointer to freed memory. The delete itself takes the prop's field out of the manager,
        // which DestroyingAPropRemovesExactlyItsField checks.
        s.scene.mActorList.Remove(prop);
        delete prop;
    }
    // Thirty frames, numbered 0 to 29. The clamping test relies on 29 being the last one.
    LayerScene s{30};
};

// A recording drawing context: the vertex pairs handed over for each line, the line mode in force.
struct RecordingContext : CPB_Context3d {
    // Copies the points, since the array belongs to the caller and may be gone or reused by the
    // time the test looks. RenderLines looks up its indices in the latest copy.
    void SetVerticesArray(CPB_Point3d* points, unsigned int stride, unsigned int count) override
    {
        current.clear();
        for (unsigned int i = 0; i < count; ++i)
            current.push_back(points[i]);
        strides.push_back(stride);
    }
    // Reports success and leaves the points alone, so the recorded lines hold the coordinates just
    // as they were handed over.
    bool TransformVertices(float*, CPB_Point3d, CPB_Point3d, unsigned char) override { return true; }
    // A line is stored only for a call with exactly two indices, while colour and mode are stored
    // for every call. Entry i of the three lists therefore belongs together only as long as each
    // call draws a single pair.
    bool RenderLines(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override
    {
        if (count == 2)
            lines.push_back({current[indices[0]], current[indices[1]]});
        colours.push_back(*colour);
        // The mode is sampled during the call because the prop sets it back afterwards; looking at
        // mLineMode after the draw would show just the restored value.
        modes.push_back(mLineMode);
        return true;
    }
    std::vector<CPB_Point3d> current;
    std::vector<std::vector<CPB_Point3d>> lines;
    std::vector<unsigned int> strides;
    std::vector<CPB_Point3d> colours;
    std::vector<uint32_t> modes;
};

}  // namespace

// ==== fields ======================================================================================

TEST(ForceFields, UniformFieldsAndTheirSum)
{
    QEForceFieldManager manager;
    const VERTEX p = {0.3f, -2.0f, 7.0f};
    ExpectNear(manager.Force(0.0f, p, p), kZero, 0.0f, "an empty manager");
    QEUniformField plain;
    ExpectNear(plain.Force(12.0f, p, kZero), {0.0f, 0.0f, -1.0f}, 0.0f, "the default field");

    QEUniformField set;
    // The vector is split into length and unit direction: sqrt(0 + 9 + 16) = 5, and (0, 3, 4) / 5
    // = (0, 0.6, 0.8).
    set.SetField({0.0f, 3.0f, 4.0f});
    EXPECT_NEAR(set.mMagnitude, 5.0f, 1e-3);
    ExpectNear(set.mDirection, {0.0f, 0.6f, 0.8f}, 1e-3f, "the direction of (0, 3, 4)");
    // A zero vector has no direction, and dividing by its length would give NaN. Both parts are
    // expected to be plain zero instead.
    set.SetField(kZero);
    EXPECT_EQ(set.mMagnitude, 0.0f);
    ExpectNear(set.mDirection, kZero, 0.0f, "a zero vector");

    QEUniformField a, b;
    a.mDirection = {1.0f, 0.0f, 0.0f};
    b.mDirection = {0.0f, 1.0f, 0.0f};
    // Field a keeps its default magnitude of 1 and b gets 2, so the sum is 1 * (1, 0, 0) + 2 * (0,
    // 1, 0) = (1, 2, 0). The different lengths show that magnitude is applied per field.
    b.mMagnitude = 2.0f;
    EXPECT_TRUE(manager.AddForceField(&a));
    EXPECT_TRUE(manager.AddForceField(&b));
    ExpectNear(manager.Force(3.0f, p, kZero), {1.0f, 2.0f, 0.0f}, 1e-6f, "two fields");
    // A null field is refused and leaves the count at 2. The manager lists pointers to fields on
    // this test's stack, so it cannot be their owner.
    EXPECT_FALSE(manager.AddForceField(nullptr));
    EXPECT_EQ(manager.Count(), 2);
}

TEST(ForceFields, RemovingTakesTheFirstEntryAndShrinksTheStorage)
{
    QEForceFieldManager manager;
    EXPECT_EQ(manager.Capacity(), 8);
    QEUniformField a, b, c;
    EXPECT_FALSE(manager.RemoveForceField(&a)) << "not listed";
    EXPECT_FALSE(manager.RemoveForceField(nullptr));
    manager.AddForceField(&a);
    manager.AddForceField(&b);
    // The same field may be listed twice. From a, b, a, c the removal takes the first a and closes
    // the gap, leaving b, a, c in their old order.
    manager.AddForceField(&a);
    manager.AddForceField(&c);
    ASSERT_TRUE(manager.RemoveForceField(&a));
    ASSERT_EQ(manager.Count(), 3);
    EXPECT_EQ(manager[0], &b);
    EXPECT_EQ(manager[1], &a);
    EXPECT_EQ(manager[2], &c);
    EXPECT_EQ(manager.Capacity(), 3) << "3 of 8 is below half: the storage shrinks to the count";
    ASSERT_TRUE(manager.RemoveForceField(&c));
    EXPECT_EQ(manager.Capacity(), 3) << "2 of 3 is not below half";
    EXPECT_TRUE(manager.RemoveForceField(&b));
    EXPECT_EQ(manager.Capacity(), 3) << "1 of 3 is not below 3 / 2";
    // The last removal brings the count to 0, which is below 3 / 2 = 1 in whole numbers, so the
    // storage shrinks to nothing.
    EXPECT_TRUE(manager.RemoveForceField(&a));
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_EQ(manager.Capacity(), 0);
    // Adding has to work from a capacity of 0, where growth by multiplying alone would stay at 0.
    EXPECT_TRUE(manager.AddForceField(&c));
    ExpectNear(manager.Force(0.0f, kZero, kZero), {0.0f, 0.0f, -1.0f}, 0.0f, "added after emptying");
}

TEST(ForceFields, AConeWithoutOwnerPushesNothing)
{
    // The point lies on the -z axis at a distance of 0.05, within the 0.1 range a new cone prop
    // starts with, so the zero comes from the missing owner. The refresh count shows that no
    // channel read took place.
    QEConeForceField cone;
    ExpectNear(cone.Force(0.0f, {0.0f, 0.0f, -0.05f}, kZero), kZero, 0.0f, "no owner");
    EXPECT_EQ(cone.mRefreshCount, 0);
}

TEST_F(ForceScene, TheUnrotatedConePushesAlongMinusZInsideItsSpreadAndRange)
{
    // With an amplitude of 1 and no turbulence the force equals the bare falloff, so the expected
    // numbers need no scaling.
    QEConeForceFieldProp* prop = Cone(45.0f, 1.0f);
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(prop->mField, nullptr);
    QEConeForceField& cone = *prop->mField;
    struct Case {
        VERTEX p;
        VERTEX force;
        float tolerance;
        const char* what;
    };
    // The wall point (0.5, 0, -0.5) has cosine 0.7071, just the limit for 45 degrees, so rounding
    // may put it on either side and it gets a tolerance. At the apex the distance is 0 and the
    // cosine undefined, yet the force must be zero. The last point has cosine 0.1 / 0.906 = 0.11,
    // well outside.
    const Case cases[] = {
        {{0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, -1.0f}, 1e-5f, "on the axis"},
        {{0.0f, 0.0f, -1.5f}, kZero, 0.0f, "beyond the range"},
        {{0.5f, 0.0f, -0.5f}, kZero, 1e-3f, "on the wall"},
        {{0.0f, 0.0f, 0.5f}, kZero, 0.0f, "behind the apex"},
        {{0.0f, 0.0f, 0.0f}, kZero, 0.0f, "at the apex"},
        {{0.0f, 0.9f, -0.1f}, kZero, 0.0f, "outside the spread"},
    };
    for (const Case& c : cases)
        ExpectNear(cone.Force(0.0f, c.p, kZero), c.force, c.tolerance, c.what);
    // Inside: linear in the cosine from 1 on the axis to 0 at the wall.
    std::mt19937 random(7);
    // The points come from a cube of half-width 1 whose corners lie 1.73 from the apex, so the
    // samples can fall outside the range as well as outside the spread. The fixed seed makes a
    // failure repeatable.
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const double cosSpread = std::cos(45.0 * M_PI / 180.0);
    for (int i = 0; i < 200; ++i) {
        const VERTEX p = {u(random), u(random), u(random)};
        const double d = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        // Cosine of the angle between the point, seen from the apex at the origin, and the cone's
        // axis -z. It is 1 straight ahead and negative behind the apex.
        const double c = -p.z / d;
        double expected = 0.0;
        // For example p = (0.3, 0, -0.4) has d = 0.5 and c = 0.8, which gives (0.8 - 0.7071) /
        // 0.2929 = 0.317. The spread is measured from the axis to the wall, so 45 is half the full
        // opening.
        if (d <= 1.0 && c >= cosSpread)
            expected = (c - cosSpread) / (1.0 - cosSpread);
        const VERTEX f = cone.Force(0.0f, p, kZero);
        EXPECT_NEAR(f.z, -expected, 2e-3) << p.x << " " << p.y << " " << p.z;
        // The push runs parallel to the axis and not from the apex towards the point, so x and y
        // stay exactly 0 even for points off the axis.
        EXPECT_EQ(f.x, 0.0f);
        EXPECT_EQ(f.y, 0.0f);
    }
}

TEST_F(ForceScene, AZeroSpreadOrRangePushesNowhereAndTurbulenceOnlyWeakens)
{
    // With a spread of 0 a point on the axis has cosine 1 equal to the limit 1, and the falloff
    // formula would become 0 / 0. With a range of 0 even the point at 0.001 is too far away. Both
    // must give a clean zero.
    for (const auto& [spread, range] : {std::pair{0.0f, 1.0f}, std::pair{45.0f, 0.0f}}) {
        QEConeForceFieldProp* prop = Cone(spread, range);
        ASSERT_NE(prop, nullptr);
        for (float z : {-0.001f, -0.3f, -0.99f})
            ExpectNear(prop->mField->Force(0.0f, {0.0f, 0.0f, z}, kZero), kZero, 0.0f, "no force");
        Destroy(prop);
    }
    // Amplitude 2 with turbulence 0.5 may lose up to half its strength, so the push stays between
    // 2 * (1 - 0.5) = 1 and 2.
    QEConeForceFieldProp* rough = Cone(45.0f, 1.0f, 2.0f, 0.5f);
    bool varied = false;
    float first = 0.0f;
    for (int i = 1; i <= 50; ++i) {
        // The samples run along the axis from 0.019 to 0.95, inside the range of 1. The falloff is
        // 1 all along there, so a change in strength can only come from the turbulence.
        const VERTEX f = rough->mField->Force(0.0f, {0.0f, 0.0f, -0.019f * i}, kZero);
        EXPECT_EQ(f.x, 0.0f);
        EXPECT_LE(f.z, -2.0f * 0.5f + 1e-5f);
        EXPECT_GE(f.z, -2.0f - 1e-5f);
        if (i == 1)
            first = f.z;
        varied = varied || f.z != first;
    }
    EXPECT_TRUE(varied) << "noise changes the strength along the axis";
}

TEST_F(ForceScene, TheConeReadsItsChannelsOncePerTimeAndMovesTheScenesFrame)
{
    QEConeForceFieldProp* prop = Cone(45.0f, 1.0f);
    ASSERT_NE(prop, nullptr);
    QEConeForceField& cone = *prop->mField;
    const VERTEX p = {0.0f, 0.0f, -0.5f};
    cone.Force(3.0f, p, kZero);
    cone.Force(3.0f, p, kZero);
    // The second call asks for the same time and is answered from the cached values, so the
    // channels were read once.
    EXPECT_EQ(cone.mRefreshCount, 1);
    // Asking for a force has a side effect: refreshing at time 3 also moves the scene's current
    // frame there.
    EXPECT_EQ(s.scene.mMovie->GetCurrentFrame(), 3.0f);
    // A change makes the cache stale even at the cached time.
    prop->SetChanged(true);
    // The value -1 marks the cache as empty. It differs from the times asked for here, so the next
    // call refreshes although the time is still 3.
    EXPECT_EQ(cone.mCachedTime, -1.0f);
    cone.Force(3.0f, p, kZero);
    EXPECT_EQ(cone.mRefreshCount, 2);
    // Channels are read at the requested time; the scene's frame is clamped to the timeline.
    prop->mAmplitudeParm->SetValueFrame(4.0f, 40);
    // No SetChanged comes before this call; the new time, 40 against the cached 3, is enough to
    // cause the refresh.
    cone.Force(40.0f, p, kZero);
    EXPECT_EQ(cone.mRefreshCount, 3);
    EXPECT_EQ(s.scene.mMovie->GetCurrentFrame(), 29.0f);
    // The point is on the axis, so the force is the full amplitude. It is compared with the
    // channel's own value at frame 40, past the timeline's end, which shows that the clamping
    // applies to the scene's frame and not to the channel read.
    EXPECT_NEAR(cone.Force(40.0f, p, kZero).z, -prop->mAmplitudeParm->GetValueFrame(40.0f), 1e-5);
}

TEST_F(ForceScene, ATurnedConePushesAlongItsTurnedAxis)
{
    QEConeForceFieldProp* prop = Cone(30.0f, 2.0f);
    ASSERT_NE(prop, nullptr);
    // Codes 2 and 4 are the channels yRotate and xTran, as the table in
    // AConePropHasElevenLimitedChannels lists them.
    QEParm* yRotate = prop->FindParmByCode(2);
    QEParm* xTran = prop->FindParmByCode(4);
    ASSERT_NE(yRotate, nullptr);
    yRotate->SetValueAllKeys(90.0f);
    xTran->SetValueAllKeys(0.5f);
    prop->SetChanged(true);
    // -z turned a quarter about y points along -x or +x; the apex moved to x = 0.5.
    const VERTEX a = prop->mField->Force(0.0f, {1.5f, 0.0f, 0.0f}, kZero);
    // Both probes are 1 away from the moved apex at x = 0.5, one on each side, and well inside the
    // range of 2.
    const VERTEX b = prop->mField->Force(0.0f, {-0.5f, 0.0f, 0.0f}, kZero);
    // One probe gives 1 and the other 0, whichever way round a positive rotation turns. The test
    // thus fixes the axis without depending on the sign of the rotation.
    EXPECT_NEAR(std::fabs(a.x) + std::fabs(b.x), 1.0f, 1e-4) << "exactly one side is inside";
    ExpectNear(prop->mField->mApex, {0.5f, 0.0f, 0.0f}, 1e-5f, "apex");
    const VERTEX pushed = a.x != 0.0f ? a : b;
    EXPECT_NEAR(pushed.x, a.x != 0.0f ? 1.0f : -1.0f, 1e-4) << "pushed away from the apex";
    EXPECT_NEAR(pushed.y, 0.0f, 1e-5);
    EXPECT_NEAR(pushed.z, 0.0f, 1e-4);
}

// ==== props =======================================================================================

TEST_F(ForceScene, AUniformPropHasSevenChannelsAndFollowsItsYAxisAtEachChange)
{
    QEUniformFieldProp* prop = CreateUniformForceProp("ignored", &s.scene);
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(prop->mGeom, nullptr) << "the installed cone model";
    ASSERT_EQ(prop->GetParmList()->Count(), kOffsetChannels + 7);
    ExpectOffsetChannelsFirst(prop);
    const int codes[] = {1, 2, 3, 4, 5, 6, 94};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Channel(prop, i)->GetChannelCode(), codes[i]) << i;
    QEParm* amplitude = Channel(prop, 6);
    // Channel casts without a check, so the real class is confirmed here.
    EXPECT_NE(dynamic_cast<QEForceAmplitudeParm*>(amplitude), nullptr);
    EXPECT_STREQ(amplitude->GetInternalName(), "Amplitude");
    EXPECT_NE(amplitude->mFlags & kParmForceLimits, 0u);
    ASSERT_NE(prop->mField, nullptr);
    // Creating the prop registers its field with the scene. The manager lists the prop's very own
    // field object, and the field points back at the prop.
    ASSERT_EQ(s.scene.mForceFieldManager->Count(), 1);
    EXPECT_EQ((*s.scene.mForceFieldManager)[0], prop->mField);
    EXPECT_EQ(prop->mField->mOwner, prop);
    EXPECT_TRUE(s.scene.mActorList.Includes(prop));

    // ApplyParms brings the prop's matrix up to date from the channels, and SetChanged then makes
    // the field take its direction and magnitude over. Both are needed, in this order, before the
    // field shows new channel values.
    prop->ApplyParms();
    prop->SetChanged(true);
    EXPECT_NEAR(prop->mField->mMagnitude, 1.0f, 1e-6);
    ExpectNear(prop->mField->mDirection, {0.0f, 1.0f, 0.0f}, 1e-5f, "world y");

    // Rotating a quarter about z: the direction turns only at the next change notification.
    Channel(prop, 2)->SetValueAllKeys(90.0f);
    amplitude->SetValueAllKeys(3.0f);
    prop->ApplyParms();
    ExpectNear(prop->mField->mDirection, {0.0f, 1.0f, 0.0f}, 1e-5f, "until the change");
    EXPECT_NEAR(prop->mField->mMagnitude, 1.0f, 1e-6);
    prop->SetChanged(true);
    EXPECT_NEAR(prop->mField->mMagnitude, 3.0f, 1e-6);
    // The sign depends on the sense of rotation, so only the axis is checked here. The comparison
    // with the world matrix below settles the sign.
    EXPECT_NEAR(std::fabs(prop->mField->mDirection.x), 1.0f, 1e-5);
    EXPECT_NEAR(prop->mField->mDirection.y, 0.0f, 1e-5);
    EXPECT_NEAR(prop->mField->mDirection.z, 0.0f, 1e-5);
    // The world matrix's y row, normalised, is the direction.
    const float* row = prop->mWorldMatrix[1];
    const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    ExpectNear(prop->mField->mDirection, {row[0] / length, row[1] / length, row[2] / length}, 1e-5f, "y row");
    VERTEX asked;
    // The direction is written through the pointer and must match the field's exactly, hence the
    // tolerance of 0.
    prop->GetForceDir(&asked);
    ExpectNear(asked, prop->mField->mDirection, 0.0f, "GetForceDir");
    // A uniform field ignores the position, so asking at the origin gives direction times
    // magnitude, here the unit direction times 3.
    ExpectNear(s.scene.mForceFieldManager->Force(0.0f, kZero, kZero), Scaled3(prop->mField->mDirection, 3.0f),
               1e-5f, "the manager");
}

TEST_F(ForceScene, AConePropHasElevenLimitedChannels)
{
    // Made directly and not through Cone, which would overwrite the default values this test is
    // about.
    QEConeForceFieldProp* prop = CreateConeForceFieldProp(nullptr, &s.scene);
    ASSERT_NE(prop, nullptr);
    EXPECT_STREQ(prop->GetInternalName(), "ForceField");
    EXPECT_EQ(prop->mDisplayStyle, 4);
    ASSERT_EQ(prop->GetParmList()->Count(), kOffsetChannels + 11);
    ExpectOffsetChannelsFirst(prop);
    struct Row {
        int code;
        const char* internal;
        float value;
    };
    // The rows follow the list order, where rotation runs y, z, x, unlike the uniform prop. Three
    // channels share code 103, so a lookup by code cannot tell spread, range and turbulence apart.
    const Row rows[] = {{2, "yRotate", 0.0f}, {3, "zRotate", 0.0f},     {1, "xRotate", 0.0f},
                        {10, "Scale", 1.0f},  {4, "xTran", 0.0f},       {5, "yTran", 0.0f},
                        {6, "zTran", 0.0f},   {94, "Amplitude", 1.0f},  {103, "Spread Angle", 45.0f},
                        {103, "Range", 0.1f}, {103, "Turbulence", 0.0f}};
    for (int i = 0; i < 11; ++i) {
        QEParm* c = Channel(prop, i);
        EXPECT_EQ(c->GetChannelCode(), rows[i].code) << i;
        EXPECT_STREQ(c->GetInternalName(), rows[i].internal) << i;
        EXPECT_NEAR(c->GetValueFrame(0.0f), rows[i].value, 1e-6) << i;
    }
    // The members must point at the channels in the list and not at copies, or edits made through
    // the list would not reach the field.
    EXPECT_EQ(prop->mAmplitudeParm, Channel(prop, 7));
    EXPECT_EQ(prop->mSpreadParm, Channel(prop, 8));
    EXPECT_EQ(prop->mRangeParm, Channel(prop, 9));
    EXPECT_EQ(prop->mTurbulenceParm, Channel(prop, 10));
    // The kind is what separates the channels with code 103: kinds 1, 2 and 3 sit at indices 8, 9
    // and 10. Kind 4 matches nothing and gives null.
    for (int kind = 1; kind <= 3; ++kind)
        EXPECT_EQ(QEFindSimpleParmByType(prop, kind), Channel(prop, 7 + kind)) << kind;
    EXPECT_EQ(QEFindSimpleParmByType(prop, 4), nullptr);
    struct Limit {
        QEParm* channel;
        float asked, kept;
    };
    // Values outside the limits are moved to the nearest bound, not refused: spread to 0 .. 90,
    // turbulence to 0 .. 1. For the range just the lower bound of 0 is tried.
    const Limit limits[] = {{prop->mSpreadParm, 120.0f, 90.0f},
                            {prop->mSpreadParm, -5.0f, 0.0f},
                            {prop->mTurbulenceParm, 2.0f, 1.0f},
                            {prop->mTurbulenceParm, -1.0f, 0.0f},
                            {prop->mRangeParm, -1.0f, 0.0f}};
    for (const Limit& l : limits) {
        l.channel->SetValue(l.asked);
        EXPECT_EQ(l.channel->GetValue(), l.kept) << l.channel->GetInternalName() << " " << l.asked;
    }
}

TEST_F(ForceScene, TheConeDrawsItsModelThenTwoGuideLinesUnlessHiddenOrOff)
{
    // Keeps the global drawing context so that it is put back when the test leaves, also after a
    // failed ASSERT; the recording context is a local and must not be used afterwards.
    Restore<CPB_Context3d*> context{gVrelDContext};
    gVrelDContext = nullptr;
    QEConeForceFieldProp* prop = Cone(45.0f, 0.1f);
    ASSERT_NE(prop, nullptr);
    prop->ApplyParms();
    EXPECT_EQ(prop->DrawDList(), -1) << "no drawing context";
    RecordingContext recording;
    gVrelDContext = &recording;
    prop->mFlags |= kActorHidden;
    // A hidden prop, like one switched off below, counts as a successful draw with nothing to do
    // and returns 0, unlike the -1 for a missing context.
    EXPECT_EQ(prop->DrawDList(), 0);
    prop->mFlags &= ~kActorHidden;
    prop->SetOnOff(false, false);
    EXPECT_EQ(prop->DrawDList(), 0);
    EXPECT_TRUE(recording.lines.empty());
    prop->SetOnOff(true, false);

    // Range 0.2, spread 30 at a prop moved to (0, 1, 0): apex there, rim 0.2 behind it along z
    // and 0.2 tan 30 above and below.
    prop->mRangeParm->SetValueAllKeys(0.2f);
    prop->mSpreadParm->SetValueAllKeys(30.0f);
    // Code 5 is yTran. The values take effect through ApplyParms, which has to run before the
    // draw.
    prop->FindParmByCode(5)->SetValueAllKeys(1.0f);
    prop->ApplyParms();
    EXPECT_EQ(prop->DrawDList(), 0) << "the base draw's result";
    ASSERT_EQ(recording.lines.size(), 2u);
    // The rim's half-height is 0.2 * tan 30 = 0.1155, so the two guide lines end at y = 1.1155 and
    // y = 0.8845.
    const float r = 0.2f * std::tan(30.0f * float(M_PI) / 180.0f);
    const CPB_Point3d expected[2] = {{0.0f, 1.0f + r, -0.2f}, {0.0f, 1.0f - r, -0.2f}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(recording.lines[i][0].x, 0.0f, 1e-5);
        EXPECT_NEAR(recording.lines[i][0].y, 1.0f, 1e-5);
        EXPECT_NEAR(recording.lines[i][0].z, 0.0f, 1e-5);
        EXPECT_NEAR(recording.lines[i][1].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(recording.lines[i][1].y, expected[i].y, 1e-5) << i;
        EXPECT_NEAR(recording.lines[i][1].z, expected[i].z, 1e-5) << i;
        EXPECT_EQ(recording.modes[i], 4u) << "drawn in line mode 4";
        EXPECT_EQ(recording.strides[i], 3u);
        EXPECT_FLOAT_EQ(recording.colours[i].x, 0.8f);
    }
    EXPECT_EQ(recording.mLineMode, 0u) << "line mode back to 0";
    EXPECT_FLOAT_EQ(prop->mDisplayRange, 0.2f);
}

TEST_F(ForceScene, DestroyingAPropRemovesExactlyItsField)
{
    QEConeForceFieldProp* a = Cone(45.0f, 1.0f);
    // The uniform prop stands between two cones, so destroying it tests a removal from the middle:
    // the two remaining fields must keep their order.
    QEUniformFieldProp* b = CreateUniformForceProp(nullptr, &s.scene);
    QEConeForceFieldProp* c = Cone(20.0f, 1.0f);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    QEForceFieldManager& manager = *s.scene.mForceFieldManager;
    ASSERT_EQ(manager.Count(), 3);
    Destroy(b);
    ASSERT_EQ(manager.Count(), 2);
    EXPECT_EQ(manager[0], a->mField);
    EXPECT_EQ(manager[1], c->mField);
    Destroy(a);
    ASSERT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager[0], c->mField);
    // Without a scene there is no manager to hold a field, and creation gives null instead of a
    // half-built prop.
    EXPECT_EQ(CreateConeForceFieldProp(nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateUniformForceProp(nullptr, nullptr), nullptr);
}

TEST_F(ForceScene, TheConeBlockHoldsItsAmplitudeChannelAndReadsBackTheSame)
{
    // All four values differ from the defaults 45, 0.1, 1 and 0, so a channel that was not read
    // back cannot pass by chance.
    QEConeForceFieldProp* prop = Cone(35.0f, 0.6f, 2.5f, 0.25f);
    ASSERT_NE(prop, nullptr);
    prop->SetInternalName("wind_1");
    // Standard channel names come from the installation's string table; give them names.
    for (int32_t i = 1; i <= prop->GetParmList()->Count(); ++i)
        prop->GetParmList()->NthItem(i)->SetName(prop->GetParmList()->NthItem(i)->GetInternalName());
    Restore<uint32_t> flags{gIOFlags};
    TempFolder folder;
    const std::string file = folder / "cone.txt";
    // The inner block closes the file before it is read, since buffered text might not have
    // reached the disk yet. Mode "w" empties the file, so nothing remains from an earlier call.
    auto written = [&](QEActor3D* p) {
        {
            BFile out(file.c_str(), "w");
            EXPECT_TRUE(p->DoSave(&out));
        }
        return FileText(file);
    };
    gIOFlags = kIOStandard;
    const std::string text = written(prop);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("\nconeForceFieldProp wind_1\n\t{\n", 0), 0u) << text;
    EXPECT_NE(text.find("\t\tforceAmplitude Amplitude\n\t\t\t{\n"), std::string::npos) << text;
    EXPECT_NE(text.find("subType\tSpreadAngle"), std::string::npos) << text;

    // A selection without the prop writes neither the prop nor its channel.
    gIOFlags = kIOStandard | kIOSelectedOnly;
    EXPECT_EQ(written(prop), "");
    {
        BFile out(file.c_str(), "w");
        // The channel is saved on its own as well, since the empty result for the prop alone would
        // not show that the channel checks the selection itself.
        prop->mAmplitudeParm->DoSave(&out);
    }
    EXPECT_EQ(FileText(file), "");

    gIOFlags = kIOStandard;
    s.scene.InitParser();
    std::string renamed = text;
    // The first prop is still in the scene, so the copy needs another name for the lookup to tell
    // them apart. Only the first occurrence, in the block's header, is replaced.
    renamed.replace(renamed.find("wind_1"), 6, "wind_2");
    MemoryFile in("{\n" + renamed + "}\n");
    ASSERT_EQ(s.scene.mParser->ParseAsciiStream(&in), 0);
    auto* again = dynamic_cast<QEConeForceFieldProp*>(
        static_cast<QEActor3D*>(s.scene.mParser->GetNamedItem("coneForceFieldProp", "wind_2")));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->mField, nullptr);
    // Reading fills the channels the prop was created with. Had the block added its own, the count
    // would be above 6 + 11 = 17.
    EXPECT_EQ(again->GetParmList()->Count(), kOffsetChannels + 11)
        << "the block's channels are the prop's own";
    EXPECT_NEAR(again->mSpreadParm->GetValueFrame(0.0f), 35.0f, 1e-5);
    EXPECT_NEAR(again->mRangeParm->GetValueFrame(0.0f), 0.6f, 1e-5);
    EXPECT_NEAR(again->mAmplitudeParm->GetValueFrame(0.0f), 2.5f, 1e-5);
    EXPECT_NEAR(again->mTurbulenceParm->GetValueFrame(0.0f), 0.25f, 1e-5);
    EXPECT_TRUE(s.scene.mForceFieldManager->Count() >= 2);
    // Writing the copy and putting the old name back must give the first text again, which also
    // covers values not compared one by one above.
    std::string back = written(again);
    back.replace(back.find("wind_2"), 6, "wind_1");
    EXPECT_EQ(back, text);
    // The helper works on the parser, so it runs before the delete. The scene's pointer is then
    // cleared so that it does not refer to the freed parser.
    FreeUnattachedActors(s.scene.mParser);
    delete s.scene.mParser;
    s.scene.mParser = nullptr;
}

TEST_F(ForceScene, TheUniformBlockReadsBackIntoAPropWhoseFieldFollowsIt)
{
    // The six turn and move channels are named by the installation's standard channel names;
    // give the name slots the names the installation would.
    const char* names[] = {"xRotate", "yRotate", "zRotate", "xTran", "yTran", "zTran"};
    std::vector<std::string> saved;
    for (int i = 0; i < 6; ++i) {
        // The old name has to be copied before the next line overwrites its slot. The slots used
        // are 41 to 46.
        saved.emplace_back(gStrArray[41 + i]);
        std::snprintf(gStrArray[41 + i], kQENameSlotSize, "%s", names[i]);
    }
    // Puts the names back in its destructor, so that a failed ASSERT, which leaves the test early,
    // does not pass the changed global names on. It holds only a reference; saved is declared
    // earlier and therefore outlives it.
    struct PutBack {
        const std::vector<std::string>& names;
        ~PutBack()
        {
            for (int i = 0; i < 6; ++i)
                std::snprintf(gStrArray[41 + i], kQENameSlotSize, "%s", names[size_t(i)].c_str());
        }
    } putBack{saved};
    // Created after the slots were filled, because the channels get their names from them, as the
    // check for xRotate confirms.
    QEUniformFieldProp* prop = CreateUniformForceProp(nullptr, &s.scene);
    ASSERT_NE(prop, nullptr);
    prop->SetInternalName("breeze");
    EXPECT_STREQ(Channel(prop, 0)->GetInternalName(), "xRotate");
    Channel(prop, 0)->SetValueAllKeys(90.0f);  // about x: y turns onto z
    Channel(prop, 6)->SetValueAllKeys(2.5f);
    Restore<uint32_t> flags{gIOFlags};
    TempFolder folder;
    const std::string file = folder / "uniform.txt";
    gIOFlags = kIOStandard;
    {
        BFile out(file.c_str(), "w");
        EXPECT_TRUE(prop->DoSave(&out));
    }
    const std::string text = FileText(file);
    EXPECT_EQ(text.rfind("\nuniformForceFieldProp breeze\n\t{\n", 0), 0u) << text;
    EXPECT_NE(text.find("\t\tforceAmplitude Amplitude\n\t\t\t{\n"), std::string::npos) << text;
    // While only morphs are written the amplitude channel stays out.
    gIOFlags = kIOStandard | kIOMorphsOnly;
    {
        BFile out(file.c_str(), "w");
        Channel(prop, 6)->DoSave(&out);
    }
    EXPECT_EQ(FileText(file), "");

    gIOFlags = kIOStandard;
    std::string renamed = text;
    renamed.replace(renamed.find("breeze"), 6, "gust");
    s.scene.InitParser();
    MemoryFile in("{\n" + renamed + "}\n");
    ASSERT_EQ(s.scene.mParser->ParseAsciiStream(&in), 0);
    auto* again = dynamic_cast<QEUniformFieldProp*>(
        static_cast<QEActor3D*>(s.scene.mParser->GetNamedItem("uniformForceFieldProp", "gust")));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->mField, nullptr);
    ASSERT_EQ(again->GetParmList()->Count(), kOffsetChannels + 7);
    EXPECT_NE(dynamic_cast<QEForceAmplitudeParm*>(Channel(again, 6)), nullptr);
    EXPECT_NEAR(Channel(again, 6)->GetValueFrame(0.0f), 2.5f, 1e-5);
    // The field is compared only after the channels were applied and the change announced, the
    // same two steps an edited prop needs.
    again->ApplyParms();
    again->SetChanged(true);
    EXPECT_NEAR(again->mField->mMagnitude, 2.5f, 1e-5);
    // A quarter turn about x takes y onto z. The absolute value leaves the sense of rotation open.
    EXPECT_NEAR(std::fabs(again->mField->mDirection.z), 1.0f, 1e-5) << "the turned y axis";
    EXPECT_NEAR(again->mField->mDirection.y, 0.0f, 1e-5);
    FreeUnattachedActors(s.scene.mParser);
    delete s.scene.mParser;
    s.scene.mParser = nullptr;
}
