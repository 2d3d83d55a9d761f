// The alert boxes: RV_Alert (icon, up to three lines and three buttons), RV_TextEntryAlert (a prompt,
// a text field, OK and Cancel) and RV_ImageAlert (a picture and OK), each a small modal window that
// returns the user's answer; with AlertWnd and AlertLayer, the window and layer they are made of.
// The window owns its layer; the layer owns its widgets; the caller's strings and image are borrowed.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"

struct RV_image;
class RV_TextControl;
class RV_View;

// 0 when the first button ends the box, 1 the second, 2 the third; null lines and labels are left
// out. Keys: Return the first button, Escape the last one there is, a label's first letter its button
// (no letters when two labels share one).
int RV_Alert(RV_Wnd* owner, unsigned iconKind, const char* line1, const char* line2, const char* line3,
             const char* button1, const char* button2, const char* button3);
// True, with the field's text stored into text, when OK ends the box; false and text unchanged for
// Cancel.
bool RV_TextEntryAlert(RV_Wnd* owner, const char* prompt, RV_String& text);
// The image above an OK button; 0.
int RV_ImageAlert(RV_Wnd* owner, const RV_image* image);

// The layer of an alert box: a padded column built per form, keys as buttons, a box gradient behind.
class AlertLayer : public RV_Layer {
public:
    // Icon kind 0 information, 1 exclamation, 2 question, others none.
    AlertLayer(unsigned iconKind, const char* line1, const char* line2, const char* line3,
               const char* button1, const char* button2, const char* button3);
    AlertLayer(const char* prompt, const char* text);
    explicit AlertLayer(const RV_image* image);

    // The text-entry box selects its field's text and focuses it.
    void AttachedToWindow() override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    void InitBackground() override;

    RV_TextControl* Entry() const { return fEntry; }
    RV_View* Button(int index) const;  // 0 .. 2, or null
    int Shortcut(int index) const;     // 0 .. 2: the lower-case letter, or -1
    int FallbackMessage() const { return fFallbackMessage; }
    // The bold width rule of the plain box's buttons: w + 32 when w is 16 or more, else 48.
    static int PlainButtonWidth(int widestLabel);

private:
    void ClickButton(RV_View* button);

    unsigned fIconKind;
    RV_View* fButton1 = nullptr;  // borrows: in the layout; null when absent
    RV_View* fButton2 = nullptr;
    RV_View* fButton3 = nullptr;
    int fShortcut1 = -1;  // -1 none
    int fShortcut2 = -1;
    int fShortcut3 = -1;
    int fFallbackMessage = -1;           // what Escape sends with no button
    RV_TextControl* fEntry = nullptr;    // borrows; text-entry box only
    const RV_image* fPicture = nullptr;  // borrows; image box only
};

// The alert's window: application-named, type 2, sized to its layer; -1, -2 and -3 end its loop with
// 0, 1 and 2 (-1 first copies the field's text into the result string).
class AlertWnd : public RV_Wnd {
public:
    AlertWnd(RV_Wnd* owner, AlertLayer* layer, RV_String* resultText);
    void HandleMessage(RV_Message* message) override;
    AlertLayer* Layer() const { return fAlertLayer; }

private:
    AlertLayer* fAlertLayer;  // borrows: owned through the layer stack
    RV_String* fResultText;   // borrows; text-entry alerts only
};
