// The Style palette on the headless backend, docked in the main window: widths, named styles,
// links, undo steps, the defaults for new shapes, effects, the thickness field, the layouts and
// colour picking from a swatch image the test makes.
#include "src/stylewnd.h"

#include "lib_quro/m_mesh3d.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/quro_messagecodes.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/vector_shapes.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// These tests drive the palette by setting a control's value and sending that control's message
// code, then compare the shape, style or document with what the controls show. The fixture opens a
// window on a new document, keeps its vector layer in fLayer and builds a swatch menu from two
// generated images. A test usually prepares shapes, links and document size before OpenPalette,
// because the new palette takes up the current selection at once. Defaults for new shapes, the
// selected style and the swatch state are global, so they are reset before and after each test.
constexpr rgb_color kStyleRed = {200, 10, 20, 255};
constexpr rgb_color kBlue = {10, 20, 210, 255};

// Alpha counts too, so a line colour of {70, 80, 77, 90} differs from the opaque swatch pixel {70,
// 80, 77, 255}.
bool Same(rgb_color a, rgb_color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A swatch image whose pixel (x, y) is (10 x, 20 y, 77), opaque; bytes A, R, G, B.
void WriteSwatch(const std::string& path, int w, int h)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(w, h, 32), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.PixelPtr(x, y);
            p[0] = 255;
            // The products must fit a byte: in the 20 x 10 image they reach 190 and 180. An image
            // more than 26 pixels wide or 13 high would wrap around and repeat colours.
            p[1] = static_cast<uint8_t>(10 * x);
            p[2] = static_cast<uint8_t>(20 * y);
            p[3] = 77;
        }
    }
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 0), 0);
}

}  // namespace

class StyleWndTest : public AppWindowTest {
protected:
    // A fatal failure here makes the test framework skip the test body but still run TearDown, so
    // TearDown has to cope with a palette that was never opened.
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // The globals outlive a single test, so they are put back before the window and its
        // document come into being.
        ResetGlobals();
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->Doc(), nullptr);
        fLayer = dynamic_cast<MeshLayer*>(Doc()->SelLayer());
        ASSERT_NE(fLayer, nullptr) << "a new document starts with a vector layer";
        std::filesystem::create_directories(fFolder.File("swatches"));
        // The larger image is written first but sorts second by name. The menu therefore gives
        // a_small.png code 8500 and loads it at the start, while b_grid.png gets 8501.
        WriteSwatch(fFolder.File("swatches/b_grid.png"), 20, 10);
        WriteSwatch(fFolder.File("swatches/a_small.png"), 4, 3);
        StyleWnd::BuildSwatchMenu(fFolder.File("swatches").c_str());
    }
    // The order matters: the palette goes while its window and document still exist, then the
    // global pointers into that document are cleared, and the base class takes down the window
    // last.
    void TearDown() override
    {
        ClosePalette();
        ResetGlobals();
        AppWindowTest::TearDown();
    }
    static void ResetGlobals()
    {
        StyleWnd::ResetSwatchState();
        gAdvancedStyleWnd = false;
        // This may still point at a style of the finished test's document, and so may the links of
        // the default shape cleared below.
        gSelectedStyle = nullptr;
        gDefaultShapeInit = false;
        DefaultShape()->fMyStyle.Reset(0);
        DefaultShape()->RemoveStyles();
        // While a shape is being edited this points at that very shape, so it must not survive the
        // document.
        QuroGlobals::NewShapeProperties = nullptr;
    }
    void OpenPalette(bool advanced)
    {
        // The flag is set before the constructor runs because the new palette picks its simple or
        // advanced layout from it.
        gAdvancedStyleWnd = advanced;
        fStyle = new StyleWnd(fWnd, Doc());
        fWnd->SetStyle(fStyle);
        fStyle->Dock(fWnd->GetMainLayer(), 6);
    }
    // The window forgets the palette before it is closed and deleted, so no stale pointer stays
    // behind. The null check lets a test close the palette itself and TearDown call this again
    // without effect.
    void ClosePalette()
    {
        if (!fStyle)
            return;
        fWnd->SetStyle(nullptr);
        fStyle->CloseWindow();
        delete fStyle;
        fStyle = nullptr;
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    // A selected square shape with its own fill and a red fill colour.
    M_Shape* AddSelectedShape(bool outline = true)
    {
        AddPolygon(fLayer, Square(0.0f, 0.0f, 0.25f), kStyleRed);
        // AddPolygon appends, so the newest shape has the highest index. The pointer is borrowed;
        // the shape stays in the layer's mesh.
        M_Shape* shape = fLayer->Mesh()->GetShape(fLayer->Mesh()->GetNumShapes() - 1);
        shape->fHasOutline = outline;
        shape->fFillAllowed = true;
        shape->fSelected = true;
        return shape;
    }
    // The document holds the style from here on. A test that takes it out again with RemoveStyle
    // has to delete it as well.
    M_Style* AddStyle(const char* name)
    {
        auto* style = new M_Style(0);
        style->fName = name;
        Doc()->AddStyle(style);
        return style;
    }
    // Makes the palette look at the selection again, which a test needs after changing it behind
    // the palette's back.
    void Refresh() { fStyle->SendMessage(kRedrawPalettesMsg); }
    // Setting the text does not commit it; the width message that follows makes the palette read,
    // limit and store the number.
    void TypeWidth(const char* text)
    {
        fStyle->WidthField()->SetValue(text);
        fStyle->SendMessage(kStyleWidthMsg);
    }
    // A point of the palette in window coordinates.
    RV_Point InWindow(RV_Point p) const
    {
        // ViewToWnd changes its argument in place; p is a copy, so the caller's point keeps its
        // palette coordinates.
        fStyle->ViewToWnd(p);
        return p;
    }
    std::vector<std::string> StyleNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Doc()->CountStyles(); ++i)
            names.push_back(static_cast<const char*>(Doc()->Style(i)->fName));
        return names;
    }

    TestQuroWnd* fWnd = nullptr;
    MeshLayer* fLayer = nullptr;
    // Owned by the fixture and null whenever no palette is open.
    StyleWnd* fStyle = nullptr;
};

