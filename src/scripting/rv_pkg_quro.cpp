/*
 * Gives one script call its view of the document: the constructor takes the frame, selected layer
 * and grid spacing, and the other methods work from those fields. The typed casts are the base of
 * the mesh and skeleton getters, which in turn feed the counts, so a layer of the wrong kind ends
 * as null or 0 without further tests. Counts are cached in the object and survive a change of
 * frame or layer. Whatever reaches the main window passes through NotifiedWindow, so these calls
 * do nothing on a render thread. Operations on the document window itself go through a table of
 * hooks that can be missing, whole or in part.
 */
#include "src/scripting/rv_pkg_quro.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_math.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_lua.h"
#include "rv_widgets/rv_textlist.h"
#include "src/textobj.h"

#include <atomic>
#include <cmath>

namespace {

// The document window's hooks; read on the user-interface thread, set by the window there.
std::atomic<const ScriptDocumentHooks*> gDocumentHooks{nullptr};

// The one way out for plain codes. SendMessage is synchronous, so the window has dealt with the
// code before the script goes on.
void SendToMainWindow(int code)
{
    if (RV_Wnd* wnd = ScriptInterface::NotifiedWindow())
        wnd->SendMessage(code);
}

// The cache protocol of every count: a refresh forgets the cache; a cache of 0 or more answers;
// otherwise the count is made once (0 without anything to count) and kept.
template <typename Counter>
int Counted(int& cache, bool refresh, bool haveSource, Counter count)
{
    if (refresh)
        cache = -1;
    if (cache >= 0)
        return cache;
    // A 0 is a valid cached answer, also one stored for want of a source: if a script then assigns
    // another layer, the 0 stays until a refresh.
    cache = haveSource ? count() : 0;
    return cache;
}

// Adds up what keep returns for each curve, so it serves for counting (0 or 1) and for sums:
// curves of 3 and 5 segments give 8 when keep returns the segment count.
template <typename Keep>
int CountCurvesIf(const M_Mesh* mesh, Keep keep)
{
    int n = 0;
    for (int i = 0; i < mesh->GetNumCurves(); ++i) {
        if (const M_Curve* curve = mesh->GetCurve(i))
            n += keep(curve);
    }
    return n;
}

}  // namespace

// ============================================================================================
// Construction
// ============================================================================================

ScriptInterface::ScriptInterface(QuroDoc* doc, QuroView* view)
    : fFrame(doc ? doc->CurFrame() : 0),
      fLayerFrame(fFrame),
      fDoc(doc),
      fLayer(doc ? doc->SelLayer() : nullptr),
      fView(view),
      fGridOn(QuroGlobals::GridSnapping && QuroGlobals::GridOn),
      fGridSize(0),
      fPointCount(-1),
      fSelPointCount(-1),
      fCurveCount(-1),
      fSelCurveCount(-1),
      fEdgeCount(-1),
      fSelEdgeCount(-1),
      fShapeCount(-1),
      fSelShapeCount(-1),
      fBoneCount(-1),
      fSelBoneCount(-1),
      fFileLister(nullptr)
{
    // Without a layer the layer frame stays equal to the document frame.
    if (fLayer)
        fLayerFrame = fLayer->LayerTime(fFrame);
    if (doc) {
        // Grid pixels over half the height, which is halved as an integer: 481 uses 240.
        int width = 0, height = 0;
        doc->GetShape(&width, &height);
        const int halfHeight = height / 2;
        // Document space is two units high, hence half the height: a grid of 20 pixels in a
        // document 480 high is 20 / 240 = 0.083. A height of 0 or 1 halves to 0 and leaves the
        // spacing at 0, which SnapToGrid takes as no grid.
        if (halfHeight > 0)
            fGridSize = static_cast<float>(QuroGlobals::GridSize) / static_cast<float>(halfHeight);
    }
}

