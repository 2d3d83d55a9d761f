// LibraryWndWxFixture: the application window fixture with the library browser chosen (native or
// web front end), a main window that records what reaches it, modal dialogs answered at once and
// a synthetic input device. Include it last: the Xlib macros of the wx fixture would hide names of
// headers after it.
#pragma once

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "src/quro.h"
#include "src/qurownd.h"
#include "tests/src/app_window_wx_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

// The main window, recording the codes (and "path" values) that reach it; held codes are recorded
// but not handled.
class RecordingQuroWnd : public QuroWnd {
public:
    explicit RecordingQuroWnd(std::vector<int> held) : QuroWnd(""), fHeld(std::move(held)) {}
    void HandleMessage(RV_Message* message) override
    {
        const char* path = "";
        message->Get("path", &path);
        fSeen.emplace_back(message->what, path);
        if (std::find(fHeld.begin(), fHeld.end(), message->what) == fHeld.end())
            QuroWnd::HandleMessage(message);
    }
    // Whether the code has reached the window since fSeen was last cleared.
    bool Saw(int code) const
    {
        return std::any_of(fSeen.begin(), fSeen.end(),
                           [code](const auto& seen) { return seen.first == code; });
    }
    std::vector<std::pair<int, std::string>> fSeen;

private:
    const std::vector<int> fHeld;
};

// Answers every modal dialog at once without showing it, and keeps the texts of each (an alert's
// lines are its static texts), so a test can tell which alerts came up.
class DialogDismisser : public wxModalDialogHook {
public:
    DialogDismisser() { Register(); }
    ~DialogDismisser() override { Unregister(); }
    DialogDismisser(const DialogDismisser&) = delete;
    DialogDismisser& operator=(const DialogDismisser&) = delete;

    // Whether a dismissed dialog showed the text.
    bool Said(const std::string& text) const
    {
        for (const auto& texts : fDialogs) {
            for (const std::string& t : texts) {
                if (t == text)
                    return true;
            }
        }
        return false;
    }

    std::vector<std::vector<std::string>> fDialogs;  // the static texts of each dialog, in order

protected:
    int Enter(wxDialog* dialog) override
    {
        std::vector<std::string> texts;
        Collect(dialog, &texts);
        fDialogs.push_back(texts);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    static void Collect(wxWindow* window, std::vector<std::string>* texts)
    {
        if (auto* text = dynamic_cast<wxStaticText*>(window))
            texts->push_back(text->GetLabel().utf8_string());
        for (wxWindow* child : window->GetChildren())
            Collect(child, texts);
    }
};

// A 64 by 64 picture of one colour saved as PNG.
inline bool WritePng(const std::string& path, rgb_color colour)
{
    RV_BaseImage image;
    if (image.Initialize(64, 64, 32) != 0)
        return false;
    RV_ImageOps::Clear(image.Image(), colour);
    return RV_ImageIo::SaveImage(path.c_str(), &image, 3, 100) == 0;
}

// Whether a screen pixel (bytes A, R, G, B) shows the colour, allowing for the display's rounding.
inline bool NearRGB(const uint8_t* argb, rgb_color c)
{
    return std::abs(argb[1] - c.r) <= 8 && std::abs(argb[2] - c.g) <= 8 && std::abs(argb[3] - c.b) <= 8;
}

class LibraryWndWxFixture : public AppWindowWxFixture {
protected:
    explicit LibraryWndWxFixture(bool webFrontEnd) : fWebFrontEnd(webFrontEnd) {}
    void SetUp() override
    {
        AppWindowWxFixture::SetUp();
        if (IsSkipped())
            return;
        QuroGlobals::UseKorvuLibrary = fWebFrontEnd;
        fLibrary = static_cast<const char*>(fApp->LibraryFolder());
    }
    // The recording main window, shown and settled; the fixture closes it.
    RecordingQuroWnd* OpenMain(std::vector<int> held = {})
    {
        fMain = new RecordingQuroWnd(std::move(held));
        fWnd = fMain;
        fSerial = fMain->Serial();
        Settle(0.5);
        return fMain;
    }

    const bool fWebFrontEnd;
    std::string fLibrary;
    RecordingQuroWnd* fMain = nullptr;
    DialogDismisser fDismisser;
    wxUIActionSimulator fInput;
};
