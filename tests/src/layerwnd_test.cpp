// The Layers palette on the headless backend, docked in the main window: new layers and their
// names and first frames, duplicates, delete, the row geometry and order, clicks on rows, the
// quick-settings popup and dragging rows.
#include "src/layerwnd.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerdlog.h"
#include "src/layerpopup.h"
#include "src/layerview.h"
#include "src/quro_messagecodes.h"
#include "tests/src/layer_window_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

// Drives the palette the way a user does. Tests build a layer tree with TopLevel and Add, call
// Redraw, then press, drag or send message codes, and read the result from the document or from
// the rows on screen. Positions are worked out in the list's own coordinates and turned into
// window coordinates just before the mouse event.
class LayerWndTest : public LayerWindowTest {
protected:
    void SetUp() override
    {
        LayerWindowTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function. Without this check the
        // lines below would go on to use a window or palette that may not have been made.
        if (HasFatalFailure())
            return;
        fMain = fWnd->GetMainLayer();
        fList = fLayers->List();
    }

    // Replaces the document's layers by top-level layers named in index order (bottom first).
    std::vector<QuroLayer*> TopLevel(const std::vector<std::string>& names)
    {
        QuroDoc* doc = Doc();
        // The next layer moves down to index 0 after each removal, so taking the first one until
        // none is left empties the document. Removing a layer doesn't free it, hence the delete.
        while (doc->CountLayers() > 0) {
            QuroLayer* layer = doc->Layer(0);
            doc->RemoveLayer(layer, false);
            delete layer;
        }
        std::vector<QuroLayer*> made;
        for (const std::string& name : names)
            made.push_back(Add(nullptr, new MeshLayer(), name));
        // The old selection was among the layers just deleted, so a living layer has to be
        // selected before anything else looks at it. front() needs at least one name in the list.
        doc->SetSelLayer(made.front());
        // Tests that check IsUndoable() after a click count on having nothing to undo at this
        // point, so no step about the deleted layers may be left over.
        doc->PrepUndo(nullptr);
        return made;
    }
    // A null parent means the top level. The layer goes on top of its siblings and belongs to the
    // document from then on, so callers pass a new object and don't delete it. The result has the
    // base type, which is why groups are cast back.
    QuroLayer* Add(GroupLayer* parent, QuroLayer* layer, const std::string& name)
    {
        layer->SetName(name.c_str());
        if (parent)
            parent->AddLayer(layer, true);
        else
            Doc()->AddLayer(layer, true);
        return layer;
    }
    // Tests change the document directly, behind the palette's back. This message makes it lay out
    // its rows and set its buttons afresh, so it has to come before clicks that rely on row
    // positions.
    void Redraw() { fLayers->SendMessage(kRedrawPalettesMsg); }
    // A small grey PNG in the test's folder; its path.
    std::string Picture(const char* name)
    {
        const std::string path = fFolder.File(name);
        RV_BaseImage picture;
        if (picture.Initialize(40, 30, 32) != 0)
            return path;
        // Rows are filled one at a time through RowPtr, so nothing is assumed about how they
        // follow each other in memory. Every byte is 200, alpha included.
        for (int y = 0; y < 30; ++y)
            std::memset(picture.RowPtr(y), 200, static_cast<size_t>(picture.RowBytes()));
        EXPECT_EQ(RV_ImageIo::SaveImage(path.c_str(), &picture, RV_ImageIo::Format_PNG, 100), 0);
        return path;
    }
    static LayerDlog* SettingsOf(RV_Wnd* wnd)
    {
        // Layers on top come last, so the search runs backwards and finds the dialog in front.
        // Null means that the window isn't a Layer Settings dialog, which callers use to tell
        // windows apart.
        for (int i = wnd->CountLayers() - 1; i >= 0; --i)
            if (auto* dialog = dynamic_cast<LayerDlog*>(wnd->LayerAt(i)))
                return dialog;
        return nullptr;
    }
    // The next modal window, the Layer Settings dialog, is noted and closed with Escape.
    void CancelSettings(LayerDlog** seen)
    {
        // The callback runs later, while the dialog is up inside the call that opens it. By then
        // this method has returned, so seen must point to a variable that is still alive, and this
        // must be called before the dialog opens.
        During([this, seen](RV_Wnd* wnd) {
            *seen = SettingsOf(wnd);
            fBackend.KeyDown(wnd, 27);
        });
    }
    // A point of the list (view coordinates) in window coordinates.
    RV_Point InWindow(RV_Point p) const
    {
        // The point is passed by value, so the conversion in place changes only this copy.
        fList->ViewToWnd(p);
        return p;
    }
    // The middle of the layer's name in its row, in window coordinates.
    RV_Point NamePoint(QuroLayer* layer) const
    {
        const RV_Rect r = fList->LayerRect(layer);
        // The fixed 90 has to fall to the right of the eye box and the expand triangle. That holds
        // for the shallow trees used here; each level moves a row's contents 15 pixels to the
        // right.
        return InWindow(RV_Point(90, (r.top + r.bottom) / 2));
    }
    RV_Point EyePoint(QuroLayer* layer) const
    {
        const RV_Rect r = fList->LayerRect(layer);
        // The eye box starts at the margin, so with a margin of 5 the click lands at x = 8, three
        // pixels inside the box.
        return InWindow(RV_Point(fList->Margin() + 3, (r.top + r.bottom) / 2));
    }
    // In these tests button 2 is the right button, and the modifiers are 1 for Shift, 2 for
    // Command and 4 for Option.
    void ClickAt(RV_Point p, unsigned button = 1, unsigned modifiers = 0)
    {
        fBackend.MouseDown(fWnd, p, button, modifiers);
        fBackend.MouseUp(fWnd, p, button, modifiers);
    }
    // The rows' names from the top.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> names;
        // Asks for the layer at the middle of each row, with rows of 21 pixels at y = 10, 31, 52
        // and so on, until there is none below the last row. The result is therefore what the list
        // shows, with folded children left out, and not the document's own order.
        for (int y = fList->RowHeight() / 2;; y += fList->RowHeight()) {
            QuroLayer* layer = fList->PickLayer(RV_Point(4, y), nullptr);
            if (!layer)
                break;
            names.push_back(layer->Name());
        }
        return names;
    }
    // Drags from one window point to another with moves in between.
    void Drag(RV_Point from, RV_Point to)
    {
        fBackend.MouseDown(fWnd, from);
        // A press turns into a drag only once the pointer has moved far enough, so there are moves
        // between press and release. The halfway stop gives the list one move to start the drag
        // and another to find the target.
        fBackend.MouseMove(fWnd, RV_Point((from.x + to.x) / 2, (from.y + to.y) / 2));
        fBackend.MouseMove(fWnd, to);
        fBackend.MouseUp(fWnd, to);
    }

    // Both pointers are borrowed and set again by SetUp for each test; nothing here deletes them.
    MainLayer* fMain = nullptr;
    LayerView* fList = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------------------------

