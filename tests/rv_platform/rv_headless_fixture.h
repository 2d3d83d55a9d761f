// WindowTest: the headless backend on a manual clock, installed for each test, and the windows the
// test registers (by serial), deleted at the end unless the test closed them. Owns the backend.
#pragma once

#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_wnd.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fBackend.UseManualClock();
        RVi_SetBackend(&fBackend);
    }
    void TearDown() override
    {
        CloseWindows();
        RVi_SetBackend(nullptr);
    }
    // Deletes the registered windows the test has not closed itself.
    void CloseWindows()
    {
        for (uint64_t serial : fWindows) {
            if (RV_Wnd* wnd = RV_Wnd::FromSerial(serial))
                delete wnd;
        }
        fWindows.clear();
    }

    RV_Wnd* NewWindow(RV_Rect content = RV_Rect(100, 100, 499, 399), unsigned type = 0,
                      RV_Wnd* owner = nullptr)
    {
        RV_Wnd* wnd = new RV_Wnd("test", content, true, type, owner);
        fWindows.push_back(wnd->Serial());
        return wnd;
    }
    RVi_HeadlessWindow* Headless(RV_Wnd* wnd) { return RVi_HeadlessBackend::WindowOf(wnd); }

    RVi_HeadlessBackend fBackend;
    std::vector<uint64_t> fWindows;
};
