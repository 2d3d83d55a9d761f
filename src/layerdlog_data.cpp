// Filling the Layer Settings dialog from its layer, checking the fields and writing them back.
// Lengths shown in pixels are stored as fractions of the document height H; percentages as a
// fraction from 0 to 1; angles as radians. Animated effects are keyed at E (the layer's frame
// when its effects are animated, else 0); visibility and flips at the layer's frame F.
#include "src/layerdlog.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/mesh3doptions.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_lipsync.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_path.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/noisepreview.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, halves away from zero.
int Round(float x)
{
    // The cast cuts off the fraction, so half is added on the side away from zero: 2.5 becomes 3.0
    // and gives 3, and -2.5 becomes -(3.0) and gives -3. A plain cast of x + 0.5 would turn -2.5
    // into -2.
    return x > 0.0f ? static_cast<int>(x + 0.5f) : -static_cast<int>(0.5f - x);
}

// Both ends are included, and lo must not exceed hi.
int Clamp(int v, int lo, int hi)
{
    return std::min(std::max(v, lo), hi);
}

// Alpha counts too, so a change of transparency alone is enough to have a colour stored.
bool Same(rgb_color a, rgb_color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Reads a colour channel as the plain struct the swatches work with, so that Same can compare the
// remembered value with the swatch.
rgb_color ColorAt(AnimColor& channel, int frame)
{
    return channel.GetValue(frame).AsColorStruct();
}

// Bone layers count as groups here because they also carry a group mask; StoreGrouping relies on
// this before it casts to GroupLayer.
bool IsGroupKind(int type)
{
    return type == QuroLayer::LT_GROUP || type == QuroLayer::LT_BONE;
}

// Pointers to the channels of one shade, so that shadow and shading can share the same fill and
// store loops. They point into the layer and must not outlive it.
struct ShadeChannels {
    AnimBool* on;
    AnimVal* angle;
    AnimVal* offset;
    AnimVal* blur;
    AnimVal* size;
    AnimColor* color;
};

// Direction of a vector in 0 to 2 pi.
float DirectionOf(RV_Vector2 v)
{
    float angle = std::atan2(v.y, v.x);
    // The negative half is moved up by one turn: (0, -1) gives -pi/2, which becomes 3 pi/2. A zero
    // vector gives 0, so a vector without length has no direction to remember.
    if (angle < 0.0f)  // atan2 gives -pi to pi: one turn at most
        angle += 2.0f * RV_Math::kPi;
    return angle;
}

// Inverse of DirectionOf together with Mag: it lays the magnitude along the x axis and turns it by
// the direction in radians. A magnitude of 0 gives the zero vector whatever the direction.
RV_Vector2 Polar(float magnitude, float direction)
{
    RV_Vector2 v(magnitude, 0.0f);
    v.Rotate(direction);
    return v;
}

// The 3D options a layer's 3D Options tab edits: a 3D layer's own, or a vector layer's for its 3D
// form; null for other kinds.
Mesh3DOptions* OptionsOf(QuroLayer* layer)
{
    // The layer type is checked before each cast, and the returned pointer leads into the layer
    // itself, so writing through it changes the layer at once.
    if (layer->LayerType() == QuroLayer::LT_3D)
        return &static_cast<Mesh3DLayer*>(layer)->f3DOptions;
    if (layer->LayerType() == QuroLayer::LT_VECTOR)
        return &static_cast<MeshLayer*>(layer)->f3DOptions;
    return nullptr;
}

// Shading popup positions: None, Smooth, Toon, Hatched; the options count None 0, Toon 1, Hatched 2,
// Smooth 3.
constexpr int kShadingModeOfItem[4] = {0, 3, 1, 2};

ShadeChannels ShadeOf(QuroLayer* layer, int i)
{
    // The size field means expansion for a shadow and contraction for a shading; the other
    // channels correspond one to one. The order of the values must match the members of
    // ShadeChannels.
    if (i == 0)
        return {&layer->fLayerShadow, &layer->fShadowAngle,     &layer->fShadowOffset,
                &layer->fShadowBlur,  &layer->fShadowExpansion, &layer->fShadowColor};
    return {&layer->fLayerShading, &layer->fShadingAngle,       &layer->fShadingOffset,
            &layer->fShadingBlur,  &layer->fShadingContraction, &layer->fShadingColor};
}

}  // namespace

// False reads the layer into the controls and true writes the controls back. Filling must come
// first, because storing compares the controls with the values Fill remembered in fShown.
void LayerDlog::UpdateData(bool store)
{
    if (!fLayer || !fDoc)
        return;
    if (store)
        Store();
    else
        Fill();
}

// ---------------------------------------------------------------------------------------------
// Filling
// ---------------------------------------------------------------------------------------------

void LayerDlog::Fill()
{
    // These four run for each kind of layer. The later steps test one control of their group,
    // since a group's controls exist only where the layer's kind has that tab; the casts to the
    // layer class depend on that.
    FillGeneral();
    FillShadows();
    FillMotionBlur();
    FillGrouping();
    if (fNoiseBox[0])
        FillVectors();
    if (fToonOnBox)
        FillImage();
    if (fInterpolate) {
        fInterpolate->SetValue(static_cast<SwitchLayer*>(fLayer)->InterpMode());
        // An empty path means no data file was chosen in this dialog, so StoreSwitch leaves the
        // switch's present source file alone unless one is picked.
        fSwitchDataPath = "";
        FillSyncSource();
    }
    if (fParticleField[0])
        FillParticles();
    if (fEdgeBox[0])
        Fill3D();
    if (fAudioLevel) {
        auto* A = static_cast<AudioLayer*>(fLayer);
        // The path has no field of its own to hold it; it stays in fAudioPath, and Store compares
        // it with the layer's file.
        fAudioPath = A->AudioFile();
        fAudioLevel->SetValue(static_cast<float>(A->fAudioLevel.value));
        fSpatial->SetValue(A->SpatialPositioning());
        fAudioText->SetValue(A->AudioText());
    }
    if (fGravityOn || fPhysBox[kPhysEnable])
        FillPhysics();
    if (fTargetPopup)
        FillPatch();
    if (fNote) {
        fNote->SetValue(static_cast<NoteLayer*>(fLayer)->NoteText());
        // The note's tab is brought forward before its field takes the focus, so that typing can
        // begin at once with the old text selected.
        fTabs->ActivateTab(4);
        fNote->Focus(true);
        fNote->SelectAll();
    } else if (fName->IsEnabled()) {
        fName->Focus(true);
        fName->SelectAll();
    }
}

