/*
 * Shows the script tools as a palette of toolbars, one for each run of neighbouring tools with the
 * same group name. SetupToolbars rebuilds the bars, their images and their titles together, and
 * the other methods rely on those lists matching by index. Buttons send kFirstToolMsg plus an
 * index, which in beginner mode is translated between the short beginner list and the full list.
 * HandleMessage takes those codes along with the palette's own rollover, scroll and video
 * messages. In beginner mode a panel under the bars describes the tool under the mouse or the
 * current one, and is measured again after each tool choice.
 */
#include "src/toolwnd.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_path.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_toolbar.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// These three codes are handled in HandleMessage after the tool range has been tested, so they
// must lie outside kFirstToolMsg to kLastToolMsg.
constexpr int kVideoCode = 4402;
constexpr int kScrollCode = 4403;
constexpr int kRolloverCode = 4401;

const rgb_color kPressedColour = {255, 255, 102, 255};

ToolScript* Entry(RV_ArrayList* list, int index)
{
    // An index out of range gives null, so callers can pass code - kFirstToolMsg without checking
    // it first, even when it is negative.
    return list && index >= 0 && index < list->Count() ? static_cast<ToolScript*>((*list)[index]) : nullptr;
}

int IndexIn(RV_ArrayList* list, void* item)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->Count(); ++i) {
        // Compares pointers, so both lists must hold the same ToolScript objects for a tool to be
        // found in each.
        if ((*list)[i] == item)
            return i;
    }
    return -1;
}

RV_ArrayList* FullList()
{
    // The same list in both modes. Promoted message codes and the description index count
    // positions in it.
    ScriptManager* manager = Quro::GetScriptManager();
    return manager ? &manager->fTools : nullptr;
}

const char* BeginnerText(ToolScript* tool, bool enabled)
{
    const RV_String& text = enabled ? tool->fBeginnerDescription : tool->fBeginnerDisabledDescription;
    // A tool without beginner text for its present state falls back to its general description.
    return text.IsEmpty() ? static_cast<const char*>(tool->fDescription) : static_cast<const char*>(text);
}

