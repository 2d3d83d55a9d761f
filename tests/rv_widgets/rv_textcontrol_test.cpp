/*
 * Exercises the text control by typing, pasting, cutting and turning the wheel, then compares its
 * text, caret, scroll and message codes. Tests of conversion and line layout use an unhosted
 * control on the stack; the others host and focus one, mostly through Field(), so that Key()
 * reaches it. Focus also selects the whole text, so a first typed character replaces it unless the
 * caret is moved before. The last two tests cover editing with and without a native field.
 */
#include "rv_widgets/rv_textcontrol.h"

#include "rv_widgets/rv_dialog.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

namespace {

constexpr unsigned kLeftKey = 28;
constexpr unsigned kBackspaceKey = 8;
constexpr unsigned kDeleteKey = 127;

}  // namespace

class RV_TextControlTest : public WidgetTest {
protected:
    // A focused field at (10, 10) of a shown window, exempt from native fields unless asked.
    RV_TextControl* Field(unsigned kind, const char* text, bool native = false, int width = 120)
    {
        RV_TextControl* field = new RV_TextControl(width, text, 50, kind, 3);
        // The exemption has to be set before Focus(true), because that call decides between a
        // native field and the control's own editing.
        field->SetExemptFromNativeControls(!native);
        field->SetLocation(10, 10);
        fLayer = Host(field);
        field->Focus(true);
        return field;
    }
    RecordingLayer* fLayer = nullptr;
};

TEST_F(RV_TextControlTest, SetValueFormatsFractionalNumbers)
{
    struct Case {
        float value;
        const char* shown;
    };
    // A value gets no decimals, two, or four when two would lose something: 1.125 gives 1.1250.
    // The choice has to allow for float error, since 3.2f is really about 3.20000005 and must
    // still give 3.20.
    const Case cases[] = {{3.25f, "3.25"},  {3.2f, "3.20"},     {3.14159f, "3.1416"},
                          {-1.5f, "-1.50"}, {2.0f, "2"},        {1.5f, "1.50"},
                          {0.1f, "0.10"},   {1.125f, "1.1250"}, {-2.0000001f, "-2"}};
    RV_TextControl field(0, "", 1, FIELD_FLOAT, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        field.SetValue(c.value);
        EXPECT_STREQ(field.Value(), c.shown);
    }
    RV_TextControl whole(0, "", 1, FIELD_INT, 3);
    // The half rounds up to 3; rounding to even would give 2.
    whole.SetValue(2.5f);
    EXPECT_STREQ(whole.Value(), "3");
}

TEST_F(RV_TextControlTest, NumbersAreReadClamped)
{
    RV_TextControl field(0, "2000000", 1, FIELD_INT, 3);
    EXPECT_EQ(field.IntValue(), 1000000);
    field.SetValue("");
    EXPECT_EQ(field.IntValue(), 0);
    field.SetValue("abc");
    EXPECT_EQ(field.IntValue(), 0);
    // Reads clamp to a million either way, and text that holds no number reads as 0. SetValue does
    // not filter: this integer field takes letters and a fraction, and FloatValue reads 2.75 from
    // it.
    field.SetValue("-3000000.5");
    EXPECT_FLOAT_EQ(field.FloatValue(), -1000000.0f);
    field.SetValue("2.75");
    EXPECT_FLOAT_EQ(field.FloatValue(), 2.75f);
}

