// Mesh3DLayer: a layer that shows a polygon mesh inside the document, read once from an OBJ model
// and then kept in the document, or the hidden 3D form of a vector layer in a 3D mode. Owns its mesh,
// its vertex cache, its actor groups and its stroke generator; borrows the vector layer it was made
// from (fSourceLayer).
//
// RenderMe / DrawMe (mesh3dlayer_draw.cpp), sharing BeginDraw3D ... EndDraw3D:
//   frame -> light turned by the camera -> transforms (F, L, skeleton) -> winding by the flips
//   -> textures for the frame -> surface transform pushed -> projection, perspective matrix
//   -> vertex cache (bone warp) -> face normals -> faces: material, fill mode, shades, DrawPoly
//      (depth subdivision), hatching -> edges (silhouette, border, material, crease; overshoot)
//   -> surface transform popped, winding restored
#pragma once

#include "lib_quro/m_mesh3d.h"
#include "lib_quro/mesh3doptions.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_path.h"

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

class AnimVal;
class KorvuActorGroup;
class KvrScene;
class KvrUniverse;
class M_Skeleton;
class RV_Raster3D;
struct RV_poly;

class Mesh3DLayer : public QuroLayer {
public:
    static constexpr int kChannelKorvuParameters = 10080;
    static constexpr int kChannelSelectedKorvuParameter = 10081;
    static constexpr int kOwnChannelCount = 2;

    // Parent bone -3 (the mesh points follow a parent bone layer's skeleton), no scale
    // compensation, construction curves off; the first layer made creates the "Korvu Lock".
    Mesh3DLayer();
    ~Mesh3DLayer() override;

