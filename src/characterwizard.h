// CharacterWizard: the model and builder of a generated cartoon character: slider parameters,
// presets and random draws, saving as a key/value message, and the build into a document (skeletons,
// walk cycle, artwork from part documents, procedural bodies, styles). Borrows every part document,
// the target document and, while a build runs, the skeletons and layers it fills; owns only its name.
//
// InsertCharacter (characterwizard_insert.cpp), per view built:
//   ValidateParameters -> derived fields -> [switch layer with actions]
//   -> bone layer -> BuildBoneHierarchy -> Setup<view>Bones -> walk or copied actions
//   -> Create<view>ArtworkLayers (slots, part copies, patches) -> Create<type>Body -> line widths
//   -> top layer scaled and inserted next to the selected layer
//
// Units: the skeleton is normalised (head, torso and legs together one unit); angles in radians;
// frames are integers.
#pragma once

#include "lib_quro/quro_seed.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

class BoneLayer;
class GroupLayer;
class M_Bone;
class M_Mesh;
class M_Skeleton;
class MeshLayer;
class QuroDoc;
class QuroLayer;
class RV_ArrayList;
class RV_Message;
class SwitchLayer;

// One slider-driven parameter; the limits are set by the constructor and never change.
struct CharacterWizardParam {
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
};

enum CharacterDirection {
    DIR_ALL_VIEWS = 0,
    DIR_FRONT = 1,
    DIR_FRONT_34 = 2,
    DIR_SIDE = 3,
    DIR_BACK_34 = 4,
    DIR_BACK = 5
};

class CharacterWizard {
public:
    enum {
        CHAR_MAN = 0,
        CHAR_WOMAN = 1,
        CHAR_BOY = 2,
        CHAR_GIRL = 3,
        CHAR_CREATURE = 4,
        CHAR_MANNEQUIN = 5,
        CHAR_BIGHEAD = 6
    };
    // Entries of fBoneId and fBone, in the wizard's own bone order.
    enum {
        B_PELVIS = 0,
        B_TORSO,
        B_HEAD,
        B_UPPERARM_L,
        B_FOREARM_L,
        B_HAND_L,
        B_UPPERARM_R,
        B_FOREARM_R,
        B_HAND_R,
        B_THIGH_L,
        B_SHIN_L,
        B_FOOT_L,
        B_THIGH_R,
        B_SHIN_R,
        B_FOOT_R,
        kNumBones
    };
    static constexpr int kSaveKeyCount = 53;

    CharacterWizard();
    ~CharacterWizard() = default;
    CharacterWizard(const CharacterWizard&) = delete;
    CharacterWizard& operator=(const CharacterWizard&) = delete;

    // ---- Parameters and presets (characterwizard.cpp) ----

    void InitializeMan();
    void InitializeWoman();
    void InitializeBoy();
    void InitializeGirl();
    void InitializeCreature();
    void InitializeMannequin();
    void InitializeBighead();
    // Applies preset 0 ... 6 (CHAR_MAN ...); other values do nothing.
    void InitializePreset(int type);
    void Randomize();
    void InitRandomValue(CharacterWizardParam& param);
    void ValidateParameters();
    void Save(RV_Message& message);
    void Load(RV_Message& message);
    // The preset name with the characters a file name cannot hold removed; empty, "." and ".."
    // mean the preset cannot be saved.
    static RV_String CleanPresetName(const char* name);
    // The preset file: "PresetName" then the Save keys, written to folder/<cleaned name>. Returns 0,
    // or -1 when the name cleans to nothing usable (nothing is written).
    int SavePreset(const char* folder, const char* presetName);
    // Slider positions are value x 1000, rounded half away from zero.
    static int SliderRound(float x);
    static int SliderPosition(float value) { return SliderRound(value * 1000.0f); }
    static float SliderValue(int position) { return static_cast<float>(position) / 1000.0f; }
    // The derived fields of a build for a target document (fDoc ... fAnkleWidth).
    void ComputeDerivedFields(QuroDoc* doc);

    // ---- Skeletons (characterwizard_skeleton.cpp) ----

    void BuildBoneHierarchy(M_Skeleton* skeleton);
    void SetupFrontBones();
    void Setup34Bones();
    void SetupSideBones();
    void SetupBack34Bones();
    void SetupBackBones();
    void SetBoneConstraints(M_Bone* bone, float min, float max);
    // The localised name of wizard bone b (B_PELVIS ...).
    static const char* BoneName(int b);

    // ---- Outline primitives (characterwizard_outline.cpp) ----

