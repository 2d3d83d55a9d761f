// RV_TextControl: the editable text field of the widget set: plain text, whole and fractional
// numbers, no-digit, password and multi-line kinds. It edits and draws its text itself, or, for the
// plain, no-digit, password and multi-line kinds, lays the backend's native edit field over itself
// while it has the focus. Owns its texts and the native field; borrows its window's timers.
#pragma once

#include "rv_widgets/rv_animatedwidget.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class RVi_NativeTextField;

// Field kinds (the script constants) and what typing accepts (codes 32 to 127).
constexpr unsigned FIELD_TEXT = 0;       // everything
constexpr unsigned FIELD_INT = 1;        // digits and "-"
constexpr unsigned FIELD_FLOAT = 2;      // digits, "-" and "."
constexpr unsigned FIELD_UINT = 3;       // digits
constexpr unsigned FIELD_UFLOAT = 4;     // digits and "."
constexpr unsigned FIELD_NODIGITS = 5;   // everything but digits
constexpr unsigned FIELD_PASSWORD = 6;   // everything; drawn as one "*" per byte
constexpr unsigned FIELD_MULTILINE = 7;  // everything; Return inserts 13; word-wrapped

// Positions count bytes of the UTF-8 text, but the caret, the selection's ends and every deletion
// stay on character boundaries: a multi-byte character is stepped over and deleted whole.
//
// Reporting (SendMessageIfTextChanged): the text differs from the one last reported -> fMessage;
// otherwise fUnchangedMessage when set. It runs on focus loss, Return (single-line), after a paste,
// and, with constant messages, after every key and every 0.1 s while a native field is up.
//
// The native field holds at most kNativeLimit bytes: a longer text is refused with a beep and the
// field gets the last accepted text back, so no character is ever cut in two.
class RV_TextControl : public RV_AnimatedWidget {
public:
    static constexpr int kNativeLimit = 4095;  // bytes
    static constexpr int kPollCode = -1005;
    static constexpr int kLimit = 1000000;  // IntValue and FloatValue clamp to +-kLimit

    RV_TextControl(int width, const char* text, int msg, unsigned kind, unsigned layoutFlags);
    // Disposes of a native field and clears gFocusedTextControl when it is this; no report.
    ~RV_TextControl() override;

    void SetWheelInc(float step) { fWheelInc = step; }
    void SetWheelInteger(bool on) { fWheelInteger = on; }
    void SetConstantMessages(bool on) { fConstantMessages = on; }
    void SetUnchangedMessage(int code) { fUnchangedMessage = code; }
    void SetExemptFromNativeControls(bool on) { fExemptFromNative = on; }
    // A field drawn by itself whose whole text stays selected after the press that focused it, and
    // is selected again by a quick second or third press, so that typing replaces it.
    void SetSelectAllOnPress(bool on) { fSelectAllOnPress = on; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

    // The text; with a native field, read from it first (line breaks removed unless multi-line).
    const char* Value();
    // Caret at the end, nothing selected; no message.
    void SetValue(const char* text);
    void SetValue(int value);
    // Kinds 1 and 3: the rounded whole number; else FormatFloat.
    void SetValue(float value);
    int IntValue();
    float FloatValue();
    void SelectAll();

    // A whole number within 1e-6 as "%ld"; else "%0.2f" when the four-digit fraction ends in "00",
    // otherwise "%0.4f" (2 -> "2", 1.5 -> "1.50", 1.125 -> "1.1250").
    static std::string FormatFloat(float value);

    RV_Rect InnerRect() const;
    int FindPos(RV_Point where);
    void SendMessageIfTextChanged();

    int Caret() const { return fCaret; }
    int Anchor() const { return fAnchor; }
    int Scroll() const { return fScroll; }
    int BlinkPhase() const { return fBlink; }
    unsigned Kind() const { return fKind; }
    float WheelInc() const { return fWheelInc; }
    RVi_NativeTextField* NativeControl() const { return fNativeControl.get(); }
    // Lines of the multi-line layout: [start, end) byte ranges of the text.
    std::vector<std::pair<int, int>> LayoutLines();

    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    bool AcceptsFocus() override { return true; }
    void OnFocus(bool focused) override;
    bool AcceptsReturnKey() override { return fKind == FIELD_MULTILINE; }
    bool IgnoreReturnKey() override { return false; }
    void RedrawMe(RV_Graphics* graphics) override;
    void DrawFrame(RV_Graphics* graphics, int frame, float time, float rate) override;

private:
    bool Accepts(int c) const;
    bool UsesNative() const;
    // Character boundaries around byte i.
    int NextBoundary(int i) const;
    int PrevBoundary(int i) const;
    int Clamp(int i) const;
    bool HasSelection() const { return fCaret != fAnchor; }
    // Deletes the selection, the caret at its start.
    void DeleteSelection();
    void Insert(const char* bytes, size_t n);
    void Collapse()
    {
        fCaret = Clamp(fCaret);
        fAnchor = fCaret;
    }
    void CopySelection();
    std::string Displayed() const;
    int TextWidth(const std::string& text, int from, int to) const;
    void DrawSingleLine(RV_Graphics* graphics, const RV_Rect& inner);
    void DrawMultiLine(RV_Graphics* graphics, const RV_Rect& inner);
    void DisposeNative();

    std::string fText;      // UTF-8
    std::string fSentText;  // the text as last reported
    int fCaret;             // bytes, 0 .. length; the moving end of the selection
    int fAnchor;            // the fixed end
    int fScroll;            // pixels, single-line fields
    int fBlink;             // 0 .. 19; the caret shows at 11 or less
    RV_Point fLastMouse;
    unsigned fKind;
    float fWheelInc;
    bool fWheelInteger;
    int fMessage;
    int fUnchangedMessage;  // -1 none
    bool fConstantMessages;
    bool fExemptFromNative;
    bool fSelectAllOnPress;
    bool fFocusedByPress;  // set by the press that focused the field, cleared by its OnMouseDown
    std::chrono::steady_clock::time_point fLastPress;
    unsigned fTimerID;                                    // the native field's poll timer, 0 none
    std::unique_ptr<RVi_NativeTextField> fNativeControl;  // owns; null without one
};

// The colour last sampled under a field's top-left corner; the native field is painted in it.
extern rgb_color gTextCurrentBackgroundColor;
