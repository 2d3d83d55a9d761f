// ManagedWindowWxFixture: the pointer fixture with openbox managing the test's X server, as a
// user's desktop has (the clicked window takes the keyboard, dialogs stay above their owners); a
// test skips, and says why, where no window manager is installed. Include it last, after the other
// fixtures (Xlib macros).
#pragma once

#include "tests/src/app_window_pointer_wx_fixture.h"
#include "tests/src/window_manager_wx.h"

#include <gtest/gtest.h>
#include <memory>

class ManagedWindowWxFixture : public AppWindowPointerWxFixture {
protected:
    void SetUp() override
    {
        AppWindowPointerWxFixture::SetUp();
        if (IsSkipped())
            return;
        fWindowManager = std::make_unique<WindowManager>();
        if (!fWindowManager->Running())
            GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    }

    std::unique_ptr<WindowManager> fWindowManager;
};
