// The 3D layer's figure scenes: opening a scene through the figure engine, the posed geometry
// turned into the layer's meshes, the timeline and the parameter overrides written into the scene.
#include "lib_quro/mesh3dlayer.h"

#include "Base/BGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "lib_quro/animval.h"
#include "lib_quro/korvu_scenegather.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/korvugeometryenumerator.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_iostream.h"
#include "rv_platform/rv_backend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// Kept unstarted for the rest of the run once an import has found the application folder.
KvrUniverse* gDummyUniverse = nullptr;

// Enumeration options: polygons triangulated by the polygon size below, hair props included and
// grown first.
constexpr long kKorvuEnumerationFlags = kEnumTessellate | kEnumHair | kEnumPopulateHair;
constexpr long kKorvuPolygonSize = 3;
constexpr float kMesh3dlayerKorvuDefaultEdgeWidth = 0.002057613f;  // 1/486
// Welded points of the unit-cube mesh lie this close (single-precision sums of the parts' moves).
constexpr float kSeamTolerance = 1e-5f;

float EdgeWidthFor(QuroDoc* doc)
{
    return doc && doc->Height() > 0 ? 1.0f / static_cast<float>(doc->Height())
                                    : kMesh3dlayerKorvuDefaultEdgeWidth;
}

uint8_t ColourByte(float c)
{
    const float scaled = c * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return static_cast<uint8_t>(std::min(255.0f, scaled) + 0.5f);
}

int Mesh3dlayerKorvuRoundHalfAway(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(std::lround(v));
}

void WriteOverrideHead(RV_IoStream* stream, const char* figure, const char* internal, const char* external,
                       int parameter)
{
    stream->Indent();
    stream->WriteQuoteString(figure);
    stream->WriteString(" ");
    stream->WriteQuoteString(internal);
    stream->WriteString(" ");
    stream->WriteQuoteString(external);
    stream->WriteString(" ");
    stream->WriteInt(parameter);
    stream->Newline();
}

void ShowAlert(const char* line1, const char* line2)
{
    RVi_GetBackend()->Alert(nullptr, 1, line1, line2, nullptr, QuroAppString("/Strings/OK=OK"), nullptr,
                            nullptr);
}

}  // namespace

KorvuGeometryEnumerator::KorvuGeometryEnumerator(QuroDoc* doc, Mesh3DLayer* layer, KvrScene* scene,
                                                 M_Mesh3D* mesh, bool update)
    : fDoc(doc),
      fLayer(layer),
      fScene(scene),
      fMesh(mesh),
      fUpdate(update),
      fMaterialBase(mesh ? mesh->CountMaterials() : 0)
{}

long KorvuGeometryEnumerator::Geometry(const char* internalName, const char* externalName, const char*,
                                       const char*, const char* figureName, GEOM* geom, VERTEX* normals,
                                       VERTEX*)
{
    const int group = fLayer->CreateKorvuActorGroup(figureName, internalName, externalName);
    if (!geom || !fMesh)
        return 0;
    const int vertexCount = std::max(0, geom->numbVerts);
    if (fUpdate) {
        for (int i = 0; i < vertexCount; ++i) {
            const VERTEX& v = geom->verts[i];
            fMesh->SetPoint(fPointBase + i, RV_Vector3(v.x, v.y, v.z));
            if (normals)
                fMesh->SetNormal(fPointBase + i, RV_Vector3(normals[i].x, normals[i].y, normals[i].z));
        }
        fPointBase += vertexCount;
        return 0;
    }
    const int materialCount = std::max(0, static_cast<int>(geom->NumMaterials()));
    for (int32_t i = 0; i < materialCount; ++i)
        fMesh->AddMaterial(MakeMaterial(geom->Material(i)));
    for (int i = 0; i < vertexCount; ++i)
        fMesh->AddPoint(RV_Vector3(geom->verts[i].x, geom->verts[i].y, geom->verts[i].z));
    GEOM_TEX* tex = geom->tex;
    const int texVerts = tex && tex->tverts ? std::max(0, tex->numbTVerts) : 0;
    for (int i = 0; i < texVerts; ++i)
        fMesh->AddTexturePoint(RV_Vector2(tex->tverts[i].u, 1.0f - tex->tverts[i].v));
    if (normals) {
        for (int i = 0; i < vertexCount; ++i)
            fMesh->AddNormal(RV_Vector3(normals[i].x, normals[i].y, normals[i].z));
    }
    for (int32_t e = 0; e < geom->numbElems; ++e)
        AddFaces(geom, geom->Elem(e), e, group, normals != nullptr);
    fPointBase += vertexCount;
    if (tex)
        fTexBase += texVerts;
    fMaterialBase += materialCount;
    return 0;
}

