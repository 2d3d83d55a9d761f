// Random Line Width reached the way a user reaches it: Command+D on the main window goes through the
// menu bar's shortcut to the main layer, which runs the dialog on the selected vector layer.
#include "src/randomthickness.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/src/timeline_panel_fixture.h"
#include "tests/src/vector_shapes.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Each test starts with a selected vector layer holding one square, with every point but one
// selected. The dialog's range lives in static members that outlast a test, so it is saved and put
// back around each one.
class RandomThicknessMenuTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->Doc(), nullptr);
        fLayer = new MeshLayer();
        Doc()->AddLayer(fLayer, false);
        Doc()->SetSelLayer(fLayer);
        AddPolygon(fLayer, Square(0.0f, 0.0f, 0.3f), rgb_color{0, 0, 0, 255});
        // Point 1 stays unselected, so one run covers both the points that must get a width key
        // and one that must not.
        for (int i = 0; i < Mesh()->GetNumPoints(); ++i)
            Mesh()->GetPoint(i)->fSelected = i != 1;
        Doc()->SetCurFrame(6);
        fSavedMin = RandomThickness::gMin;
        fSavedMax = RandomThickness::gMax;
    }
    void TearDown() override
    {
        RandomThickness::gMin = fSavedMin;
        RandomThickness::gMax = fSavedMax;
        AppWindowTest::TearDown();
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    M_Mesh* Mesh() const { return fLayer->Mesh(); }

    TestQuroWnd* fWnd = nullptr;
    MeshLayer* fLayer = nullptr;
    // TearDown runs even when an ASSERT ends SetUp early, and then writes these starting values
    // back.
    float fSavedMin = 2, fSavedMax = 8;
};

}  // namespace

TEST_F(RandomThicknessMenuTest, CommandDRunsTheDialogAndOkKeysTheSelectedPointsWidths)
{
    bool seen = false;
    // The handler is set up before the key press, because the dialog has already been answered
    // when KeyDown returns.
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<RandomThickness>(modal);
        ASSERT_NE(dialog, nullptr);
        // A failed ASSERT above leaves only the lambda; the flag stays false and stops the test
        // body later.
        seen = true;
        dialog->MinField()->SetValue("3");
        dialog->MaxField()->SetValue("5");
        fBackend.KeyDown(modal, 13);
    });
    fBackend.KeyDown(fWnd, 'd', kCommand);
    ASSERT_TRUE(seen);
    const float height = static_cast<float>(Doc()->Height());
    for (int i = 0; i < Mesh()->GetNumPoints(); ++i) {
        SCOPED_TRACE(i);
        M_Point* point = Mesh()->GetPoint(i);
        if (!point->fSelected) {
            EXPECT_FALSE(point->fWidth.HasKey(6));
            continue;
        }
        ASSERT_TRUE(point->fWidth.HasKey(6));
        // Widths are keyed as a fraction of the document's height: at a height of 400, a stored
        // 0.01 is 4 pixels.
        const float pixels = point->fWidth.GetValue(6) * height;
        // Only whole pixel widths pass, here 3, 4 or 5; the tolerance absorbs float rounding.
        EXPECT_NEAR(pixels, std::round(pixels), 1e-3);
        EXPECT_GE(pixels, 3.0f - 1e-3f);
        EXPECT_LE(pixels, 5.0f + 1e-3f);
    }
    EXPECT_FLOAT_EQ(RandomThickness::gMin, 3.0f);
    EXPECT_FLOAT_EQ(RandomThickness::gMax, 5.0f);
    EXPECT_TRUE(fWnd->Saw(1006));
}

TEST_F(RandomThicknessMenuTest, CommandDCancelledLeavesEveryWidth)
{
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<RandomThickness>(modal);
        ASSERT_NE(dialog, nullptr);
        // The changed minimum makes sure there is an edit for Escape to discard.
        dialog->MinField()->SetValue("6");
        fBackend.KeyDown(modal, 27);
    });
    fBackend.KeyDown(fWnd, 'd', kCommand);
    for (int i = 0; i < Mesh()->GetNumPoints(); ++i)
        EXPECT_FALSE(Mesh()->GetPoint(i)->fWidth.HasKey(6)) << i;
}
