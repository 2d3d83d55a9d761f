// The render job's "Objects" block and its binary side file: the buffered writer that throws on
// failure, the object records (measured, then written) and their reader.
//
// Side file: header (int 1, int 0), then per object: flags, kind, [stref 0x200], attribute,
// [samples 0x400], [screenMoveFactor 0x800], [cocFactor 0x1000], geometry: polygon samples
// (4 x 56 bytes a sample), nothing for a culled object or kind 2, else per sample nu, nv,
// nu x nv 108-byte vertices and, for a curve with a grid, its 120-byte segment record.
#include "CXML_Tree/IXML_TreeNode.h"
#include "raytrace/QR_CV.h"
#include "raytrace/QR_Curves.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_PointsPolygons.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_SmoothPolygon.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

static_assert(sizeof(QR_curveSegment) == 120, "the side file stores a curve record as it is in memory");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "the side file's values are four bytes");

namespace {

// The side file of the one job being written or read (process-wide, one job at a time).
FILE* sObjFile = nullptr;
unsigned char* sBuffer = nullptr;  // owns: the write buffer, or null
unsigned long sBufferIndex = 0;    // bytes waiting in sBuffer
unsigned long sReadLeft = 0;       // bytes of the file being read not read yet

enum : uint32_t {
    kHasStref = 0x200,
    kHasSamples = 0x400,
    kHasScreenMove = 0x800,
    kHasCoc = 0x1000,
};

enum { kMaxMotionSamples = 2, kCurveRecordSize = 120, kPolySampleSize = 4 * 56 };

[[noreturn]] void Throw()
{
    throw QR_XmlWriteError::Failed;
}

void Flush()
{
    if (sBufferIndex != 0 && sBuffer != nullptr) {
        const unsigned long n = sBufferIndex;
        sBufferIndex = 0;
        if (sObjFile == nullptr || std::fwrite(sBuffer, n, 1, sObjFile) != 1) {
            Throw();
        }
    }
}

// Closes the open side file; a failing flush is reported by throwing after the file is closed.
void CloseFile(bool flush)
{
    bool failed = false;
    if (flush) {
        try {
            Flush();
        } catch (QR_XmlWriteError) {
            failed = true;
        }
    }
    if (sObjFile != nullptr && std::fclose(sObjFile) != 0 && flush) {
        failed = true;
    }
    sObjFile = nullptr;
    delete[] sBuffer;
    sBuffer = nullptr;
    sBufferIndex = 0;
    sReadLeft = 0;
    if (failed) {
        Throw();
    }
}

// Closes what an earlier failure may have left open.
void CloseLeftover()
{
    try {
        CloseFile(true);
    } catch (QR_XmlWriteError) {}
}

template <class T>
void Put(const T& value)
{
    sThrowFWrite(&value, sizeof(T), 1, sObjFile);
}

// Reads n bytes into `out` when the file still has them; a short file leaves `out` as it was.
bool Get(void* out, unsigned long n)
{
    if (sObjFile == nullptr || n > sReadLeft) {
        sReadLeft = 0;
        return false;
    }
    unsigned char bytes[QR_CV_BINARY_SIZE];
    unsigned char* target = n <= sizeof bytes ? bytes : static_cast<unsigned char*>(out);
    if (std::fread(target, 1, n, sObjFile) != n) {
        sReadLeft = 0;
        return false;
    }
    sReadLeft -= n;
    if (target == bytes) {
        std::memcpy(out, bytes, n);
    }
    return true;
}

bool HasPolygonSamples(const QR_Object& o)
{
    return o.grids == nullptr && (o.flags & QR_OBJECT_POLYGON_SAMPLES) != 0 && o.primitiveData != nullptr;
}

int32_t Samples(const QR_Object& o)
{
    return o.motionSamples;
}

// The operations of each kind code, 1 to 5; a kind without its own free keeps the one it has.
struct KindOperations {
    int (*bound)(QR_World*, QR_Object*);
    float (*area)(QR_World*, QR_Object*);
    int (*split)(QR_World*, QR_Object*, QR_Object**, QR_Object**);
    int (*dice)(QR_World*, QR_Object*);
    void (*free)(QR_World*, QR_Object*);
};
const KindOperations kKinds[5] = {
    {QR_smoothPolygon_bound, QR_smoothPolygon_area, QR_smoothPolygon_split, QR_smoothPolygon_dice, nullptr},
    {QR_polygon_bound, QR_polygon_area, QR_polygon_split, QR_polygon_dice, nullptr},
    {QR_pointsPolygons_bound, QR_pointsPolygons_area, QR_pointsPolygons_split, QR_pointsPolygons_dice,
     QR_pointsPolygons_free},
    {QR_curves_bound, QR_curves_area, QR_curves_split, QR_curves_dice, QR_curves_free},
    {QR_patchMesh_bound, QR_patchMesh_area, QR_patchMesh_split, QR_patchMesh_dice, QR_patchMesh_free},
};

void InstallOperations(QR_Object& o, int kind)
{
    if (kind < 1 || kind > 5) {
        return;
    }
    const KindOperations& k = kKinds[kind - 1];
    o.bound = k.bound;
    o.area = k.area;
    o.split = k.split;
    o.dice = k.dice;
    if (k.free != nullptr) {
        o.free = k.free;
    }
}

}  // namespace

