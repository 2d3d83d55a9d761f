/*
 * Builds the modal alert boxes and turns a button or key press into an answer. Each of the three
 * functions makes an AlertLayer for its form and wraps it in an AlertWnd, and RunAlert then
 * centres the window, beeps and runs its loop. The buttons carry the codes -1, -2 and -3; keys
 * press those same buttons, and AlertWnd::HandleMessage ends the loop with 0, 1 or 2. Text reaches
 * the caller only through the result string, filled on code -1.
 */
#include "rv_widgets/rv_alert.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_thread.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_dialog.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>
#include <cctype>

namespace {

// Key codes as OnKeyDown receives them. They equal the message codes of the first two buttons but
// are a separate set: Escape may press the button whose code is -3.
constexpr int kRvAlertReturn = -1;
constexpr int kRvAlertEscape = -2;

RV_LayoutView* NewColumn()
{
    return new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
}

const char* OkLabel()
{
    return RV_App::gApp ? RV_App::gApp->AppString("/Strings/OK=OK") : "OK";
}

const char* CancelLabel()
{
    return RV_App::gApp ? RV_App::gApp->AppString("/Strings/Cancel=Cancel") : "Cancel";
}

// Gives 0 for a null label or when there is no bold font, so an absent button never widens the
// others.
int BoldWidth(const char* text)
{
    return RV_App::gBoldFont && text ? RV_App::gBoldFont->StringWidth(text) : 0;
}

// The widest line of an alert's text, in pixels: a longer one (a message naming two deep paths)
// wraps at its words, so that the alert and its buttons stay on a small screen.
constexpr int kAlertTextWidth = 520;

// The text-entry and image boxes: the OK label's width + 32 (32 for none), at least 48.
int OkButtonWidth()
{
    const int w = BoldWidth(OkLabel());
    // A label 10 wide gives 42, raised to 48; one 20 wide gives 52. The 32 for an unmeasured label
    // also ends up as 48.
    return std::max(48, w > 0 ? w + 32 : 32);
}

int RunAlert(AlertWnd* wnd)
{
    wnd->CenterOnScreen();
    RV_Beep(0);
    return wnd->DoModal(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The layer
// ---------------------------------------------------------------------------------------------

int AlertLayer::PlainButtonWidth(int widestLabel)
{
    // Both branches meet at 48 when the label is 16 wide, so the width never jumps: 15 gives 48,
    // 16 gives 48, 17 gives 49.
    return widestLabel >= 16 ? widestLabel + 32 : 48;
}

AlertLayer::AlertLayer(unsigned iconKind, const char* line1, const char* line2, const char* line3,
                       const char* button1, const char* button2, const char* button3)
    : RV_Layer(15), fIconKind(iconKind)
{
    // The outer column holds two rows: the icon beside the text lines, then the buttons. Each Push
    // must be matched by a Pop before the next row is begun.
    RV_LayoutView* layout = NewColumn();
    layout->PushH(ALIGN_LEFT, 8, RV_Point(0, 0), 3);
    static const char* const kIcons[3] = {"information", "exclamation", "question"};
    // The kind is unsigned, so a negative number passed in becomes huge and fails this test
    // instead of indexing before the table.
    if (iconKind < 3 && RV_App::gApp) {
        if (const RV_image* icon = RV_App::gApp->ResourceImage(kIcons[iconKind]))
            layout->AddChild(new RV_StaticPicture(icon, "", 3), ALIGN_CENTER, 0);
    }
    layout->PushV(ALIGN_CENTER, 0, RV_Point(0, 0), 3);
    for (const char* line : {line1, line2, line3}) {
        if (line)
            layout->AddChild(new RV_StaticText(line, RV_Graphics::kAlignLeft, 3, kAlertTextWidth), ALIGN_LEFT,
                             0);
    }
    // The first Pop closes the column of lines, the second the row with the icon. With one fewer,
    // the button row would land beside the icon instead of below it.
    layout->Pop();
    layout->Pop();

    const char* labels[3] = {button1, button2, button3};
    int widest = 0;
    for (const char* label : labels)
        widest = std::max(widest, BoldWidth(label));
    // One width, taken from the widest label, is used for the whole row so that the buttons line
    // up.
    const int width = PlainButtonWidth(widest);
    layout->PushH(ALIGN_RIGHT, 8, RV_Point(0, 0), 3);
    RV_View** buttons[3] = {&fButton1, &fButton2, &fButton3};
    int* shortcuts[3] = {&fShortcut1, &fShortcut2, &fShortcut3};
    for (int i = 0; i < 3; ++i) {
        // A skipped slot keeps its null pointer and its shortcut of -1. The later buttons keep
        // their own codes, so with the second label null the third button still sends -3 and
        // answers 2.
        if (!labels[i])
            continue;
        RV_Button* button = new RV_Button(labels[i], -1 - i, width, i == 0, 3);
        layout->AddChild(button, ALIGN_CENTER, 0);
        *buttons[i] = button;
        // An empty label gives a button without a shortcut. The cast matters because tolower is
        // undefined for a negative char, which a byte above 127 can be.
        if (labels[i][0])
            *shortcuts[i] = tolower(static_cast<unsigned char>(labels[i][0]));
    }
    layout->Pop();
    // The tests against -1 keep two missing shortcuts from counting as a clash. With Save, Skip
    // and Cancel the letters are s, s and c: the first two clash, and all three are dropped, c
    // included.
    const bool shared = (fShortcut1 != -1 && (fShortcut1 == fShortcut2 || fShortcut1 == fShortcut3)) ||
                        (fShortcut2 != -1 && fShortcut2 == fShortcut3);
    if (shared)
        fShortcut1 = fShortcut2 = fShortcut3 = -1;
    if (button2)
        fFallbackMessage = -2;
    if (button3)
        fFallbackMessage = -3;
    AddChild(layout);
}

AlertLayer::AlertLayer(const char* prompt, const char* text)
    : RV_Layer(15), fIconKind(3), fFallbackMessage(-2)
{
    RV_LayoutView* layout = NewColumn();
    layout->AddChild(new RV_StaticText(prompt ? prompt : "", RV_Graphics::kAlignLeft, 3, kAlertTextWidth),
                     ALIGN_LEFT, 0);
    // The field's code 0 is none of the window's three answers, so a message from it goes to the
    // base window and does not end the box.
    fEntry = new RV_TextControl(256, text, 0, FIELD_TEXT, 3);
    layout->AddChild(fEntry, ALIGN_LEFT, 0);
    layout->PushH(ALIGN_RIGHT, 8, RV_Point(0, 0), 3);
    // One width, measured from the OK label, serves both buttons.
    const int width = OkButtonWidth();
    RV_Button* ok = new RV_Button(OkLabel(), -1, width, true, 3);
    RV_Button* cancel = new RV_Button(CancelLabel(), -2, width, true, 3);
    layout->AddChild(ok, ALIGN_CENTER, 0);
    layout->AddChild(cancel, ALIGN_CENTER, 0);
    layout->Pop();
    fButton1 = ok;
    fButton2 = cancel;
    AddChild(layout);
}

AlertLayer::AlertLayer(const RV_image* image) : RV_Layer(15), fIconKind(3), fPicture(image)
{
    RV_LayoutView* layout = NewColumn();
    layout->AddChild(new RV_StaticPicture(image, "", 3), ALIGN_CENTER, 0);
    RV_Button* ok = new RV_Button(OkLabel(), -1, OkButtonWidth(), true, 3);
    layout->AddChild(ok, ALIGN_CENTER, 0);
    fButton1 = ok;
    AddChild(layout);
}

RV_View* AlertLayer::Button(int index) const
{
    switch (index) {
        case 0:
            return fButton1;
        case 1:
            return fButton2;
        case 2:
            return fButton3;
        default:
            return nullptr;
    }
}

int AlertLayer::Shortcut(int index) const
{
    switch (index) {
        case 0:
            return fShortcut1;
        case 1:
            return fShortcut2;
        case 2:
            return fShortcut3;
        default:
            return -1;
    }
}

void AlertLayer::AttachedToWindow()
{
    RV_Layer::AttachedToWindow();
    // Only the text-entry form has a field; the other two leave fEntry null.
    if (fEntry) {
        fEntry->SelectAll();
        fEntry->Focus(true);
    }
}

void AlertLayer::ClickButton(RV_View* button)
{
    RV_Dialog::PressButton(button, false);
}

void AlertLayer::OnKeyDown(int key, unsigned int modifiers)
{
    RV_Layer::OnKeyDown(key, modifiers);
    if (key == kRvAlertEscape) {
        // Escape takes the last button present: the third of three, the second of two. With a
        // single button it does the same as Return, so the image box can be closed by either key.
        RV_View* button = fButton3 ? fButton3 : fButton2 ? fButton2 : fButton1;
        if (button)
            ClickButton(button);
        else
            SendMessage(fFallbackMessage);
        return;
    }
    if (key == kRvAlertReturn) {
        if (fButton1)
            ClickButton(fButton1);
        else
            SendMessage(-1);
        return;
    }
    // Drops the remaining special keys, which are negative, and codes too large for tolower. It
    // also keeps a key of -1 from matching a missing shortcut.
    if (key < 0 || key > 255)
        return;
    const int lower = tolower(key);
    if (lower == fShortcut1 && fButton1)
        ClickButton(fButton1);
    else if (lower == fShortcut2 && fButton2)
        ClickButton(fButton2);
    else if (lower == fShortcut3 && fButton3)
        ClickButton(fButton3);
}

void AlertLayer::InitBackground()
{
    if (RV_Graphics* g = LayerGraphics())
        g->RoundedGradientFill(Bounds(), 0, true, RV_ColorOps::BoxGradient1, RV_ColorOps::BoxGradient2);
    RV_Layer::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// The window and the three functions
// ---------------------------------------------------------------------------------------------

AlertWnd::AlertWnd(RV_Wnd* owner, AlertLayer* layer, RV_String* resultText)
    : RV_Wnd(RV_App::gApp ? RV_App::gApp->Name() : "", RV_Rect(64, 64, 128, 128), false, 2, owner),
      fAlertLayer(layer),
      fResultText(resultText)
{
    // The layout must run before the frame is read, as the window takes its size from it; the
    // rectangle given to the base constructor only stands in until then.
    layer->DoLayout();
    const RV_Rect frame = layer->Frame();
    SetShape(frame.Width(), frame.Height());
    AddLayer(layer);
}

void AlertWnd::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case -1:
            // The text is copied before the loop ends, because the caller looks only at its string
            // and not at the field. The other two forms pass a null string or have no field, and
            // skip this.
            if (fResultText && fAlertLayer->Entry())
                *fResultText = fAlertLayer->Entry()->Value();
            EndModal(0, true);
            return;
        case -2:
            EndModal(1, true);
            return;
        case -3:
            EndModal(2, true);
            return;
        default:
            RV_Wnd::HandleMessage(message);
    }
}

int RV_Alert(RV_Wnd* owner, unsigned iconKind, const char* line1, const char* line2, const char* line3,
             const char* button1, const char* button2, const char* button3)
{
    AlertLayer* layer = new AlertLayer(iconKind, line1, line2, line3, button1, button2, button3);
    return RunAlert(new AlertWnd(owner, layer, nullptr));
}

bool RV_TextEntryAlert(RV_Wnd* owner, const char* prompt, RV_String& text)
{
    // The window writes into this local, which outlives the modal loop. The caller's text is
    // assigned only after an answer of 0, so Cancel leaves it as it was.
    RV_String result = text;
    AlertLayer* layer = new AlertLayer(prompt, text);
    const int answer = RunAlert(new AlertWnd(owner, layer, &result));
    if (answer != 0)
        return false;
    text = result;
    return true;
}

int RV_ImageAlert(RV_Wnd* owner, const RV_image* image)
{
    // The answer is dropped: the only button sends -1, so there is nothing to tell apart.
    RunAlert(new AlertWnd(owner, new AlertLayer(image), nullptr));
    return 0;
}
