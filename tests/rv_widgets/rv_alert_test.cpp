#include "rv_widgets/rv_alert.h"

#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

namespace rv_alert_test {

class RV_AlertTest : public WidgetTest {
protected:
    int AnswerWithKey(unsigned key, const char* b1, const char* b2, const char* b3)
    {
        During([this, key](RV_Wnd* wnd) { fBackend.KeyDown(wnd, key); });
        return RV_Alert(nullptr, 2, "Save the changes?", nullptr, nullptr, b1, b2, b3);
    }
};

TEST_F(RV_AlertTest, KeysAnswerLikeTheButtons)
{
    struct Case {
        unsigned key;
        int answer;
    };
    const Case cases[] = {{'y', 0}, {'n', 1}, {'c', 2}, {'Y', 0}, {kReturn, 0}, {kEscape, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AnswerWithKey(c.key, "Yes", "No", "Cancel"), c.answer);
    }
}

TEST_F(RV_AlertTest, SharedFirstLettersGiveNoShortcuts)
{
    AlertLayer layer(1, "line", nullptr, nullptr, "Save", "Skip", nullptr);
    EXPECT_EQ(layer.Shortcut(0), -1);
    EXPECT_EQ(layer.Shortcut(1), -1);
    EXPECT_EQ(layer.FallbackMessage(), -2);
    EXPECT_EQ(AnswerWithKey('s', "Save", "Skip", nullptr), -99);  // nothing answers
    EXPECT_EQ(AnswerWithKey(kEscape, "Save", "Skip", nullptr), 1);
    EXPECT_EQ(AnswerWithKey(kReturn, "Save", "Skip", nullptr), 0);
}

TEST_F(RV_AlertTest, ButtonWidthsAndTheLayout)
{
    EXPECT_EQ(AlertLayer::PlainButtonWidth(12), 48);
    EXPECT_EQ(AlertLayer::PlainButtonWidth(16), 48);
    EXPECT_EQ(AlertLayer::PlainButtonWidth(40), 72);
    AlertLayer narrow(3, "one", "two", nullptr, "Ok", nullptr, nullptr);  // 12 pixels of label
    ASSERT_NE(narrow.Button(0), nullptr);
    EXPECT_EQ(narrow.Button(0)->Shape().x, 48);
    EXPECT_EQ(narrow.Button(1), nullptr);
    EXPECT_EQ(narrow.FallbackMessage(), -1);
    EXPECT_TRUE(static_cast<RV_Button*>(narrow.Button(0))->IsDefault());
    // Escape with one button clicks it.
    EXPECT_EQ(AnswerWithKey(kEscape, "Ok", nullptr, nullptr), 0);
}

TEST_F(RV_AlertTest, TextEntryStoresOnOkAndKeepsTheTextOnCancel)
{
    RV_String text = "old name";
    During([this](RV_Wnd* wnd) {
        RVi_HeadlessTextField* field = fBackend.WindowOf(wnd)->TextField();
        ASSERT_NE(field, nullptr);
        field->SetText("");
        field->Type("new name");
        fBackend.KeyDown(wnd, 'y');  // typing answers nothing
        EXPECT_TRUE(wnd->IsRunningModal());
        fBackend.KeyDown(wnd, kReturn);
    });
    EXPECT_TRUE(RV_TextEntryAlert(nullptr, "Name:", text));
    EXPECT_STREQ(text, "new name");

    During([this](RV_Wnd* wnd) {
        fBackend.WindowOf(wnd)->TextField()->Type(" changed");
        fBackend.KeyDown(wnd, kEscape);
    });
    EXPECT_FALSE(RV_TextEntryAlert(nullptr, "Name:", text));
    EXPECT_STREQ(text, "new name");
}

TEST_F(RV_AlertTest, TheImageAlertAnswersZero)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(40, 30, 32), 0);
    During([this](RV_Wnd* wnd) { fBackend.KeyDown(wnd, kReturn); });
    EXPECT_EQ(RV_ImageAlert(nullptr, image.Image()), 0);
}

}  // namespace rv_alert_test
