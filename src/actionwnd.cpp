/*
 * Lets the user create, insert, rename, delete and activate the actions of the document's selected
 * layer, which the code calls poses. Buttons, the context menu and the list send message codes
 * that meet in ActionWnd::HandleMessage, which runs one command for each. A command changes the
 * layer and then has the list and buttons rebuilt from it, so the list is a copy that never writes
 * back. Row 0 stands for the Mainline and pose i sits in row i + 1; selection, shortcuts and
 * button states depend on that offset.
 */
#include "src/actionwnd.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_screen.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_scrollingview.h"
#include "src/newactiondlog.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/timelinewnd.h"

#include <algorithm>
#include <string>

namespace {

const char* ActionwndText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// Used as the label of row 0, to work out the window's width and in the button rules, so the three
// stay in step.
constexpr const char* kMainline = "/Windows/Actions/Mainline=--- Mainline ---";

// What one button needs: the resource name of its picture, its tip and the message code it sends.
struct ButtonSpec {
    const char* image;
    const char* tip;
    int code;
};

// The order matters: UpdateButtons and PopOptions reach the buttons by index, 0 for new, 1 for
// reference, 2 for copy and 3 for delete.
const ButtonSpec kButtons[ActionLayer::kButtonCount] = {
    {"action_new", "/Windows/Actions/NewAction=New Action", kNewActionMsg},
    {"action_insert_ref", "/Windows/Actions/InsertReference=Insert Reference", kInsertActionReferenceMsg},
    {"action_insert_copy", "/Windows/Actions/InsertCopy=Insert Copy", kInsertActionCopyMsg},
    {"action_del", "/Windows/Actions/DeleteAction=Delete Action", kDeleteActionMsg},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ActionList
// ---------------------------------------------------------------------------------------------

ActionList::ActionList(int width, int height)
    : RV_BaseWidget(false, 15),
      fShortcuts{},
      fDoc(nullptr),
      fSel(-1),
      fScroll(0),
      fActivatePending(false),
      fScrollBar(nullptr)
{
    // The scroll bar pointer is still null here, and OnResize returns early on that, so a resize
    // during construction does no harm.
    SetShape(width, height);
    fActiveIcon = RV_App::gApp ? RV_App::gApp->ResourceImage("active_action") : nullptr;
    fScrollBar = new RV_ScrollBar(height, true, RV_ScrollingView::kVerticalCode, 14);
    fScrollBar->SetLocation(width - RV_ScrollBar::WidgetHeight(), 0);
    // A page is the list's height less one line, so one row of the old page stays in view; the
    // lower limit of 1 covers a list shorter than a line.
    fScrollBar->SetStepSize(LineHeight(), std::max(height - LineHeight(), 1));
    fScrollBar->Enable(false);
    AddChild(fScrollBar);
}

int ActionList::LineHeight() const
{
    RV_Font* font = RV_App::gRegularFont;
    return font ? font->LineToLineHeight() : 14;
}

// The 8 makes up for the 4 pixel margins above and below the rows. With 20 rows of 14 pixels in a
// list 200 high, the limit is 280 - 200 + 8 = 88.
int ActionList::MaxScroll() const
{
    return std::max(0, LineHeight() * CountItems() - Shape().y + 8);
}

// Keeps the offset and the bar's value the same. It does not redraw; the callers do that.
void ActionList::SetScroll(int offset)
{
    fScroll = std::clamp(offset, 0, MaxScroll());
    fScrollBar->SetValue(fScroll);
}

QuroLayer* ActionList::SelectedLayer() const
{
    return fDoc ? fDoc->SelLayer() : nullptr;
}

// Finds the row of the action being edited, which need not be the selected row. No layer or an
// empty pose name means the Mainline, row 0; -1 means that the pose is not in the list.
int ActionList::ActiveRow() const
{
    QuroLayer* layer = SelectedLayer();
    if (!layer || !*layer->CurrentPose())
        return 0;
    // Starts at 1 so that an action bearing the Mainline row's own label is not taken for that
    // row.
    for (int i = 1; i < CountItems(); ++i) {
        if (fItems[i] == layer->CurrentPose())
            return i;
    }
    return -1;
}

// Leaves the scroll offset alone; SetSelItem limits it again after the list has been refilled.
void ActionList::EmptyList()
{
    fItems.clear();
    std::fill(std::begin(fShortcuts), std::end(fShortcuts), 0);
    fSel = -1;
}

void ActionList::AddItem(const char* label, bool redraw)
{
    fItems.emplace_back(label ? label : "");
    const int max = LineHeight() * CountItems() - Shape().y + 8;
    fScrollBar->SetRange(0, std::max(max, 0));
    fScrollBar->Enable(max >= 0);
    // The first item added to an empty list becomes the selection, so a filled list has a selected
    // row.
    if (fSel < 0)
        fSel = CountItems() - 1;
    if (redraw)
        Redraw(true);
}

// Rebuilds the rows from the selected layer and moves the selection to the action being edited, so
// a different row chosen by the user is given up. Without a document or layer the list stays empty
// and the selection is -1.
void ActionList::UpdateList()
{
    EmptyList();
    QuroLayer* layer = SelectedLayer();
    if (!fDoc || !layer) {
        Redraw(true);
        return;
    }
    AddItem(ActionwndText(kMainline), true);
    for (int i = 0; i < layer->CountPoses(); ++i) {
        AddItem(layer->PoseName(i), false);
        // Poses past the first kShortcuts are listed without a key, since the table has no place
        // for them.
        if (i < kShortcuts)
            fShortcuts[i + 1] = layer->PoseKey(i);
    }
    if (!*layer->CurrentPose())
        SetSelItem(0);
    else
        SetSelItem(layer->CurrentPose());
}

void ActionList::RemoveItem(int index)
{
    if (index < 0 || index >= CountItems())
        return;
    fItems.erase(fItems.begin() + index);
    for (int r = std::max(index, 1); r < kShortcuts; ++r)
        fShortcuts[r] = fShortcuts[r + 1];
    fShortcuts[kShortcuts] = 0;
    // Keeps the same item selected when a row above it goes: with row 5 selected, removing row 2
    // makes it row 4.
    if (index < fSel)
        --fSel;
    // When the last row was selected and removed, the new last row takes over; an emptied list
    // gives -1.
    if (fSel >= CountItems())
        fSel = CountItems() - 1;
    Redraw(true);
}

// Changes the displayed text only; the layer's pose keeps its name.
void ActionList::SetItemLabel(int index, const char* label)
{
    if (index < 0 || index >= CountItems())
        return;
    fItems[index] = label ? label : "";
    Redraw(true);
}

// Limits the index to the existing rows and scrolls only when the row's top lies outside the inner
// area. With rows of 14 pixels in a list 100 high, selecting row 10 from offset 0 gives 14 × 11 -
// 92 = 62, which puts the row's last pixel on the area's last line.
void ActionList::SetSelItem(int index)
{
    if (CountItems() == 0) {
        fSel = -1;
        Redraw(true);
        return;
    }
    fSel = std::clamp(index, 0, CountItems() - 1);
    const int h = LineHeight();
    RV_Rect inner = Bounds();
    inner.InsetBy(4, 4);
    const int rowTop = inner.top + h * fSel - fScroll;
    int offset = fScroll;
    if (rowTop > inner.bottom)
        offset = h * (fSel + 1) - inner.Height();
    else if (rowTop < inner.top)
        offset = h * fSel;
    SetScroll(offset);
    Redraw(true);
}

// Selects the first row with this label, reading null as the empty text. Without a match the
// selection stays as it was.
void ActionList::SetSelItem(const char* label)
{
    for (int i = 0; i < CountItems(); ++i) {
        if (fItems[i] == (label ? label : "")) {
            SetSelItem(i);
            return;
        }
    }
}

// Null when nothing is selected. The text belongs to the list, so a caller that needs it after the
// list is rebuilt has to copy it first.
const char* ActionList::SelItemLabel() const
{
    return fSel >= 0 && fSel < CountItems() ? static_cast<const char*>(fItems[fSel]) : nullptr;
}

// Gives 0 for the Mainline, for rows beyond the shortcut table and for actions without a key.
int ActionList::SelItemShortcut() const
{
    return fSel >= 1 && fSel <= kShortcuts ? fShortcuts[fSel] : 0;
}

const char* ActionList::GetItem(int index) const
{
    return index >= 0 && index < CountItems() ? static_cast<const char*>(fItems[index]) : nullptr;
}

void ActionList::RedrawMe(RV_Graphics* g)
{
    RV_Rect A = Bounds();
    A.right -= RV_ScrollBar::WidgetHeight();
    g->SetSmoothing(true);
    // Drawing is held to the part left of the scroll bar, and further down to the inside of the
    // frame; the rows loop relies on the second clip to cut off rows that are scrolled out.
    g->SetClipRect(A);
    RV_Rect fill = A;
    fill.InsetBy(1, 0);
    g->SetColor(RV_ColorOps::TextBackground);
    g->FillRoundedRect(fill, BigCornerRadius());
    g->SetColor(RV_ColorOps::WidgetShadow);
    g->FrameRoundedRect(fill, BigCornerRadius());
    if (IsEnabled()) {
        RV_Rect outline = A;
        outline.InsetBy(0, 1);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(outline, BigCornerRadius());
    }
    RV_Rect clip = A;
    clip.InsetBy(2, 2);
    g->SetClipRect(clip);
    RV_Rect inner = A;
    inner.InsetBy(4, 4);
    const int h = LineHeight();
    const int active = ActiveRow();
    const int iconWidth = fActiveIcon ? fActiveIcon->width : 0;
    for (int r = 0; r < CountItems(); ++r) {
        const int top = inner.top + h * r - fScroll;
        RV_Font* font = RV_App::gRegularFont;
        int indent = 0;
        // The active row is bold and makes room for its icon, while the selected row gets the
        // filled bar; one row can be both. The Mainline is italic only while an action is being
        // edited.
        if (r == active) {
            font = RV_App::gBoldFont;
            indent = iconWidth + 4;
        } else if (r == 0 && RV_App::gItalicFont) {
            font = RV_App::gItalicFont;
        }
        rgb_color colour = IsEnabled() ? RV_ColorOps::Text : RV_ColorOps::DisabledText;
        // A disabled list shows no selection bar, though fSel keeps its value.
        if (r == fSel && IsEnabled()) {
            const RV_Rect row(inner.left, top, inner.right, top + h - 1);
            g->SetColor(RV_ColorOps::Selection);
            g->FillRoundedRect(row, TinyCornerRadius());
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRoundedRect(row, TinyCornerRadius());
            colour = RV_ColorOps::SelectedText;
        }
        g->SetFont(font);
        g->SetColor(colour);
        const float baseline = static_cast<float>(top + h / 2 + (font ? font->FontHeight() / 2 : 0));
        g->MoveTo(static_cast<float>(inner.left + indent + 2), baseline);
        g->DrawString(fItems[r], 2, 0);
        if (r >= 1 && r <= kShortcuts && fShortcuts[r]) {
            // The stored key code becomes a one-letter string. It starts one "W" width from the
            // right edge, so that the letters of different rows line up.
            const char letter[2] = {static_cast<char>(fShortcuts[r]), 0};
            g->MoveTo(static_cast<float>(inner.right - g->StringWidth("W")), baseline);
            g->DrawString(letter, 2, 0);
        }
        if (r == active && fActiveIcon)
            g->BlitAlpha(fActiveIcon, static_cast<float>(inner.left + 2),
                         static_cast<float>(top + h / 2 - fActiveIcon->height / 2), false);
    }
    g->ClearClipRect();
    g->SetSmoothing(false);
}

void ActionList::OnMouseDown(RV_Point where, unsigned int button, unsigned int, RV_Message*)
{
    RV_Rect area = Bounds();
    area.right -= RV_ScrollBar::WidgetHeight();
    if (!IsEnabled() || !area.Contains(where))
        return;
    RV_Rect inner = Bounds();
    inner.InsetBy(4, 4);
    const int h = LineHeight();
    int hit = -1;
    // Takes the first row whose last pixel is not above the pointer. With rows of 14 pixels and no
    // scrolling, row 0 ends at 17 and row 1 at 31, so y = 20 hits row 1. A click below the last
    // row hits nothing.
    for (int r = 0; r < CountItems(); ++r) {
        const int top = inner.top + h * r - fScroll;
        if (top + h - 1 >= where.y) {
            hit = r;
            break;
        }
    }
    if (hit < 0)
        return;
    // A second press on the selected row within half a second counts as a double click. It is only
    // noted here, and OnMouseUp sends the message once the button is released.
    if (hit == fSel && fWatch.IsRunning() && fWatch.ElapsedTime() < 0.5f) {
        fActivatePending = true;
        return;
    }
    fWatch.Start();
    // The selection is set before the messages go out, because the button and menu code read it.
    SetSelItem(hit);
    SendMessage(kUpdateActionButtonsMsg);
    if (button == 2)
        SendMessage(kActionContextMenuMsg);
}

void ActionList::OnMouseUp(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    if (fActivatePending) {
        fActivatePending = false;
        SendMessage(kMakeActionActiveMsg);
    }
}

void ActionList::OnMouseWheel(float distance, RV_Point, unsigned int, RV_Message*)
{
    const int h = LineHeight();
    // Two rows a notch, whatever the size of the distance; only its sign counts. SetScroll stops
    // the movement at both ends.
    SetScroll(fScroll + (distance > 0 ? -2 * h : distance < 0 ? 2 * h : 0));
    Redraw(true);
}

void ActionList::OnResize(RV_Point oldSize, RV_Point newSize)
{
    RV_BaseWidget::OnResize(oldSize, newSize);
    if (!fScrollBar)
        return;
    const int h = LineHeight();
    fScrollBar->SetStepSize(h, std::max(newSize.y - h, 1));
}

void ActionList::HandleMessage(RV_Message* message)
{
    if (message->what == RV_ScrollingView::kVerticalCode) {
        // The bar has already changed its own value, so the offset is read from it and not sent
        // back through SetScroll.
        fScroll = fScrollBar->Value();
        Redraw(true);
        return;
    }
    RV_BaseWidget::HandleMessage(message);
}

// ---------------------------------------------------------------------------------------------
// ActionLayer
// ---------------------------------------------------------------------------------------------

ActionLayer::ActionLayer() : RV_Layer(15), fButtons{}
{
    // Places the buttons from left to right with a small gap. Each position comes from the frame
    // of the button before, so pictures of different widths fit.
    int x = 0;
    for (int i = 0; i < kButtonCount; ++i) {
        const RV_image* image = RV_App::gApp ? RV_App::gApp->ResourceImage(kButtons[i].image) : nullptr;
        fButtons[i] = new RV_Button(image, ActionwndText(kButtons[i].tip), false, kButtons[i].code, false, 3);
        fButtons[i]->SetLocation(x, 0);
        AddChild(fButtons[i]);
        x = fButtons[i]->Frame().right + 2;
    }
    const RV_Rect first = fButtons[0]->Frame();
    // The list takes the space under the buttons. The minimum of 32 serves a layer that has no
    // real size yet; OnCreate sets the final one.
    fList = new ActionList(Shape().x, std::max(Shape().y - first.Height(), 32));
    fList->SetLocation(0, first.bottom + 1);
    AddChild(fList);
}

void ActionLayer::InitBackground()
{
    if (RV_Graphics* g = LayerGraphics())
        g->Clear(RV_ColorOps::TabBackground);
    RV_Layer::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// ActionWnd
// ---------------------------------------------------------------------------------------------

ActionWnd::ActionWnd(RV_Wnd* owner, QuroDoc* doc)
    : RV_Wnd(ActionwndText("/Windows/Actions/Title=Actions"), RV_Rect(32, 32, 287, 159), true, 5, owner),
      fDoc(nullptr),
      fLayer(nullptr),
      fMenu(nullptr),
      fMainlineFrame(0)
{
    // The default place and size come first, so that a stored location and shape can replace them.
    ArrangeMe();
    RestoreLocation("ActionWnd");
    RestoreShape("ActionWnd");
    Show();
    SetDoc(doc);
    // Menu entries carry the same codes as the buttons, and with this window as handler both
    // arrive in HandleMessage.
    fMenu = new RV_Menu("Action Options");
    fMenu->AddItem(ActionwndText("/Windows/Actions/MakeActive=Make Active"), ' ', kMakeActionActiveMsg, 0);
    fMenu->AddItem(ActionwndText("/Windows/Actions/InsertReference=Insert Reference"), ' ',
                   kInsertActionReferenceMsg, 0);
    fMenu->AddItem(ActionwndText("/Windows/Actions/InsertCopy=Insert Copy"), ' ', kInsertActionCopyMsg, 0);
    fMenu->AddItem(ActionwndText("/Windows/Actions/Rename=Rename..."), ' ', kRenameActionMsg, 0);
    fMenu->AddItem(ActionwndText("/Windows/Actions/Delete=Delete"), ' ', kDeleteActionMsg, 0);
    fMenu->SetHandler(this);
}

ActionWnd::~ActionWnd()
{
    // The menu is the window's own to delete; the layer was handed over with AddLayer.
    delete fMenu;
}

void ActionWnd::ArrangeMe()
{
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    // Wide enough for the title beside the window manager's buttons and for the mainline row
    // with its arrow and the scroll bar.
    const int row = RV_App::gBoldFont ? RV_App::gBoldFont->StringWidth(ActionwndText(kMainline)) + 56 : 0;
    // A bold Mainline label 160 pixels wide gives 160 + 56 = 216; one of 100 pixels would give
    // 156, so the minimum of 200 applies.
    SetShape(std::max(200, row), 256);
    // Measured from the lower right corner: a screen ending at (1919, 1079) puts the window at
    // (1551, 791).
    SetLocation(screen.right - 368, screen.bottom - 288);
}

void ActionWnd::OnCreate()
{
    // fLayer is null until this has run, which is why SetDoc, List and GetMinMaxSize test it.
    fLayer = new ActionLayer();
    fLayer->DoLayout();
    const RV_Point size(Bounds().Width(), Bounds().Height());
    fLayer->SetShape(size.x, size.y);
    const int buttonHeight = fLayer->Button(0)->Shape().y;
    // The list gets what the button row leaves over, and at least one pixel in a very low window.
    fLayer->List()->SetShape(size.x, std::max(size.y - buttonHeight, 1));
    fLayer->List()->SetDoc(fDoc);
    AddLayer(fLayer);
}

void ActionWnd::GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize)
{
    // Just wide enough to keep the last button in view; 128 serves until the buttons exist.
    if (minSize)
        minSize->Set(fLayer ? fLayer->Button(ActionLayer::kButtonCount - 1)->Frame().right + 2 : 128, 200);
    if (maxSize)
        maxSize->Set(8192, 8192);
}

void ActionWnd::OnClose()
{
    Hide();
    // The owner hears of the closing while this window is still whole, so the base class's closing
    // work comes last.
    if (QuroWnd* wnd = dynamic_cast<QuroWnd*>(Owner()))
        wnd->FloaterClosed(this);
    RV_Wnd::OnClose();
}

ActionList* ActionWnd::List() const
{
    return fLayer ? fLayer->List() : nullptr;
}

// Stores the pointer and refills the list at once. The pointer is used by every later command, so
// it has to be replaced, by null if need be, before the document is destroyed.
void ActionWnd::SetDoc(QuroDoc* doc)
{
    fDoc = doc;
    if (!fLayer)
        return;
    fLayer->List()->SetDoc(doc);
    fLayer->List()->UpdateList();
    if (doc) {
        SendMessage(kUpdateActionButtonsMsg);
    } else {
        for (int i = 0; i < ActionLayer::kButtonCount; ++i)
            fLayer->Button(i)->Enable(false);
    }
}

// A non-null result also proves that fDoc is set; the commands test just the layer and then use
// the document freely.
QuroLayer* ActionWnd::SelectedLayer() const
{
    return fDoc ? fDoc->SelLayer() : nullptr;
}

bool ActionWnd::ActionSelected() const
{
    ActionList* list = List();
    // False both for the Mainline in row 0 and for no selection, which is -1.
    return list && list->SelItem() > 0;
}

// Hands the code straight to the base class, past this window's own switch. A code the switch
// handles, such as kRedrawPalettesMsg, must go through SendMessage instead to refresh this list.
void ActionWnd::Announce(int code)
{
    RV_Message message(code);
    RV_Wnd::HandleMessage(&message);
}

void ActionWnd::TellOwner()
{
    if (Owner())
        Owner()->SendMessage(kRedrawPalettesMsg);
}

void ActionWnd::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case kRedrawPalettesMsg:
            // The list goes first, because rebuilding it can move the selection that the button
            // states depend on.
            if (ActionList* list = List())
                list->UpdateList();
            UpdateButtons();
            return;
        case kNewActionMsg:
            NewAction();
            return;
        case kInsertActionReferenceMsg:
        case kInsertActionCopyMsg:
            Insert(message->what == kInsertActionReferenceMsg);
            return;
        case kDeleteActionMsg:
            DeleteAction();
            return;
        case kMakeActionActiveMsg:
            MakeActive();
            return;
        case kUpdateActionButtonsMsg:
            UpdateButtons();
            return;
        case kActionContextMenuMsg:
            PopOptions();
            return;
        case kRenameActionMsg:
            Rename();
            return;
        default:
            RV_Wnd::HandleMessage(message);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void ActionWnd::NewAction()
{
    QuroLayer* L = SelectedLayer();
    if (!L || L->CountPoses() >= kMaxActions)
        return;
    // Only a suggestion that the dialog may change: a layer with two actions is offered "Action
    // 3".
    RV_String name = (std::string(ActionwndText("/Windows/Actions/Action=Action")) + " " +
                      std::to_string(L->CountPoses() + 1))
                         .c_str();
    int shortcut = 0;
    // The dialog writes into the two locals through their pointers. Any result but OK leaves the
    // document untouched.
    if ((new NewActionDlog(&name, &shortcut, this))->DoModal() != MSG_OK)
        return;
    // Left from the Mainline, the Mainline row leads back to this frame.
    if (!L->CurrentPose() || !L->CurrentPose()[0])
        fMainlineFrame = fDoc->CurFrame();
    // The undo state is taken before the layer changes; done after ActivatePose it would already
    // hold the new action.
    fDoc->SetDirty();
    fDoc->PrepUndo(L);
    L->ActivatePose(name, true);
    // The key is stored by index, so the index is looked up by name after the pose has been
    // activated. The limit matches the rows for which the list can show a key.
    const int id = L->GetPoseID(name);
    if (id >= 0 && id < ActionList::kShortcuts)
        L->SetPoseKey(id, shortcut);
    fDoc->SetCurFrame(1);
    // The frame field, the tools that depend on frame 0 and the timeline follow the new frame.
    Announce(kFrameChangedMsg);
    SendMessage(kRedrawPalettesMsg);
    Announce(kRedrawViewsMsg);
    Announce(kRefreshInterfaceMsg);
    TellOwner();
}

void ActionWnd::Insert(bool byReference)
{
    QuroLayer* L = SelectedLayer();
    ActionList* list = List();
    if (!L || !list)
        return;
    fDoc->SetDirty();
    fDoc->PrepUndo(L);
    if (ActionSelected())
        L->InsertPose(list->SelItemLabel(), fDoc->CurFrame(), byReference);
    else
        L->InsertPose("", fDoc->CurFrame(), false);
    fDoc->SetCurFrame(fDoc->CurFrame());
    Announce(kRedrawViewsMsg);
    TellOwner();
}

void ActionWnd::DeleteAction()
{
    QuroLayer* L = SelectedLayer();
    if (!L || !ActionSelected())
        return;
    // A copy of the label, needed because the list is rebuilt after the deletion.
    const RV_String name = List()->SelItemLabel();
    fDoc->SetDirty();
    fDoc->PrepUndo(L);
    L->DeletePose(name);
    SendMessage(kRedrawPalettesMsg);
    Announce(kRefreshInterfaceMsg);
    TellOwner();
}

// Switches the layer tree to the selected action or back to the Mainline. Nothing is marked dirty
// and no undo state is taken, unlike in the commands that edit actions.
void ActionWnd::MakeActive()
{
    QuroLayer* L = SelectedLayer();
    ActionList* list = List();
    if (!L || !list)
        return;
    const bool action = ActionSelected();
    const RV_String name = action ? list->SelItemLabel() : "";
    // Climbs to the highest layer reached through parents that all have the action. For layer L in
    // group G in root R, where G has "Walk" and R does not, X ends at G; R is put on the Mainline
    // first and then G gets "Walk". For the Mainline the climb goes up to the root.
    QuroLayer* X = L;
    while (X->Parent()) {
        if (action && !X->Parent()->HasPose(name)) {
            QuroLayer* top = X;
            while (top->Parent())
                top = top->Parent();
            top->ActivatePose(nullptr, false);
            break;
        }
        X = X->Parent();
    }
    X->ActivatePose(action ? static_cast<const char*>(name) : nullptr, false);
    // A redraw is enough: the rows are unchanged, and the active one is worked out anew at each
    // drawing.
    list->Redraw(true);
    if (action) {
        fMainlineFrame = fDoc->CurFrame();
        fDoc->SetCurFrame(1);
    } else {
        // Returns to the frame remembered when an action was entered, which is 0 if that has not
        // happened in this window.
        fDoc->SetCurFrame(fMainlineFrame);
    }
    // The frame field and the tools that depend on frame 0 follow the frame entered.
    Announce(kFrameChangedMsg);
    Announce(kRedrawViewsMsg);
    SendMessage(kUpdateActionButtonsMsg);
    // The timeline is told directly; an owner of another type, or one without a timeline, is
    // passed over.
    if (QuroWnd* wnd = dynamic_cast<QuroWnd*>(Owner())) {
        if (RV_DockingView* timeline = wnd->TimelineWindow())
            timeline->SendMessage(kRedrawPalettesMsg);
    }
}

// Works out the states from three things: the selected row, the action being edited and the
// current frame. Frame 0 rules out both kinds of insertion.
void ActionWnd::UpdateButtons()
{
    QuroLayer* L = SelectedLayer();
    ActionList* list = List();
    if (!fLayer || !list)
        return;
    RV_Button* newButton = fLayer->Button(0);
    RV_Button* ref = fLayer->Button(1);
    RV_Button* copy = fLayer->Button(2);
    RV_Button* del = fLayer->Button(3);
    if (!fDoc || !L) {
        for (int i = 0; i < ActionLayer::kButtonCount; ++i)
            fLayer->Button(i)->Enable(false);
        return;
    }
    newButton->Enable(L->CountPoses() < kMaxActions);
    const char* editing = L->CurrentPose();
    const int frame = fDoc->CurFrame();
    if (!ActionSelected()) {
        ref->Enable(false);
        // The Mainline can be copied only into an action, so an action must be in editing.
        copy->Enable(*editing && std::string(editing) != ActionwndText(kMainline) && frame > 0);
        del->Enable(false);
    } else if (std::string(editing) == list->SelItemLabel()) {
        // An action cannot be inserted into itself, but it can be deleted while it is being
        // edited.
        ref->Enable(false);
        copy->Enable(false);
        del->Enable(true);
    } else {
        // References are allowed only into the Mainline, copies into other actions too. Editing
        // "Walk" at frame 12 with "Run" selected enables copy and delete but not reference.
        ref->Enable(frame > 0 && !*editing);
        copy->Enable(frame > 0);
        del->Enable(true);
    }
}

void ActionWnd::PopOptions()
{
    QuroLayer* L = SelectedLayer();
    ActionList* list = List();
    if (!fDoc || !L || !list || !fLayer)
        return;
    // Must come first, since the menu copies its insert and delete states from the buttons.
    UpdateButtons();
    const bool mainline = !ActionSelected();
    const bool editingSelected = !mainline && std::string(L->CurrentPose()) == list->SelItemLabel();
    // Off when the selected row is already the active one, be it the Mainline or an action.
    fMenu->SetEnabled(kMakeActionActiveMsg, !((mainline && !*L->CurrentPose()) || editingSelected));
    fMenu->SetEnabled(kInsertActionReferenceMsg, fLayer->Button(1)->IsEnabled());
    fMenu->SetEnabled(kInsertActionCopyMsg, fLayer->Button(2)->IsEnabled());
    fMenu->SetEnabled(kDeleteActionMsg, fLayer->Button(3)->IsEnabled());
    fMenu->SetEnabled(kRenameActionMsg, !mainline);
    fMenu->Go(this, MousePt());
}

void ActionWnd::Rename()
{
    QuroLayer* L = SelectedLayer();
    ActionList* list = List();
    if (!L || !list || !ActionSelected())
        return;
    const RV_String old = list->SelItemLabel();
    // The dialog edits this second copy, while the old name is kept to tell RenamePose which
    // action is meant.
    RV_String name = old;
    int shortcut = list->SelItemShortcut();
    if ((new NewActionDlog(&name, &shortcut, this))->DoModal() != MSG_OK)
        return;
    fDoc->SetDirty();
    fDoc->PrepUndo(L);
    L->RenamePose(old, name);
    // Looked up under the new name, so it has to follow the renaming. A name without an index, or
    // an index past the shortcut table, leaves the keys alone.
    const int id = L->GetPoseID(name);
    if (id >= 0 && id < ActionList::kShortcuts)
        L->SetPoseKey(id, shortcut);
    SendMessage(kRedrawPalettesMsg);
}
