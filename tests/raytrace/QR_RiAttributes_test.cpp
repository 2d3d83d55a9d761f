/*
 * Exercises the requests that set surface attributes and the growing array of attribute records
 * behind them. QR_RiInitOptions and then QR_RiInitAttributes give a world its root, record 0, and
 * later requests act on the record that currentAttribute names. A begin appends a copy and moves
 * currentAttribute to it, while an end only moves the index back to the parent, so records pile up
 * in order of creation and an index says nothing about nesting depth. The tests read records back
 * by index, and the last ones cover a failed allocation and a world that has no record at all.
 */
#include "raytrace/QR_RiAttributes.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using qrtest::PrintCapture;

// A world after the option reset with its root attribute record.
std::unique_ptr<QR_World> RootWorld()
{
    auto world = qrtest::NewWorld();
    QR_RiInitOptions(world.get(), 0);
    QR_RiInitAttributes(world.get());
    return world;
}

// Returns a reference, so a test that keeps it sees what later requests write into that record.
// The index must name an existing record, as nothing is checked here.
QR_Attribute& Record(QR_World* world, int index)
{
    return *world->attributes->array.At(static_cast<unsigned long>(index));
}

TEST(QR_RiAttributes, TheRootRecordHasItsDefaults)
{
    auto world = RootWorld();
    ASSERT_EQ(world->attributes->count, 1u);
    const QR_Attribute& root = Record(world.get(), 0);
    EXPECT_EQ(root.theColor.r, 1);
    EXPECT_EQ(root.theColor.b, 1);
    EXPECT_EQ(root.opacity.g, 0);
    EXPECT_EQ(root.surface.numNodes, 0);
    EXPECT_EQ(root.surface.ownsNodes, 1);
    EXPECT_EQ(root.surface.nodes, nullptr);
    EXPECT_EQ(root.displacement.ownsNodes, 1);
    EXPECT_EQ(root.shadingRate, 1);
    EXPECT_EQ(root.originalShadingRate, 1);
    EXPECT_EQ(root.shadingInterpolation, 2);
    EXPECT_EQ(root.motionFactor, 1);
    // 7 is 1 | 2 | 4: seen in reflections, seen in shadows and may be transparent. Matte (8) and
    // evalcolorbeforeopacity (16) start clear.
    EXPECT_EQ(root.flags, 7);
    EXPECT_EQ(root.objectToWorld.samples, 1);
    EXPECT_EQ(root.screenToObject.matrices[0][15], 1);
    EXPECT_EQ(root.screenToObject.matrices[0][1], 0);
    EXPECT_EQ(root.objectToCamera.matrices[0][10], 1);
    EXPECT_EQ(root.uBasis, 4);
    EXPECT_EQ(root.vBasis, 4);
    EXPECT_EQ(root.uStep, 1);
    // EXPECT_FLOAT_EQ allows 4 ULPs, so the matrix must hold the three-decimal values themselves;
    // -1/6 or 2/3 would fail.
    EXPECT_FLOAT_EQ(root.cbMat_u[0], -0.166f);
    EXPECT_FLOAT_EQ(root.cbMat_v[13], 0.666f);
    EXPECT_EQ(root.orientation, 0);
    EXPECT_EQ(root.displacementBounds, 0);
    EXPECT_EQ(root.parent, 0);

    // A second reset resets record 0 whatever is current, and makes no second root.
    QR_RiAttributeBegin(world.get());
    // Goes to record 1, the current one, as sqrt(9) = 3. Finding that 3 after the reset shows that
    // record 1 was left alone.
    QR_RiShadingRate(world.get(), 9);
    Record(world.get(), 0).theColor = {0, 0, 0};
    QR_RiInitAttributes(world.get());
    EXPECT_EQ(world->attributes->count, 2u);
    EXPECT_EQ(Record(world.get(), 0).theColor.g, 1);
    EXPECT_EQ(Record(world.get(), 1).shadingRate, 3);

    // Locked settings keep the preview's preset rate and displacement bound.
    world->settingsLocked = true;
    // Both values differ from the defaults 1 and 0, so a reset that ignored the lock would show.
    Record(world.get(), 0).shadingRate = Record(world.get(), 0).originalShadingRate = 0.5f;
    Record(world.get(), 0).displacementBounds = 0.25f;
    QR_RiInitAttributes(world.get());
    EXPECT_EQ(Record(world.get(), 0).shadingRate, 0.5f);
    EXPECT_EQ(Record(world.get(), 0).originalShadingRate, 0.5f);
    EXPECT_EQ(Record(world.get(), 0).displacementBounds, 0.25f);
}