RV_Font* SmallFont()
{
    return RV_App::gRegularSmallFont;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

ToolWnd::ToolWnd(RV_Wnd* owner, QuroDoc* doc)
    : RV_DockingView(QuroAppString("/Windows/Tools/Title=Tools"), RV_Rect(32, 32, 132, 332), false, 6, owner,
                     "ToolWnd"),
      fDoc(doc),
      fCellWidth(25),
      fCellHeight(21),
      fDescriptionIndex(-100),
      fVideoButton(nullptr),
      fScrollBar(nullptr),
      fOwnerWnd(owner)
{
    if (QuroGlobals::BeginnerMode)
        SetTitle(QuroAppString("/Windows/Tools/BeginnersModeTools=Beginner's Mode Tools"));
    // Must exist before SetupToolbars, which reads its size and places it. It joins the view
    // later, through ShowVideoButton.
    fVideoButton = new RV_ShortButton(QuroAppString("/Windows/Tools/Video=Video"), kVideoCode, 0, 3);
    SetupToolbars();
}

ToolWnd::~ToolWnd()
{
    // Detached before it is deleted, so the view doesn't keep a pointer to a dead child.
    ShowVideoButton(false);
    delete fVideoButton;
    PurgeToolLists();
}

RV_ArrayList* ToolWnd::ToolList()
{
    ScriptManager* manager = Quro::GetScriptManager();
    if (!manager)
        return nullptr;
    return QuroGlobals::BeginnerMode ? &manager->fBeginnerTools : &manager->fRelevantTools;
}

int ToolWnd::PromoteBeginnerMsg(int code) const
{
    // Outside beginner mode the code passes through unchanged, as it does below when the tool
    // isn't found in both lists.
    if (!QuroGlobals::BeginnerMode)
        return code;
    ScriptManager* manager = Quro::GetScriptManager();
    ToolScript* tool = manager ? Entry(&manager->fBeginnerTools, code - kFirstToolMsg) : nullptr;
    // Turns a beginner position into a full-list position by way of the tool itself. If the tool
    // at beginner index 2 is at index 7 in the full list, kFirstToolMsg + 2 becomes kFirstToolMsg
    // + 7.
    const int index = tool ? IndexIn(&manager->fTools, tool) : -1;
    return index < 0 ? code : kFirstToolMsg + index;
}

int ToolWnd::DemoteBeginnerMsg(int code) const
{
    if (!QuroGlobals::BeginnerMode)
        return code;
    ScriptManager* manager = Quro::GetScriptManager();
    ToolScript* tool = manager ? Entry(&manager->fTools, code - kFirstToolMsg) : nullptr;
    // The reverse of PromoteBeginnerMsg: full-list index 7 goes back to beginner index 2 in the
    // same example.
    const int index = tool ? IndexIn(&manager->fBeginnerTools, tool) : -1;
    return index < 0 ? code : kFirstToolMsg + index;
}

ToolScript* ToolWnd::ToolForCode(int code) const
{
    // Codes arrive promoted, so they are demoted before they index the list on show.
    return Entry(ToolList(), DemoteBeginnerMsg(code) - kFirstToolMsg);
}

int ToolWnd::TitleLine() const
{
    // Must pick the same font as InitBackground, because SetupToolbars leaves room for the title
    // by this height.
    RV_Font* font = QuroGlobals::BeginnerMode ? RV_App::gBoldFont : SmallFont();
    return font ? font->LineToLineHeight() : 0;
}

ToolScript* ToolWnd::CurrentTool() const
{
    // Null when the owner is not a QuroWnd or has no main layer, so callers must check the result.
    QuroWnd* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd);
    MainLayer* main = wnd ? wnd->GetMainLayer() : nullptr;
    return main ? main->CurTool() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tool bars
// ---------------------------------------------------------------------------------------------

void ToolWnd::PurgeToolLists()
{
    fStrips.clear();
    fTitles.clear();
}

void ToolWnd::SetupToolbars()
{
    // The old bars go before PurgeToolLists frees the images they were built from.
    for (RV_ToolBar* bar : fBars) {
        RemoveChild(bar);
        delete bar;
    }
    fBars.clear();
    PurgeToolLists();

    if (QuroGlobals::BeginnerMode) {
        SetTitle(QuroAppString("/Windows/Tools/BeginnersModeTools=Beginner's Mode Tools"));
        fCellWidth = 49;
        fCellHeight = 41;
    } else {
        SetTitle(QuroAppString("/Windows/Tools/Title=Tools"));
        fCellWidth = 25;
        fCellHeight = 21;
        ShowVideoButton(false);
    }

    RV_ArrayList* list = ToolList();
    const int count = list ? list->Count() : 0;
    const int titleLine = TitleLine();
    int nextTop = 0;
    for (int s = 0; s < count;) {
        const RV_String& group = Entry(list, s)->fGroup;
        int n = 1;
        // Only neighbours are joined, so a group name that returns later in the list starts a
        // second bar. Entries are used here without a null test, so the list must not hold null.
        while (s + n < count && Entry(list, s + n)->fGroup == group)
            ++n;

        // Rounds up to rows of four: 4 tools take one row, 5 take two.
        const int rows = (n + 3) / 4;
        RV_BaseImage* strips[4];
        // One image per look. k is cast to Look and also sets the position in the RV_ToolBar
        // constructor, so the order of the Look values has to match that argument order.
        for (int k = 0; k < 4; ++k) {
            fStrips.push_back(std::make_unique<RV_BaseImage>());
            strips[k] = fStrips.back().get();
            strips[k]->Initialize(4 * fCellWidth, rows * fCellHeight, 32);
            RV_Graphics g;
            if (!strips[k]->IsValid() || g.AttachToImage(strips[k]->Image()) != 0)
                continue;
            g.SetViewMode(RV_viewMode::kPixels);
            g.BeginDraw();
            g.Clear(RV_ColorOps::WidgetFill);
            for (int i = 0; i < n; ++i) {
                const int x = fCellWidth * (i % 4);
                const int y = fCellHeight * (i / 4);
                DrawCell(&g, x, y, Entry(list, s + i), static_cast<Look>(k));
            }
            g.EndDraw();
        }
        fTitles.push_back(group);

        RV_ToolBar* bar =
            new RV_ToolBar(strips[0]->Image(), strips[1]->Image(), strips[2]->Image(), strips[3]->Image(), 3);
        bar->SetButtonRange(4, rows);
        bar->ActivateOnMouseDown(true);
        for (int i = 0; i < n && i < RV_ToolBar::kMaxButtons; ++i) {
            ToolScript* tool = Entry(list, s + i);
            // A spacer keeps its place in the grid but gets no button, so the tools after it still
            // line up with their painted cells.
            if (tool->fSpacer)
                continue;
            std::string tip = static_cast<const char*>(tool->fUILabel);
            // A shortcut of g adds " (G)" to the tip.
            if (tool->fShortcut) {
                tip += " (";
                tip += static_cast<char>(toupper(tool->fShortcut));
                tip += ")";
            }
            // Tool 5 of a group sits in column 1, row 1. The code is promoted so that a tool sends
            // the same number in both modes.
            bar->SetButtonInfo(i % 4, i / 4, PromoteBeginnerMsg(kFirstToolMsg + s + i), tip.c_str(),
                               tool->fButton ? RV_ToolBar::kPush : RV_ToolBar::kRadio);
        }
        // Leaves room for the title band that InitBackground paints. With nextTop = 0 and a title
        // line of 12, the bar starts at y = 17 and its band covers 1 to 15.
        bar->SetLocation(1, nextTop + titleLine + 5);
        bar->SetRolloverHandler(this, kRolloverCode);
        AddChild(bar);
        fBars.push_back(bar);
        nextTop = bar->Frame().bottom + 1;
        s += n;
    }

    int width = 32;
    int height = 32;
    // Each bar is four cells wide, so the last one gives the width for all of them as well as the
    // lowest edge. An empty list leaves a 32 by 32 palette.
    if (!fBars.empty()) {
        width = fBars.back()->Frame().right + 2;
        height = fBars.back()->Frame().bottom + 2;
    }
    if (QuroGlobals::BeginnerMode)
        height += kBeginnerPanelHeight;
    SetShape(width, height);
    const RV_Point video = fVideoButton->Shape();
    // Kept 4 pixels from the right and bottom edges. It is placed even while hidden, because
    // BeginnerDescriptionRect measures from its frame.
    fVideoButton->SetLocation(width - video.x - 4, height - video.y - 4);
}

void ToolWnd::Disenable()
{
    if (!fDoc) {
        for (RV_ToolBar* bar : fBars)
            bar->DisableAllButtons();
        return;
    }
    RV_ArrayList* list = ToolList();
    ScriptInterface si(fDoc, nullptr);
    size_t bar = 0;
    for (int i = 0; list && i < list->Count() && bar < fBars.size(); ++i) {
        ToolScript* tool = Entry(list, i);
        // Follows the grouping of SetupToolbars: a change of group moves on to the next bar. The
        // list must therefore be the one the bars were built from.
        if (i > 0 && !(Entry(list, i - 1)->fGroup == tool->fGroup))
            ++bar;
        if (bar >= fBars.size() || tool->fSpacer)
            continue;
        fBars[bar]->EnableButton(PromoteBeginnerMsg(kFirstToolMsg + i), tool->IsEnabled(&si));
    }
    for (RV_ToolBar* b : fBars) {
        // One bar whose active tool is still enabled is enough; the choice stays as it is.
        if (b->IsActiveEnabled())
            return;
    }
    // The current tool is refused here (as drawing tools are away from frame 0): another one takes
    // over, and the status bar says why.
    ToolScript* refused = CurrentTool();
    // The refused tool is read before this loop because activating a button can change the current
    // tool. The first bar that accepts ends the search.
    for (RV_ToolBar* b : fBars) {
        if (b->ActivateFirstButton())
            break;
    }
    QuroWnd* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd);
    if (MainLayer* main = wnd ? wnd->GetMainLayer() : nullptr)
        main->ExplainDisabledTool(refused);
}