// ---- Widths -------------------------------------------------------------------------------------

TEST_F(StyleWndTest, TypedWidthsAreClampedAndStoredInDocumentUnits)
{
    struct Row {
        const char* typed;
        float shown;
    };
    // Widths are limited to the range 0.25 to 256 pixels, with 256 itself still allowed.
    const Row rows[] = {{"300", 256.0f}, {"0", 0.25f}, {"12", 12.0f}, {"256", 256.0f}, {"0.1", 0.25f}};
    Doc()->SetShape(640, 480);
    OpenPalette(false);
    for (const Row& row : rows) {
        TypeWidth(row.typed);
        EXPECT_FLOAT_EQ(fStyle->WidthField()->FloatValue(), row.shown) << row.typed;
        // The style stores the width as a fraction of the document height: 12 typed at height 480
        // is kept as 0.025, and 300 is limited first and kept as 256 / 480.
        EXPECT_FLOAT_EQ(fStyle->CurStyle()->fLineWidth, row.shown / 480.0f) << row.typed;
    }
}

TEST_F(StyleWndTest, WidthFieldShowsPixelsOfTheDocumentHeight)
{
    Doc()->SetShape(320, 240);
    OpenPalette(false);
    // At height 240 this is 0.0125 * 240 = 3 pixels. The style is written directly, without a
    // message, so UpdateControls has to bring the field up to date.
    fStyle->CurStyle()->fLineWidth = 0.0125f;
    fStyle->UpdateControls();
    EXPECT_STREQ(fStyle->WidthField()->Value(), "3");
}

TEST_F(StyleWndTest, BracketStepsGoThroughTheWidthField)
{
    Doc()->SetShape(320, 240);
    OpenPalette(false);
    TypeWidth("4");
    fStyle->IncreaseLineWidth();
    EXPECT_FLOAT_EQ(fStyle->CurStyle()->fLineWidth, 5.0f / 240.0f);
    // A step from either end stays inside the limits: 256 + 1 remains 256, and 1 - 1 = 0 is raised
    // to 0.25.
    TypeWidth("256");
    fStyle->IncreaseLineWidth();
    EXPECT_FLOAT_EQ(fStyle->WidthField()->FloatValue(), 256.0f);
    TypeWidth("1");
    fStyle->DecreaseLineWidth();
    EXPECT_FLOAT_EQ(fStyle->WidthField()->FloatValue(), 0.25f);
}

// ---- Named styles -------------------------------------------------------------------------------

TEST_F(StyleWndTest, NewStyleTakesTheEditedLookAndBecomesStyleOne)
{
    // Two names are taken already, so the new style must become "Style 3" and, being appended, sit
    // at index 2.
    AddStyle("Style 1");
    AddStyle("Style 2");
    M_Shape* shape = AddSelectedShape();
    OpenPalette(true);
    ASSERT_EQ(fStyle->CurShape(), shape);
    fStyle->SendMessage(kNewStyleMsg);
    ASSERT_EQ(Doc()->CountStyles(), 3);
    M_Style* made = Doc()->Style(2);
    EXPECT_EQ(std::string(made->fName), "Style 3");
    EXPECT_TRUE(Same(made->fFillCol.value, kStyleRed));
    // The new style defines fill colour, line colour and width together, so the shape linked to it
    // can take all three from it.
    EXPECT_TRUE(made->fDefineFillCol && made->fDefineLineCol && made->fDefineLineWidth);
    // A link consists of a pointer and a name, and both have to be set or the two would disagree.
    EXPECT_EQ(static_cast<M_Style*>(shape->fInheritedStyle), made);
    EXPECT_EQ(std::string(shape->fInheritedStyleName), "Style 3");
    // The selection first: reading the value back from a native field places the caret anew.
    RV_TextControl* field = fStyle->NameField();
    const int length = static_cast<int>(std::string("Style 3").size());
    // A selection can run in either direction, so the smaller and larger of anchor and caret are
    // compared. The whole name is selected, ready to be typed over.
    EXPECT_EQ(std::min(field->Anchor(), field->Caret()), 0);
    EXPECT_EQ(std::max(field->Anchor(), field->Caret()), length);
    EXPECT_TRUE(field->IsFocused());
    // The palette has moved on from the shape to the new style, so later edits go into the style.
    EXPECT_EQ(fStyle->CurStyle(), made);
    EXPECT_EQ(gSelectedStyle, made);
    EXPECT_STREQ(field->Value(), "Style 3");
}

TEST_F(StyleWndTest, NewStyleNameSkipsTakenNumbers)
{
    struct Row {
        std::vector<const char*> existing;
        const char* expected;
    };
    // Gaps are not filled: with "Style 1" and "Style 3" present the next name is "Style 4", not
    // "Style 2", and a lone "Style 2" leads to "Style 3".
    const Row rows[] = {{{}, "Style 1"}, {{"Style 1", "Style 3"}, "Style 4"}, {{"Style 2"}, "Style 3"}};
    for (const Row& row : rows) {
        for (const char* name : row.existing)
            AddStyle(name);
        OpenPalette(true);
        fStyle->SendMessage(kNewStyleMsg);
        ASSERT_EQ(Doc()->CountStyles(), static_cast<int>(row.existing.size()) + 1);
        EXPECT_EQ(StyleNames().back(), row.expected);
        // The palette is closed before the styles are deleted, since it may still be editing one
        // of them.
        ClosePalette();
        while (Doc()->CountStyles() > 0) {
            M_Style* style = Doc()->Style(0);
            // RemoveStyle just takes the style out of the list, so the delete after it is needed.
            // Index 0 is used each time because the list shrinks.
            Doc()->RemoveStyle(style);
            delete style;
        }
    }
}