// ============================================================================================
// Buffered writes and the vertex records
// ============================================================================================

void sThrowFWrite(const void* data, unsigned long size, unsigned long count, FILE* file)
{
    const unsigned long n = size * count;
    if (n > QR_XML_OBJS_BUFFER_SIZE || sBuffer == nullptr || file == nullptr) {
        Throw();
    }
    if (sBufferIndex + n > QR_XML_OBJS_BUFFER_SIZE && sBufferIndex != 0) {
        const unsigned long waiting = sBufferIndex;
        sBufferIndex = 0;
        if (std::fwrite(sBuffer, waiting, 1, file) != 1) {
            Throw();
        }
    }
    std::memcpy(sBuffer + sBufferIndex, data, n);
    sBufferIndex += n;
}

void QR_XmlWriteBinaryCV(const QR_CV& cv)
{
    if (sObjFile == nullptr) {
        return;
    }
    unsigned char bytes[QR_CV_BINARY_SIZE];
    QR_CV_packBinary(&cv, bytes);
    sThrowFWrite(bytes, sizeof bytes, 1, sObjFile);
}

void QR_XmlReadBinaryCV(QR_CV& cv)
{
    unsigned char bytes[QR_CV_BINARY_SIZE];
    if (Get(bytes, sizeof bytes)) {
        QR_CV_unpackBinary(&cv, bytes);
    }
}

void QR_XmlWriteBinaryPolyCV(const QR_polyCV& cv)
{
    if (sObjFile != nullptr) {
        sThrowFWrite(&cv, sizeof cv, 1, sObjFile);
    }
}

void QR_XmlReadBinaryPolyCV(QR_polyCV& cv)
{
    Get(&cv, sizeof cv);
}

void QR_XmlCloseObjectsFile()
{
    CloseFile(true);
}

// ============================================================================================
// Object records
// ============================================================================================

int QR_XmlObjectKind(const QR_Object& o)
{
    for (int kind = 1; kind <= 5; ++kind) {
        if (o.bound == kKinds[kind - 1].bound) {
            return kind;
        }
    }
    return 2;
}