TEST_F(LayerWndTest, ButtonsSitInARowAboveTheListAndFollowTheDocument)
{
    for (int i = 0; i < LayerWnd::kButtonCount; ++i) {
        RV_Button* b = fLayers->Button(i);
        ASSERT_NE(b, nullptr);
        // The codes run on from 5001 in button order. Button 2, which the delete tests look at,
        // sends 5003, and button 3, for the settings, sends 5004.
        EXPECT_EQ(b->Message(), 5001 + i);
        EXPECT_EQ(b->Frame().top, 0);
        if (i > 0) {
            EXPECT_EQ(b->Frame().left, fLayers->Button(i - 1)->Frame().right + 2);
        }
    }
    EXPECT_EQ(fLayers->Scroller()->Frame().top, fLayers->Button(0)->Frame().bottom + 1);
    EXPECT_TRUE(fLayers->Button(0)->IsEnabled());
    fLayers->SetDoc(nullptr);
    for (int i = 0; i < LayerWnd::kButtonCount; ++i)
        EXPECT_FALSE(fLayers->Button(i)->IsEnabled()) << i;
    EXPECT_EQ(fList->RowCount(), 0);
    // The list is always one row taller than its contents, so an empty one is still one row high.
    // With five rows it is six rows high, as the row order test checks.
    EXPECT_EQ(fList->Shape().y, fList->RowHeight());
}

