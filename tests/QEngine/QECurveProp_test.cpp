// The curve prop: its default curve, the mesh of samples and control points, editing the control
// points, the curve in world space, the walk path's channels, and the block written and read.
#include "QEngine/QECurveProp.h"

#include "Base/BCatmullRomSpline.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Every test starts from this state: a curve made by the scene's factory, given its default points
// by ICurveProp and then added to the scene's actors. The static cast holds because kID is the
// curve prop's own id.
struct CurvePropTest : ::testing::Test {
    CurvePropTest()
    {
        curve = static_cast<QECurveProp*>(QEScene::CreateObject(QECurveProp::kID, &s.scene, nullptr));
        curve->ICurveProp();
        s.scene.AddActorToEnd(curve, false, false);
    }
    LayerScene s;
    QECurveProp* curve = nullptr;
};

}  // namespace

TEST_F(CurvePropTest, AFreshCurveMeshesItsSamplesThenItsSixPoints)
{
    ASSERT_EQ(curve->ControlPointCount(), 6);
    VERTEX p;
    // Control point indices start at 0, so this is the third of the six.
    curve->GetCtlPoint(2, &p);
    EXPECT_FLOAT_EQ(p.x, 0.2f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_EQ(curve->mDisplayStyle, 3);
    curve->BuildGeomFromSpline();
    ASSERT_NE(curve->mGeom, nullptr);
    // The sample count is read from the spline, not fixed here. With n samples, the line element
    // covers corners 0 to n - 1 and the points element n to n + 5.
    const int32_t samples = curve->mSpline->mSamples.Count();
    ASSERT_GT(samples, 0);
    EXPECT_EQ(curve->mGeom->numbVerts, samples + 6);
    ASSERT_EQ(curve->mGeom->numbElems, 2);
    EXPECT_EQ(curve->mGeom->Elem(0)->type, kElemLine);
    EXPECT_EQ(curve->mGeom->Elem(0)->numCorners, samples);
    EXPECT_EQ(curve->mGeom->Elem(1)->type, kElemPoints);
    EXPECT_EQ(curve->mGeom->Elem(1)->firstCorner, samples);
    EXPECT_EQ(curve->mGeom->Elem(1)->numCorners, 6);
    EXPECT_FLOAT_EQ(curve->mGeom->verts[samples + 5].z, 3.2f) << "the last control point last";
}

TEST_F(CurvePropTest, EditingTheControlPoints)
{
    // The default points have to go first, or the three added below would make nine. With no
    // points left there is no world curve either, and the result is null.
    curve->EmptyCurve();
    EXPECT_EQ(curve->ControlPointCount(), 0);
    EXPECT_EQ(curve->GetTransformedSpline(), nullptr);
    for (float z : {0.0f, 1.0f, 2.0f}) {
        const VERTEX p = {0.0f, 0.0f, z};
        curve->AddPoint(&p);
    }
    EXPECT_EQ(curve->ControlPointCount(), 3);
    const VERTEX far = {9.0f, 9.0f, 9.0f};
    // With three points the valid indices are 0 to 2, so 3 and -1 are the nearest misses on either
    // side.
    curve->SetCtlPoint(3, &far);
    curve->SetCtlPoint(-1, &far);
    VERTEX last;
    curve->GetCtlPoint(2, &last);
    EXPECT_EQ(curve->ControlPointCount(), 3);
    EXPECT_FLOAT_EQ(last.z, 2.0f) << "an index at the count changes nothing";
    curve->SetCtlPoint(2, &far);
    curve->GetCtlPoint(2, &last);
    EXPECT_FLOAT_EQ(last.x, 9.0f);
}

TEST_F(CurvePropTest, TheWorldCurveFollowsTheXTranslation)
{
    curve->AddCurveParms();
    ASSERT_EQ(curve->GetParmList()->Count(), 6);
    // The order of the channels matters as well as their number. NthItem counts from 1, hence i +
    // 1 against ids[i].
    const QESceneObject::ID ids[] = {0x80025, 0x80019, 0x80027, 0x80029, 0x8002a, 0x8002c};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(curve->GetParmList()->NthItem(i + 1)->GetType(), ids[i]) << i;
    // Setting all keys makes the value independent of the frame the scene stands at.
    curve->FindParmByCode(4)->SetValueAllKeys(1.0f);
    // The channel value reaches the curve only through the matrices: the local one is recomputed
    // first, then scale and local are joined into the world matrix that the transformed spline is
    // checked against.
    curve->CalcLocalMat();
    MAT_Concat4x4(curve->mScaleMatrix, curve->mLocalMatrix, curve->mFullWorldMatrix);
    CatmullRomSpline* world = curve->GetTransformedSpline();
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->mCpts.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        // The third point, for example, goes from x = 0.2 to 1.2 while its z stays 1.0.
        EXPECT_NEAR(world->mCpts[i].x, curve->mSpline->mCpts[i].x + 1.0, 1e-6) << i;
        EXPECT_NEAR(world->mCpts[i].z, curve->mSpline->mCpts[i].z, 1e-6) << i;
    }
    // The pointer is shared between calls, so a caller must not treat it as its own copy.
    EXPECT_EQ(curve->GetTransformedSpline(), world) << "the same spline again";
}

