/*
 * Keeps one mesh and the arrays that drawing needs beside it in step while the mesh is replaced,
 * resized, edited and walked. SetGeom is the way in for a new mesh: it drops the crease data and
 * the cursor, puts the mesh's own positions back, releases an owned predecessor and calls
 * RebuildLists for edges, normals and creases. SetCurrentPoly aims the shared cursor state at
 * either the mesh's corner list or the remapped crease list, and the CurPoly methods read through
 * it, so anything that moves or frees those lists must clear the cursor. Index checks on
 * per-vertex data use NumVerts(true), which makes crease vertices addressable behind the mesh's
 * own.
 */
#include "MEngine/source/MEGeom.h"

#include "Base/BFile.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEScene.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstring>
#include <initializer_list>

namespace {
const char kSrc[] = "MEngine/source/MEGeom";

// The pointer comes by value, so a caller that lives on has to null its own copy afterwards.
void FreeBlock(void* p)
{
    if (p)
        MEM_Free(p);
}

bool MEGeomIsFaceType(int type)
{
    return type == kElemFaceOutline || type == kElemFace;
}
}  // namespace

bool MEGeom::mObeyNormals = false;

// ==== construction =============================================================================

MEGeom::MEGeom() : mQuadSets(8, 4), mTriSets(8, 4), mPolySets(8, 4), mLineSets(8, 4), mPointSets(8, 4)
{
    // Init must come before any other call: SetGeom and the destructor decide by null tests what
    // to free.
    Init();
}

MEGeom::MEGeom(GEOM* geom) : MEGeom()
{
    // The result is not passed on, so a copy that failed shows only as a null mGeom.
    SetGeom(geom, true);
}

MEGeom::MEGeom(MEGeom*) : MEGeom()
{
    // The argument is ignored; after the report the object is a valid, empty mesh.
    PB_CallAssert_(kSrc, __LINE__);
}

void MEGeom::Init()
{
    mGeom = nullptr;
    mCurPoly = nullptr;
    mCurTexPoly = nullptr;
    mSavedVerts = nullptr;
    mTransformedVerts = nullptr;
    mVertNormals = nullptr;
    mPolyNormals = nullptr;
    mPolyCenters = nullptr;
    mVertColors = nullptr;
    mCurPolyVerts = nullptr;
    mCurPolyNormalIndices = nullptr;
    mCurPolyTexIndices = nullptr;
    mCurPolyIndex = 0;
    // Both bits matter: without kMEGeomCreasing no edge is classified at all, without
    // kMEGeomAngleCreases the angle between faces is not tested.
    mFlags = kMEGeomCreasing | kMEGeomAngleCreases;
    mCreaseAngle = 80.0f;
    mCurVert = 0;
    mCurPolyNumVerts = 0;
    mGeomIsShared = false;
    mQuadVerts = mTriVerts = mPolyList = mLineList = mPointList = mQuadList = mTriList = nullptr;
    mQuadCount = mTriCount = mPolyCount = mLineCount = mPointCount = 0;
    mCreaseTexCoords = nullptr;
    mCreaseVertIndices = nullptr;
    mCreaseOrigVerts = nullptr;
    mNumCreaseVerts = 0;
}

// The result is held in q until it has passed both tests, so a refused growth does not cost the
// caller the old block. A block still shorter than n counts as a failure too.
bool MEGeom::SizeVertexBlock(VERTEX*& p, int n)
{
    VERTEX* q = p ? static_cast<VERTEX*>(MEM_TotalSize(p, n))
                  : static_cast<VERTEX*>(MEM_Calloc(n, sizeof(VERTEX), 0));
    if (!q || MEM_NumbBlocks(q) < n)
        return false;
    p = q;
    return true;
}

MEGeom::~MEGeom()
{
    // The mesh goes back to its own positions first: the temporary array is the caller's.
    RestoreOrigVertArray();
    FreeBlock(mPolyCenters);
    ClearEdgeSmoothing();
    if (mGeom && !mGeomIsShared)
        GEOM_Free(mGeom);
    // External normals belong to whoever supplied them and must outlive this object's destruction.
    if (!(mFlags & kMEGeomExternalNormals)) {
        FreeBlock(mVertNormals);
        FreeBlock(mPolyNormals);
    }
    FreeBlock(mTransformedVerts);
    DeleteSortedArrays();
}

