// The other standard channels: switching alternate meshes, visibility, the inert channels and the
// simple float's subtype line and group.
#include "QEngine/QEOtherParms.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Makes a channel through the scene's factory by id, sets it up for the owner and adds it to the
// owner's channels. The id and T have to agree: the cast gives null for an object of another
// class, and the failure then prints the id in hex. The tests use the returned pointer but do not
// delete it.
template <class T>
T* Make(LayerScene& s, QESceneObject::ID id, int code, QEActor3D* owner)
{
    T* p = dynamic_cast<T*>(QEScene::CreateObject(id, &s.scene, nullptr));
    EXPECT_NE(p, nullptr) << std::hex << id;
    p->IParm("c", 1, code, owner, 0);
    owner->AddParm(p);
    return p;
}

TEST(QEOtherParms, TheGeometryChannelPicksAnAlternate)
{
    LayerScene s;
    QEGeomHandler cache;
    Restore<QEGeomHandler*> saved(gGeomHandler);
    // The handler is a local object, so saved is declared after it: the global pointer is put back
    // before cache is destroyed.
    gGeomHandler = &cache;
    TempFolder folder;
    auto* geom = Make<QEGeomChanParm>(s, 0x80011, 43, s.actor);
    geom->SetValue(2.7f);
    geom->DoFunction(1.0f);  // no alternates: nothing to pick
    EXPECT_EQ(s.actor->mCurAltGeom, 0);
    EXPECT_EQ(geom->GetMaxValue(), 0.0f);
    // Three triangles that differ in the x of their second vertex, which equals the number of the
    // alternate.
    for (int i = 1; i <= 3; ++i) {
        const std::string path = folder.Write("alt" + std::to_string(i) + ".obj",
                                              "v 0 0 0\nv " + std::to_string(i) + " 0 0\nv 0 1 0\nf 1 2 3\n");
        auto* alt = new ALTERNATE_ACTOR_GEOM{};
        std::snprintf(alt->objFile, sizeof alt->objFile, "%s", path.c_str());
        s.actor->AddAltGeom(alt);
    }
    EXPECT_EQ(geom->GetMaxValue(), 3.0f);  // the alternates set the maximum
    geom->SetValue(2.7f);
    geom->DoFunction(1.0f);
    // The value picks by its whole part: 2.7 gives alternate 2 and is not rounded to 3. Number 0
    // is the actor's own mesh, as before any alternate was added.
    EXPECT_EQ(s.actor->mCurAltGeom, 2);
    EXPECT_EQ(geom->GetMinValue(), 0.0f);
    EXPECT_TRUE(geom->mFlags & kParmForceLimits);
    geom->SetValue(9.0f);  // held to the limits
    EXPECT_EQ(geom->GetValue(), 3.0f);
    // The scene was declared before cache and so outlives it. The actor goes back to mesh 0 and
    // drops its geometry while the handler still exists.
    s.actor->UseAlternateGeom(0);
    s.actor->SetGeom(nullptr, nullptr, false);
}

TEST(QEOtherParms, VisibilityShowsAboveOneHalf)
{
    LayerScene s;
    auto* vis = Make<QEVisibilityParm>(s, 0x8008f, 109, s.actor);
    // Exactly 0.5 still hides the actor; the 0.51 below is the first tested value that shows it.
    vis->SetValue(0.5f);
    vis->DoFunction(1.0f);
    EXPECT_FALSE(s.actor->GetOnOff());
    EXPECT_TRUE(s.scene.mFlags & kSceneVisibilityChanged);
    vis->SetValue(0.51f);
    vis->DoFunction(1.0f);
    EXPECT_TRUE(s.actor->GetOnOff());

    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    // Both links are needed for the next steps: the actor knows its figure, and the figure has
    // this actor as its root. The channel then switches the whole figure.
    figure.mRootActor = s.actor;
    s.actor->mFigure = &figure;
    vis->SetValue(0.0f);
    vis->DoFunction(1.0f);
    EXPECT_FALSE(figure.DisplayOn());
    EXPECT_TRUE(s.actor->GetOnOff());  // the figure goes, the actor stays on
    Restore<bool> ignore(QEActor3D::sIgnoreVisibilityParm);
    // With the switch on, the channel is ignored: a value of 1 would show the figure, but it stays
    // hidden from the step before.
    QEActor3D::sIgnoreVisibilityParm = true;
    vis->SetValue(1.0f);
    vis->DoFunction(1.0f);
    EXPECT_FALSE(figure.DisplayOn());
    // figure is destroyed before the scene and its actor, so the actor must not keep pointing to
    // it.
    s.actor->mFigure = nullptr;
}