ScriptInterface::~ScriptInterface()
{
    // A script that kept this interface past its call gets "invalid 'self'", not a dead object.
    RV_Lua::ForgetObject(this);
    // The listing is the only pointer owned here; document, layer and view outlive the interface.
    // A finished listing is already null, which delete accepts.
    delete fFileLister;
}

// ============================================================================================
// Layer casts
// ============================================================================================

MeshLayer* ScriptInterface::LayerAsVector(QuroLayer* layer)
{
    // static_cast checks nothing at run time, so the type code is what makes the cast valid; the
    // other casts follow the same pattern.
    return layer && layer->LayerType() == QuroLayer::LT_VECTOR ? static_cast<MeshLayer*>(layer) : nullptr;
}

ImageLayer* ScriptInterface::LayerAsImage(QuroLayer* layer)
{
    return layer && layer->LayerType() == QuroLayer::LT_IMAGE ? static_cast<ImageLayer*>(layer) : nullptr;
}

GroupLayer* ScriptInterface::LayerAsGroup(QuroLayer* layer)
{
    // Several layer kinds pass this test, so it must hold only for classes derived from
    // GroupLayer. The bone and audio casts depend on their own tests in the same way.
    return layer && layer->IsGroupType() ? static_cast<GroupLayer*>(layer) : nullptr;
}

BoneLayer* ScriptInterface::LayerAsBone(QuroLayer* layer)
{
    return layer && layer->IsBoneType() ? static_cast<BoneLayer*>(layer) : nullptr;
}

SwitchLayer* ScriptInterface::LayerAsSwitch(QuroLayer* layer)
{
    return layer && layer->LayerType() == QuroLayer::LT_SWITCH ? static_cast<SwitchLayer*>(layer) : nullptr;
}

ParticleLayer* ScriptInterface::LayerAsParticle(QuroLayer* layer)
{
    return layer && layer->LayerType() == QuroLayer::LT_PARTICLE ? static_cast<ParticleLayer*>(layer)
                                                                 : nullptr;
}

Mesh3DLayer* ScriptInterface::LayerAs3D(QuroLayer* layer)
{
    return layer && layer->LayerType() == QuroLayer::LT_3D ? static_cast<Mesh3DLayer*>(layer) : nullptr;
}

AudioLayer* ScriptInterface::LayerAsAudio(QuroLayer* layer)
{
    return layer && layer->IsAudioType() ? static_cast<AudioLayer*>(layer) : nullptr;
}

NoteLayer* ScriptInterface::LayerAsNote(QuroLayer* layer)
{
    return layer && layer->LayerType() == QuroLayer::LT_NOTE ? static_cast<NoteLayer*>(layer) : nullptr;
}

// ============================================================================================
// The current layer's parts and counts
// ============================================================================================

M_Mesh* ScriptInterface::Mesh() const
{
    MeshLayer* layer = LayerAsVector(fLayer);
    return layer ? layer->Mesh() : nullptr;
}

M_Mesh3D* ScriptInterface::Mesh3D() const
{
    Mesh3DLayer* layer = LayerAs3D(fLayer);
    return layer ? layer->Mesh() : nullptr;
}

M_Skeleton* ScriptInterface::Skeleton() const
{
    BoneLayer* layer = LayerAsBone(fLayer);
    return layer ? layer->Skeleton() : nullptr;
}

M_Skeleton* ScriptInterface::ParentSkeleton() const
{
    // Looks one level up only: a bone layer further up the hierarchy is not found.
    BoneLayer* parent = fLayer ? LayerAsBone(fLayer->Parent()) : nullptr;
    return parent ? parent->Skeleton() : nullptr;
}

int ScriptInterface::CountPoints()
{
    const M_Mesh* mesh = Mesh();
    // The mesh pointer doubles as the haveSource flag, so the lambda never runs with a null mesh.
    // With refresh fixed at false, points added during the call do not change an answer already
    // given.
    return Counted(fPointCount, false, mesh, [mesh] { return mesh->GetNumPoints(); });
}