void MEGeom::DeleteSortedArrays()
{
    // Walks the addresses of the members, not their values, so each one is nulled after its delete
    // and a second call does nothing. The counts and set arrays are not touched.
    for (int32_t** p :
         {&mQuadVerts, &mTriVerts, &mPolyList, &mLineList, &mPointList, &mQuadList, &mTriList}) {
        int32_t*& array = *p;
        delete[] array;
        array = nullptr;
    }
}

// With copyGeom false the clone only borrows the mesh, so the source's mesh must outlive it.
// Colours, centres and temporary positions are not carried over.
MEGeom* MEGeom::Clone(bool copyGeom)
{
    MEGeom* clone = new MEGeom();
    // The clone starts without crease data and sorted lists, so the bits that vouch for them are
    // removed. The external-normals bit does carry over, and such a clone computes no normals of
    // its own.
    clone->mFlags = mFlags & ~(kMEGeomCreasesValid | kMEGeomSorted);
    clone->mCreaseAngle = mCreaseAngle;
    if (mGeom) {
        clone->SetGeom(mGeom, copyGeom);
        GEOM_VerifyAndFix(clone->mGeom);
    }
    return clone;
}

// Gives 0 on success and -1 when there is no mesh afterwards or the lists could not be rebuilt. In
// the second case the new mesh is still installed.
int MEGeom::SetGeom(GEOM* geom, bool copy)
{
    // Setting the mesh already held is refused, because an owned one would be freed below before
    // it could be copied or adopted.
    if (geom && geom == mGeom) {
        PB_CallAssert_(kSrc, __LINE__);
        return 0;
    }
    ClearEdgeSmoothing();
    ClearCursor();
    // Has to come before GEOM_Free, which would otherwise find the caller's temporary array in the
    // mesh in place of its own positions.
    RestoreOrigVertArray();
    if (mGeom && !mGeomIsShared)
        GEOM_Free(mGeom);
    mGeom = nullptr;
    if (copy) {
        mGeom = GEOM_Copy(geom, 0);
        GEOM_VerifyAndFix(mGeom);
        mGeomIsShared = false;
    } else {
        mGeom = geom;
        mGeomIsShared = true;
    }
    if (!mGeom)
        return -1;
    return RebuildLists() ? 0 : -1;
}

void MEGeom::Empty()
{
    if (mGeom)
        mGeom->Empty();
    ClearCursor();
    // While a temporary array is in, the mesh's own positions hang on mSavedVerts and not on
    // mGeom, so they are emptied separately.
    if (MEM_IsMemBlock(mSavedVerts))
        MEM_Empty(mSavedVerts);
    MEM_Empty(mTransformedVerts);
    if (!(mFlags & kMEGeomExternalNormals)) {
        MEM_Empty(mVertNormals);
        MEM_Empty(mPolyNormals);
    }
}

int MEGeom::SetSizeFor(int numVerts, int numPolys, int numIndices)
{
    if (mGeom) {
        // This call takes polygons before vertices, the reverse of this method's own parameter
        // order.
        GEOM_ReallocMembers(mGeom, numPolys, numVerts, numIndices, 0);
        GEOM_TexFree(mGeom);
    }
    // Resizing may move the records and corner lists that the cursor points into.
    ClearCursor();
    if (mSavedVerts)
        PB_CallAssert_(kSrc, __LINE__);
    // A block that cannot grow keeps its old size; every writer sizes it again before use.
    if (mTransformedVerts)
        SizeVertexBlock(mTransformedVerts, numVerts);
    if (!(mFlags & kMEGeomExternalNormals)) {
        // Kept in a variable so that the polygon normals are sized even when the vertex normals
        // failed; joining the calls with || would skip the second one.
        const bool vertsSized = SizeVertexBlock(mVertNormals, numVerts);
        if (!SizeVertexBlock(mPolyNormals, numPolys) || !vertsSized)
            return -1;
    }
    return 0;
}

