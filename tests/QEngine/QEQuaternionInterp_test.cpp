// Quaternion mode of an actor's rotations: switching it, the cache window, slerped and held
// segments, whole turns, and the rotation order read from the channel list.
#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStandardParms.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Rotations {
    explicit Rotations(int frames = 30, const char* letters = "xyz") : s(frames)
    {
        for (const char* c = letters; *c != '\0'; ++c) {
            const int axis = *c - 'x';
            QEParm* p = dynamic_cast<QEParm*>(QEScene::CreateObject(0x80024 + axis, &s.scene, nullptr));
            p->IParm((std::string("rotate") + *c).c_str(), 1, axis + 1, s.actor, 0);
            s.actor->AddParm(p);
            rot[axis] = p;
        }
    }
    // Keys (frame, value) on the axis's channel, all of one segment type.
    void Keys(int axis, std::vector<std::pair<int, float>> keys, uint32_t type = kKeyLinear)
    {
        QEInterp* interp = rot[axis]->GetInterp();
        for (auto [frame, value] : keys)
            interp->SetKeyFrame(frame, value);
        for (int i = 0; i < interp->GetNumbKeys(); ++i)
            interp->SetKeyFlag(i, static_cast<int>(type));
    }
    float At(int axis, int frame)
    {
        s.Frame(static_cast<float>(frame));
        return rot[axis]->GetValue();
    }
    bool On() const { return (s.actor->mFlags & kActorQuaternion) != 0; }

    LayerScene s;
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
};

TEST(QEQuaternionInterp, SwitchingTheMode)
{
    {
        Rotations r;
        r.Keys(1, {{10, 90}});
        r.s.actor->QuaternionEnable(1);
        EXPECT_TRUE(r.On());
        for (QEParm* p : r.rot)
            EXPECT_TRUE(p->GetInterp()->mFlags & kInterpQuaternion);
        r.s.actor->QuaternionEnable(0);
        EXPECT_FALSE(r.On());
        EXPECT_FALSE(r.rot[1]->GetInterp()->mFlags & kInterpQuaternion);
    }
    {
        Rotations single;  // every channel holds its default key only
        single.s.actor->QuaternionEnable(1);
        EXPECT_FALSE(single.On());
    }
    {
        Rotations oneFrame(1);
        oneFrame.Keys(1, {{0, 90}});
        oneFrame.rot[1]->GetInterp()->SetKeyFrame(0, 5.0f);
        oneFrame.rot[0]->GetInterp()->SetKeyFrame(3, 5.0f);  // keys past a one-frame timeline
        oneFrame.s.actor->QuaternionEnable(1);
        EXPECT_FALSE(oneFrame.On());
    }
    {
        Rotations missing(30, "xy");
        missing.s.actor->mFlags |= kActorQuaternion;
        missing.Keys(1, {{10, 90}});
        missing.s.actor->QuaternionEnable(1);
        EXPECT_FALSE(missing.On());
    }
}

TEST(QEQuaternionInterp, ALinearSegmentAboutOneAxisIsEven)
{
    Rotations r;
    for (int a = 0; a < 3; ++a)
        r.Keys(a, {});
    r.Keys(1, {{10, 90}});
    r.s.actor->QuaternionEnable(1);
    ASSERT_TRUE(r.On());
    for (int f = 0; f <= 10; ++f) {
        EXPECT_NEAR(r.At(1, f), 9.0f * f, 0.05f) << "frame " << f;
        EXPECT_NEAR(r.At(0, f), 0.0f, 0.05f) << "frame " << f;
        EXPECT_NEAR(r.At(2, f), 0.0f, 0.05f) << "frame " << f;
    }
    EXPECT_EQ(r.At(1, 10), 90.0f);  // key frames hold the key values exactly
    // Without looping the frames after the last key hold its orientation.
    EXPECT_NEAR(r.At(1, 25), 90.0f, 0.05f);
    // The window starts at the asked frame and is cut at the last frame.
    EXPECT_EQ(r.rot[1]->mRotCacheFirst, 0);
    EXPECT_EQ(r.rot[1]->mRotCacheLast, 29);
    r.rot[1]->mRotCache.reset();
    r.rot[1]->mRotCacheFirst = r.rot[1]->mRotCacheLast = -1;
    ASSERT_TRUE(r.s.actor->QuaternioncacheInterpolation(1, 100));
    EXPECT_EQ(r.rot[1]->mRotCacheFirst, 0);  // frame 1 fills from 0
    ASSERT_TRUE(r.s.actor->QuaternioncacheInterpolation(20, 5));
    EXPECT_EQ(r.rot[0]->mRotCacheFirst, 20);
    EXPECT_EQ(r.rot[2]->mRotCacheLast, 24);
    EXPECT_EQ(r.rot[2]->mRotCacheCapacity, 5);
}