TEST_F(StyleWndTest, RenameKeepsNamesUniqueWithoutQuotesAndLinksFollow)
{
    struct Row {
        const char* typed;
        const char* expected;
    };
    // The rows build on each other, as the same style is renamed throughout. "A" is taken and
    // becomes "A 2"; typing "A" again gives "A 2" once more, because the style's own name is no
    // clash. Quotes are dropped, an empty name is replaced by a generated one, and "B" is free
    // again by the last row.
    const Row rows[] = {{"A", "A 2"}, {"A", "A 2"}, {"Q\"x\"", "Qx"}, {"", "Style 2"}, {"B", "B"}};
    AddStyle("A");
    M_Style* b = AddStyle("B");
    M_Shape* shape = AddSelectedShape();
    shape->fInheritedStyle = b;
    shape->fInheritedStyleName = "B";
    // With nothing selected the palette edits the style itself, while the shape keeps its link and
    // shows whether that link follows.
    fLayer->Mesh()->SelectNone();
    OpenPalette(true);
    for (const Row& row : rows) {
        fStyle->SetCurStyle(b);
        fStyle->NameField()->SetValue(row.typed);
        fStyle->SendMessage(kStyleNameMsg);
        EXPECT_EQ(std::string(b->fName), row.expected) << row.typed;
        EXPECT_STREQ(fStyle->NameField()->Value(), row.expected);
        // The stored name follows each rename; the pointer below stays the same, since the style
        // object is changed and not replaced.
        EXPECT_EQ(std::string(shape->fInheritedStyleName), row.expected);
        EXPECT_EQ(static_cast<M_Style*>(shape->fInheritedStyle), b);
    }
    // Now another style holds "A 2" too, so the search for a free name has to go on to "A 3".
    AddStyle("A 2");
    fStyle->SetCurStyle(b);
    fStyle->NameField()->SetValue("A");
    fStyle->SendMessage(kStyleNameMsg);
    EXPECT_EQ(std::string(b->fName), "A 3");
}

TEST_F(StyleWndTest, DeleteUnusedKeepsUsedStylesAndClearsTheDefaultsLinks)
{
    M_Style* used = AddStyle("Used");
    AddStyle("Unused");
    M_Style* byDefaults = AddStyle("Defaults only");
    M_Shape* shape = AddSelectedShape();
    // The style is used through the second link alone, which must count as use just like the
    // first.
    shape->fInheritedStyle2 = used;
    shape->fInheritedStyleName2 = "Used";
    fLayer->Mesh()->SelectNone();
    OpenPalette(true);
    // A link from the default shape does not keep a style alive. The style goes, and the pointer
    // and name here have to be cleared with it, or the next new shape would inherit a deleted
    // style.
    DefaultShape()->fInheritedStyle = byDefaults;
    DefaultShape()->fInheritedStyleName = "Defaults only";
    fStyle->SendMessage(kDeleteUnusedStylesMsg);
    EXPECT_EQ(StyleNames(), std::vector<std::string>{"Used"});
    EXPECT_EQ(static_cast<M_Style*>(DefaultShape()->fInheritedStyle), nullptr);
    EXPECT_TRUE(DefaultShape()->fInheritedStyleName.IsEmpty());
    EXPECT_EQ(static_cast<M_Style*>(shape->fInheritedStyle2), used);
    EXPECT_EQ(fStyle->CurShape(), DefaultShape());
}

TEST_F(StyleWndTest, DeleteRemovesTheEditedStyleAndItsLinks)
{
    M_Style* doomed = AddStyle("Doomed");
    M_Shape* shape = AddSelectedShape();
    shape->fInheritedStyle = doomed;
    shape->fInheritedStyleName = "Doomed";
    fLayer->Mesh()->SelectNone();
    OpenPalette(true);
    // The delete message acts on the style being edited, so it is chosen first.
    fStyle->SetCurStyle(doomed);
    fStyle->SendMessage(kDeleteStyleMsg);
    EXPECT_EQ(Doc()->CountStyles(), 0);
    EXPECT_EQ(static_cast<M_Style*>(shape->fInheritedStyle), nullptr);
    // The global selection must not keep pointing at the removed style; the palette falls back to
    // the default shape.
    EXPECT_EQ(gSelectedStyle, nullptr);
    EXPECT_EQ(fStyle->CurShape(), DefaultShape());
}

// ---- Undo steps ---------------------------------------------------------------------------------

TEST_F(StyleWndTest, StyleListChangesEmptyTheUndoHistory)
{
    struct Row {
        const char* name;
        int code;
    };
    // The codes are plain numbers here, so giving one of these messages another number breaks its
    // row.
    const Row rows[] = {{"delete", 8015}, {"rename", 8001}, {"delete unused", 8016}};
    for (const Row& row : rows) {
        M_Style* style = AddStyle("S");
        AddSelectedShape();
        OpenPalette(true);
        // Two steps are recorded first, so an empty history afterwards shows that the message
        // cleared it.
        Doc()->PrepUndo(fLayer);
        Doc()->PrepUndo(fLayer);
        ASSERT_EQ(Doc()->CountUndoSteps(), 2);
        fStyle->SetCurStyle(style);
        // The new text matters for the rename row alone; the two delete rows ignore it.
        fStyle->NameField()->SetValue("T");
        fStyle->SendMessage(row.code);
        EXPECT_EQ(Doc()->CountUndoSteps(), 0) << row.name;
        ClosePalette();
        // The rename leaves its style in the document while the deletions have removed theirs, so
        // this loop may find nothing to do. Clearing the list lets the next row start with a
        // single "S".
        while (Doc()->CountStyles() > 0) {
            M_Style* s = Doc()->Style(0);
            Doc()->RemoveStyle(s);
            delete s;
        }
    }
}

