// RV_TextControl: construction and values, keys, mouse and wheel, focus and the native field,
// drawing and the multi-line layout.
#include "rv_widgets/rv_textcontrol.h"

#include "rv_base/rv_clocale.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_thread.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_cursor.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

// Shared by all text controls: RedrawMe stores the background colour of the control drawn last. It
// is white until a control with a valid background is drawn.
rgb_color gTextCurrentBackgroundColor{255, 255, 255, 255};

namespace {

// The key codes are negative, which keeps them apart from the character codes 32 to 127 that
// OnKeyDown inserts.
constexpr int kRvTextcontrolReturn = -1;
constexpr int kBackspace = -4;
constexpr int kDelete = -5;
constexpr int kHome = -6;
constexpr int kEnd = -7;
constexpr int kLeft = -10;
constexpr int kRight = -12;
// Modifier bits, which can be combined in one value.
constexpr unsigned kRvTextcontrolShift = 1;
constexpr unsigned kRvTextcontrolCommand = 2;
constexpr unsigned kOption = 4;
// Pixels that DrawSingleLine tries to keep between the caret and the inner edges while it scrolls.
constexpr int kScrollMargin = 8;

// Numbers in fields are read and written in the "C" format, whatever locale the toolkit set.
class CNumbers {
public:
    // uselocale changes the calling thread alone and returns the locale it replaces. The object
    // must live until the number is read or written, because its destructor puts the old locale
    // back.
    CNumbers() : fOld(uselocale(RV_CLocale())) {}
    ~CNumbers() { uselocale(fOld); }

private:
    locale_t fOld;
};

// UTF-8 bytes 0x80 to 0xBF continue a character and do not start one.
bool IsContinuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

bool IsDigit(int c)
{
    // isdigit is undefined for most values outside 0 to 255, and key codes can be negative, so the
    // range is tested first.
    return c >= 0 && c < 256 && isdigit(c);
}

// Strips white space at both ends; a string of nothing but spaces gives an empty one, since the
// first loop runs up to b. The casts keep bytes above 127 from reaching isspace as negative
// values.
std::string Trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string LongText(long value)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%ld", value);
    return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and values
// ---------------------------------------------------------------------------------------------

RV_TextControl::RV_TextControl(int width, const char* text, int msg, unsigned kind, unsigned layoutFlags)
    : RV_AnimatedWidget(20, false, false, true, layoutFlags),
      fText(text ? text : ""),
      fCaret(0),
      fAnchor(0),
      fScroll(0),
      fBlink(0),
      fKind(kind),
      fWheelInc(0),
      fWheelInteger(false),
      fMessage(msg),
      fUnchangedMessage(-1),
      fConstantMessages(false),
      fExemptFromNative(false),
      fSelectAllOnPress(false),
      fFocusedByPress(false),
      fTimerID(0)
{
    // The starting text counts as already reported, so a message waits for a real change.
    fSentText = fText;
    // With fAnchor still 0 the whole text starts out selected, the same state OnFocus sets.
    fCaret = static_cast<int>(fText.size());
    // Sets the step of one wheel unit; other kinds keep 0.
    if (kind == FIELD_INT || kind == FIELD_UINT)
        fWheelInc = 1.0f;
    else if (kind == FIELD_FLOAT || kind == FIELD_UFLOAT)
        fWheelInc = 0.25f;
    SetCursor(RV_Cursor::iBeamCursor);
    // The given width can only widen the field: a text of 40 pixels needs 56, so 30 gives 56 and
    // 100 gives 100.
    int w = (fFont ? fFont->StringWidth(fText.c_str()) : 0) + 16;
    if (width > 0 && width > w)
        w = width;
    SetShape(w, BaseWidgetHeight());
}

RV_TextControl::~RV_TextControl()
{
    // The timer names this control as its target, so it is stopped before the control goes away.
    if (fTimerID) {
        if (RV_Wnd* wnd = Window())
            wnd->KillTimer(fTimerID);
    }
    fNativeControl.reset();
    // Another control may hold the focus by now, and its entry must stay.
    if (gFocusedTextControl == this)
        gFocusedTextControl = nullptr;
}

// Kinds not listed here, the number kinds among them, are edited by OnKeyDown and drawn by this
// class even while focused.
bool RV_TextControl::UsesNative() const
{
    return !fExemptFromNative && (fKind == FIELD_TEXT || fKind == FIELD_NODIGITS || fKind == FIELD_PASSWORD ||
                                  fKind == FIELD_MULTILINE);
}

// Reading is not passive: while a native field exists its text is first copied into fText, so code
// that needs the current text has to come through here. The pointer leads into fText and holds
// until that string changes.
const char* RV_TextControl::Value()
{
    if (fNativeControl) {
        RV_String native;
        if (fNativeControl->GetText(&native)) {
            // Text over the limit is refused as a whole: the native field gets the last accepted
            // text back. A length of exactly kNativeLimit still passes.
            if (native.Length() > kNativeLimit) {
                RV_Beep(0);
                fNativeControl->SetText(fText.c_str());
            } else {
                fText = native;
                // One-line kinds drop line feeds and carriage returns, so a pasted "a", line feed,
                // "b" becomes "ab".
                if (fKind != FIELD_MULTILINE)
                    fText.erase(
                        std::remove_if(fText.begin(), fText.end(), [](char c) { return c == 10 || c == 13; }),
                        fText.end());
                fCaret = fAnchor = Clamp(static_cast<int>(fText.size()));
            }
        }
    }
    return fText.c_str();
}

void RV_TextControl::SetValue(const char* text)
{
    fText = text ? text : "";
    // A value set by the program counts as sent, so the next SendMessageIfTextChanged does not
    // report it as a change.
    fSentText = fText;
    fCaret = fAnchor = static_cast<int>(fText.size());
    if (fNativeControl)
        fNativeControl->SetText(fText.c_str());
    else
        Redraw(true);
}

void RV_TextControl::SetValue(int value)
{
    SetValue(LongText(value).c_str());
}

// Writes whole numbers without decimals and others with two or four. 3.0 gives "3", 2.5 gives
// "2.50" because its fraction "0.5000" ends in two zeros, and 0.125 gives "0.1250".
std::string RV_TextControl::FormatFloat(float value)
{
    CNumbers c;
    const int whole = Round(value);
    if (std::fabs(value - static_cast<float>(whole)) < 1e-6f)
        return LongText(whole);
    // floor rounds towards minus infinity, so the fraction is taken from the magnitude: -2.25
    // gives 0.2500, not 0.7500.
    const float magnitude = std::fabs(value);
    char fraction[64];
    snprintf(fraction, sizeof fraction, "%0.4f", static_cast<double>(magnitude - std::floor(magnitude)));
    const size_t n = strlen(fraction);
    char buffer[64];
    if (n >= 2 && fraction[n - 1] == '0' && fraction[n - 2] == '0')
        snprintf(buffer, sizeof buffer, "%0.2f", static_cast<double>(value));
    else
        snprintf(buffer, sizeof buffer, "%0.4f", static_cast<double>(value));
    return buffer;
}

void RV_TextControl::SetValue(float value)
{
    // Integer kinds must not show decimals, so the value is rounded before it becomes text.
    if (fKind == FIELD_INT || fKind == FIELD_UINT)
        SetValue(LongText(Round(value)).c_str());
    else
        SetValue(FormatFloat(value).c_str());
}

int RV_TextControl::IntValue()
{
    const char* text = Value();
    long v = 0;
    // sscanf stops at the first character that does not fit, so "12abc" gives 12; empty text or
    // text without a leading number gives 0.
    if (!*text || sscanf(text, "%ld", &v) != 1)
        return 0;
    return static_cast<int>(std::clamp(v, static_cast<long>(-kLimit), static_cast<long>(kLimit)));
}

float RV_TextControl::FloatValue()
{
    const char* text = Value();
    CNumbers c;
    float v = 0;
    // sscanf accepts "nan", and clamp would let it through, so it is turned into 0 here. An
    // infinite value ends at the limit.
    if (!*text || sscanf(text, "%f", &v) != 1 || std::isnan(v))
        return 0;
    return std::clamp(v, -static_cast<float>(kLimit), static_cast<float>(kLimit));
}

void RV_TextControl::SelectAll()
{
    fAnchor = 0;
    fCaret = static_cast<int>(fText.size());
    Redraw(true);
}

void RV_TextControl::SendMessageIfTextChanged()
{
    // Value brings in the native text, and the copy stays fixed while fSentText is compared and
    // set.
    const std::string now = Value();
    if (now != fSentText) {
        // Stored before sending, so a receiver that leads back here does not cause the same change
        // to be reported twice.
        fSentText = now;
        // When nothing changed, fUnchangedMessage goes out instead, unless it is -1, which stands
        // for none.
        SendMessage(fMessage);
    } else if (fUnchangedMessage != -1) {
        SendMessage(fUnchangedMessage);
    }
}

// ---------------------------------------------------------------------------------------------
// Editing helpers
// ---------------------------------------------------------------------------------------------

int RV_TextControl::Clamp(int i) const
{
    const int n = static_cast<int>(fText.size());
    // In "aé", three bytes long, 5 becomes 3, and 2 falls on the second byte of "é" and goes back
    // to 1.
    i = std::clamp(i, 0, n);
    // Never inside a character: back to its lead byte (at most three continuation bytes).
    for (int k = 0; k < 3 && i > 0 && i < n && IsContinuation(static_cast<unsigned char>(fText[i])); ++k)
        --i;
    return i;
}

// Steps over one whole character: in "aé" 1 leads to 3. The limit of three continuation bytes
// bounds the step in malformed text.
int RV_TextControl::NextBoundary(int i) const
{
    const int n = static_cast<int>(fText.size());
    if (i >= n)
        return n;
    ++i;
    for (int k = 0; k < 3 && i < n && IsContinuation(static_cast<unsigned char>(fText[i])); ++k)
        ++i;
    return i;
}

// The reverse of NextBoundary: in "aé" 3 leads back to 1, past both bytes of "é".
int RV_TextControl::PrevBoundary(int i) const
{
    if (i <= 0)
        return 0;
    --i;
    for (int k = 0; k < 3 && i > 0 && IsContinuation(static_cast<unsigned char>(fText[i])); ++k)
        --i;
    return i;
}

// Judges one character without regard to its place, so "1-2" can be typed into an integer field,
// and IntValue then reads 1.
bool RV_TextControl::Accepts(int c) const
{
    switch (fKind) {
        case FIELD_INT:
            return IsDigit(c) || c == '-';
        case FIELD_FLOAT:
            return IsDigit(c) || c == '-' || c == '.';
        case FIELD_UINT:
            return IsDigit(c);
        case FIELD_UFLOAT:
            return IsDigit(c) || c == '.';
        case FIELD_NODIGITS:
            return !IsDigit(c);
        default:
            return true;
    }
}

void RV_TextControl::DeleteSelection()
{
    if (!HasSelection())
        return;
    // The caret may lie on either side of the anchor, depending on the direction of selecting, so
    // the two are put in order first.
    const int a = Clamp(std::min(fCaret, fAnchor));
    const int b = Clamp(std::max(fCaret, fAnchor));
    fText.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    fCaret = fAnchor = a;
}

// Puts the bytes at the caret and moves it behind them. It does not replace a selection: callers
// run DeleteSelection first.
void RV_TextControl::Insert(const char* bytes, size_t n)
{
    fCaret = Clamp(fCaret);
    fText.insert(static_cast<size_t>(fCaret), bytes, n);
    fCaret += static_cast<int>(n);
    Collapse();
}

void RV_TextControl::CopySelection()
{
    RV_Wnd* wnd = Window();
    // A password is not copied to the clipboard, although it can be selected.
    if (!HasSelection() || fKind == FIELD_PASSWORD || !wnd)
        return;
    const int a = Clamp(std::min(fCaret, fAnchor));
    const int b = Clamp(std::max(fCaret, fAnchor));
    wnd->CopyToOS(fText.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)).c_str());
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

