/*
 * Builds and tears down a scene and holds its small state changes: selection, display style, view
 * frame, stored question answers and background colour. The constructor creates the helper
 * objects, installs step procedures for the frame computation and connects the mesh-engine scene
 * back to this one. The destructor undoes this in a fixed order, because helpers, figures and
 * actors point at one another. Some state lies outside the object, namely the current scene, the
 * selected actor, the morph brush's record and the global background colour, so one scene can
 * affect what another sees.
 */
#include "QEngine/QEScene.h"

#include "Base/BMemory.h"
#include "MEngine/source/MEScene.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEClothSimulatorManager.h"
#include "QEngine/QEDynamicParent.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEMorphCreationMode.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QERepose.h"
#include "QEngine/QEScenePrepare.h"

#include <initializer_list>
#include <new>
#include <vector>

// The constructor does not set this; making a scene current is a separate assignment.
QEScene* QEScene::msCurrentScene = nullptr;
// Starts inside out, so the first point merged by minimum and maximum becomes the whole box.
BOUNDING_BOX gSceneBoundBox = {1e15f, 1e15f, 1e15f, -1e15f, -1e15f, -1e15f};

// ==== construction =============================================================================

QEScene::QEScene(BPixMap* pixMap, QESceneObjectHandler* handler)
    : mCurrentFigure(nullptr),
      mCurrentActor(nullptr),
      mRootActor(nullptr),
      mCameras{},
      mCurrentCamera(nullptr),
      mFlags(0),
      mValueOpsSuspended(false),
      mProcessingDeferred(false),
      mWeldFigures(false),
      mCustomRendered(false),
      mDisplayStyle(kTextureShaded),
      mDrawPass(1),
      mProductionFrame(2),
      mClearKeysFirst(0),
      mClearKeysLast(0),
      mAspect(1.0f),
      mViewRect{0, 0, 0, 0},
      mUseRenderDims(false),
      mRenderWidth(0),
      mRenderHeight(0),
      mBackgroundColor{0, 0, 0},
      mPixMap(pixMap),
      mHandler(handler),
      mMEScene(new (std::nothrow) MEScene()),
      mExportEnumerator(nullptr),
      mSelectedMaterial(nullptr),
      mMovie(nullptr),
      mLayerManager(nullptr),
      mParser(nullptr),
      mRenderOptions(nullptr),
      mSteps{}
{
    InitCameraState();
    // These allocations give null when memory runs out instead of throwing, so the pointers must
    // be tested before use, as CurrentLayer does.
    mLayerManager = new (std::nothrow) QEAnimationLayerManager(this);
    mForceFieldManager = new (std::nothrow) QEForceFieldManager();
    mDynamicParentsManager = new (std::nothrow) QEDynamicParentsManager(this);
    mMovie = new (std::nothrow) QEMovie(this);
    if (mMovie)
        mMovie->IMovie(1, kEventSceneChanged);
    // Seven of the ten steps get a procedure here. Shader values, lights and world deformers stay
    // null from mSteps{} and are skipped until one is installed. The order of these calls does not
    // matter, since the ComputeStep value picks the slot.
    SetComputeStep(kStepActors, QEComputeSceneActors);
    SetComputeStep(kStepFigures, QEComputeSceneFigures);
    SetComputeStep(kStepInky, QEResolveSceneInkyChains);
    SetComputeStep(kStepBalance, QEBalanceSceneFigures);
    SetComputeStep(kStepPointAt, QEProcessScenePointAt);
    SetComputeStep(kStepDynamicParents, QESolveSceneDynamicParents);
    SetComputeStep(kStepClearSolved, QEClearSceneDynamicsSolved);
    if (mMEScene) {
        mMEScene->mPrepareProc = meScenePrepareProc;
        mMEScene->mUserData = this;
    }
    // The initializer only stored style 10; this call passes it on to the mesh-engine scene, which
    // is put in smooth textured mode.
    SetDisplayStyle(mDisplayStyle);
    // The record is shared by the whole program, so the newest scene takes it over from the one
    // before.
    smMorphCreationModeData.SetScene(this);
}

