// Test world for the main document window on the headless backend: the application object with its
// preferences in a private folder, fixed-width fonts, the window made by the test, and alerts
// answered (and their texts recorded) from inside their modal loops. Owns the application and the
// folder; the backend and the windows are WindowTest's.
#pragma once

#include "lib_quro/quroglobals.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_statictext.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/qurownd.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The window with hands on its palette slots, so that tests can dock palettes of their own.
class TestQuroWnd : public QuroWnd {
public:
    using QuroWnd::QuroWnd;
    void SetTimeline(RV_DockingView* palette) { fTimelineWnd = palette; }
    void SetLayers(RV_DockingView* palette) { fLayerWnd = palette; }
    void SetStyle(RV_DockingView* palette) { fStyleWnd = palette; }
    void SetTools(RV_DockingView* palette) { fToolWnd = palette; }
    // Every message that reaches the window, with its "path" value when it has one.
    void HandleMessage(RV_Message* message) override
    {
        const char* path = "";
        message->Get("path", &path);
        fSeen.push_back({message->what, path});
        if (fOnlyNoted.count(message->what) == 0)
            QuroWnd::HandleMessage(message);
    }
    bool Saw(int code) const
    {
        for (const auto& seen : fSeen) {
            if (seen.first == code)
                return true;
        }
        return false;
    }
    std::vector<std::pair<int, std::string>> fSeen;
    std::set<int> fOnlyNoted;  // codes noted and not handled: a test of who sends them
};

// What one alert showed.
struct SeenAlert {
    std::vector<std::string> texts;  // its static texts, top to bottom
};

class AppWindowTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        InstallLibraryWindow();  // as the program does at start-up
        fSavedFolders.Save({"XDG_CONFIG_HOME", "XDG_DATA_HOME"});
        setenv("XDG_CONFIG_HOME", fFolder.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", fFolder.File("data").c_str(), 1);
        RV_ImageIo::InitImageLoader();
        fSavedSmallBold = RV_App::gBoldSmallFont;
        fSavedSmallRegular = RV_App::gRegularSmallFont;
        RV_App::gBoldSmallFont = fFont.get();
        RV_App::gRegularSmallFont = fFont.get();
        fApp = std::make_unique<Quro>();
    }
    void TearDown() override
    {
        CloseWindows();
        fApp.reset();
        Quro::SetDefaultSettings();
        RV_App::gBoldSmallFont = fSavedSmallBold;
        RV_App::gRegularSmallFont = fSavedSmallRegular;
        RV_ImageIo::ExitImageLoader();
        fSavedFolders.Restore();
        WidgetTest::TearDown();
    }

    // A main window on the start-up path, shown (its OnCreate has run).
    TestQuroWnd* OpenWindow(const char* startup = "")
    {
        TestQuroWnd* wnd = new TestQuroWnd(startup);
        fWindows.push_back(wnd->Serial());
        return wnd;
    }

    // The next alert records its texts and is answered with the key (Return: the first button,
    // Escape: the last).
    void AnswerNextAlert(unsigned key)
    {
        During([this, key](RV_Wnd* wnd) {
            SeenAlert seen;
            if (auto* alert = dynamic_cast<AlertWnd*>(wnd)) {
                RV_Layer* layer = alert->Layer();
                for (int i = 0; i < layer->CountChildren(); ++i)
                    CollectTexts(layer->GetChild(i), &seen.texts);
            }
            fAlerts.push_back(seen);
            fBackend.KeyDown(wnd, key);
        });
    }
    static void CollectTexts(RV_View* view, std::vector<std::string>* texts)
    {
        if (auto* text = dynamic_cast<RV_StaticText*>(view))
            texts->push_back(static_cast<const char*>(text->Text()));
        for (int i = 0; i < view->CountChildren(); ++i)
            CollectTexts(view->GetChild(i), texts);
    }
    bool AlertSaid(size_t index, const std::string& text) const
    {
        if (index >= fAlerts.size())
            return false;
        for (const std::string& t : fAlerts[index].texts) {
            if (t == text)
                return true;
        }
        return false;
    }

    TempFolder fFolder{"velmora-wnd"};
    std::unique_ptr<Quro> fApp;
    std::vector<SeenAlert> fAlerts;

private:
    SavedEnvironment fSavedFolders;
    RV_Font* fSavedSmallBold = nullptr;
    RV_Font* fSavedSmallRegular = nullptr;
};