void RV_TextControl::OnKeyDown(int key, unsigned int modifiers)
{
    if (fNativeControl || !IsEnabled())
        return;
    // With one of these modifiers only select all, copy, paste, cut and Backspace do anything;
    // other keys return here, so a shortcut does not type its letter.
    if (modifiers & (kRvTextcontrolCommand | kOption | 8)) {
        if (key == 'a' || key == 'A') {
            SelectAll();
            return;
        }
        if (key == 'c' || key == 'C') {
            CopySelection();
            return;
        }
        if (key == 'v' || key == 'V') {
            RV_Wnd* wnd = Window();
            const char* paste = wnd ? wnd->PasteFromOS() : nullptr;
            // With nothing to paste the selection stays as it is, since the deletion comes after
            // this test.
            if (!paste)
                return;
            DeleteSelection();
            Insert(paste, strlen(paste));
            Redraw(true);
            // A paste is reported at once, even when fConstantMessages is off.
            SendMessageIfTextChanged();
            return;
        }
        if (key == 'x' || key == 'X') {
            // Cut is a copy followed by Backspace: the changed key runs on into the switch below,
            // which removes the selection.
            CopySelection();
            key = kBackspace;
        } else if (key != kBackspace) {
            return;
        }
    }
    // Return is a character only in a multi-line field, where it is stored as 13, the byte at
    // which LayoutLines ends a line. In other kinds it reaches the switch and reports the text.
    const bool character =
        (key >= 32 && key <= 127) || (key == kRvTextcontrolReturn && fKind == FIELD_MULTILINE);
    if (character) {
        const int c = key == kRvTextcontrolReturn ? 13 : key;
        // A refused character beeps and leaves both text and selection alone.
        if (!Accepts(c)) {
            RV_Beep(0);
        } else {
            DeleteSelection();
            const char byte = static_cast<char>(c);
            Insert(&byte, 1);
            Redraw(true);
        }
        if (fConstantMessages)
            SendMessageIfTextChanged();
        return;
    }
    switch (key) {
        case kDelete:
        case kBackspace:
            // A selection is deleted as a whole by either key. Without one, a whole character
            // goes, not a byte: Backspace at the end of "aé" erases bytes 1 and 2 and leaves the
            // caret at 1.
            if (HasSelection()) {
                DeleteSelection();
            } else if (key == kDelete && fCaret < static_cast<int>(fText.size())) {
                const int end = NextBoundary(fCaret);
                fText.erase(static_cast<size_t>(fCaret), static_cast<size_t>(end - fCaret));
            } else if (key == kBackspace && fCaret > 0) {
                const int start = PrevBoundary(fCaret);
                fText.erase(static_cast<size_t>(start), static_cast<size_t>(fCaret - start));
                fCaret = start;
            }
            Collapse();
            Redraw(true);
            break;
        case kRight:
        case kLeft:
        case kEnd:
        case kHome:
            if (key == kRight)
                fCaret = NextBoundary(fCaret);
            else if (key == kLeft)
                fCaret = PrevBoundary(fCaret);
            else if (key == kEnd)
                fCaret = static_cast<int>(fText.size());
            else
                fCaret = 0;
            fCaret = Clamp(fCaret);
            // Without Shift the anchor follows the caret and the selection ends; with Shift it
            // stays, and the selection stretches to the caret.
            if (!(modifiers & kRvTextcontrolShift))
                fAnchor = fCaret;
            // Restarts the blink in its visible part, so the caret can be seen while it moves.
            fBlink = 0;
            Redraw(true);
            break;
        case kRvTextcontrolReturn:
            SendMessageIfTextChanged();
            break;
        default:
            break;
    }
    if (fConstantMessages)
        SendMessageIfTextChanged();
}