TEST_F(LayerWndTest, NewLayerMenuHoldsTheKindsInOrder)
{
    RV_Menu* menu = fLayers->NewMenu();
    // 5016, the 3D kind, is missing on purpose: LayerNew still accepts the code, but the menu
    // doesn't offer it.
    const int codes[] = {5010, 5011, 5012, 5013, 5014, 5015, 5017, 5018, 5019};
    ASSERT_EQ(menu->CountItems(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(menu->ItemMessage(i), codes[i]) << i;
    EXPECT_STREQ(menu->ItemLabelByID(0), "Vector");
}

TEST_F(LayerWndTest, NewLayersAreNamedAfterTheirSiblingsAndGoAboveTheSelection)
{
    std::vector<QuroLayer*> top = TopLevel({"A", "B", "C"});
    Doc()->SetSelLayer(top[1]);
    QuroLayer* made = fLayers->LayerNew(5010, nullptr);
    ASSERT_NE(made, nullptr);
    // The number is the count of siblings plus one: three layers are there, so the new one is
    // "Layer 4". It goes right above B, which has index 1, and so gets index 2.
    EXPECT_STREQ(made->Name(), "Layer 4");
    EXPECT_EQ(Doc()->LayerID(made), 2);
    EXPECT_EQ(Doc()->SelLayer(), made);
    EXPECT_TRUE(Doc()->IsDirty());

    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
    QuroLayer* child = Add(group, new MeshLayer(), "c1");
    Add(group, new MeshLayer(), "c2");
    Doc()->SetSelLayer(child);
    QuroLayer* inGroup = fLayers->LayerNew(5010, nullptr);
    ASSERT_NE(inGroup, nullptr);
    // Only the group's own two children are counted, not the layers of the whole document, so the
    // name is "Layer 3".
    EXPECT_STREQ(inGroup->Name(), "Layer 3");
    EXPECT_EQ(inGroup->Parent(), group);
    EXPECT_EQ(group->LayerID(inGroup), 1);
}

TEST_F(LayerWndTest, EachCodeMakesItsKindAndThreeDHasNoMenuItem)
{
    // The unknown code 4999 must fall back to a vector layer. The image code 5011 needs a
    // picture's path and is covered by the first-frame test; the patch code 5019 opens a dialog
    // and is tried after the loop.
    struct Row {
        int code;
        int type;
    } rows[] = {{5010, QuroLayer::LT_VECTOR}, {5012, QuroLayer::LT_GROUP},    {5013, QuroLayer::LT_BONE},
                {5014, QuroLayer::LT_SWITCH}, {5015, QuroLayer::LT_PARTICLE}, {5016, QuroLayer::LT_3D},
                {5017, QuroLayer::LT_NOTE},   {4999, QuroLayer::LT_VECTOR}};
    for (const Row& row : rows) {
        // A new note opens the Layer Settings dialog at once: it is cancelled here.
        LayerDlog* settings = nullptr;
        // The answer has to be set up before LayerNew is called, because that call doesn't return
        // until the dialog is closed.
        if (row.code == 5017)
            CancelSettings(&settings);
        QuroLayer* made = fLayers->LayerNew(row.code, nullptr);
        ASSERT_NE(made, nullptr) << row.code;
        EXPECT_EQ(made->LayerType(), row.type) << row.code;
        EXPECT_EQ(Doc()->SelLayer(), made);
        if (row.code == 5017) {
            EXPECT_NE(settings, nullptr);
        }
    }
    for (int i = 0; i < fLayers->NewMenu()->CountItems(); ++i)
        EXPECT_NE(fLayers->NewMenu()->ItemMessage(i), 5016);
    // Cancelling the patch target dialog takes the new patch layer back.
    const int before = Doc()->CountLayers();
    // The vector layers made in the loop matter here: a patch needs one beside the selection, and
    // without it LayerNew returns null before any dialog shows.
    During([this](RV_Wnd* wnd) { fBackend.KeyDown(wnd, 27); });
    EXPECT_EQ(fLayers->LayerNew(5019, nullptr), nullptr);
    EXPECT_EQ(Doc()->CountLayers(), before);
}

TEST_F(LayerWndTest, SettingsOpensTheDialogOnTheSelectedLayerAndOkIsOneUndoStep)
{
    std::vector<QuroLayer*> top = TopLevel({"A", "B"});
    Doc()->SetSelLayer(top[1]);
    EXPECT_TRUE(fLayers->Button(3)->IsEnabled());
    const int steps = Doc()->CountUndoSteps();
    LayerDlog* seen = nullptr;
    // A failed assertion in this callback leaves only the callback, not the test. That is why seen
    // is checked again after the message returns.
    During([this, &seen](RV_Wnd* wnd) {
        seen = SettingsOf(wnd);
        ASSERT_NE(seen, nullptr);
        seen->NameField()->SetValue("Renamed");
        // The field works in percent while the layer keeps a fraction, so 30 comes back as 0.3.
        seen->OpacityField()->SetValue(30);
        fBackend.KeyDown(wnd, kReturn);
    });
    // Emptied so that the redraw code found below can only have come from this dialog.
    fWnd->fSeen.clear();
    fLayers->SendMessage(kLayerInfoMsg);
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(top[1]->Name(), "Renamed");
    EXPECT_FLOAT_EQ(top[1]->fAlpha.GetValue(0), 0.3f);
    EXPECT_STREQ(top[0]->Name(), "A");
    // Name and opacity both changed, yet OK must count as one step to undo.
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
    // The dialog asks its window to redraw the editing views.
    EXPECT_TRUE(fWnd->Saw(1001));

    // Cancel changes nothing.
    seen = nullptr;
    During([this, &seen](RV_Wnd* wnd) {
        seen = SettingsOf(wnd);
        ASSERT_NE(seen, nullptr);
        seen->NameField()->SetValue("Not kept");
        fBackend.KeyDown(wnd, 27);
    });
    fLayers->SendMessage(kLayerInfoMsg);
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(top[1]->Name(), "Renamed");
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
}

TEST_F(LayerWndTest, ANewLayerShowsFromTheFrameItWasMadeAt)
{
    Doc()->SetCurFrame(0);
    QuroLayer* atZero = fLayers->LayerNew(5010, nullptr);
    // At frame 0 there is no earlier time to hide the layer in, so it keeps a single key.
    EXPECT_EQ(atZero->fVisibility.CountKeys(), 1);

    Doc()->SetCurFrame(12);
    QuroLayer* vector = fLayers->LayerNew(5010, nullptr);
    // Made at frame 12, the layer is hidden through frame 11 and shown from 12 on.
    EXPECT_FALSE(vector->fVisibility.GetValue(0));
    EXPECT_FALSE(vector->fVisibility.GetValue(11));
    EXPECT_TRUE(vector->fVisibility.GetValue(12));
    EXPECT_TRUE(vector->fVisibility.GetValue(40));

    const std::string picture = Picture("grey.png");
    QuroLayer* image = fLayers->LayerNew(5011, picture.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->Name(), "grey.png");
    // An image layer is shifted in time instead. Its keys sit at its own frames 0 and 1, and the
    // offset of -11 makes document frame 12 the layer's frame 12 - 11 = 1, where it appears. No
    // key is needed at 12 itself.
    EXPECT_TRUE(image->fVisibility.HasKey(0));
    EXPECT_TRUE(image->fVisibility.HasKey(1));
    EXPECT_FALSE(image->fVisibility.HasKey(12));
    EXPECT_EQ(image->TimingOffset(), -11);

    // Frame 1 is the edge case: by the same sum the offset is 1 - 1 = 0, and here no second
    // visibility key is set.
    Doc()->SetCurFrame(1);
    QuroLayer* early = fLayers->LayerNew(5011, picture.c_str());
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(early->fVisibility.HasKey(1));
    EXPECT_EQ(early->TimingOffset(), 0);
}

TEST_F(LayerWndTest, DuplicateNamesCountOnFromTheLastWord)
{
    // Only the last word counts. If it starts with a number that fits, the number goes up by one
    // and the rest of the word is dropped, so "Take 2b" gives "Take 3" and "-3" gives "-2".
    // Otherwise " 2" is added to the whole name. That covers a word without digits, a number too
    // large to hold, and a name that is empty or ends in a blank, which is why "Gap " ends up with
    // two blanks.
    struct Row {
        const char* name;
        const char* copy;
    } rows[] = {{"Layer 9", "Layer 10"},
                {"Eyes", "Eyes 2"},
                {"Take 2b", "Take 3"},
                {"Arm left", "Arm left 2"},
                {"Gap ", "Gap  2"},
                {"Step -3", "Step -2"},
                {"Huge 99999999999", "Huge 99999999999 2"},
                {"", " 2"}};
    for (const Row& row : rows)
        EXPECT_EQ(LayerWnd::DuplicateName(row.name), row.copy) << row.name;
}

TEST_F(LayerWndTest, DuplicateCopiesTheSelectedLayerAboveIt)
{
    std::vector<QuroLayer*> top = TopLevel({"Layer 9", "Other"});
    Doc()->SetSelLayer(top[0]);
    fLayers->SendMessage(kDuplicateLayerMsg);
    ASSERT_EQ(Doc()->CountLayers(), 3);
    QuroLayer* copy = Doc()->Layer(1);
    EXPECT_STREQ(copy->Name(), "Layer 10");
    EXPECT_EQ(copy->LayerType(), QuroLayer::LT_VECTOR);
    EXPECT_EQ(Doc()->SelLayer(), copy);
    // The window has to hear that the selection is now the copy, so that its other views can
    // follow.
    EXPECT_TRUE(fWnd->Saw(1005));
}

TEST_F(LayerWndTest, DeleteIsOffForTheOnlyTopLevelLayerEvenWithChildren)
{
    std::vector<QuroLayer*> top = TopLevel({"Only"});
    EXPECT_FALSE(fLayers->Button(2)->IsEnabled());
    Doc()->RemoveLayer(top[0], false);
    delete top[0];
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
    QuroLayer* child = Add(group, new MeshLayer(), "child");
    // The layer deleted above was the selected one, so a new selection is needed before the redraw
    // reads it.
    Doc()->SetSelLayer(group);
    Redraw();
    // There are two layers in all but only one at the top level. Deleting the group would leave
    // the document empty, so the count of top-level layers decides, not the total.
    EXPECT_FALSE(fLayers->Button(2)->IsEnabled());
    Doc()->SetSelLayer(child);
    Redraw();
    EXPECT_TRUE(fLayers->Button(2)->IsEnabled());
}

TEST_F(LayerWndTest, DeleteAsksThenRemovesTheMarkedLayersAndClearsTheUndoHistory)
{
    std::vector<QuroLayer*> top = TopLevel({"A", "B", "C", "D"});
    Doc()->SetSelLayer(top[1]);
    // Puts a step in the history first; otherwise the final check that nothing can be undone would
    // pass without the delete having cleared anything.
    Doc()->PrepUndo(top[1]);
    top[1]->SetSecondarySelection(true);
    top[2]->SetSecondarySelection(true);
    // Deleting asks first and waits for the answer, so Return has to be lined up before the
    // message is sent.
    AnswerNextAlert(kReturn);
    fLayers->SendMessage(kDeleteLayerMsg);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Are you sure you want to delete the selected layer(s)?"));
    ASSERT_EQ(Doc()->CountLayers(), 2);
    EXPECT_STREQ(Doc()->Layer(0)->Name(), "A");
    EXPECT_STREQ(Doc()->Layer(1)->Name(), "D");
    EXPECT_FALSE(Doc()->IsUndoable());
}

TEST_F(LayerWndTest, ConvertingAGroupKeepsItsChildrenInABoneLayer)
{
    TopLevel({"Base"});
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "Arm"));
    Add(group, new MeshLayer(), "Upper");
    Add(group, new MeshLayer(), "Lower");
    Doc()->SetSelLayer(group);
    AnswerNextAlert(kReturn);
    fLayers->SendMessage(kToBoneLayerMsg);
    ASSERT_EQ(Doc()->CountLayers(), 2);
    // The bone layer takes the group's place at index 1, along with its name, its two children and
    // the selection. Any pointer to the old group is out of date from here on, so the test looks
    // the layer up again.
    QuroLayer* made = Doc()->Layer(1);
    EXPECT_EQ(made->LayerType(), QuroLayer::LT_BONE);
    EXPECT_STREQ(made->Name(), "Arm");
    EXPECT_EQ(static_cast<GroupLayer*>(made)->CountLayers(), 2);
    EXPECT_EQ(Doc()->SelLayer(), made);
}

