// LayerDlog: the modal Layer Settings dialog: one tab view of the pages that apply to the layer's
// kind, filled from the layer, range-checked and written back as one undo step. Owns its widgets
// through the dialog's layer; borrows the document and the layer.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_path.h"
#include "rv_widgets/rv_dialog.h"

#include <string>
#include <vector>

class AudioLayer;
class NoisePreview;
class QuroDoc;
class QuroLayer;
class SwitchLayer;
class RV_AngleWidget;
class RV_Box;
class RV_CheckBox;
class RV_ColorSwatch;
class RV_LayoutView;
class RV_PopupMenu;
class RV_RadioButton;
class RV_TabView;
class RV_TextControl;
class RV_View;

// Call order (from RV_Dialog::DoModal): constructor (tabs and controls), UpdateData(false) (fill,
// then the enabling commands), the modal loop; OK: ValidateData -> UpdateData(true) ->
// OnEndDialog(MSG_OK); Cancel: OnEndDialog(MSG_CANCEL).
class LayerDlog : public RV_Dialog {
public:
    // Enabling commands the filled controls send to the dialog.
    static constexpr int kOutlineOn = 6012;
    static constexpr int kShadowOn = 6050;
    static constexpr int kShadingOn = 6055;
    static constexpr int kPerspectiveOn = 6060;
    static constexpr int kMotionBlurOn = 6070;
    static constexpr int kMaskingRadio = 6080;
    static constexpr int kSortByDepth = 6125;
    static constexpr int kOnAtStart = 6150;
    static constexpr int kToonOn = 6131;
    static constexpr int kToonEdited = 6132;
    static constexpr int kToonFieldCount = 6;
    static constexpr int kNoisyOutlines = 6110;  // to 6113, one per noise box
    static constexpr int kBlendingBase = 6030;
    static constexpr int kBlendingCount = 10;
    static constexpr int kMaskingCount = 7;
    static constexpr int kHsvImage = 6010;
    static constexpr int kScript = 6011;
    static constexpr int kSourceImage = 6130;
    static constexpr int kSwitchDataFile = 6140;
    static constexpr int kSwitchNone = 6141;
    static constexpr int kEdges = 6160;
    static constexpr int kConversionBase = 6161;  // to 6164: None, Extrude, Lathe, Inflate
    static constexpr int kShadingBase = 6165;     // to 6168: None, Smooth, Toon, Hatched
    static constexpr int kSourceAudio = 6180;
    static constexpr int kPhysics = 6185;
    // Audio sync sources of the switch menu and patch targets: 6200 plus the index.
    static constexpr int kListBase = 6200;
    static constexpr int kListLast = 6300;

    LayerDlog(RV_Wnd* owner, QuroDoc* doc, QuroLayer* layer);
    ~LayerDlog() override;

    void HandleMessage(RV_Message* message) override;
    void UpdateData(bool store) override;
    bool ValidateData() override;
    void OnEndDialog(int code) override;

    // Vector and bone layers get a Physics tab when an ancestor has physics keyed on, and no bone
    // ancestor lies between unless the layer is bound to a bone.
    static bool PhysicsTest(QuroLayer* layer);

    // Keys the switch's child-name channel from the sound: by the lip-sync phonemes when its
    // children are mouth shapes, else by loudness. Nothing without a decoded sound. A key shows
    // while the audio layer plays its sound (AudioLayer::LayerFrameOfSoundTime). The result of the
    // lip-sync analysis when one had to run (the layer held no current events), else 0.
    static int SwitchKeysFromAudio(QuroDoc* doc, SwitchLayer* layer, AudioLayer* audio);

    QuroDoc* Document() const { return fDoc; }

    RV_TabView* Tabs() const { return fTabs; }
    // The tab labels in tab order (the default texts).
    const std::vector<std::string>& TabLabels() const { return fTabLabels; }
    // The index of the tab with that label, or -1.
    int TabIndex(const char* label) const;