// ---------------------------------------------------------------------------------------------
// Mouse and wheel
// ---------------------------------------------------------------------------------------------

void RV_TextControl::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    if (fNativeControl || !IsEnabled())
        return;
    const auto now = std::chrono::steady_clock::now();
    // A press within half a second of the last one counts as a repeated press.
    const bool quick = now - fLastPress < std::chrono::milliseconds(500);
    fLastPress = now;
    // Start point for a drag with button 2, which OnMouseMove measures from here.
    fLastMouse = where;
    fBlink = 0;
    if (fSelectAllOnPress && (fFocusedByPress || quick)) {
        // OnFocus selected everything just before this press, or a double or triple press asks for it.
        fFocusedByPress = false;
        fAnchor = 0;
        fCaret = static_cast<int>(fText.size());
    } else {
        // Caret and anchor start together; a drag then moves the caret alone, which makes the
        // selection.
        fCaret = fAnchor = FindPos(where);
    }
    Redraw(true);
}

void RV_TextControl::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    if (fNativeControl || !IsEnabled())
        return;
    if (IsMouseDragging(1)) {
        fCaret = FindPos(where);
        Redraw(true);
    } else if (IsMouseDragging(2)) {
        // A drag with button 2 acts as a wheel, one unit per 8 pixels: 20 pixels give 20 / 8 = 2.
        // Shorter moves return without touching fLastMouse, so slow movement adds up.
        const int dx = where.x - fLastMouse.x;
        if (dx >= -7 && dx <= 7)
            return;
        OnMouseWheel(static_cast<float>(dx / 8), where, modifiers, message);
        fLastMouse = where;
    }
}