TEST_F(StyleWndTest, ColourWidthAndEffectEditsAddOneStepEach)
{
    M_Shape* shape = AddSelectedShape();
    // An effect has to be there from the start, so that choosing the plain entry in the last row
    // is a real change. The reset call takes ownership of the new effect.
    shape->fMyStyle.fFillEffect1.reset(CreateShapeStyle(5));
    OpenPalette(true);
    ASSERT_EQ(fStyle->CurShape(), shape);
    struct Row {
        const char* name;
        std::function<void()> edit;
    };
    const Row rows[] = {
        {"fill colour",
         [&] {
             fStyle->FillSwatch()->SetValue(kBlue);
             fStyle->SendMessage(kStyleFillColorMsg);
         }},
        {"line colour",
         [&] {
             fStyle->LineSwatch()->SetValue(kBlue);
             fStyle->SendMessage(kStyleLineColorMsg);
         }},
        {"width", [&] { TypeWidth("7"); }},
        {"plain effect",
         [&] {
             // This copies what a user's choice does to the menu: one entry checked, then that
             // entry's code sent.
             fStyle->FillEffect1Popup()->Menu()->UncheckAll();
             fStyle->FillEffect1Popup()->Menu()->SetChecked(kShapeStylePlainCode, true);
             fStyle->SendMessage(kShapeStylePlainCode);
         }},
    };
    for (const Row& row : rows) {
        // The count is taken anew for each row, so a row is judged by its own edit and not by the
        // steps of earlier ones.
        const int before = Doc()->CountUndoSteps();
        row.edit();
        EXPECT_EQ(Doc()->CountUndoSteps(), before + 1) << row.name;
    }
    EXPECT_TRUE(Same(shape->fMyStyle.fFillCol.value, kBlue));
    EXPECT_EQ(shape->fMyStyle.fFillEffect1, nullptr);
}

TEST_F(StyleWndTest, EffectPopupsReplaceKeepAndRemoveTheSlotsEffect)
{
    M_Shape* shape = AddSelectedShape();
    OpenPalette(true);
    RV_Menu* menu = fStyle->FillEffect1Popup()->Menu();
    auto choose = [&](int code) {
        menu->UncheckAll();
        menu->SetChecked(code, true);
        // The new effect's editor opens at once; the guard ends its modal loop.
        During([](RV_Wnd*) {});
        fStyle->SendMessage(code);
    };
    // The code is the first effect code plus the effect's id, so adding 5 must give an effect
    // whose StyleID is 5.
    choose(kShapeStyleFirstCode + 5);
    ASSERT_NE(shape->fMyStyle.fFillEffect1, nullptr);
    EXPECT_EQ(shape->fMyStyle.fFillEffect1->StyleID(), 5);
    EXPECT_TRUE(fStyle->FillEffect1Button()->IsEnabled());
    // The address serves as identity: choosing the same kind again must keep this very object, and
    // with it any settings made in it. It is not used after the effect is replaced by kind 4.
    const M_ShapeStyle* first = shape->fMyStyle.fFillEffect1.get();
    fStyle->UpdateControls();
    choose(kShapeStyleFirstCode + 5);
    EXPECT_EQ(shape->fMyStyle.fFillEffect1.get(), first) << "the same kind again changes nothing";
    choose(kShapeStyleFirstCode + 4);
    ASSERT_NE(shape->fMyStyle.fFillEffect1, nullptr);
    EXPECT_EQ(shape->fMyStyle.fFillEffect1->StyleID(), 4);
    EXPECT_EQ(shape->fMyStyle.fFillEffect2, nullptr) << "the other slots stay";
    EXPECT_EQ(shape->fMyStyle.fLineEffect, nullptr);
    // The plain entry removes the effect and makes no new one, so no editor opens and the guard
    // inside choose is not needed.
    menu->UncheckAll();
    menu->SetChecked(kShapeStylePlainCode, true);
    fStyle->SendMessage(kShapeStylePlainCode);
    EXPECT_EQ(shape->fMyStyle.fFillEffect1, nullptr);
    EXPECT_FALSE(fStyle->FillEffect1Button()->IsEnabled());
}

// ---- Links --------------------------------------------------------------------------------------

TEST_F(StyleWndTest, StyleOneDefiningTheFillLocksTheSwatchUntilTheShapeDefinesItToo)
{
    M_Style* linked = AddStyle("Fill style");
    // The style defines the fill and nothing else, and the shape does not define its own fill, so
    // the fill colour comes from the style.
    linked->fDefineFillCol = true;
    linked->fDefineLineCol = false;
    linked->fDefineLineWidth = false;
    M_Shape* shape = AddSelectedShape();
    shape->fMyStyle.fDefineFillCol = false;
    OpenPalette(true);
    fStyle->Style1Popup()->Menu()->SetChecked("Fill style", true);
    // 8301 picks the first named style in the first style popup, here the document's sole style.
    fStyle->SendMessage(8301);
    ASSERT_EQ(static_cast<M_Style*>(shape->fInheritedStyle), linked);
    // An inherited colour cannot be edited on the shape, so the swatch is locked. The fill's
    // define box stays available as the way to override it, while the line's box is off because
    // the style defines no line colour to override.
    EXPECT_FALSE(fStyle->FillSwatch()->IsEnabled());
    EXPECT_TRUE(fStyle->FillDefineBox()->IsEnabled());
    EXPECT_FALSE(fStyle->LineDefineBox()->IsEnabled());
    fStyle->FillDefineBox()->SetValue(true);
    fStyle->SendMessage(kStyleDefineBoxesMsg);
    EXPECT_TRUE(shape->fMyStyle.fDefineFillCol);
    EXPECT_TRUE(fStyle->FillSwatch()->IsEnabled());
}