TEST_F(LayerWndTest, SwitchChildCodesSetTheValueAndIgnoreIndexesBeyondTheChildren)
{
    TopLevel({"Base"});
    auto* sw = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "Mouth"));
    Add(sw, new MeshLayer(), "Open");
    Add(sw, new MeshLayer(), "Closed");
    Doc()->SetSelLayer(sw);
    Doc()->SetCurFrame(6);
    // The code is 5100 plus the child's index, so 5101 picks "Closed". With two children 5102
    // points past the end and must leave the value alone.
    fLayers->SendMessage(5101);
    EXPECT_STREQ(sw->GetValue(6), "Closed");
    EXPECT_TRUE(Doc()->IsUndoable());
    fLayers->SendMessage(5102);
    EXPECT_STREQ(sw->GetValue(6), "Closed");
}

// ---------------------------------------------------------------------------------------------
// List
// ---------------------------------------------------------------------------------------------

TEST_F(LayerWndTest, RowGeometryFollowsTheRegularFont)
{
    // The figures below, and the 21 pixels per row used by later tests, hold for this line height
    // only. With another font they would all be off, so the test stops here.
    ASSERT_EQ(RV_App::gRegularFont->LineToLineHeight(), 14);
    EXPECT_EQ(fList->RowHeight(), 21);
    EXPECT_EQ(fList->IndentStep(), 15);
    EXPECT_EQ(fList->Margin(), 5);
}