void RV_TextControl::OnMouseUp(RV_Point, unsigned int, unsigned int, RV_Message*) {}

void RV_TextControl::OnMouseWheel(float delta, RV_Point, unsigned int modifiers, RV_Message* message)
{
    if (fNativeControl || !IsEnabled() || fKind == FIELD_TEXT || fKind == FIELD_NODIGITS)
        return;
    const std::string before = Value();
    // SetValue below overwrites fSentText, so it is kept here and put back at the end. If the
    // wheel turns "5" into "6", a later SendMessageIfTextChanged still sees a difference and
    // reports it.
    const std::string sent = fSentText;
    const float v = FloatValue();
    float d = delta * fWheelInc;
    // Shift or Option doubles the step and Command halves it; both together cancel out.
    if (modifiers & (kRvTextcontrolShift | kOption))
        d *= 2.0f;
    if (modifiers & kRvTextcontrolCommand)
        d *= 0.5f;
    // A fraction of a step down counts as a full one in integer fields: 5 with d at -0.5 becomes 4
    // instead of depending on how 4.5 is rounded.
    if ((fKind == FIELD_INT || fKind == FIELD_UINT) && d > -1.0f && d < 0.0f)
        d = -1.0f;
    const float e = v + d;
    switch (fKind) {
        case FIELD_INT:
            SetValue(LongText(Round(e)).c_str());
            break;
        case FIELD_UINT:
            // Unsigned kinds stop at 0 rather than going negative.
            SetValue(LongText(Round(std::max(e, 0.0f))).c_str());
            break;
        case FIELD_FLOAT:
            SetValue(fWheelInteger ? static_cast<float>(Round(e)) : e);
            break;
        case FIELD_UFLOAT: {
            const float clamped = std::max(e, 0.0f);
            SetValue(fWheelInteger ? static_cast<float>(Round(clamped)) : clamped);
            break;
        }
        default:
            break;
    }
    // Marks the message so that its sender can tell the wheel was used here.
    if (message)
        message->Set("HandledMouseWheel", true);
    Redraw(true);
    // The wheel reports directly and leaves the reported text as it was.
    fSentText = sent;
    // At a limit the text stays the same and nothing is sent, as when an unsigned field at "0" is
    // turned down.
    if (fText != before)
        SendMessage(fMessage);
}