QEScene::~QEScene()
{
    // The static pointer outlives the object and would dangle; another scene that is current stays
    // so.
    if (msCurrentScene == this)
        msCurrentScene = nullptr;
    // A scene made later may already hold the record, so it is detached only while it still names
    // this one.
    if (smMorphCreationModeData.scene == this)
        smMorphCreationModeData.SetScene(nullptr);
    // The bridge releases the renderer trees of the actors' materials: it goes while they exist.
    delete mQuenfelInterface;
    mQuenfelInterface = nullptr;
    // False because the bridge is already gone and has no background graph left to update.
    ClearBG(false);
    FreeCameraState();
    FreeAnimSets();
    FreeConnectedEdges();
    DeleteCollisionRegistries();
    delete mParser;
    mParser = nullptr;
    // Layers go first: their interpolators leave the channels while these still exist.
    delete mLayerManager;
    mLayerManager = nullptr;
    mSelectedMaterial = nullptr;  // its owner may go before the actors that show it
    // Hair groups go before the actors they depend on, which then find no group to tell.
    for (QEHairGrowthGroup* group : mHairGroups)
        delete group;
    mHairGroups.clear();
    // The manager only points at its actors and leaves them as it goes.
    delete mDynamicParentsManager;
    mDynamicParentsManager = nullptr;
    // Simulators leave the actors they depend on; their entries only point at them.
    delete mClothSimulatorManager;
    mClothSimulatorManager = nullptr;
    // The repose tool's default reference figure of this scene goes with it.
    QERepose& repose = QERepose::Inst();
    // Reads the figure's mScene and passes the figure list, so it has to come before the figures
    // are deleted and the list is emptied.
    if (repose.mDefaultFig != nullptr && repose.mDefaultFig->mScene == this)
        repose.NullDefaultFig(&mFigureList);
    // The lists are emptied first so that deletion hooks find no half-deleted object through them.
    BDynamicArray<QEActor3D*>* all = CreateAllActorList();
    // Both snapshots are taken while the lists are still full. A light stands in mLightList as
    // well as among the free or figure actors, so deletion works from the list that names each
    // actor once.
    std::vector<QEFigure*> figures;
    for (int32_t i = 1; i <= mFigureList.Count(); ++i)
        figures.push_back(mFigureList.NthItem(i));
    // This drops only the pointers; the objects live on in the snapshots until the loops below
    // delete them.
    for (BVoidPtrArray* list :
         {static_cast<BVoidPtrArray*>(&mActorList), static_cast<BVoidPtrArray*>(&mLightList),
          static_cast<BVoidPtrArray*>(&mFigureList)})
        if (list->Count() > 0)
            list->RemoveAt(0, list->Count());
    // Figures go while their actors still exist; the actors, including those that belonged to
    // figures, follow from the other snapshot.
    for (QEFigure* figure : figures)
        delete figure;
    for (int32_t i = 1; i <= all->Count(); ++i) {
        QEActor3D* actor = all->NthItem(i);
        // The selection is global and would otherwise point at freed memory once the scene is
        // gone.
        if (gSelectedActor == actor)
            gSelectedActor = nullptr;
        delete actor;
    }
    delete all;
    // After the actors: force-field props take their fields out of it as they go.
    delete mForceFieldManager;
    mForceFieldManager = nullptr;
    delete mMEScene;
    delete mMovie;
}

bool QEScene::MorphCreationModeOn() const
{
    // The record is static, so the answer is the same whichever scene is asked, and a change made
    // through one scene shows in the others.
    return smMorphCreationModeData.modeOn;
}

void QEScene::SetMorphCreationModeOn(bool on)
{
    smMorphCreationModeData.SetModeOn(on);
}

QEActor3D* QEScene::MorphCreationModeActor() const
{
    return smMorphCreationModeData.actor;
}