    void CreateShape(bool fill, M_Mesh* mesh, const rgb_color* fillColour);
    void CreateCircle(MeshLayer* layer, float r, BoneLayer* boneLayer, int bone, float t);
    void CreateBoneBar(MeshLayer* layer, float a, float d, BoneLayer* boneLayer, int bone1, float t1,
                       int bone2, float t2, float curvature);
    void CreateBoneBar(MeshLayer* layer, float a, float d, BoneLayer* boneLayer, int bone, float curvature);
    void CreateLimbSection(MeshLayer* layer, float a, float d, BoneLayer* boneLayer, int bone, float muscle,
                           bool insetEnd, bool flipBulge);
    void CreateMannequinHead(BoneLayer* boneLayer);
    // The generic hand and foot steps of the body builders; hand and foot are wizard bones.
    void CreateGenericHand(MeshLayer* layer, BoneLayer* boneLayer, int hand, CharacterDirection view);
    void CreateGenericFoot(MeshLayer* layer, BoneLayer* boneLayer, int foot, CharacterDirection view);
    // A closed outline of n layer-space points (a lone point, appended points, a copy of the first
    // welded onto it) after deselecting the mesh; returns the index of its first point.
    static int AddOutline(M_Mesh* mesh, const RV_Vector2* points, int n);

    // ---- Styles (characterwizard_style.cpp) ----

    void ApplyStyle(QuroLayer* layer);
    void RandomizeLineWidths(QuroLayer* layer);
    void AddPatchLayer(BoneLayer* boneLayer, MeshLayer* target, int bone, float radius);
    // The stroke width in a layer (document units), with the layer's own scale when compensating.
    float LayerLineWidth(QuroLayer* layer);

    // ---- Artwork (characterwizard_artwork.cpp) ----

    QuroLayer* DuplicateLayer(QuroDoc* doc, const char* name);
    void CreateFrontArtworkLayers(BoneLayer* boneLayer);
    void CreateBackArtworkLayers(BoneLayer* boneLayer);
    void CreateSideArtworkLayers(BoneLayer* boneLayer, CharacterDirection view);

    // ---- Bodies (characterwizard_body.cpp) ----

    void CreateManBody(BoneLayer* boneLayer, CharacterDirection view);
    void CreateCreatureBody(BoneLayer* boneLayer, CharacterDirection view);
    void CreateMannequinBody(BoneLayer* boneLayer, CharacterDirection view);

    // ---- Walk cycle (characterwizard_walk.cpp) ----

    void CreateWalkCycle(CharacterDirection view);
    void SetBoneFrame(int frame);
    void AddBoneKey(int frame);
    void AddBoneIKKeys(int frame, int boneId);
    // The five key frames of one walk cycle at the document's frame rate.
    void WalkKeyFrames(int frames[5]) const;

    // ---- Insertion (characterwizard_insert.cpp) ----

    QuroLayer* InsertCharacter(QuroDoc* doc, bool endOnMainTimeline, CharacterDirection direction,
                               bool withActions, bool walkOnMainTimeline, bool forceSwitch,
                               RV_ArrayList* actionDocs);
    void InsertAction(QuroDoc* actionDoc, CharacterDirection view);
    // Mirrors and switches the layer for a view slider position 0 ... 8; returns the view's label.
    const char* UpdateCharacterRotation(SwitchLayer* layer, int sliderPosition);
    // The single view a slider position builds.
    static CharacterDirection SliderDirection(int sliderPosition);

    // ---- Parameters, in preset-key order ----

    int CharacterType;
    CharacterWizardParam Scale;
    CharacterWizardParam HeadHeight;
    CharacterWizardParam TorsoHeight;
    CharacterWizardParam LegLength;
    CharacterWizardParam ArmLength;
    CharacterWizardParam ShoulderWidth;
    CharacterWizardParam BellyWidth;
    CharacterWizardParam HipWidth;
    CharacterWizardParam FootLength;
    CharacterWizardParam HandLength;
    int PantsType;  // 0 none, 1 short, 2 long
    int ShirtType;
    QuroDoc* HandDoc;  // borrows, as every document field
    QuroDoc* FeetDoc;
    CharacterWizardParam ArmWidth;
    CharacterWizardParam LegWidth;
    CharacterWizardParam ArmMuscles;
    CharacterWizardParam LegMuscles;
    QuroDoc* HeadDoc;
    CharacterWizardParam TopHeadScale;
    CharacterWizardParam MiddleHeadScale;
    CharacterWizardParam BottomHeadScale;
    CharacterWizardParam NeckWidth;
    CharacterWizardParam FacialHorizontalCorrection;
    CharacterWizardParam FacialVerticalCorrection;
    QuroDoc* MouthDoc;
    CharacterWizardParam MouthSize;
    CharacterWizardParam MouthHeight;
    QuroDoc* EyesDoc;
    CharacterWizardParam EyeSize;
    CharacterWizardParam EyeHeight;
    CharacterWizardParam EyeSpacing;
    QuroDoc* NoseDoc;
    CharacterWizardParam NoseSize;
    CharacterWizardParam NoseHeight;
    QuroDoc* HeadPropDoc;
    CharacterWizardParam HeadPropSize;
    CharacterWizardParam HeadPropHeight;
    CharacterWizardParam StepsPerSecond;  // steps per second
    CharacterWizardParam StepDistance;    // share of the leg length
    CharacterWizardParam StepHeight;      // share of the leg length
    CharacterWizardParam ArmSwing;        // radians
    CharacterWizardParam TorsoBend;       // radians
    QuroDoc* fActionDoc;                  // replaces the generated walk when set
    rgb_color SkinColor;
    rgb_color HairColor;
    rgb_color LineColor;
    rgb_color PantsColor;
    rgb_color ShirtColor;
    float LineWidth;  // pixels, 0 ... 255
    bool RandomizeLineWidth;
    bool ScaleCompensation;
    RV_String Name;