    // General
    RV_TextControl* NameField() const { return fName; }
    RV_CheckBox* HideInEditBox() const { return fHideInEdit; }
    RV_CheckBox* DontRenderBox() const { return fDontRender; }
    RV_CheckBox* AnimatedEffectsBox() const { return fAnimatedEffects; }
    RV_CheckBox* VisibleBox() const { return fVisible; }
    RV_TextControl* BlurField() const { return fBlur; }
    RV_TextControl* OpacityField() const { return fOpacity; }
    RV_TextControl* AutoShadingField() const { return fAutoShading; }
    RV_CheckBox* FlipHBox() const { return fFlipH; }
    RV_CheckBox* FlipVBox() const { return fFlipV; }
    RV_CheckBox* OutlineBox() const { return fOutlineOn; }
    RV_TextControl* OutlineWidthField() const { return fOutlineWidth; }
    RV_ColorSwatch* OutlineColorSwatch() const { return fOutlineColor; }
    RV_PopupMenu* BlendingPopup() const { return fBlending; }
    RV_CheckBox* HsvBox() const { return fHsvBox; }
    RV_CheckBox* ScriptBox() const { return fScriptBox; }
    // The dialog's paths: HSV image, script, source image, switch data, audio.
    const RV_Path& HsvPath() const { return fHsvPath; }
    const RV_Path& ScriptPath() const { return fScriptPath; }
    const RV_Path& SourcePath() const { return fSourcePath; }
    const RV_Path& SwitchDataPath() const { return fSwitchDataPath; }
    const RV_Path& AudioPath() const { return fAudioPath; }

    // Shadows: index 0 the shadow, 1 the shading.
    struct ShadeControls {
        RV_CheckBox* on = nullptr;
        RV_TextControl* offset = nullptr;
        RV_TextControl* blur = nullptr;
        RV_TextControl* size = nullptr;  // expansion or contraction, pixels
        RV_ColorSwatch* color = nullptr;
        RV_AngleWidget* direction = nullptr;
    };
    const ShadeControls& Shade(int i) const { return fShade[i ? 1 : 0]; }
    RV_CheckBox* PerspectiveBox() const { return fPerspOn; }
    RV_TextControl* PerspectiveBlurField() const { return fPerspBlur; }
    RV_TextControl* PerspectiveScaleField() const { return fPerspScale; }
    RV_TextControl* PerspectiveShearField() const { return fPerspShear; }

    // Motion blur: frames, skip, start %, end %, radius.
    RV_CheckBox* MotionBlurBox() const { return fMotionOn; }
    RV_TextControl* MotionField(int i) const { return i >= 0 && i < 5 ? fMotion[i] : nullptr; }

    // Masking: group radios in mode order, layer radios in button order.
    RV_RadioButton* GroupMaskRadio(int mode) const
    {
        return mode >= 0 && mode < 3 ? fGroupMask[mode] : nullptr;
    }
    RV_RadioButton* MaskingRadio(int i) const { return i >= 0 && i < kMaskingCount ? fMasking[i] : nullptr; }
    RV_CheckBox* ExcludeStrokesBox() const { return fExcludeStrokes; }
    // The masking mode each layer radio stands for.
    static int MaskingModeOf(int button);

    // Depth sort, bones, note.
    RV_CheckBox* SortByDepthBox() const { return fSortDepth; }
    RV_CheckBox* SortByDistanceBox() const { return fSortDistance; }
    RV_CheckBox* LayerOrderBox() const { return fLayerOrder; }
    RV_RadioButton* BindingRadio(int i) const { return i >= 0 && i < 2 ? fBinding[i] : nullptr; }
    RV_TextControl* NoteField() const { return fNote; }

    // Vectors: the noise boxes noisy outlines, noisy fills, animated, extra sketchy; the fields
    // offset, scale (pixels) and line count.
    RV_CheckBox* NoiseBox(int i) const { return i >= 0 && i < 4 ? fNoiseBox[i] : nullptr; }
    RV_TextControl* NoiseField(int i) const { return i >= 0 && i < 3 ? fNoiseField[i] : nullptr; }
    RV_CheckBox* GapFillingBox() const { return fGapFilling; }
    RV_CheckBox* LegacyCurvesBox() const { return fLegacyCurves; }

    // Image: AVI alpha, loop, FPS, warp, nearest; the toon box and its fields edge, gray, black,
    // saturation, lightness, quantization.
    RV_CheckBox* AviAlphaBox() const { return fAviAlpha; }
    RV_CheckBox* LoopMovieBox() const { return fLoopMovie; }
    RV_TextControl* MovieFpsField() const { return fMovieFps; }
    RV_CheckBox* BoneWarpBox() const { return fBoneWarp; }
    RV_CheckBox* NearestBox() const { return fNearest; }
    RV_CheckBox* ToonBox() const { return fToonOnBox; }
    RV_TextControl* ToonField(int i) const { return i >= 0 && i < kToonFieldCount ? fToonField[i] : nullptr; }

