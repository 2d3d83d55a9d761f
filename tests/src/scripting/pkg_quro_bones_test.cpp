// Bones and skeletons as the bone tools reach them: the skeleton's members with their range
// messages and self names, bone fields, deleting with and without a kept slot, written ids that
// name no bone, and bones cut loose when deleted.
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/quroglobals.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <string>

namespace {

class BoneBindingTest : public QuroBindingTest {
protected:
    void SetUp() override
    {
        QuroBindingTest::SetUp();
        fSavedNaming = QuroGlobals::AutoNaming;
        QuroGlobals::AutoNaming = false;
        Give("layer", &fLayer, "BoneLayer");
        Give("skel", fLayer.Skeleton(), "M_Skeleton");
    }
    void TearDown() override
    {
        QuroGlobals::AutoNaming = fSavedNaming;
        QuroBindingTest::TearDown();
    }
    M_Skeleton& Skeleton() { return *fLayer.Skeleton(); }
    // A chain of bones, each the parent of the next, along x from the origin with length 1.
    void Chain(int count)
    {
        for (int i = 0; i < count; i++) {
            M_Bone* bone = Skeleton().AddBone(0);
            bone->fParent = i - 1;
            bone->fLength = 1.0f;
            bone->fAnimPos.SetValue(0, RV_Vector2(i == 0 ? 0.0f : 1.0f, 0.0f));
            bone->fPos = bone->fAnimPos.GetValue(0);
            bone->fAnimAngle.SetValue(0, 0.0f);
            bone->fAngle = 0.0f;
        }
        Skeleton().UpdateBoneMatrix(-1);
    }

