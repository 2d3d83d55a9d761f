// A Timeline palette docked in a main window on the headless backend, for the palette's dialogs and
// sound levels; the first layer of the window's new document is selected.
#pragma once

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_platform/rv_message.h"
#include "src/timelinewnd.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/modal_dialog_of.h"

#include <gtest/gtest.h>

class TimelinePanelTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->Doc(), nullptr);
        ASSERT_GT(Doc()->CountLayers(), 0);
        Doc()->SetSelLayer(Doc()->Layer(0));
        fTimeline = new TimelineWnd(fWnd, Doc());
        fWnd->SetTimeline(fTimeline);
        fTimeline->Dock(fWnd->GetMainLayer(), FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    }
    void TearDown() override
    {
        if (fTimeline) {
            fWnd->SetTimeline(nullptr);
            fTimeline->CloseWindow();
            delete fTimeline;
        }
        AppWindowTest::TearDown();
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    QuroLayer* Layer() const { return Doc()->SelLayer(); }
    void Send(int code)
    {
        RV_Message message(code);
        fTimeline->HandleMessage(&message);
    }
    int RowOf(int id) const
    {
        for (int i = 0; i < fTimeline->RowCount(); ++i) {
            if (fTimeline->Row(i).channelID == id)
                return i;
        }
        return -1;
    }
    // The Sequencer mode drawn into the palette's image.
    void DrawSequencer()
    {
        fTimeline->SetMode(TimelineWnd::kSequencerMode);
        fTimeline->DrawMe(false);
    }
    // A pixel of the key-area image (origin at the key area's left, below the header).
    rgb_color At(int x, int y) const
    {
        const RV_Rect k = fTimeline->KeyframeRect();
        RV_image* image = fTimeline->ViewImage();
        const uint8_t* p =
            image->pixels + (k.top + fTimeline->HeaderHeight() + y) * image->rowBytes + (k.left + x) * 4;
        return rgb_color{p[1], p[2], p[3], p[0]};
    }
    static bool Same(rgb_color a, rgb_color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

    TestQuroWnd* fWnd = nullptr;
    TimelineWnd* fTimeline = nullptr;
};