// ---------------------------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------------------------

void ToolWnd::DrawTool(RV_Graphics* g, int x, int y, ToolScript* tool)
{
    DrawCell(g, x, y, tool, kNormal);
}

void ToolWnd::DrawToolDown(RV_Graphics* g, int x, int y, ToolScript* tool)
{
    DrawCell(g, x, y, tool, kDown);
}

void ToolWnd::DrawToolDisabled(RV_Graphics* g, int x, int y, ToolScript* tool)
{
    DrawCell(g, x, y, tool, kDisabled);
}

void ToolWnd::DrawToolRollover(RV_Graphics* g, int x, int y, ToolScript* tool)
{
    DrawCell(g, x, y, tool, kRollover);
}

void ToolWnd::DrawCell(RV_Graphics* g, int x, int y, ToolScript* tool, Look look)
{
    // A spacer's cell keeps the background that SetupToolbars cleared the strip to.
    if (!tool || tool->fSpacer)
        return;
    const RV_Rect cell(x, y, x + fCellWidth - 1, y + fCellHeight - 1);
    if (look == kDown) {
        g->RoundedGradientFill(cell, 3, true, kPressedColour, kPressedColour);
        g->SetSmoothing(true);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(cell, 3);
        g->SetSmoothing(false);
    } else if (look == kRollover) {
        g->SetColor(RV_ColorOps::WidgetHighlight);
        g->FillRoundedRect(cell, 3);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(cell, 3);
    }
    // Beginner mode uses the large icon to suit its cells of 49 by 41 instead of 25 by 21.
    const RV_BaseImage& icon = QuroGlobals::BeginnerMode ? tool->fLargeIcon : tool->fIcon;
    if (icon.IsValid()) {
        if (look == kDisabled)
            g->BlitAlphaMod(icon.Image(), static_cast<float>(x), static_cast<float>(y), -192, false);
        else
            g->BlitAlpha(icon.Image(), static_cast<float>(x), static_cast<float>(y), false);
        return;
    }
    // Without a valid icon the tool still gets a visible cell, a red cross with a question mark,
    // moved one pixel down and right when pressed.
    RV_Rect cross = cell;
    cross.InsetBy(6, 6);
    if (look == kDown)
        cross.OffsetBy(1, 1);
    g->SetSmoothing(true);
    g->SetColor(255, 0, 0, 255);
    g->DrawLine(static_cast<float>(cross.left), static_cast<float>(cross.top),
                static_cast<float>(cross.right), static_cast<float>(cross.bottom));
    g->DrawLine(static_cast<float>(cross.right), static_cast<float>(cross.top),
                static_cast<float>(cross.left), static_cast<float>(cross.bottom));
    g->SetSmoothing(false);
    g->SetColor(0, 0, 0, 255);
    g->SetFont(RV_App::gBoldLargeFont);
    g->DrawString("?", cross, 4, 4);
}