// Each failure returns -1 before SetGeom is reached, so the current mesh survives a file that is
// missing or damaged.
int MEGeom::ReadWavefront(char* path, int (*progress)(float))
{
    BFile* file = BFile::OpenFile(path, BFile::kBFileRead, BFile::CompressOutputFiles());
    if (!file)
        return -1;
    if (!file->IsOpen()) {
        delete file;
        return -1;
    }
    GEOM* geom = GEOM_ReadObjFile(file, progress);
    file->Close();
    delete file;
    if (!geom)
        return -1;
    // The reader clamps corner indices into the vertex range, which leaves polygons without
    // vertices pointing at a vertex 0 that does not exist: a damaged file.
    if (geom->numbVerts == 0 && geom->numbElems > 0) {
        GEOM_Free(geom);
        return -1;
    }
    if (geom->NumMaterials() == 0)
        GEOM_MakeDefaultMaterial(geom);
    GEOM_PurgeUnusedMaterials(geom);
    SetGeom(geom, false);
    // SetGeom without copying marks the mesh as borrowed, but the one just read has no other
    // owner. Without this line it would not be freed.
    mGeomIsShared = false;
    return 0;
}

// ==== accessors ================================================================================

int MEGeom::NumPolys() const
{
    return mGeom ? mGeom->numbElems : 0;
}

int MEGeom::NumVerts(bool withCreaseVerts) const
{
    // With 8 mesh vertices and 3 crease vertices the answer is 11 or 8, depending on the argument.
    if (!mGeom)
        return 0;
    return mGeom->numbVerts + (withCreaseVerts ? mNumCreaseVerts : 0);
}

VERTEX* MEGeom::Verts() const
{
    return mGeom ? mGeom->verts : nullptr;
}

// Accepts crease vertices as well, so a temporary position array must hold them too while creases
// exist.
VERTEX* MEGeom::Vertex(int i) const
{
    if (!mGeom || !mGeom->verts || i < 0 || i >= NumVerts(true))
        return nullptr;
    return mGeom->verts + i;
}

VERTEX* MEGeom::VertNormal(int i) const
{
    if (!mGeom || !mVertNormals || i < 0 || i >= NumVerts(true))
        return nullptr;
    return mVertNormals + i;
}

VERTEX* MEGeom::PolyNormal(int i) const
{
    if (!mPolyNormals)
        return nullptr;
    // The limit is the block's own count, not the polygon count. External normals must therefore
    // be a MEM block as well, or each lookup is reported and gives null.
    if (!MEM_IsMemBlock(mPolyNormals) || i < 0 || i >= MEM_NumbBlocks(mPolyNormals)) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    return mPolyNormals + i;
}

ELEMENT* MEGeom::Polygon(int i) const
{
    if (!mGeom || i < 0 || i >= mGeom->numbElems)
        return nullptr;
    return mGeom->Elem(i);
}

// Maps a crease vertex back to the vertex it was split from. With 8 mesh vertices and origins {2,
// 5}, index 9 gives k = 1 and so vertex 5; indices below 8 come back unchanged.
int MEGeom::OrigVertIndex(int i) const
{
    if (!mGeom)
        return 0;
    if (i < mGeom->numbVerts)
        return i;
    const int k = i - mGeom->numbVerts;
    if (k >= mNumCreaseVerts || !mCreaseOrigVerts) {
        PB_CallAssert_(kSrc, __LINE__);
        return 0;
    }
    return mCreaseOrigVerts[k];
}

VERTEX MEGeom::PolyCenter(int i) const
{
    // The test uses the present polygon count, so ComputePolyCenters must have run for the present
    // mesh. Without centres the answer is the origin, which looks like any real centre.
    if (mPolyCenters && i >= 0 && i < NumPolys())
        return mPolyCenters[i];
    return VERTEX{0.0f, 0.0f, 0.0f};
}

// All nine outputs are zeroed before the mesh is tested, so they are defined after a false return
// too.
bool MEGeom::GetBounds(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ,
                       float* cX, float* cY, float* cZ)
{
    *minX = *minY = *minZ = *maxX = *maxY = *maxZ = *cX = *cY = *cZ = 0.0f;
    if (!mGeom)
        return false;
    GEOM_Bounds(mGeom, minX, minY, minZ, maxX, maxY, maxZ, cX, cY, cZ, true);
    return true;
}

int MEGeom::NumGeomMaterials() const
{
    return mGeom ? mGeom->NumMaterials() : 0;
}

const char* MEGeom::MaterialName(int i) const
{
    if (!mGeom)
        return nullptr;
    if (i < 0 || i >= mGeom->NumMaterials()) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    // Points into the material's own string: it goes stale when the name changes or the material
    // is released.
    return mGeom->Material(i)->name.c_str();
}

void* MEGeom::MaterialPointer(int i) const
{
    if (!mGeom)
        return nullptr;
    if (i < 0 || i >= mGeom->NumMaterials()) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    return mGeom->Material(i)->mtl;
}

