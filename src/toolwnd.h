// ToolWnd: the Tools palette: one tool bar per tool group of the script manager's shown tool list,
// exactly one tool pressed across the bars, buttons enabled by the scripts, and in beginner mode
// large cells with a description panel and the Video button. Owns the strip images, the group
// titles and the Video button; the bars and the scroll bar are owned through the view tree; borrows
// the document, the owner window and the tool scripts (owned by the script manager).
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_dockingview.h"

#include <memory>
#include <vector>

class QuroDoc;
class RV_ArrayList;
class RV_Graphics;
class RV_ScrollBar;
class RV_ShortButton;
class RV_ToolBar;
class ToolScript;

// Palette coordinates, rectangles inclusive; cells 25 x 21 pixels (49 x 41 in beginner mode).
//   bar k          at (1, top of the title band below bar k-1 + title line + 5), 4 columns
//   title band     across the palette, its bottom 2 pixels above its bar
//   description    beginner mode only: below the last bar down to the Video button
// Codes: 3600 + the tool's index in the active tool list (in the full list in beginner mode, where
// the two lists are the same).
class ToolWnd : public RV_DockingView {
public:
    static constexpr int kBeginnerPanelHeight = 128;

    ToolWnd(RV_Wnd* owner, QuroDoc* doc);
    ~ToolWnd() override;

    void SetDoc(QuroDoc* doc) { fDoc = doc; }
    QuroDoc* Doc() const { return fDoc; }
    void SetupToolbars();
    void Disenable();
    // The beginner tool list in beginner mode, else the active tool list; null without a manager.
    static RV_ArrayList* ToolList();
    int PromoteBeginnerMsg(int code) const;
    int DemoteBeginnerMsg(int code) const;

    // One cell at (x, y) of a strip, in each of the four looks.
    void DrawTool(RV_Graphics* g, int x, int y, ToolScript* tool);
    void DrawToolDown(RV_Graphics* g, int x, int y, ToolScript* tool);
    void DrawToolDisabled(RV_Graphics* g, int x, int y, ToolScript* tool);
    void DrawToolRollover(RV_Graphics* g, int x, int y, ToolScript* tool);

    RV_Rect BeginnerDescriptionRect() const;
    // index < 0: the current tool's description; else the entry of the full tool list.
    void DrawBeginnerDescription(bool redraw, int index);

    void HandleMessage(RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void InitBackground() override;
    void PurgeToolLists();
    void OnClose() override;

    int CellWidth() const { return fCellWidth; }
    int CellHeight() const { return fCellHeight; }
    int DescriptionIndex() const { return fDescriptionIndex; }
    int CountBars() const { return static_cast<int>(fBars.size()); }
    RV_ToolBar* Bar(int i) const { return fBars[i]; }
    const RV_String& GroupTitle(int i) const { return fTitles[i]; }
    RV_ShortButton* VideoButton() const { return fVideoButton; }
    bool VideoButtonShown() const;
    RV_ScrollBar* ScrollBar() const { return fScrollBar; }
    // The tool a command code of the bars names, or null.
    ToolScript* ToolForCode(int code) const;

private:
    enum Look { kNormal, kDown, kDisabled, kRollover };
    void DrawCell(RV_Graphics* g, int x, int y, ToolScript* tool, Look look);
    int TitleLine() const;
    ToolScript* CurrentTool() const;
    // The text rectangle inside the description panel.
    RV_Rect DescriptionTextRect() const;
    void ShowVideoButton(bool show);
    void SizeDescription();
    void PlayVideo();

    QuroDoc* fDoc;  // borrows; may be null
    int fCellWidth;
    int fCellHeight;
    int fDescriptionIndex;                               // -1: the current tool; -100 initially
    std::vector<std::unique_ptr<RV_BaseImage>> fStrips;  // owns: normal, down, disabled, rollover per bar
    std::vector<RV_ToolBar*> fBars;                      // borrows: children
    std::vector<RV_String> fTitles;                      // one per bar
    RV_ShortButton* fVideoButton;  // owns; a child only while shown (removed before deleting)
    RV_ScrollBar* fScrollBar;      // borrows: a child; or null
    RV_Wnd* fOwnerWnd;             // borrows
};
