// Undoing an actor's edit: the origin comes back and a second undo redoes it; an undo without a
// change re-applies nothing; an actor never prepared is left alone.
#include "QEngine/QEActor3D.h"

#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>

namespace {

class CountingActor : public QEActor3D {
public:
    explicit CountingActor(QEScene* scene) : QEActor3D(kBodyPartID, scene, nullptr) {}
    void SetOffset(const VERTEX* p, bool asOriginal) override
    {
        ++offsets;
        QEActor3D::SetOffset(p, asOriginal);
    }
    void SetEndPoint(const VERTEX* p) override
    {
        ++endPoints;
        QEActor3D::SetEndPoint(p);
    }
    int offsets = 0, endPoints = 0;
};

TEST(QEActor3DUndo, UndoSwapsAndRedoes)
{
    LayerScene s;
    CountingActor* actor = new CountingActor(&s.scene);
    s.scene.AddActorToEnd(actor, 0, 0);
    actor->AddStandardParms(nullptr);
    const VERTEX start = {0, 1, 0};
    actor->AddOffset(&start);
    QEParm* rot = actor->FindParmByCode(2);
    rot->SetValue(10.0f);

    actor->Undo();  // never prepared: nothing
    EXPECT_FLOAT_EQ(actor->mOrigin.y, 1.0f);
    EXPECT_EQ(rot->GetValue(), 10.0f);

    actor->PrepareForUndo();
    actor->Undo();  // nothing changed: nothing re-applied
    EXPECT_EQ(actor->offsets, 0);
    EXPECT_EQ(actor->endPoints, 0);

    actor->PrepareForUndo();
    const VERTEX moved = {0, 2, 0};
    actor->SetOffset(&moved, true);
    rot->SetValue(30.0f);
    actor->offsets = 0;
    actor->Undo();
    EXPECT_FLOAT_EQ(actor->mOrigin.y, 1.0f);
    EXPECT_FLOAT_EQ(actor->mOriginalOrigin.y, 1.0f);
    EXPECT_EQ(actor->FindParmByCode(19)->GetValue(), 1.0f);  // the offset re-applied
    EXPECT_EQ(actor->offsets, 1);
    EXPECT_EQ(actor->endPoints, 0);
    EXPECT_EQ(rot->GetValue(), 10.0f);
    actor->Undo();  // redo
    EXPECT_FLOAT_EQ(actor->mOrigin.y, 2.0f);
    EXPECT_EQ(actor->FindParmByCode(19)->GetValue(), 2.0f);
    EXPECT_EQ(rot->GetValue(), 30.0f);
    s.actors.push_back(actor);
}

}  // namespace