TEST_F(StyleWndTest, StyleTwoWinsForTheWidth)
{
    M_Style* first = AddStyle("First");
    // The first style leaves the width open and the second defines it, so the lock on the width
    // field below can come from the second link alone.
    first->fDefineLineWidth = false;
    M_Style* second = AddStyle("Second");
    second->fDefineFillCol = false;
    second->fDefineLineCol = false;
    second->fDefineLineWidth = true;
    M_Shape* shape = AddSelectedShape();
    shape->fMyStyle.fDefineLineWidth = false;
    shape->fInheritedStyle = first;
    shape->fInheritedStyleName = "First";
    shape->fInheritedStyle2 = second;
    shape->fInheritedStyleName2 = "Second";
    OpenPalette(true);
    EXPECT_FALSE(fStyle->WidthField()->IsEnabled());
    EXPECT_TRUE(fStyle->WidthDefineBox()->IsEnabled());
    // Each popup shows the style of its own slot, whichever of the two supplies the width.
    EXPECT_STREQ(fStyle->Style2Popup()->Menu()->FirstCheckedLabel(), "Second");
    EXPECT_STREQ(fStyle->Style1Popup()->Menu()->FirstCheckedLabel(), "First");
}

TEST_F(StyleWndTest, AShapeWithoutOutlineDisablesTheLineControls)
{
    // Passing false clears fHasOutline; line colour and width then have nothing to act on, while
    // the fill stays editable.
    AddSelectedShape(false);
    OpenPalette(false);
    EXPECT_FALSE(fStyle->LineSwatch()->IsEnabled());
    EXPECT_FALSE(fStyle->WidthField()->IsEnabled());
    EXPECT_TRUE(fStyle->FillSwatch()->IsEnabled());
}

// ---- The defaults for new shapes ----------------------------------------------------------------

TEST_F(StyleWndTest, LeavingAShapeMakesItsLookTheDefaults)
{
    M_Style* link = AddStyle("Linked");
    M_Shape* shape = AddSelectedShape();
    OpenPalette(true);
    // As long as a shape is edited, new shapes take their properties from it directly; the default
    // shape takes over when it is left.
    ASSERT_EQ(QuroGlobals::NewShapeProperties, shape);
    shape->fMyStyle.fLineCol.value = kBlue;
    shape->fMyStyle.fLineCol.StoreValue();
    shape->fMyStyle.fLineWidth = 0.05f;
    shape->fMyStyle.fBrushName = "brush.png";
    shape->fMyStyle.fLineEffect.reset(CreateShapeStyle(4));
    shape->fInheritedStyle = link;
    shape->fInheritedStyleName = "Linked";
    // Clearing the selection does not tell the palette; the refresh after it does, and that is
    // when the shape's look is copied to the defaults.
    fLayer->Mesh()->SelectNone();
    Refresh();
    M_Shape* defaults = DefaultShape();
    EXPECT_EQ(fStyle->CurShape(), defaults);
    EXPECT_EQ(QuroGlobals::NewShapeProperties, defaults);
    const M_Style& d = defaults->fMyStyle;
    EXPECT_TRUE(Same(d.fFillCol.value, kStyleRed));
    EXPECT_TRUE(Same(d.fLineCol.value, kBlue));
    EXPECT_FLOAT_EQ(d.fLineWidth, 0.05f);
    EXPECT_EQ(std::string(d.fBrushName), "brush.png");
    // The effect is compared by kind and not by address, and the link is copied as both pointer
    // and name.
    ASSERT_NE(d.fLineEffect, nullptr);
    EXPECT_EQ(d.fLineEffect->StyleID(), 4);
    EXPECT_EQ(static_cast<M_Style*>(defaults->fInheritedStyle), link);
    EXPECT_EQ(std::string(defaults->fInheritedStyleName), "Linked");
}

TEST_F(StyleWndTest, ChoosingNoStyleEditsTheDefaultsAndDeselectsShapes)
{
    M_Style* style = AddStyle("Named");
    M_Shape* shape = AddSelectedShape();
    OpenPalette(true);
    // 8201 picks the first named style although a shape is selected. The shape is deselected, and
    // CurShape is null while a named style is edited.
    fStyle->SendMessage(8201);
    EXPECT_EQ(fStyle->CurStyle(), style);
    EXPECT_EQ(fStyle->CurShape(), nullptr);
    EXPECT_FALSE(shape->fSelected);
    EXPECT_STREQ(fStyle->NameLabel()->Value(), "STYLE");
    // The first code of this range stands for no style, which leads back to the default shape and
    // clears the global selection.
    fStyle->SendMessage(kFirstStyleChoiceMsg);
    EXPECT_EQ(fStyle->CurShape(), DefaultShape());
    EXPECT_EQ(gSelectedStyle, nullptr);
    EXPECT_STREQ(fStyle->NameLabel()->Value(), "DEFAULTS (For new shapes)");
}

TEST_F(StyleWndTest, ClosingTheDocumentLeavesTheDefaultsUnlinked)
{
    M_Style* style = AddStyle("Linked");
    OpenPalette(true);
    DefaultShape()->fInheritedStyle = style;
    DefaultShape()->fInheritedStyleName = "Linked";
    // The styles belong to the document being left, so the default shape must drop its link. The
    // default shape itself is global and stays as the edited item.
    fStyle->SetDoc(nullptr);
    EXPECT_EQ(static_cast<M_Style*>(DefaultShape()->fInheritedStyle), nullptr);
    EXPECT_TRUE(DefaultShape()->fInheritedStyleName.IsEmpty());
    EXPECT_EQ(fStyle->CurShape(), DefaultShape());
}