    // ---- Working fields of a build ----

    QuroDoc* fDoc;        // borrows the target document
    float fDocLineWidth;  // document units
    float fTotalHeight;
    float fHeadFraction;
    float fTorsoFraction;
    float fLegFraction;
    float fUpperArmWidth;
    float fElbowWidth;
    float fWristWidth;
    float fThighWidth;
    float fKneeWidth;
    float fAnkleWidth;
    int fBoneId[kNumBones];    // skeleton index of each wizard bone
    M_Skeleton* fSkeleton;     // borrows the skeleton last built
    M_Bone* fBone[kNumBones];  // borrows

    // Slots of the view being built (borrow layers of its bone layer; null: none).
    MeshLayer* fPelvisLayer;
    MeshLayer* fTorsoLayer;
    MeshLayer* fHeadLayer;
    MeshLayer* fBeltLayer;
    MeshLayer* fUpperArmLLayer;
    MeshLayer* fForearmLLayer;
    MeshLayer* fHandLLayer;
    MeshLayer* fUpperArmRLayer;
    MeshLayer* fForearmRLayer;
    MeshLayer* fHandRLayer;
    MeshLayer* fThighLLayer;
    MeshLayer* fShinLLayer;
    MeshLayer* fFootLLayer;
    MeshLayer* fThighRLayer;
    MeshLayer* fShinRLayer;
    MeshLayer* fFootRLayer;

    // 0 ... 2^31 - 1 from the wizard's generator (the dialog draws its random part documents here).
    long NextRandom() { return fRandom.Next(); }
    // Restarts the wizard's generator from seed; tests use it for repeatable draws.
    void SeedRandom(unsigned int seed) { fRandom = RVi_PosixRandom(seed); }

private:
    // The wizard's own generator, seeded per wizard, for all its random draws.
    RVi_PosixRandom fRandom{static_cast<unsigned int>(NewStoredSeed())};
    // A preset's common part: type, name and the line width setting.
    void BeginPreset(int type, const char* nameKey);
    void RandomHue(rgb_color& colour);
    // Rest positions of the arm and leg joints of one view (shoulder height, 3D turn of the offsets).
    void SetupView(int view);
    void ClearSlots();
    // Artwork helpers (characterwizard_artwork.cpp). Bones are wizard bones, -1 none.
    void BeginArtwork(BoneLayer* boneLayer);
    MeshLayer* NewPartLayer(GroupLayer* parent, int bone, const char* nameKey);
    // The first layer of the null-terminated name chain found in doc, placed at the anchor, scaled by
    // factor, hung on limbBone (hands also turned along it), recoloured and appended; or null.
    QuroLayer* PartCopy(GroupLayer* parent, QuroDoc* doc, const char* const* names, const RV_Vector3& anchor,
                        float factor, int limbBone, bool isHand, const char* nameKey);
    QuroLayer* AddHand(GroupLayer* parent, int hand, CharacterDirection view);
    QuroLayer* AddFoot(GroupLayer* parent, int foot, CharacterDirection view);
    MeshLayer* AddBelt(GroupLayer* parent);
    void AddArm(BoneLayer* boneLayer, bool left, CharacterDirection view, bool shoulderPatch);
    void AddLeg(BoneLayer* boneLayer, bool left, CharacterDirection view, bool hipPatch);
    float PelvisPatchRadius() const;
    GroupLayer* BuildHeadGroup(BoneLayer* boneLayer, CharacterDirection view);
    // The pelvis outline's clothing split and belt line (characterwizard_body.cpp).
    void DrawClothingSplit(CharacterDirection view, int firstPoint);
    // The eight limb sections with the generic hands and feet where no part document replaces them.
    void DrawLimbs(BoneLayer* boneLayer, CharacterDirection view);
};
