// The Layers palette's new patch layer on the headless backend: made only beside a vector layer,
// given its target by the Patch Target dialog, taken back when the dialog is cancelled, and offered
// in the New Layer menu like the drawing kinds.
#include "src/layerwnd.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_widgets/rv_menu.h"
#include "src/quro_messagecodes.h"
#include "tests/src/layer_window_fixture.h"

#include <gtest/gtest.h>

namespace layerwnd_patch_test {

class NewPatchLayerTest : public LayerWindowTest {
protected:
    void SetUp() override
    {
        LayerWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        while (Doc()->CountLayers() > 0) {
            QuroLayer* layer = Doc()->Layer(0);
            Doc()->RemoveLayer(layer, false);
            delete layer;
        }
        fGroup = Add(nullptr, new GroupLayer(), "Group");
        Doc()->SetSelLayer(fGroup);
    }
    template <typename Kind>
    Kind* Add(GroupLayer* parent, Kind* layer, const char* name)
    {
        layer->SetDoc(Doc());
        layer->SetName(name);
        if (parent)
            parent->AddLayer(layer, true);
        else
            Doc()->AddLayer(layer, true);
        return layer;
    }

    GroupLayer* fGroup = nullptr;
};

TEST_F(NewPatchLayerTest, WithoutAVectorLayerBesideTheSelectionNothingIsMade)
{
    // The vector layer is inside the group, not beside the selected group.
    Add(fGroup, new MeshLayer(), "Inside");
    EXPECT_EQ(fLayers->LayerNew(5019, nullptr), nullptr);
    EXPECT_EQ(Doc()->CountLayers(), 1);
    EXPECT_EQ(fGroup->CountLayers(), 1);
}

TEST_F(NewPatchLayerTest, OkGivesThePatchTheVectorLayerBesideItAndCancelTakesItBack)
{
    MeshLayer* body = Add(fGroup, new MeshLayer(), "Body");
    GroupLayer* arm = Add(fGroup, new GroupLayer(), "Arm");
    Doc()->SetSelLayer(arm);

    During([this](RV_Wnd* wnd) { fBackend.KeyDown(wnd, kReturn); });
    QuroLayer* made = fLayers->LayerNew(5019, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->LayerType(), QuroLayer::LT_PATCH);
    EXPECT_EQ(made->Parent(), fGroup);
    EXPECT_EQ(Doc()->SelLayer(), made);
    // The target names the patch.
    EXPECT_STREQ(made->Name(), "Body-Patch");
    EXPECT_EQ(static_cast<PatchLayer*>(made)->TargetLayer(), body);

    Doc()->SetSelLayer(arm);
    During([this](RV_Wnd* wnd) { fBackend.KeyDown(wnd, kEscape); });
    EXPECT_EQ(fLayers->LayerNew(5019, nullptr), nullptr);
    EXPECT_EQ(fGroup->CountLayers(), 3);
}

TEST_F(NewPatchLayerTest, TheMenuItemFollowsTheDrawingKindsAtLaterFrames)
{
    Add(nullptr, new MeshLayer(), "Body");
    RV_Menu* menu = fLayers->NewMenu();
    struct Case {
        int frame;
        bool locked;
        bool enabled;
    };
    for (const Case c : {Case{0, true, true}, Case{3, true, false}, Case{3, false, true}}) {
        SCOPED_TRACE(c.frame);
        QuroGlobals::DisableDrawingToolsNonZero = c.locked;
        Doc()->SetCurFrame(c.frame);
        fLayers->SendMessage(kNewLayerMenuMsg);
        EXPECT_EQ(menu->IsEnabled(5019), c.enabled);
        EXPECT_EQ(menu->IsEnabled(5010), c.enabled);
        menu->Stop();
    }
}

}  // namespace layerwnd_patch_test