int ScriptInterface::CountSelectedPoints(bool refresh)
{
    const M_Mesh* mesh = Mesh();
    return Counted(fSelPointCount, refresh, mesh, [mesh] {
        int n = 0;
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            const M_Point* point = mesh->GetPoint(i);
            // A missing point adds 0, since the test for null comes first and the result is 0 or
            // 1.
            n += point && point->fSelected;
        }
        return n;
    });
}

int ScriptInterface::CountCurves()
{
    const M_Mesh* mesh = Mesh();
    return Counted(fCurveCount, false, mesh, [mesh] { return mesh->GetNumCurves(); });
}

int ScriptInterface::CountSelectedCurves(bool refresh)
{
    const M_Mesh* mesh = Mesh();
    return Counted(fSelCurveCount, refresh, mesh, [mesh] {
        return CountCurvesIf(mesh, [](const M_Curve* curve) { return curve->IsSelected() ? 1 : 0; });
    });
}

int ScriptInterface::CountEdges()
{
    const M_Mesh* mesh = Mesh();
    return Counted(fEdgeCount, false, mesh, [mesh] {
        return CountCurvesIf(mesh, [](const M_Curve* curve) { return curve->GetNumSegments(); });
    });
}

int ScriptInterface::CountSelectedEdges(bool refresh)
{
    const M_Mesh* mesh = Mesh();
    return Counted(fSelEdgeCount, refresh, mesh, [mesh] {
        return CountCurvesIf(mesh, [](const M_Curve* curve) {
            int n = 0;
            // Counted per segment, so a curve that is only partly selected still contributes its
            // selected segments.
            for (int j = 0; j < curve->GetNumSegments(); ++j)
                n += curve->IsSegmentSelected(j);
            return n;
        });
    });
}

int ScriptInterface::CountShapes()
{
    const M_Mesh* mesh = Mesh();
    return Counted(fShapeCount, false, mesh, [mesh] { return mesh->GetNumShapes(); });
}

int ScriptInterface::CountSelectedShapes(bool refresh)
{
    const M_Mesh* mesh = Mesh();
    return Counted(fSelShapeCount, refresh, mesh, [mesh] {
        int n = 0;
        for (int i = 0; i < mesh->GetNumShapes(); ++i) {
            const M_Shape* shape = mesh->GetShape(i);
            n += shape && shape->fSelected;
        }
        return n;
    });
}

int ScriptInterface::CountBones()
{
    const M_Skeleton* skeleton = Skeleton();
    return Counted(fBoneCount, false, skeleton, [skeleton] { return skeleton->GetNumBones(); });
}

int ScriptInterface::CountSelectedBones(bool refresh)
{
    const M_Skeleton* skeleton = Skeleton();
    // The bones come from the current layer itself, not from its parent as in
    // UpdateBonePointSelection.
    return Counted(fSelBoneCount, refresh, skeleton, [skeleton] {
        int n = 0;
        for (int i = 0; i < skeleton->GetNumBones(); ++i) {
            const M_Bone* bone = skeleton->GetBone(i);
            n += bone && bone->fSelected;
        }
        return n;
    });
}

void ScriptInterface::UpdateBonePointSelection()
{
    M_Mesh* mesh = Mesh();
    const M_Skeleton* skeleton = ParentSkeleton();
    if (!mesh || !skeleton)
        return;
    // Only the first selected bone counts: points of other selected bones end up unselected.
    const int bone = skeleton->SelectedBoneID();
    // Without this exit, the loop would compare fParent with a negative number and could select
    // points bound to no bone.
    if (bone < 0) {
        mesh->SelectNone();
        return;
    }
    for (int i = 0; i < mesh->GetNumPoints(); ++i) {
        // Assigned for both outcomes, so the former selection is replaced, not extended. The
        // cached selected-point count is left as it was; a caller that needs the new number passes
        // refresh to CountSelectedPoints.
        if (M_Point* point = mesh->GetPoint(i))
            point->fSelected = point->fParent == bone;
    }
}

// ============================================================================================
// Sound layers, frame, coordinates, styles
// ============================================================================================