// ---------------------------------------------------------------------------------------------
// Beginner description
// ---------------------------------------------------------------------------------------------

bool ToolWnd::VideoButtonShown() const
{
    // The button's parent is the state itself, so there is no separate flag to keep in step.
    return fVideoButton && fVideoButton->Parent() == this;
}

void ToolWnd::ShowVideoButton(bool show)
{
    // Stops the button from being added twice, or removed when it isn't a child.
    if (show == VideoButtonShown())
        return;
    if (show)
        AddChild(fVideoButton);
    else
        RemoveChild(fVideoButton);
}

RV_Rect ToolWnd::BeginnerDescriptionRect() const
{
    RV_Rect r = Bounds();
    if (!fBars.empty())
        r.top = fBars.back()->Frame().bottom + 1;
    r.InsetBy(1, 1);
    // The text area ends 4 pixels above the video button's place, whether or not the button is
    // showing, so the layout doesn't jump.
    r.bottom = fVideoButton->Frame().top - 4;
    return r;
}

RV_Rect ToolWnd::DescriptionTextRect() const
{
    RV_Rect r = BeginnerDescriptionRect();
    // The scroll bar takes its width from the text, which therefore wraps sooner while the bar is
    // there.
    if (fScrollBar)
        r.right -= fScrollBar->Shape().x;
    r.InsetBy(4, 4);
    return r;
}