    int LayerType() const override { return LT_3D; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    // A figure scene whose file is newer than at its last import is opened again: scene, universe,
    // box mesh and actor groups (with the overrides only the layer held) are replaced.
    void UpdateExternalDependencies() override;
    void SetDoc(QuroDoc* doc) override;
    // Type 1 (OBJ) and 2 (POV-Ray) go to their writers; every other type writes nothing.
    void Export(RV_IoStream* stream, QuroExportType type, RV_Message& message) override;
    // The mesh posed and placed at the export frame, as OBJ (its materials into the export's MTL
    // file) or as a POV-Ray mesh2; the message carries the MTL path and the index bases from layer
    // to layer (mesh3dlayer_export.cpp).
    void ExportOBJ(RV_IoStream* stream, RV_Message& message);
    // The MTL file of an OBJ export at path: its last component's extension replaced by ".mtl" and
    // its spaces and control characters, which an OBJ's "mtllib" line cannot carry, by '_'.
    static RV_String MtlPathFor(const char* path);
    void ExportPOV(RV_IoStream* stream, RV_Message& message);
    // The base's frame, then (under the Korvu Lock) the figure parameters; the layer script runs
    // after the lock is released, so the Lua Lock is never taken inside it.
    void SetCurFrame(int frame) override;
    void DrawMe(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options) override;
    int CountRenderPasses() override { return 1; }
    void RenderMe(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* source, int pass,
                  QuroRenderOptions* options) override;
    // -1 without a scene; else, under the Korvu Lock, the scene's length in document frames.
    int LayerDuration() override;
    int NumChannels() override { return QuroLayer::NumChannels() + kOwnChannelCount; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;
    // The base's files, then every material's texture and opacity file into the images (or movies)
    // folder.
    void GatherMediaFiles(const char* folder) override;

    M_Mesh3D* Mesh() { return &fMesh; }
    const char* SourceMesh() const { return fSourceMesh; }
    // Stores the path; "obj" imports the model into the mesh, "ws3" and "wsz" open the figure
    // scene (ImportKorvuFile), other extensions are only stored.
    void SetSourceMesh(const char* path);
    // The document file the figure scene belongs to: a save of that file keys into the scene where
    // it lies, when it lies beside it. The section records that file's name ("scene_owner"), set by
    // the save that made or wrote the scene; a file without the record owns the scene beside it that
    // bears its name. An imported scene, or one of another document or of a copy of it under another
    // name, a library item or a shipped scene belongs to none: it is written beside the document at
    // its next save, under a name made from the document's, and the layer names that copy from then on.
    const char* SceneOwner() const { return fSceneOwner; }
    void SetSceneOwner(const char* document) { fSceneOwner = document; }
    int PickedFace() const { return fPickedFace; }
    float EdgeOffset() const { return fEdgeOffset; }
    void SetEdgeOffset(float offset) { fEdgeOffset = offset; }
    bool IsKorvuLayer() const { return fScene != nullptr; }
    // The geometry files, then the image files (textures and other maps), the open scene names
    // that could not be found at its opening, one sentence each naming the layer and the file.
    std::vector<RV_String> MissingGeometryNotices() const;
    // A figure layer: removes the temporaries a save killed before its journal left beside the
    // scene and its morph file.
    void RemoveStaleSaveTemporaries() const;
    // Overrides read for a figure scene that is not open (its file missing), kept for the save and
    // for the scene once it opens.
    int CountKeptOverrides() const { return static_cast<int>(fKeptOverrides.size()); }
    void SetSourceLayer(QuroLayer* layer) { fSourceLayer = layer; }
    QuroLayer* SourceLayer() const { return fSourceLayer; }

    // ---- Figure scenes (actor groups and their overrides; mesh3dlayer_korvu.cpp) ----

    // Under the Korvu Lock: opens fSourceMesh through the figure engine (once per layer; later
    // calls enumerate the open scene again), builds the mesh and the box mesh posed at the layer's
    // frame and scales both into a unit cube about the origin. Failures leave the layer closed.
    void ImportKorvuFile();
    // Poses the scene at the layer's frame and refreshes the points of both meshes; without force
    // nothing happens when the scene frame would not change or lies beyond the scene's end.
    void UpdateKorvuScene(bool force);
    // The layer frame (plus the total timing offset) as a scene frame.
    int KorvuFrame(int frame);
    KvrScene* KorvuScene() const { return fScene; }
    QuroDoc* Document() const { return fDoc; }
    M_Mesh3D* BoxMesh() const { return fBoxMesh.get(); }
    const RV_Vector3& NormOffset() const { return fNormOffset; }
    float NormScale() const { return fNormScale; }
    int SceneFrame() const { return fSceneFrame; }

    int CreateKorvuActorGroup(const char* figure, const char* internal, const char* external);
    // Out of range: the script console's message and null; else, under the Korvu Lock, the group
    // reconnected.
    KorvuActorGroup* GetKorvuActorGroup(int index);
    int CountKorvuActorGroups() const { return static_cast<int>(fActorGroups.size()); }
    // Nothing without a scene; under the Korvu Lock otherwise.
    // Scripts call it without the flag: one key per parameter at the current frame.
    void UpdateKorvuParameters(bool allKeys = false);
    int CountOverrideKorvuParms();
    AnimVal* GetOverrideKorvuParm(int index);
    int SelectedKorvuActorGroup() const { return fSelectedActorGroup; }
    void SetSelectedKorvuActorGroup(int index) { fSelectedActorGroup = index; }

    // The process-wide recursive "Korvu Lock" (made by the first layer, never destroyed while the
    // process runs).
    static void* KorvuLock();
    // Holds the Korvu Lock for its scope (re-entrant; waits without time-out).
    class KorvuLockHold {
    public:
        KorvuLockHold();
        ~KorvuLockHold();
        KorvuLockHold(const KorvuLockHold&) = delete;
        KorvuLockHold& operator=(const KorvuLockHold&) = delete;

    private:
        bool fHeld;
    };

    // ---- Drawing helpers (mesh3dlayer_draw.cpp) ----

    static void CopyVertex(const float* src, float* dst);
    // Splits polygons whose depth spread is at least `threshold` (up to depth 4) before drawing.
    void DrawPoly(RV_Raster3D* raster, RV_poly* poly, int depth, float threshold);
    // One random hatch stroke across the face, projected by `projection`.
    void CreateRandomEdge(RV_poly* poly, M_Face3D* face, RV_Matrix& projection);

    Mesh3DOptions f3DOptions;

private:
    // The sentence the user is told for a scene file the layer could not use, naming the file where
    // it was looked for (with the ".." of a relative reference resolved).
    RV_String SceneNotice(const char* keyAndDefault, const RV_Path& path) const;
    // Where a write to the stream puts the scene: where it lies when the scene belongs to the file
    // written, lies beside it and no other layer of the write took it; else a new name beside that
    // file. Empty when no name is free.
    RV_Path SceneTargetFor(RV_IoStream* stream);
    // One record per mesh point: projected homogeneous x, y, z, w and the model position drawn.
    struct VertexRecord {
        float x, y, z, w;
        float mx, my, mz;
    };
    // What one draw shares between its steps.
    struct DrawState;

    // The shared pipeline of RenderMe and DrawMe (mesh3dlayer_draw.cpp).
    bool BeginDraw3D(DrawState& s);
    void DrawFaces(DrawState& s, int pass);
    void DrawEdges(DrawState& s);
    void EndDraw3D(DrawState& s);
    void SelectMaterial(DrawState& s, int matID);
    float VertexShade(DrawState& s, int point, int normal);
    RV_Vector3 Warp(const DrawState& s, RV_Vector3 p) const;
    float Random01();
    // Scene frame of a layer frame: x scene rate / document rate, rounded half away from zero.
    int ToSceneFrame(int layerFrame);
    // Deletes the scene, the universe, the box mesh and every actor group.
    void CloseKorvuScene();
    // Enumerates the posed scene into mesh (update: only the points and normals move).
    void EnumerateKorvu(M_Mesh3D* mesh, bool update);
    void NormalizePoints(M_Mesh3D* mesh);
    // "num_override_parms" and the override entries; then, on a disk file, the overrides as scene
    // keys and the scene saved to its file.
    void SaveKorvuOverrides(RV_IoStream* stream);
    // The scene and its morph file written for the stream's save (see the .cpp for the rules).
    void SaveSceneWithDocument(RV_IoStream* stream);
    // One override entry as the file holds it: the actor's names, the parameter and its channel.
    struct KeptOverride {
        RV_String figure;
        RV_String internal;
        RV_String external;
        int parameter = 0;
        std::unique_ptr<AnimVal> channel;
    };
    // The entries of a scene that is not open, written again as they were read.
    void SaveKeptOverrides(RV_IoStream* stream);
    // The kept entries become the open scene's channels; those it has no parameter for are dropped.
    void AdoptKeptOverrides();
    // Undo snapshots only: the marked parameter of every actor group, by the group's names.
    void SaveMarkedParameters(RV_IoStream* stream);

    // The steps of Load; the keywords' readers answer 1 read, -1 failed (the read error given).
    using StaleParameters = std::vector<std::pair<KorvuActorGroup*, int>>;
    // Every overridden parameter of the open scene, its group's mark cleared: what an undo
    // snapshot that does not hold them takes back.
    StaleParameters OverriddenParameters();
    // "external_model": the path, the scene's owner until the section records one, the scene
    // opened, and the notices of a scene or geometry file missing.
    int LoadExternalModel(RV_IoStream* stream);
    // "num_override_parms": the entries, kept while no scene is open; each one read is no longer
    // stale.
    int LoadOverrides(RV_IoStream* stream, StaleParameters* stale);
    // "marked_parameters" of an undo snapshot.
    int LoadMarkedParameters(RV_IoStream* stream);

    RV_Path fSourceMesh;
    RV_Path fSceneOwner;          // SceneOwner()
    RV_Path fSaveTarget;          // where the current disk write puts the scene; empty when it writes none
    RV_Path fGatherFolder;        // set by GatherMediaFiles: the scene's later write names copies there
    uint64_t fSourceModTime = 0;  // seconds; scene file time at its last import
    M_Mesh3D fMesh;
    float fEdgeOffset = 0.05f;
    int32_t fDraftFaceLimit = 10000;
    std::vector<VertexRecord> fVertexCache;  // rebuilt by every draw, never shrinks
    QuroLayer* fSourceLayer = nullptr;       // borrows the vector layer this is the 3D form of
    int32_t fPickedFace = -1;
    std::vector<std::unique_ptr<KorvuActorGroup>> fActorGroups;  // owns
    int32_t fSelectedActorGroup = -1;
    std::vector<KeptOverride> fKeptOverrides;  // only while no scene is open
    KvrUniverse* fUniverse = nullptr;          // owns
    KvrScene* fScene = nullptr;                // owns
    std::unique_ptr<M_Mesh3D> fBoxMesh;        // the scene's box-mode geometry
    RV_Vector3 fNormOffset{0.0f, 0.0f, 0.0f};
    float fNormScale = 1.0f;
    int32_t fSceneFrame = 0;
    std::minstd_rand fRandom;  // hatch strokes and overshoots, seeded per draw
};