void QEScene::SetMorphCreationModeActor(QEActor3D* actor)
{
    smMorphCreationModeData.SetActor(actor);
}

QEAnimationLayer* QEScene::CurrentLayer() const
{
    return mLayerManager != nullptr ? mLayerManager->GetCurrentLayer() : nullptr;
}

// ==== selection and display ====================================================================

void QEScene::ForgetActor(const QEActor3D* actor)
{
    if (actor == nullptr)
        return;
    // Holds the addresses of the members, so the assignment clears the member itself. The loop
    // does not stop at a match, since one actor may fill several slots.
    for (QEActor3D** slot : {&mCurrentActor, &mRootActor, &mSetupActor, &mEditGroupActor})
        if (*slot == actor)
            *slot = nullptr;
    // The cast brings both pointers to the same base type before they are compared. The actor is
    // never dereferenced, so it may already be partly destroyed.
    for (QECamera*& camera : mCameras)
        if (camera != nullptr && static_cast<const QEActor3D*>(camera) == actor)
            camera = nullptr;
    // Checked apart from the roles, because the current camera need not stand in a role slot.
    if (mCurrentCamera != nullptr && static_cast<const QEActor3D*>(mCurrentCamera) == actor)
        mCurrentCamera = nullptr;
}

void QEScene::SelectActor(QEActor3D*, unsigned char)
{
    mFlags |= kSceneChanged;
}

void QEScene::SelectFigure(QEFigure* figure, unsigned char)
{
    // Unlike SelectActor, this stores the selection and raises no change flag.
    mCurrentFigure = figure;
}

void QEScene::SetAspect(long width, long height)
{
    // Casting before dividing keeps the fraction: 1920 by 1080 gives about 1.778, where integer
    // division would give 1.
    mAspect = height == 0 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
}

void QEScene::GetViewFrame(BRect* frame) const
{
    if (!frame)
        return;
    // All three conditions must hold: with the switch on but a size of 640 by 0, the view
    // rectangle is used.
    if (mUseRenderDims && mRenderWidth > 0 && mRenderHeight > 0)
        *frame = BRect{0, 0, mRenderWidth, mRenderHeight};
    else
        *frame = mViewRect;
}

void QEScene::SetDisplayStyle(int32_t style)
{
    // Stored before the null test, so the style is remembered even without a mesh-engine scene.
    mDisplayStyle = style;
    if (!mMEScene)
        return;
    MEScene& me = *mMEScene;
    switch (style) {
        case kWireframe:
            me.SetWireMode();
            break;
        case kEdgesOnly:
            me.SetOutlineMode();
            break;
        case kSilhouette:
            me.SetSilhouetteMode();
            break;
        case kHiddenLine:
            me.SetHidLineMode();
            break;
        case kShaded:
            me.SetSmoothMode();
            break;
        case kShadedOutline:
            me.SetLitWireMode();
            break;
        case kSketchShaded:
            me.SetToonShadedOutlinedMode();
            break;
        case kFlatShaded:
            me.SetFlatMode();
            break;
        case kTextureShaded:
            me.SetSmoothTexturedMode();
            break;
        case kSmoothLined:
            me.SetSmoothLinedMode();
            break;
        case kFlatLined:
            me.SetFlatLinedMode();
            break;
        case kCartoonNoLine:
            me.SetToonShadedMode();
            break;
        default:
            break;  // 9 and the scene-wide styles 11 to 13 keep the mesh-engine mode
    }
}

void QEScene::AllDisplayModesFalse()
{
    gCustomRendered = 0;
    mCustomRendered = false;
}

long QEScene::NotifyHandler(long code, float (*m)[4])
{
    return mHandler ? mHandler->HandleEvent(this, code, m) : 0;
}

// ==== questions ================================================================================

namespace {
// Returning the old value lets a caller change a setting for a while and put it back: ask starts
// true, so a first call with false returns true, which can be passed in again later.
template <class T>
T Exchange(T& slot, T value)
{
    T previous = slot;
    slot = value;
    return previous;
}
}  // namespace

