/*
 * Offers the vector layers beside a patch layer in a pop-up menu and makes the chosen one the
 * patch's target. Loading builds the menu and fCandidates in step, so a menu code less
 * kFirstItemCode is an index into the list. Storing looks the layer up the same way and therefore
 * needs an earlier load. The list holds plain pointers, so the layers must stay alive until then.
 */
#include "src/patchtarget.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_statictext.h"
#include "src/dialog_buttons.h"
#include "src/quro_messagecodes.h"

PatchTarget::PatchTarget(QuroDoc* doc, QuroLayer* patch, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/PatchTarget/Title=Patch Target"), owner, 3), fDoc(doc), fPatch(patch)
{
    RestoreLocation("PatchTargetDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/PatchTarget/Target=Target:"), 0, 3), 0, 0);
    fTarget = new RV_PopupMenu(256, true, 3);
    layout->AddChild(fTarget, 0, 0);
    layout->Pop();
    layout->AddPadding(256);
    AddOkCancelRow(this, layout, 2);
}

PatchTarget::~PatchTarget() = default;

QuroLayer* PatchTarget::Candidate(int index) const
{
    // Codes that match no item end here: the -1 used for a missing menu becomes index -9721 and
    // gives null.
    if (index < 0 || index >= fCandidates.Count())
        return nullptr;
    return static_cast<QuroLayer*>(fCandidates[index]);
}

void PatchTarget::UpdateData(bool store)
{
    // Tested for storing as well as loading, because the cast to PatchLayer below relies on it.
    const bool isPatch = fPatch && fPatch->LayerType() == QuroLayer::LT_PATCH;
    if (!store) {
        if (!isPatch)
            return;
        // Item codes are counted from the list's size, so leftovers from an earlier load would
        // shift them.
        fCandidates.Clear();
        auto* menu = new RV_Menu(QuroAppString("/Dialogs/PatchTarget/Siblings=Siblings"));
        // A parent that is null or no group gives null, and the document's top-level layers are
        // listed instead. With no document either, the count is 0 and the loop never touches fDoc.
        auto* group = dynamic_cast<GroupLayer*>(fPatch->Parent());
        const int count = group ? group->CountLayers() : (fDoc ? fDoc->CountLayers() : 0);
        for (int i = 0; i < count; ++i) {
            QuroLayer* layer = group ? group->Layer(i) : fDoc->Layer(i);
            if (!layer || layer == fPatch || layer->LayerType() != QuroLayer::LT_VECTOR)
                continue;
            // The count before the Add is the index this layer is about to get, so the third one
            // listed has code 9722.
            menu->AddItem(layer->Name(), ' ', kFirstItemCode + fCandidates.Count(), 0);
            fCandidates.Add(layer);
        }
        if (fCandidates.Count() > 0)
            menu->SetChecked(kFirstItemCode, true);
        fTarget->SetMenu(menu);
        return;
    }
    if (isPatch && fDoc && fCandidates.Count() > 0) {
        RV_Menu* menu = fTarget->Menu();
        const int code = menu ? menu->FirstCheckedMsg() : -1;
        QuroLayer* target = Candidate(code - kFirstItemCode);
        if (target) {
            // The undo step is prepared while the patch still has its old target.
            fDoc->PrepUndo(fPatch);
            fDoc->SetDirty(true);
            static_cast<PatchLayer*>(fPatch)->SetTargetLayer(target);
        }
    }
    if (RV_Wnd* wnd = Window())
        wnd->SendMessage(kRedrawViewsMsg);
}