TEST(QEQuaternionInterp, WholeTurnsAndHeldSegments)
{
    Rotations turns;
    for (int a = 0; a < 3; ++a)
        turns.Keys(a, {});
    turns.Keys(1, {{10, 740}});
    turns.s.actor->QuaternionEnable(1);
    // Two whole turns and 20 degrees over ten frames: 74 degrees a frame, not the 2 of the
    // short arc from 0 to 20.
    for (int f = 1; f < 10; ++f)
        EXPECT_NEAR(turns.At(1, f), 74.0f * f, 0.1f) << "frame " << f;

    Rotations held;
    for (int a = 0; a < 3; ++a)
        held.Keys(a, {}, kKeyConstant);
    held.Keys(1, {{10, 90}}, kKeyConstant);
    held.Keys(2, {{10, 40}}, kKeyConstant);
    held.s.actor->QuaternionEnable(1);
    EXPECT_EQ(held.At(1, 5), 0.0f);
    EXPECT_EQ(held.At(2, 9), 0.0f);
    EXPECT_EQ(held.At(1, 12), 90.0f);
    EXPECT_EQ(held.At(2, 10), 40.0f);

    Rotations looped;
    Restore<bool> loop(gLoopInterp);
    gLoopInterp = true;
    for (int a = 0; a < 3; ++a)
        looped.Keys(a, {});
    looped.Keys(2, {{9, 60}});
    looped.s.actor->QuaternionEnable(1);
    // After the last key the turn heads back to key 0's orientation, reached at the last frame.
    EXPECT_NEAR(looped.At(2, 19), 30.0f, 0.05f);
    EXPECT_NEAR(looped.At(2, 29), 0.0f, 0.05f);
}

TEST(QEQuaternionInterp, TheOrderIsTheChannelListOrder)
{
    struct Case {
        const char* letters;
        long order[3];
    };
    const Case cases[] = {{"xyz", {0, 1, 2}}, {"zxy", {2, 0, 1}}, {"yzx", {1, 2, 0}}, {"zyx", {2, 1, 0}}};
    for (const Case& c : cases) {
        Rotations r(30, c.letters);
        long order[3] = {-1, -1, -1};
        QEParm *x = nullptr, *y = nullptr, *z = nullptr;
        r.s.actor->GetGimbal(order, &x, &y, &z);
        EXPECT_EQ(std::vector<long>(order, order + 3), std::vector<long>(c.order, c.order + 3)) << c.letters;
        EXPECT_EQ(x, r.rot[0]);
        EXPECT_EQ(z, r.rot[2]);
    }
    // An order other than x, y, z still gives each channel its own axis's angle.
    Rotations r(30, "zxy");
    for (int a = 0; a < 3; ++a)
        r.Keys(a, {});
    r.Keys(0, {{10, 50}});
    r.s.actor->QuaternionEnable(1);
    EXPECT_NEAR(r.At(0, 5), 25.0f, 0.05f);
    EXPECT_NEAR(r.At(1, 5), 0.0f, 0.05f);

    float x[2] = {0, 0}, y[2] = {0, 0};
    long order[3] = {2, 0, 1};
    float angles[3] = {30, 10, 20};
    FrameSetRotsValue(1, order, angles, x, y, nullptr);
    EXPECT_EQ(x[1], 10.0f);
    EXPECT_EQ(y[1], 20.0f);
}

}  // namespace
