/*
 * Checks how layout views are built, measured and placed, using leaves of known preferred size so
 * that the expected numbers can be worked out by hand. AddChild puts a view into the innermost
 * container that PushH or PushV opened and Pop has not yet closed. PreferredSize adds up children,
 * spacing, indents and margins, and DoLayout then sets the shape and places the children by their
 * alignment. Frames are relative to the parent and their right and bottom edges are inclusive, so
 * a width is right - left + 1.
 */
#include "rv_widgets/rv_layoutview.h"

#include "rv_widgets/rv_padview.h"

#include <gtest/gtest.h>

namespace rv_layoutview_test {

namespace {

// A leaf of a fixed preferred size.
RV_View* Leaf(int width, int height)
{
    RV_View* view = new RV_View(3);
    view->SetPreferredSize(width, height);
    return view;
}

bool SameRect(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult FrameIs(RV_View* view, RV_Rect expected)
{
    // A failed check prints the frame that was found, so a wrong position can be told from a wrong
    // size.
    const RV_Rect f = view->Frame();
    if (SameRect(f, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame (" << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom << ")";
}

// The margin counts on both sides, so it adds 16 to each direction and the first child starts at
// 8, 8.
const RV_Point kDialogMargin(8, 8);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Preferred sizes
// ---------------------------------------------------------------------------------------------

TEST(RV_LayoutViewSize, AnEmptyLayoutAnswersTheViewBasesSize)
{
    RV_LayoutView layout(1, 8, kDialogMargin, 3);
    // Without children no margins are added, so the answer is not 16 by 16. Once a preferred size
    // is set, DoLayout takes it as the shape unchanged.
    EXPECT_EQ(layout.PreferredSize(), RV_Point(-1, -1));
    layout.SetPreferredSize(30, 20);
    layout.DoLayout();
    EXPECT_EQ(layout.Shape(), RV_Point(30, 20));
    EXPECT_EQ(layout.MinSize(), RV_Point(1, 1));
}

TEST(RV_LayoutViewSize, MarginsSpacingAndIndentsAddUp)
{
    struct Case {
        const char* name;
        unsigned vertical;
        std::vector<RV_Point> children;
        std::vector<int> indents;
        RV_Point expected;
    };
    // Along the layout the sizes add up with 8 between neighbours and none after the last; across
    // it the largest child counts. An indent counts across: in the column 50 + 16 = 66 beats 40,
    // and in the row 10 + 16 = 26 beats 20.
    const Case cases[] = {
        {"one child, no trailing spacing", 1, {{40, 20}}, {0}, RV_Point(56, 36)},
        {"column of three",
         1,
         {{40, 20}, {60, 10}, {10, 30}},
         {0, 0, 0},
         RV_Point(8 + 60 + 8, 8 + 20 + 8 + 10 + 8 + 30 + 8)},
        {"column with an indent", 1, {{40, 20}, {50, 10}}, {0, 16}, RV_Point(8 + 66 + 8, 8 + 38 + 8)},
        {"row of two", 0, {{40, 20}, {60, 10}}, {0, 0}, RV_Point(8 + 40 + 8 + 60 + 8, 8 + 20 + 8)},
        {"row with an indent", 0, {{40, 20}, {60, 10}}, {0, 16}, RV_Point(124, 8 + 26 + 8)},
    };
    for (const Case& c : cases) {
        RV_LayoutView layout(c.vertical, 8, kDialogMargin, 3);
        for (size_t i = 0; i < c.children.size(); ++i)
            layout.AddChild(Leaf(c.children[i].x, c.children[i].y), ALIGN_LEFT, c.indents[i]);
        EXPECT_EQ(layout.PreferredSize(), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

TEST(RV_LayoutViewLayout, AColumnStacksItsChildrenWithSpacing)
{
    RV_LayoutView layout(1, 8, kDialogMargin, 3);
    RV_View* a = Leaf(100, 20);
    RV_View* b = Leaf(60, 10);
    layout.AddChild(a, ALIGN_LEFT, 0);
    layout.AddChild(b, ALIGN_LEFT, 0);
    layout.DoLayout();
    // A width of 100 starting at 8 ends at 107, because the edge is inclusive. The second child
    // starts at 8 + 20 + 8 = 36.
    EXPECT_TRUE(FrameIs(a, RV_Rect(8, 8, 107, 27)));
    EXPECT_TRUE(FrameIs(b, RV_Rect(8, 36, 67, 45)));
    // The shape is 8 + 100 + 8 = 116 by 8 + 20 + 8 + 10 + 8 = 54, the same sum as the preferred
    // size.
    EXPECT_EQ(layout.Shape(), RV_Point(116, 54));
}

// The second child's frame for each alignment, across a column (60 wide beside 100) and across a
// row (10 high beside 30).
TEST(RV_LayoutViewLayout, AlignmentAcrossTheLayout)
{
    struct Case {
        const char* name;
        int vertical;
        RV_Point first;
        unsigned firstAlignment;
        RV_Point second;
        unsigned alignment;
        RV_Rect expected;
    };
    // Only the position across the layout changes with the alignment. In the column the room is
    // 100: centred gives 8 + (100 - 60) / 2 = 28, right gives 8 + 100 - 60 = 48, and fill widens
    // the child to 100. In the row the second child starts at 8 + 40 + 8 = 56 and the room is 30
    // high: centred gives 8 + (30 - 10) / 2 = 18 and bottom 8 + 30 - 10 = 28.
    const Case cases[] = {
        {"column, left", 1, {100, 20}, ALIGN_LEFT, {60, 10}, ALIGN_LEFT, RV_Rect(8, 36, 67, 45)},
        {"column, centre", 1, {100, 20}, ALIGN_LEFT, {60, 10}, ALIGN_CENTER, RV_Rect(28, 36, 87, 45)},
        {"column, right", 1, {100, 20}, ALIGN_LEFT, {60, 10}, ALIGN_RIGHT, RV_Rect(48, 36, 107, 45)},
        {"column, fill", 1, {100, 20}, ALIGN_LEFT, {60, 10}, ALIGN_FILL, RV_Rect(8, 36, 107, 45)},
        {"row, top", 0, {40, 30}, ALIGN_TOP, {20, 10}, ALIGN_TOP, RV_Rect(56, 8, 75, 17)},
        {"row, centre", 0, {40, 30}, ALIGN_TOP, {20, 10}, ALIGN_CENTER, RV_Rect(56, 18, 75, 27)},
        {"row, bottom", 0, {40, 30}, ALIGN_TOP, {20, 10}, ALIGN_BOTTOM, RV_Rect(56, 28, 75, 37)},
        {"row, fill", 0, {40, 30}, ALIGN_TOP, {20, 10}, ALIGN_FILL, RV_Rect(56, 8, 75, 37)},
    };
    for (const Case& c : cases) {
        RV_LayoutView layout(c.vertical, 8, kDialogMargin, 3);
        layout.AddChild(Leaf(c.first.x, c.first.y), c.firstAlignment, 0);
        RV_View* child = Leaf(c.second.x, c.second.y);
        layout.AddChild(child, c.alignment, 0);
        layout.DoLayout();
        EXPECT_TRUE(FrameIs(child, c.expected)) << c.name;
    }
}

TEST(RV_LayoutViewLayout, AFilledIndentedChildKeepsItsIndent)
{
    RV_LayoutView layout(1, 8, kDialogMargin, 3);
    layout.AddChild(Leaf(200, 20), ALIGN_LEFT, 0);
    RV_View* child = Leaf(50, 10);
    layout.AddChild(child, ALIGN_FILL, 16);
    layout.DoLayout();
    // The room is 200, and the indent is taken out of the filled width: 200 - 16 = 184. The child
    // starts at 24 and ends at 207, level with the right edge of the wide leaf.
    EXPECT_EQ(child->Shape().x, 184);
    EXPECT_EQ(child->Frame().left, 8 + 16);
}

TEST(RV_LayoutViewLayout, ACentredChildAsWideAsTheRoomStays)
{
    RV_LayoutView layout(1, 8, kDialogMargin, 3);
    RV_View* wide = Leaf(100, 20);
    RV_View* indented = Leaf(100, 10);
    layout.AddChild(wide, ALIGN_CENTER, 0);
    layout.AddChild(indented, ALIGN_CENTER, 0);
    layout.DoLayout();
    // Both children fill the room of 100 exactly, so there is no spare width to halve and they
    // stay at the margin.
    EXPECT_EQ(wide->Frame().left, 8);
    EXPECT_EQ(indented->Frame().left, 8);

    RV_LayoutView second(1, 8, kDialogMargin, 3);
    RV_View* plain = Leaf(80, 20);
    RV_View* shifted = Leaf(100, 10);
    second.AddChild(plain, ALIGN_LEFT, 0);
    second.AddChild(shifted, ALIGN_CENTER, 16);  // room 116: narrower, so centred without indent
    second.DoLayout();
    // This comes to 16: the indent makes the room wider but is not added to the position of a
    // centred child.
    EXPECT_EQ(shifted->Frame().left, (116 - 100) / 2 + 8);
}

TEST(RV_LayoutViewLayout, AReLayoutAlignsAcrossThePresentWidth)
{
    RV_LayoutView layout(1, 8, kDialogMargin, 3);
    RV_View* exact = Leaf(103, 10);
    RV_View* filled = Leaf(40, 10);
    RV_View* centred = Leaf(41, 10);
    layout.AddChild(exact, ALIGN_CENTER, 0);
    layout.AddChild(filled, ALIGN_FILL, 4);
    layout.AddChild(centred, ALIGN_CENTER, 0);
    // The widest child needs 103, so this first pass makes the layout 103 + 16 = 119 wide.
    layout.DoLayout();
    const int exactLeft = exact->Frame().left;
    const int filledTop = filled->Frame().top;
    // One more than the first width. DoReLayout takes the room from the present shape less one,
    // while DoLayout takes it from the children, so both passes arrive at 103 here.
    layout.SetShapeEventless(120, layout.Shape().y);
    layout.DoReLayout();
    // Room 119 - 16 = 103: a 103-wide child is not moved, a filled one becomes 103 - 4.
    EXPECT_EQ(exact->Frame().left, exactLeft);
    EXPECT_EQ(filled->Shape().x, 99);
    EXPECT_EQ(filled->Frame().top, filledTop);  // nothing moves along the column
    // The spare width is 103 - 41 = 62, and half of it plus the margin puts the child at 39.
    EXPECT_EQ(centred->Frame().left, (103 - 41) / 2 + 8);
}

TEST(RV_LayoutViewLayout, AFilledNestedRowReAlignsItsChildren)
{
    RV_LayoutView root(1, 8, kDialogMargin, 3);
    root.AddChild(Leaf(200, 20), ALIGN_LEFT, 0);
    // By itself the row would be 60 wide, the width of its only child; ALIGN_FILL stretches it to
    // the root's room of 200.
    root.PushH(ALIGN_FILL, 8, RV_Point(0, 0), 3);
    RV_View* button = Leaf(60, 20);
    root.AddChild(button, ALIGN_CENTER, 0);
    root.Pop();
    root.DoLayout();
    RV_View* row = root.GetChild(1);
    EXPECT_EQ(row->Shape().x, 200);
    // The row was stretched and re-laid out: its child is centred across its height only, and
    // keeps its place along the row.
    EXPECT_EQ(button->Frame().left, 0);
    // Stretching the row does not enlarge the root: the width is still 8 + 200 + 8 = 216, set by
    // the wide leaf.
    EXPECT_EQ(root.Shape(), RV_Point(216, 8 + 20 + 8 + 20 + 8));
}

// ---------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------

TEST(RV_LayoutViewBuild, AddChildLandsInTheInnermostOpenContainer)
{
    RV_LayoutView root(1, 8, kDialogMargin, 3);
    RV_View* first = Leaf(10, 10);
    root.AddChild(first, ALIGN_LEFT, 0);
    root.PushH(ALIGN_RIGHT, 4, RV_Point(2, 2), 3);
    // Taken while the row is open, since after its Pop the same call answers the root again.
    RV_LayoutView* row = root.Innermost();
    ASSERT_NE(row, &root);
    EXPECT_EQ(row->Alignment(), ALIGN_RIGHT);
    EXPECT_FALSE(row->IsVertical());
    EXPECT_EQ(row->Spacing(), 4);
    // The row is still open, so this column becomes the row's child and not the root's.
    root.PushV2(ALIGN_LEFT, -1);
    RV_LayoutView* column = root.Innermost();
    RV_View* deep = Leaf(5, 5);
    // The call is made on the root but lands in the column two levels down. Alignment and indent
    // are kept with the child, where they are read back below.
    root.AddChild(deep, ALIGN_CENTER, 3);
    // Each push needs its own Pop: the first closes the column and the second the row. With one
    // missing, the last leaf would go into the row.
    root.Pop();
    root.Pop();
    RV_View* last = Leaf(10, 10);
    root.AddChild(last, ALIGN_LEFT, 0);
    EXPECT_EQ(root.Innermost(), &root);
    EXPECT_EQ(root.Pop(), &root);  // nothing open: nothing happens

    ASSERT_EQ(root.CountChildren(), 3);
    EXPECT_EQ(root.GetChild(1), row);
    EXPECT_EQ(row->CountChildren(), 1);
    EXPECT_EQ(row->GetChild(0), column);
    EXPECT_EQ(column->GetChild(0), deep);
    EXPECT_EQ(deep->Alignment(), ALIGN_CENTER);
    EXPECT_EQ(deep->Indent(), 3);
    EXPECT_EQ(root.GetChild(2), last);
}

TEST(RV_LayoutViewBuild, ShortPushesTakeTheRootsSpacing)
{
    struct Case {
        const char* name;
        int spacing;
        int expected;
    };
    // Only a negative spacing falls back to the root's 6; zero is a real value and leaves no gap.
    for (const Case& c :
         {Case{"negative means the root's", -1, 6}, Case{"zero", 0, 0}, Case{"given", 3, 3}}) {
        RV_LayoutView root(1, 6, kDialogMargin, 3);
        root.PushV2(ALIGN_LEFT, c.spacing);
        RV_LayoutView* nested = root.Innermost();
        EXPECT_TRUE(nested->IsVertical()) << c.name;
        EXPECT_EQ(nested->Spacing(), c.expected) << c.name;
        // The short pushes give no margin, so a nested container does not add the root's 8 a
        // second time.
        EXPECT_EQ(nested->Margin(), RV_Point(0, 0)) << c.name;
        EXPECT_EQ(nested->Flags(), 3u) << c.name;
        // The column must be closed first, or the row below would be nested in it.
        root.Pop();
        root.PushH2(ALIGN_LEFT, c.spacing);
        EXPECT_FALSE(root.Innermost()->IsVertical()) << c.name;
        root.Pop();
    }
}

TEST(RV_LayoutViewBuild, PaddingRunsAlongTheInnermostContainer)
{
    RV_LayoutView root(1, 8, kDialogMargin, 3);
    root.AddPadding(12);
    root.PushH(ALIGN_LEFT, 8, RV_Point(0, 0), 3);
    root.AddPadding(12);
    RV_LayoutView* row = root.Innermost();
    root.Pop();
    // The same call gives 1 by 12 in the column and 12 by 1 in the row: the gap runs along the
    // container, and the 1 across hardly affects its size.
    EXPECT_EQ(root.GetChild(0)->PreferredSize(), RV_Point(1, 12));
    EXPECT_EQ(row->GetChild(0)->PreferredSize(), RV_Point(12, 1));
    EXPECT_EQ(row->GetChild(0)->Alignment(), ALIGN_LEFT);
}

TEST(RV_LayoutViewBuild, IndentShiftsOnlyTheChildrenAddedMeanwhile)
{
    RV_LayoutView root(1, 8, kDialogMargin, 3);
    RV_View* before = Leaf(10, 10);
    root.AddChild(before, ALIGN_LEFT, 0);
    // The indent applies to children added from here until the matching Unindent. The leaf already
    // added keeps its place, and the two calls need the same amount to get back to zero.
    root.Indent(DEFAULT_INDENT);
    RV_View* a = Leaf(10, 10);
    RV_View* b = Leaf(10, 10);
    root.AddChild(a, ALIGN_LEFT, 0);
    root.AddChild(b, ALIGN_LEFT, 0);
    root.Unindent(DEFAULT_INDENT);
    RV_View* after = Leaf(10, 10);
    root.AddChild(after, ALIGN_LEFT, 0);
    root.DoLayout();
    EXPECT_EQ(before->Frame().left, 8);
    EXPECT_EQ(a->Frame().left, 8 + 16);
    EXPECT_EQ(b->Frame().left, 8 + 16);
    EXPECT_EQ(after->Frame().left, 8);
}

TEST(RV_LayoutViewBuild, AViewAddedDirectlyIsCentred)
{
    RV_LayoutView root(1, 8, kDialogMargin, 3);
    root.AddChild(Leaf(100, 10), ALIGN_LEFT, 0);
    RV_View* plain = Leaf(20, 10);
    root.AddChild(plain);  // the view base's AddChild: alignment 1, indent 0
    root.DoLayout();
    // The spare width is 100 - 20 = 80; half of it is 40, and the margin is added to that.
    EXPECT_EQ(plain->Frame().left, 40 + 8);
}

TEST(RV_LayoutViewBuild, ATypicalDialogEndsWithRightAlignedButtons)
{
    RV_LayoutView dialog(1, DEFAULT_PADDING, RV_Point(DEFAULT_PADDING, DEFAULT_PADDING), 3);
    dialog.AddChild(Leaf(240, 20), ALIGN_LEFT, 0);
    // The row is as wide as its buttons need, 64 + 8 + 64 = 136, and is pushed to the right end of
    // the room of 240.
    dialog.PushH(ALIGN_RIGHT, DEFAULT_PADDING, RV_Point(0, 0), 3);
    RV_View* ok = Leaf(64, 20);
    RV_View* cancel = Leaf(64, 20);
    dialog.AddChild(ok, ALIGN_CENTER, 0);
    dialog.AddChild(cancel, ALIGN_CENTER, 0);
    dialog.Pop();
    dialog.DoLayout();
    RV_View* row = dialog.GetChild(1);
    EXPECT_EQ(row->Frame().right, 8 + 240 - 1);
    EXPECT_EQ(row->Shape(), RV_Point(136, 20));
    // This frame is relative to the row, not the dialog: 64 + 8 = 72, and 64 more pixels end at
    // 135.
    EXPECT_TRUE(FrameIs(cancel, RV_Rect(72, 0, 135, 19)));
    EXPECT_EQ(dialog.Shape(), RV_Point(256, 8 + 20 + 8 + 20 + 8));
}

}  // namespace rv_layoutview_test