// The General tab: names, flags, blur, opacity, blending, the layer's files and the outline.
void LayerDlog::FillGeneral()
{
    QuroLayer* L = fLayer;
    const float H = static_cast<float>(fDoc->Height());
    const int F = L->CurFrame();
    // Values are remembered in the form the controls show. StoreGeneral compares against these, so
    // a control that was not touched causes no key and no rounding of the stored fraction.
    Shown& s = fShown;
    fName->SetValue(L->Name());
    fHideInEdit->SetValue(L->IsRenderOnly());
    fDontRender->SetValue(L->IsEditOnly());
    fAnimatedEffects->SetValue(L->HasAnimatedLayerEffects());
    s.visible = L->fVisibility.GetValue(F);
    fVisible->SetValue(s.visible);
    // With a document 720 pixels high, a stored blur of 0.0125 is shown as 9, and 9 / 720 gives
    // the same fraction back. The clamp is applied before the value is remembered, so field and
    // memory agree.
    s.blur = Clamp(Round(L->fBlur.GetValue(F) * H), 0, 256);
    s.opacity = Clamp(Round(L->fAlpha.GetValue(F) * 100.0f), 0, 100);
    s.autoShading = Clamp(Round(L->fAmbientOcclusion.GetValue(F) * H), 0, 256);
    fBlur->SetValue(s.blur);
    fOpacity->SetValue(s.opacity);
    fAutoShading->SetValue(s.autoShading);
    s.flipH = L->fFlipH.GetValue(F);
    s.flipV = L->fFlipV.GetValue(F);
    fFlipH->SetValue(s.flipH);
    fFlipV->SetValue(s.flipV);
    fRotateToFollow->SetValue(L->DoesRotateToFollow());
    fFaceCamera->SetValue(L->DoesFaceCamera());
    fScaleCompensation->SetValue(L->HasScaleCompensation());
    fImmuneToCamera->SetValue(L->IsImmuneToCamera());
    // Only a layer at the top level, without a parent, can have this setting changed; for others
    // the box shows the value but is disabled.
    fImmuneToCamera->Enable(L->Parent() == nullptr);
    fImmuneToDof->SetValue(L->IsImmuneToDof());
    if (RV_Menu* menu = fBlending->Menu()) {
        menu->UncheckAll();
        // Items are coded from kBlendingBase by blending mode. StoreGeneral reads the position of
        // the checked item as the mode, so the menu has to list the modes in numeric order from 0.
        menu->SetChecked(kBlendingBase + L->BlendingMode(), true);
    }
    fBlending->Redraw(true);
    fHsvPath = L->HsvImage();
    fScriptPath = L->LayerScript();
    // The box is not stored by itself: it is checked exactly when there is a path, and ChooseHsv
    // and ChooseScript keep the pair in step afterwards.
    fHsvBox->SetValue(!fHsvPath.IsEmpty());
    fScriptBox->SetValue(!fScriptPath.IsEmpty());

    s.outlineOn = L->fLayerOutline.GetValue(F);
    s.outlineWidth = Round(L->fOutlineWidth.GetValue(F) * H);
    s.outlineColor = ColorAt(L->fOutlineColor, F);
    fOutlineOn->SetValue(s.outlineOn);
    fOutlineWidth->SetValue(Clamp(s.outlineWidth, 0, 30));
    fOutlineColor->SetValue(s.outlineColor);
    // Sent after the box has its value, because the handler reads the box to enable width and
    // colour.
    SendToSelf(kOutlineOn);
}

// The Shadows tab: the shadow and the shading, the perspective shadow.
void LayerDlog::FillShadows()
{
    QuroLayer* L = fLayer;
    const float H = static_cast<float>(fDoc->Height());
    const int F = L->CurFrame();
    Shown& s = fShown;
    // The first pass handles the shadow and the second the shading; fShade, fShown.shade and
    // ShadeOf share this index.
    for (int i = 0; i < 2; ++i) {
        const ShadeChannels ch = ShadeOf(L, i);
        const ShadeControls& c = fShade[i];
        Shown::Shade& m = s.shade[i];
        m.on = ch.on->GetValue(F);
        const float angle = ch.angle->GetValue(F);
        // The angle is remembered in whole degrees for the comparison, while the widget gets the
        // exact radians. A value that comes back from the widget slightly altered therefore does
        // not count as a change.
        m.angle = Round(angle * 180.0f / RV_Math::kPi);
        m.offset = Round(ch.offset->GetValue(F) * H);
        m.blur = Round(ch.blur->GetValue(F) * H);
        m.size = Round(ch.size->GetValue(F) * H);
        m.color = ColorAt(*ch.color, F);
        c.on->SetValue(m.on);
        c.direction->SetValue(angle);
        c.offset->SetValue(m.offset);
        c.blur->SetValue(Clamp(m.blur, 0, 256));
        c.size->SetValue(Clamp(m.size, 0, 30));
        c.color->SetValue(m.color);
        // Each pass sends its own code, since EnableShade sets up one shade at a time.
        SendToSelf(i == 0 ? kShadowOn : kShadingOn);
    }

    s.perspOn = L->fPerspectiveShadow.GetValue(F);
    s.perspBlur = Round(L->fPerspectiveBlur.GetValue(F) * H);
    // Scale and shear are plain factors, not lengths, so they are neither multiplied by H nor
    // rounded; StoreShadows compares them with a small tolerance instead.
    s.perspScale = L->fPerspectiveScale.GetValue(F);
    s.perspShear = L->fPerspectiveShear.GetValue(F);
    s.perspColor = ColorAt(L->fPerspectiveColor, F);
    fPerspOn->SetValue(s.perspOn);
    fPerspBlur->SetValue(Clamp(s.perspBlur, 0, 256));
    fPerspScale->SetValue(s.perspScale);
    fPerspShear->SetValue(s.perspShear);
    fPerspColor->SetValue(s.perspColor);
    SendToSelf(kPerspectiveOn);
}

// The Motion Blur tab: frames, skip, start and end opacity in percent, radius in pixels.
void LayerDlog::FillMotionBlur()
{
    QuroLayer* L = fLayer;
    const float H = static_cast<float>(fDoc->Height());
    const int F = L->CurFrame();
    Shown& s = fShown;
    s.motionOn = L->fMotionBlur.GetValue(F);
    // The five slots have the order of the fMotion fields: frames, skip, start opacity, end
    // opacity, radius. StoreMotionBlur and the range table in ValidateData use the same positions,
    // so a change of order has to be made in all of them.
    s.motion[0] = Round(L->fMotionBlurFrames.GetValue(F));
    s.motion[1] = Round(L->fMotionBlurSkip.GetValue(F));
    s.motion[2] = Round(L->fMotionBlurAlphaStart.GetValue(F) * 100.0f);
    s.motion[3] = Round(L->fMotionBlurAlphaEnd.GetValue(F) * 100.0f);
    s.motion[4] = Round(L->fMotionBlurRadius.GetValue(F) * H);
    fMotionOn->SetValue(s.motionOn);
    for (int i = 0; i < 5; ++i)
        fMotion[i]->SetValue(s.motion[i]);
    // The handler enables or disables all five fields by the box that was just set.
    SendToSelf(kMotionBlurOn);
}