// ---------------------------------------------------------------------------------------------
// Focus, messages and the native field
// ---------------------------------------------------------------------------------------------

void RV_TextControl::DisposeNative()
{
    fNativeControl.reset();
}

// Works in one of two ways. Kinds that allow it get a native field when focus arrives and lose it
// when focus leaves; otherwise the control edits by itself, with gFocusedTextControl set and its
// animation running.
void RV_TextControl::OnFocus(bool)
{
    const bool focused = IsFocused();
    RV_Wnd* wnd = Window();
    if (UsesNative()) {
        if (focused && !fNativeControl && wnd && wnd->PlatformWindow()) {
            RVi_TextFieldParams params;
            RV_Rect r = Bounds();
            // The native field is placed in the window, so its frame needs window coordinates.
            ViewToWnd(r);
            params.frame = r;
            params.text = fText.c_str();
            params.password = fKind == FIELD_PASSWORD;
            params.multiLine = fKind == FIELD_MULTILINE;
            params.foreground = RV_ColorOps::Text;
            params.background = RV_ColorOps::TextBackground;
            fNativeControl = wnd->PlatformWindow()->CreateTextField(params);
            // If no native field could be made, the code runs on to the built-in editing below.
            if (fNativeControl) {
                // With constant messages a timer sends kPollCode every 0.1 seconds, and
                // HandleMessage then compares the native text with the text last sent.
                fTimerID = fConstantMessages ? wnd->SetTimer(0.1f, this, kPollCode) : 0;
                if (wnd->CurrentlyProcessingMouseDownEvent())
                    wnd->SendMouseUpAfterMouseDown(true);
                Redraw(true);
                return;
            }
        } else if (!focused && fNativeControl) {
            if (wnd)
                wnd->KillTimer(fTimerID);
            fTimerID = 0;
            // Must come before DisposeNative, because Value reads the last typed text out of the
            // native field.
            SendMessageIfTextChanged();
            DisposeNative();
            Redraw(true);
            return;
        }
    }
    fBlink = 0;
    // Both gaining and losing focus select the whole text; the drawing code shows a selection only
    // while focused.
    fAnchor = 0;
    fCaret = static_cast<int>(fText.size());
    // Tells OnMouseDown that the press now under way gave the focus, so that press can keep
    // everything selected.
    fFocusedByPress = focused && wnd && wnd->CurrentlyProcessingMouseDownEvent();
    Redraw(true);
    if (focused) {
        gFocusedTextControl = this;
        Start();
    } else {
        // The next control may have entered itself already, so the pointer is cleared only while
        // it is still this one.
        if (gFocusedTextControl == this)
            gFocusedTextControl = nullptr;
        Stop();
        SendMessageIfTextChanged();
    }
}