void QR_XmlAddObject(IXML_TreeNode* objects, QR_Object& o, unsigned long* size)
{
    if (objects == nullptr) {
        return;
    }
    const int32_t kind = QR_XmlObjectKind(o);
    const int32_t samples = std::max(Samples(o), 0);
    if (size != nullptr) {
        o.flags |= o.hasStref != 0 ? kHasStref : 0u;
        o.flags |= o.motionSamples != 1 ? kHasSamples : 0u;
        o.flags |= o.screenMoveFactor != 1.0f ? kHasScreenMove : 0u;
        o.flags |= o.cocFactor != 1.0f ? kHasCoc : 0u;
        // The reader takes 0x40 to mean polygon samples follow: only an object written so keeps it.
        if (!HasPolygonSamples(o)) {
            o.flags &= ~uint32_t(QR_OBJECT_POLYGON_SAMPLES);
        }
        unsigned long bytes = 12;
        bytes += (o.flags & kHasStref) != 0 ? 8 : 0;
        bytes += (o.flags & kHasSamples) != 0 ? 4 : 0;
        bytes += (o.flags & kHasScreenMove) != 0 ? 4 : 0;
        bytes += (o.flags & kHasCoc) != 0 ? 4 : 0;
        if (HasPolygonSamples(o)) {
            bytes += static_cast<unsigned long>(samples) * kPolySampleSize;
        } else if ((o.flags & QR_OBJECT_CULLED) == 0 && kind != 2) {
            for (int32_t s = 0; s < samples; ++s) {
                const QR_Grid* g = o.grids != nullptr ? &o.grids[s] : nullptr;
                const bool filled = g != nullptr && g->uSize > 0 && g->vSize > 0 && g->cv != nullptr;
                bytes += 8;
                bytes += filled ? static_cast<unsigned long>(g->uSize) * g->vSize * QR_CV_BINARY_SIZE : 0;
                bytes += filled && kind == 4 ? kCurveRecordSize : 0;
            }
        }
        *size += bytes;
        return;
    }
    Put(o.flags);
    Put(kind);
    if ((o.flags & kHasStref) != 0) {
        Put(o.stref);
    }
    Put(static_cast<int32_t>(o.attribute));
    if ((o.flags & kHasSamples) != 0) {
        Put(o.motionSamples);
    }
    if ((o.flags & kHasScreenMove) != 0) {
        Put(o.screenMoveFactor);
    }
    if ((o.flags & kHasCoc) != 0) {
        Put(o.cocFactor);
    }
    if (HasPolygonSamples(o)) {
        const auto* corners = static_cast<const QR_polyCV*>(o.primitiveData);
        for (int32_t k = 0; k < 4 * samples; ++k) {
            QR_XmlWriteBinaryPolyCV(corners[k]);
        }
    } else if ((o.flags & QR_OBJECT_CULLED) == 0 && kind != 2) {
        for (int32_t s = 0; s < samples; ++s) {
            const QR_Grid* g = o.grids != nullptr ? &o.grids[s] : nullptr;
            const bool filled = g != nullptr && g->uSize > 0 && g->vSize > 0 && g->cv != nullptr;
            const int32_t nu = filled ? g->uSize : 0, nv = filled ? g->vSize : 0;
            Put(nu);
            Put(nv);
            for (int32_t i = 0; i < nu * nv; ++i) {
                QR_XmlWriteBinaryCV(g->cv[i]);
            }
            // The reader takes a curve record after every filled grid of a curve.
            if (filled && kind == 4) {
                static const QR_curveSegment kNone{};
                const auto* records = static_cast<const QR_curveSegment*>(o.primitiveData);
                Put(records != nullptr ? records[s] : kNone);
            }
        }
    }
    Flush();
}

