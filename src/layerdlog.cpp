#include "src/layerdlog.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"
#include "src/quro.h"
#include "src/qurownd.h"

#include <cstring>

namespace {

constexpr unsigned kFlags = 3;
constexpr unsigned kFarSide = 2;

bool IsGroupOrBone(int type)
{
    return type == QuroLayer::LT_GROUP || type == QuroLayer::LT_BONE;
}

bool ParentMasks(QuroLayer* layer)
{
    auto* parent = static_cast<GroupLayer*>(layer->Parent());
    return parent && parent->GetGroupMask() != 0;
}

// An audio layer, or an image layer whose movie has a decoded soundtrack.
bool HasDecodedSound(QuroLayer* layer)
{
    return layer->IsAudioType();
}

}  // namespace

LayerDlog::LayerDlog(RV_Wnd* owner, QuroDoc* doc, QuroLayer* layer)
    : RV_Dialog(QuroAppString("/Dialogs/LayerSettings/Title=Layer Settings"), owner, kFlags),
      fDoc(doc),
      fLayer(layer)
{
    RestoreLocation("LayerDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    fTabs = new RV_TabView(kFlags);
    layout->AddChild(fTabs, 0, 0);
    if (fLayer) {
        const int type = fLayer->LayerType();
        AddTab("/Dialogs/LayerSettings/General=General", GeneralTab());
        AddTab("/Dialogs/LayerSettings/Shadows=Shadows", ShadowTab());
        AddTab("/Dialogs/LayerSettings/MotionBlur=Motion Blur", MotionBlurTab());
        if (IsGroupOrBone(type) || ParentMasks(fLayer))
            AddTab("/Dialogs/LayerSettings/Masking=Masking", MaskingTab());
        if (type == QuroLayer::LT_GROUP ||
            ((type == QuroLayer::LT_VECTOR || type == QuroLayer::LT_BONE) && PhysicsTest(fLayer)))
            AddTab("/Dialogs/LayerSettings/Physics=Physics",
                   HeadingTab("PhysicsTab/PhysicsSettings=Physics Settings"));
        if (type == QuroLayer::LT_VECTOR)
            AddTab("/Dialogs/LayerSettings/Vectors=Vectors", VectorTab());
        if (IsGroupOrBone(type))
            AddTab("/Dialogs/LayerSettings/DepthSort=Depth Sort", GroupTab());
        if (fLayer->IsBoneType())
            AddTab("/Dialogs/LayerSettings/Bones=Bones", BoneTab());
        if (type == QuroLayer::LT_IMAGE)
            AddTab("/Dialogs/LayerSettings/Image=Image", ImageTab());
        if (type == QuroLayer::LT_SWITCH)
            AddTab("/Dialogs/LayerSettings/Switch=Switch",
                   HeadingTab("SwitchTab/SwitchSettings=Switch Settings"));
        if (type == QuroLayer::LT_PARTICLE)
            AddTab("/Dialogs/LayerSettings/Particles=Particles", ParticleTab());
        if (type == QuroLayer::LT_NOTE)
            AddTab("/Dialogs/LayerSettings/Note=Note", NoteTab());
        if (type == QuroLayer::LT_3D || type == QuroLayer::LT_VECTOR)
            AddTab("/Dialogs/LayerSettings/3D=3D Options", HeadingTab("3DTab/Shading=Shading"));
        if (HasDecodedSound(fLayer))
            AddTab("/Dialogs/LayerSettings/Audio=Audio", HeadingTab("AudioTab/AudioSettings=Audio Settings"));
        if (type == QuroLayer::LT_PATCH)
            AddTab("/Dialogs/LayerSettings/Patch=Patch", HeadingTab("PatchTab/PatchSettings=Patch Settings"));
    }
    AddOkCancelRow(this, layout, kFarSide);
}

LayerDlog::~LayerDlog() = default;

void LayerDlog::AddTab(const char* request, RV_View* page)
{
    fTabs->AddTab(QuroAppString(request), page);
    const char* equals = std::strchr(request, '=');
    fTabLabels.emplace_back(equals ? equals + 1 : request);
}

int LayerDlog::TabIndex(const char* label) const
{
    for (size_t i = 0; i < fTabLabels.size(); ++i)
        if (fTabLabels[i] == label)
            return static_cast<int>(i);
    return -1;
}

bool LayerDlog::PhysicsTest(QuroLayer* layer)
{
    if (!layer)
        return false;
    for (QuroLayer* up = layer->Parent(); up; up = up->Parent()) {
        if (up->IsBoneType() && layer->LayerParentBone() < 0)
            return false;
        if (static_cast<GroupLayer*>(up)->IsPhysicsEnabled(-1))
            return true;
    }
    return false;
}

int LayerDlog::MaskingModeOf(int button)
{
    static constexpr int kModes[kMaskingCount] = {QuroLayer::MM_MASKED,
                                                  QuroLayer::MM_NOTMASKED,
                                                  QuroLayer::MM_ADD_MASK,
                                                  QuroLayer::MM_ADD_MASK_INVIS,
                                                  QuroLayer::MM_SUB_MASK_INVIS,
                                                  QuroLayer::MM_CLEAR_ADD_MASK,
                                                  QuroLayer::MM_CLEAR_ADD_MASK_INVIS};
    return button >= 0 && button < kMaskingCount ? kModes[button] : QuroLayer::MM_MASKED;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void LayerDlog::SendToSelf(int code)
{
    RV_Message message(code);
    HandleMessage(&message);
}

void LayerDlog::EnableShade(int i)
{
    const ShadeControls& c = fShade[i];
    if (!c.on)
        return;
    const bool on = c.on->Value();
    c.offset->Enable(on);
    c.blur->Enable(on);
    c.size->Enable(on);
    c.color->Enable(on);
    c.direction->Enable(on);
}

void LayerDlog::EnableMaskingExtras()
{
    if (!fExcludeStrokes)
        return;
    bool adding = false;
    for (int i = 0; i < kMaskingCount; ++i) {
        const int mode = MaskingModeOf(i);
        if (fMasking[i]->Value() &&
            (mode == QuroLayer::MM_ADD_MASK || mode == QuroLayer::MM_ADD_MASK_INVIS ||
             mode == QuroLayer::MM_CLEAR_ADD_MASK || mode == QuroLayer::MM_CLEAR_ADD_MASK_INVIS))
            adding = true;
    }
    fExcludeStrokes->Enable(adding);
}

void LayerDlog::EnableNoise()
{
    if (!fNoiseBox[0] || fLayer->LayerType() != QuroLayer::LT_VECTOR)
        return;
    const bool lines = fNoiseBox[0]->Value();
    const bool any = lines || fNoiseBox[1]->Value();
    fNoiseBox[2]->Enable(any);
    fNoiseField[0]->Enable(any);
    fNoiseField[1]->Enable(any);
    fNoiseField[2]->Enable(lines);
    fNoiseBox[3]->Enable(lines);
}

void LayerDlog::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case kOutlineOn:
            if (fOutlineOn) {
                fOutlineWidth->Enable(fOutlineOn->Value());
                fOutlineColor->Enable(fOutlineOn->Value());
            }
            return;
        case kShadowOn:
            EnableShade(0);
            return;
        case kShadingOn:
            EnableShade(1);
            return;
        case kPerspectiveOn:
            if (fPerspOn) {
                const bool on = fPerspOn->Value();
                fPerspBlur->Enable(on);
                fPerspScale->Enable(on);
                fPerspShear->Enable(on);
                fPerspColor->Enable(on);
            }
            return;
        case kMotionBlurOn:
            if (fMotionOn)
                for (RV_TextControl* field : fMotion)
                    field->Enable(fMotionOn->Value());
            return;
        case kMaskingRadio:
            EnableMaskingExtras();
            return;
        case kSortByDepth:
            if (fSortDepth) {
                fSortDistance->Enable(fSortDepth->Value());
                fLayerOrder->Enable(!fSortDepth->Value());
            }
            return;
        case kNoisyOutlines:
        case kNoisyOutlines + 1:
        case kNoisyOutlines + 2:
        case kNoisyOutlines + 3:
            EnableNoise();
            return;
        case kToonOn:
            if (fToonOnBox)
                for (RV_TextControl* field : fToonField)
                    field->Enable(fToonOnBox->Value());
            PreviewToon();
            return;
        case kToonEdited:
            PreviewToon();
            return;
        case kOnAtStart:
            if (fParticleBox[0])
                fParticleBox[1]->Enable(fParticleBox[0]->Value());
            return;
        default:
            RV_Dialog::HandleMessage(message);
    }
}

void LayerDlog::OnEndDialog(int code)
{
    if (fLayer && fLayer->LayerType() == QuroLayer::LT_IMAGE) {
        static_cast<ImageLayer*>(fLayer)->EndToonPreview();
        if (code == MSG_CANCEL)
            RestoreToon();
    }
    if (fOwner)
        fOwner->SendMessage(1001);
    RV_Dialog::OnEndDialog(code);
}
