// PatchTarget: the modal Patch Target dialog shown right after a new patch layer is made: picks the
// vector layer beside it (same group, or the top level) that the patch applies to. Borrows the
// document, the patch layer and the candidate layers; owns its widgets through the dialog's layer.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_widgets/rv_dialog.h"

class QuroDoc;
class QuroLayer;
class RV_PopupMenu;

class PatchTarget : public RV_Dialog {
public:
    static constexpr int kFirstItemCode = 9720;

    PatchTarget(QuroDoc* doc, QuroLayer* patch, RV_Wnd* owner);
    ~PatchTarget() override;

    // Loading lists the vector-layer siblings of a patch layer, the first checked. Storing gives the
    // patch layer the checked one (one undo step) and asks for a redraw either way.
    void UpdateData(bool store) override;

    RV_PopupMenu* TargetPopup() const { return fTarget; }
    int CountCandidates() const { return fCandidates.Count(); }
    QuroLayer* Candidate(int index) const;

private:
    RV_ArrayList fCandidates;  // borrows the layers listed, in menu order
    QuroDoc* fDoc;             // borrows
    QuroLayer* fPatch;         // borrows
    RV_PopupMenu* fTarget;     // borrows: in the view tree
};