TEST_F(LayerWndTest, RowsRunFromTheTopLayerDownThroughExpandedGroups)
{
    std::vector<QuroLayer*> top = TopLevel({"Bottom", "Middle"});
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "Group"));
    Add(group, new MeshLayer(), "g0");
    auto* inner = static_cast<GroupLayer*>(Add(group, new GroupLayer(), "g1"));
    Add(inner, new MeshLayer(), "hidden");
    group->Expand(true);
    inner->Expand(false);
    Redraw();
    const std::vector<std::string> expected = {"Group", "g1", "g0", "Middle", "Bottom"};
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(fList->RowCount(), 5);
    // Five rows plus the one spare row below them.
    EXPECT_EQ(fList->Shape().y, 21 * 6);
    EXPECT_EQ(fList->LayerRect(top[0]).top, 4 * 21);
    // A left edge of -10 marks a layer without a row, here because its group is folded. Code that
    // uses LayerRect has to allow for it.
    EXPECT_EQ(fList->LayerRect(inner->Layer(0)).left, -10);

    RV_Point corner;
    // A point above the list counts as the first row, so a drag that goes too high still has a
    // target.
    EXPECT_EQ(fList->PickLayer(RV_Point(3, -4), &corner), group);
    EXPECT_EQ(fList->PickLayer(RV_Point(3, 21 + 5), &corner), inner);
    // The corner is the top left of the row that was hit, moved right by its depth: inner is one
    // level down, hence 15, and in the second row, hence 21.
    EXPECT_EQ(corner, RV_Point(15, 21));
    // Five rows end at y = 105, so 107 is below the list. No layer is returned, but the corner
    // still gives the last row, at 4 * 21 = 84.
    EXPECT_EQ(fList->PickLayer(RV_Point(3, 21 * 5 + 2), &corner), nullptr);
    EXPECT_EQ(corner, RV_Point(0, 4 * 21));
}

TEST_F(LayerWndTest, ClickingARowSelectsItAndTheEyeBoxOnlyTogglesVisibility)
{
    std::vector<QuroLayer*> top = TopLevel({"A", "B"});
    Doc()->SetSelLayer(top[0]);
    Redraw();
    ClickAt(EyePoint(top[1]));
    EXPECT_FALSE(top[1]->IsVisible());
    EXPECT_EQ(Doc()->SelLayer(), top[0]);
    // Hiding a layer with the eye box leaves no step to undo.
    EXPECT_FALSE(Doc()->IsUndoable());

    ClickAt(NamePoint(top[1]));
    EXPECT_EQ(Doc()->SelLayer(), top[1]);
    // B was hidden by the click before. Selecting it shows it again, so a selected layer can be
    // seen.
    EXPECT_TRUE(top[1]->IsVisible());
    EXPECT_TRUE(fWnd->Saw(1005));
}

TEST_F(LayerWndTest, OptionClickOnTheEyeSolosOrShowsTheSiblings)
{
    // Three cases, with the layers listed bottom first. If the clicked layer is the only visible
    // one, all are shown; if others are visible too, it alone stays; if it is hidden, it is shown
    // and the rest are left as they were.
    struct Row {
        const char* name;
        std::vector<bool> before;
        int clicked;
        std::vector<bool> after;
    } rows[] = {
        {"only visible of five", {false, false, true, false, false}, 2, {true, true, true, true, true}},
        {"one of three visible", {true, true, true, false, false}, 0, {true, false, false, false, false}},
        {"a hidden one", {false, true, true, false, false}, 0, {true, true, true, false, false}},
    };
    for (const Row& row : rows) {
        std::vector<QuroLayer*> top = TopLevel({"L0", "L1", "L2", "L3", "L4"});
        for (size_t i = 0; i < top.size(); ++i)
            top[i]->SetVisible(row.before[i]);
        Redraw();
        ClickAt(EyePoint(top[row.clicked]), 1, 4);
        for (size_t i = 0; i < top.size(); ++i)
            EXPECT_EQ(top[i]->IsVisible(), row.after[i]) << row.name << " layer " << i;
    }
}

TEST_F(LayerWndTest, SelectingBesideTheOnlyVisibleSiblingHidesIt)
{
    std::vector<QuroLayer*> top = TopLevel({"A", "B", "C"});
    top[1]->SetVisible(false);
    top[2]->SetVisible(false);
    Redraw();
    // A is the only visible layer when C is clicked, so the view moves along with the selection: C
    // appears, A goes, and B stays hidden.
    ClickAt(NamePoint(top[2]));
    EXPECT_FALSE(top[0]->IsVisible());
    EXPECT_FALSE(top[1]->IsVisible());
    EXPECT_TRUE(top[2]->IsVisible());
}

TEST_F(LayerWndTest, ShiftClickMarksTheRowsBetweenAcrossGroupsAndCommandClickUnmarks)
{
    std::vector<QuroLayer*> top = TopLevel({"Bottom"});
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "Group"));
    QuroLayer* inside = Add(group, new MeshLayer(), "Inside");
    group->Expand(true);
    QuroLayer* topmost = Add(nullptr, new MeshLayer(), "Top");
    Doc()->SetSelLayer(topmost);
    Redraw();
    // The marks run over the rows as shown, from the selected one to the clicked one: Top, Group,
    // Inside, Bottom. The layer inside the group is therefore included. The main selection stays
    // where it was.
    ClickAt(NamePoint(top[0]), 1, 1);
    EXPECT_EQ(Doc()->SelLayer(), topmost);
    for (QuroLayer* layer : {topmost, static_cast<QuroLayer*>(group), inside, top[0]})
        EXPECT_TRUE(layer->SecondarySelection()) << layer->Name();
    EXPECT_EQ(Doc()->CountSelectedLayers(), 4);

    // With Command only the clicked row changes, so unmarking a child leaves its group marked.
    ClickAt(NamePoint(inside), 1, 2);
    EXPECT_FALSE(inside->SecondarySelection());
    EXPECT_TRUE(group->SecondarySelection());
    EXPECT_EQ(Doc()->SelLayer(), topmost);
}

