// The octree both shading caches share: cubic nodes with eight child slots, a sample list appended
// under the node's own spin lock and read without locks. Every record lives in the cache's private
// zone and is trivially destructible, so the zone releases a whole cache at once.
#pragma once

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Types.h"
#include "raytrace/QR_Vec3.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

// Both cache files are little-endian records of int32 and IEEE floats written as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cache files assume a little-endian machine");

// A lock of one word: taken by the threads appending to a node, never by readers.
class QR_CacheSpinLock {
public:
    void Enter()
    {
        for (int spins = 0; word.exchange(1, std::memory_order_acquire) != 0; ++spins) {
            if (spins > 64) {
                std::this_thread::yield();
            }
        }
    }
    void Exit() { word.store(0, std::memory_order_release); }

private:
    std::atomic<uint32_t> word{0};
};

// Sample is a record with `std::atomic<Sample*> next`. Child index bits: 4 above the centre in x,
// 2 in y, 1 in z.
template <class Sample>
struct QR_CacheNode {
    QR_point3 centre;
    float halfWidth;
    std::atomic<QR_CacheNode*> children[8];
    std::atomic<Sample*> head;
    Sample* tail;  // written under the lock only
    QR_CacheSpinLock lock;

    QR_CacheNode(QR_point3 c, float h) : centre(c), halfWidth(h), head(nullptr), tail(nullptr)
    {
        for (auto& child : children) {
            child.store(nullptr, std::memory_order_relaxed);
        }
    }

    // The node from the zone; null when the zone has no room.
    static QR_CacheNode* Make(QR_PlatformHeap* zone, QR_point3 c, float h)
    {
        void* block = QR_HeapAlloc(zone, sizeof(QR_CacheNode));
        return block == nullptr ? nullptr : new (block) QR_CacheNode(c, h);
    }

    QR_CacheNode* Child(int i) const { return children[i].load(std::memory_order_acquire); }

    // Child i, made when missing. Two threads reaching an empty slot get the same child: the second
    // check runs under this node's lock, and the slot is published only once the child is complete.
    QR_CacheNode* MakeChild(QR_PlatformHeap* zone, int i)
    {
        QR_CacheNode* child = Child(i);
        if (child != nullptr) {
            return child;
        }
        lock.Enter();
        child = children[i].load(std::memory_order_relaxed);
        if (child == nullptr) {
            const float q = 0.5f * halfWidth;
            const QR_point3 c = {centre.x + ((i & 4) != 0 ? q : -q), centre.y + ((i & 2) != 0 ? q : -q),
                                 centre.z + ((i & 1) != 0 ? q : -q)};
            child = Make(zone, c, q);
            if (child != nullptr) {
                children[i].store(child, std::memory_order_release);
            }
        }
        lock.Exit();
        return child;
    }

    // Links a completely written record at the tail; readers see it whole or not at all.
    void Append(Sample* s)
    {
        s->next.store(nullptr, std::memory_order_relaxed);
        lock.Enter();
        if (tail == nullptr) {
            head.store(s, std::memory_order_release);
        } else {
            tail->next.store(s, std::memory_order_release);
        }
        tail = s;
        lock.Exit();
    }

    // The child on the path of P.
    int PathIndex(const QR_point3& P) const
    {
        return (P.x > centre.x ? 4 : 0) | (P.y > centre.y ? 2 : 0) | (P.z > centre.z ? 1 : 0);
    }

    // Whether octant i meets the box [P - r, P + r] on every axis: the lower side when c >= P - r,
    // the upper side when P + r > c.
    bool Overlaps(int i, const QR_point3& P, float r) const
    {
        auto side = [r](bool upper, float p, float c) { return upper ? p + r > c : c >= p - r; };
        return side((i & 4) != 0, P.x, centre.x) && side((i & 2) != 0, P.y, centre.y) &&
               side((i & 1) != 0, P.z, centre.z);
    }

    template <class F>
    void ForEachSample(F&& f) const
    {
        for (Sample* s = head.load(std::memory_order_acquire); s != nullptr;
             s = s->next.load(std::memory_order_acquire)) {
            f(*s);
        }
    }

    // Pre-order over the subtree: f(node, depth).
    template <class F>
    void Walk(F&& f, int depth = 0) const
    {
        f(*this, depth);
        for (int i = 0; i < 8; ++i) {
            if (const QR_CacheNode* child = Child(i)) {
                child->Walk(f, depth + 1);
            }
        }
    }
};

// The root of a cache over `bounds`: at the centre with half-width L, the longest side. Bounds without
// extent, inverted or not finite give the root at the origin with half-width 1.
inline void QR_CacheRootPlacement(const QR_bounds3& bounds, QR_point3* centre, float* L)
{
    const float dx = bounds.max.x - bounds.min.x, dy = bounds.max.y - bounds.min.y,
                dz = bounds.max.z - bounds.min.z;
    const float longest = std::fmax(dx, std::fmax(dy, dz));
    if (!(longest > 0) || !(dx >= 0 && dy >= 0 && dz >= 0) || !std::isfinite(longest)) {
        *centre = {0, 0, 0};
        *L = 1;
        return;
    }
    *centre = {0.5f * (bounds.min.x + bounds.max.x), 0.5f * (bounds.min.y + bounds.max.y),
               0.5f * (bounds.min.z + bounds.max.z)};
    *L = longest;
}

// The factor a file written with header s is loaded with; 0 for a header of 0, negative or not a
// number, or a factor that is not a positive finite number (such a file leaves the cache unchanged).
inline float QR_CacheLoadFactor(float s, float f)
{
    return s > 0 && std::isfinite(s) && f > 0 && std::isfinite(f) ? f : 0;
}

// Writes a cache file through write(FILE*), which returns false when a write failed: into a new file
// beside `path` that replaces it only once complete, so a failed save leaves the old file as it was.
// Nothing happens for a path that cannot be written.
template <class Write>
void QR_CacheWriteFile(const char* path, Write&& write)
{
    if (path == nullptr || path[0] == '\0' || std::char_traits<char>::length(path) >= 4000) {
        return;
    }
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        return;
    }
    fchmod(fd, 0644);
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        return;
    }
    const bool written = write(file) && fflush(file) == 0;
    if (fclose(file) != 0 || !written || rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
    }
}