TEST_F(StyleWndTest, CopyPasteAndResetOfAShape)
{
    M_Shape* shape = AddSelectedShape();
    OpenPalette(false);
    fStyle->SendMessage(kStyleCopyMsg);
    EXPECT_TRUE(fStyle->PasteButton()->IsEnabled());
    // The shape is changed after the copy, so the red found after pasting can come just from the
    // copied look.
    shape->fMyStyle.fFillCol.value = kBlue;
    shape->fMyStyle.fFillCol.StoreValue();
    fStyle->SendMessage(kStylePasteMsg);
    EXPECT_TRUE(Same(shape->fMyStyle.fFillCol.value, kStyleRed));
    ASSERT_EQ(fStyle->CurShape(), shape);
    fStyle->SendMessage(kStyleResetMsg);
    // The reset keys white at the layer's frame, over a first key of white at frame 0.
    EXPECT_TRUE(Same(shape->fMyStyle.fFillCol.GetValue(fLayer->CurFrame()), rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(shape->fMyStyle.fFillEffect1, nullptr);
}

// ---- Thickness ----------------------------------------------------------------------------------

TEST_F(StyleWndTest, ThicknessFieldFollowsTheLayersThreeDMode)
{
    struct Row {
        int mode;
        bool enabled;
    };
    // The field is available for modes 1 and 3 and locked for 0 and 2, so a simple test for a
    // nonzero mode would not do.
    const Row rows[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    M_Shape* shape = AddSelectedShape();
    OpenPalette(true);
    for (const Row& row : rows) {
        fLayer->f3DMode = row.mode;
        fStyle->UpdateControls();
        EXPECT_EQ(fStyle->ThicknessField()->IsEnabled(), row.enabled) << row.mode;
    }
    fLayer->f3DMode = 1;
    fStyle->UpdateControls();
    // Thickness has an upper limit of 100, and both the shape and the field must end up with the
    // limited number.
    fStyle->ThicknessField()->SetValue("500");
    fStyle->SendMessage(kStyleThicknessMsg);
    EXPECT_FLOAT_EQ(shape->f3DThickness.value, 100.0f);
    EXPECT_FLOAT_EQ(fStyle->ThicknessField()->FloatValue(), 100.0f);
}

// ---- Layouts ------------------------------------------------------------------------------------

TEST_F(StyleWndTest, SwitchingLayoutsKeepsTheEditedItemAndItsValues)
{
    M_Shape* shape = AddSelectedShape();
    Doc()->SetShape(320, 240);
    OpenPalette(true);
    TypeWidth("9");
    // This popup exists in the advanced layout alone. After the switch its accessor returns null,
    // so code that uses it has to check for that.
    EXPECT_NE(fStyle->FillEffect2Popup(), nullptr);
    fStyle->AdvancedBox()->SetValue(false);
    fStyle->SendMessage(kStyleAdvancedMsg);
    EXPECT_FALSE(gAdvancedStyleWnd);
    EXPECT_FALSE(fStyle->IsAdvanced());
    EXPECT_EQ(fStyle->FillEffect2Popup(), nullptr) << "the simple layout shows only the first fill effect";
    EXPECT_EQ(fStyle->LineEffectPopup(), nullptr);
    EXPECT_NE(fStyle->FillEffect1Popup(), nullptr);
    // Changing the layout replaces controls, yet the edited shape, the width of 9 and the fill
    // colour must carry over to the new ones.
    EXPECT_EQ(fStyle->CurShape(), shape);
    EXPECT_FLOAT_EQ(fStyle->WidthField()->FloatValue(), 9.0f);
    EXPECT_TRUE(Same(fStyle->FillSwatch()->Value(), kStyleRed));
    EXPECT_EQ(gStyleWndW, fStyle->Shape().x);
    fStyle->AdvancedBox()->SetValue(true);
    fStyle->SendMessage(kStyleAdvancedMsg);
    EXPECT_TRUE(fStyle->IsAdvanced());
    EXPECT_EQ(fStyle->CurShape(), shape);
    EXPECT_FLOAT_EQ(fStyle->WidthField()->FloatValue(), 9.0f);
    // The swatch menu is static and shared, so the rebuilt popup has to be attached to the same
    // menu again.
    EXPECT_EQ(fStyle->SwatchPopup()->Menu(), StyleWnd::fSwatchMenu);
}

// ---- Swatches -----------------------------------------------------------------------------------

TEST(StyleWndSwatchTest, ImagesArePlacedAndScaledToFitTheArea)
{
    struct Row {
        const char* name;
        RV_Rect area;
        int w, h;
        RV_Rect expected;
        float scale;
    };
    // Rectangle edges are inclusive, so 0 to 179 is 180 wide and 0 to 110 is 111 high. A 200 x 100
    // image gets the smaller of 180 / 200 and 111 / 100, which is 0.9; a 100 x 222 image gets 111
    // / 222 = 0.5. Small images are not enlarged: the 20 x 10 one starts at 10 + (180 - 20) / 2 =
    // 90 across and at the top of the area. Without an image the area comes back unchanged.
    const Row rows[] = {
        {"wide, scaled", RV_Rect(0, 0, 179, 110), 200, 100, RV_Rect(0, 11, 179, 101), 0.9f},
        {"fits, centred", RV_Rect(10, 20, 189, 130), 20, 10, RV_Rect(90, 20, 109, 29), 1.0f},
        {"tall, scaled", RV_Rect(0, 0, 179, 110), 100, 222, RV_Rect(65, 0, 115, 110), 0.5f},
        {"no image", RV_Rect(0, 0, 179, 110), 0, 0, RV_Rect(0, 0, 179, 110), 1.0f},
    };
    for (const Row& row : rows) {
        // The start value is no valid scale, so a case that forgot to write it would fail.
        float scale = -1.0f;
        const RV_Rect r = StyleWnd::FitImage(row.area, row.w, row.h, &scale);
        EXPECT_EQ(r, row.expected) << row.name;
        EXPECT_NEAR(scale, row.scale, 1e-6f) << row.name;
    }
}

TEST_F(StyleWndTest, SwatchMenuListsImagesByNameThenCustomImage)
{
    std::filesystem::create_directories(fFolder.File("mixed"));
    // The files are written in reverse order of name, so a menu in order of creation would fail;
    // the text file has to be left out.
    WriteSwatch(fFolder.File("mixed/zeta.png"), 2, 2);
    WriteSwatch(fFolder.File("mixed/alpha.png"), 3, 3);
    FILE* text = fopen(fFolder.File("mixed/notes.txt").c_str(), "w");
    ASSERT_NE(text, nullptr);
    fputs("not an image", text);
    fclose(text);
    // SetUp has already built a menu from another folder, so that state is dropped before building
    // again.
    StyleWnd::ResetSwatchState();
    StyleWnd::BuildSwatchMenu(fFolder.File("mixed").c_str());
    RV_Menu* menu = StyleWnd::fSwatchMenu;
    ASSERT_EQ(menu->CountItems(), 4);
    EXPECT_STREQ(menu->ItemLabelByID(0), "alpha.png");
    EXPECT_EQ(menu->ItemMessage(0), 8500);
    EXPECT_STREQ(menu->ItemLabelByID(1), "zeta.png");
    EXPECT_EQ(menu->ItemMessage(1), 8501);
    // The entry for a custom image comes last, at index 3 behind the two files and one further
    // item.
    EXPECT_EQ(menu->ItemMessage(3), 8020);
    EXPECT_TRUE(menu->IsChecked(8500));
    // The first entry is not just checked but loaded: alpha.png is the one 3 pixels wide.
    EXPECT_EQ(StyleWnd::fPaletteImg.Width(), 3);

    StyleWnd::ResetSwatchState();
    // A missing folder is no error: the custom image entry is still offered, and no image is
    // loaded.
    StyleWnd::BuildSwatchMenu(fFolder.File("no such folder").c_str());
    ASSERT_EQ(StyleWnd::fSwatchMenu->CountItems(), 2);
    EXPECT_EQ(StyleWnd::fSwatchMenu->ItemMessage(1), 8020);
    EXPECT_FALSE(StyleWnd::fPaletteImg.IsValid());
}

TEST_F(StyleWndTest, ChoosingASwatchFileLoadsIt)
{
    OpenPalette(false);
    ASSERT_EQ(StyleWnd::fPaletteImg.Width(), 4) << "the first file by name loads first";
    fStyle->SendMessage(8501);
    EXPECT_EQ(StyleWnd::fPaletteImg.Width(), 20);
    EXPECT_EQ(StyleWnd::fPaletteImg.Height(), 10);
}

TEST_F(StyleWndTest, DraggingThroughTheSwatchPicksColoursInOneUndoStep)
{
    AddSelectedShape();
    OpenPalette(false);
    fStyle->SendMessage(8501);
    // This is where the image itself lies. At scale 1 an offset from its corner equals the image
    // pixel, so offset (x, y) must pick (10 x, 20 y, 77).
    const RV_Rect r = fStyle->PaletteRect();
    ASSERT_EQ(r.Width(), 20) << "the image fits the area at its own size";
    M_Shape* shape = fStyle->CurShape();
    // The unusual alpha of 90 makes it visible whether a pick for the line replaces the alpha
    // along with the colour.
    shape->fMyStyle.fLineCol.value = rgb_color{1, 2, 3, 90};
    shape->fMyStyle.fLineCol.StoreValue();
    fStyle->UpdateControls();
    const int before = Doc()->CountUndoSteps();

    // Offset (2, 1) gives 10 * 2 = 20 and 20 * 1 = 20. The pick happens on pressing, before any
    // movement.
    fBackend.MouseDown(fWnd, InWindow(RV_Point(r.left + 2, r.top + 1)), 1);
    EXPECT_TRUE(Same(shape->fMyStyle.fFillCol.value, rgb_color{20, 20, 77, 255}));
    // The image is 20 pixels wide, so an offset of 40 lies outside. The last colour stays, and the
    // drag goes on when the pointer returns.
    fBackend.MouseMove(fWnd, InWindow(RV_Point(r.left + 40, r.top + 2)));
    EXPECT_TRUE(Same(shape->fMyStyle.fFillCol.value, rgb_color{20, 20, 77, 255})) << "outside: no pick";
    fBackend.MouseMove(fWnd, InWindow(RV_Point(r.left + 5, r.top + 3)));
    fBackend.MouseUp(fWnd, InWindow(RV_Point(r.left + 5, r.top + 3)), 1);
    EXPECT_TRUE(Same(shape->fMyStyle.fFillCol.value, rgb_color{50, 60, 77, 255}));
    // Pressing, moving and releasing count as one edit, so a single undo takes back the whole
    // drag.
    EXPECT_EQ(Doc()->CountUndoSteps(), before + 1);

    // Button 2 picks for the line where button 1 picks for the fill; this second drag adds its own
    // undo step.
    fBackend.MouseDown(fWnd, InWindow(RV_Point(r.left + 7, r.top + 4)), 2);
    fBackend.MouseUp(fWnd, InWindow(RV_Point(r.left + 7, r.top + 4)), 2);
    EXPECT_TRUE(Same(shape->fMyStyle.fLineCol.value, rgb_color{70, 80, 77, 90}))
        << "the line keeps its alpha";
    EXPECT_TRUE(Same(shape->fMyStyle.fFillCol.value, rgb_color{50, 60, 77, 255}));
    EXPECT_EQ(Doc()->CountUndoSteps(), before + 2);
}

// ---- 3D materials, animated colours and the bracket keys ----------------------------------------

TEST_F(StyleWndTest, AThreeDLayerEditsItsMaterialsAndTheirEdges)
{
    auto* layer3D = new Mesh3DLayer();
    Doc()->AddLayer(layer3D, true);
    Doc()->SetSelLayer(layer3D);
    M_Mesh3D* mesh = layer3D->Mesh();
    auto* named = new M_Material3D();
    named->name = "Skin";
    mesh->AddMaterial(named);
    // One material was added, so at least two means that the mesh of a new 3D layer already has
    // one. That one is index 0, and "Skin" is the last.
    ASSERT_GE(mesh->CountMaterials(), 2);
    OpenPalette(true);
    Refresh();
    RV_Menu* shapes = fStyle->ShapesPopup()->Menu();
    // Entry 0 stands for no particular material, so material i is found at entry i + 1, and one
    // without a name is shown as "Default".
    ASSERT_EQ(shapes->CountItems(), mesh->CountMaterials() + 1);
    EXPECT_EQ(shapes->ItemMessage(0), 8100);
    EXPECT_STREQ(shapes->ItemLabelByID(1), mesh->Material(0)->name.IsEmpty()
                                               ? "Default"
                                               : static_cast<const char*>(mesh->Material(0)->name));
    EXPECT_STREQ(shapes->ItemLabel(8100 + mesh->CountMaterials()), "Skin");
    EXPECT_EQ(fStyle->CurMaterial(), mesh->Material(0));
    // Effects, style links and round caps do not apply to a material, so their controls are off.
    EXPECT_FALSE(fStyle->FillEffect1Popup()->IsEnabled());
    EXPECT_FALSE(fStyle->LineEffectPopup()->IsEnabled());
    EXPECT_FALSE(fStyle->Style1Popup()->IsEnabled());
    EXPECT_FALSE(fStyle->RoundCapsBox()->IsEnabled());

    // The single stroke box governs three kinds of edges on the layer, and clearing it must switch
    // off all of them.
    fStyle->StrokeBox()->SetValue(false);
    fStyle->SendMessage(kStyleStrokeBoxMsg);
    EXPECT_FALSE(layer3D->f3DOptions.fSilhouetteEdges);
    EXPECT_FALSE(layer3D->f3DOptions.fMaterialEdges);
    EXPECT_FALSE(layer3D->f3DOptions.fCreaseEdges);

    // The code is the first choice plus the entry number, and the number of materials is also the
    // number of the last entry, "Skin".
    fStyle->SendMessage(kFirstShapeChoiceMsg + mesh->CountMaterials());
    EXPECT_EQ(fStyle->CurMaterial(), named);
    EXPECT_TRUE(named->selected);
    EXPECT_FALSE(mesh->Material(0)->selected);
    fStyle->FillSwatch()->SetValue(kBlue);
    fStyle->SendMessage(kStyleFillColorMsg);
    EXPECT_TRUE(Same(named->color, kBlue));
}

TEST_F(StyleWndTest, AnimatedColoursFollowTheFrame)
{
    M_Shape* shape = AddSelectedShape();
    shape->fMyStyle.fFillCol.SetValue(10, kBlue);
    OpenPalette(false);
    ASSERT_EQ(fStyle->CurShape(), shape);
    // The channel now stands at the blue key, but the swatch still shows the old colour until
    // UpdateAnimatedColors reads the channel again.
    shape->fMyStyle.fFillCol.SetCurFrame(10);
    fStyle->UpdateAnimatedColors();
    EXPECT_TRUE(Same(fStyle->FillSwatch()->Value(), kBlue));
}

TEST_F(StyleWndTest, BracketKeysOfTheMainLayerStepTheWidth)
{
    Doc()->SetShape(320, 240);
    OpenPalette(false);
    TypeWidth("4");
    MainLayer* main = fWnd->GetMainLayer();
    // The main layer reaches the palette through the window, which OpenPalette told about it with
    // SetStyle. The keys go 4 to 5, then back over 4 to 3, stored as 3 / 240.
    main->OnKeyDown(']', 0);
    EXPECT_FLOAT_EQ(fStyle->WidthField()->FloatValue(), 5.0f);
    main->OnKeyDown('[', 0);
    main->OnKeyDown('[', 0);
    EXPECT_FLOAT_EQ(fStyle->WidthField()->FloatValue(), 3.0f);
    EXPECT_FLOAT_EQ(fStyle->CurStyle()->fLineWidth, 3.0f / 240.0f);
}

TEST_F(StyleWndTest, OpeningThePaletteAndMovingTheFocusLeaveTheDocumentClean)
{
    AddSelectedShape();
    // Adding the shape may have marked the document as changed, so the flag is cleared just before
    // the palette opens.
    Doc()->SetDirty(false);
    OpenPalette(true);
    EXPECT_FALSE(Doc()->IsDirty());
    fWnd->SendMessage(kRedrawPalettesMsg);
    // Moving the focus must not commit the field's text as an edit, or merely clicking around
    // would leave the document marked as changed.
    fStyle->WidthField()->Focus(true);
    fStyle->UpdateControls();
    fWnd->GetMainLayer()->SendMessage(kRefreshInterfaceMsg);
    EXPECT_FALSE(Doc()->IsDirty()) << "showing values is no edit";
}