TEST_F(LayerWndTest, RightClickOnASwitchListsAtMostTwoHundredChildren)
{
    TopLevel({"Base"});
    auto* sw = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "Switch"));
    // Fifty more than the menu may hold, so the limit is really reached.
    for (int i = 0; i < 250; ++i)
        Add(sw, new MeshLayer(), "c" + std::to_string(i));
    sw->Expand(false);
    sw->SetValue(0, "c3");
    Doc()->SetSelLayer(sw);
    Redraw();
    ClickAt(NamePoint(sw), 2);
    RV_Menu* menu = fList->OptionsMenu();
    ASSERT_EQ(menu->CountItems(), 200);
    // Items are numbered from 5100 by child index, so the two hundredth has 5299. The current
    // value "c3" is child 3 and its mark is on 5103.
    EXPECT_EQ(menu->ItemMessage(199), 5299);
    EXPECT_TRUE(menu->IsChecked(5103));
    EXPECT_FALSE(menu->IsChecked(5104));
    menu->RemoveMe();

    struct Row {
        QuroLayer* layer;
        std::vector<int> codes;
    } rows[] = {{new GroupLayer(), {5006, 5007}}, {new BoneLayer(), {5007}}, {new MeshLayer(), {}}};
    for (const Row& row : rows) {
        Add(nullptr, row.layer, "kind");
        Doc()->SetSelLayer(row.layer);
        Redraw();
        // Emptied by hand so that the count below comes from this click alone. For the vector
        // layer, which offers nothing, leftovers from the row before would otherwise be counted.
        menu->RemoveAllItems();
        ClickAt(NamePoint(row.layer), 2);
        ASSERT_EQ(menu->CountItems(), static_cast<int>(row.codes.size()));
        for (size_t i = 0; i < row.codes.size(); ++i)
            EXPECT_EQ(menu->ItemMessage(static_cast<int>(i)), row.codes[i]);
        // An open menu would stay over the list and could take the next click, so it is removed
        // first.
        menu->RemoveMe();
    }
}

TEST_F(LayerWndTest, ClickingTheExpandTriangleFoldsTheGroup)
{
    TopLevel({"Base"});
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "Group"));
    Add(group, new MeshLayer(), "child");
    group->Expand(true);
    Doc()->SetSelLayer(group);
    Redraw();
    const RV_Rect r = fList->LayerRect(group);
    const int E = RV_App::gApp->ResourceImage("visible_icon")->width;
    // From the left come a margin, the eye icon, another margin and then the triangle, so the
    // click lands two pixels inside it. The icon's width is read from the resource, so a new icon
    // doesn't break the test.
    ClickAt(InWindow(RV_Point(E + 2 * fList->Margin() + 2, (r.top + r.bottom) / 2)));
    EXPECT_FALSE(group->IsExpanded());
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(LayerWndTest, RenamingInPlaceSetsTheName)
{
    std::vector<QuroLayer*> top = TopLevel({"Old"});
    fList->EditLayerName(top[0]);
    ASSERT_EQ(fList->EditedLayer(), top[0]);
    EXPECT_STREQ(fList->NameField()->Value(), "Old");
    fList->NameField()->SetValue("New name");
    // This is the code the list gets when editing ends. It stores the name, forgets the edited
    // layer and takes the field off the list; sending it directly saves typing through the
    // keyboard.
    fList->SendMessage(LayerView::kRenameCode);
    EXPECT_STREQ(top[0]->Name(), "New name");
    EXPECT_EQ(fList->EditedLayer(), nullptr);
    EXPECT_EQ(fList->NameField()->Parent(), nullptr);
    EXPECT_TRUE(Doc()->IsDirty());
}

// ---------------------------------------------------------------------------------------------
// Quick settings
// ---------------------------------------------------------------------------------------------

class LayerPopupTest : public LayerWndTest {
protected:
    // Opens the popup from the selected row's triangle; true when it came up.
    bool OpenPopup()
    {
        QuroLayer* sel = Doc()->SelLayer();
        const RV_Rect r = fList->LayerRect(sel);
        // The popup's triangle keeps to the right edge of the visible part of the list, so the
        // position comes from the scroller and not from the row's rectangle.
        const RV_Rect visible = fLayers->Scroller()->ScrollingBounds();
        ClickAt(InWindow(RV_Point(visible.right - 3, (r.top + r.bottom) / 2)));
        // The popup object stays around after closing, so having one isn't enough: only a popup
        // with a window is open.
        return fList->Popup() && fList->Popup()->Window() != nullptr;
    }
    void ClosePopup() { fBackend.KeyDown(fWnd, kReturn); }
};

TEST_F(LayerPopupTest, ClosingWithoutAChangeRecordsNothingButRedraws)
{
    std::vector<QuroLayer*> top = TopLevel({"Plain"});
    // Closing writes back only the bits that have a box. Both bits set here have one, so the value
    // comes back unchanged and no step is recorded.
    top[0]->SetQualityFlags(0x002 | 0x004);
    // Building the layers has marked the document as changed, so the mark is cleared to make the
    // check at the end mean something.
    Doc()->SetDirty(false);
    Redraw();
    ASSERT_TRUE(OpenPopup());
    EXPECT_STREQ(fList->Popup()->NameField()->Value(), "Plain");
    fWnd->fSeen.clear();
    ClosePopup();
    EXPECT_EQ(fList->Popup()->Window(), nullptr);
    EXPECT_FALSE(Doc()->IsUndoable());
    EXPECT_FALSE(Doc()->IsDirty());
    EXPECT_TRUE(fWnd->Saw(1001));
}

TEST_F(LayerPopupTest, ChangingVisibleKeysTheCurrentFrame)
{
    std::vector<QuroLayer*> top = TopLevel({"Keyed"});
    top[0]->SetQualityFlags(0x002);
    Doc()->SetCurFrame(24);
    Redraw();
    ASSERT_TRUE(OpenPopup());
    LayerPopup* popup = fList->Popup();
    ASSERT_TRUE(popup->VisibleBox()->Value());
    popup->VisibleBox()->SetValue(false);
    ClosePopup();
    EXPECT_TRUE(top[0]->fVisibility.HasKey(24));
    EXPECT_FALSE(top[0]->fVisibility.GetValue(24));
    // The new key takes effect from frame 24 on; the frame before it must still show the layer.
    EXPECT_TRUE(top[0]->fVisibility.GetValue(23));
    EXPECT_TRUE(Doc()->IsUndoable());
    EXPECT_TRUE(Doc()->IsDirty());
}