TEST_F(CurvePropTest, TheWalkPathAndItsBlockReadBackTheSame)
{
    QECurveProp* path = s.scene.CreateWalkPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetParmList()->Count(), 6);
    EXPECT_TRUE(s.scene.mActorList.Includes(path));
    // These values are exact in binary, so they print as 0.500000 and 0.250000 in the text checked
    // below.
    const VERTEX moved = {0.5f, 0.0f, 0.25f};
    path->SetCtlPoint(1, &moved);
    path->BuildGeomFromSpline();
    // The standard channel names come from the installation's string table; give them names.
    for (int32_t i = 1; i <= path->GetParmList()->Count(); ++i) {
        const std::string name = "c" + std::to_string(i);
        path->GetParmList()->NthItem(i)->SetName(name.c_str());
        path->GetParmList()->NthItem(i)->SetInternalName(name.c_str());
    }

    Restore<uint32_t> flags{gIOFlags};
    TempFolder folder;
    const std::string file = folder / "curve.txt";
    auto written = [&](QECurveProp* c) {
        {
            // The inner scope ends the BFile before FileText opens the same path, so the whole
            // text is on disk when it is read.
            BFile out(file.c_str(), "w");
            EXPECT_TRUE(c->DoSave(&out));
        }
        return FileText(file);
    };
    const std::string text = written(path);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("\ncurveProp Walk Path\n\t{\n", 0), 0u) << text;
    EXPECT_NE(
        text.find(
            "\tnumControlPts\t\t6\n\tpt\t-0.040000 0.000000 -0.200000\n\tpt\t0.500000 0.000000 0.250000\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\tcalcCurve\t\t\n\t}\n"), std::string::npos) << text;

    gIOFlags = kIOStandard;
    s.scene.InitParser();
    std::string renamed = text;
    // Only the first match, the name in the block's header, is replaced. The new name keeps the
    // curve read back distinct from the path still in the scene.
    renamed.replace(renamed.find("Walk Path"), 9, "path2");
    MemoryFile in("{\n" + renamed + "}\n");
    ASSERT_EQ(s.scene.mParser->ParseAsciiStream(&in), 0);
    // A dynamic cast needs a class pointer to start from, so the item is taken as an actor first.
    // The result is null if the parser made another kind of actor.
    auto* again = dynamic_cast<QECurveProp*>(
        static_cast<QEActor3D*>(s.scene.mParser->GetNamedItem("curveProp", "path2")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ControlPointCount(), 6);
    EXPECT_NE(again->mGeom, nullptr) << "calcCurve builds the mesh";
    std::string back = written(again);
    // With the old name put back, the two texts can be compared whole, so any value lost or
    // changed in reading shows up.
    back.replace(back.find("path2"), 5, "Walk Path");
    EXPECT_EQ(back, text);
    // This needs the parser to find the actors, so it comes before the delete. The scene's pointer
    // is then cleared so that it doesn't dangle.
    FreeUnattachedActors(s.scene.mParser);
    delete s.scene.mParser;
    s.scene.mParser = nullptr;
}