    // Particles: count, preview, lifetime, source width, height, depth, velocity, velocity spread,
    // damping; then the boxes on at start, full speed start, orient, free-floating, evenly spaced,
    // randomize playback; the direction and acceleration angles with the spread and rate fields.
    enum ParticleField { kParticleFieldCount = 9 };
    enum ParticleBox { kParticleBoxCount = 6 };
    RV_TextControl* ParticleField(int i) const
    {
        return i >= 0 && i < kParticleFieldCount ? fParticleField[i] : nullptr;
    }
    RV_CheckBox* ParticleBox(int i) const
    {
        return i >= 0 && i < kParticleBoxCount ? fParticleBox[i] : nullptr;
    }
    RV_AngleWidget* ParticleDirection() const { return fParticleDirection; }
    RV_TextControl* ParticleSpreadField() const { return fParticleSpread; }
    RV_AngleWidget* ParticleAccelerationAngle() const { return fParticleAccelAngle; }
    RV_TextControl* ParticleRateField() const { return fParticleRate; }

    // Physics. Groups: enable, gravity direction and magnitude, baked. Other layers: the boxes enable,
    // non-moving, start asleep, pivot, motor, force field; the fields lifetime, initial speed,
    // density, friction, springiness, motor speed, motor torque, force magnitude; the angles initial
    // direction and force direction.
    enum PhysicsBox {
        kPhysEnable,
        kPhysStatic,
        kPhysAsleep,
        kPhysPivot,
        kPhysMotor,
        kPhysForce,
        kPhysBoxCount
    };
    enum PhysicsField {
        kPhysLifetime,
        kPhysSpeed,
        kPhysDensity,
        kPhysFriction,
        kPhysSpring,
        kPhysMotorSpeed,
        kPhysTorque,
        kPhysForceMagnitude,
        kPhysFieldCount
    };
    RV_CheckBox* PhysicsBox(int i) const { return i >= 0 && i < kPhysBoxCount ? fPhysBox[i] : nullptr; }
    RV_TextControl* PhysicsField(int i) const
    {
        return i >= 0 && i < kPhysFieldCount ? fPhysField[i] : nullptr;
    }
    RV_AngleWidget* InitialDirection() const { return fPhysInitialDir; }
    RV_AngleWidget* ForceDirection() const { return fPhysForceDir; }
    RV_CheckBox* GravityEnableBox() const { return fGravityOn; }
    RV_AngleWidget* GravityDirection() const { return fGravityDir; }
    RV_TextControl* GravityField() const { return fGravityMagnitude; }
    RV_CheckBox* BakedBox() const { return fBaked; }

    // Switch.
    RV_PopupMenu* SyncPopup() const { return fSyncPopup; }
    RV_CheckBox* InterpolateBox() const { return fInterpolate; }

    // 3D options: the edge boxes silhouettes, materials, creases.
    RV_PopupMenu* ConversionPopup() const { return fConversion; }
    RV_PopupMenu* ShadingPopup() const { return fShadingPopup; }
    RV_ColorSwatch* ShadingColorSwatch() const { return fShadingColor3D; }
    RV_TextControl* ShadingDensityField() const { return fShadingDensity; }
    RV_CheckBox* EdgeBox(int i) const { return i >= 0 && i < 3 ? fEdgeBox[i] : nullptr; }
    RV_TextControl* ThresholdField() const { return fThreshold; }
    RV_TextControl* EdgeExtensionField() const { return fEdgeExtension; }
    RV_RadioButton* ClockwiseRadio(int i) const { return i >= 0 && i < 2 ? fClockwise[i] : nullptr; }
    RV_CheckBox* BackfacesBox() const { return fBackfaces; }
    RV_CheckBox* Warp3DBox() const { return fWarp3D; }
    RV_CheckBox* ResetZBox() const { return fResetZ; }

    // Audio.
    RV_View* SourceAudioButton() const { return fSourceAudio; }
    RV_TextControl* AudioLevelField() const { return fAudioLevel; }
    RV_CheckBox* SpatialBox() const { return fSpatial; }
    RV_TextControl* AudioTextField() const { return fAudioText; }