TEST_F(LayerPopupTest, QualityBitsOutsideTheBoxesAreLostAtTheFirstClose)
{
    std::vector<QuroLayer*> top = TopLevel({"Bits"});
    // Bit 0x001 has no box, the other two do. On closing, the value is put together from the boxes
    // alone, so 0x409 becomes 0x408. That difference counts as a change and can be undone,
    // although no box was touched.
    top[0]->SetQualityFlags(0x001 | 0x008 | 0x400);
    Redraw();
    ASSERT_TRUE(OpenPopup());
    EXPECT_TRUE(fList->Popup()->QualityBox(2)->Value());
    EXPECT_TRUE(fList->Popup()->QualityBox(3)->Value());
    EXPECT_FALSE(fList->Popup()->QualityBox(0)->Value());
    ClosePopup();
    EXPECT_EQ(top[0]->QualityFlags(), 0x008 | 0x400);
    EXPECT_TRUE(Doc()->IsUndoable());
}

TEST_F(LayerPopupTest, APatchLayersNameCannotBeEdited)
{
    TopLevel({"Base"});
    // A patch gets its name from its target layer, so the popup shows the name but doesn't let it
    // be typed over.
    QuroLayer* patch = Add(nullptr, new PatchLayer(), "Patch");
    Doc()->SetSelLayer(patch);
    Redraw();
    ASSERT_TRUE(OpenPopup());
    EXPECT_FALSE(fList->Popup()->NameField()->IsEnabled());
    ClosePopup();
}

// ---------------------------------------------------------------------------------------------
// Drag and drop
// ---------------------------------------------------------------------------------------------

TEST_F(LayerWndTest, AMoveOfThreePixelsIsAClick)
{
    std::vector<QuroLayer*> top = TopLevel({"A", "B", "C"});
    Doc()->SetSelLayer(top[2]);
    top[0]->SetSecondarySelection(true);
    top[2]->SetSecondarySelection(true);
    Redraw();
    const RV_Point from = NamePoint(top[1]);
    // Three pixels each way is still short of a drag. The press on the unmarked B must then work
    // as a plain click: the order stays and the marks on A and C go.
    Drag(from, RV_Point(from.x + 3, from.y + 3));
    const std::vector<std::string> same = {"C", "B", "A"};
    EXPECT_EQ(Rows(), same);
    EXPECT_FALSE(top[0]->SecondarySelection());
    EXPECT_FALSE(fList->DragArmed());
}

TEST_F(LayerWndTest, DroppingOnAGroupsLowerHalfPutsTheLayerInsideOnlyWhenExpanded)
{
    // With the group open, the lower half of its row means inside it, on top of its children. With
    // the group folded, the same spot means just below the group at the top level.
    struct Row {
        bool expanded;
        std::vector<std::string> rows;
    } rows[] = {{true, {"Group", "Mover", "inner", "Base"}}, {false, {"Group", "Mover", "Base"}}};
    for (const Row& row : rows) {
        std::vector<QuroLayer*> top = TopLevel({"Base"});
        auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "Group"));
        Add(group, new MeshLayer(), "inner");
        group->Expand(row.expanded);
        QuroLayer* mover = Add(nullptr, new MeshLayer(), "Mover");
        // The press selects the row, so that it never counts as the second click of a double click.
        Doc()->SetSelLayer(top[0]);
        // Records a step beforehand, so that the check below shows the move has cleared the undo
        // history.
        Doc()->PrepUndo(mover);
        Redraw();
        const RV_Rect target = fList->LayerRect(group);
        // Four pixels above the row's lower edge, 17 into a row of 21, is well inside the lower
        // half.
        Drag(NamePoint(mover), InWindow(RV_Point(90, target.top + fList->RowHeight() - 4)));
        EXPECT_EQ(Rows(), row.rows) << row.expanded;
        EXPECT_EQ(mover->Parent(), row.expanded ? group : nullptr);
        EXPECT_FALSE(Doc()->IsUndoable());
        EXPECT_TRUE(Doc()->IsDirty());
    }
}

TEST_F(LayerWndTest, MarkedLayersKeepTheirOrderAboveOrBelowTheTarget)
{
    struct Row {
        bool upper;
        std::vector<std::string> rows;
    } rows[] = {{true, {"L3", "L2", "L1", "X", "Y"}}, {false, {"X", "L3", "L2", "L1", "Y"}}};
    for (const Row& row : rows) {
        // The rows start as X, Y, L3, L2, L1 from the top. The three marked layers have to move as
        // a block and keep their order, whichever side of X they land on.
        std::vector<QuroLayer*> top = TopLevel({"L1", "L2", "L3", "Y", "X"});
        for (int i = 0; i < 3; ++i)
            top[i]->SetSecondarySelection(true);
        Doc()->SetSelLayer(top[2]);
        Redraw();
        const RV_Rect r = fList->LayerRect(top[4]);
        // Three pixels inside the row's upper or lower edge, so the drop clearly belongs to one
        // half.
        const int y = row.upper ? r.top + 3 : r.bottom - 3;
        // A press on a marked row keeps the marks.
        Drag(NamePoint(top[1]), InWindow(RV_Point(90, y)));
        EXPECT_EQ(Rows(), row.rows) << row.upper;
    }
}