TEST(QR_RiAttributes, SingleAttributeRequests)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    const QR_Attribute& root = Record(w, 0);
    // The request takes an area and stores the side of its square: sqrt(4) = 2, in the working
    // rate and the original alike.
    QR_RiShadingRate(w, 4);
    EXPECT_EQ(root.shadingRate, 2);
    EXPECT_EQ(root.originalShadingRate, 2);
    // A rate of 0 is raised to 0.01 before the root is taken, so 0.1 is stored and not 0.
    QR_RiShadingRate(w, 0);
    EXPECT_FLOAT_EQ(root.shadingRate, std::sqrt(0.01f));

    // Only the exact word "smooth" gives 2. Another letter case or a null pointer falls to 1
    // without an error.
    const struct {
        const char* text;
        int expected;
    } interpolations[] = {{"smooth", 2}, {"constant", 1}, {"Smooth", 1}, {nullptr, 1}};
    for (const auto& c : interpolations) {
        QR_RiShadingInterpolation(w, c.text);
        EXPECT_EQ(root.shadingInterpolation, c.expected) << (c.text ? c.text : "null");
    }
    // Each row starts from the value the row before it left: "outside" is tried at 1 and "inside"
    // at 0. Moving or adding a row changes what the later ones start from.
    const struct {
        const char* text;
        int expected;
    } orientations[] = {{"rh", 1}, {"outside", 1}, {"lh", 0}, {"inside", 1}};
    for (const auto& c : orientations) {
        QR_RiOrientation(w, c.text);
        EXPECT_EQ(root.orientation, c.expected) << c.text;
    }

    // The argument is a truth value: 3 sets bit 8 and is not itself merged into the flags, and 0
    // clears that bit alone.
    QR_RiMatte(w, 3);
    EXPECT_EQ(root.flags, 7 | 8);
    QR_RiMatte(w, 0);
    EXPECT_EQ(root.flags, 7);
    const float bound[6] = {-1, 1, -2, 2, -3, 3};
    QR_RiBound(w, bound);
    EXPECT_EQ(root.bound0.x, -1);
    EXPECT_EQ(root.bound0.z, -2);
    EXPECT_EQ(root.bound1.x, 2);
    EXPECT_EQ(root.bound1.z, 3);
    QR_RiTextureCoordinates(w, 1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(root.textureCoordinates[0], 1);
    EXPECT_EQ(root.textureCoordinates[7], 8);
    const float red[3] = {1, 0, 0}, half[3] = {0.5f, 0.5f, 0.5f};
    QR_RiColor(w, red);
    QR_RiOpacity(w, half);
    EXPECT_EQ(root.theColor.g, 0);
    EXPECT_EQ(root.opacity.b, 0.5f);

    QR_RiSides(w, 1);
    EXPECT_EQ(w->sides, 1);
    w->displayMode = 2;  // depth only
    // With displayMode 2 the requested single side is overruled and 2 is stored, so the order of
    // the display and sides requests matters.
    QR_RiSides(w, 1);
    EXPECT_EQ(w->sides, 2);
}

