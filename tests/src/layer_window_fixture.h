// LayerWindowTest: a main window with a document and its Layers palette docked beside the main
// layer, closed again after the test.
#pragma once

#include "lib_quro/qurodoc.h"
#include "src/layerwnd.h"
#include "src/mainlayer.h"
#include "tests/src/app_window_fixture.h"

#include <gtest/gtest.h>

class LayerWindowTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->GetMainLayer(), nullptr);
        ASSERT_NE(Doc(), nullptr);
        fLayers = new LayerWnd(fWnd, Doc());
        fWnd->SetLayers(fLayers);
        fLayers->Dock(fWnd->GetMainLayer(), 14);
    }
    void TearDown() override
    {
        if (fLayers) {
            fWnd->SetLayers(nullptr);
            fLayers->CloseWindow();
            delete fLayers;
        }
        AppWindowTest::TearDown();
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }

    TestQuroWnd* fWnd = nullptr;
    LayerWnd* fLayers = nullptr;
};
