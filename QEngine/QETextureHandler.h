// QETextureHandler: the list of image maps the materials of a scene use. Each file is registered
// once and keeps its 1-based index for the handler's life (materials and files store it); maps are
// found by name, file name or full path, and their loaded forms are freed on request. Owns the map
// records. gTextureHandler (QEGlobals) is the current handler.
//
// Index 1 is the no-map entry, 2 to 6 the five toon ramps of the content root.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

class BPixMap;
class MEMaterial;
class QEActor3D;
class QEFigure;
class QEMapInfo;
class QEQuenfelInterface;
class QEScene;

// One counted map: its full-size bytes (4 x width + 4) x height, its size, handler index, the
// resolution it will be reduced to (0: full size) and its bump flag.
struct QETextureTallyInfo {
    uint32_t size;
    int32_t width;
    int32_t height;
    int32_t index;
    int32_t targetRes;
    int32_t bump;
};

// Larger size first: 1 when a is smaller, -1 when larger, 0 when equal.
int compareTextureSizes(const QETextureTallyInfo& a, const QETextureTallyInfo& b);
// The resolution a width x height map is reduced to under the forced resolution, 0 for none.
int32_t TallyTargetRes(int32_t width, int32_t height, int32_t forcedRes);

class QETextureHandler {
public:
    explicit QETextureHandler(QEScene* scene);
    virtual ~QETextureHandler();
    QETextureHandler(const QETextureHandler&) = delete;
    QETextureHandler& operator=(const QETextureHandler&) = delete;

    virtual void InitMapInfo(QEMapInfo* entry, int resolution, const char* path, const char* root);
    // The index of the entry GetTextureByName finds for path, else of a new entry; 0 for no path.
    // The bump request does not reach the entry: bump maps are found by the texture look-ups.
    virtual int AddTextureMap(const char* path, const char* root, bool bump);
    // The entry at an index, null for 0 and past the end (both read the one list).
    virtual QEMapInfo* GetTextureByIndex(int index);
    virtual QEMapInfo* GetBumpByIndex(int index);
    // The holder of the first entry whose name matches the text or its file name, case ignored.
    virtual QEMapInfo** GetTextureByName(const char* text);
    virtual QEMapInfo** GetBumpByName(const char* text);
    // Marks the maps visible materials use (lights, actors, figures), then loads those of actors
    // and figures into the display; the requests stay in DoTexture and DoBump.
    virtual void LoadTextures(bool texture, bool bump, bool loadOption);
    virtual void FreeTextures();
    // Frees every map no visible material uses.
    virtual void FreeUnusedTextures();
    virtual void SetRes(int index, int width, int height);
    virtual void SetBumpRes(int index, int width, int height);

    // By entry name, then file name, then full path: case counts for textures, not for bumps.
    int FindTextureIndex(const char* text);
    int FindBumpIndex(const char* text);
    int GetIndexByMapInfo(QEMapInfo** holder) const;
    int NumImageMaps() const { return static_cast<int>(mMaps.size()); }
    // 0 with the entry's full path (the no-map entry: empty), -1 for an unknown name, -2 for an
    // index without entry (both with an empty destination). destination holds 1,024 bytes.
    int FullPathFromName(const char* name, char* destination);

    void SetForceRes(int resolution);
    // A new display size: frees the maps and loads them again at that size.
    void SetGLPreviewRes(int resolution);
    int ForceRes() const { return mForceRes; }
    int PreviewRes() const { return mPreviewRes; }
    // Retries deferred entries (and never-resolved ones with includeUnresolved); foundBySearch
    // tells whether any was found by searching.
    void ResolvePendingTextures(bool includeUnresolved, bool* foundBySearch);
    // The texture, reflection and transparency maps of a material chain, each once (texture
    // request set); nothing without a scene.
    void LoadMaterialTexture(MEMaterial* first, bool texture, bool bump, QEActor3D* actor);
    // One map into the display (QEMapInfo::LoadTexture); nothing for index 0, without a scene or
    // while allocations fail. The renderer's form comes with the render bridge.
    void LoadTextureByIndex(int index, bool first, bool second, bool third);
    BPixMap* GetMapPixMap(int index);
    void FreeTexture(int index);
    void ClearQuenfelIndexes();
    void ClearMetastream() {}
    // A 32-bit map (alpha, red, green, blue) becomes a slope map in place from the largest colour
    // byte of each pixel; the last row stays, the last column copies its neighbour.
    static void ConvertPixmapToBumpMap(BPixMap* map);