M_Material3D* KorvuGeometryEnumerator::MakeMaterial(BGeomMaterial* slot)
{
    auto* m = new M_Material3D();
    m->edgeWidth = EdgeWidthFor(fDoc);
    MEMaterial* mtl = slot ? slot->mtl : nullptr;
    if (!mtl) {
        if (slot)
            m->name = slot->name.c_str();
        return m;
    }
    m->name = mtl->mInternalName.c_str();
    m->color.r = ColourByte(mtl->mKd.r);
    m->color.g = ColourByte(mtl->mKd.g);
    m->color.b = ColourByte(mtl->mKd.b);
    m->color.a = ColourByte(1.0f - mtl->mTMax);
    m->edgeColor.r = ColourByte(mtl->mModeLineColor.r);
    m->edgeColor.g = ColourByte(mtl->mModeLineColor.g);
    m->edgeColor.b = ColourByte(mtl->mModeLineColor.b);
    BKorvuPath path;
    if (fScene && fScene->ImageMapFile(kMapTexture, mtl->mTextureMap, &path) == 0)
        m->texturePath = path.GetResolvedPath().c_str();
    BKorvuPath opacity;
    if (fScene && fScene->ImageMapFile(kMapTexture, mtl->mTransparencyMap, &opacity) == 0)
        m->opacityPath = opacity.GetResolvedPath().c_str();
    return m;
}

// One polygon into the mesh: a face of up to four corners, or for a line one two-point face
// per segment.
void KorvuGeometryEnumerator::AddFaces(GEOM* geom, ELEMENT* elem, int32_t index, int group, bool withNormals)
{
    if (!elem || (elem->flags & kElemDeleted) || elem->type == kElemPoints || elem->numCorners < 3)
        return;
    GEOM_TEX* tex = geom->tex;
    const T_ELEMENT* trec = nullptr;
    if (tex && tex->telems && index < tex->numbTElems && tex->telems[index].numCorners >= 3)
        trec = &tex->telems[index];
    const bool line = elem->type == kElemLine;
    auto face = std::make_unique<M_Face3D>();
    auto fresh = [&] {
        auto f = std::make_unique<M_Face3D>();
        f->matID = elem->material + fMaterialBase;
        f->groupTag = group;
        return f;
    };
    face = fresh();
    int tcursor = 0;
    for (int k = 0; k < elem->numCorners && k < 4; ++k) {
        const int32_t corner = elem->firstCorner + k;
        if (corner < 0 || corner >= geom->numbSets)
            break;
        const int vertex = geom->sets[corner] + fPointBase;
        int tindex = -1;
        if (trec) {
            const int32_t tcorner = trec->firstCorner + tcursor;
            if (tcorner >= 0 && tcorner < tex->numbTSets)
                tindex = tex->tsets[tcorner] + fTexBase;
            if (tcursor < trec->numCorners - 1)
                ++tcursor;
        }
        SetCorner(face.get(), face->numP, vertex, tindex, withNormals ? vertex : -1);
        ++face->numP;
        if (line && face->numP == 2) {
            const int first = face->p2, firstT = face->t2, firstN = face->n2;
            fMesh->AddFace(face.release());
            face = fresh();
            SetCorner(face.get(), 0, first, firstT, firstN);
            face->numP = 1;
        }
    }
    if (face->numP >= 3 || (line && face->numP == 2))
        fMesh->AddFace(face.release());
}

