/*
 * Lists the layers of a source document with a preview and, on OK, moves the chosen one into the
 * target document. This is a move and not a copy: the source loses the layer and has the styles it
 * uses renamed, so the source must be a document the caller can let change. A list click runs
 * through HandleMessage to ShowSelected, while storing runs MoveLayer. List rows run opposite to
 * layer indexes, and both paths convert between them in the same way.
 */
#include "src/insertlayerdlog.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/m_style.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textlist.h"
#include "src/dialog_buttons.h"
#include "src/layerpreview.h"
#include "src/quro_messagecodes.h"

#include <cmath>
#include <memory>
#include <string>

InsertLayerDlog::InsertLayerDlog(QuroDoc* target, QuroDoc* source, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/InsertLayer/Title=Insert Object"), owner, 3),
      fTarget(target),
      fSource(source)
{
    RestoreLocation("InsertLayerDlog");
    if (fSource) {
        // Puts the source on one known frame and makes hidden layers visible, so that each can be
        // previewed.
        fSource->SetCurFrame(1);
        for (int i = 0; i < fSource->CountLayers(); ++i) {
            if (QuroLayer* layer = fSource->Layer(i))
                layer->SetVisible(true);
        }
    }
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    fList = new RV_TextList(kListChanged, 3);
    fList->SetShapeEventless(256, 256);
    layout->AddChild(fList, 0, 0);
    fPreview = new LayerPreview(false);
    const float aspect = fSource && fSource->Height() > 0
                             ? static_cast<float>(fSource->Width()) / static_cast<float>(fSource->Height())
                             : 1.0f;
    // The preview keeps the document's proportions at a fixed height: 640 x 480 gives a width of
    // 341. A missing source or a zero height falls back to a square.
    fPreview->SetShapeEventless(static_cast<int>(std::lround(aspect * 256.0f)), 256);
    layout->AddChild(fPreview, 0, 0);
    layout->Pop();
    AddOkCancelRow(this, layout, 2);
}

void InsertLayerDlog::HandleMessage(RV_Message* message)
{
    if (message->what == kListChanged) {
        ShowSelected();
        return;
    }
    RV_Dialog::HandleMessage(message);
}

void InsertLayerDlog::ShowSelected()
{
    const int row = fList->SelItem();
    // Nothing is shown until the dialog is on a window.
    if (!fSource || row < 0 || !Window())
        return;
    // Row 0 is the highest index: with five layers row 0 is layer 4 and row 4 is layer 0.
    fPreview->SetLayer(fSource, fSource->Layer(fSource->CountLayers() - 1 - row));
}

void InsertLayerDlog::UpdateData(bool store)
{
    if (store) {
        MoveLayer();
        return;
    }
    if (!fSource)
        return;
    // A null layer still gets an empty row, since skipping it would shift the row to index
    // conversion for the rows after it.
    for (int i = fSource->CountLayers() - 1; i >= 0; --i) {
        QuroLayer* layer = fSource->Layer(i);
        fList->AddItem(layer ? layer->Name() : "", false);
    }
    if (fList->CountItems() > 0)
        fList->SetSelItem(0, true);
    ShowSelected();
}

void InsertLayerDlog::MoveLayer()
{
    const int row = fList->SelItem();
    // With no source, no target or no selected row, OK changes nothing.
    if (!fTarget || !fSource || row < 0 || row >= fSource->CountLayers())
        return;
    fTarget->PrepUndo(nullptr);  // the move cannot be undone; earlier steps go too
    fTarget->SetDirty(true);
    QuroLayer* layer = fSource->Layer(fSource->CountLayers() - 1 - row);
    if (!layer)
        return;

    // The styles the layer uses travel as copies named after the layer, numbered on a clash.
    RV_MemStream stream;
    if (stream.OpenWrite(128) != 0)
        return;
    stream.SetVersion(gProjFileVersion);
    const std::string layerName = layer->Name() ? layer->Name() : "";
    for (int i = fSource->CountStyles() - 1; i >= 0; --i) {
        M_Style* style = fSource->Style(i);
        if (!style || !fSource->IsStyleUsed(style, layer))
            continue;
        const std::string base = layerName + " - " + static_cast<const char*>(style->fName);
        std::string name = base;
        // For a layer Hat and a style Red the name is "Hat - Red", then "Hat - Red 2", "Hat - Red
        // 3" and so on until the target has no style of that name.
        for (int n = 2; fTarget->Style(name.c_str()); ++n)
            name = base + " " + std::to_string(n);
        // Copied to a string of its own because fName is overwritten below while the old name is
        // still needed.
        const std::string oldName = static_cast<const char*>(style->fName);
        fSource->RenameStyle(oldName.c_str(), name.c_str(), layer);
        style->fName = name.c_str();
        // One stream serves all styles, so it goes back to the start before each save and again
        // before the load.
        stream.Rewind();
        style->Save(&stream);
        stream.Rewind();
        auto copy = std::make_unique<M_Style>(0);
        // The target takes over the copy only if it loaded; otherwise the unique_ptr deletes it.
        if (copy->Load(&stream))
            fTarget->AddStyle(copy.release());
    }
    stream.Close();

    fSource->SetCurFrame(0);
    // The layer leaves the source before it enters the target, so it is never in both documents.
    fSource->RemoveLayer(layer, true);

    const int frame = fTarget->CurFrame();
    // With the current frame at 5 the offset is -4, which puts the layer's frame 1 there. At frame
    // 0 or 1 no shift is needed.
    if (frame >= 2) {
        // The layer's own frame 1 falls on the current frame; it is hidden before.
        layer->fVisibility.SetValue(0, false);
        layer->fVisibility.SetValue(1, true);
        layer->SetTimingOffset(1 - frame);
    }
    QuroLayer* selected = fTarget->SelLayer();
    // If the selected layer sits inside a group, the new layer joins that group next to it;
    // otherwise, or with no selection, it goes into the document itself.
    if (auto* group = selected ? dynamic_cast<GroupLayer*>(selected->Parent()) : nullptr)
        group->InsertLayer(layer, selected, true, true);
    else
        fTarget->InsertLayer(layer, selected, true, true);
    fTarget->SetSelLayer(layer);
    // Must follow both the style copies and the insertion, so that the layer's style names can be
    // matched to the target's own styles.
    fTarget->RelinkStyles(nullptr);
    if (RV_Wnd* window = Window()) {
        // Sent last, when the document and its selection are complete.
        window->SendMessage(kSelectedLayerChangedMsg);
        window->SendMessage(kRedrawPalettesMsg);
    }
}