    // Patch.
    RV_PopupMenu* TargetPopup() const { return fTargetPopup; }
    const RV_ArrayList& Targets() const { return fTargets; }

    // Vectors.
    NoisePreview* Preview() const { return fPreview; }

private:
    // Each returns the page's layout view.
    RV_View* GeneralTab();
    RV_View* ShadowTab();
    RV_View* MotionBlurTab();
    RV_View* MaskingTab();
    RV_View* GroupTab();
    RV_View* BoneTab();
    RV_View* NoteTab();
    RV_View* ParticleTab();
    RV_View* VectorTab();
    RV_View* ImageTab();
    RV_View* PhysicsTab();
    RV_View* SwitchTab();
    RV_View* Model3DTab();
    RV_View* AudioTab();
    RV_View* PatchTab();

    void EnableShade(int i);
    void EnableMaskingExtras();
    void SendToSelf(int code);
    void AddTab(const char* request, RV_View* page);
    // Remembered values: what the controls showed after filling.
    struct Shown {
        bool visible = false, flipH = false, flipV = false;
        int blur = 0, opacity = 0, autoShading = 0;
        bool outlineOn = false;
        int outlineWidth = 0;
        rgb_color outlineColor = {0, 0, 0, 0};
        struct Shade {
            bool on = false;
            int angle = 0, offset = 0, blur = 0, size = 0;
            rgb_color color = {0, 0, 0, 0};
        } shade[2];
        bool perspOn = false;
        int perspBlur = 0;
        float perspScale = 0.0f, perspShear = 0.0f;
        rgb_color perspColor = {0, 0, 0, 0};
        bool motionOn = false;
        int motion[5] = {0, 0, 0, 0, 0};
        int noiseOffset = 0, noiseScale = 0;
        bool toonOn = false;
        int toon[7] = {0, 0, 0, 0,
                       0, 0, 0};  // edge, second edge, gray, black, saturation, lightness, quantization
        float motorSpeed = 0.0f, forceDirection = 0.0f, forceMagnitude = 0.0f;
    };
    void Fill();
    void Store();
    void FillGeneral();
    void FillShadows();
    void FillMotionBlur();
    void FillGrouping();
    int StoreGeneral(int F);
    void StoreShadows(int E);
    void StoreMotionBlur(int E);
    void StoreGrouping();
    void FillVectors();
    void StoreVectors();
    void EnableNoise();
    void FillImage();
    void StoreImage();
    void PreviewToon();
    // The toon effect as it was when the dialog opened.
    void RestoreToon();
    void FillParticles();
    void StoreParticles();
    void FillPhysics();
    void StorePhysics();
    void Fill3D();
    void Store3D();
    void FillPatch();
    void StoreSwitch();
    void FillSyncSource();
    bool SyncSourceChanged(SwitchLayer* S, AudioLayer* A) const;
    void EnablePhysics();
    void Enable3D();
    void EnableConversion(int code);
    void ChooseHsv(RV_Message* message);
    void ChooseScript(RV_Message* message);
    void ChooseSource(RV_Message* message);
    void ChooseSwitchData(RV_Message* message);
    void OpenFile(const char* prompt, int code, const char* description, const char* patterns);

    QuroDoc* fDoc;                // borrows
    QuroLayer* fLayer;            // borrows
    RV_TabView* fTabs = nullptr;  // borrows: in the view tree, as are all controls below
    Shown fShown;
    std::vector<std::string> fTabLabels;

    RV_TextControl* fName = nullptr;
    RV_CheckBox* fHideInEdit = nullptr;
    RV_CheckBox* fDontRender = nullptr;
    RV_CheckBox* fAnimatedEffects = nullptr;
    RV_CheckBox* fVisible = nullptr;
    RV_TextControl* fBlur = nullptr;
    RV_TextControl* fOpacity = nullptr;
    RV_TextControl* fAutoShading = nullptr;
    RV_CheckBox* fFlipH = nullptr;
    RV_CheckBox* fFlipV = nullptr;
    RV_CheckBox* fOutlineOn = nullptr;
    RV_TextControl* fOutlineWidth = nullptr;
    RV_ColorSwatch* fOutlineColor = nullptr;
    RV_CheckBox* fRotateToFollow = nullptr;
    RV_CheckBox* fFaceCamera = nullptr;
    RV_CheckBox* fScaleCompensation = nullptr;
    RV_CheckBox* fImmuneToCamera = nullptr;
    RV_CheckBox* fImmuneToDof = nullptr;
    RV_PopupMenu* fBlending = nullptr;
    RV_CheckBox* fHsvBox = nullptr;
    RV_CheckBox* fScriptBox = nullptr;
    RV_Path fHsvPath;
    RV_Path fScriptPath;
    RV_Path fSourcePath;
    RV_Path fSwitchDataPath;
    RV_Path fAudioPath;