// The switch and the answer are independent: turning the question off leaves the stored answer as
// it was.
bool QEScene::SetClearFigKeysAsk(bool ask)
{
    return Exchange(mClearFigKeys.ask, ask);
}

BError::RESPONSE QEScene::SetClearFigKeysResponse(BError::RESPONSE answer)
{
    return Exchange(mClearFigKeys.answer, answer);
}

bool QEScene::SetLengthenTimelineAsk(bool ask)
{
    return Exchange(mLengthenTimeline.ask, ask);
}

BError::RESPONSE QEScene::SetLengthenTimelineResponse(BError::RESPONSE answer)
{
    return Exchange(mLengthenTimeline.answer, answer);
}

bool QEScene::SetAddNewMtlsAsk(bool ask)
{
    return Exchange(mAddNewMtls.ask, ask);
}

BError::RESPONSE QEScene::SetAddNewMtlsResponse(BError::RESPONSE answer)
{
    return Exchange(mAddNewMtls.answer, answer);
}

bool QEScene::SetSaveAsSmartPropAsk(bool ask)
{
    return Exchange(mSaveAsSmartProp.ask, ask);
}

BError::RESPONSE QEScene::SetSaveAsSmartPropResponse(BError::RESPONSE answer)
{
    return Exchange(mSaveAsSmartProp.answer, answer);
}

// ==== background colour ========================================================================

namespace {
// value in 0..1 (NaN as 0) to 0..65535, truncated.
uint16_t ToComponent(float value)
{
    // Written as a negation because comparisons with NaN are false; testing value <= 0 would let
    // NaN reach the integer conversion, which is undefined for it.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 65535;
    // Only values strictly between 0 and 1 get here, so the product fits 16 bits: 0.5 gives
    // 32767.5, stored as 32767.
    return static_cast<uint16_t>(value * 65535.0f);
}
}  // namespace

uint32_t QE_GetBackgroundColor(const QEScene* scene, float* r, float* g, float* b)
{
    if (!scene)
        return 0;
    const RGBColor& c = scene->mBackgroundColor;
    if (r)
        *r = static_cast<float>(c.red / 65535.0);
    if (g)
        *g = static_cast<float>(c.green / 65535.0);
    if (b)
        *b = static_cast<float>(c.blue / 65535.0);
    // Keeps the high byte of each component: red 32767 (0x7FFF), green 65535 and blue 0 pack to
    // 0x7FFF00.
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

void QE_GetBackgroundColor(const QEScene* scene, RGBColor* color)
{
    if (scene && color)
        *color = scene->mBackgroundColor;
}

void QE_SetBackgroundColor(QEScene* scene, float r, float g, float b)
{
    if (!scene)
        return;
    scene->mBackgroundColor = RGBColor{ToComponent(r), ToComponent(g), ToComponent(b)};
    // The global follows the scene set last, whether or not that is the current scene.
    gBackgroundColor = scene->mBackgroundColor;
    // Receives only the scene, so the new colour must be stored before this call.
    QE_UpdateQuenfelBackgroundColor(scene);
}

void QESetStatusMessageNotQuicktime(const char*, bool) {}

void QEScene::FreeConnectedEdges()
{
    if (mConnectedEdges == nullptr)
        return;
    // Each chain has its own point array, which must be freed before the block that holds the
    // pointers to them.
    for (int i = 0; i < mNumConnectedEdges; ++i)
        if (mConnectedEdges[i].points != nullptr)
            MEM_Free(mConnectedEdges[i].points);
    MEM_Free(mConnectedEdges);
    // Resetting the pointer and the count makes a second call return at once and lets collecting
    // start again from nothing.
    mConnectedEdges = nullptr;
    mNumConnectedEdges = 0;
}
// These hooks are null until installed, so the pointer must be tested before it is called.
bool (*QEScene::msControlKeyDown)() = nullptr;
bool (*QEScene::msShiftKeyDown)() = nullptr;
bool (*QEScene::msKeyDown)(int) = nullptr;