void MEGeom::SetMaterialPointer(int i, void* material)
{
    if (!mGeom)
        return;
    if (i < 0 || i >= mGeom->NumMaterials()) {
        PB_CallAssert_(kSrc, __LINE__);
        return;
    }
    mGeom->SetMaterialMtl(i, material);
}

bool MEGeom::VerifyGeomMaterials() const
{
    PB_CallAssert_(kSrc, __LINE__);
    return mGeom != nullptr;
}

// ==== cursor ===================================================================================

void MEGeom::ClearCursor()
{
    mCurPoly = nullptr;
    mCurPolyVerts = nullptr;
    mCurPolyNormalIndices = nullptr;
    mCurTexPoly = nullptr;
    mCurPolyTexIndices = nullptr;
    mCurPolyIndex = 0;
    mCurPolyNumVerts = 0;
}

// Leaves mCurVert alone; to walk the corners, start with BeginPolyVertexLoop, which resets it.
void MEGeom::SetCurrentPoly(int p)
{
    if (!mGeom || p < 0 || p >= mGeom->numbElems) {
        PB_CallAssert_(kSrc, __LINE__);
        ClearCursor();
        return;
    }
    mCurPoly = mGeom->Elem(p);
    const int32_t first = mCurPoly->firstCorner;
    // Both lists have the same layout, so firstCorner serves either. With firstCorner 4, corner 1
    // is entry 5 in both; the mesh may hold vertex 2 there and the crease list vertex 9.
    mCurPolyVerts =
        (mNumCreaseVerts > 0 && mCreaseVertIndices) ? mCreaseVertIndices + first : mGeom->sets + first;
    mCurTexPoly = nullptr;
    mCurPolyTexIndices = nullptr;
    const GEOM_TEX* tex = mGeom->tex;
    if (tex && tex->tsets && tex->numbTSets >= 1) {
        if (!tex->telems) {
            PB_CallAssert_(kSrc, __LINE__);
        } else if (p < tex->numbTElems) {
            mCurTexPoly = tex->telems + p;
            int32_t t = mCurTexPoly->firstCorner;
            if (mCurTexPoly->numCorners < 1) {
                t = 0;
            } else if (t < 0 || t > tex->numbTSets) {
                // The clamp keeps the pointer formed below inside the array or just past its end.
                PB_CallAssert_(kSrc, __LINE__);
                t = t < 0 ? 0 : tex->numbTSets;
            }
            mCurPolyTexIndices = tex->tsets + t;
        }
    }
    mCurPolyNormalIndices = mGeom->normSets ? mGeom->normSets + first : nullptr;
    mCurPolyIndex = p;
    mCurPolyNumVerts = mCurPoly->numCorners;
}

int MEGeom::BeginPolyVertexLoop(int p)
{
    // NextPolyVert advances before it reads, so the walk has to start one before corner 0.
    mCurVert = -1;
    SetCurrentPoly(p);
    return mCurPoly ? mCurPolyNumVerts : 0;
}

// A triangle gives three vertices and then null, which also rewinds the walk, so a further call
// starts again at corner 0. Null also results when Vertex rejects an index.
VERTEX* MEGeom::NextPolyVert()
{
    if (!mCurPoly) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    ++mCurVert;
    if (mCurVert >= mCurPolyNumVerts) {
        mCurVert = -1;
        return nullptr;
    }
    return CurPolyVert();
}

int32_t MEGeom::CurCornerVertex(bool arrayPresent) const
{
    // The callers pass whether their per-vertex array exists, so a missing one is reported here
    // before they index it.
    if (!mCurPoly || !arrayPresent) {
        PB_CallAssert_(kSrc, __LINE__);
        return -1;
    }
    if (mCurVert < 0 || mCurVert >= mCurPolyNumVerts)
        return -1;
    return mCurPolyVerts[mCurVert];
}

VERTEX* MEGeom::CurPolyVert() const
{
    const int32_t v = CurCornerVertex(true);
    return v < 0 ? nullptr : Vertex(v);
}

// Gives the first corner of the polygon, wherever the vertex loop stands.
VERTEX* MEGeom::CurPolyVertCoords() const
{
    if (!mCurPoly) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    return mCurPolyNumVerts > 0 ? Vertex(mCurPolyVerts[0]) : nullptr;
}

VERTEX* MEGeom::CurPolyVertNormalPerVert() const
{
    const int32_t v = CurCornerVertex(mVertNormals != nullptr);
    return v < 0 ? nullptr : VertNormal(v);
}