TEST(QR_RiAttributes, AttributeGroupsSwitchFlags)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    const QR_Attribute& root = Record(w, 0);
    // Option values are passed by address, as shorts for the switches. 256 has a zero low byte, so
    // it counts as on only if the whole short is read.
    short off = 0, big = 256, on = 1;
    // Clears bit 2 alone: 7 becomes 1 | 4.
    QR_RiAttribute(w, "raytracer", "visibleinshadows", &off, nullptr);
    EXPECT_EQ(root.flags, 1 | 4);
    QR_RiAttribute(w, "raytracer", "visibleinshadows", &big, nullptr);
    EXPECT_EQ(root.flags, 7);
    // One call may carry several name and value pairs up to the null; bits 1 and 2 both go and 4
    // is left.
    QR_RiAttribute(w, "raytracer", "visibleinreflections", &off, "visibleinshadows", &off, nullptr);
    EXPECT_EQ(root.flags, 4);
    // Clears bit 4 and sets bit 16, which leaves 16 alone.
    QR_RiAttribute(w, "shadows", "canbetransparent", &off, "evalcolorbeforeopacity", &on, nullptr);
    EXPECT_EQ(root.flags, 16);
    float displacement = 0.75f;
    QR_RiAttribute(w, "bound", "displacement", &displacement, nullptr);
    EXPECT_EQ(root.displacementBounds, 0.75f);
    // Unknown groups and options, and other letter cases, change nothing.
    QR_RiAttribute(w, "Raytracer", "visibleinshadows", &on, nullptr);
    // "visible" is the start of a known option name, so a match by prefix would set a bit and move
    // the flags off 16.
    QR_RiAttribute(w, "raytracer", "visible", &on, nullptr);
    QR_RiAttribute(w, "other", "displacement", &displacement, nullptr);
    EXPECT_EQ(root.flags, 16);
}

TEST(QR_RiAttributes, TheStackKeepsPoppedRecords)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    const float green[3] = {0, 1, 0};
    QR_RiAttributeBegin(w);
    EXPECT_EQ(w->currentAttribute, 1);
    EXPECT_EQ(Record(w, 1).parent, 0);
    QR_RiColor(w, green);
    // Set by hand to show that the end also puts the motion sample back to 0.
    w->motionObjectSample = 1;
    QR_RiAttributeEnd(w);
    EXPECT_EQ(w->currentAttribute, 0);
    EXPECT_EQ(w->motionObjectSample, 0);
    EXPECT_EQ(Record(w, 0).theColor.r, 1);
    EXPECT_EQ(Record(w, 1).theColor.r, 0);
    EXPECT_EQ(Record(w, 1).theColor.g, 1);
    // An end without a begin stays at the root.
    QR_RiAttributeEnd(w);
    EXPECT_EQ(w->currentAttribute, 0);

    // A record shared with geometry is copied before a change, once.
    w->attributePending = true;
    // Copy on write: the flag makes the colour request append a copy, switch to it and clear the
    // flag. The copy gets index 2 because the popped record 1 keeps its slot.
    QR_RiColor(w, green);
    EXPECT_EQ(w->currentAttribute, 2);
    EXPECT_FALSE(w->attributePending);
    EXPECT_EQ(Record(w, 2).parent, 0);
    EXPECT_EQ(Record(w, 0).theColor.r, 1);
    // With the flag cleared by the colour request, this one writes into record 2 in place.
    QR_RiOpacity(w, green);
    EXPECT_EQ(w->currentAttribute, 2);
    // Direct writers do not copy.
    w->attributePending = true;
    // Stored as sqrt(16) = 4 in record 2 although the flag is up.
    QR_RiShadingRate(w, 16);
    EXPECT_EQ(w->currentAttribute, 2);
    EXPECT_EQ(Record(w, 2).shadingRate, 4);
}