int ScriptInterface::CountAudioLayers()
{
    if (!fDoc)
        return 0;
    // Gathered again while empty: a document without sound layers is looked through every time.
    if (fAudioLayers.Count() == 0)
        fDoc->GatherAudioLayers(fAudioLayers);
    // Once the list has entries it is not gathered again, so a sound layer added later in the same
    // call is not counted.
    return fAudioLayers.Count();
}

AudioLayer* ScriptInterface::GetAudioLayer(int index) const
{
    return static_cast<AudioLayer*>(fAudioLayers[index]);
}

void ScriptInterface::SetCurFrame(int frame)
{
    if (!fDoc)
        return;
    fFrame = frame;
    fDoc->SetCurFrame(frame);
    // The layer is read from the document again, so one that a script assigned to fLayer gives way
    // to the document's selection. The layer frame must follow, as it depends on both the layer
    // and the frame.
    fLayer = fDoc->SelLayer();
    fLayerFrame = fLayer ? fLayer->LayerTime(frame) : frame;
}

void ScriptInterface::SnapToGrid(RV_Vector2& v) const
{
    const float g = fGridSize;
    // Scripts can assign the spacing, so odd values are possible. Written as a negated comparison,
    // the test turns away NaN as well as 0 and negative numbers.
    if (!(g > 0) || !std::isfinite(g))
        return;
    auto snap = [g](float c) {
        // Integer parts taken in double: no overflow for coordinates far off the grid.
        const double q = c / g;
        // trunc cuts towards zero, so each sign gets its own half step. With a spacing of 0.25,
        // 0.375 gives q = 1.5, n = 2 and 0.5; -0.375 gives n = -2 and -0.5.
        const double n = q > 0 ? std::trunc(q + 0.5) : -std::trunc(0.5 - q);
        return static_cast<float>(g * n);
    };
    v.x = snap(v.x);
    v.y = snap(v.y);
}

float ScriptInterface::DocToPixel(float length) const
{
    // One unit is the full height here, unlike positions and fGridSize, where the height is two
    // units. In a document 480 high, 0.5 becomes 240, and PixelToDoc turns 240 back into 0.5.
    return fDoc ? length * static_cast<float>(fDoc->Height()) : 0;
}

float ScriptInterface::PixelToDoc(float length) const
{
    // The height is a divisor here, so a zero height answers 0 instead of infinity.
    return fDoc && fDoc->Height() != 0 ? length / static_cast<float>(fDoc->Height()) : 0;
}

RV_Vector3 ScriptInterface::NoiseVector(const RV_Vector3& p, float amplitude, float frequency)
{
    return RV_Math::NoiseVector(p, amplitude, frequency);
}

M_Shape* ScriptInterface::NewShapeProperties()
{
    return QuroGlobals::NewShapeProperties;
}

float ScriptInterface::NewShapeLineWidth() const
{
    const M_Shape* shape = QuroGlobals::NewShapeProperties;
    if (!shape)
        return fDoc && fDoc->Height() != 0 ? 1.0f / static_cast<float>(fDoc->Height()) : 0;
    // The second inherited style is asked before the first, so it wins when both define a width.
    // If neither does, the own width is returned although it is marked undefined.
    if (!shape->fMyStyle.fDefineLineWidth) {
        if (shape->fInheritedStyle2 && shape->fInheritedStyle2->fDefineLineWidth)
            return shape->fInheritedStyle2->fLineWidth;
        if (shape->fInheritedStyle && shape->fInheritedStyle->fDefineLineWidth)
            return shape->fInheritedStyle->fLineWidth;
    }
    return shape->fMyStyle.fLineWidth;
}

bool ScriptInterface::DisableDrawingTools() const
{
    // Tests the document frame, not the layer frame: a layer with a timing offset is still judged
    // by where the document stands.
    return QuroGlobals::DisableDrawingToolsNonZero && fFrame != 0;
}

// ============================================================================================
// Files and fonts
// ============================================================================================

const char* ScriptInterface::AppDir()
{
    fAppDir = RV_App::AppDir();
    return fAppDir;
}