void ToolWnd::DrawBeginnerDescription(bool redraw, int index)
{
    // Stored before the early return, so InitBackground can repaint the same description later. A
    // negative index means the current tool; others count in the full list.
    fDescriptionIndex = index;
    if (!QuroGlobals::BeginnerMode || fBars.empty())
        return;
    ToolScript* current = CurrentTool();
    ToolScript* tool = index < 0 ? current : Entry(FullList(), index);
    if (tool == current && tool) {
        const bool japanese = RV_App::gApp && strcmp(RV_App::gApp->Locale(), "JA") == 0;
        // The video button is not brought up in the Japanese locale, even for the current tool.
        if (!japanese) {
            ShowVideoButton(true);
            fVideoButton->Redraw(false);
        }
    } else {
        ShowVideoButton(false);
    }
    if (RV_Graphics* g = ViewGraphics()) {
        RV_Rect panel = BeginnerDescriptionRect();
        panel.right = Bounds().right - 1;
        // The fill goes past the text area to the window's bottom edge, so it also clears the
        // strip that holds the video button.
        panel.bottom = Bounds().bottom - 1;
        g->SetColor(RV_ColorOps::WidgetFill);
        g->FillRect(panel);
        if (tool) {
            // Without a document the tool counts as disabled and its disabled text is used.
            bool enabled = false;
            if (fDoc) {
                ScriptInterface si(fDoc, nullptr);
                enabled = tool->IsEnabled(&si);
            }
            RV_Rect text = DescriptionTextRect();
            g->SetClipRect(text);
            // The clip is set from the unmoved rectangle first, so scrolled text slides behind a
            // fixed window. A value of 30 moves the text up 30 pixels; disabled text is not
            // scrolled.
            if (enabled && fScrollBar)
                text.OffsetBy(0, -fScrollBar->Value());
            g->SetFont(SmallFont());
            g->SetColor(RV_ColorOps::Text);
            g->DrawString(BeginnerText(tool, enabled), text, 5, 2);
            g->ClearClipRect();
        }
        g->EndDraw();
    }
    if (fScrollBar)
        fScrollBar->Redraw(false);
    if (redraw)
        Refresh();
}

void ToolWnd::SizeDescription()
{
    const RV_Rect panel = BeginnerDescriptionRect();
    const RV_Rect text = DescriptionTextRect();
    // Stands when there is no current tool or no graphics to measure with, and asks for a scroll
    // bar in any panel with less text height than that.
    int needed = 1000;
    ToolScript* tool = CurrentTool();
    RV_Graphics* g = tool ? ViewGraphics() : nullptr;
    if (g) {
        g->SetFont(SmallFont());
        needed = g->StringHeightWithWordWrap(BeginnerText(tool, true), text.Width());
        g->EndDraw();
    }
    if (needed > text.Height()) {
        if (!fScrollBar) {
            fScrollBar = new RV_ScrollBar(panel.Height(), true, kScrollCode, 3);
            fScrollBar->SetLocation(panel.right - fScrollBar->Shape().x + 1, panel.top);
            AddChild(fScrollBar);
        }
        RV_Font* font = SmallFont();
        const int line = font ? font->LineToLineHeight() : 0;
        // A text of 300 with a line of 12 in a panel of 200 gives a range of 0 to 144, which
        // leaves some space after the last line.
        fScrollBar->SetRange(0, needed + line - panel.Height() + 32);
        // The text may belong to a newly chosen tool, so reading starts at the top again.
        fScrollBar->SetValue(0);
    } else if (fScrollBar) {
        RemoveChild(fScrollBar);
        delete fScrollBar;
        fScrollBar = nullptr;
    }
    // InitBackground repaints whichever description was last shown, so the call with -1 has to
    // come after it to end on the current tool.
    InitBackground();
    Refresh();
    DrawBeginnerDescription(true, -1);
}

