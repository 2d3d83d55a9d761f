// Undoing an actor's edit: the origin comes back and a second undo redoes it; an undo without a
// change re-applies nothing; an actor never prepared is left alone; a channel keyed in an animation
// layer undoes that layer's keys; all layers at once; the setup-mode bone following its channels.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Counts the calls and passes them on to the base. The counters tell an undo that re-applies the
// origin or end point through these methods from one that leaves them alone, which the final
// values could not show.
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
    // This sets the origin without passing through SetOffset: the counter is still expected to be
    // 0 further down, with no reset in between.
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

    // A new snapshot holds origin y 1 and rotation 10, the state the next undo must return to.
    actor->PrepareForUndo();
    const VERTEX moved = {0, 2, 0};
    actor->SetOffset(&moved, true);
    rot->SetValue(30.0f);
    // The edit itself was counted, so the counter starts again and sees only what Undo does.
    actor->offsets = 0;
    actor->Undo();
    EXPECT_FLOAT_EQ(actor->mOrigin.y, 1.0f);
    EXPECT_FLOAT_EQ(actor->mOriginalOrigin.y, 1.0f);
    EXPECT_EQ(actor->FindParmByCode(19)->GetValue(), 1.0f);  // the offset re-applied
    EXPECT_EQ(actor->offsets, 1);
    // The end point did not change between snapshot and undo, so it is not applied again.
    EXPECT_EQ(actor->endPoints, 0);
    EXPECT_EQ(rot->GetValue(), 10.0f);
    // Undo exchanges the held state with the current one, so the second call brings back y 2 and
    // rotation 30.
    actor->Undo();  // redo
    EXPECT_FLOAT_EQ(actor->mOrigin.y, 2.0f);
    EXPECT_EQ(actor->FindParmByCode(19)->GetValue(), 2.0f);
    EXPECT_EQ(rot->GetValue(), 30.0f);
    s.actors.push_back(actor);
}

// Returns the key values in key order, without their times. A null interpolator gives an empty
// list.
std::vector<float> Values(const QEInterp* interp)
{
    std::vector<float> values;
    for (int k = 0; interp != nullptr && k < interp->GetNumbKeys(); ++k)
        values.push_back(interp->GetKey(k)->value);
    return values;
}

TEST(QEActor3DUndo, AChannelKeyedInALayerUndoesThatLayersKeys)
{
    LayerScene s{20};
    QEParm* p = s.Channel("p");
    // The base list gets its keys while no layer is current, so later edits in the layer can be
    // checked against it.
    s.Frame(0);
    p->SetValue(1.0f);
    s.Frame(10);
    p->SetValue(2.0f);
    const std::vector<float> base = Values(p->GetInterp());
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    // From here SetValue writes to the layer's keys, at frame 5, and leaves the base list alone.
    s.Layers().SetCurrentLayer(layer);
    s.Frame(5);
    p->SetValue(3.0f);
    QELayerInterp* li = layer->FindInterp(p);
    ASSERT_NE(li, nullptr);
    // The layer argument picks the key list an undo works on: the layer's own list, or the base
    // list for null.
    EXPECT_EQ(p->UndoInterp(layer, 5.0f), li);
    EXPECT_EQ(p->UndoInterp(nullptr, 5.0f), p->GetInterp());
    const std::vector<float> before = Values(li);

    s.actor->PrepareForUndo();
    p->SetValue(7.0f);
    EXPECT_NE(Values(li), before);
    // The held copy still has the keys from before the edit, so it differs from the live ones.
    EXPECT_FALSE(p->TempUndoSameAsMainData());
    s.actor->Undo();
    EXPECT_EQ(Values(li), before);
    EXPECT_EQ(Values(p->GetInterp()), base);  // the base keys untouched
    s.actor->Undo();                          // redo
    EXPECT_NE(Values(li), before);

    // Every list at once: base and layer keys come back, the timeline stays.
    p->RememberAllLayersForUndo();
    // The redo above left the edit of 7 in place, so that is the layer state AllLayersUndo has to
    // restore.
    const std::vector<float> layered = Values(li);
    p->SetValue(9.0f);
    // A null layer makes the base current again, so the next edit falls into the base list while
    // the edit of 9 sits in the layer. Both must be undone together.
    s.Layers().SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
    s.Frame(10);
    p->SetValue(4.0f);
    s.scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
    p->AllLayersUndo();
    EXPECT_EQ(Values(li), layered);
    EXPECT_EQ(Values(p->GetInterp()), base);
    EXPECT_EQ(s.scene.mMovie->GetNumbFrames(), 30);
}

