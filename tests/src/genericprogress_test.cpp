// The progress box on the headless backend: its place in the window, the pushes to the screen
// only after a rise of more than 0.01, the end on the first done report, and the pointer a newer
// box keeps.
#include "src/genericprogress.h"

#include "rv_platform/rv_backend_headless.h"
#include "rv_widgets/rv_progressbar.h"
#include "tests/src/app_window_fixture.h"

#include <gtest/gtest.h>

// Drives a progress box through its constructor, the free function GenericProgressProc and the
// static pointer This, through which a report finds the box. SetUp opens a window for each test,
// and the two helpers read back what reached that window: the count of pushes and the layers it
// holds.
class GenericProgressTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
    }
    int Presents() const
    {
        return static_cast<RVi_HeadlessWindow*>(fWnd->PlatformWindow())->ImmediatePresents();
    }
    // Compares addresses only and never reads through layer, so it can be asked about a box that
    // may be gone.
    bool OnWindow(RV_Layer* layer) const
    {
        for (int i = 0; i < fWnd->CountLayers(); ++i) {
            if (fWnd->LayerAt(i) == layer)
                return true;
        }
        return false;
    }

    TestQuroWnd* fWnd = nullptr;
};

TEST_F(GenericProgressTest, TheBoxSitsCentredAndPushesOnlyAfterARiseOfMoreThanAHundredth)
{
    GenericProgress* box = new GenericProgress("Working", fWnd);
    EXPECT_EQ(GenericProgress::This, box);
    const RV_Rect b = fWnd->Bounds();
    // The edges are inclusive: from -200 to +199 is 400 pixels wide, and the bar's 368 leaves 16
    // on either side.
    EXPECT_EQ(box->Frame(),
              RV_Rect(b.Width() / 2 - 200, b.Height() / 2 - 36, b.Width() / 2 + 199, b.Height() / 2 + 35));
    EXPECT_EQ(box->Bar()->Frame().left, 16);
    EXPECT_EQ(box->Bar()->Frame().top, 32);
    EXPECT_EQ(box->Bar()->Shape().x, 368);

    // Before the box is on a window nothing reaches it.
    GenericProgressProc(false, 0.5f);
    EXPECT_FLOAT_EQ(box->Bar()->Value(), 0.0f);
    fWnd->AddLayer(box);

    struct Step {
        float value;
        bool pushed;
    };
    // 0.015 is only 0.0045 above the push at 0.0105, so it waits; 0.0251 is 0.0146 above it and
    // goes out. The fall to 0.01 moves the bar without a push.
    const Step steps[] = {{0.005f, false}, {0.009f, false}, {0.0105f, true}, {0.015f, false},
                          {0.0251f, true}, {0.01f, false},  {0.5f, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        const int before = Presents();
        GenericProgressProc(false, s.value);
        EXPECT_FLOAT_EQ(box->Bar()->Value(), s.value);
        EXPECT_EQ(Presents() > before, s.pushed);
    }
    EXPECT_FLOAT_EQ(box->LastFlushed(), 0.5f);

    GenericProgressProc(true, 1.0f);
    EXPECT_EQ(GenericProgress::This, nullptr);
    EXPECT_FALSE(OnWindow(box));
    // The second report finds no box.
    GenericProgressProc(true, 1.0f);
    EXPECT_EQ(GenericProgress::This, nullptr);
}

TEST_F(GenericProgressTest, ANewerBoxKeepsThePointerWhenAnOlderOneGoes)
{
    // Neither box is added to the window, so the test deletes both itself.
    GenericProgress* older = new GenericProgress("Older", fWnd);
    GenericProgress* newer = new GenericProgress("Newer", fWnd);
    EXPECT_EQ(GenericProgress::This, newer);
    delete older;
    EXPECT_EQ(GenericProgress::This, newer);
    delete newer;
    EXPECT_EQ(GenericProgress::This, nullptr);
}

TEST_F(GenericProgressTest, ASmallWindowGivesANegativeCorner)
{
    // With bounds 300 by 60 the corner is 150 - 200 = -50 and 30 - 36 = -6, not clamped to zero.
    fWnd->SetShape(300, 60);
    GenericProgress box("Small", fWnd);
    const RV_Rect b = fWnd->Bounds();
    EXPECT_EQ(box.Frame().left, b.Width() / 2 - 200);
    EXPECT_EQ(box.Frame().top, b.Height() / 2 - 36);
    EXPECT_LT(box.Frame().left, 0);
}