void RV_TextControl::HandleMessage(RV_Message* message)
{
    // The poll code ends here and does not reach the base class.
    if (message->what == kPollCode) {
        if (fConstantMessages)
            SendMessageIfTextChanged();
        return;
    }
    RV_AnimatedWidget::HandleMessage(message);
}

void RV_TextControl::DrawFrame(RV_Graphics*, int, float, float)
{
    // Counts frames 0 to 19 and starts over. The caret is drawn for 0 to 11, so it shows in 12
    // frames and hides in 8.
    fBlink = (fBlink + 1) % 20;
}

// ---------------------------------------------------------------------------------------------
// Geometry, layout and drawing
// ---------------------------------------------------------------------------------------------

RV_Rect RV_TextControl::InnerRect() const
{
    RV_Rect r = Bounds();
    // The side inset grows with the corner radius to keep text out of the rounded corners, but is
    // at least 3.
    r.InsetBy(std::max(3, TinyCornerRadius()), 3);
    return r;
}

std::string RV_TextControl::Displayed() const
{
    // One star per byte, not per character, keeps byte positions such as fCaret valid in the shown
    // string.
    return fKind == FIELD_PASSWORD ? std::string(fText.size(), '*') : fText;
}

// Measures the bytes from `from` up to but not including `to`; an empty range or a missing font
// gives 0.
int RV_TextControl::TextWidth(const std::string& text, int from, int to) const
{
    if (!fFont || to <= from)
        return 0;
    return fFont->StringWidth(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)).c_str());
}

// Splits fText into byte ranges (start, end), end not included, that follow each other without
// gaps. "aa bb", a carriage return and "cc" give (0, 6) and (6, 8) when the width suffices. Empty
// text gives the single line (0, 0), so the caret has a line to stand on.
std::vector<std::pair<int, int>> RV_TextControl::LayoutLines()
{
    std::vector<std::pair<int, int>> lines;
    const int n = static_cast<int>(fText.size());
    const int innerWidth = InnerRect().Width();
    auto width = [this](const std::string& s) { return fFont ? fFont->StringWidth(s.c_str()) : 0; };
    int start = 0;
    for (;;) {
        std::string line;
        int end = start;
        // A line takes its first word whatever its width. Without that, a word wider than the
        // field would leave end at start and the outer loop would not finish.
        while (end < n && (end == start || width(Trimmed(line)) < innerWidth)) {
            int candidate = n;
            // Looks for the end of the next word; its space or carriage return stays with it, so
            // no byte is lost between lines.
            for (int i = end; i < n; ++i) {
                if (fText[i] == ' ' || fText[i] == 13) {
                    candidate = i + 1;
                    break;
                }
            }
            // A further word that would overflow is left for the next line.
            if (end > start && TextWidth(fText, start, candidate) > innerWidth)
                break;
            line = fText.substr(static_cast<size_t>(start), static_cast<size_t>(candidate - start));
            end = candidate;
            if (line.find('\r') != std::string::npos)
                break;
        }
        lines.emplace_back(start, end);
        if (end >= n)
            break;
        start = end;
    }
    return lines;
}

