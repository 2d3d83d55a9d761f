// Opening a binary morph data file of 200 morphs (500 deltas each, over a 5,000-vertex mesh)
// and reading every morph into its channel, beside the peer: one fread of the whole file.
#include "Base/BGeom.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds a morph file in memory, writes it to a temporary path and times two ways of reading it
// back. Bytes lays out the file and Rig stores it, along with a scene whose channels carry the
// same morph and actor names as the file's records. Both benchmarks share the one rig, created on
// first use outside the timed loops, and both reopen the file in every iteration. The rig's
// destructor removes the file.
constexpr int kMorphs = 200;
constexpr int kDeltas = 500;
constexpr int kVertices = 5000;

void U32(std::string& out, uint32_t v)
{
    // Most significant byte first, whatever the host's byte order: 500 becomes 00 00 01 F4.
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The file, written from the layout directly.
std::string Bytes()
{
    std::string info;
    U32(info, kMorphs);
    std::vector<size_t> slots;
    for (int m = 0; m < kMorphs; ++m) {
        const std::string name = "morph" + std::to_string(m);
        info.push_back(static_cast<char>(name.size()));
        info += name;
        info.push_back(4);
        info += "Body";
        U32(info, kVertices);
        // A record's file offset depends on the full length of info, unknown until this loop ends,
        // so a zero holds the place and its position is remembered.
        slots.push_back(info.size());
        U32(info, 0);
    }
    std::string head = "KVMD";
    U32(head, 1);
    U32(head, 0);
    U32(head, static_cast<uint32_t>(info.size()));
    std::string data;
    for (int m = 0; m < kMorphs; ++m) {
        // Offsets count from the start of the file. With a 16-byte head and 4,294 bytes of info,
        // morph 0 starts at 4310; each record takes 4 + 500 * 16 = 8,004 bytes, so morph 1 starts
        // at 12314. Nothing may be added to head or info after this point, or the stored offsets
        // would be wrong.
        const uint32_t at = static_cast<uint32_t>(head.size() + info.size() + data.size());
        for (int b = 0; b < 4; ++b)
            info[slots[m] + b] = static_cast<char>((at >> (24 - 8 * b)) & 0xFF);
        U32(data, kDeltas);
        for (int d = 0; d < kDeltas; ++d) {
            // Indices rise in steps of 7 from m. The largest is 499 * 7 + 199 = 3692, below
            // kVertices, so a morph never names a vertex twice.
            U32(data, static_cast<uint32_t>((d * 7 + m) % kVertices));
            for (int c = 0; c < 3; ++c)
                U32(data, 0x3c23d70au);  // 0.01
        }
    }
    return head + info + data;
}

struct Rig {
    Rig() : scene(nullptr, nullptr)
    {
        char pattern[] = "/tmp/morph-reader-bench-XXXXXX";
        const int fd = mkstemp(pattern);
        // Copied only now, because mkstemp writes the final name over the X characters in place.
        path = pattern;
        const std::string bytes = Bytes();
        if (fd >= 0) {
            if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                std::abort();
            close(fd);
        }
        size = bytes.size();
        base = GEOM_PreAllocate(1, 3, 0);
        base->numbVerts = kVertices;
        GEOM_AllocMembers(base);
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        actor->SetInternalName("Body");
        scene.AddActorToEnd(actor, false, false);
        actor->mGeom = base;
        for (int m = 0; m < kMorphs; ++m) {
            auto* t = static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, &scene, nullptr));
            t->ITargetParm(("morph" + std::to_string(m)).c_str(), 1, 42, actor, 0, nullptr);
            actor->AddParm(t, false);
            channels.push_back(t);
        }
    }
    ~Rig()
    {
        unlink(path.c_str());
        // The rig frees base itself, and scene is destroyed after this body, so the actor must not
        // keep a pointer to the freed geometry.
        actor->mGeom = nullptr;
        GEOM_Free(base);
    }
    QEScene scene;
    std::string path;
    size_t size = 0;
    GEOM* base = nullptr;
    QEActor3D* actor = nullptr;
    std::vector<QETargetParm*> channels;
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

void BM_OpenAndReadEveryMorph(benchmark::State& state)
{
    Rig& rig = TheRig();
    for (auto _ : state) {
        auto* reader = new QEMorphReader();
        if (reader->OpenFile(rig.path.c_str(), false) != 0)
            state.SkipWithError("the file did not open");
        for (QETargetParm* t : rig.channels) {
            // Set again before each read, to the same vertex count that Bytes writes into every
            // record.
            t->mTargetVertCount = kVertices;
            reader->ReadMorphParmData(t);
        }
        benchmark::DoNotOptimize(rig.channels.back()->mDeltas);
        // The arrays belong to the reader's records: the channels let go of them first.
        for (QETargetParm* t : rig.channels) {
            t->mDeltas = nullptr;
            t->mIndices = nullptr;
            t->mShared = false;
        }
        delete reader;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rig.size));
}
BENCHMARK(BM_OpenAndReadEveryMorph)->Unit(benchmark::kMillisecond);

void BM_PeerOneFreadOfTheFile(benchmark::State& state)
{
    Rig& rig = TheRig();
    // Allocated once outside the loop, so the peer's time covers open, read and close but no
    // allocation.
    std::vector<char> buffer(rig.size);
    for (auto _ : state) {
        FILE* f = std::fopen(rig.path.c_str(), "rb");
        const size_t got = f != nullptr ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
        if (f != nullptr)
            std::fclose(f);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rig.size));
}
BENCHMARK(BM_PeerOneFreadOfTheFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
