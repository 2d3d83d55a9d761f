// CopyFrameDlog: the modal Copy Current Frame dialog: writes the values channels have at the
// current frame as keys at another frame, for chosen channels of the selected layer or for every
// channel of the document and its camera. Borrows the document and the selected layer; owns its
// widgets through the dialog's layer. Also holds the channel-row helpers the rescale dialog shares.
#pragma once

#include "rv_widgets/rv_dialog.h"

class AnimChannel;
class QuroDoc;
class QuroLayer;
class RV_CheckBox;
class RV_LayoutView;

class CopyFrameDlog : public RV_Dialog {
public:
    static constexpr int kEntireDocument = 6701;
    static constexpr int kMaxChannelBoxes = 64;

    CopyFrameDlog(QuroDoc* doc, RV_Wnd* owner);
    ~CopyFrameDlog() override;

    void HandleMessage(RV_Message* message) override;
    // Loading puts 0 in the target field; storing copies the frame.
    void UpdateData(bool store) override;
    // Target 0..1,000,000; a whole-document copy asks first.
    bool ValidateData() override;

    // The value at the current frame + offset becomes a key at targetFrame + offset.
    void CopyChannel(AnimChannel* channel, int targetFrame, int offset);
    void CopyLayer(QuroLayer* layer, int targetFrame, bool all, bool recurse);

    RV_TextControl* TargetField() const { return fTargetField; }
    RV_CheckBox* EntireDocumentBox() const { return fEntireBox; }
    RV_CheckBox* ChannelBox(int row) const;

    // ---- Shared with the rescale dialog ----
    // Rows of icon-and-name and an unlabelled box for the layer's listed channels (at most
    // kMaxChannelBoxes), in columns 24 apart, a new column after an entry that ends a group.
    static void AddChannelRows(RV_LayoutView* layout, QuroLayer* layer, RV_CheckBox** boxes);
    // Enables or disables every box AddChannelRows made (null entries are skipped).
    static void EnableChannelBoxes(RV_CheckBox* const* boxes, bool enable);
    // Copies the value of `from` at fromFrame into `to` as a key at toFrame (same kind; colours
    // through their 8-bit form). False for channels of another or unknown kind.
    static bool CopyValue(AnimChannel* from, int fromFrame, AnimChannel* to, int toFrame);
    // The four camera channels in their fixed order.
    static void CameraChannels(QuroDoc* doc, AnimChannel** out);

private:
    QuroDoc* fDoc;                               // borrows
    QuroLayer* fLayer;                           // borrows: selected at opening
    RV_TextControl* fTargetField;                // borrows: in the view tree
    RV_CheckBox* fEntireBox;                     // borrows
    RV_CheckBox* fBoxes[kMaxChannelBoxes] = {};  // borrows; null past the layer's rows
};