    BoneLayer fLayer;

private:
    bool fSavedNaming = false;
};

TEST_F(BoneBindingTest, TheLayerGivesItsOwnSkeleton)
{
    ASSERT_EQ(lua.Error("s = layer:Skeleton()"), "");
    EXPECT_TRUE(lua.Boolean("s == skel and tolua.type(s) == 'M_Skeleton'"));
    EXPECT_EQ(lua.Number("skel:CountBones()"), 0);
    EXPECT_EQ(lua.Number("skel:NearestBone(RV.Vector2())"), -1);  // empty skeleton
    EXPECT_EQ(lua.Number("skel.fBindingMode"), FLEXI_BINDING);
    ASSERT_EQ(lua.Error("skel.fBindingMode = QURO.REGION_BINDING"), "");
    EXPECT_EQ(Skeleton().fBindingMode, REGION_BINDING);
}

// Range messages: CountBoneChildren and GetFirstChildBone print theirs, Bone stays silent.
TEST_F(BoneBindingTest, IdsOutOfRange)
{
    Chain(2);
    struct Case {
        const char* expression;
        const char* value;  // as tostring gives it
        const char* console;
    };
    const Case cases[] = {
        {"skel:CountBoneChildren(skel:CountBones())", "0", "M_Skeleton:CountBoneChildren - out of range\n"},
        {"skel:CountBoneChildren(-1, true)", "0", "M_Skeleton:CountBoneChildren - out of range\n"},
        {"skel:CountBoneChildren(0)", "1", ""},
        {"skel:GetFirstChildBone(2)", "-1", "M_Skeleton:GetFirstChildBone - out of range\n"},
        {"skel:GetFirstChildBone(0, false)", "1", ""},
        {"skel:IsAncestorSelected(5)", "true", "M_Skeleton:IsAncestorSelected - out of range\n"},
        {"skel:Bone(-1)", "nil", ""},
        {"skel:Bone(skel:CountBones())", "nil", ""},
        {"skel:BoneID(nil)", "-1", ""},
        {"skel:IsBoneChild(1, 1)", "true", ""},
        {"skel:IsBoneParent(0, 0)", "true", ""},
        {"skel:IsBoneChild(-1, 1)", "false", ""},
        {"skel:IsBoneParent(1, -1)", "false", ""},
        {"skel:IsBoneChild(2, 2)", "false", ""},  // at the count: as -1
        {"skel:IsBoneParent(0, 2)", "false", ""},
        {"skel:SelectedBoneID()", "-1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(lua.Text(std::string("tostring(") + c.expression + ")"), c.value);
        EXPECT_EQ(Console(), c.console);
    }
    ASSERT_EQ(lua.Error("skel:DeleteBone(7)"), "");
    EXPECT_EQ(Console(), "M_Skeleton:DeleteBone - out of range\n");
    EXPECT_EQ(Skeleton().GetNumBones(), 2);
    ASSERT_EQ(lua.Error("skel:LockBone(2, 3) skel:UnlockBone(9, 3) skel:IKAngleSolver(5, RV.Vector2())"), "");
    EXPECT_EQ(Console(), "");
}

TEST_F(BoneBindingTest, SelfAndArgumentErrorsNameTheirMembers)
{
    struct Row {
        const char* call;
        const char* self;
        const char* script;
    };
    const Row rows[] = {
        {"CountBones(nil)", "GetNumBones", "CountBones"},
        {"Bone(nil, 0)", "GetBone", "Bone"},
        {"BoneID(nil, nil)", "GetBoneID", "BoneID"},
        {"DeleteBone(nil, 0)", "DeleteBone", "DeleteBone"},
        {"NearestBone(nil, RV.Vector2())", "NearestBone", "NearestBone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        const std::string self = lua.Error(std::string("QURO.M_Skeleton.") + row.call);
        EXPECT_NE(self.find(std::string("invalid 'self' in function '") + row.self + "'"), std::string::npos)
            << self;
        const std::string wrong = lua.Error(std::string("skel:") + row.script + "({})");
        EXPECT_NE(wrong.find(std::string("error in function '") + row.script + "'"), std::string::npos)
            << wrong;
    }
    EXPECT_NE(lua.Error("local x = QURO.M_Bone['.get'].fLength(nil)")
                  .find("invalid 'self' in accessing variable 'fLength'"),
              std::string::npos);
}

// After deleting bone 0 of a chain of three, the former 1 and 2 are 0 and 1, and the new 0 has no
// parent.
TEST_F(BoneBindingTest, DeletingCompactsTheIds)
{
    Chain(3);
    M_Bone* second = Skeleton().GetBone(1);
    M_Bone* third = Skeleton().GetBone(2);
    ASSERT_EQ(lua.Error("skel:DeleteBone(0)"), "");
    EXPECT_EQ(lua.Number("skel:CountBones()"), 2);
    ASSERT_EQ(lua.Error("a = skel:Bone(0) b = skel:Bone(1)"), "");
    EXPECT_EQ(Global("a"), static_cast<void*>(second));
    EXPECT_EQ(Global("b"), static_cast<void*>(third));
    EXPECT_EQ(lua.Number("a.fParent"), -1);
    EXPECT_EQ(lua.Number("b.fParent"), 0);
    EXPECT_EQ(lua.Number("skel:BoneID(b)"), 1);
    // Kept in place: the new root starts where the deleted bone's tip was.
    EXPECT_NEAR(lua.Number("a:Name() == '' and a.fAnimPos:GetValue(0).x"), 1.0, 1e-5);
    EXPECT_EQ(Console(), "");
}

// A non-zero flag keeps the slot: Bone gives nil there and the others keep their ids.
TEST_F(BoneBindingTest, DeletingWithTheFlagKeepsTheSlot)
{
    Chain(3);
    M_Bone* third = Skeleton().GetBone(2);
    ASSERT_EQ(lua.Error("skel:DeleteBone(1, 1)"), "");
    EXPECT_EQ(lua.Number("skel:CountBones()"), 3);
    EXPECT_TRUE(lua.Boolean("skel:Bone(1) == nil"));
    ASSERT_EQ(lua.Error("c = skel:Bone(2)"), "");
    EXPECT_EQ(Global("c"), static_cast<void*>(third));
    EXPECT_EQ(lua.Number("c.fParent"), 0);
    EXPECT_EQ(lua.Number("skel:CountBoneChildren(0)"), 1);
    ASSERT_EQ(
        lua.Error("skel:SelectAll() skel:UpdateBoneMatrix() skel:UpdateBoneMatrix(1) skel:SelectConnected()"),
        "");
    EXPECT_EQ(lua.Number("skel:NearestBone(RV.Vector2())"), 0);
    // The last delete of a series closes the gap.
    ASSERT_EQ(lua.Error("skel:DeleteBone(0, 0)"), "");
    EXPECT_EQ(lua.Number("skel:CountBones()"), 1);
    EXPECT_TRUE(lua.Boolean("skel:Bone(0) == c"));
    EXPECT_EQ(Console(), "");
}

// A bone kept across DeleteBone, and its channel, vector and name objects, are cut loose: their next
// use raises the self error instead of reaching freed memory.
TEST_F(BoneBindingTest, KeptBonesAreCutLooseWhenDeleted)
{
    Chain(2);
    ASSERT_EQ(lua.Error("kept = skel:Bone(1) angle = kept.fAnimAngle pos = kept.fPos name = kept.fName "
                        "matrix = kept.fRestMatrix other = skel:Bone(0)"),
              "");
    ASSERT_EQ(lua.Error("skel:DeleteBone(1)"), "");
    struct Row {
        const char* use;
        const char* message;
    };
    const Row rows[] = {
        {"kept:Name()", "invalid 'self' in function 'Name'"},
        {"kept:SetName('x')", "invalid 'self' in function 'SetName'"},
        {"local x = kept.fLength", "invalid 'self' in accessing variable 'fLength'"},
        {"kept.fSelected = true", "invalid 'self' in accessing variable 'fSelected'"},
        {"angle:CountKeys()", "invalid 'self' in function 'CountKeys'"},
        {"pos:Mag()", "invalid 'self' in function 'Mag'"},
        {"name:Buffer()", "invalid 'self' in function 'Buffer'"},
        {"matrix:Invert()", "invalid 'self' in function 'Invert'"},
    };
    for (const Row& row : rows) {
        const std::string error = lua.Error(row.use);
        EXPECT_NE(error.find(row.message), std::string::npos) << row.use << ": " << error;
    }
    // Nil as a bone argument is taken for what it now is.
    EXPECT_EQ(lua.Number("skel:BoneID(kept)"), -1);
    // The remaining bone and a new one at the freed place work as before.
    ASSERT_EQ(lua.Error("other:SetName('hip') fresh = skel:AddBone(4) fresh:SetName('x\"y\"')"), "");
    EXPECT_EQ(lua.Text("other:Name() .. fresh:Name()"), "hipxy");
    EXPECT_EQ(lua.Number("skel:BoneID(fresh)"), 1);
    EXPECT_EQ(lua.Number("fresh.fAnimAngle:GetKeyWhen(0)"), 4);
    ASSERT_EQ(lua.Error("kept, angle, pos, name, matrix = nil collectgarbage()"), "");
}

// A parent a script writes that is the bone itself or names no bone reads back as written, counts
// as no parent for the matrices, and ends every walk.
TEST_F(BoneBindingTest, WrittenParentsNamingNoBone)
{
    Chain(2);
    // Bone 0 away from the origin, so a bone it carried would move.
    Skeleton().GetBone(0)->fAnimPos.SetValue(0, RV_Vector2(0.0f, 3.0f));
    Skeleton().GetBone(0)->fPos = RV_Vector2(0.0f, 3.0f);
    for (const char* parent : {"99", "1", "-5", "2"}) {
        SCOPED_TRACE(parent);
        ASSERT_EQ(
            lua.Error(std::string("b = skel:Bone(1) b.fParent = ") + parent +
                      " b.fAngleControlParent = " + parent +
                      " b.fAnimPos:SetValue(0, RV.Vector2()) b.fPos = b.fAnimPos:GetValue(0) b.fAngle = 0 "
                      "skel:Bone(0).fSelected = true skel:UpdateBoneMatrix() skel:UpdateBoneMatrix(1) "
                      "skel:SelectConnected() p = RV.Vector2() p.x = 1 b.fMovedMatrix:Transform(p)"),
            "");
        EXPECT_EQ(lua.Number("b.fParent"), std::stod(parent));
        EXPECT_EQ(lua.Number("b.fAngleControlParent"), std::stod(parent));
        // A root at the origin along x: its tip at (1, 0), not carried by bone 0.
        EXPECT_NEAR(lua.Number("p.x"), 1.0, 1e-5);
        EXPECT_NEAR(lua.Number("p.y"), 0.0, 1e-5);
        EXPECT_FALSE(lua.Boolean("skel:IsAncestorSelected(1)"));
        EXPECT_FALSE(lua.Boolean("skel:IsBoneChild(0, 1)"));
        EXPECT_EQ(lua.Number("skel:CountBoneChildren(0)"), 0);
        ASSERT_EQ(lua.Error("skel:IKAngleSolver(1, RV.Vector2(), 3) skel:LockBone(1, 2) skel:SelectNone()"),
                  "");
    }
    EXPECT_EQ(Console(), "");
}

TEST_F(BoneBindingTest, BoneFieldsAndMembers)
{
    Chain(2);
    M_Bone* bone = Skeleton().GetBone(0);
    ASSERT_EQ(lua.Error("b = skel:Bone(0) b:SetName('arm \"L\"')"), "");
    EXPECT_STREQ(bone->Name(), "arm L");
    ASSERT_EQ(lua.Error("s = RV.String() s:Set('a \"b\"') b.fName = s"), "");
    EXPECT_STREQ(bone->Name(), "a \"b\"");
    EXPECT_NE(lua.Error("b.fName = 'text'").find("invalid type in variable assignment"), std::string::npos);

    // Numbers are single precision; ids are truncated toward zero.
    ASSERT_EQ(lua.Error("b.fLength = 0.1 b.fParent = -1.9 b.fStrength = 2 b.fConstraints = true "
                        "b.fTempAngle = 3.5 b.fPhysicsRadius = -1"),
              "");
    EXPECT_EQ(lua.Number("b.fLength"), static_cast<double>(0.1f));
    EXPECT_EQ(bone->fParent, -1);
    EXPECT_TRUE(bone->fConstraints);
    EXPECT_EQ(bone->fTempAngle, 3.5f);

    // Class fields are references into the bone; assigning copies.
    ASSERT_EQ(lua.Error("v = b.fOffset v.x = 0.5 m = RV.Matrix() m:Identity() m:Translate(2, 0, 0) "
                        "b.fRestMatrix = m m:Translate(1, 0, 0)"),
              "");
    EXPECT_EQ(bone->fOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(bone->fRestMatrix.m[12], 2.0f);
    EXPECT_TRUE(lua.Boolean("b.fAnimAngle == b.fAnimAngle and b.fIKLock == b.fIKLock"));

    // A channel assigned from another bone is an independent copy.
    M_Bone* other = Skeleton().GetBone(1);
    other->fAnimAngle.SetValue(6, 1.25f);
    ASSERT_EQ(lua.Error("b.fAnimAngle = skel:Bone(1).fAnimAngle skel:Bone(1).fAnimAngle:SetValue(9, 2)"), "");
    EXPECT_FLOAT_EQ(bone->fAnimAngle.GetValue(6), 1.25f);
    EXPECT_FALSE(bone->fAnimAngle.HasKey(9));
    EXPECT_TRUE(other->fAnimAngle.HasKey(9));
    EXPECT_NE(lua.Error("b.fAnimAngle = skel:Bone(1).fAnimPos").find("invalid type in variable assignment"),
              std::string::npos);

    // Selection members and the root lock, which keys nothing.
    ASSERT_EQ(lua.Error("skel:SelectInverse()"), "");
    EXPECT_EQ(lua.Number("skel:SelectedBoneID()"), 0);
    ASSERT_EQ(lua.Error("skel:SelectNone() skel:Bone(1).fSelected = true"), "");
    EXPECT_TRUE(lua.Boolean("skel:IsAncestorSelected(1) == false"));
    const int keys = bone->fIKLock.CountKeys();
    ASSERT_EQ(lua.Error("skel:LockBone(0, 12)"), "");
    EXPECT_EQ(bone->fIKLock.CountKeys(), keys);
    ASSERT_EQ(lua.Error("skel:LockBone(1, 12)"), "");
    EXPECT_TRUE(other->fIKLock.GetValue(12));
}

// At equal distances the lower id wins.
TEST_F(BoneBindingTest, NearestBoneTiesGoToTheLowerId)
{
    for (float y : {1.0f, -1.0f}) {
        M_Bone* bone = Skeleton().AddBone(0);
        bone->fLength = 2.0f;
        bone->fAnimPos.SetValue(0, RV_Vector2(-1.0f, y));
        bone->fAnimAngle.SetValue(0, 0.0f);
    }
    Skeleton().UpdateBoneMatrix(-1);
    EXPECT_EQ(lua.Number("skel:NearestBone(RV.Vector2())"), 0);
    ASSERT_EQ(lua.Error("p = RV.Vector2() p.y = -0.5"), "");
    EXPECT_EQ(lua.Number("skel:NearestBone(p)"), 1);
    M_Skeleton foreign;
    M_Bone* stranger = foreign.AddBone(0);
    Give("stranger", stranger, "M_Bone");
    EXPECT_EQ(lua.Number("skel:BoneID(stranger)"), -1);
}

}  // namespace
