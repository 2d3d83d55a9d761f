/*
 * Builds the tabbed settings dialog for one layer, choosing the pages by the layer's type, its
 * ancestors and its sound. The constructor tests each condition in turn and AddTab records a label
 * beside each page, so the order of the tests is the tab order that TabIndex searches. Small
 * static helpers decide the cases that depend on more than the type, and MaskingModeOf maps a
 * radio button to its masking mode.
 */
#include "src/layerdlog.h"

#include "lib_quro/audiolayer.h"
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

constexpr unsigned kLayerdlogFlags = 3;
constexpr unsigned kLayerdlogFarSide = 2;

bool IsGroupOrBone(int type)
{
    return type == QuroLayer::LT_GROUP || type == QuroLayer::LT_BONE;
}

bool ParentMasks(QuroLayer* layer)
{
    // The cast relies on a layer's parent being a GroupLayer. A top-level layer has none and
    // counts as unmasked.
    auto* parent = static_cast<GroupLayer*>(layer->Parent());
    return parent && parent->GetGroupMask() != 0;
}

// An audio layer, or an image layer whose movie has a decoded soundtrack.
bool HasDecodedSound(QuroLayer* layer)
{
    if (layer->LayerType() == QuroLayer::LT_AUDIO)
        return true;
    // IsAudioType has to come first, as it is what justifies the cast to AudioLayer.
    return layer->IsAudioType() && static_cast<AudioLayer*>(layer)->AudioData() != nullptr;
}

}  // namespace

LayerDlog::LayerDlog(RV_Wnd* owner, QuroDoc* doc, QuroLayer* layer)
    : RV_Dialog(QuroAppString("/Dialogs/LayerSettings/Title=Layer Settings"), owner, kLayerdlogFlags),
      fDoc(doc),
      fLayer(layer)
{
    RestoreLocation("LayerDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kLayerdlogFlags);
    fTabs = new RV_TabView(kLayerdlogFlags);
    layout->AddChild(fTabs, 0, 0);
    // Without a layer the dialog has no tabs, just the button row. A page's builder runs only if
    // its tab applies, so controls of the other pages keep their null pointers and need a test
    // before use. A top-level vector layer without sound gets General, Shadows, Motion Blur,
    // Vectors and 3D Options, which puts Vectors at index 3.
    if (fLayer) {
        const int type = fLayer->LayerType();
        AddTab("/Dialogs/LayerSettings/General=General", GeneralTab());
        AddTab("/Dialogs/LayerSettings/Shadows=Shadows", ShadowTab());
        AddTab("/Dialogs/LayerSettings/MotionBlur=Motion Blur", MotionBlurTab());
        if (IsGroupOrBone(type) || ParentMasks(fLayer))
            AddTab("/Dialogs/LayerSettings/Masking=Masking", MaskingTab());
        // Groups get the page unconditionally, since physics is switched on there; vector and bone
        // layers get it only under an ancestor that has it on.
        if (type == QuroLayer::LT_GROUP ||
            ((type == QuroLayer::LT_VECTOR || type == QuroLayer::LT_BONE) && PhysicsTest(fLayer)))
            AddTab("/Dialogs/LayerSettings/Physics=Physics", PhysicsTab());
        if (type == QuroLayer::LT_VECTOR)
            AddTab("/Dialogs/LayerSettings/Vectors=Vectors", VectorTab());
        if (IsGroupOrBone(type))
            AddTab("/Dialogs/LayerSettings/DepthSort=Depth Sort", GroupTab());
        if (fLayer->IsBoneType())
            AddTab("/Dialogs/LayerSettings/Bones=Bones", BoneTab());
        if (type == QuroLayer::LT_IMAGE)
            AddTab("/Dialogs/LayerSettings/Image=Image", ImageTab());
        if (type == QuroLayer::LT_SWITCH)
            AddTab("/Dialogs/LayerSettings/Switch=Switch", SwitchTab());
        if (type == QuroLayer::LT_PARTICLE)
            AddTab("/Dialogs/LayerSettings/Particles=Particles", ParticleTab());
        if (type == QuroLayer::LT_NOTE)
            AddTab("/Dialogs/LayerSettings/Note=Note", NoteTab());
        if (type == QuroLayer::LT_3D || type == QuroLayer::LT_VECTOR)
            AddTab("/Dialogs/LayerSettings/3D=3D Options", Model3DTab());
        // Independent of the type tests above, so an image layer with a soundtrack has both an
        // Image and an Audio tab.
        if (HasDecodedSound(fLayer))
            AddTab("/Dialogs/LayerSettings/Audio=Audio", AudioTab());
        if (type == QuroLayer::LT_PATCH)
            AddTab("/Dialogs/LayerSettings/Patch=Patch", PatchTab());
    }
    AddOkCancelRow(this, layout, kLayerdlogFarSide);
}

LayerDlog::~LayerDlog() = default;

void LayerDlog::AddTab(const char* request, RV_View* page)
{
    fTabs->AddTab(QuroAppString(request), page);
    // Keeps the default text after the first equals sign, whatever QuroAppString returned for the
    // tab itself: "/Dialogs/LayerSettings/3D=3D Options" is recorded as "3D Options". A request
    // without an equals sign is recorded whole.
    const char* equals = std::strchr(request, '=');
    fTabLabels.emplace_back(equals ? equals + 1 : request);
}

int LayerDlog::TabIndex(const char* label) const
{
    // Compares exactly, including case, and the label must not be null. Since AddTab adds one
    // label per page, the position found is also the tab's index.
    for (size_t i = 0; i < fTabLabels.size(); ++i)
        if (fTabLabels[i] == label)
            return static_cast<int>(i);
    return -1;
}

bool LayerDlog::PhysicsTest(QuroLayer* layer)
{
    if (!layer)
        return false;
    // Walks from the nearest ancestor upwards, and at each one the bone test precedes the physics
    // test. For a vector layer in a bone layer in a physics group, an unbound layer stops at the
    // bone layer with false, while one bound to bone 0 goes on to the group and gets true. A
    // physics group below the bone layer answers true before the bone layer is reached.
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
    // The position in the table is the button's index, so the order must match that of the radio
    // buttons. Button 2 gives MM_ADD_MASK; -1 or 7 is out of range and gives MM_MASKED.
    static constexpr int kModes[kMaskingCount] = {QuroLayer::MM_MASKED,
                                                  QuroLayer::MM_NOTMASKED,
                                                  QuroLayer::MM_ADD_MASK,
                                                  QuroLayer::MM_ADD_MASK_INVIS,
                                                  QuroLayer::MM_SUB_MASK_INVIS,
                                                  QuroLayer::MM_CLEAR_ADD_MASK,
                                                  QuroLayer::MM_CLEAR_ADD_MASK_INVIS};
    return button >= 0 && button < kMaskingCount ? kModes[button] : QuroLayer::MM_MASKED;
}
