/*
 * Builds one check box per channel of the selected layer and links each row to a global
 * shown-channel table through the channel's id. The constructor fills fBoxes and fIDs side by
 * side, and UpdateData later walks both to copy states from the table or back into it. The
 * interpolation menu works the same way through kItems, which ties each item code to a mode
 * number. The All and None buttons change the boxes only, so the table stays as it was until the
 * dialog stores.
 */
#include "src/hidechannelsdlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_statictext.h"
#include "src/dialog_buttons.h"
#include "src/timelinewnd.h"

#include <algorithm>

namespace {

// One menu entry: the message code, the text shown and the mode number kept in
// QuroGlobals::DefaultInterp.
struct InterpItem {
    int code;
    const char* label;
    int mode;
};

// Codes run in menu order but modes do not, so neither can be computed from the other: 6905 is
// mode 3 and 6906 is mode 2. The first entry is also the fallback of ItemOfMode.
constexpr InterpItem kItems[] = {
    {6903, "Smooth", 1}, {6904, "Linear", 0},  {6905, "Step", 3},     {6906, "Ease In/Out", 2},
    {6907, "Noisy", 4},  {6908, "Ease In", 7}, {6909, "Ease Out", 8},
};

// Guards every access to gChannelOn: ids 10000 to 10149 give indexes 0 to 149.
bool InTable(int id)
{
    return id >= HideChannelsDlog::kFirstID && id < HideChannelsDlog::kFirstID + HideChannelsDlog::kRows;
}

}  // namespace

HideChannelsDlog::HideChannelsDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/TimelineSettings/Title=Timeline Settings"), owner, 3),
      fDoc(doc),
      fLayer(doc ? doc->SelLayer() : nullptr)
{
    RestoreLocation("HideChannelsDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(
        new RV_StaticText(
            QuroAppString("/Dialogs/TimelineSettings/DefaultInterpolation=Default interpolation:"), 0, 3),
        0, 0);
    fInterp = new RV_PopupMenu(128, true, 3);
    auto* menu = new RV_Menu("Interpolation");
    for (const InterpItem& item : kItems)
        menu->AddItem(item.label, 0, item.code, 0);
    fInterp->SetMenu(menu);
    layout->AddChild(fInterp, 0, 0);
    layout->Pop();
    layout->AddChild(new RV_Divider(false, 3), 0, 0);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/TimelineSettings/ShowChannels=Show the following "
                                        "channels in the timeline:"),
                          0, 3),
        0, 0);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_Button(QuroAppString("/Dialogs/TimelineSettings/All=All"), kAll, 0, false, 3), 0,
                     0);
    layout->AddChild(new RV_Button(QuroAppString("/Dialogs/TimelineSettings/None=None"), kNone, 0, false, 3),
                     0, 0);
    layout->Pop();
    layout->PushH(0, 24, RV_Point(0, 0), 3);
    layout->PushV(0, 4, RV_Point(0, 0), 3);
    // Capped at the size of the row arrays; without a selected layer there are no rows at all.
    const int count = fLayer ? std::min(fLayer->NumChannels(), kRows) : 0;
    bool groupEnded = false;
    for (int i = 0; i < count; ++i) {
        // The break is made when the next row begins, not when the group ends, so a separator
        // after the last channel leaves no empty column.
        if (i > 0 && groupEnded) {
            layout->Pop();
            layout->PushV(0, 4, RV_Point(0, 0), 3);
        }
        QuroLayerChannel info;
        fLayer->GetChannelInfo(i, &info);
        groupEnded = info.separatorAfter;
        fIDs[i] = info.channelID;
        layout->PushH(0, 4, RV_Point(0, 0), 3);
        if (info.icon)
            layout->AddChild(new RV_StaticPicture(info.icon, info.name, 3), 0, 0);
        else
            layout->AddChild(new RV_StaticText(info.name, 0, 3), 0, 0);
        fBoxes[i] = new RV_CheckBox(nullptr, 0, 3);
        layout->AddChild(fBoxes[i], 0, 0);
        layout->Pop();
    }
    // Closes the last column and then the row that holds the columns, so the OK and Cancel row
    // lands below them.
    layout->Pop();
    layout->Pop();
    AddOkCancelRow(this, layout, 0);
}

HideChannelsDlog::~HideChannelsDlog() = default;

// A mode that is not in the table, such as 5, yields the first entry's code, 6903.
int HideChannelsDlog::ItemOfMode(int mode)
{
    for (const InterpItem& item : kItems) {
        if (item.mode == mode)
            return item.code;
    }
    return kItems[0].code;
}

int HideChannelsDlog::ModeOfItem(int code)
{
    for (const InterpItem& item : kItems) {
        if (item.code == code)
            return item.mode;
    }
    return 1;
}

void HideChannelsDlog::HandleMessage(RV_Message* message)
{
    if (message->what == kAll || message->what == kNone) {
        // Rows past the channel count have null boxes, so each pointer is tested.
        for (RV_CheckBox* box : fBoxes) {
            if (box)
                box->SetValue(message->what == kAll);
        }
        return;
    }
    RV_Dialog::HandleMessage(message);
}

void HideChannelsDlog::UpdateData(bool store)
{
    RV_Menu* menu = fInterp->Menu();
    if (!store) {
        const int checked = ItemOfMode(QuroGlobals::DefaultInterp);
        // Every item is set, checked or not, so that exactly one check mark remains.
        for (const InterpItem& item : kItems)
            menu->SetChecked(item.code, item.code == checked);
        fInterp->Redraw(true);
        for (int i = 0; i < kRows; ++i) {
            // A row whose id lies outside the table shows as off, because there is no entry to
            // read.
            if (fBoxes[i])
                fBoxes[i]->SetValue(InTable(fIDs[i]) ? gChannelOn[fIDs[i] - kFirstID] : false);
        }
        return;
    }
    // Smooth is stored if no item is checked.
    int mode = 1;
    for (const InterpItem& item : kItems) {
        if (menu->IsChecked(item.code)) {
            mode = item.mode;
            break;
        }
    }
    QuroGlobals::DefaultInterp = mode;
    for (int i = 0; i < kRows; ++i) {
        // Entries for ids this layer doesn't list keep their value.
        if (fBoxes[i] && InTable(fIDs[i]))
            gChannelOn[fIDs[i] - kFirstID] = fBoxes[i]->Value();
    }
}