    // ---- the tally: load requests only count maps, then the counted ones load largest first ----
    // On empties the tally first; off keeps it.
    void SetTallyingOn(bool on);
    bool Tallying() const { return mTallying; }
    void ClearTally();
    // Appends a copy and marks the entry counted: 1, or 0 for a null record.
    int AddTallyInfo(const QETextureTallyInfo* record);
    // Counts one map once per tally, by the size its file gives (a file without one is reported).
    // A loaded map counts only when it is freed to be rebuilt: `reload`, `reloadKind` (for a
    // renderer texture), another resolution, another renderer, or the other texture kind.
    void TallyTextureByIndex(int index, bool reload, bool reloadKind);
    void TallyMaterialTexture(MEMaterial* first, bool texture, bool bump, QEActor3D* actor);
    // Frees the unused maps, then loads the counted ones largest first, each logged with the memory
    // it needs when the engine preferences log memory ("debugMemory.log" in the temporary folder).
    void LoadTalliedTextures();
    const std::vector<QETextureTallyInfo>& Tally() const { return mTally; }

    QEScene* Scene() const { return mScene; }
    // The scene whose materials the handler serves (borrowed; null: none).
    void SetScene(QEScene* scene) { mScene = scene; }
    bool LoadOption() const { return mLoadOption; }

private:
    // The holder of the first entry whose name is the text or its file name, case ignored.
    QEMapInfo** HolderByName(const char* text, bool bump);
    int FindIndex(const char* text, bool bump);
    // Every visible material's maps become used: lights, actors, then figures.
    void MarkScene();

    std::vector<QETextureTallyInfo> mTally;
    bool mTallying;
    QEScene* mScene;
    std::deque<QEMapInfo*> mMaps;  // owns; a deque keeps holders valid as it grows
    int32_t mForceRes;
    int32_t mPreviewRes;
    bool mLoadOption;
    bool mPreviewReload;
};

// The scene walkers (list element, handler). An actor takes part when it is on and is a body
// part, a light or has its own materials, and is shown textured (display style 10) or rendered.
void markUsedActorTextures(void* actor, void* handler);
// A shown figure: its body parts, and its own materials when textured or rendered.
void markUsedFigureTextures(void* figure, void* handler);
void loadActorTextures(void* actor, void* handler);
void loadFigureTextures(void* figure, void* handler);
void tallyActorTextures(void* actor, void* handler);
void tallyFigureTextures(void* figure, void* handler);
// The current scene's render bridge; null without a current scene or bridge.
QEQuenfelInterface* RenderBridgeOfCurrentScene();
// Materials render from their node graphs: the rendered display mode is on, the current scene has a
// render bridge and the ray renderer is chosen.
bool NodeMaterialRendering();
// No map is needed: the rendered display mode is on, another renderer than the ray renderer is
// chosen and it uses neither texture nor bump maps.
bool MapFreeRendering();
// Rendering from node graphs: the graph brought up to date through the bridge, then the usable
// "Image_Source" files of the root and of the nodes feeding it become used. Otherwise the positive
// texture, reflection and transparency maps of the material become used.
void markUsedMaterialTextures(MEMaterial* material, QETextureHandler* handler, QEActor3D* actor);
// The map named by a text (a ".bum"/".BUM" name among the bump maps only) becomes used: 0, or -1
// when no map has that name; 0 and nothing marked when rendering needs no maps.
int markTextureUsed(const char* name, QETextureHandler* handler, int used);

// The entry's display map reduced to at most `resolution` a side (QEMapInfo::CompDownTexMap); -2
// for a null entry.
int CompDownTexMap(int resolution, bool powerOfTwo, QEMapInfo* entry);

// The current handler, made with no scene on first use.
QETextureHandler* QECurrentTextureHandler();