// Masking, group sorting and bone binding, where the layer's kind has them.
void LayerDlog::FillGrouping()
{
    QuroLayer* L = fLayer;
    if (fMasking[0]) {
        if (fGroupMask[0]) {
            const int mask = static_cast<GroupLayer*>(L)->GetGroupMask();
            // A mask value other than 1 or 2 selects button 0, so one button is checked even for
            // an unexpected value.
            fGroupMask[mask == 1 || mask == 2 ? mask : 0]->SetValue(true);
        }
        // Button 0 is the fallback when no later button's mode equals the layer's, which is why
        // the search starts at 1.
        int button = 0;
        for (int i = 1; i < kMaskingCount; ++i)
            if (MaskingModeOf(i) == L->MaskingMode())
                button = i;
        fMasking[button]->SetValue(true);
        if (fExcludeStrokes)
            fExcludeStrokes->SetValue(static_cast<MeshLayer*>(L)->fExcludeLinesFromMask);
        // Exclude Strokes depends on which masking button is checked, so this comes after the
        // selection.
        SendToSelf(kMaskingRadio);
    }
    if (fSortDepth) {
        auto* group = static_cast<GroupLayer*>(L);
        fSortDepth->SetValue(group->IsDepthSorted());
        fSortDistance->SetValue(group->IsDistanceSorted());
        fLayerOrder->SetValue(group->IsLayerOrderingEnabled());
        // Sent last because depth sorting decides which of the other two boxes is enabled.
        SendToSelf(kSortByDepth);
    }
    if (auto* bone = fBinding[0] ? dynamic_cast<BoneLayer*>(L) : nullptr) {
        // With a binding mode other than these two, neither button is checked. StoreGrouping then
        // finds neither set and leaves the skeleton's mode as it is.
        const int mode = bone->Skeleton()->fBindingMode;
        if (mode == FLEXI_BINDING)
            fBinding[0]->SetValue(true);
        else if (mode == REGION_BINDING)
            fBinding[1]->SetValue(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Checking
// ---------------------------------------------------------------------------------------------

bool LayerDlog::ValidateData()
{
    struct Range {
        RV_TextControl* field;
        int lo, hi;
    };
    // Limits are in the units shown: pixels, percent or counts. Fields the layer's kind does not
    // have are null and are skipped by the loop.
    const Range ranges[] = {
        {fBlur, 0, 256},           {fOpacity, 0, 100},          {fAutoShading, 0, 256},
        {fOutlineWidth, 1, 30},    {fShade[0].offset, 0, 1024}, {fShade[0].blur, 0, 256},
        {fShade[0].size, 0, 30},   {fShade[1].offset, 0, 1024}, {fShade[1].blur, 0, 256},
        {fShade[1].size, 0, 30},   {fMotion[0], 1, 1024},       {fMotion[1], 1, 1024},
        {fMotion[2], 0, 100},      {fMotion[3], 0, 100},        {fMotion[4], 0, 256},
        {fNoiseField[0], 1, 1024}, {fNoiseField[1], 1, 1024},   {fNoiseField[2], 1, 16},
    };
    // The preview reads the noise fields while they are corrected.
    const bool previewing = fPreview && fPreview->IsRunning();
    // The running state is saved first, so that a preview that was standing still is not started
    // by the check.
    if (previewing)
        fPreview->Stop();
    bool ok = true;
    // The loop does not stop at the first failure: each field is checked, and one bad value is
    // enough to make the result false.
    for (const Range& r : ranges)
        if (r.field && !ValidateInt(r.field, r.lo, r.hi))
            ok = false;
    if (previewing)
        fPreview->Start();
    // Toon, shading and edge fields are checked after the preview has resumed, since it does not
    // depend on them. The density is a percentage and the crease threshold is in degrees, from 0
    // to 90.
    const Range more[] = {
        {fToonField[0], 0, 255},    {fToonField[1], 0, 255},    {fToonField[2], 0, 255},
        {fToonField[3], -255, 255}, {fToonField[4], -255, 255}, {fToonField[5], 0, 12},
        {fShadingDensity, 0, 100},  {fThreshold, 0, 90},        {fEdgeExtension, 0, 100},
    };
    for (const Range& r : more)
        if (r.field && !ValidateInt(r.field, r.lo, r.hi))
            ok = false;
    if (fAudioLevel && !ValidateFloat(fAudioLevel, -1000.0f, 1000.0f))
        ok = false;
    // Gravity is entered as a magnitude with a separate direction, so it has no negative values;
    // an upward pull is made by turning the direction.
    if (fGravityMagnitude && !ValidateFloat(fGravityMagnitude, 0.0f, 10000.0f))
        ok = false;
    if (fPhysField[kPhysLifetime] && !ValidateInt(fPhysField[kPhysLifetime], 0, 1000000))
        ok = false;
    struct FloatRange {
        RV_TextControl* field;
        float lo, hi;
    };
    // These need fractions, so they are checked as floats. Density starts at 0.01 and so cannot be
    // zero, and motor speed is in degrees and takes both signs, one for each way of turning.
    const FloatRange floats[] = {
        {fPhysField[kPhysSpeed], 0.0f, 100.0f},           {fPhysField[kPhysDensity], 0.01f, 100.0f},
        {fPhysField[kPhysFriction], 0.0f, 5.0f},          {fPhysField[kPhysSpring], 0.0f, 1.0f},
        {fPhysField[kPhysMotorSpeed], -3600.0f, 3600.0f}, {fPhysField[kPhysTorque], 0.0f, 1000.0f},
        {fPhysField[kPhysForceMagnitude], 0.0f, 1000.0f},
    };
    for (const FloatRange& r : floats)
        if (r.field && !ValidateFloat(r.field, r.lo, r.hi))
            ok = false;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Applying
// ---------------------------------------------------------------------------------------------

void LayerDlog::Store()
{
    // The layer's own current frame, which is where visibility, flips and the audio level are
    // keyed.
    const int F = fLayer->CurFrame();
    // The undo step records the toon effect as it was before the preview.
    if (fToonOnBox) {
        // Ending the preview and restoring come before PrepUndo. Otherwise undo would return to
        // the previewed effect instead of the one the layer had when the dialog opened. StoreImage
        // writes the new values afterwards.
        static_cast<ImageLayer*>(fLayer)->EndToonPreview();
        RestoreToon();
    }
    // One undo step for everything the dialog writes into its layer.
    fDoc->PrepUndo(fLayer);

    // StoreGeneral goes first because it stores the animated effects flag and derives E from it;
    // the shadows and the motion blur are then keyed at the same frame.
    const int E = StoreGeneral(F);
    StoreShadows(E);
    StoreMotionBlur(E);
    StoreGrouping();
    if (fNoiseBox[0])
        StoreVectors();
    if (fToonOnBox)
        StoreImage();
    if (fSyncPopup)
        StoreSwitch();
    if (fParticleField[0])
        StoreParticles();
    if (fNote)
        static_cast<NoteLayer*>(fLayer)->SetNoteText(fNote->Value());
    if (fEdgeBox[0])
        Store3D();
    if (fAudioLevel) {
        auto* A = static_cast<AudioLayer*>(fLayer);
        // The file is set only when it differs from the layer's, so an OK for other settings does
        // not set the same sound again.
        if (!(fAudioPath == A->AudioFile()))
            A->SetAudioFile(fAudioPath);
        const float level = fAudioLevel->FloatValue();
        // The field shows a rounded decimal, so the level must differ by at least 0.001 before a
        // key is made at F.
        if (std::fabs(level - static_cast<float>(A->fAudioLevel.value)) >= 0.001f)
            A->fAudioLevel.SetValue(F, level);
        A->SetSpatialPositioning(fSpatial->Value());
        A->SetAudioText(fAudioText->Value());
    }
    if (fGravityOn || fPhysBox[kPhysEnable])
        StorePhysics();
    if (fTargetPopup && fTargets.Count() > 0) {
        // FillPatch adds a menu item and an entry in fTargets together, so the position of the
        // checked item is also the index of its layer.
        const int item = fTargetPopup->Menu() ? fTargetPopup->Menu()->FirstChecked() : -1;
        if (auto* target = static_cast<QuroLayer*>(fTargets[item]))
            static_cast<PatchLayer*>(fLayer)->SetTargetLayer(target);
    }

    // Runs after all fields are written, since the depth sorting flags may just have changed.
    fDoc->FullDepthSort();
    fDoc->SetDirty();
    // The frame number stays the same; setting it again follows the writing of the new keys and
    // flags. The redraw messages come last so that views and palettes show the finished state.
    fDoc->SetCurFrame(fDoc->CurFrame());
    if (fOwner)
        fOwner->SendMessage(kRedrawViewsMsg);
    if (auto* app = dynamic_cast<Quro*>(RV_App::gApp))
        if (QuroWnd* main = app->MainWnd())
            main->SendMessage(kRedrawPalettesMsg);
}

// The General tab, visibility and flips keyed at F; returns E, the frame the effects are keyed at.
int LayerDlog::StoreGeneral(int F)
{
    QuroLayer* L = fLayer;
    const float H = static_cast<float>(fDoc->Height());
    const Shown& s = fShown;
    L->SetName(fName->Value());
    L->SetRenderOnly(fHideInEdit->Value());
    L->SetEditOnly(fDontRender->Value());
    L->SetAnimatedLayerEffects(fAnimatedEffects->Value());
    // The flag is stored one line earlier, so E follows the choice made in this dialog. At frame
    // 24, E is 24 with animated effects and 0 without them.
    const int E = L->HasAnimatedLayerEffects() ? F : 0;

    // Each channel is keyed only if its control differs from what FillGeneral remembered. Without
    // the test, each OK would add keys at the current frame for settings nobody changed.
    if (fVisible->Value() != s.visible)
        L->fVisibility.SetValue(F, fVisible->Value());
    // H is a float, so the division keeps the fraction: 9 pixels of 720 are stored as 0.0125. With
    // an integer height the result would be 0.
    if (fBlur->IntValue() != s.blur)
        L->fBlur.SetValue(E, fBlur->IntValue() / H);
    if (fOpacity->IntValue() != s.opacity)
        L->fAlpha.SetValue(E, fOpacity->IntValue() / 100.0f);
    if (fAutoShading->IntValue() != s.autoShading)
        L->fAmbientOcclusion.SetValue(E, fAutoShading->IntValue() / H);
    if (fFlipH->Value() != s.flipH)
        L->fFlipH.SetValue(F, fFlipH->Value());
    if (fFlipV->Value() != s.flipV)
        L->fFlipV.SetValue(F, fFlipV->Value());

    // These settings are not animated; they are written without a comparison because this creates
    // no keys.
    L->SetRotateToFollow(fRotateToFollow->Value());
    L->SetFaceCamera(fFaceCamera->Value());
    L->SetScaleCompensation(fScaleCompensation->Value());
    L->SetImmuneToCamera(fImmuneToCamera->Value());
    L->SetImmuneToDof(fImmuneToDof->Value());
    // An empty path removes the HSV image or the script; that is what an unchecked box leaves in
    // these members.
    L->SetHsvImage(fHsvPath);
    L->SetLayerScript(fScriptPath);
    if (const RV_Menu* menu = fBlending->Menu()) {
        const int checked = menu->FirstChecked();
        // Nothing is checked when FirstChecked is negative, and the layer then keeps its blending
        // mode.
        if (checked >= 0)
            L->SetBlendingMode(checked);
    }

    const int width = fOutlineWidth->IntValue();
    const rgb_color outlineColor = fOutlineColor->Value();
    // On, width and colour are keyed together, so the outline has a complete set of keys at E even
    // if only one of the three changed.
    if (fOutlineOn->Value() != s.outlineOn || width != s.outlineWidth ||
        !Same(outlineColor, s.outlineColor)) {
        L->fLayerOutline.SetValue(E, fOutlineOn->Value());
        L->fOutlineWidth.SetValue(E, width / H);
        L->fOutlineColor.SetValue(E, outlineColor);
    }
    return E;
}

// The Shadows tab: a shade's or the perspective shadow's channels are keyed together when one of
// its controls changed.
void LayerDlog::StoreShadows(int E)
{
    QuroLayer* L = fLayer;
    const float H = static_cast<float>(fDoc->Height());
    const Shown& s = fShown;
    for (int i = 0; i < 2; ++i) {
        const ShadeChannels ch = ShadeOf(L, i);
        const ShadeControls& c = fShade[i];
        const Shown::Shade& m = s.shade[i];
        const float angle = c.direction->Value();
        const rgb_color color = c.color->Value();
        // The angle goes through the same rounding to degrees as in FillShadows, and the lengths
        // are compared as whole pixels. Comparing the stored fractions instead would report
        // changes caused by rounding alone.
        if (c.on->Value() != m.on || Round(angle * 180.0f / RV_Math::kPi) != m.angle ||
            c.offset->IntValue() != m.offset || c.blur->IntValue() != m.blur ||
            c.size->IntValue() != m.size || !Same(color, m.color)) {
            ch.on->SetValue(E, c.on->Value());
            // The exact angle in radians is stored, not the whole degrees used for the comparison.
            ch.angle->SetValue(E, angle);
            ch.offset->SetValue(E, c.offset->IntValue() / H);
            ch.blur->SetValue(E, c.blur->IntValue() / H);
            ch.size->SetValue(E, c.size->IntValue() / H);
            ch.color->SetValue(E, color);
        }
    }

    const float scale = fPerspScale->FloatValue();
    const float shear = fPerspShear->FloatValue();
    const rgb_color perspColor = fPerspColor->Value();
    // Scale and shear pass through text fields, so differences up to 1e-6 are treated as
    // unchanged.
    if (fPerspOn->Value() != s.perspOn || fPerspBlur->IntValue() != s.perspBlur ||
        std::fabs(scale - s.perspScale) > 1e-6f || std::fabs(shear - s.perspShear) > 1e-6f ||
        !Same(perspColor, s.perspColor)) {
        L->fPerspectiveShadow.SetValue(E, fPerspOn->Value());
        L->fPerspectiveBlur.SetValue(E, fPerspBlur->IntValue() / H);
        L->fPerspectiveScale.SetValue(E, scale);
        L->fPerspectiveShear.SetValue(E, shear);
        L->fPerspectiveColor.SetValue(E, perspColor);
    }
}

// One changed control is enough to key all six channels at E, which keeps the settings of a frame
// together. Opacities go back from percent to fractions and the radius from pixels to a share of
// H; frames and skip are counts stored as floats.
void LayerDlog::StoreMotionBlur(int E)
{
    QuroLayer* L = fLayer;
    const float H = static_cast<float>(fDoc->Height());
    const Shown& s = fShown;
    bool motionChanged = fMotionOn->Value() != s.motionOn;
    for (int i = 0; i < 5; ++i)
        motionChanged = motionChanged || fMotion[i]->IntValue() != s.motion[i];
    if (motionChanged) {
        L->fMotionBlur.SetValue(E, fMotionOn->Value());
        L->fMotionBlurFrames.SetValue(E, static_cast<float>(fMotion[0]->IntValue()));
        L->fMotionBlurSkip.SetValue(E, static_cast<float>(fMotion[1]->IntValue()));
        L->fMotionBlurAlphaStart.SetValue(E, fMotion[2]->IntValue() / 100.0f);
        L->fMotionBlurAlphaEnd.SetValue(E, fMotion[3]->IntValue() / 100.0f);
        L->fMotionBlurRadius.SetValue(E, fMotion[4]->IntValue() / H);
    }
}

// Masking, group sorting and bone binding, where the layer's kind has them.
void LayerDlog::StoreGrouping()
{
    QuroLayer* L = fLayer;
    const int type = L->LayerType();
    if (fMasking[0]) {
        // The type is tested as well as the button, because the cast to GroupLayer is valid only
        // for groups and bone layers. The button's index is the mask value itself.
        if (fGroupMask[0] && IsGroupKind(type))
            for (int mode = 0; mode < 3; ++mode)
                if (fGroupMask[mode]->Value())
                    static_cast<GroupLayer*>(L)->SetGroupMask(mode);
        // Unlike the group mask, the masking mode is not the button's index, so it is translated
        // with MaskingModeOf, as in FillGrouping.
        for (int i = 0; i < kMaskingCount; ++i)
            if (fMasking[i]->Value())
                L->SetMaskingMode(MaskingModeOf(i));
        if (fExcludeStrokes)
            static_cast<MeshLayer*>(L)->fExcludeLinesFromMask = fExcludeStrokes->Value();
    }
    if (fSortDepth) {
        auto* group = static_cast<GroupLayer*>(L);
        // All three flags are stored even when a box is disabled, so a distance choice survives
        // while depth sorting is off.
        group->SetDepthSorted(fSortDepth->Value());
        group->SetDistanceSorted(fSortDistance->Value());
        group->EnableLayerOrdering(fLayerOrder->Value());
    }
    if (auto* bone = fBinding[0] ? dynamic_cast<BoneLayer*>(L) : nullptr) {
        M_Skeleton* skeleton = bone->Skeleton();
        // If neither button is checked, the skeleton keeps a binding mode that this dialog does
        // not offer.
        if (fBinding[0]->Value())
            skeleton->fBindingMode = FLEXI_BINDING;
        else if (fBinding[1]->Value())
            skeleton->fBindingMode = REGION_BINDING;
    }
}

// ---------------------------------------------------------------------------------------------
// Particles: the spread field shows the whole cone in degrees, the layer keeps half of it in
// radians.
// ---------------------------------------------------------------------------------------------

void LayerDlog::FillParticles()
{
    auto* P = static_cast<ParticleLayer*>(fLayer);
    int count = 0, preview = 0;
    // The getters return their values through pointers, two at a time, and the setters in
    // StoreParticles take the same pairs.
    P->GetNumParticles(&count, &preview);
    const RV_Vector3 source = P->SourceDimensions();
    float velocity = 0.0f, velocitySpread = 0.0f, direction = 0.0f, spread = 0.0f, accel = 0.0f, rate = 0.0f;
    P->GetVelocity(&velocity, &velocitySpread);
    P->GetDirection(&direction, &spread);
    P->GetAcceleration(&accel, &rate);
    fParticleField[0]->SetValue(count);
    fParticleField[1]->SetValue(preview);
    fParticleField[2]->SetValue(P->Lifetime());
    // Fields 3 to 8 in order: the three source dimensions, velocity, velocity spread and damping.
    // Fields 0 to 2 before them are whole numbers. StoreParticles reads by the same positions.
    const float floats[] = {static_cast<float>(source.x),
                            static_cast<float>(source.y),
                            static_cast<float>(source.z),
                            velocity,
                            velocitySpread,
                            P->Damping()};
    for (int i = 0; i < 6; ++i)
        fParticleField[3 + i]->SetValue(floats[i]);
    // Box 0 is the running track's value at frame 0, that is, whether the emitter is on at the
    // start. The order of this list is the order of the boxes in StoreParticles.
    const bool flags[kParticleBoxCount] = {P->RunningTrack()->GetValue(0),
                                           P->FullSpeedStart(),
                                           P->Orientation(),
                                           P->FreeFloating(),
                                           P->EvenlySpaced(),
                                           P->RandomStartTime()};
    for (int i = 0; i < kParticleBoxCount; ++i)
        fParticleBox[i]->SetValue(flags[i]);
    // Full Speed Start has a meaning only for an emitter that is on at the start, so its box
    // follows box 0.
    SendToSelf(kOnAtStart);
    fParticleDirection->SetValue(direction);
    // A stored half angle of pi/12 is 15 degrees and is shown as 30.
    fParticleSpread->SetValue(spread * 2.0f * 180.0f / RV_Math::kPi);
    fParticleAccelAngle->SetValue(accel);
    fParticleRate->SetValue(rate);
}

// Each value is written without comparing, because none of them passes through pixel rounding and
// the running state is keyed at frame 0 alone.
void LayerDlog::StoreParticles()
{
    auto* P = static_cast<ParticleLayer*>(fLayer);
    P->SetNumParticles(fParticleField[0]->IntValue(), fParticleField[1]->IntValue());
    P->SetLifetime(fParticleField[2]->IntValue());
    P->SetSourceDimensions(RV_Vector3(fParticleField[3]->FloatValue(), fParticleField[4]->FloatValue(),
                                      fParticleField[5]->FloatValue()));
    P->SetVelocity(fParticleField[6]->FloatValue(), fParticleField[7]->FloatValue());
    P->SetDamping(fParticleField[8]->FloatValue());
    P->RunningTrack()->SetValue(0, fParticleBox[0]->Value());
    P->SetFullSpeedStart(fParticleBox[1]->Value());
    P->SetOrientation(fParticleBox[2]->Value());
    P->SetFreeFloating(fParticleBox[3]->Value());
    P->SetEvenlySpaced(fParticleBox[4]->Value());
    P->SetRandomStartTime(fParticleBox[5]->Value());
    // The shown cone is halved before it is converted: 30 degrees become 15, stored as pi/12.
    P->SetDirection(fParticleDirection->Value(),
                    fParticleSpread->FloatValue() * 0.5f * RV_Math::kPi / 180.0f);
    P->SetAcceleration(fParticleAccelAngle->Value(), fParticleRate->FloatValue());
    // Called once, after the last setter, so that it works on the complete new settings.
    P->FinalizeSettings();
}

// ---------------------------------------------------------------------------------------------
// Vectors: the noise offset and scale are stored only when their shown pixels changed, so that
// an untouched dialog does not round the stored fractions to whole pixels.
// ---------------------------------------------------------------------------------------------

void LayerDlog::FillVectors()
{
    auto* M = static_cast<MeshLayer*>(fLayer);
    const float H = static_cast<float>(fDoc->Height());
    fNoiseBox[0]->SetValue(M->fNoisyLines);
    fNoiseBox[1]->SetValue(M->fNoisyShapes);
    fNoiseBox[2]->SetValue(M->fAnimatedNoise);
    fNoiseBox[3]->SetValue(M->fExtraSketchy);
    // An offset of 0.0075 in a 720 pixel document is 5.4 pixels, shown as 5. StoreVectors finds 5
    // unchanged and keeps 0.0075 rather than storing 5 / 720.
    fShown.noiseOffset = Round(M->fNoiseAmp * H);
    fShown.noiseScale = Round(M->fNoiseScale * H);
    fNoiseField[0]->SetValue(fShown.noiseOffset);
    fNoiseField[1]->SetValue(fShown.noiseScale);
    // The field counts all lines drawn and the layer only the additional ones, so 0 extra lines
    // are shown as 1. The allowed range of 1 to 16 thus means 0 to 15 in the layer.
    fNoiseField[2]->SetValue(M->fExtraLines + 1);
    fGapFilling->SetValue(M->fGapFilling);
    // Curve interpretation 0 is the legacy form; StoreVectors writes 0 or 1 according to this box.
    fLegacyCurves->SetValue(M->Mesh()->CurveInterpretation() == 0);
    // One code is enough: the four noise codes lead to EnableNoise, which reads all the boxes.
    SendToSelf(kNoisyOutlines);
}

void LayerDlog::StoreVectors()
{
    auto* M = static_cast<MeshLayer*>(fLayer);
    const float H = static_cast<float>(fDoc->Height());
    M->fNoisyLines = fNoiseBox[0]->Value();
    M->fNoisyShapes = fNoiseBox[1]->Value();
    M->fAnimatedNoise = fNoiseBox[2]->Value();
    M->fExtraSketchy = fNoiseBox[3]->Value();
    // The field is rounded only for the comparison. If it has changed, its float value is stored.
    if (Round(fNoiseField[0]->FloatValue()) != fShown.noiseOffset)
        M->fNoiseAmp = fNoiseField[0]->FloatValue() / H;
    if (Round(fNoiseField[1]->FloatValue()) != fShown.noiseScale)
        M->fNoiseScale = fNoiseField[1]->FloatValue() / H;
    M->fExtraLines = fNoiseField[2]->IntValue() - 1;
    M->fGapFilling = fGapFilling->Value();
    M->Mesh()->SetCurveInterpretation(fLegacyCurves->Value() ? 0 : 1);
    // The preview is stopped once the settings have been taken over.
    if (fPreview)
        fPreview->Stop();
}

// ---------------------------------------------------------------------------------------------
// Image: the toon fields preview on the layer while the dialog is open; Cancel and OK (before its
// undo step) put back the values read at opening.
// ---------------------------------------------------------------------------------------------

void LayerDlog::FillImage()
{
    auto* I = static_cast<ImageLayer*>(fLayer);
    const RV_Path source(I->SourceImage());
    fSourcePath = source;
    fAviAlpha->SetValue(I->AviHasAlpha());
    // Uses the same rules as ChooseSource: alpha for AVI files only, looping and frame rate for
    // any video.
    fAviAlpha->Enable(source.Type() == "video/x-msvideo");
    const bool movie = source.Supertype() == "video";
    fLoopMovie->SetValue(I->MovieLooping());
    fLoopMovie->Enable(movie);
    fMovieFps->SetValue(I->MovieFps());
    fMovieFps->Enable(movie);
    // A parent bone of -3 stands for warping by the bones instead of following one of them; the
    // box shows just that case.
    fBoneWarp->SetValue(I->LayerParentBone() == -3);
    fNearest->SetValue(I->SamplingMode() == 0);
    int* t = fShown.toon;
    // Fills the seven toon values and tells whether the effect is on. They are kept unaltered in
    // fShown so that RestoreToon can write back exactly what was there.
    fShown.toonOn = I->HasToonEffect(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]);
    fToonOnBox->SetValue(fShown.toonOn);
    // t[1] is left out because it has no field: it is derived from the edge value when the effect
    // is set. Field i therefore corresponds to t[i + 1], except for field 0, which is t[0].
    const int shown[kToonFieldCount] = {t[0], t[2], t[3], t[4], t[5], t[6]};
    for (int i = 0; i < kToonFieldCount; ++i)
        fToonField[i]->SetValue(shown[i]);
    // This also reaches PreviewToon, which sets the effect from the fields, so the original values
    // must be in fShown before this line.
    SendToSelf(kToonOn);
    I->BeginToonPreview();
}

void LayerDlog::PreviewToon()
{
    if (!fToonOnBox)
        return;
    // The second edge value is kept 4 above the first, and an edge of 0 turns both off: 10 gives
    // 10 and 14, 0 gives 0 and 0.
    const int edge = fToonField[0]->IntValue();
    // The preview runs while the user is still typing, before ValidateData has checked anything,
    // so the last field is clamped to 0 to 12 here.
    static_cast<ImageLayer*>(fLayer)->SetToonEffect(
        fToonOnBox->Value(), edge, edge ? edge + 4 : 0, fToonField[1]->IntValue(), fToonField[2]->IntValue(),
        fToonField[3]->IntValue(), fToonField[4]->IntValue(), Clamp(fToonField[5]->IntValue(), 0, 12));
    if (fOwner)
        fOwner->SendMessage(kRedrawViewsMsg);
}

void LayerDlog::RestoreToon()
{
    if (!fToonOnBox)
        return;
    // Writes all seven remembered values, including t[1], which may differ from the edge + 4 that
    // the preview sets.
    const int* t = fShown.toon;
    static_cast<ImageLayer*>(fLayer)->SetToonEffect(fShown.toonOn, t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
}

void LayerDlog::StoreImage()
{
    auto* I = static_cast<ImageLayer*>(fLayer);
    // Compared first, so that the same source is not set again when only other settings changed.
    if (!(fSourcePath == I->SourceImage()))
        I->SetSourceImage(fSourcePath);
    I->SetAviAlpha(fAviAlpha->Value());
    I->SetMovieLooping(fLoopMovie->Value());
    // An empty field is stored as -1 and not as a rate of 0; ChooseSource empties the field for
    // each new file.
    I->SetMovieFps(fMovieFps->Value()[0] ? fMovieFps->FloatValue() : -1.0f);
    if (fBoneWarp->Value())
        I->SetLayerParentBone(-3);
    else if (I->LayerParentBone() == -3)
        I->SetLayerParentBone(-1);
    I->SetSamplingMode(fNearest->Value() ? 0 : 1);
    const int edge = fToonField[0]->IntValue();
    // Uses the same derivation as PreviewToon, so the layer ends up with what the user last saw.
    // The two calls have to be changed together.
    I->SetToonEffect(fToonOnBox->Value(), edge, edge ? edge + 4 : 0, fToonField[1]->IntValue(),
                     fToonField[2]->IntValue(), fToonField[3]->IntValue(), fToonField[4]->IntValue(),
                     Clamp(fToonField[5]->IntValue(), 0, 12));
}

// ---------------------------------------------------------------------------------------------
// Switch: a data file, or keys made from the chosen sound.
// ---------------------------------------------------------------------------------------------

// The sound the switch was keyed from stays its sync source while it is one of the document's
// audio layers under the same name.
void LayerDlog::FillSyncSource()
{
    RV_Menu* menu = fSyncPopup ? fSyncPopup->Menu() : nullptr;
    if (!menu || !fDoc)
        return;
    // The record of the last keying is read only to find its sound again; filling the popup keys
    // nothing.
    const SwitchLayer::SoundKeying& keyed = static_cast<SwitchLayer*>(fLayer)->LastSoundKeying();
    RV_ArrayList sounds;
    fDoc->GatherAudioLayers(sounds);
    // An item's code is kListBase plus its place in this list. The loop ends where the reserved
    // codes end, so a check mark cannot land on a code with another meaning.
    for (int i = 0; i < sounds.Count() && i <= kListLast - kListBase; ++i) {
        auto* A = static_cast<QuroLayer*>(sounds[i]);
        // The remembered pointer is compared with the document's present layers and not followed,
        // since its layer may have been deleted. The name test catches a different layer that now
        // has the same address.
        if (A == keyed.layer && keyed.name == A->Name()) {
            menu->UncheckAll();
            menu->SetChecked(kListBase + i, true);
            fSyncPopup->Redraw(true);
            return;
        }
    }
}

// Whether OK keys the switch from the checked sound: when it was chosen in this dialog, or when
// it is not the sound the keys were made from as it was then (another layer, file or transcript,
// or an analysis gone stale); an OK for other settings leaves keys edited by hand alone.
bool LayerDlog::SyncSourceChanged(SwitchLayer* S, AudioLayer* A) const
{
    const SwitchLayer::SoundKeying& keyed = S->LastSoundKeying();
    // A switch whose names are mouth shapes also depends on the lip-sync analysis, so it is keyed
    // again when that is out of date, even if the sound itself is unchanged. Other switches skip
    // this last test.
    return fSyncChosen || keyed.layer != A || !(keyed.name == A->Name()) || !(keyed.file == A->AudioFile()) ||
           !(keyed.text == A->AudioText()) || (S->ContainsVisemes() && !A->HasCurrentLipSync());
}

void LayerDlog::StoreSwitch()
{
    auto* S = static_cast<SwitchLayer*>(fLayer);
    const int code = fSyncPopup->Menu() ? fSyncPopup->Menu()->FirstCheckedMsg() : -1;
    // Both the item and a path are needed: with the data item checked but no file chosen, the
    // switch's source is left as it is.
    if (code == kSwitchDataFile && !fSwitchDataPath.IsEmpty()) {
        S->SetSourceFile(fSwitchDataPath);
    } else if (code >= kListBase && code <= kListLast) {
        // The same list, in the same order, that built the menu.
        RV_ArrayList sounds;
        fDoc->GatherAudioLayers(sounds);
        auto* A = static_cast<AudioLayer*>(static_cast<QuroLayer*>(sounds[code - kListBase]));
        // The tests run from left to right, so the keys are made only when the source has changed,
        // and the alert appears only when the result says that the analysis is unavailable.
        if (A && SyncSourceChanged(S, A) && SwitchKeysFromAudio(fDoc, S, A) == kQuroLipSyncNotAvailable)
            RV_Alert(
                Window(), 1,
                QuroAppString("/Dialogs/LayerSettings/SwitchTab/NoSpeechModel=No mouths were keyed: the "
                              "lip-sync analysis needs the English speech model, which is not installed."),
                QuroAppString("/Dialogs/LayerSettings/SwitchTab/InstallSpeechModel=Install Debian's "
                              "pocketsphinx-en-us package, then choose the sound again."),
                nullptr, QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
    }
    S->SetInterpMode(fInterpolate->Value());
    // Setting the frame again after the source, keys and interpolation have changed lets the
    // switch take up its state for the current frame.
    S->SetCurFrame(fLayer->CurFrame());
}

// ---------------------------------------------------------------------------------------------
// 3D options
// ---------------------------------------------------------------------------------------------

void LayerDlog::Fill3D()
{
    QuroLayer* L = fLayer;
    const Mesh3DOptions* O = OptionsOf(L);
    if (!O)
        return;
    // Only a vector layer has the conversion popup, which makes the cast to MeshLayer valid.
    if (fConversion) {
        RV_Menu* menu = fConversion->Menu();
        menu->UncheckAll();
        const int mode = static_cast<MeshLayer*>(L)->f3DMode;
        // A mode outside 0 to 3 is shown as the first item, no conversion, so that one item is
        // checked for EnableConversion to work with.
        menu->SetChecked(kConversionBase + (mode >= 0 && mode <= 3 ? mode : 0), true);
        fConversion->Redraw(true);
    }
    RV_Menu* shading = fShadingPopup->Menu();
    shading->UncheckAll();
    // The popup's order differs from the option's numbering, so the item is looked up: shading
    // mode 3 is found at position 1, Smooth.
    for (int item = 0; item < 4; ++item)
        if (kShadingModeOfItem[item] == O->fShadingMode)
            shading->SetChecked(kShadingBase + item, true);
    fShadingPopup->Redraw(true);
    fShadingColor3D->SetValue(O->fShadingColor);
    fShadingDensity->SetValue(static_cast<int>(O->fShadingDensity));
    fEdgeBox[0]->SetValue(O->fSilhouetteEdges);
    fEdgeBox[1]->SetValue(O->fMaterialEdges);
    fEdgeBox[2]->SetValue(O->fCreaseEdges);
    fThreshold->SetValue(O->fCreaseAngle * 180.0f / RV_Math::kPi);
    // The stored range of 0 to 0.25 is shown as 0 to 100: 0.1 appears as 40, and Store3D divides
    // 40 by 400 to get 0.1 back.
    fEdgeExtension->SetValue(Round(400.0f * O->fEdgeExtension));
    if (fClockwise[0]) {
        const bool clockwise = static_cast<Mesh3DLayer*>(L)->Mesh()->Clockwise();
        // Two buttons show one flag: the first is clockwise, the second the opposite. Store3D
        // needs to read only the first.
        fClockwise[clockwise ? 0 : 1]->SetValue(true);
        fBackfaces->SetValue(O->fBackfaceRemoval);
    }
    if (fWarp3D)
        fWarp3D->SetValue(L->LayerParentBone() == -3);
    fResetZ->SetValue(O->fResetZ);
    SendToSelf(kEdges);
    // For a vector layer the conversion decides whether the 3D controls are enabled at all. Its
    // handler sends kEdges again, so the dependent controls end up right.
    if (fConversion)
        SendToSelf(fConversion->Menu()->FirstCheckedMsg());
}

void LayerDlog::Store3D()
{
    QuroLayer* L = fLayer;
    if (L->LayerType() == QuroLayer::LT_VECTOR) {
        auto* M = static_cast<MeshLayer*>(L);
        // The 3D layer made from the vector layer is built again from the new options.
        M->Purge3DLayer();
        const int item = fConversion->Menu()->FirstChecked();
        if (item >= 0 && item <= 3)
            M->f3DMode = item;
    }
    Mesh3DOptions* O = OptionsOf(L);
    if (!O)
        return;
    const int item = fShadingPopup->Menu()->FirstChecked();
    if (item >= 0 && item < 4)
        O->fShadingMode = kShadingModeOfItem[item];
    // Density is whole percent in the layer, so a fraction typed into the field is cut off here.
    O->fShadingColor = fShadingColor3D->Value();
    O->fShadingDensity = static_cast<int32_t>(fShadingDensity->FloatValue());
    O->fSilhouetteEdges = fEdgeBox[0]->Value();
    O->fMaterialEdges = fEdgeBox[1]->Value();
    O->fCreaseEdges = fEdgeBox[2]->Value();
    // The threshold is in degrees on screen and in radians in the options: 60 is stored as pi/3.
    O->fCreaseAngle = fThreshold->FloatValue() * RV_Math::kPi / 180.0f;
    O->fEdgeExtension = fEdgeExtension->FloatValue() / 400.0f;
    if (fClockwise[0]) {
        static_cast<Mesh3DLayer*>(L)->Mesh()->SetClockwise(fClockwise[0]->Value());
        O->fBackfaceRemoval = fBackfaces->Value();
    }
    if (fWarp3D) {
        if (fWarp3D->Value())
            L->SetLayerParentBone(-3);
        else if (L->LayerParentBone() == -3)
            L->SetLayerParentBone(-1);
    }
    O->fResetZ = fResetZ->Value();
}

// ---------------------------------------------------------------------------------------------
// Physics: a group's world switch and gravity, or the body options of a vector or bone layer.
// ---------------------------------------------------------------------------------------------

void LayerDlog::FillPhysics()
{
    if (fGravityOn) {
        auto* G = static_cast<GroupLayer*>(fLayer);
        const RV_Vector2 gravity = G->PhysicsGravity();
        // The group's switch is read at the document's frame, and StorePhysics sets it at the same
        // one. The body options below use the layer's own frame.
        fGravityOn->SetValue(G->IsPhysicsEnabled(fDoc->CurFrame()));
        fGravityMagnitude->SetValue(gravity.Mag());
        // The vector is split into magnitude and direction for the controls and put together again
        // by Polar. With zero gravity the direction shows 0.
        fGravityDir->SetValue(DirectionOf(gravity));
        fBaked->SetValue(G->UsingBakedPhysics());
        SendToSelf(kPhysics);
        return;
    }
    QuroPhysicsOptions* P = fLayer->PhysicsOptions();
    const int F = fLayer->CurFrame();
    // The order of this list must follow the kPhys box indices, as the loop assigns by position.
    const bool boxes[kPhysBoxCount] = {P->fPhysicsEnabled, P->fStaticBody,  P->fSleeping,
                                       P->fPivotOnOrigin,  P->fEnableMotor, P->fForceObject};
    for (int i = 0; i < kPhysBoxCount; ++i)
        fPhysBox[i]->SetValue(boxes[i]);
    fPhysField[kPhysLifetime]->SetValue(static_cast<int>(P->fRespawnInterval));
    fPhysInitialDir->SetValue(DirectionOf(P->fInitialVelocity));
    fPhysField[kPhysSpeed]->SetValue(P->fInitialVelocity.Mag());
    fPhysField[kPhysDensity]->SetValue(P->fDensity);
    fPhysField[kPhysFriction]->SetValue(P->fFriction);
    fPhysField[kPhysSpring]->SetValue(P->fRestitution);
    fPhysField[kPhysMotorSpeed]->SetValue(P->fMotorSpeed.GetValue(F) * 180.0f / RV_Math::kPi);
    // Torque is shown in thousands: a stored 5000 appears as 5, and StorePhysics multiplies by
    // 1000 again.
    fPhysField[kPhysTorque]->SetValue(P->fMotorTorque / 1000.0f);
    const RV_Vector2 force = P->fForceVector.GetValue(F);
    fPhysForceDir->SetValue(DirectionOf(force));
    fPhysField[kPhysForceMagnitude]->SetValue(force.Mag());
    // Compared as shown, so that an untouched dialog keys nothing.
    fShown.motorSpeed = fPhysField[kPhysMotorSpeed]->FloatValue();
    // The direction is read back from the widget rather than taken from the vector, so any
    // rounding by the control is on both sides of the later comparison.
    fShown.forceDirection = fPhysForceDir->Value();
    fShown.forceMagnitude = fPhysField[kPhysForceMagnitude]->FloatValue();
    // Sent once all boxes are set, because EnablePhysics combines several of them.
    SendToSelf(kPhysics);
}

void LayerDlog::StorePhysics()
{
    if (fGravityOn) {
        auto* G = static_cast<GroupLayer*>(fLayer);
        // The switch is set for the document's current frame, while gravity and the baked choice
        // apply to the group as a whole.
        G->EnablePhysics(fDoc->CurFrame(), fGravityOn->Value());
        G->SetPhysicsGravity(Polar(fGravityMagnitude->FloatValue(), fGravityDir->Value()));
        G->UseBakedPhysics(fBaked->Value());
        return;
    }
    QuroPhysicsOptions* P = fLayer->PhysicsOptions();
    const int F = fLayer->CurFrame();
    P->fPhysicsEnabled = fPhysBox[kPhysEnable]->Value();
    P->fStaticBody = fPhysBox[kPhysStatic]->Value();
    P->fSleeping = fPhysBox[kPhysAsleep]->Value();
    P->fRespawnInterval = fPhysField[kPhysLifetime]->IntValue();
    // Speed and direction form one vector. At speed 0 the direction is not kept, so the dialog
    // shows 0 for it the next time.
    P->fInitialVelocity = Polar(fPhysField[kPhysSpeed]->FloatValue(), fPhysInitialDir->Value());
    P->fDensity = fPhysField[kPhysDensity]->FloatValue();
    P->fFriction = fPhysField[kPhysFriction]->FloatValue();
    P->fRestitution = fPhysField[kPhysSpring]->FloatValue();
    P->fPivotOnOrigin = fPhysBox[kPhysPivot]->Value();
    P->fEnableMotor = fPhysBox[kPhysMotor]->Value();
    const float speed = fPhysField[kPhysMotorSpeed]->FloatValue();
    // The speed is animated, so a key is made only for a real change. The comparison is in
    // degrees, as shown, and the stored value in radians.
    if (std::fabs(speed - fShown.motorSpeed) > 1e-6f)
        P->fMotorSpeed.SetValue(F, speed * RV_Math::kPi / 180.0f);
    P->fMotorTorque = fPhysField[kPhysTorque]->FloatValue() * 1000.0f;
    P->fForceObject = fPhysBox[kPhysForce]->Value();
    const float direction = fPhysForceDir->Value();
    const float magnitude = fPhysField[kPhysForceMagnitude]->FloatValue();
    // Direction and magnitude share one vector channel, so a change of either writes a key made
    // from both.
    if (std::fabs(direction - fShown.forceDirection) > 1e-6f ||
        std::fabs(magnitude - fShown.forceMagnitude) > 1e-6f)
        P->fForceVector.SetValue(F, Polar(magnitude, direction));
}

// ---------------------------------------------------------------------------------------------
// Patch: the vector layers beside the patch layer are its possible targets.
// ---------------------------------------------------------------------------------------------

void LayerDlog::FillPatch()
{
    // The list is emptied first so that filling again does not leave old layers in front and shift
    // the positions away from the new menu.
    fTargets.Clear();
    auto* parent = static_cast<GroupLayer*>(fLayer->Parent());
    // A layer without a parent lies at the top level, where its siblings are the document's own
    // layers.
    const int count = parent ? parent->CountLayers() : fDoc->CountLayers();
    RV_Menu* menu = new RV_Menu(QuroAppString("/Dialogs/LayerSettings/PatchTab/Siblings=Siblings"));
    for (int i = 0; i < count; ++i) {
        QuroLayer* sibling = parent ? parent->Layer(i) : fDoc->Layer(i);
        if (!sibling || sibling->LayerType() != QuroLayer::LT_VECTOR)
            continue;
        // The code uses the count before the layer is added, so item n and fTargets[n] are the
        // same layer. Skipped siblings leave no gaps in either.
        menu->AddItem(sibling->Name(), 0, kListBase + fTargets.Count(), 0);
        fTargets.Add(sibling);
    }
    // If the current target is not among the siblings, IndexOf gives a negative number and the
    // first candidate is checked. A list without candidates gets no check mark, and Store then
    // leaves the target alone.
    const int current = fTargets.IndexOf(static_cast<PatchLayer*>(fLayer)->TargetLayer());
    if (fTargets.Count() > 0)
        menu->SetChecked(kListBase + (current >= 0 ? current : 0), true);
    fTargetPopup->SetMenu(menu);
    fTargetPopup->Redraw(true);
}
