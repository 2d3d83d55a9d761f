/*
 * Grows, shrinks and frees the chunked storage behind the object and attribute arrays. Both arrays
 * share one resize routine that builds a new chunk table beside the old one and swaps it in only
 * once every new chunk exists. Kept chunks pass over by pointer, so their records keep their
 * addresses.
 */
#include "raytrace/QR_Object.h"

#include "raytrace/QR_Platform.h"

#include <new>

namespace {

unsigned long ChunksFor(unsigned long records, unsigned long perChunk)
{
    // Quotient plus remainder test, as adding perChunk - 1 first could overflow. With 65,536 per
    // chunk, 65,537 records give 1 + 1 = 2 chunks, and 0 records give 0.
    return records / perChunk + (records % perChunk != 0 ? 1 : 0);
}

QR_Object* NewObjectChunk()
{
    if (QR_platform_injectedFailure()) {
        return nullptr;
    }
    return new (std::nothrow) QR_Object[QR_OBJECTS_PER_CHUNK];
}

// Resizes a chunk table to n chunks (the steps both arrays share). MakeChunk and FreeChunk
// decide how one chunk is made and released.
template <typename Record, typename MakeChunk, typename FreeChunk>
int ResizeChunks(QR_World* world, Record**& chunks, unsigned long& chunkCount, unsigned long n,
                 MakeChunk make, FreeChunk release)
{
    if (n == chunkCount) {
        return 0;
    }
    Record** table = nullptr;
    // For n = 0 the table stays null: nothing is copied, every old chunk is released and the array
    // ends up not Valid().
    if (n > 0) {
        table = static_cast<Record**>(QR_platform_calloc(world, n, sizeof(Record*)));
        if (table == nullptr) {
            return -1;
        }
    }
    unsigned long kept = n < chunkCount ? n : chunkCount;
    for (unsigned long i = 0; i < kept; ++i) {
        table[i] = chunks[i];
    }
    for (unsigned long i = chunkCount; i < n; ++i) {
        table[i] = make();
        if (table[i] == nullptr) {
            // Only the chunks made by this call are released; the kept ones still belong to the
            // old table, which stays in use.
            for (unsigned long j = chunkCount; j < i; ++j) {
                release(table[j]);
            }
            QR_platform_free(world, table);
            return -2;
        }
    }
    // Shrinking waits until nothing can fail any more, since a released chunk could not be brought
    // back.
    for (unsigned long i = n; i < chunkCount; ++i) {
        release(chunks[i]);
    }
    QR_platform_free(world, chunks);
    chunks = table;
    chunkCount = n;
    return 0;
}

}  // namespace

int QR_ObjectArray::ReAlloc(unsigned long objects)
{
    // The resize takes its count as an unsigned long reference, which the narrower member cannot
    // bind to, so a local goes in and is written back, unchanged after a failure.
    unsigned long count = static_cast<unsigned long>(chunkCount);
    int result = ResizeChunks<QR_Object>(world, chunks, count, ChunksFor(objects, QR_OBJECTS_PER_CHUNK),
                                         NewObjectChunk, [](QR_Object* chunk) { delete[] chunk; });
    chunkCount = static_cast<int32_t>(count);
    return result;
}

void QR_ObjectArray::Free()
{
    for (int32_t i = 0; i < chunkCount; ++i) {
        delete[] chunks[i];
    }
    QR_platform_free(world, chunks);
    chunks = nullptr;
    chunkCount = 0;
}

int QR_AttributeArray::ReAlloc(unsigned long records)
{
    QR_World* owner = world;
    unsigned long count = chunkCount;
    int result = ResizeChunks<QR_Attribute>(
        owner, chunks, count, ChunksFor(records, QR_ATTRIBUTES_PER_CHUNK),
        [owner] {
            return static_cast<QR_Attribute*>(
                QR_platform_calloc(owner, QR_ATTRIBUTES_PER_CHUNK, sizeof(QR_Attribute)));
        },
        [owner](QR_Attribute* chunk) { QR_platform_free(owner, chunk); });
    chunkCount = static_cast<uint32_t>(count);
    return result;
}

void QR_AttributeArray::Free()
{
    for (uint32_t i = 0; i < chunkCount; ++i) {
        QR_platform_free(world, chunks[i]);
    }
    QR_platform_free(world, chunks);
    chunks = nullptr;
    chunkCount = 0;
}