void KorvuGeometryEnumerator::SetCorner(M_Face3D* f, int k, int point, int texture, int normal)
{
    int* p[] = {&f->p1, &f->p2, &f->p3, &f->p4};
    int* t[] = {&f->t1, &f->t2, &f->t3, &f->t4};
    int* n[] = {&f->n1, &f->n2, &f->n3, &f->n4};
    *p[k] = point;
    *t[k] = texture;
    *n[k] = normal;
}

// ---------------------------------------------------------------------------------------------------
// Import and posing
// ---------------------------------------------------------------------------------------------------

int Mesh3DLayer::ToSceneFrame(int layerFrame)
{
    if (!fScene || !fDoc || !(fDoc->Fps() > 0.0f))
        return layerFrame;
    return Mesh3dlayerKorvuRoundHalfAway(static_cast<double>(layerFrame) *
                                         static_cast<double>(fScene->FramesPerSecond()) /
                                         static_cast<double>(fDoc->Fps()));
}

int Mesh3DLayer::KorvuFrame(int frame)
{
    const int64_t layerFrame = static_cast<int64_t>(frame) + TotalTimingOffset();
    const int clamped = static_cast<int>(
        std::clamp<int64_t>(layerFrame, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (!fScene || !fDoc)
        return clamped;
    KorvuLockHold hold;
    return ToSceneFrame(clamped);
}

void Mesh3DLayer::CloseKorvuScene()
{
    KorvuLockHold hold;
    fActorGroups.clear();
    fSelectedActorGroup = -1;
    delete fScene;
    fScene = nullptr;
    delete fUniverse;
    fUniverse = nullptr;
    fBoxMesh.reset();
}

void Mesh3DLayer::EnumerateKorvu(M_Mesh3D* mesh, bool update)
{
    KorvuGeometryEnumerator enumerator(fDoc, this, fScene, mesh, update);
    fScene->EnumerateGeometries(&enumerator, kKorvuEnumerationFlags, kKorvuPolygonSize);
}

void Mesh3DLayer::NormalizePoints(M_Mesh3D* mesh)
{
    for (int i = 0; i < mesh->CountPoints(); ++i) {
        const RV_Vector3 p = mesh->Point(i);
        mesh->SetPoint(i, RV_Vector3((p.x + fNormOffset.x) * fNormScale, (p.y + fNormOffset.y) * fNormScale,
                                     (p.z + fNormOffset.z) * fNormScale));
    }
}

void Mesh3DLayer::ImportKorvuFile()
{
    KorvuLockHold hold;
    fActorGroups.clear();
    fSelectedActorGroup = -1;

    const RV_Path folder = QuroGlobals::KorvuAppFolder();
    for (const RV_String& edition : QuroGlobals::KorvuUnsupportedEditions) {
        if (!edition.IsEmpty() &&
            std::string(static_cast<const char*>(folder)).find(edition) != std::string::npos) {
            ShowAlert(QuroAppString(
                          "/Layers/Mesh3DLayer/VersionNotSupported=This version of Korvu is not supported by "
                          "Velmora."),
                      nullptr);
            return;
        }
    }
    if (!fUniverse) {
        std::error_code error;
        const bool exists =
            !folder.IsEmpty() && std::filesystem::is_directory(static_cast<const char*>(folder), error);
        if (exists) {
            const BPath enginePath(static_cast<const char*>(folder));
            if (!gDummyUniverse)
                gDummyUniverse = new KvrUniverse(enginePath, kInstancedByApplication);
            fUniverse = new KvrUniverse(enginePath, kInstancedByApplication);
        }
        if (!fUniverse || fUniverse->BigBang() != 0) {
            delete fUniverse;
            fUniverse = nullptr;
            if (!QuroGlobals::KorvuBigBangWarning) {
                ShowAlert(
                    QuroAppString("/Layers/Mesh3DLayer/KorvuNotFound1=Error importing Korvu object."),
                    QuroAppString("/Layers/Mesh3DLayer/KorvuNotFound3=Please use application preferences to "
                                  "locate the Korvu application folder."));
                QuroGlobals::KorvuBigBangWarning = true;
            }
            return;
        }
    }
    if (!fScene) {
        const BPath path(static_cast<const char*>(fSourceMesh));
        fScene = new KvrScene(fUniverse);
        bool open = false;
        std::error_code error;
        const bool exists = std::filesystem::is_regular_file(static_cast<const char*>(fSourceMesh), error);
        const RV_String ext = fSourceMesh.Extension();
        if (ext == "ws3" || ext == "wsz")
            open = exists && fScene->OpenFile(path, nullptr, false) == 0;
        else
            open = fScene->OpenDefaultScene() == 0 && fScene->ReadFigureFile(fSourceMesh) == 0;
        if (!open) {
            delete fScene;
            fScene = nullptr;
            return;
        }
    }
    const float edgeWidth = EdgeWidthFor(fDoc);
    fMesh.Empty();
    fMesh.Material(0)->edgeWidth = edgeWidth;

    if (fCurFrame > 0) {
        fSceneFrame = fDoc ? ToSceneFrame(fCurFrame) : fCurFrame;
        fScene->SetFrame(static_cast<float>(fSceneFrame));
    } else {
        fScene->SetFrame(0.0f);
        fSceneFrame = 0;
    }
    EnumerateKorvu(&fMesh, false);

    if (!fBoxMesh)
        fBoxMesh = std::make_unique<M_Mesh3D>();
    fBoxMesh->Empty();
    fBoxMesh->Material(0)->edgeWidth = edgeWidth;
    fScene->SetBoxMode(true);
    EnumerateKorvu(fBoxMesh.get(), false);
    fScene->SetBoxMode(false);

    // Both meshes into a unit cube about the origin, by the main mesh's bounds.
    RV_Vector3 lo, hi;
    for (int i = 0; i < fMesh.CountPoints(); ++i) {
        const RV_Vector3 p = fMesh.Point(i);
        if (i == 0) {
            lo = hi = p;
            continue;
        }
        lo = RV_Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = RV_Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    fNormOffset = RV_Vector3(-(lo.x + hi.x) / 2.0f, -(lo.y + hi.y) / 2.0f, -(lo.z + hi.z) / 2.0f);
    const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // A mesh without extent keeps its size (1 / 0 would make every point infinite).
    fNormScale = extent > 0.0f ? 1.0f / extent : 1.0f;
    for (M_Mesh3D* mesh : {&fMesh, fBoxMesh.get()}) {
        NormalizePoints(mesh);
        mesh->RebuildEdgeList();
        // The figure's parts are meshed apart and welded where they meet: a seam that the
        // silhouette runs along is one edge between the two parts' faces, outlined as any other.
        mesh->JoinSeams(kSeamTolerance);
        mesh->RebuildNormals(false);
    }
    f3DOptions.fMaterialEdges = false;
    f3DOptions.fCreaseAngle = 1.0471976f;
    const int64_t modified = fSourceMesh.ModificationDate();
    fSourceModTime = modified > 0 ? static_cast<uint64_t>(modified) : 0;
    // Overrides read while the file was missing go to the scene now that it is open.
    AdoptKeptOverrides();
}

void Mesh3DLayer::SetDoc(QuroDoc* doc)
{
    QuroLayer::SetDoc(doc);
    // A layer read from a file opens its scene before it belongs to a document; its outlines
    // take that document's height now, as they do when the scene is opened again later.
    if (!fScene)
        return;
    const float edgeWidth = EdgeWidthFor(doc);
    for (M_Mesh3D* mesh : {&fMesh, fBoxMesh.get()}) {
        for (int i = 0; mesh && i < mesh->CountMaterials(); ++i)
            mesh->Material(i)->edgeWidth = edgeWidth;
    }
}

void Mesh3DLayer::UpdateKorvuScene(bool force)
{
    if (!fUniverse || !fScene)
        return;
    KorvuLockHold hold;
    const float current = fScene->CurrentFrame();
    const int frames = static_cast<int>(fScene->NumFrames());
    int e = fCurFrame;
    if (e > 0 && fDoc)
        e = ToSceneFrame(e);
    // The scene's frames are 0 .. NumFrames() - 1; a later document frame shows the last one, as
    // SetFrame itself would clamp it.
    if (e >= frames)
        e = std::max(frames - 1, 0);
    if (fCurFrame <= 0)
        e = 0;
    if (!force && (e == fSceneFrame || e == Mesh3dlayerKorvuRoundHalfAway(current) || e >= frames))
        return;
    fSceneFrame = e;
    fScene->SetFrame(static_cast<float>(e));
    EnumerateKorvu(&fMesh, true);
    if (fBoxMesh) {
        fScene->SetBoxMode(true);
        EnumerateKorvu(fBoxMesh.get(), true);
        fScene->SetBoxMode(false);
    }
    NormalizePoints(&fMesh);
    if (fBoxMesh)
        NormalizePoints(fBoxMesh.get());
}

// ---------------------------------------------------------------------------------------------------
// Overrides
// ---------------------------------------------------------------------------------------------------

void Mesh3DLayer::UpdateKorvuParameters(bool allKeys)
{
    if (!fUniverse || !fScene)
        return;
    KorvuLockHold hold;
    const double rate = fDoc && fDoc->Fps() > 0.0f ? static_cast<double>(fScene->FramesPerSecond()) /
                                                         static_cast<double>(fDoc->Fps())
                                                   : 1.0;
    int t = fCurFrame;
    if (fDoc)
        t = Mesh3dlayerKorvuRoundHalfAway(t * rate);
    t = std::max(std::min(t, static_cast<int>(fScene->NumFrames()) - 1), 0);
    bool any = false;
    for (auto& g : fActorGroups) {
        g->UpdateKorvuConnection(fScene);
        const int count = g->CountParameters();
        for (int i = 0; i < count && i < g->CountSlots(); ++i) {
            AnimVal* channel = g->Parameter(i, false);
            KvrParm* parm = channel ? g->KorvuParm(i) : nullptr;
            if (!parm)
                continue;
            any = true;
            std::vector<_Kvrkey> keys;
            if (allKeys) {
                for (int k = 0; k < channel->CountKeys(); ++k) {
                    const int frame = channel->GetKeyWhen(k);
                    keys.push_back(
                        {Mesh3dlayerKorvuRoundHalfAway(frame * rate), 1, channel->GetValue(frame)});
                }
            } else {
                keys.push_back({t, 1, channel->GetValue(fCurFrame)});
            }
            parm->SetKeys(keys);
        }
    }
    UpdateKorvuScene(any);
}

int Mesh3DLayer::CountOverrideKorvuParms()
{
    if (!fScene)
        return 0;
    KorvuLockHold hold;
    int count = 0;
    for (auto& g : fActorGroups) {
        g->UpdateKorvuConnection(fScene);
        for (int i = 0; i < g->CountSlots(); ++i)
            count += g->Parameter(i, false) ? 1 : 0;
    }
    return count;
}

AnimVal* Mesh3DLayer::GetOverrideKorvuParm(int index)
{
    if (!fScene)
        return nullptr;
    KorvuLockHold hold;
    int k = 0;
    for (auto& g : fActorGroups) {
        g->UpdateKorvuConnection(fScene);
        for (int i = 0; i < g->CountSlots(); ++i) {
            AnimVal* channel = g->Parameter(i, false);
            if (channel && k++ == index)
                return channel;
        }
    }
    return nullptr;
}

void Mesh3DLayer::SaveKorvuOverrides(RV_IoStream* stream)
{
    const int n = CountOverrideKorvuParms();
    if (n > 0) {
        stream->Indent();
        stream->WriteString("num_override_parms ");
        stream->WriteInt(n);
        stream->Newline();
        stream->PushIndent();
        for (auto& g : fActorGroups) {
            g->UpdateKorvuConnection(fScene);
            for (int j = 0; j < g->CountSlots(); ++j) {
                AnimVal* channel = g->Parameter(j, false);
                if (!channel)
                    continue;
                WriteOverrideHead(stream, g->fFigureName, g->fInternalName, g->fExternalName, j);
                channel->Save(stream, true);
            }
        }
        stream->PopIndent();
    }
    if (stream->IsDiskFile() && !stream->IsTempFile()) {
        UpdateKorvuParameters(true);
        SaveSceneWithDocument(stream);
    }
}

namespace {

// The path with its folders' links followed (the file itself need not exist), for comparisons.
std::string SettledPath(const char* path)
{
    std::error_code error;
    const std::filesystem::path settled = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::absolute(path, error).lexically_normal().string() : settled.string();
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

// A library item, a shipped scene or another document's is never written: such a scene is copied
// beside the file written, so that a document and its scene travel together and one document's
// save changes no other's figure.
RV_Path Mesh3DLayer::SceneTargetFor(RV_IoStream* stream)
{
    const std::string file = static_cast<const char*>(stream->NamedFile());
    if (file.empty())
        return RV_Path();
    const std::filesystem::path folder = std::filesystem::path(SettledPath(file.c_str())).parent_path();
    const std::string source = SettledPath(fSourceMesh);
    const bool belongs = !fSceneOwner.IsEmpty() && SettledPath(fSceneOwner) == SettledPath(file.c_str()) &&
                         std::filesystem::path(source).parent_path() == folder;
    if (belongs && (!fDoc || fDoc->TakeSceneFile(source)))
        return fSourceMesh;
    const std::string extension = fSourceMesh.Extension() == "wsz" ? ".wsz" : ".ws3";
    const std::string stem = std::filesystem::path(file).stem().string();
    // A name of the document's, numbered past those taken by other files (a morph file included) and
    // by the other layers of this write.
    constexpr int kMaxNumber = 10000;
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string base = n == 1 ? stem : stem + " " + std::to_string(n);
        const std::filesystem::path scene = folder / (base + extension);
        if (Exists(scene) || Exists(folder / (base + ".wvd")))
            continue;
        if (!fDoc || fDoc->TakeSceneFile(scene.string()))
            return RV_Path(scene.string().c_str());
    }
    return RV_Path();
}

// The engine names an uncompressed save "ws3": a "wsz" scene is written back compressed, or the
// keys would go to a file the layer never reads. Within the document's own save the scene and its
// morph file take their names only with the document's, and a scene that cannot be written fails
// that save; other disk writes keep the document and name the scene afterwards. Only the
// document's own save makes the layer name a copy it wrote: Gather Media's write leaves the open
// document as it was.
void Mesh3DLayer::SaveSceneWithDocument(RV_IoStream* stream)
{
    const bool whole = fDoc != nullptr && fDoc->SavingWithCompanions();
    const RV_Path target = fSaveTarget;
    const RV_Path owner(stream->NamedFile());
    // The layer's own write is no outside change: the scene stays open with the overrides.
    const auto committed = [this, target, owner, whole] {
        if (whole) {
            fSourceMesh = target;
            fSceneOwner = owner;
        }
        const int64_t modified = fSourceMesh.ModificationDate();
        fSourceModTime = modified > 0 ? static_cast<uint64_t>(modified) : 0;
    };
    // A scene written away from the folder it was read from (or gathered) names what that one
    // named where it is, or beside the gathered document; the engine names its images by the full
    // paths it found them at.
    const std::filesystem::path from = std::filesystem::path(SettledPath(fSourceMesh)).parent_path();
    const std::filesystem::path to =
        target.IsEmpty() ? from : std::filesystem::path(SettledPath(target)).parent_path();
    const bool moves = !fGatherFolder.IsEmpty() || from != to;
    KvrSceneFiles files;
    files.fullImagePaths = moves;
    long written =
        target.IsEmpty() ? -2 : fScene->WriteSceneFiles(target, target.Extension() == "wsz", &files);
    if (target.IsEmpty())
        files.reason = std::strerror(EEXIST);
    std::vector<std::string> missing;
    const KorvuSceneMove move{from.c_str(), to.c_str(),
                              fGatherFolder.IsEmpty() ? nullptr : static_cast<const char*>(fGatherFolder)};
    if (written == 0 && moves &&
        !KorvuMoveSceneFiles(fDoc, files.sceneTemporary.c_str(), move, &missing, &files.error)) {
        KvrScene::DropSceneFiles(&files);
        written = -1;
    }
    // The copy goes on naming a file found nowhere, and the save says so.
    for (const std::string& name : missing) {
        const RV_String notice =
            SceneNotice("/Layers/Mesh3DLayer/NamedFileNotFound=names a file that could not be found:",
                        RV_Path(name.c_str()));
        std::fprintf(stderr, "velmora: warning: %s\n", static_cast<const char*>(notice));
        stream->AddNotice(notice);
    }
    if (written == 0 && whole) {
        if (!files.morphsTemporary.empty())
            fDoc->AddSaveCompanion(files.morphsTemporary, files.morphs, nullptr);
        fDoc->AddSaveCompanion(files.sceneTemporary, files.scene, committed);
        return;
    }
    if (written == 0 && KvrScene::CommitSceneFiles(&files) == 0) {
        committed();
        return;
    }
    RV_String message = SceneNotice("/Layers/Mesh3DLayer/SceneNotWritten=could not be written:",
                                    target.IsEmpty() ? fSourceMesh : target);
    if (files.error.IsSet()) {
        // "(<reason>); it failed at <call> of <path>", as the other writers tell it.
        message += " (";
        message += files.error.Reason().c_str();
        message += "); it failed at ";
        message += files.error.At().c_str();
    } else if (!files.reason.empty()) {
        message += " (";
        message += files.reason.c_str();
        message += ")";
    }
    if (whole) {
        fDoc->FailSave(message);
    } else {
        // The document still holds the overrides; the user must know the scene lacks them.
        stream->AddNotice(message);
    }
}

void Mesh3DLayer::RemoveStaleSaveTemporaries() const
{
    if (IsKorvuLayer())
        KvrScene::RemoveStaleSaveTemporaries(fSourceMesh, fSourceMesh.Extension() == "wsz");
}

void Mesh3DLayer::SaveKeptOverrides(RV_IoStream* stream)
{
    if (fKeptOverrides.empty())
        return;
    stream->Indent();
    stream->WriteString("num_override_parms ");
    stream->WriteInt(static_cast<int>(fKeptOverrides.size()));
    stream->Newline();
    stream->PushIndent();
    for (const KeptOverride& entry : fKeptOverrides) {
        WriteOverrideHead(stream, entry.figure, entry.internal, entry.external, entry.parameter);
        entry.channel->Save(stream, true);
    }
    stream->PopIndent();
}

void Mesh3DLayer::SaveMarkedParameters(RV_IoStream* stream)
{
    int count = 0;
    for (const auto& g : fActorGroups)
        count += g->fSelectedParameter >= 0 ? 1 : 0;
    stream->Indent();
    stream->WriteString("marked_parameters ");
    stream->WriteInt(count);
    stream->Newline();
    stream->PushIndent();
    for (const auto& g : fActorGroups) {
        if (g->fSelectedParameter >= 0)
            WriteOverrideHead(stream, g->fFigureName, g->fInternalName, g->fExternalName,
                              g->fSelectedParameter);
    }
    stream->PopIndent();
}

void Mesh3DLayer::AdoptKeptOverrides()
{
    if (!fScene || fKeptOverrides.empty())
        return;
    KorvuLockHold hold;
    std::vector<KeptOverride> kept = std::move(fKeptOverrides);
    fKeptOverrides.clear();
    for (KeptOverride& entry : kept) {
        KorvuActorGroup* g = fActorGroups[static_cast<size_t>(CreateKorvuActorGroup(
                                              entry.figure, entry.internal, entry.external))]
                                 .get();
        g->UpdateKorvuConnection(fScene);
        if (entry.parameter < 0 || entry.parameter >= g->CountParameters())
            continue;
        if (AnimVal* target = g->Parameter(entry.parameter, true))
            static_cast<AnimChannel&>(*target) = *entry.channel;
    }
    UpdateKorvuParameters(false);
}