TEST(QEOtherParms, InertChannelsLeaveTheOutputAlone)
{
    LayerScene s;
    auto* face = Make<QEFaceModuleParm>(s, 0x80082, 98, s.actor);
    face->SetValue(4.0f);
    // A marker that differs from the channel's value of 4. If it is still there after GetValue,
    // nothing was written.
    float out = -7.0f;
    face->GetValue(&out);
    EXPECT_EQ(out, -7.0f);
    auto* modifier = Make<QECapsuleZoneModifierParm>(s, 0x80091, 110, s.actor);
    modifier->mModifierMode = 3;
    modifier->SetValue(0.2f);
    out = -7.0f;
    modifier->GetValue(&out);
    EXPECT_EQ(out, -7.0f);  // no capsule zone actor holds a value
    auto* value = Make<QEValueParm>(s, 0x80055, 65, s.actor);
    value->SetValue(3.0f);
    value->DoFunction(1.0f);
    // DoFunction has no effect on the channel's own value either.
    EXPECT_EQ(value->GetValue(), 3.0f);
}

TEST(QEOtherParms, SimpleFloatSubtypes)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    // Declared after shipped, so the global pointer is restored before the table it points to goes
    // away.
    Restore<XMLStringRes*> table(gXMLStringRes);
    gXMLStringRes = &shipped;
    BString other, parameters;
    // String 52 of group 85 is the group name for subtypes outside 1 to 5, and string 53 the one
    // for those inside. Reading them from the table keeps the test free of their wording.
    shipped.GetStringRes(85, 52, other, false, false);
    shipped.GetStringRes(85, 53, parameters, false, false);
    LayerScene s;
    TempFolder folder;
    auto* simple = Make<QESimpleFloatParm>(s, 0x80087, 103, s.actor);
    const std::string path = folder / "block.txt";
    struct Case {
        int subType;
        const char* line;
    };
    // 2 and 5 lie inside the range that has a subtype line, 0 and 6 just outside it on either
    // side.
    for (const Case& c :
         {Case{2, "\t\t\tsubType\tDistRange\n"}, Case{5, "\t\t\tsubType\tChoreographedSpringStiffness\n"},
          Case{0, ""}, Case{6, ""}}) {
        simple->mSubType = c.subType;
        {
            // The inner block closes the file before it is read back. Mode w empties it on each
            // pass, so no text of an earlier subtype remains.
            BFile out(path.c_str(), "w");
            simple->WriteParmBlock(&out);
        }
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // The common body comes first; the subtype line ends the body.
        const std::string body = text.str(), line = c.line;
        EXPECT_EQ(body.rfind("\t\t\tname ", 0), 0u) << body;
        // Fatal, because the sizes are unsigned: if the body were shorter than the line, the
        // subtraction below would wrap to a huge offset.
        ASSERT_GE(body.size(), line.size());
        EXPECT_EQ(body.substr(body.size() - line.size()), line) << c.subType;
        // Needed for the cases without a line, since every text ends with an empty string and the
        // check above cannot fail for them.
        EXPECT_EQ(body.find("subType") != std::string::npos, !line.empty()) << body;
        const bool grouped = c.subType >= 1 && c.subType <= 5;
        EXPECT_STREQ(simple->DefaultGroupName().c_str(), (grouped ? parameters : other).c_str()) << c.subType;
    }
}

}  // namespace