VERTEX* MEGeom::CurPolyVertexColorPerVert() const
{
    const int32_t v = CurCornerVertex(mVertColors != nullptr);
    // The colours are borrowed and have no size to check, so the caller's array must cover crease
    // vertices as well.
    return (v >= 0 && v < NumVerts(true)) ? mVertColors + v : nullptr;
}

// On false u and v are untouched, so callers either set them first or rule that case out.
bool MEGeom::PolyCornerTexCoord(int p, int corner, float* u, float* v) const
{
    const GEOM_TEX* tex = mGeom ? mGeom->tex : nullptr;
    if (!tex || !tex->telems || p < 0 || p >= tex->numbTElems)
        return false;
    *u = *v = 0.0f;
    const T_ELEMENT& range = tex->telems[p];
    if (corner < 0 || corner >= range.numCorners)
        return true;
    // Two steps lead to the coordinates: with firstCorner 6, corner 2 reads tsets[8], and a 3
    // found there selects tverts[3].
    const int32_t s = range.firstCorner + corner;
    if (s < 0 || s >= tex->numbTSets || !tex->tsets)
        return true;
    const int32_t t = tex->tsets[s];
    if (t < 0 || t >= tex->numbTVerts || !tex->tverts)
        return true;
    *u = tex->tverts[t].u;
    *v = tex->tverts[t].v;
    return true;
}

bool MEGeom::CurPolyVertTexCoord(float& u, float& v) const
{
    if (!mCurPoly) {
        PB_CallAssert_(kSrc, __LINE__);
        return false;
    }
    const GEOM_TEX* tex = mGeom->tex;
    if (!tex || !tex->telems || mCurPolyIndex >= tex->numbTElems)
        return false;
    const int n = tex->telems[mCurPolyIndex].numCorners;
    u = v = 0.0f;
    if (mCurVert < 0 || mCurVert > n - 1)
        return true;
    CurCornerTexCoord(mCurVert, &u, &v);
    return true;
}

bool MEGeom::CurPolyTexCoords(float* u, float* v, int n) const
{
    if (!mCurPoly) {
        PB_CallAssert_(kSrc, __LINE__);
        return false;
    }
    const GEOM_TEX* tex = mGeom->tex;
    if (!tex)
        return false;
    // The caller states how many corners its arrays hold; a number that differs from the polygon's
    // texture range is refused before anything is written.
    if (!tex->telems || mCurPolyIndex >= tex->numbTElems || n != tex->telems[mCurPolyIndex].numCorners) {
        PB_CallAssert_(kSrc, __LINE__);
        return false;
    }
    for (int i = 0; i < n; ++i)
        CurCornerTexCoord(i, u + i, v + i);
    return true;
}

void MEGeom::CurCornerTexCoord(int corner, float* u, float* v) const
{
    *u = *v = 0.0f;
    if (mNumCreaseVerts <= 0) {
        PolyCornerTexCoord(mCurPolyIndex, corner, u, v);
        return;
    }
    // With crease vertices the coordinates are per vertex, crease vertices included.
    const int32_t c = mCreaseVertIndices && corner < mCurPolyNumVerts
                          ? mCreaseVertIndices[mCurPoly->firstCorner + corner]
                          : -1;
    // Coordinates lie in pairs, so vertex 9 reads floats 18 and 19.
    if (c >= 0 && c < NumVerts(true) && mCreaseTexCoords) {
        *u = mCreaseTexCoords[2 * c];
        *v = mCreaseTexCoords[2 * c + 1];
    }
}

VERTEX* MEGeom::CurPolyNormal() const
{
    if (!mCurPoly || !mPolyNormals) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    return mPolyNormals + mCurPolyIndex;
}

bool MEGeom::CurPolyIsFace() const
{
    return mCurPoly && MEGeomIsFaceType(mCurPoly->type);
}

bool MEGeom::CurPolyIsLine() const
{
    return mCurPoly && mCurPoly->type == kElemLine;
}

bool MEGeom::CurPolyIsPoint() const
{
    return mCurPoly && mCurPoly->type == kElemPoints;
}

void* MEGeom::CurrentPolyMaterial() const
{
    if (!mCurPoly) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    const int m = mCurPoly->material;
    if (m < 0 || m >= mGeom->NumMaterials()) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    return mGeom->Material(m)->mtl;
}

// ==== vertex arrays and normals ================================================================

