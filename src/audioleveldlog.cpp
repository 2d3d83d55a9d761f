/*
 * Puts the selected audio layer's level into a single numeric field and writes the edited number
 * back through the layer's fAudioLevel channel. The selection is looked up afresh for both loading
 * and storing, so a changed or vanished selection is noticed: loading then shows 0 and storing
 * does nothing.
 */
#include "src/audioleveldlog.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

AudioLevelDlog::AudioLevelDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/AudioLevelDlog/Title=Audio Level"), owner, 3), fDoc(doc)
{
    RestoreLocation("AudioLevelDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/AudioLevelDlog/Level=Level"), 0, 3), 0, 0);
    fLevel = new RV_TextControl(48, "0000.0000", 0, FIELD_UFLOAT, 3);
    fLevel->SetWheelInc(0.1f);
    layout->AddChild(fLevel, 0, 0);
    layout->Pop();
    AddOkCancelRow(this, layout, 2);
    SetPreFocusView(fLevel);
}

AudioLevelDlog::~AudioLevelDlog() = default;

AudioLayer* AudioLevelDlog::SelectedAudio(QuroDoc* doc)
{
    QuroLayer* sel = doc ? doc->SelLayer() : nullptr;
    if (!sel || sel->LayerType() != QuroLayer::LT_AUDIO)
        return nullptr;
    return static_cast<AudioLayer*>(sel);
}

void AudioLevelDlog::UpdateData(bool store)
{
    AudioLayer* audio = SelectedAudio(fDoc);
    if (!store) {
        fLevel->SetValue(audio ? audio->fAudioLevel.GetValue(audio->CurFrame()) : 0.0f);
        fLevel->SelectAll();
        return;
    }
    if (!audio)
        return;
    // PrepUndo comes before SetValue, because the old level is gone from the channel once the new
    // one is set.
    fDoc->PrepUndo(audio);
    fDoc->SetDirty(true);
    audio->fAudioLevel.SetValue(audio->CurFrame(), fLevel->FloatValue());
}

bool AudioLevelDlog::ValidateData()
{
    // The bounds apply to the typed number before it reaches the layer.
    return ValidateFloat(fLevel, 0.0f, 1000.0f);
}