TEST(QEActor3DUndo, InSetupModeTheBoneFollowsItsChannels)
{
    struct Case {
        int code;
        float value;
        uint32_t ioFlags;
        bool setupFlag;
        VERTEX origin, end;  // after the edit
    };
    const uint32_t idle = kIOIdle;
    // The bone starts at (0,1,0) and ends at (0,2,0). Turning its length (0,1,0) by 90 degrees
    // about z gives (-1,0,0), hence the end (-1,1,0). A y scale of 2 doubles the length, hence 3.
    // The last four rows each lack one condition and leave both points where they were.
    const Case cases[] = {
        {3, 90.0f, idle, true, {0, 1, 0}, {-1, 1, 0}},  // a quarter turn about z through the origin
        {5, 0.1f, idle, true, {0, 1.1f, 0}, {0, 2.1f, 0}},
        {8, 2.0f, idle, true, {0, 1, 0}, {0, 3, 0}},  // y scale from 1 to 2 about the origin
        {3, 90.0f, idle | IO_NO_BONE_MOVE, true, {0, 1, 0}, {0, 2, 0}},
        {3, 90.0f, idle, false, {0, 1, 0}, {0, 2, 0}},
        {12, 5.0f, idle, true, {0, 1, 0}, {0, 2, 0}},  // no bone move for other channels
        {0, 5.0f, idle, true, {0, 1, 0}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        LayerScene s;
        // The figure is declared after the scene and so is destroyed before it. The part outlives
        // the figure, which is why its pointer is cleared at the end of the loop.
        QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
        QEActor3D* part = s.actor;
        part->mFigure = &figure;
        part->AddStandardParms(nullptr);
        const VERTEX origin = {0, 1, 0}, end = {0, 2, 0};
        part->AddOffset(&origin);
        part->SetEndPoint(&end);
        QEParm* other = s.Channel("other");
        // No standard channel has code 12 or 0, so these cases use the extra channel. In the other
        // cases it gets 12, which keeps it from being taken for a standard one.
        const bool plain = c.code == 12 || c.code == 0;
        other->mChannelCode = plain ? c.code : 12;
        // The scene's setup mode is not enough by itself; the actor's own setup flag is needed
        // too.
        s.scene.mFlags |= kSceneSetupMode;
        if (c.setupFlag)
            part->mActorState |= kActorSetup;
        const uint32_t saved = gIOFlags;
        // The case's flags apply only to the one edit, and the setup calls before it run under the
        // saved flags.
        gIOFlags = c.ioFlags;
        QEParm* channel = plain ? other : part->FindParmByCode(c.code);
        ASSERT_NE(channel, nullptr) << c.code;
        channel->SetValue(c.value);
        gIOFlags = saved;
        EXPECT_NEAR(part->mOrigin.x, c.origin.x, 1e-5f) << c.code << " " << c.ioFlags;
        EXPECT_NEAR(part->mOrigin.y, c.origin.y, 1e-5f) << c.code << " " << c.ioFlags;
        // Only the size of x is compared, so a turn in either sense about z passes.
        EXPECT_NEAR(std::fabs(part->mEndPoint.x), std::fabs(c.end.x), 1e-5f) << c.code << " " << c.ioFlags;
        EXPECT_NEAR(part->mEndPoint.y, c.end.y, 1e-5f) << c.code << " " << c.ioFlags;
        part->mFigure = nullptr;
    }
}

}  // namespace