TEST_F(LayerWndTest, DroppingBelowTheLastRowGoesToTheBottomAndOntoItsOwnChildDoesNothing)
{
    std::vector<QuroLayer*> top = TopLevel({"Bottom", "Top"});
    Doc()->SetSelLayer(top[1]);
    Redraw();
    // Two rows end at 42, so y = 48 lies in the spare space below them, which stands for the
    // bottom of the list.
    Drag(NamePoint(top[1]), InWindow(RV_Point(90, fList->RowHeight() * 2 + 6)));
    const std::vector<std::string> moved = {"Bottom", "Top"};
    EXPECT_EQ(Rows(), moved);

    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "Group"));
    QuroLayer* child = Add(group, new MeshLayer(), "child");
    group->Expand(true);
    Doc()->SetSelLayer(group);
    Redraw();
    // A second press on the selected row this soon is a double click, which opens Layer Settings
    // on release: it is cancelled when it shows.
    fBackend.Post([this] {
        // The posted call closes a window only if it has the focus and shows the Layer Settings.
        // If the press isn't taken as a double click, no key is sent and the drag goes on
        // undisturbed.
        if (RVi_HeadlessWindow* focus = fBackend.FocusWindow())
            if (SettingsOf(focus->Wnd()))
                fBackend.KeyDown(focus->Wnd(), 27);
    });
    Drag(NamePoint(group), NamePoint(child));
    // Moving a group into its own child would cut both off from the document, so the drop must
    // leave the parent and the index as they were.
    EXPECT_EQ(child->Parent(), group);
    EXPECT_EQ(Doc()->LayerID(group), 2);
}

TEST_F(LayerWndTest, AtALaterFrameAnOrderedGroupIsKeyedInsteadOfMoved)
{
    TopLevel({"Base"});
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "Group"));
    QuroLayer* c0 = Add(group, new MeshLayer(), "c0");
    QuroLayer* c1 = Add(group, new MeshLayer(), "c1");
    QuroLayer* c2 = Add(group, new MeshLayer(), "c2");
    group->EnableLayerOrdering(true);
    group->Expand(true);
    ASSERT_TRUE(group->IsLayerOrdered());
    // Any frame after 0 will do: there a drop within an ordered group sets a key for the order
    // instead of moving the layers in the document.
    Doc()->SetCurFrame(10);
    Doc()->SetSelLayer(c0);
    Redraw();
    // c0 (bottom row) onto the upper half of c2 (top row).
    const RV_Rect r = fList->LayerRect(c2);
    Drag(NamePoint(c0), InWindow(RV_Point(90, r.top + 3)));
    // The stored order has to stay the same, because earlier frames still use it.
    EXPECT_EQ(group->Layer(0), c0);
    EXPECT_EQ(group->Layer(1), c1);
    EXPECT_EQ(group->Layer(2), c2);
    ASSERT_TRUE(group->GetLayerOrdering()->HasKey(10));
    // The key lists the children by index from the bottom up, each followed by a bar: c1, c2, then
    // c0, which was dropped above c2. Depth 2, the top of three, is therefore c0 at this frame.
    EXPECT_STREQ(group->GetLayerOrdering()->GetValue(10), "1|2|0|");
    EXPECT_EQ(group->LayerByDepth(2), c0);
}

// ---------------------------------------------------------------------------------------------
// Imports
// ---------------------------------------------------------------------------------------------

TEST_F(LayerWndTest, ADroppedImageBecomesAnImageLayerNamedAfterTheFile)
{
    TopLevel({"Base"});
    const std::string path = Picture("picture.png");
    // The file is dropped on the main layer, not on the palette, so this also covers the way from
    // the window to the palette.
    fMain->OnFileDrop(path.c_str(), RV_Point(0, 0), 0);
    ASSERT_EQ(Doc()->CountLayers(), 2);
    QuroLayer* made = Doc()->SelLayer();
    EXPECT_EQ(made->LayerType(), QuroLayer::LT_IMAGE);
    EXPECT_STREQ(made->Name(), "picture.png");
}

// Files that cannot become a picture, given to File > Import > Image: one alert naming the file,
// and the document as it was (no layer, no change mark).
TEST_F(LayerWndTest, AnImportThatCannotBeReadGivesOneAlertAndChangesNothing)
{
    const std::string whole = Picture("whole.png");
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that half of the file is still a real piece of a picture, so the first case tests
    // a cut file and not one that is nearly empty.
    ASSERT_GT(bytes.size(), 60u);

    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    // Each case makes its own bad file: a PNG cut in half, a file of no bytes, and a folder with
    // and without an image ending. The endings matter because a name alone can make a path look
    // like a picture.
    const Case cases[] = {
        {"truncated.png",
         [&](const std::string& p) {
             std::ofstream(p, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
         }},
        {"empty.png", [](const std::string& p) { std::ofstream(p, std::ios::binary); }},
        {"folder.png", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"pictures", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TopLevel({"Base"});
        // Clears the mark left by building the layers, so that a change made by the failed import
        // would show at the end.
        Doc()->SetDirty(false);
        const std::string path = fFolder.File(c.name);
        c.make(path);
        // The list of alerts goes on growing across the cases; emptying it makes the count of one
        // hold for each case by itself.
        fAlerts.clear();
        AnswerNextAlert(kReturn);
        // The import goes through the window's message, with the path attached, as the menu
        // command does, so the alert and the untouched document are checked for the whole route.
        RV_Message import(kImportImageMsg);
        import.Set("path", path.c_str());
        fWnd->SendMessage(&import);
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, "The selected file cannot be read as an image or a movie."));
        EXPECT_TRUE(AlertSaid(0, c.name));
        EXPECT_EQ(Doc()->CountLayers(), 1);
        EXPECT_STREQ(Doc()->SelLayer()->Name(), "Base");
        EXPECT_FALSE(Doc()->IsDirty());
    }
}

TEST_F(LayerWndTest, AnAudioFileTheLayerCannotUseIsRefusedWithAnAlert)
{
    TopLevel({"Base"});
    const std::string path = fFolder.File("noise.wav");
    // The ending says sound but the content is plain text, so the refusal has to come from reading
    // the file and not from its name.
    std::ofstream(path) << "not a sound";
    AnswerNextAlert(kReturn);
    fLayers->NewAudioLayer(path.c_str());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The selected audio file is not supported."));
    EXPECT_EQ(Doc()->CountLayers(), 1);
}