int RV_TextControl::FindPos(RV_Point where)
{
    const RV_Rect inner = InnerRect();
    const int n = static_cast<int>(fText.size());
    if (fKind != FIELD_MULTILINE) {
        const std::string shown = Displayed();
        int x = inner.left - fScroll;
        int pos = 0;
        for (int i = 0; i < n; ++i) {
            const int w = TextWidth(shown, i, i + 1);
            // Past the middle of a character the position moves behind it. With widths of 10 and
            // no scrolling, 24 pixels from the inner edge give 2 and 26 give 3.
            if (where.x > x + w / 2)
                pos = i + 1;
            x += w;
        }
        // The loop measures single bytes, so Clamp brings a position inside a character back to
        // its start.
        return Clamp(pos);
    }
    const int lineHeight = fFont ? fFont->LineToLineHeight() : 12;
    const auto lines = LayoutLines();
    for (size_t k = 0; k < lines.size(); ++k) {
        const int top = inner.top + static_cast<int>(k) * lineHeight;
        if (where.y < top || where.y > top + lineHeight)
            continue;
        const int start = lines[k].first;
        const int end = lines[k].second;
        const int rx = where.x - inner.left;
        int result = start;
        for (int p = start; p < end; ++p) {
            // Neighbouring ranges overlap by half a character and the last match wins, which picks
            // the nearer edge. With widths of 10, rx 14 gives position 1 and rx 17 gives 2.
            if (rx >= TextWidth(fText, start, p) - TextWidth(fText, p, p + 1) / 2 &&
                rx <= TextWidth(fText, start, p + 1))
                result = p;
        }
        if (rx > TextWidth(fText, start, end))
            result = end;
        return Clamp(result);
    }
    // A point above the first line or below the last goes to the end of the text.
    return n;
}

// Draws the visible part of one line and, on the way, updates fScroll, which FindPos uses for the
// next press.
void RV_TextControl::DrawSingleLine(RV_Graphics* g, const RV_Rect& inner)
{
    const std::string shown = Displayed();
    const int n = static_cast<int>(shown.size());
    const bool focused = IsFocused();
    const int caret = std::clamp(fCaret, 0, n);
    const int anchor = std::clamp(fAnchor, 0, n);
    if (focused) {
        const int caretX = inner.left + TextWidth(shown, 0, caret);
        // Scrolls just far enough to keep the caret off the edges. With inner.right 103 and caretX
        // 150, fScroll becomes 150 + 8 - 103 = 55, which puts the caret at 95. The last case pulls
        // the text back to the right when deleting at its end has left room there.
        if (caretX - fScroll > inner.right - kScrollMargin)
            fScroll = caretX + kScrollMargin - inner.right;
        else if (caretX - fScroll < inner.left + kScrollMargin)
            fScroll = caretX - kScrollMargin - inner.left;
        else if (caret == n && caretX - fScroll < inner.right - kScrollMargin)
            fScroll = caretX + kScrollMargin - inner.right;
        // Text that fits would get a negative scroll from the cases above; 0 keeps it at the left
        // edge.
        fScroll = std::max(0, fScroll);
    } else {
        fScroll = 0;
    }
    const int baseX = inner.left - fScroll;
    const int midY = inner.top + inner.Height() / 2;
    // The pieces start at x and run to the right from there, centred on midY.
    auto drawAt = [&](int x, int from, int to) {
        if (to <= from)
            return;
        g->MoveTo(x, midY);
        g->DrawString(shown.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)).c_str(),
                      RV_Graphics::kAlignRight, RV_Graphics::kAlignCenter);
    };
    // The text is drawn in three pieces, before, inside and after the selection, because the
    // middle one needs its own colour.
    if (focused && caret != anchor) {
        const int a = std::min(caret, anchor);
        const int b = std::max(caret, anchor);
        const int left = baseX + TextWidth(shown, 0, a);
        const int right = baseX + TextWidth(shown, 0, b);
        g->SetColor(RV_ColorOps::Selection);
        g->FillRect(RV_Rect(left, inner.top, right, inner.bottom));
        g->SetColor(RV_ColorOps::Text);
        drawAt(baseX, 0, a);
        g->SetColor(RV_ColorOps::SelectedText);
        drawAt(left, a, b);
        g->SetColor(RV_ColorOps::Text);
        drawAt(right, b, n);
    } else {
        g->SetColor(focused || IsEnabled() ? RV_ColorOps::Text : RV_ColorOps::DisabledText);
        drawAt(baseX, 0, n);
    }
    if (focused && fBlink <= 11) {
        const int x = inner.left + TextWidth(shown, 0, caret) - fScroll;
        g->SetColor(RV_ColorOps::Text);
        g->VLine(inner.top, inner.bottom, x);
        g->VLine(inner.top, inner.bottom, x + 1);
    }
}

