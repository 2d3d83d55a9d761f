// The hand dials: grasp, thumb grasp and spread turn the finger and thumb joints below a hand by
// the change of the dial, with each joint's factor and side, and key them.
#include "QEngine/QEHandParms.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Builds a hand with short chains of finger and thumb joints in a scene, and lets tests turn a
// dial on the hand and read the joints' angles. Dial creates a dial and attaches it to the hand,
// Turn sets its value and applies it, and Rot looks a joint up by name and returns one angle.
// Tests switch gAllowMetaParmFunctions on after making a Hand, because its allow member takes the
// flag during construction.
struct Hand {
    Hand() : allow(gAllowMetaParmFunctions)
    {
        hand = s.NewActor("rHand:1");
        // Chains of joints under the hand, each with x, y, z rotations in that order.
        const std::vector<std::vector<const char*>> chains = {{"rIndex1:1", "rIndex2:1", "rIndex3:1"},
                                                              {"rMid1:1"},
                                                              {"rRing1:1"},
                                                              {"rPinky1:1"},
                                                              {"rThumb1:1", "rThumb2:1"},
                                                              {"lIndex1:1"},
                                                              {"lThumb1:1"},
                                                              {"rWrist:1"}};
        for (const auto& chain : chains) {
            // Each chain starts again at the hand, and within a chain each joint hangs below the
            // one before, so rIndex3 is three levels down.
            QEActor3D* parent = hand;
            for (const char* name : chain) {
                QEActor3D* joint = s.NewActor(name);
                joint->mParent = parent;
                parent->mChildList->Append(joint);
                for (int axis = 0; axis < 3; ++axis) {
                    QEParm* p =
                        dynamic_cast<QEParm*>(QEScene::CreateObject(0x80024 + axis, &s.scene, nullptr));
                    // The rotations get codes 1, 2 and 3 for x, y and z, which is why Rot adds 1
                    // to its axis.
                    p->IParm("rot", 1, axis + 1, joint, 0);
                    joint->AddParm(p);
                }
                // The key is the name up to its colon, so "rIndex1:1" is found as "rIndex1". Every
                // name in the chains therefore needs a colon.
                joints[std::string(name, std::strchr(name, ':'))] = joint;
                parent = joint;
            }
        }
    }
    QEParm* Dial(QESceneObject::ID id)
    {
        QEParm* p = dynamic_cast<QEParm*>(QEScene::CreateObject(id, &s.scene, nullptr));
        // Gives the three dials codes 46, 47 and 48 for ids 0x80038 to 0x8003a, clear of the
        // rotation codes 1 to 3.
        p->IParm("dial", 1, static_cast<int>(id - 0x80038 + 46), hand, 0);
        hand->AddParm(p);
        p->InitValue();
        return p;
    }
    // Setting the value alone does not turn the joints; DoFunction passes the change on to them.
    void Turn(QEParm* dial, float value)
    {
        dial->SetValue(value);
        dial->DoFunction(1.0f);
    }
    // The joint's rotation about the axis.
    float Rot(const char* joint, int axis) { return joints.at(joint)->FindParmByCode(axis + 1)->GetValue(); }

    LayerScene s;
    Restore<bool> allow;
    QEActor3D* hand;
    std::map<std::string, QEActor3D*> joints;
};

TEST(QEHandParms, GraspCurlsTheFingersAboutTheirLastAxis)
{
    Hand h;
    gAllowMetaParmFunctions = true;
    QEParm* grasp = h.Dial(0x80038);
    EXPECT_TRUE(grasp->IsMetaParm());
    h.Turn(grasp, 10.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex1", 2), 9.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex2", 2), 10.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex3", 2), 10.0f);
    // The side belongs to the joint and not to the hand: this left finger hangs below a right hand
    // and still turns the other way.
    EXPECT_FLOAT_EQ(h.Rot("lIndex1", 2), -9.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex1", 0), 0.0f);
    EXPECT_FLOAT_EQ(h.Rot("rThumb1", 1), 0.0f);  // the thumb has its own dial
    EXPECT_FLOAT_EQ(h.Rot("rWrist", 2), 0.0f);
    EXPECT_TRUE(h.joints.at("rIndex1")->FindParmByCode(3)->HasKeyAtFrame(0.0f));

    h.Turn(grasp, -10.0f);  // a change of -20
    // The factors depend on the direction. Closing by 10 gave the first joint 9 and the third 10,
    // while opening by 20 gives the first the full -20 and the third -18.
    EXPECT_FLOAT_EQ(h.Rot("rIndex1", 2), 9.0f - 20.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex3", 2), 10.0f - 18.0f);
    h.Turn(grasp, 0.0f);  // nothing, and -10 stays the last applied value
    EXPECT_FLOAT_EQ(h.Rot("rIndex1", 2), -11.0f);
    h.Turn(grasp, -5.0f);
    // Measured from the remembered -10 the change is +5, which takes this joint from -10 to -5.
    // Had the 0 been remembered, the change would be -5 and the joint would end at -15.
    EXPECT_FLOAT_EQ(h.Rot("rIndex2", 2), -10.0f + 5.0f);

    gAllowMetaParmFunctions = false;
    h.Turn(grasp, 30.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex2", 2), -5.0f);
    gAllowMetaParmFunctions = true;
    h.Turn(grasp, 30.0f);  // the last applied value did not move: a change of 35
    EXPECT_FLOAT_EQ(h.Rot("rIndex2", 2), 30.0f);
}

TEST(QEHandParms, ThumbAndSpread)
{
    Hand h;
    gAllowMetaParmFunctions = true;
    h.Turn(h.Dial(0x80039), 10.0f);
    // The thumb turns about y, and its signs are the reverse of the fingers' under grasp: negative
    // on the right, positive on the left.
    EXPECT_FLOAT_EQ(h.Rot("rThumb1", 1), -9.0f);
    EXPECT_FLOAT_EQ(h.Rot("rThumb2", 1), -10.0f);
    EXPECT_FLOAT_EQ(h.Rot("lThumb1", 1), 9.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex1", 2), 0.0f);

    h.Turn(h.Dial(0x8003a), 10.0f);
    struct Expected {
        const char* joint;
        float y;
    };
    // The fingers fan out from the middle with factors 1, 0.5, -0.5 and -1, mirrored for the left.
    // The second index joint stays at 0, as spread turns only the first joint of a finger.
    for (const Expected& e : {Expected{"rIndex1", 10}, Expected{"rMid1", 5}, Expected{"rRing1", -5},
                              Expected{"rPinky1", -10}, Expected{"lIndex1", -10}, Expected{"rIndex2", 0}})
        EXPECT_FLOAT_EQ(h.Rot(e.joint, 1), e.y) << e.joint;
}

TEST(QEHandParms, ChangesStayWithinTheJointsLimits)
{
    Hand h;
    gAllowMetaParmFunctions = true;
    const uint8_t limits = gUseLimits;
    QEParm* bend = h.joints.at("rIndex2")->FindParmByCode(3);
    // This joint takes the full change when closing, so without the maximum of 4 it would reach
    // 10.
    bend->SetMaxValue(4.0f);
    h.Turn(h.Dial(0x80038), 10.0f);
    EXPECT_FLOAT_EQ(h.Rot("rIndex2", 2), 4.0f);
    EXPECT_EQ(gUseLimits, limits);  // put back
}

}  // namespace