void QR_XmlReadObject(QR_World* world, IXML_TreeNode* objects, QR_Object& o)
{
    if (world == nullptr || objects == nullptr) {
        return;
    }
    QR_InitObject(world, &o);
    if (sObjFile == nullptr) {
        return;
    }
    Get(&o.flags, 4);
    o.objectId = world->nextObjectId++;
    int32_t kind = 2;
    Get(&kind, 4);
    InstallOperations(o, kind);
    o.hasStref = 0;
    if ((o.flags & kHasStref) != 0) {
        o.hasStref = 1;
        Get(o.stref, 8);
    }
    int32_t attribute = 0;
    Get(&attribute, 4);
    const uint32_t attributes = world->attributes != nullptr ? world->attributes->count : 0;
    o.attribute = attribute >= 0 && static_cast<uint32_t>(attribute) < attributes
                      ? static_cast<uint32_t>(attribute)
                      : 0;
    o.motionSamples = 1;
    if ((o.flags & kHasSamples) != 0) {
        Get(&o.motionSamples, 4);
    }
    if ((o.flags & kHasScreenMove) != 0) {
        Get(&o.screenMoveFactor, 4);
    }
    if ((o.flags & kHasCoc) != 0) {
        Get(&o.cocFactor, 4);
    }
    // A sample count no object can have means the file is damaged: nothing more is read from it.
    if (o.motionSamples < 0 || o.motionSamples > kMaxMotionSamples) {
        o.motionSamples = 1;
        o.flags &= ~uint32_t(QR_OBJECT_POLYGON_SAMPLES);
        sReadLeft = 0;
        return;
    }
    const int32_t samples = o.motionSamples;
    if ((o.flags & QR_OBJECT_POLYGON_SAMPLES) != 0) {
        // Without samples there are no corners, and the release frees only an object's samples.
        if (samples == 0) {
            o.flags &= ~uint32_t(QR_OBJECT_POLYGON_SAMPLES);
            return;
        }
        auto* corners = static_cast<QR_polyCV*>(
            QR_platform_calloc(world, static_cast<unsigned long>(samples), kPolySampleSize));
        o.primitiveData = corners;
        for (int32_t k = 0; corners != nullptr && k < 4 * samples; ++k) {
            QR_XmlReadBinaryPolyCV(corners[k]);
        }
        // Only a damaged record has corners and the release mark, which would keep the release
        // from ever freeing them: they are read past and dropped.
        if ((o.flags & QR_OBJECT_CULL_MARK) != 0) {
            QR_platform_free(world, corners);
            o.primitiveData = nullptr;
            o.flags &= ~uint32_t(QR_OBJECT_POLYGON_SAMPLES);
        }
        return;
    }
    if ((o.flags & QR_OBJECT_CULLED) != 0) {
        return;
    }
    if (kind == 4 && samples > 0) {
        o.primitiveData = QR_platform_calloc(world, static_cast<unsigned long>(samples), kCurveRecordSize);
    }
    if (kind == 2 || samples == 0) {
        return;
    }
    for (int32_t s = 0; s < samples; ++s) {
        int32_t nu = 0, nv = 0;
        Get(&nu, 4);
        Get(&nv, 4);
        if (nu <= 0 || nv <= 0) {
            continue;
        }
        const unsigned long count = static_cast<unsigned long>(nu) * static_cast<unsigned long>(nv);
        if (count > sReadLeft / QR_CV_BINARY_SIZE) {
            sReadLeft = 0;
            return;
        }
        if (o.grids == nullptr) {
            o.grids = static_cast<QR_Grid*>(
                QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_Grid)));
            if (o.grids == nullptr) {
                return;
            }
        }
        auto* cvs = static_cast<QR_CV*>(QR_platform_calloc(world, count, sizeof(QR_CV)));
        if (cvs == nullptr) {
            return;
        }
        o.grids[s] = {nu, nv, cvs};
        for (unsigned long i = 0; i < count; ++i) {
            QR_XmlReadBinaryCV(cvs[i]);
        }
        if (kind == 4 && o.primitiveData != nullptr) {
            Get(static_cast<QR_curveSegment*>(o.primitiveData) + s, kCurveRecordSize);
        }
    }
}

// ============================================================================================
// The block and the side file
// ============================================================================================

bool QR_XmlOpenObjectsFileForWrite(QR_World*, IXML_TreeNode* objects)
{
    if (objects == nullptr || sObjFilename[0] == '\0') {
        return false;
    }
    QR_XmlAddString(objects, "objectsFile", sObjFilename);
    CloseLeftover();
    sObjFile = std::fopen(sObjFilename, "wb");
    if (sObjFile == nullptr) {
        return false;
    }
    // The writes are gathered in sBuffer already: a second buffer would only hide failed writes
    // until the file is closed.
    std::setvbuf(sObjFile, nullptr, _IONBF, 0);
    sBuffer = new (std::nothrow) unsigned char[QR_XML_OBJS_BUFFER_SIZE];
    if (sBuffer == nullptr) {
        CloseFile(false);
        return false;
    }
    sBufferIndex = 0;
    Put(int32_t(1));
    Put(int32_t(0));
    return true;
}