void ToolWnd::PlayVideo()
{
    ToolScript* tool = CurrentTool();
    if (!tool || !RV_App::gApp)
        return;
    RV_Path path = RV_App::AppDir();
    path.Append("Beginner Videos");
    // The video is named for the tool without its three-letter prefix.
    const std::string name(static_cast<const char*>(tool->fTableName));
    // A table name of "abcName" gives "Name.mov".
    std::string file = name.size() > 3 ? name.substr(3) : std::string();
    file += ".mov";
    path.Append(file.c_str());
    RV_App::gApp->LaunchFile(path);
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

void ToolWnd::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    if (code >= kFirstToolMsg && code <= kLastToolMsg) {
        ToolScript* tool = ToolForCode(code);
        // The radio tools form one choice across several bars, so the other bars have to let go of
        // theirs. Push buttons leave the choice alone.
        if (tool && !tool->fButton) {
            for (RV_ToolBar* bar : fBars)
                bar->UnsetAllButtons(code);
        }
        RV_DockingView::HandleMessage(message);
        // Measured after the base class has dealt with the message, because SizeDescription reads
        // the current tool, which the message may change.
        if (QuroGlobals::BeginnerMode)
            SizeDescription();
        return;
    }
    switch (code) {
        // Stops here and is not passed to the base class.
        case kRedrawPalettesMsg:
            return;
        case kRolloverCode: {
            if (!QuroGlobals::BeginnerMode)
                return;
            int rollover = 0;
            // A message without this field means that no button is under the mouse, and the panel
            // goes back to the current tool.
            if (message->Get("rollover_msg", &rollover))
                DrawBeginnerDescription(true, rollover - kFirstToolMsg);
            else
                DrawBeginnerDescription(true, -1);
            return;
        }
        case kVideoCode:
            PlayVideo();
            return;
        case kScrollCode:
            DrawBeginnerDescription(true, -1);
            return;
        default:
            RV_DockingView::HandleMessage(message);
    }
}

void ToolWnd::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    bool overChild = false;
    for (int i = 0; i < CountChildren() && !overChild; ++i)
        overChild = GetChild(i)->Frame().Contains(where);
    // Sent without a rollover field, so the panel returns to the current tool. That stores -1,
    // which keeps further moves over empty space in beginner mode from sending it again.
    if (!overChild && fDescriptionIndex != -1)
        SendMessage(kRolloverCode);
    RV_DockingView::OnMouseMove(where, modifiers, message);
}

void ToolWnd::InitBackground()
{
    if (RV_Graphics* g = ViewGraphics()) {
        const RV_Rect b = Bounds();
        // The outline colour fills the whole view first and stays visible as thin lines between
        // bars and bands.
        g->Clear(RV_ColorOps::WidgetOutline);
        const int titleLine = TitleLine();
        RV_Font* font = QuroGlobals::BeginnerMode ? RV_App::gBoldFont : SmallFont();
        for (size_t i = 0; i < fBars.size(); ++i) {
            // Works back from the bar's top, so the 2-pixel gaps here must agree with the 5 pixels
            // added in SetupToolbars.
            const int bottom = fBars[i]->Frame().top - 2;
            const RV_Rect band(b.left, bottom - titleLine - 2, b.right, bottom);
            g->SetColor(RV_ColorOps::WindowBackground);
            g->FillRect(band);
            g->SetFont(font);
            g->SetColor(RV_ColorOps::Text);
            RV_Rect text = band;
            text.left += 4;
            g->DrawString(fTitles[i], text, 0, 4);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRect(band);
        }
        g->EndDraw();
    }
    // Asks for no refresh, since this is already part of painting the background, and keeps the
    // description that was on show.
    if (QuroGlobals::BeginnerMode)
        DrawBeginnerDescription(false, fDescriptionIndex);
    RV_DockingView::InitBackground();
}

void ToolWnd::OnClose()
{
    // The owner is told so that it can react to the palette closing; an owner of another type is
    // passed over.
    if (QuroWnd* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd))
        wnd->FloaterClosed(this);
}
