// QR_Buckets: the grid of image buckets with the objects each one's screen bound touches, the
// order buckets are handed to render threads and the order a bucket's objects are taken. The
// main world owns the grid, its records, its lock and the bucket counter; clones share them. A
// bucket only points at its objects.
//
// A render thread drives a bucket: nextBucket, beginBucket, getFirstObject until null (split
// halves go back in through addObject), shade and send, endBucket.
#pragma once

#include "raytrace/QR_Object.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct QR_World;

struct QR_Bucket {
    // Not taken yet, in arrival order; taken from the end. A removal leaves the entry in place,
    // dropped, so that it costs no walk of the list: an object's dropped entries are its earliest,
    // skipped when they are taken and left out when the bucket begins.
    std::vector<QR_Object*> objects;
    struct Entries {
        uint32_t held = 0, dropped = 0;
    };
    std::unordered_map<QR_Object*, Entries> entries;  // per object in `objects`
    size_t held = 0;                                  // entries not dropped, of all objects
    QR_CriticalRegion lock;                           // guards the above
    bool begun = false;                               // between beginBucket and endBucket
};

// Disposes of any grid, then makes an empty one of bucketCount slots, its lock and a counter at 0.
int QR_buckets_makeBuckets(QR_World* world);
// Frees every record, the grid, its lock and the counter. Always 0.
int QR_buckets_dispose(QR_World* world);
// Appends the object and counts the bucket in its bucketRefs. Always 0.
int QR_buckets_addObject(QR_World* world, QR_Bucket* bucket, QR_Object* object);
// Removes the object's first entry (order kept) and uncounts it, in constant time; an object not
// held changes nothing.
int QR_buckets_removeObject(QR_World* world, QR_Bucket* bucket, QR_Object* object);
// Takes the last object, or null; its bucketRefs stays.
QR_Object* QR_buckets_getFirstObject(QR_World* world, QR_Bucket* bucket);
// Marks the bucket begun and orders its objects by QR_ObjectCompare, ties as they came.
int QR_buckets_beginBucket(QR_World* world, QR_Bucket* bucket);
// Empties and frees the bucket and clears its grid slot.
int QR_buckets_endBucket(QR_World* world, QR_Bucket* bucket);
// The next bucket of the render inside the crop, with this world's bucket origin and A-buffer
// window set; an in-crop bucket without objects comes as a new empty record the caller ends.
// Null when the grid is missing, the render stopped or every bucket was handed out.
QR_Bucket* QR_platform_nextBucket(QR_World* world);
// 1 when a goes after b: a may be transparent and b not, or else a lies deeper.
int QR_ObjectCompare(QR_World* world, const QR_Object* a, const QR_Object* b);
