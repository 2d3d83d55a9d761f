// KvrScene: the public handle of one engine scene: opens a scene or figure file, sets the frame,
// looks up actors and channels, gives access to the texture maps and saves the scene. Owns its
// engine scene when made from a universe; borrows the universe and the current texture.
//
// OpenFile(path)                           under a "C" locale and our file-search callback
//   activate -> new engine scene (current, gMovie, told to the texture handler)
//   scene folder as search path -> morph reader for "<path>.wvd" -> SetupDefaultFigure(0, path)
//   -> custom morphs, pending textures -> DoInventory
// SaveSceneFile(path, compressed)          "wsz" or "ws3", dynamics caches, "wvd" morphs, text
//   WriteSceneFiles (temporaries beside the names) -> CommitSceneFiles (renames, folder synced)
#pragma once

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "rv_base/rv_writeerror.h"

#include <cstdio>
#include <string>
#include <vector>

class KvrActor;
class KvrCamera;

// The files of one scene save written beside their names; an empty temporary is no file.
struct KvrSceneFiles {
    std::string scene, sceneTemporary;
    std::string morphs, morphsTemporary;  // no morphs temporary: the scene has no morphs to write
    std::string reason;                   // why the save failed, an errno text
    RV_WriteError error;                  // the scene's failed call, taken where it failed
    // Set by the caller: the images are named by the full paths the engine found them at (a
    // name it found nowhere as given), for a scene written away from the folder it was read from.
    bool fullImagePaths = false;
};

class KvrFigure;
class KvrGeometryEnumerator;
class KvrParm;
class KvrSceneEnumerator;
class KvrUniverse;
class MEMaterial;
class MEScene;
class QEActor3D;
class QEMapInfo;
class QEScene;
struct CPB_PixelBucket;

enum E_MAPTYPE : int32_t { kMapTexture = 0, kMapBump = 1, kMapTexture2 = 2, kMapTexture3 = 3 };

class KvrScene {
public:
    // The host's missing-file callback: 0 when it found the file and put its path in `found`.
    typedef long (*LocateMissingFileProc)(const char* name, BKorvuPath& found);
    static LocateMissingFileProc mLocateMissingFileProc;  // null when none is installed

    // Empty until OpenDefaultScene or OpenFile; owns the scene they make.
    explicit KvrScene(KvrUniverse* universe);
    // Wraps the scene without owning it; no universe; runs the inventory.
    explicit KvrScene(QEScene* scene);
    virtual ~KvrScene();
    KvrScene(const KvrScene&) = delete;
    KvrScene& operator=(const KvrScene&) = delete;

    // 0; -1 without universe, -2 when the scene cannot be made, else the reader's code.
    virtual long OpenDefaultScene();
    // The file argument has no use. 0, -1, -2, or the reader's code. The geometry files the scene
    // names that could not be found are kept (MissingGeometry), not warned: the caller tells them.
    virtual long OpenFile(const BPath& path, FILE* file, bool resetEnvironment);
    // The geometry files the last OpenFile could not find, each once, as the scene names them.
    const std::vector<std::string>& MissingGeometry() const { return mMissingGeometry; }
    // The image files the open scene names that could not be found at its opening, each once, as
    // the scene names them.
    const std::vector<std::string>& MissingImages() const { return mMissingImages; }
    virtual long FramesPerSecond();
    virtual long NumFrames();
    // Poses the scene at the frame; 0.
    virtual long SetFrame(float frame);
    virtual float CurrentFrame();
    // While on, scene computation uses the actors' box meshes; 0.
    virtual long SetBoxMode(bool on);
    virtual bool BoxMode();
    virtual long ReapplyParmsAsNecessary();
    // The posed meshes to the enumerator; the scene computation's result, -1 when the export
    // enumerator cannot be made.
    virtual long EnumerateGeometries(KvrGeometryEnumerator* enumerator, long flags, long polygonSize);
    // The scene tree to the enumerator's callbacks; 0, or the first non-zero answer.
    virtual long EnumerateScene(KvrSceneEnumerator* enumerator);
    virtual long ImageMapFile(E_MAPTYPE type, long index, BKorvuPath* out);
    virtual long SetTextureResolution(int resolution);
    virtual long ClearTextures();
    virtual long LoadTextures(MEMaterial* material);
    // Width and height in pixels of texture `index` (1 x 1 without pixels); 0 or -1.
    virtual long SetCurrentTextureFile(int index, int& width, int& height);
    virtual long GetCurrentTextureName(char* out);
    // Rows y .. y + h - 1 of columns x .. x + w - 1 of the current texture as R, G, B bytes, rows
    // one after the other; 0, or -1 outside the texture or without one.
    virtual long GetTextureRGBData(int x, int y, int w, int h, unsigned char* out);
    // 0; -1 without names or wrapper, -2 without scene, -3 no such scene actor, -4 no such
    // figure, -5 no such actor in the figure.
    virtual long GetActorByInternalName(char* figureName, char* actorName, KvrActor* out);
    // 0; -1 without actor, name or wrapper, -2 without scene, -3 unbound actor, -4 no such channel
    // (the wrapper stays unbound).
    virtual long GetParmByInternalName(KvrActor* actor, char* name, KvrParm* out);
    // `channel` is a QEParm*; 0, -1 for null, -2 without scene.
    virtual long SetParmDirty(long channel);
    // "NO_MAP" and 1 for index 1; 0; -1 without path or outside, -3 without map.
    virtual long TextureMapFile(int index, BKorvuPath* out);
    virtual long BumpMapFile(int index, BKorvuPath* out);

