// AudioLevelDlog: the modal Audio Level dialog: keys the selected audio layer's level at the layer's
// own current frame, with one undo step. Borrows the document; owns its widgets through the
// dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class AudioLayer;
class QuroDoc;

class AudioLevelDlog : public RV_Dialog {
public:
    AudioLevelDlog(QuroDoc* doc, RV_Wnd* owner);
    ~AudioLevelDlog() override;

    // Loading shows the level at the layer's current frame; storing keys it there.
    void UpdateData(bool store) override;
    // The level 0 to 1000; outside it the field takes the nearest bound.
    bool ValidateData() override;

    RV_TextControl* LevelField() const { return fLevel; }
    // The selected layer when it is an audio layer (the only kind with a level channel), else null.
    static AudioLayer* SelectedAudio(QuroDoc* doc);

private:
    QuroDoc* fDoc;           // borrows
    RV_TextControl* fLevel;  // borrows: in the view tree
};
