// The live preview of the character wizard dialog: the preview document's one character layer,
// rebuilt after each change (one view while a mouse button is held), framed for the body or the
// face, turned by the view slider and played by the window timer from the event clock.
#include "src/characterwizarddialog.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_tabview.h"
#include "src/layerpreview.h"

#include <cmath>

namespace {

// The walk loops for ever without an action document.
constexpr int kEndlessEndFrame = 32768;

}  // namespace

float CharacterWizardDialog::TimerPeriod(float fps)
{
    return 0.5f / (fps < 1.0f ? 1.0f : fps);
}

SwitchLayer* CharacterWizardDialog::PreviewTop() const
{
    QuroLayer* top = fPreviewDoc->CountLayers() > 0 ? fPreviewDoc->Layer(0) : nullptr;
    return top && top->LayerType() == QuroLayer::LT_SWITCH ? static_cast<SwitchLayer*>(top) : nullptr;
}

// round(elapsed seconds x frame rate) mod the end frame, + 1; halves away from zero.
int CharacterWizardDialog::PlayFrame() const
{
    const int end = fPreviewDoc->EndFrameValue() > 0 ? fPreviewDoc->EndFrameValue() : 1;
    const long frames = std::lround(fStopwatch.ElapsedTime() * static_cast<double>(fPreviewDoc->Fps()));
    return static_cast<int>(frames % end) + 1;
}

void CharacterWizardDialog::UpdateCharacter()
{
    if (fDragging)
        fRebuiltWhileDragging = true;
    ++fRebuilds;
    if (fPreviewDoc->CountLayers() > 0) {
        QuroLayer* old = fPreviewDoc->Layer(0);
        fPreview->SetLayer(nullptr, nullptr);
        fPreviewDoc->RemoveLayer(old, true);
        delete old;
    }
    const int position = fViewSlider->Value();
    const CharacterDirection view = fDragging ? CharacterWizard::SliderDirection(position) : DIR_ALL_VIEWS;
    QuroLayer* top = fWizard.InsertCharacter(fPreviewDoc.get(), false, view, true, true, true, nullptr);
    if (!top)
        return;
    fPreviewDoc->SetEndFrame(fWizard.fActionDoc ? fPreviewDoc->AnimDuration() + 1 : kEndlessEndFrame);

    const float head = fWizard.HeadHeight.value;
    const float legs = fWizard.LegLength.value;
    const float t = head + fWizard.TorsoHeight.value + legs;
    const bool face =
        fTabs->ActiveTab() == kFaceTab && fWizard.CharacterType != CharacterWizard::CHAR_CREATURE;
    if (!face || t <= 0.0f) {
        const float s = 1.25f * fWizard.Scale.value;
        top->fTranslation.SetValue(0, RV_Vector3(0, t > 0.0f ? legs / t - 0.7f : 0.0f, 0));
        top->fScale.SetValue(0, RV_Vector3(s, s, s));
    } else {
        const float k = 0.9f / (head / t);
        const float y = legs / t - (1.5f * head * 0.5f + (fWizard.TorsoHeight.value + legs)) * k / t;
        float x = 0.0f;
        if (fDragging && position == 2)
            x = -0.05f * k;
        else if (fDragging && position == 6)
            x = 0.05f * k;
        top->fTranslation.SetValue(0, RV_Vector3(x, y, 0));
        if (!fDragging) {
            if (QuroLayer* side = PreviewTop() ? PreviewTop()->Layer(2) : nullptr)
                side->fTranslation.SetValue(0, RV_Vector3(-0.05f, 0, 0));
        }
        top->fScale.SetValue(0, RV_Vector3(k, k, k));
    }
    fPreviewDoc->SetCurFrame(fTabs->ActiveTab() == kMovementTab ? PlayFrame() : 0);
    UpdateCharacterRotation();
    fPreview->SetLayer(fPreviewDoc.get(), top);
    // The build settles the clothing types (a Creature wears none): show what it kept.
    ShowClothingTypes();
}

void CharacterWizardDialog::UpdateCharacterRotation()
{
    const char* label = fWizard.UpdateCharacterRotation(PreviewTop(), fViewSlider->Value());
    if (fViewLabel && label)
        fViewLabel->SetValue(label);
    // The switch and the flip are keyed at frame 0: show them at the current frame.
    if (SwitchLayer* top = PreviewTop())
        top->SetCurFrame(fPreviewDoc->CurFrame());
}

void CharacterWizardDialog::Tick()
{
    const int tab = fTabs->ActiveTab();
    if (tab != fLastTab) {
        if (tab == kFaceTab || fLastTab == kFaceTab)
            UpdateCharacter();
        fLastTab = tab;
    }
    if (tab == kMovementTab) {
        fPreviewDoc->SetCurFrame(PlayFrame());
        fPreview->Refresh();
    } else if (fPreviewDoc->CurFrame() != 0) {
        fPreviewDoc->SetCurFrame(0);
        fPreview->Refresh();
    }
}

void CharacterWizardDialog::AttachedToWindow()
{
    RV_Dialog::AttachedToWindow();
    if (RV_Wnd* wnd = Window()) {
        if (fTimer)
            wnd->KillTimer(fTimer);
        fTimer = wnd->SetTimer(TimerPeriod(fPreviewDoc->Fps()), this, kPreviewTick);
    }
}

void CharacterWizardDialog::DetachedFromWindow()
{
    if (fTimer && Window())
        Window()->KillTimer(fTimer);
    fTimer = 0;
    RV_Dialog::DetachedFromWindow();
}

void CharacterWizardDialog::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                                        RV_Message* message)
{
    fDragging = true;
    fRebuiltWhileDragging = false;
    RV_Dialog::OnMouseDown(where, button, modifiers, message);
}

void CharacterWizardDialog::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers,
                                      RV_Message* message)
{
    fDragging = false;
    // Read first: the release may press OK, which ends the dialog.
    const bool rebuild = fRebuiltWhileDragging;
    fRebuiltWhileDragging = false;
    RV_Dialog::OnMouseUp(where, button, modifiers, message);
    if (rebuild)
        SendToSelf(kValueChanged);
}
