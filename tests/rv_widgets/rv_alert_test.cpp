/*
 * Drives the alerts through a headless backend: a callback registered with During acts on the
 * alert's window while its modal loop runs, and the value that comes back from the call is then
 * checked. Layout and shortcut checks need no loop, so they build an AlertLayer directly and read
 * its buttons and views. The callback has to be registered before the alert is opened, because the
 * opening call returns only with the answer.
 */
#include "rv_widgets/rv_alert.h"

#include "rv_base/rv_font.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace rv_alert_test {

class RV_AlertTest : public WidgetTest {
protected:
    int AnswerWithKey(unsigned key, const char* b1, const char* b2, const char* b3)
    {
        // The key is captured by value and pressed from inside the alert's loop. Without this line
        // in front of the RV_Alert call, nobody would press it.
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
    // Answers count the buttons from the left, starting at 0. Letters match in either case, Return
    // gives the first button and Escape the last, so 'Y' gives 0 and Escape gives 2.
    const Case cases[] = {{'y', 0}, {'n', 1}, {'c', 2}, {'Y', 0}, {kReturn, 0}, {kEscape, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AnswerWithKey(c.key, "Yes", "No", "Cancel"), c.answer);
    }
}

TEST_F(RV_AlertTest, SharedFirstLettersGiveNoShortcuts)
{
    // Both labels start with S, so neither may claim the letter; 's' would otherwise have two
    // possible answers.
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
    // The expected widths fit label plus 32 with a floor of 48: 12 + 32 = 44 is raised to 48, 16 +
    // 32 is exactly 48, and 40 + 32 = 72.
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

// A line wider than an alert's text wraps at its words, so that the alert, its buttons with it,
// stays narrow enough for a small screen whatever paths the message names; the line's text stays
// whole, and a short line keeps its own width.
TEST_F(RV_AlertTest, ALongLineWrapsAndTheAlertStaysNarrow)
{
    std::string path = "/home/animator";
    for (int i = 0; i < 6; ++i)
        path += "/a folder of shots " + std::to_string(i);
    const std::string line = "The scene file could not be written: " + path +
                             "/Shot.ws3 (Is a directory); it failed at open of " + path + "/Shot.ws3";
    ASSERT_NE(RV_App::gRegularFont, nullptr);
    // A precondition of the test: the line has to be far wider than the 700 pixels allowed below,
    // or nothing would need to wrap.
    ASSERT_GT(RV_App::gRegularFont->StringWidth(line.c_str()), 1200);
    AlertLayer layer(1, "The document wasn't saved properly.", line.c_str(), nullptr, "OK", nullptr, nullptr);
    layer.DoLayout();
    EXPECT_LT(layer.Frame().Width(), 700);
    std::vector<const RV_StaticText*> texts;
    // A std::function, because the lambda calls itself to go down the tree. It visits views depth
    // first, so texts keeps the order of the alert's lines.
    std::function<void(RV_View*)> collect = [&](RV_View* view) {
        if (auto* text = dynamic_cast<RV_StaticText*>(view))
            texts.push_back(text);
        for (int i = 0; i < view->CountChildren(); ++i)
            collect(view->GetChild(i));
    };
    for (int i = 0; i < layer.CountChildren(); ++i)
        collect(layer.GetChild(i));
    // The null third line makes no view, which leaves the heading at index 0 and the long line at
    // index 1.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(std::string(texts[1]->Text()), line);
    EXPECT_GT(texts[1]->Shape().y, 2 * RV_StaticText::WidgetHeight()) << "the long line's lines";
    EXPECT_EQ(texts[0]->Shape().y, RV_StaticText::WidgetHeight());
    EXPECT_EQ(texts[0]->Shape().x, RV_App::gRegularFont->StringWidth(texts[0]->Text()) + 4);
}

TEST_F(RV_AlertTest, TextEntryStoresOnOkAndKeepsTheTextOnCancel)
{
    RV_String text = "old name";
    During([this](RV_Wnd* wnd) {
        RVi_HeadlessTextField* field = fBackend.WindowOf(wnd)->TextField();
        // A fatal assertion in a lambda leaves only the lambda, not the test.
        ASSERT_NE(field, nullptr);
        field->SetText("");
        field->Type("new name");
        fBackend.KeyDown(wnd, 'y');  // typing answers nothing
        EXPECT_TRUE(wnd->IsRunningModal());
        fBackend.KeyDown(wnd, kReturn);
    });
    // text is both the starting value and the result: it goes in as "old name" and holds the typed
    // text after Return.
    EXPECT_TRUE(RV_TextEntryAlert(nullptr, "Name:", text));
    EXPECT_STREQ(text, "new name");

    During([this](RV_Wnd* wnd) {
        // The field is really edited before Escape, so the unchanged string afterwards shows that
        // cancelling drops the edit.
        fBackend.WindowOf(wnd)->TextField()->Type(" changed");
        fBackend.KeyDown(wnd, kEscape);
    });
    EXPECT_FALSE(RV_TextEntryAlert(nullptr, "Name:", text));
    EXPECT_STREQ(text, "new name");
}

TEST_F(RV_AlertTest, TheImageAlertAnswersZero)
{
    RV_BaseImage image;
    // The image stays on the stack until the alert has returned, so its bitmap remains valid while
    // it is shown.
    ASSERT_EQ(image.Initialize(40, 30, 32), 0);
    During([this](RV_Wnd* wnd) { fBackend.KeyDown(wnd, kReturn); });
    EXPECT_EQ(RV_ImageAlert(nullptr, image.Image()), 0);
}

}  // namespace rv_alert_test