    ShadeControls fShade[2];
    RV_CheckBox* fPerspOn = nullptr;
    RV_TextControl* fPerspBlur = nullptr;
    RV_TextControl* fPerspScale = nullptr;
    RV_TextControl* fPerspShear = nullptr;
    RV_ColorSwatch* fPerspColor = nullptr;

    RV_CheckBox* fMotionOn = nullptr;
    RV_TextControl* fMotion[5] = {};

    RV_RadioButton* fGroupMask[3] = {};
    RV_RadioButton* fMasking[kMaskingCount] = {};
    RV_CheckBox* fExcludeStrokes = nullptr;

    RV_CheckBox* fSortDepth = nullptr;
    RV_CheckBox* fSortDistance = nullptr;
    RV_CheckBox* fLayerOrder = nullptr;
    RV_RadioButton* fBinding[2] = {};
    RV_TextControl* fNote = nullptr;

    RV_CheckBox* fNoiseBox[4] = {};
    RV_TextControl* fNoiseField[3] = {};
    RV_CheckBox* fGapFilling = nullptr;
    RV_CheckBox* fLegacyCurves = nullptr;

    RV_CheckBox* fAviAlpha = nullptr;
    RV_CheckBox* fLoopMovie = nullptr;
    RV_TextControl* fMovieFps = nullptr;
    RV_CheckBox* fBoneWarp = nullptr;
    RV_CheckBox* fNearest = nullptr;
    RV_CheckBox* fToonOnBox = nullptr;
    RV_TextControl* fToonField[kToonFieldCount] = {};

    RV_TextControl* fParticleField[kParticleFieldCount] = {};
    RV_CheckBox* fParticleBox[kParticleBoxCount] = {};
    RV_AngleWidget* fParticleDirection = nullptr;
    RV_TextControl* fParticleSpread = nullptr;
    RV_AngleWidget* fParticleAccelAngle = nullptr;
    RV_TextControl* fParticleRate = nullptr;

    RV_CheckBox* fPhysBox[kPhysBoxCount] = {};
    RV_TextControl* fPhysField[kPhysFieldCount] = {};
    RV_AngleWidget* fPhysInitialDir = nullptr;
    RV_AngleWidget* fPhysForceDir = nullptr;
    RV_CheckBox* fGravityOn = nullptr;
    RV_AngleWidget* fGravityDir = nullptr;
    RV_TextControl* fGravityMagnitude = nullptr;
    RV_CheckBox* fBaked = nullptr;

    RV_PopupMenu* fSyncPopup = nullptr;
    bool fSyncChosen = false;  // a sound was picked in the sync menu since the dialog opened
    RV_CheckBox* fInterpolate = nullptr;

    RV_PopupMenu* fConversion = nullptr;
    RV_PopupMenu* fShadingPopup = nullptr;
    RV_ColorSwatch* fShadingColor3D = nullptr;
    RV_TextControl* fShadingDensity = nullptr;
    RV_CheckBox* fEdgeBox[3] = {};
    RV_TextControl* fThreshold = nullptr;
    RV_TextControl* fEdgeExtension = nullptr;
    RV_RadioButton* fClockwise[2] = {};
    RV_CheckBox* fBackfaces = nullptr;
    RV_CheckBox* fWarp3D = nullptr;
    RV_CheckBox* fResetZ = nullptr;

    RV_View* fSourceAudio = nullptr;
    RV_TextControl* fAudioLevel = nullptr;
    RV_CheckBox* fSpatial = nullptr;
    RV_TextControl* fAudioText = nullptr;

    RV_PopupMenu* fTargetPopup = nullptr;
    RV_ArrayList fTargets;  // borrows the layers

    NoisePreview* fPreview = nullptr;
};