VERTEX* MEGeom::SetTemporaryVertArray(VERTEX* verts)
{
    if (!mGeom)
        return nullptr;
    // Only the first swap saves the pointer. A second one without a restore must not overwrite it,
    // or the mesh's own positions would be lost.
    if (mSavedVerts)
        PB_CallAssert_(kSrc, __LINE__);
    else
        mSavedVerts = mGeom->verts;
    mGeom->verts = verts;
    return verts;
}

void MEGeom::RestoreOrigVertArray()
{
    if (!mSavedVerts || !mGeom)
        return;
    mGeom->verts = mSavedVerts;
    mSavedVerts = nullptr;
}

void MEGeom::AllocTransformedVerts()
{
    if (!SizeVertexBlock(mTransformedVerts, NumVerts(true)))
        PB_CallAssert_(kSrc, __LINE__);
}

void MEGeom::Transform(float (*m)[4])
{
    AllocTransformedVerts();
    const int n = NumVerts(true);
    // Guards against an allocation that failed above; the earlier transformed positions then stay
    // as they were. The source array must hold the crease vertices, since n counts them.
    if (mTransformedVerts && MEM_NumbBlocks(mTransformedVerts) >= n && mGeom && mGeom->verts)
        MAT_VertTransform(mGeom->verts, mTransformedVerts, n, m);
}

void MEGeom::SetUseExternalNormals(bool on)
{
    if (on) {
        // The own blocks are freed only on the change to external mode. A repeated call would
        // otherwise free the arrays the caller has put in since.
        if (!(mFlags & kMEGeomExternalNormals)) {
            FreeBlock(mVertNormals);
            FreeBlock(mPolyNormals);
            mVertNormals = mPolyNormals = nullptr;
        }
        mFlags |= kMEGeomExternalNormals;
    } else {
        // From here on the blocks in both pointers count as owned by this object.
        mFlags &= ~kMEGeomExternalNormals;
    }
}

void MEGeom::ComputePolyCenters()
{
    FreeBlock(mPolyCenters);
    mPolyCenters = static_cast<VERTEX*>(MEM_Calloc(NumPolys(), sizeof(VERTEX), 0));
    if (mPolyCenters && NumPolys() > 0)
        GEOM_CalcPolyCentroids(mGeom, mPolyCenters);
}

void MEGeom::ComputePolyCentroids(VERTEX* out)
{
    if (out && NumPolys() > 0)
        GEOM_CalcPolyCentroids(mGeom, out);
}

void MEGeom::ClearPolyCenters()
{
    FreeBlock(mPolyCenters);
    mPolyCenters = nullptr;
}

void MEGeom::ClearEdgeSmoothing()
{
    mFlags &= ~kMEGeomCreasesValid;
    FreeBlock(mCreaseTexCoords);
    FreeBlock(mCreaseVertIndices);
    FreeBlock(mCreaseOrigVerts);
    mCreaseTexCoords = nullptr;
    mCreaseVertIndices = nullptr;
    mCreaseOrigVerts = nullptr;
    // At zero, the cursor, the vertex count and the texture lookups all fall back to the mesh's
    // own corner list.
    mNumCreaseVerts = 0;
    // The cursor may point into the released corner array.
    ClearCursor();
}

// ==== mesh edits ===============================================================================

void MEGeom::FlagSceneChanged()
{
    if (MEScene* scene = MEScene::CurrentScene())
        scene->FlagChanged();
}

void MEGeom::Scale(float factor)
{
    GEOM_Scale(mGeom, factor);
    FlagSceneChanged();
}

void MEGeom::Center()
{
    GEOM_Center(mGeom);
    FlagSceneChanged();
}

void MEGeom::Weld(float tolerance)
{
    if (!mGeom)
        return;
    GEOM_SetWeldTolerance(tolerance);
    GEOM_Weld(mGeom, nullptr, nullptr, nullptr);
    // Welding changes which vertices the corners name, so edges, creases and normals are all
    // derived again before anyone reads them.
    RebuildLists();
    FlagSceneChanged();
}

char* MEGetExtension(char* path, char* ext)
{
    if (!path || !ext)
        return path;
    char* dot = std::strrchr(path, '.');
    if (!dot) {
        ext[0] = '\0';
        return nullptr;
    }
    // The copy has no limit, so ext must have room for everything after the last full stop.
    std::strcpy(ext, dot + 1);
    return ext;
}