// Draws each line in the normal colour first, then paints the selected part over it and draws the
// line again, clipped to that part.
void RV_TextControl::DrawMultiLine(RV_Graphics* g, const RV_Rect& inner)
{
    const bool focused = IsFocused();
    const int lineHeight = fFont ? fFont->LineToLineHeight() : 12;
    const int fontHeight = fFont ? fFont->FontHeight() : 11;
    const auto lines = LayoutLines();
    const int selStart = std::min(fCaret, fAnchor);
    const int selEnd = std::max(fCaret, fAnchor);
    const rgb_color colour = focused || IsEnabled() ? RV_ColorOps::Text : RV_ColorOps::DisabledText;
    for (size_t k = 0; k < lines.size(); ++k) {
        const int start = lines[k].first;
        const int end = lines[k].second;
        const int top = inner.top + static_cast<int>(k) * lineHeight;
        // Trimming keeps the carriage return and the trailing space that end a line from being
        // drawn.
        const std::string line =
            Trimmed(fText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        g->SetColor(colour);
        g->MoveTo(inner.left, top);
        g->DrawString(line.c_str(), RV_Graphics::kAlignRight, RV_Graphics::kAlignBottom);
        if (focused && selStart != selEnd && selStart < end && selEnd > start) {
            // Decides how far the band reaches. With lines (0, 6), (6, 8) and (8, 14) and a
            // selection from 3 to 10, the first line is filled from 3 to the right edge, the
            // second completely, the third from the left edge to 10.
            const bool holdsStart = selStart >= start && selStart < end;
            const bool holdsEnd = selEnd > start && selEnd <= end;
            RV_Rect part;
            if (!holdsStart && !holdsEnd)
                part.Set(inner.left, top, inner.right, top + lineHeight - 1);
            else if (holdsStart && holdsEnd)
                part.Set(inner.left + TextWidth(fText, start, selStart), top,
                         inner.left + TextWidth(fText, start, selEnd), top + fontHeight - 1);
            else if (holdsStart)
                part.Set(inner.left + TextWidth(fText, start, selStart), top, inner.right,
                         top + lineHeight - 1);
            else
                part.Set(inner.left, top, inner.left + TextWidth(fText, start, selEnd), top + fontHeight - 1);
            g->SetColor(RV_ColorOps::Selection);
            g->FillRect(part);
            g->SetClipRect(part);
            g->SetColor(RV_ColorOps::SelectedText);
            g->MoveTo(inner.left, top);
            g->DrawString(line.c_str(), RV_Graphics::kAlignRight, RV_Graphics::kAlignBottom);
            // Back to the clip RedrawMe set, or the caret and the following lines would be cut to
            // the selection band.
            g->SetClipRect(inner);
        }
        const bool last = k + 1 == lines.size();
        // A caret on the border of two lines belongs to the later one; the last line also takes
        // the position after its final byte. With (0, 6) and (6, 8), 6 and 8 are both drawn on the
        // second line.
        const bool holdsCaret =
            (fCaret >= start && fCaret < end) || (fCaret >= start && (end == start || last));
        if (focused && fBlink <= 11 && holdsCaret) {
            const int x = inner.left + TextWidth(fText, start, fCaret);
            g->SetColor(RV_ColorOps::Text);
            g->VLine(top, top + fontHeight - 1, x);
            g->VLine(top, top + fontHeight - 1, x + 1);
        }
    }
}

void RV_TextControl::RedrawMe(RV_Graphics* g)
{
    // Done before the return for native fields, so the stored colour is also current when the
    // control draws nothing else. Byte 0 of the pixel is skipped and the alpha is set to 255.
    if (fBackground.IsValid()) {
        const uint8_t* p = fBackground.PixelPtr(0, 0);
        gTextCurrentBackgroundColor = rgb_color{p[1], p[2], p[3], 255};
    }
    // The native field shows the text itself.
    if (fNativeControl)
        return;
    const RV_Rect r = Bounds();
    const int radius = TinyCornerRadius();
    const bool enabled = IsEnabled();
    RV_Rect face = r;
    face.InsetBy(1, 1);
    g->SetColor(enabled ? RV_ColorOps::TextBackground : RV_ColorOps::DisabledTextBackground);
    g->FillRoundedRect(face, radius);
    g->SetSmoothing(true);
    DrawWidgetFrame(g, r, radius, enabled, RV_ColorOps::WidgetOutline);
    g->SetSmoothing(false);
    const RV_Rect inner = InnerRect();
    // Scrolled or overlong text must not run over the frame.
    g->SetClipRect(inner);
    g->SetFont(fFont);
    if (fKind == FIELD_MULTILINE)
        DrawMultiLine(g, inner);
    else
        DrawSingleLine(g, inner);
    // The graphics belongs to the caller, so the clip is taken off again before returning.
    g->ClearClipRect();
}
