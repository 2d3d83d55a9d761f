// FileDialogTyper: answers the desktop's next file dialog with a typed path, as a user would; and
// the screen frame of a window the X server knows by name. Include it last, as the fixture it
// includes: the Xlib macros would hide names of headers after it.
#pragma once

#include "tests/src/app_window_wx_fixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// The screen rectangle of the window the X server knows by the name title, searched from the root
// down through a connection of its own; false when there is none.
inline bool NamedWindowFrame(const std::string& title, RV_Rect* frame)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const Window window = FindNamedWindow(display, root, title);
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    const bool found = window && XGetWindowAttributes(display, window, &attributes) &&
                       XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    if (found)
        *frame = RV_Rect(x, y, x + attributes.width - 1, y + attributes.height - 1);
    XCloseDisplay(display);
    return found;
}

// Answers the next file dialog that shows, a step per tick (0.25 s): the pointer onto the dialog
// (without a window manager the keys may go to the window under it), then Ctrl+key, the path and
// Return; with an empty path, Escape instead, as a user cancels, or with the key Return, Return
// alone, as a user takes the name the dialog suggests. A dialog still up after ten
// seconds is cancelled, so that a dialog the keys miss fails the test instead of hanging it.
class FileDialogTyper {
public:
    FileDialogTyper(std::string path, int key, std::function<void()> onShow = nullptr)
        : fPath(std::move(path)), fKey(key), fOnShow(std::move(onShow))
    {
        fTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        fTimer.Start(250);
    }
    ~FileDialogTyper() { fTimer.Stop(); }
    FileDialogTyper(const FileDialogTyper&) = delete;
    FileDialogTyper& operator=(const FileDialogTyper&) = delete;

    bool Answered() const { return fStep > kLastStep; }
    bool Cancelled() const { return fCancelled; }
    const std::string& Prompt() const { return fPrompt; }
    // The folder the dialog showed when it opened, and the file name it suggested.
    const std::string& Folder() const { return fFolder; }
    const std::string& SuggestedName() const { return fSuggested; }

private:
    static constexpr int kLastStep = 4;
    static constexpr int kGiveUpTicks = 40;

    void Tick()
    {
        wxFileDialog* dialog = fWatch.Shown();
        if (!dialog)
            return;
        if (++fTicks > kGiveUpTicks) {
            fCancelled = true;
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        if (fStep > kLastStep)
            return;
        wxUIActionSimulator input;
        switch (fStep++) {
            case 0: {
                fPrompt = dialog->GetMessage().utf8_string();
                fFolder = dialog->GetDirectory().utf8_string();
                fSuggested = dialog->GetFilename().utf8_string();
                if (fOnShow)
                    fOnShow();
                RV_Rect r;
                if (NamedWindowFrame(fPrompt, &r))
                    input.MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                break;
            }
            case 1:  // lets the dialog take the pointer
                break;
            case 2:
                if (fPath.empty() || fKey == WXK_RETURN) {
                    input.Char(fPath.empty() ? WXK_ESCAPE : WXK_RETURN);
                    fStep = kLastStep + 1;
                } else {
                    input.Char(fKey, wxMOD_CONTROL);
                }
                break;
            case 3:
                input.Text(fPath.c_str());
                break;
            default:
                input.Char(WXK_RETURN);
                break;
        }
    }

    FileDialogWatch fWatch;
    wxTimer fTimer;
    std::string fPath;
    int fKey;
    std::function<void()> fOnShow;
    std::string fPrompt;
    std::string fFolder;
    std::string fSuggested;
    int fStep = 0;
    int fTicks = 0;
    bool fCancelled = false;
};

// Answers each question the platform layer asks in a box of the toolkit's (RV_App's replace
// question: a dialog of texts and buttons, no file dialog), a step per tick: its lines are read,
// then the button labelled label is clicked with the pointer, as a user does; an empty label
// presses Escape instead. A box still up after ten seconds is ended, failing the test.
class ToolkitAlertAnswer : public wxModalDialogHook {
public:
    explicit ToolkitAlertAnswer(std::string label) : fLabel(std::move(label))
    {
        Register();
        fTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        fTimer.Start(250);
    }
    ~ToolkitAlertAnswer() override
    {
        fTimer.Stop();
        Unregister();
    }
    ToolkitAlertAnswer(const ToolkitAlertAnswer&) = delete;
    ToolkitAlertAnswer& operator=(const ToolkitAlertAnswer&) = delete;

    // The lines of each box answered, in order.
    const std::vector<std::vector<std::string>>& Lines() const { return fLines; }
    bool GaveUp() const { return fGaveUp; }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (!dynamic_cast<wxFileDialog*>(dialog)) {
            fShown = dialog;
            fTicks = 0;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == fShown)
            fShown = nullptr;
    }

private:
    void Tick()
    {
        if (!fShown)
            return;
        ++fTicks;
        if (fTicks > 40) {
            fGaveUp = true;
            fShown->EndModal(wxID_CANCEL);
            return;
        }
        wxUIActionSimulator input;
        if (fTicks == 4) {  // the pointer rests on the button a moment before the click
            if (!fLabel.empty())
                input.MouseClick();
            return;
        }
        if (fTicks != 3)  // the box drawn first
            return;
        std::vector<std::string> lines;
        wxButton* chosen = nullptr;
        for (wxWindow* child : fShown->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                lines.push_back(text->GetLabel().utf8_string());
            if (auto* button = dynamic_cast<wxButton*>(child)) {
                if (button->GetLabel().utf8_string() == fLabel)
                    chosen = button;
            }
        }
        fLines.push_back(lines);
        if (fLabel.empty()) {
            input.Char(WXK_ESCAPE);
        } else if (chosen) {
            const wxRect r = chosen->GetScreenRect();
            input.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        }
    }

    std::string fLabel;
    wxDialog* fShown = nullptr;
    int fTicks = 0;
    bool fGaveUp = false;
    std::vector<std::vector<std::string>> fLines;
    wxTimer fTimer;
};
