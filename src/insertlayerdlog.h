// InsertLayerDlog: the modal Insert Object dialog: picks one top-level layer of another document
// (the source) and moves it, with the shared styles it uses, into the open document above its
// selected layer, starting at the current frame. Borrows both documents; owns its widgets through
// the dialog's layer. The caller destroys the source afterwards, without the moved layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class LayerPreview;
class QuroDoc;
class RV_TextList;

class InsertLayerDlog : public RV_Dialog {
public:
    static constexpr int kListChanged = 8800;

    InsertLayerDlog(QuroDoc* target, QuroDoc* source, RV_Wnd* owner);

    void HandleMessage(RV_Message* message) override;
    // Loading lists the source's layers top of the stack first; storing moves the chosen one.
    void UpdateData(bool store) override;

    RV_TextList* List() const { return fList; }
    LayerPreview* Preview() const { return fPreview; }

private:
    void ShowSelected();
    void MoveLayer();

    QuroDoc* fTarget;        // borrows
    QuroDoc* fSource;        // borrows
    RV_TextList* fList;      // borrows: in the view tree; row i is source layer count - 1 - i
    LayerPreview* fPreview;  // borrows
};