TEST_F(RV_TextControlTest, KindsRefuseCharactersWithABeep)
{
    struct Case {
        unsigned kind;
        const char* typed;
        const char* kept;
    };
    // The filter judges single characters, not the number as a whole: .-5- passes for FIELD_FLOAT,
    // and FIELD_INT drops the dot of 4.2- but keeps the minus at the end.
    const Case cases[] = {
        {FIELD_UINT, "1-2.3", "123"}, {FIELD_NODIGITS, "a5b", "ab"}, {FIELD_FLOAT, ".-5-", ".-5-"},
        {FIELD_INT, "4.2-", "42-"},   {FIELD_UFLOAT, "-1.5", "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RV_TextControl* field = Field(c.kind, "");
        for (const char* p = c.typed; *p; ++p)
            Key(static_cast<unsigned char>(*p));
        EXPECT_STREQ(field->Value(), c.kept);
    }
}

TEST_F(RV_TextControlTest, PastedTextIsInsertedUnchangedAndReportedAtOnce)
{
    RV_TextControl* field = Field(FIELD_INT, "12");
    // Letters get into an integer field this way, past the filter that typed keys meet, and the
    // change is sent without a Return or a loss of focus.
    fWnd->CopyToOS("abc");
    Key('v', kCommand);  // the whole text was selected by the focus
    EXPECT_STREQ(field->Value(), "abc");
    EXPECT_EQ(fLayer->codes, std::vector<int>{50});
}

TEST_F(RV_TextControlTest, CutWithoutSelectionDeletesTheByteBeforeTheCaret)
{
    RV_TextControl* field = Field(FIELD_TEXT, "hello");
    Key(29);  // right: collapses onto the end
    fWnd->CopyToOS("keep");
    Key('x', kCommand);
    EXPECT_STREQ(field->Value(), "hell");
    EXPECT_STREQ(fWnd->PasteFromOS(), "keep");
}

TEST_F(RV_TextControlTest, ShiftLeftExtendsTheSelectionAndLeftCollapsesIt)
{
    RV_TextControl* field = Field(FIELD_TEXT, "abcde");
    Key(4);  // End
    Key(kLeftKey, kShift);
    Key(kLeftKey, kShift);
    EXPECT_EQ(field->Caret(), 3);
    EXPECT_EQ(field->Anchor(), 5);
    // A plain Left steps on from the caret at 3 to 2 and brings the anchor along; it does not stop
    // at the selection's left edge.
    Key(kLeftKey);
    EXPECT_EQ(field->Caret(), 2);
    EXPECT_EQ(field->Anchor(), 2);
}

TEST_F(RV_TextControlTest, MultiByteCharactersStayWhole)
{
    // "a", "ü" (2 bytes), "€" (3 bytes), "b".
    RV_TextControl* field = Field(FIELD_TEXT,
                                  "a\xC3\xBC\xE2\x82\xAC"
                                  "b");
    // Caret positions are byte offsets: the characters start at 0, 1, 3 and 6, and the end is 7.
    // The literals are split before b because it is a hex digit and would join the escape in front
    // of it.
    Key(4);
    Key(kLeftKey);
    EXPECT_EQ(field->Caret(), 6);
    Key(kLeftKey);
    EXPECT_EQ(field->Caret(), 3);
    Key(kBackspaceKey);
    EXPECT_STREQ(field->Value(),
                 "a\xE2\x82\xAC"
                 "b");
    EXPECT_EQ(field->Caret(), 1);
    Key(kDeleteKey);
    EXPECT_STREQ(field->Value(), "ab");
    Key(kLeftKey, kShift);
    fWnd->CopyToOS("\xC3\xA9");
    Key('v', kCommand);
    EXPECT_STREQ(field->Value(),
                 "\xC3\xA9"
                 "b");
    EXPECT_EQ(field->Caret(), 2);
}

TEST_F(RV_TextControlTest, ReturnWithConstantMessagesReportsTheChangeThenTheUnchangedCode)
{
    RV_TextControl* field = Field(FIELD_TEXT, "");
    field->SetConstantMessages(true);
    field->SetUnchangedMessage(60);
    Key('a');
    EXPECT_EQ(fLayer->codes, std::vector<int>{50});
    fLayer->codes.clear();
    Key('b');
    fLayer->codes.clear();
    field->SetConstantMessages(false);
    // This key's change stays unreported while constant messages are off, so the Return has
    // something to send: 50 for the change, then 60.
    Key('c');
    EXPECT_TRUE(fLayer->codes.empty());
    field->SetConstantMessages(true);
    Key(kReturn);
    EXPECT_EQ(fLayer->codes, (std::vector<int>{50, 60}));
}

TEST_F(RV_TextControlTest, TheWheelStepsNumbers)
{
    struct Case {
        unsigned kind;
        const char* text;
        int delta;
        unsigned modifiers;
        const char* result;
    };
    // Integer fields step by 1 even with Command, unsigned ones stop at 0, and a plain text field
    // ignores the wheel although it holds a digit.
    const Case cases[] = {
        {FIELD_INT, "5", -1, kCommand, "4"}, {FIELD_INT, "5", 1, kCommand, "6"},
        {FIELD_UFLOAT, "0.1", -1, 0, "0"},   {FIELD_FLOAT, "1", 1, kShift, "1.50"},
        {FIELD_UINT, "0", -1, 0, "0"},       {FIELD_TEXT, "7", 1, 0, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RV_TextControl* field = Field(c.kind, c.text);
        field->Focus(false);
        fLayer->codes.clear();
        fBackend.MouseWheel(fWnd, RV_Point(20, 15), c.delta, 1, c.modifiers);
        EXPECT_STREQ(field->Value(), c.result);
        EXPECT_EQ(fLayer->codes.size(), strcmp(c.text, c.result) != 0 ? 1u : 0u);
    }
}

TEST_F(RV_TextControlTest, TypingPastTheEdgeScrollsToKeepTheCaretInside)
{
    RV_TextControl* field = Field(FIELD_TEXT, "", false, 60);
    const RV_Rect inner = field->InnerRect();
    for (int i = 0; i < 20; ++i)
        Key('w');
    // The caret ends 8 pixels short of the inner right edge; deleting everything brings the scroll
    // back to 0.
    const int caretX = inner.left + 20 * FixedFont::kAdvance;
    EXPECT_EQ(field->Scroll(), caretX + 8 - inner.right);
    for (int i = 0; i < 20; ++i)
        Key(kBackspaceKey);
    EXPECT_EQ(field->Scroll(), 0);
}

TEST_F(RV_TextControlTest, MultiLineLayoutBreaksAtBlanksAndCarriageReturns)
{
    // Inner width 60 - 6 = 54 pixels: nine bytes.
    RV_TextControl field(60, "", 1, FIELD_MULTILINE, 3);
    field.SetValue("ab cd averyverylongword x\ry");
    // Lines are half-open byte ranges that join without gaps, since a blank or carriage return
    // belongs to the line it ends. The long word has 17 bytes, more than the nine that fit, and is
    // not split: with its blank it fills 6 to 24.
    const auto lines = field.LayoutLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::make_pair(0, 6));    // "ab cd "
    EXPECT_EQ(lines[1], std::make_pair(6, 24));   // the long word alone
    EXPECT_EQ(lines[2], std::make_pair(24, 26));  // "x\r"
    EXPECT_EQ(lines[3], std::make_pair(26, 27));
    field.SetValue("");
    EXPECT_EQ(field.LayoutLines().size(), 1u);
}

TEST_F(RV_TextControlTest, APasswordFieldShowsStarsAndCopiesNothing)
{
    RV_TextControl* field = Field(FIELD_PASSWORD, "secret");
    fWnd->CopyToOS("before");
    Key('c', kCommand);
    EXPECT_STREQ(fWnd->PasteFromOS(), "before");
    Key('x', kCommand);
    EXPECT_STREQ(field->Value(), "");
    EXPECT_STREQ(fWnd->PasteFromOS(), "before");
}

TEST_F(RV_TextControlTest, TheNativeFieldTakesOverWhileFocused)
{
    RV_TextControl* field = Field(FIELD_TEXT, "start", true);
    RVi_HeadlessTextField* native = fBackend.WindowOf(fWnd)->TextField();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(field->NativeControl(), native);
    EXPECT_STREQ(native->Text(), "start");
    EXPECT_EQ(native->Frame().left, 10);
    EXPECT_EQ(gFocusedTextControl, nullptr);
    native->Type(" more\r");
    EXPECT_STREQ(field->Value(), "start more");
    // Longer than the native limit: refused, the field gets the last accepted text back.
    native->SetText(std::string(RV_TextControl::kNativeLimit + 1, 'x').c_str());
    EXPECT_STREQ(field->Value(), "start more");
    EXPECT_STREQ(native->Text(), "start more");
    field->Focus(false);
    EXPECT_EQ(fBackend.WindowOf(fWnd)->TextField(), nullptr);
    // One code covers the whole edit: the Return, the refused text and the loss of focus do not
    // add up to more.
    EXPECT_EQ(fLayer->codes, std::vector<int>{50});
}

TEST_F(RV_TextControlTest, WithoutANativeFieldTheControlEditsItself)
{
    fBackend.UseManualClock();
    RV_TextControl* field = new RV_TextControl(100, "x", 50, FIELD_TEXT, 3);
    RecordingLayer* layer = Host(field);
    // The window has to exist before it can be told to offer no native field, and the control must
    // not be focused yet. Field() hosts and focuses in one go, so it is not used here.
    fBackend.WindowOf(fWnd)->SetTextFieldsAvailable(false);
    field->Focus(true);
    EXPECT_EQ(field->NativeControl(), nullptr);
    EXPECT_EQ(gFocusedTextControl, field);
    EXPECT_TRUE(field->IsRunning());
    Key('y');
    EXPECT_STREQ(field->Value(), "y");
    // The caret blinks: 12 ticks on, 8 off.
    fBackend.AdvanceClock(0.61);
    EXPECT_EQ(field->BlinkPhase(), 12);
    field->Focus(false);
    EXPECT_EQ(gFocusedTextControl, nullptr);
    EXPECT_EQ(layer->codes, std::vector<int>{50});
}
