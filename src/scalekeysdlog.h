// ScaleKeysDlog: the modal Rescale Keyframes dialog: maps the keys in an old frame range onto a
// new one and shifts the keys after it by the change of its end, for chosen channels of the
// selected layer or for the whole document and its camera. Borrows the document and the selected
// layer; owns its widgets through the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"
#include "src/copyframedlog.h"

class ScaleKeysDlog : public RV_Dialog {
public:
    static constexpr int kEntireDocument = 6801;
    static constexpr int kAllChannelsID = 10021;

    ScaleKeysDlog(QuroDoc* doc, RV_Wnd* owner);
    ~ScaleKeysDlog() override;

    void HandleMessage(RV_Message* message) override;
    // Loading: start 1, new start 1, end and new end the duration (at least 2); storing rescales.
    void UpdateData(bool store) override;
    // Start 1..D, end start+1..1,000,000, new end new start+1..1,000,000; all three clamp.
    bool ValidateData() override;

    // starts = {s0, s1}, ends = {e0, e1} in document frames; offset a = the layer's timing offset.
    void RescaleLayer(QuroLayer* layer, int* starts, int* ends, bool all, bool recurse);
    static void RescaleChannel(AnimChannel* channel, int* starts, int* ends, int offset);

    RV_TextControl* StartField() const { return fStart; }
    RV_TextControl* NewStartField() const { return fNewStart; }
    RV_TextControl* EndField() const { return fEnd; }
    RV_TextControl* NewEndField() const { return fNewEnd; }
    RV_CheckBox* EntireDocumentBox() const { return fEntireBox; }
    RV_CheckBox* ChannelBox(int row) const;

private:
    int Duration() const;

    QuroDoc* fDoc;                                              // borrows
    QuroLayer* fLayer;                                          // borrows: selected at opening
    RV_TextControl* fStart;                                     // borrows: in the view tree
    RV_TextControl* fNewStart;                                  // borrows
    RV_TextControl* fEnd;                                       // borrows
    RV_TextControl* fNewEnd;                                    // borrows
    RV_CheckBox* fEntireBox;                                    // borrows
    RV_CheckBox* fBoxes[CopyFrameDlog::kMaxChannelBoxes] = {};  // borrows; null past the rows
};