TEST(QR_RiAttributes, NewRecordsCopyTheirParentOrStartZeroed)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    // Fills indexes 1 to 5, so that the record copied below is not the root and a parent of 5 can
    // be told from the default 0.
    for (int i = 0; i < 5; ++i) {
        QR_objects_newAttribute(w, 0, nullptr);
    }
    Record(w, 5).shadingRate = 7;
    Record(w, 5).flags = 3;
    QR_Object object{};
    // The new index is returned and also stored in the object; the other calls here pass null for
    // no object.
    const int copy = QR_objects_newAttribute(w, 5, &object);
    EXPECT_EQ(copy, 6);
    EXPECT_EQ(object.attribute, 6u);
    EXPECT_EQ(Record(w, 6).shadingRate, 7);
    EXPECT_EQ(Record(w, 6).flags, 3);
    EXPECT_EQ(Record(w, 6).parent, 5);
    // The 1 has come down through two copies, from record 0 to 5 and from 5 to 6.
    EXPECT_EQ(Record(w, 6).theColor.r, 1);
    // A parent of -1 copies nothing and applies no defaults either: the shading rate is 0 here,
    // where the root has 1.
    const int zeroed = QR_objects_newAttribute(w, -1, nullptr);
    EXPECT_EQ(Record(w, zeroed).theColor.r, 0);
    EXPECT_EQ(Record(w, zeroed).shadingRate, 0);
    EXPECT_EQ(Record(w, zeroed).parent, 0);
}

TEST(QR_RiAttributes, AFullArrayFailsAndTheCurrentRecordStays)
{
    auto world = RootWorld();
    QR_World* w = world.get();
    // As if the first chunk were full: the next record needs a second chunk.
    w->attributes->count = w->attributes->capacity = QR_ATTRIBUTES_PER_CHUNK;
    PrintCapture print;
    QR_platform_failAllocationsAfter(1);
    EXPECT_EQ(QR_objects_newAttribute(w, 0, nullptr), -1);
    QR_platform_failAllocationsAfter(0);
    EXPECT_NE(print.text().find("newAttribute failed!"), std::string::npos);
    EXPECT_TRUE(w->fatalError);
    EXPECT_TRUE(w->memoryExhausted);
    // A failed growth leaves count and capacity as they were, so a later request can try the same
    // step again.
    EXPECT_EQ(w->attributes->count, static_cast<uint32_t>(QR_ATTRIBUTES_PER_CHUNK));
    EXPECT_EQ(w->attributes->capacity, static_cast<uint32_t>(QR_ATTRIBUTES_PER_CHUNK));

    QR_platform_failAllocationsAfter(1);
    // When the push fails the current index stays at 0, so no half-made record becomes current.
    QR_RiAttributeBegin(w);
    EXPECT_EQ(w->currentAttribute, 0);
    w->attributePending = true;
    const float blue[3] = {0, 0, 1};
    QR_platform_failAllocationsAfter(1);
    // The copy fails, yet the colour is still written, now into the shared record 0: its red goes
    // from 1 to 0.
    QR_RiColor(w, blue);
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(w->currentAttribute, 0);
    EXPECT_EQ(Record(w, 0).theColor.r, 0);
    // Once memory is back the copy is made.
    QR_RiColor(w, blue);
    // The flag outlived the failed attempt, so this request makes the copy. Its index is the first
    // slot of the second chunk.
    EXPECT_EQ(w->currentAttribute, QR_ATTRIBUTES_PER_CHUNK);
}

TEST(QR_RiAttributes, RequestsWithoutRecordsDoNothing)
{
    auto world = qrtest::NewWorld();
    QR_World* w = world.get();
    // QR_RiInitAttributes is left out on purpose: the array exists but has a count of 0.
    QR_RiInitOptions(w, 0);
    const float red[3] = {1, 0, 0};
    QR_RiColor(w, red);
    QR_RiShadingRate(w, 4);
    QR_RiAttributeBegin(w);
    QR_RiAttributeEnd(w);
    EXPECT_EQ(w->attributes->count, 0u);
    PrintCapture print;
    // The capture starts just before this call, so only the orientation request is held to a
    // message; whether the earlier ones print is not tested.
    QR_RiOrientation(w, "rh");
    EXPECT_NE(print.text().find("Improper nesting of RiOrientation call"), std::string::npos);
    QR_RiColor(nullptr, red);
}

}  // namespace