void ScriptInterface::BeginFileListing(const char* folder)
{
    // An unfinished listing is dropped here, so two listings cannot run side by side on one
    // interface.
    delete fFileLister;
    fFileLister = new RV_FileLister(folder, RV_FileLister::kSorted);
}

const char* ScriptInterface::GetNextFile()
{
    fNextFile = "";
    const char* name = fFileLister ? fFileLister->GetNextFile() : nullptr;
    if (name && *name) {
        // The name is copied before it is handed out, so it does not depend on the lister, which
        // the call that ends the listing deletes.
        fNextFile = name;
        return fNextFile;
    }
    // An empty name ends the listing just as null does. With the lister gone, further calls answer
    // null until BeginFileListing starts a new one.
    delete fFileLister;
    fFileLister = nullptr;
    return nullptr;
}

void ScriptInterface::FillInFontList(RV_TextList* list) const
{
    if (!list)
        return;
    // The tables have to be built before gNumFonts and gFontNames are read in the loop.
    TextObj::BuildFontTables();
    for (int i = 0; i < TextObj::gNumFonts; ++i)
        list->AddItemAlphabetically(static_cast<const char*>(TextObj::gFontNames[i]), false);
}

// ============================================================================================
// Notifications and module functions
// ============================================================================================

RV_Wnd* ScriptInterface::NotifiedWindow()
{
    RV_Wnd* wnd = RV_Lua::GetMainWnd();
    // The thread test guards the use of the window: a render thread gets null, which callers treat
    // like having no window.
    return wnd && RV_Lua::OnInterfaceThread() ? wnd : nullptr;
}

void ScriptInterface::UpdateUI()
{
    SendToMainWindow(kRedrawPalettesMsg);
}

void ScriptInterface::SetDocumentHooks(const ScriptDocumentHooks* hooks)
{
    // Only the pointer is stored, and it is atomic because readers may be on another thread than
    // the window that sets it.
    gDocumentHooks.store(hooks);
}

const ScriptDocumentHooks* ScriptInterface::DocumentHooks()
{
    return gDocumentHooks.load();
}

void ScriptInterface::UpdateSelectedChannels()
{
    RV_Wnd* wnd = NotifiedWindow();
    // The pointer is loaded once into a local, so taking the hooks away between the tests and the
    // call cannot turn it null here. Each hook is tested too, as a table may leave entries empty.
    const ScriptDocumentHooks* hooks = DocumentHooks();
    if (wnd && hooks && hooks->updateSelectedChannels)
        hooks->updateSelectedChannels(wnd);
}

bool ScriptInterface::IsCopyable()
{
    RV_Wnd* wnd = NotifiedWindow();
    const ScriptDocumentHooks* hooks = DocumentHooks();
    // The hook comes last in the chain: it is called only with a window and a filled entry, and
    // whatever is lacking answers false. IsPasteable works the same way.
    return wnd && hooks && hooks->isCopyable && hooks->isCopyable(wnd);
}

bool ScriptInterface::IsPasteable()
{
    RV_Wnd* wnd = NotifiedWindow();
    const ScriptDocumentHooks* hooks = DocumentHooks();
    return wnd && hooks && hooks->isPasteable && hooks->isPasteable(wnd);
}

// The leading :: is needed: without it the name would mean this member, which would call itself
// without end.
void ScriptInterface::NewKeyframe(int command)
{
    ::NewKeyframe(command);
}

const char* Localize(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

void RedrawQuro()
{
    // Reaches the editing views only; the palettes have a code of their own, sent by UpdateUI.
    SendToMainWindow(kRedrawViewsMsg);
}

void NewKeyframe(int command)
{
    // Both ends belong to the range: 10000 and 10103 are sent, 9999 and 10104 are dropped. This
    // keeps a script from sending the main window arbitrary codes through this function.
    if (command >= kFirstKeyframeMsg && command <= kLastKeyframeMsg)
        SendToMainWindow(command);
}