bool QR_XmlOpenObjectsFileForRead(QR_World* world, IXML_TreeNode* objects, int& first, int& second)
{
    first = second = 0;
    if (objects == nullptr) {
        return false;
    }
    CloseLeftover();
    // The job read names its side file: the one beside it under its own stem (where the job was
    // written, or where both were moved to), else the name the job stored.
    char named[QR_XML_NAME_SIZE] = {};
    if (!QR_XmlGetAttValue(world, objects, "objectsFile", named) || named[0] == '\0') {
        return false;
    }
    const size_t length = std::strlen(sXmlFilename);
    if (length > 4 && std::strcmp(sXmlFilename + length - 4, ".xml") == 0) {
        char beside[QR_XML_NAME_SIZE + 1];
        std::snprintf(beside, sizeof beside, "%.*s.objs", static_cast<int>(length - 4), sXmlFilename);
        sObjFile = std::fopen(beside, "rb");
    }
    if (sObjFile == nullptr) {
        sObjFile = std::fopen(named, "rb");
    }
    if (sObjFile == nullptr) {
        return false;
    }
    long end = 0;
    if (std::fseek(sObjFile, 0, SEEK_END) == 0 && (end = std::ftell(sObjFile)) > 0) {
        sReadLeft = static_cast<unsigned long>(end);
    }
    std::fseek(sObjFile, 0, SEEK_SET);
    Get(&first, 4);
    Get(&second, 4);
    return true;
}

void QR_XmlFillObjects(QR_World* world, IXML_TreeNode* job)
{
    if (world == nullptr || job == nullptr) {
        return;
    }
    IXML_TreeNode* objects = QR_XmlAddChildNode(job, "Objects", 0);
    const bool have = world->objects != nullptr && world->objects->array.Valid();
    const int32_t count = have ? world->objects->count : 0;
    QR_XmlAddInt(objects, "numObjects", count);
    if (!QR_XmlOpenObjectsFileForWrite(world, objects)) {
        return;
    }
    try {
        unsigned long size = 0;
        for (int32_t i = 0; i < count; ++i) {
            QR_XmlAddObject(objects, *world->objects->array.At(static_cast<unsigned long>(i)), &size);
        }
        for (int32_t i = 0; i < count; ++i) {
            QR_XmlAddObject(objects, *world->objects->array.At(static_cast<unsigned long>(i)), nullptr);
        }
    } catch (QR_XmlWriteError) {
        CloseLeftover();
        throw;
    }
    QR_XmlCloseObjectsFile();
}

void QR_XmlParseObjects(QR_World* world, IXML_TreeNode* job)
{
    IXML_TreeNode* objects = QR_XmlFindChildNode(job, "Objects");
    if (world == nullptr || world->objects == nullptr || objects == nullptr) {
        return;
    }
    int32_t count = 0;
    QR_XmlGetAttValue(world, objects, "numObjects", count);
    int first = 0, second = 0;
    // Records come only from the side file, so without one no record is made, and a count larger
    // than the file can hold (12 bytes a record at least) is cut to it.
    const bool open = QR_XmlOpenObjectsFileForRead(world, objects, first, second);
    const unsigned long fits = open ? sReadLeft / 12 : 0;
    count =
        static_cast<int32_t>(std::min<unsigned long>(static_cast<unsigned long>(std::max(count, 0)), fits));
    QR_ObjectList& list = *world->objects;
    if (count > list.capacity || !list.array.Valid()) {
        if (list.array.ReAlloc(static_cast<unsigned long>(std::max(count, 1))) != 0) {
            list.count = list.capacity = 0;
            QR_RiErrorPrint(world, kRiFault, kRiSevere, "RiBegin failed!");
            world->memoryExhausted = true;
            world->fatalError = true;
            CloseLeftover();
            return;
        }
        list.capacity = std::max(count, 1);
    }
    list.count = count;
    for (int32_t i = 0; i < count; ++i) {
        QR_XmlReadObject(world, objects, *list.array.At(static_cast<unsigned long>(i)));
    }
    CloseLeftover();
}