    // A figure file into the scene: -1 without scene, else the reader's code.
    long ReadFigureFile(const char* path);
    // 0; -1 without scene, -2 when the file cannot be made, -3 when a write or the close failed.
    // An older scene or morph file stays whole until its new one is complete.
    long SaveSceneFile(const char* path, bool compressed);
    // The first half of SaveSceneFile: the scene and its morph file written complete and flushed
    // to disk beside their names, not yet renamed onto them; the same codes, and on failure
    // nothing is left behind and files->reason holds the cause. files->fullImagePaths is kept.
    long WriteSceneFiles(const char* path, bool compressed, KvrSceneFiles* files);
    // The second half: the morph file's and then the scene's temporary renamed onto its name, the
    // folder flushed; 0, or -3 with the cause in files->reason. Temporaries left are removed.
    static long CommitSceneFiles(KvrSceneFiles* files);
    // Removes the temporaries of a write that will not be committed.
    static void DropSceneFiles(KvrSceneFiles* files);
    // Removes the temporaries a save of path killed before its journal left beside the scene and
    // its morph file (those no live writer holds).
    static void RemoveStaleSaveTemporaries(const char* path, bool compressed);
    // Adds and selects a cone force-field prop, named so where a name is given; nothing without
    // a scene.
    void CreateForceField(const char* internalName, const char* name);
    void SetQuaternionInterpolation(bool on);
    // The timeline's sound file, null without one.
    const char* SoundFileName() const;
    MEScene* MEScenePtr() const;
    long RenderFrame(char*) { return 0; }
    QEActor3D* FindActorByInternalName(char* figureName, char* actorName);
    // Builds the wrapper tree (figures with their actors, the actors of no figure, each with its
    // channels, materials, parent and children) in place of the previous one.
    void QuerySceneHierarchy();
    // The tree's wrapper of the actor (of the figure, or of no figure without or with an empty
    // figure name); null before a query or when the tree holds none.
    KvrActor* QueryActorByInternalName(const char* figureName, const char* actorName);
    // A wrapper of the current camera, without channel list.
    KvrCamera CurrentCamera();
    const std::vector<KvrFigure*>& Figures() const { return mFigures; }
    const std::vector<KvrActor*>& FreeActors() const { return mFreeActors; }
    // The root nodes of the scene actors' node graphs write their values and image maps back into
    // their simple materials; 0.
    long UpdateK4MaterialsFromK5Trees();
    // -1 without callback, else its answer.
    static long CallLocateMissingFileProc(const char* name, BKorvuPath& found);
    // Fills mMissingImages from the maps of the scene's materials the handler found nowhere.
    void CollectMissingImages();
    // 0.
    long Activate();
    long Deactivate();
    // Counts figures, parts, props, hair, cameras, lights, maps and polygons; 0.
    long DoInventory();

    // The file-search callback OpenFile installs: a failed search (message 2) asks the host.
    static bool KvrSceneBFileSearchProc(BFileSearch::eFileSearchMessage message, const BString& name,
                                        BString& found, const char* fileTypes, uint32_t flags);

    QEScene* EngineScene() const { return mScene; }
    KvrUniverse* Universe() const { return mUniverse; }

    // Filled by the inventory.
    long mFigureCount = 0;
    long mPartCount = 0;      // parts of figures and figures' props
    long mFreePropCount = 0;  // props of no figure
    long mHairCount = 0;
    long mCameraCount = 0;
    long mLightCount = 0;
    long mTextureMapCount = 0;  // image maps less the two fixed entries
    long mBumpMapCount = 0;     // image maps less the fixed entry
    long mPolygonCount = 0;     // of every exportable actor

private:
    // Activates the universe (when started) and makes this scene current.
    void ActivateScene();
    // A new engine scene in place of the old one: current, gMovie, told to the texture handler;
    // false when it cannot be made.
    bool NewEngineScene();
    long MapFile(int index, BKorvuPath* out, bool bump);
    // The current texture's pixels stop being read; no current texture.
    void ReleaseCurrentTexture();
    void CountActor(QEActor3D* actor, bool inFigure);
    void DestroyHierarchy();

    KvrUniverse* mUniverse;  // borrows; null for a wrapped scene
    QEScene* mScene;         // owns when mOwnsScene
    int32_t mOwnsScene;
    QEMapInfo* mCurrentTexture = nullptr;       // borrows
    CPB_PixelBucket* mCurrentBucket = nullptr;  // borrows: the current texture's pixels, or null
    std::vector<KvrFigure*> mFigures;           // owns: the queried tree's figures
    std::vector<KvrActor*> mFreeActors;         // owns: the queried tree's actors of no figure
    std::vector<std::string> mMissingGeometry;  // MissingGeometry()
    std::vector<std::string> mMissingImages;    // MissingImages()
};
