/*
 * Fills irradiance caches through AddSample and Load and checks them through Lookup, Save and a
 * walk over the stored tree. Where placement or radii matter, StoredCopies lists what the nodes
 * hold, because one sample can sit in several octants and its copies can end up with different
 * radii. WriteFile and Record build cache files by hand, a four-byte header followed by raw
 * records, so that loading can be tried with contents Save would not give. A radius passed to Add
 * is multiplied by the cache's k before it is stored, so the expected radii below depend on the k
 * given to Make.
 */
#include "raytrace/QR_IrradianceCache.h"

#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_cache_dump.h"
#include "tests/raytrace/qr_caches.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A cache over these bounds has its root centred at 0.5 with half-width 1, so added radii are
// limited to 1/131072 at the bottom and 1/8 at the top. The radii used below, up to 0.1, stay
// under that ceiling.
const QR_bounds3 kUnitBox = {{0, 0, 0}, {1, 1, 1}};
const QR_point3 kCacheUp = {0, 1, 0};
const QR_point3 kNoGradient[3] = {};

using Cache = qrtest::IrradianceCachePtr;

Cache Make(float k, QR_bounds3 bounds = kUnitBox)
{
    return qrtest::MakeIrradianceCache(k, bounds);
}

// The sample gets zero gradients, so a lookup near it returns its colour unchanged. With k 0.5 a
// radius of 0.1 is stored as 0.05. The last flag asks for clamping of neighbours and is off by
// default.
void Add(QR_IrradianceCache& c, QR_point3 P, QR_rgbColor E, float radius, bool flag = true, int level = 0,
         bool clamp = false, QR_point3 N = kCacheUp)
{
    c.AddSample(P, N, E, radius, {0, 0, 0}, kNoGradient, nullptr, flag, level, clamp);
}

// One copy of a sample in one node. The pointer leads into the cache, so the cache must outlive
// the list.
struct Stored {
    const QR_IrradianceSample* sample;
    int depth;
    float halfWidth;
};

// Nothing is merged: a sample touching eight octants gives eight entries. The entries keep the
// order of the walk, which the save test relies on when it compares them with the file record by
// record.
std::vector<Stored> StoredCopies(const QR_IrradianceCache& c)
{
    std::vector<Stored> out;
    c.Walk([&out](const QR_IrradianceCacheNode& node, int depth) {
        node.ForEachSample([&](const QR_IrradianceSample& s) { out.push_back({&s, depth, node.halfWidth}); });
    });
    return out;
}

// A file of header s and the given records, written by the test byte by byte.
std::string WriteFile(const TempFolder& folder, const char* name, float s,
                      const std::vector<QR_IrradianceRecord>& records)
{
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &s, 4);
    for (const QR_IrradianceRecord& r : records) {
        // The record's memory image is the file format, 128 bytes each, so no field is converted
        // or reordered here.
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return folder.Write(name, bytes);
}

// Fields not set here are zero. In a tag the low eight bits hold the level and bit 27 the flag, so
// tag 0 is what a sample added with flag false at level 0 would carry.
QR_IrradianceRecord Record(int32_t tag, float radius, QR_point3 P, QR_rgbColor E)
{
    QR_IrradianceRecord r{};
    r.tag = tag;
    r.storedRadius = radius;
    r.P = P;
    r.N = kCacheUp;
    r.E = E;
    return r;
}

}  // namespace

TEST(QR_IrradianceCache, AnEmptyCacheMissesWithBlackAndTheLimitsFollowTheLongestSide)
{
    // The longest side is x, from -1 to 3, which gives half-width 4, not 2: the root reaches well
    // past the bounds. The upper radius limit is 4 / 8 = 0.5.
    Cache c = Make(0.8f, {{-1, 0, 0}, {3, 2, 1}});
    ASSERT_NE(c, nullptr);
    // Starts non-black so that the zeros checked below must have been written by the failed
    // lookup.
    QR_rgbColor E = {5, 5, 5};
    EXPECT_FALSE(c->Lookup(nullptr, {0, 0, 0}, kCacheUp, kCacheUp, E, false, true, 0, -1));
    EXPECT_EQ(E.r, 0);
    EXPECT_EQ(E.b, 0);
    EXPECT_FLOAT_EQ(c->root->halfWidth, 4);
    EXPECT_FLOAT_EQ(c->root->centre.x, 1);
    EXPECT_FLOAT_EQ(c->root->centre.y, 1);
    // The same number as a quarter of the half-width at depth 15: 0.25 x 4 / 32768 = 4 / 131072.
    EXPECT_FLOAT_EQ(c->minRadius, 4.0f / 131072);
    EXPECT_FLOAT_EQ(c->maxRadius, 0.5f);
    EXPECT_EQ(c->prepass, 0);
    // Bounds of no extent (a frame without ray-traced geometry) or inverted: the origin, half-width 1.
    for (QR_bounds3 b :
         {QR_bounds3{{2, 2, 2}, {2, 2, 2}}, QR_bounds3{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}}}) {
        Cache d = Make(1, b);
        EXPECT_EQ(d->root->halfWidth, 1);
        EXPECT_EQ(d->root->centre.x, 0);
    }
}

TEST(QR_IrradianceCache, ALookupSeesOnlySamplesOfItsOwnFlagAndLevel)
{
    Cache c = Make(1);
    Add(*c, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0.1f, true, 0);
    struct Row {
        bool flag;
        int level;
        bool found;
    };
    // All four combinations are asked at the sample's own position, where distance and normal
    // cannot be the cause of a miss. That leaves the flag and the level to decide.
    for (const Row& row :
         {Row{true, 0, true}, Row{false, 0, false}, Row{true, 1, false}, Row{false, 1, false}}) {
        QR_rgbColor E;
        EXPECT_EQ(
            c->Lookup(nullptr, {0.5f, 0.5f, 0.5f}, kCacheUp, kCacheUp, E, true, row.flag, row.level, -1),
            row.found)
            << row.flag << " " << row.level;
    }
}

TEST(QR_IrradianceCache, ASampleLookedUpAtItselfGivesItsIrradianceRaisedToZeroInFullMode)
{
    Cache c = Make(1);
    const QR_point3 P = {0.3f, 0.6f, 0.4f};
    const QR_point3 rotational[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The gradients are non-zero on purpose. At the sample's own position and normal there is no
    // displacement and no rotation for them to act on, so the stored colour has to come back
    // exactly.
    c->AddSample(P, kCacheUp, {0.5f, -0.25f, 2}, 0.05f, {0, 0.001f, 0}, rotational, nullptr, true, 0, false);
    QR_rgbColor E;
    ASSERT_TRUE(c->Lookup(nullptr, P, kCacheUp, kCacheUp, E, true, true, 0, -1));
    EXPECT_FLOAT_EQ(E.r, 0.5f);
    EXPECT_FLOAT_EQ(E.g, -0.25f);
    EXPECT_FLOAT_EQ(E.b, 2);
    // The same query with the mode argument false: the green of -0.25 comes back as 0, while the
    // two positive channels are untouched.
    ASSERT_TRUE(c->Lookup(nullptr, P, kCacheUp, kCacheUp, E, false, true, 0, -1));
    EXPECT_FLOAT_EQ(E.r, 0.5f);
    EXPECT_EQ(E.g, 0);
    EXPECT_FLOAT_EQ(E.b, 2);
}

// A grid's own cache asks the frame's (what its file gave) only where it has nothing itself.
TEST(QR_IrradianceCache, ACacheWithABaseAsksItOnlyWhereItHasNothing)
{
    // The frame's cache is declared first and so destroyed last, which keeps the plain pointer in
    // base valid for as long as the other cache exists.
    Cache frame = Make(1), own = Make(1);
    Add(*frame, {0.2f, 0.5f, 0.5f}, {1, 0, 0}, 0.1f);
    Add(*frame, {0.7f, 0.5f, 0.5f}, {1, 0, 0}, 0.1f);
    Add(*own, {0.7f, 0.5f, 0.5f}, {0, 0, 1}, 0.1f);
    own->base = frame.get();
    struct Row {
        QR_point3 P;
        bool found;
        QR_rgbColor E;
    };
    // At x 0.2 the base alone has a sample, so its red is returned. At 0.7 both have one and the
    // cache's own blue wins without any red mixed in. At 0.45 the nearest sample is 0.25 away,
    // beyond the radius of 0.1, so both miss and the colour becomes black.
    for (const Row& row : {Row{{0.2f, 0.5f, 0.5f}, true, {1, 0, 0}}, Row{{0.7f, 0.5f, 0.5f}, true, {0, 0, 1}},
                           Row{{0.45f, 0.5f, 0.5f}, false, {0, 0, 0}}}) {
        QR_rgbColor E = {5, 5, 5};
        EXPECT_EQ(own->Lookup(nullptr, row.P, kCacheUp, kCacheUp, E, true, true, 0, -1), row.found)
            << row.P.x;
        EXPECT_FLOAT_EQ(E.r, row.E.r) << row.P.x;
        EXPECT_FLOAT_EQ(E.b, row.E.b) << row.P.x;
    }
    // Samples of another flag or level in the cache itself do not hide the base's.
    Add(*own, {0.2f, 0.5f, 0.5f}, {0, 1, 0}, 0.1f, false, 1);
    QR_rgbColor E;
    ASSERT_TRUE(own->Lookup(nullptr, {0.2f, 0.5f, 0.5f}, kCacheUp, kCacheUp, E, true, true, 0, -1));
    EXPECT_FLOAT_EQ(E.r, 1);
    EXPECT_FLOAT_EQ(E.g, 0);
}

TEST(QR_IrradianceCache, FullLookupsWeighTheTangentPlaneTheNormalsAndTheOccluder)
{
    // A sample of radius 0.1 at the centre; k decides how much a normal deviation costs.
    struct Row {
        const char* name;
        float k;
        QR_point3 offset;  // of the query point from the sample
        QR_point3 Ng;
        int prepass;
        bool found;
    };
    const float c45 = std::sqrt(0.5f);
    // The off-plane point is about 0.042 from the sample, well within its radius of 0.1, and is
    // still refused because 0.03 of that lies along the normal. The 45 degree tilt deviates by 1 -
    // 0.707 = 0.293 and passes with k 1, while a deviation of 0.125 fails with k 0. The two rows
    // at 0.09 differ only in prepass, which shows that a pre-pass ignores the occluder at 0.05.
    const Row rows[] = {
        {"in the plane", 0.5f, {0, 0, 0.05f}, kCacheUp, 0, true},
        {"off the tangent plane", 1, {0.03f, 0.03f, 0}, kCacheUp, 0, false},
        {"normal tilted, k 1", 1, {0, 0, 0}, {c45, c45, 0}, 0, true},
        {"normal deviating 0.125, k 0", 0, {0, 0, 0}, {0.484123f, 0.875f, 0}, 0, false},
        {"beyond the occluder", 1, {0.09f, 0, 0}, kCacheUp, 0, false},
        {"beyond the occluder in a pre-pass", 1, {0.09f, 0, 0}, kCacheUp, 1, true},
        {"before the occluder", 1, {0.04f, 0, 0}, kCacheUp, 0, true},
        {"facing away", 1, {0, 0, 0}, {0, -1, 0}, 0, false},
    };
    for (const Row& row : rows) {
        Cache c = Make(row.k);
        c->prepass = row.prepass;
        const QR_point3 P = {0.5f, 0.5f, 0.5f};
        // Dividing by k cancels the scaling in AddSample: 0.1 / 0.5 x 0.5 = 0.1. The floor of 0.01
        // avoids a division by zero in the row with k 0, whose radius falls to the minimum
        // instead; that row asks at the sample's exact position, so the radius does not matter
        // there.
        c->AddSample(P, kCacheUp, {1, 1, 1}, 0.1f / std::max(row.k, 0.01f), {0.05f, 0, 0}, kNoGradient,
                     nullptr, true, 0, false);
        QR_rgbColor E;
        const QR_point3 Q = {P.x + row.offset.x, P.y + row.offset.y, P.z + row.offset.z};
        // The first normal stays the sample's own in all rows and the tilted one goes in as the
        // second, so the normal rows test that second argument.
        EXPECT_EQ(c->Lookup(nullptr, Q, kCacheUp, row.Ng, E, false, true, 0, -1), row.found) << row.name;
    }
}

TEST(QR_IrradianceCache, SamplesGoToTheFirstLevelTheirRadiusExceedsAQuarterOf)
{
    TempFolder folder;
    // Only a loaded sample can exceed a quarter of the root's half-width (added ones stop at L / 8).
    const std::string file =
        WriteFile(folder, "big.irr", 1, {Record(0, 0.3f, {0.1f, 0.2f, 0.3f}, {1, 0, 0})});
    Cache c = Make(1);
    // With k 1 and header 1 the load factor is min(1.6, 1) = 1, so the radius stays 0.3. That
    // exceeds a quarter of the root's half-width of 1, so the sample remains in the root as a
    // single copy.
    c->Load(file.c_str());
    std::vector<Stored> stored = StoredCopies(*c);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].depth, 0);
    EXPECT_FLOAT_EQ(stored[0].sample->radius, 0.3f);
    // A tiny sample at the centre of the bounds touches all eight octants down to its level.
    Cache d = Make(1);
    Add(*d, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0.001f);
    stored = StoredCopies(*d);
    ASSERT_EQ(stored.size(), 8u);
    for (const Stored& s : stored) {
        // Half-widths halve with depth, so 0.001 first exceeds a quarter at depth 8: 0.25 / 256 =
        // 0.00098, while depth 7 gives 0.00195. The upper bound is the same rule for the parent, a
        // quarter of whose half-width is half of this one.
        EXPECT_GT(s.sample->radius, 0.25f * s.halfWidth);
        EXPECT_LE(s.sample->radius, 0.5f * s.halfWidth);
    }
    // At the deepest level the radius is raised to a quarter of the half-width.
    Cache e = Make(0);
    Add(*e, {0.3f, 0.3f, 0.3f}, {1, 1, 1}, 0);
    stored = StoredCopies(*e);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0].depth, 15);
    // Both k and the radius are 0, so the minimum of 2^-17 is what remains. The raised value goes
    // into the record as well, and so into a saved file.
    EXPECT_FLOAT_EQ(stored[0].sample->record.storedRadius, 0.25f * std::ldexp(1.0f, -15));
}

TEST(QR_IrradianceCache, NeighboursOfTheSameTagClampEachOther)
{
    Cache c = Make(0.5f);
    const QR_point3 A = {0.5f, 0.5f, 0.5f}, B = {0.52f, 0.5f, 0.5f};
    Add(*c, A, {1, 1, 1}, 0.02f);  // r = 0.01
    // A second sample 0.02 away in A's tangent plane: its radius is held to 0.02 k + 0.01 = 0.02.
    Add(*c, B, {1, 1, 1}, 0.1f, true, 0, true);  // asked 0.05
    float a = 0, b = 0, aStored = 0;
    // The last copy seen of each sample is the one kept. That is enough here, because the copies
    // of one sample agree when no later neighbour has lowered some of them.
    for (const Stored& s : StoredCopies(*c)) {
        if (s.sample->record.P.x == A.x) {
            a = s.sample->radius;
            aStored = s.sample->record.storedRadius;
        } else {
            b = s.sample->record.storedRadius;
        }
    }
    EXPECT_NEAR(b, 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(a, 0.01f);  // already below 0.02 k + 0.02
    EXPECT_FLOAT_EQ(aStored, 0.01f);
    // A small newcomer clamps the big one when neighbour clamping is asked, leaving what is saved.
    Cache d = Make(1);
    Add(*d, A, {1, 1, 1}, 0.1f);
    Add(*d, B, {1, 1, 1}, 0.005f, true, 0, true);
    // A lies in eight octants; the walk of B's sphere reaches the four on B's side.
    int clamped = 0;
    for (const Stored& s : StoredCopies(*d)) {
        if (s.sample->record.P.x == A.x) {
            const float r = s.sample->radius;
            // The limit for a reached copy is the distance times k plus the newcomer's radius:
            // 0.02 x 1 + 0.005 = 0.025. Copies in nodes the walk does not reach keep 0.1, so both
            // values are right.
            EXPECT_TRUE(r == 0.1f || std::fabs(r - 0.025f) < 1e-6f) << r;
            clamped += r < 0.1f ? 1 : 0;
            EXPECT_FLOAT_EQ(s.sample->record.storedRadius, 0.1f);
        }
    }
    // B's sphere spans x from 0.515 to 0.525, clear of the centre plane, but straddles it in y and
    // z. It therefore meets 2 x 2 octants of the eight.
    EXPECT_EQ(clamped, 4);
    // Other tags and points off the tangent plane do not clamp.
    Cache e = Make(1);
    Add(*e, A, {1, 1, 1}, 0.01f, true, 1);
    Add(*e, {0.5f, 0.52f, 0.5f}, {1, 1, 1}, 0.05f);
    Add(*e, B, {1, 1, 1}, 0.1f);
    for (const Stored& s : StoredCopies(*e)) {
        if (s.sample->record.P.x == B.x) {
            // By the rule above the level 1 sample would limit B to 0.02 + 0.01 = 0.03, and the
            // raised one to about 0.028 + 0.05 = 0.078. An unchanged 0.1 shows that neither was
            // applied.
            EXPECT_FLOAT_EQ(s.sample->record.storedRadius, 0.1f);
        }
    }
}

TEST(QR_IrradianceCache, SavedFilesHoldTheCameraLevelSamplesAndLoadScaledBack)
{
    TempFolder folder;
    Cache c = Make(0.5f);
    const std::string empty = folder / "empty.irr";
    c->Save(empty.c_str());
    EXPECT_EQ(TempFolder::Read(empty).size(), 4u);
    const QR_point3 rotational[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const QR_point3 translational[3] = {{0.5f, 1, 1.5f}, {2, 2.5f, 3}, {-1, -2, -3}};
    c->AddSample({0.2f, 0.3f, 0.4f}, kCacheUp, {0.1f, 0.2f, 0.3f}, 0.05f, {0, 0.2f, 0}, rotational,
                 translational, true, 0, false);
    c->AddSample({0.7f, 0.3f, 0.4f}, kCacheUp, {1, 2, 3}, 0.08f, {0, 0, 0}, rotational, nullptr, false, 0,
                 false);
    // Level 1 samples under both flags, neither of which may reach the file.
    Add(*c, {0.6f, 0.6f, 0.6f}, {9, 9, 9}, 0.1f, true, 1);
    Add(*c, {0.6f, 0.6f, 0.6f}, {9, 9, 9}, 0.1f, false, 1);
    const std::string file = folder / "cache.irr";
    c->Save(file.c_str());
    std::vector<const QR_IrradianceSample*> expected;
    for (const Stored& s : StoredCopies(*c)) {
        if ((s.sample->record.tag & 255) == 0) {
            expected.push_back(s.sample);
        }
    }
    // Each stored copy is written as a record of its own, so the size follows the copies and not
    // the three or four calls that added them. A record is 32 values of four bytes: tag, radius
    // and ten triples.
    EXPECT_EQ(TempFolder::Read(file).size(), 4 + 128 * expected.size());
    const qrtest::CacheDump dump = qrtest::DumpCacheFile("irradiance", file);
    // Skipping here also leaves out the reload checks further down.
    if (!dump.ran) {
        GTEST_SKIP() << "the outside reader did not run: " << dump.text;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(dump.header), 0.5f);
    ASSERT_EQ(dump.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const QR_IrradianceRecord& r = expected[i]->record;
        std::vector<double> mine = {static_cast<double>(r.tag), r.storedRadius};
        for (const QR_point3& v : {r.P, r.N}) {
            mine.insert(mine.end(), {v.x, v.y, v.z});
        }
        mine.insert(mine.end(), {r.E.r, r.E.g, r.E.b});
        // Flattens the seven vectors at the end of a record in file order: three rotational, three
        // translational, then the last one.
        for (int g = 0; g < 7; ++g) {
            const QR_point3 v = g < 3 ? r.rotational[g] : g < 6 ? r.translational[g - 3] : r.V;
            mine.insert(mine.end(), {v.x, v.y, v.z});
        }
        ASSERT_EQ(dump.records[i].size(), mine.size()) << i;
        for (size_t f = 0; f < mine.size(); ++f) {
            EXPECT_FLOAT_EQ(static_cast<float>(dump.records[i][f]), static_cast<float>(mine[f]))
                << i << " " << f;
        }
    }
    // Loaded into a cache of the same k: f = min(1.6 k / s, 1 / s) = 1.6.
    Cache d = Make(0.5f);
    d->Load(file.c_str());
    QR_rgbColor E;
    EXPECT_TRUE(d->Lookup(nullptr, {0.2f, 0.3f, 0.4f}, kCacheUp, kCacheUp, E, true, true, 0, -1));
    EXPECT_TRUE(d->Lookup(nullptr, {0.7f, 0.3f, 0.4f}, kCacheUp, kCacheUp, E, true, false, 0, -1));
    EXPECT_FALSE(d->Lookup(nullptr, {0.6f, 0.6f, 0.6f}, kCacheUp, kCacheUp, E, true, true, 1, -1));
    // Guards the checks in the loop, which would otherwise pass unnoticed if no loaded sample had
    // this tag.
    bool seen = false;
    for (const Stored& s : StoredCopies(*d)) {
        if (s.sample->record.tag == (1 << 27)) {
            seen = true;
            EXPECT_FLOAT_EQ(s.sample->record.storedRadius, 0.025f * 1.6f);
            // Loading multiplies the radius by f and divides the translational gradient by it,
            // since that gradient is per unit of length. The rotational gradient is not scaled.
            EXPECT_FLOAT_EQ(s.sample->record.translational[1].y, 2.5f / 1.6f);
            EXPECT_FLOAT_EQ(s.sample->record.rotational[2].z, 9);
        }
    }
    EXPECT_TRUE(seen);
}

TEST(QR_IrradianceCache, BadFilesLeaveTheCacheAsItWas)
{
    TempFolder folder;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QR_IrradianceRecord good = Record(0, 0.05f, {0.5f, 0.5f, 0.5f}, {1, 1, 1});
    QR_IrradianceRecord infinite = good;
    infinite.E.g = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float header;
        std::vector<QR_IrradianceRecord> records;
        size_t copies;  // of the good record, which lies around the centre
    };
    // A bad header rejects the whole file, but a non-finite field drops just its own record: the
    // good one after it still arrives with its eight copies.
    const Row rows[] = {{"header 0", 0, {good}, 0},
                        {"negative header", -1, {good}, 0},
                        {"header not a number", nan, {good}, 0},
                        {"a field not finite", 1, {infinite, good}, 8}};
    for (const Row& row : rows) {
        const std::string file = WriteFile(folder, "bad.irr", row.header, row.records);
        Cache c = Make(1);
        c->Load(file.c_str());
        size_t count = 0;
        for (const Stored& s : StoredCopies(*c)) {
            // The infinite record has the same position as the good one, so accepting it would
            // show as a count above 8.
            count += s.sample->record.P.x == 0.5f ? 1 : 0;
        }
        EXPECT_EQ(count, row.copies) << row.name;
    }
    // A trailing partial record is ignored; a missing file does nothing.
    std::string bytes = TempFolder::Read(WriteFile(folder, "cut.irr", 1, {good}));
    // Appends the first 100 of the record's 128 bytes, skipping the header at offset 0.
    const std::string cut = folder.Write("cut.irr", bytes + bytes.substr(4, 100));
    Cache c = Make(1);
    c->Load(cut.c_str());
    c->Load((folder / "missing.irr").c_str());
    EXPECT_EQ(StoredCopies(*c).size(), 8u);  // the good record's eight copies around the centre
}

TEST(QR_IrradianceCacheThreads, EightThreadsAddingAndLookingUpFindEverySampleAfterwards)
{
    Cache c = Make(1);
    constexpr int kThreads = 8, kEach = 400;
    // Sized before the threads start, and each thread appends only to its own entry, so the list
    // needs no lock. It is read after the joins.
    std::vector<std::vector<QR_point3>> points(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&c, &points, t] {
            // A fixed seed per thread repeats the same points in each run, though not the same
            // interleaving.
            std::mt19937 random(static_cast<unsigned>(t + 1));
            std::uniform_real_distribution<float> in(0, 1);
            for (int i = 0; i < kEach; ++i) {
                const QR_point3 P = {in(random), in(random), in(random)};
                QR_rgbColor E;
                // The result is ignored; the call is there to read the tree while other threads
                // change it.
                c->Lookup(nullptr, P, kCacheUp, kCacheUp, E, true, true, t % 2, -1);
                // Odd and even threads use different levels, so four threads share each tag and
                // clamp one another's samples, while the others must stay invisible to them.
                Add(*c, P, {1, 1, 1}, 0.002f + 0.05f * in(random), true, t % 2, true);
                points[static_cast<size_t>(t)].push_back(P);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (const QR_point3& P : points[static_cast<size_t>(t)]) {
            QR_rgbColor E;
            // Clamping shrinks radii but must never lose a sample at its own position. All samples
            // are white with zero gradients, so any weighted mix of them is still 1.
            ASSERT_TRUE(c->Lookup(nullptr, P, kCacheUp, kCacheUp, E, true, true, t % 2, -1)) << t;
            EXPECT_FLOAT_EQ(E.r, 1);
        }
    }
}

TEST(QR_IrradianceCache, ASaveThatCannotBeWrittenLeavesTheOldFile)
{
    TempFolder folder;
    const std::string file =
        WriteFile(folder, "old.irr", 1, {Record(0, 0.05f, {0.5f, 0.5f, 0.5f}, {1, 1, 1})});
    const std::string before = TempFolder::Read(file);
    // A folder in the way of the new file: the save fails and the old cache file stays whole.
    const std::string blocked = folder.Mkdir("blocked.irr");
    Cache c = Make(1);
    Add(*c, {0.2f, 0.2f, 0.2f}, {1, 1, 1}, 0.1f);
    c->Save(blocked.c_str());
    c->Save((folder / "missing/folder/cache.irr").c_str());
    EXPECT_EQ(TempFolder::Read(file), before);
    // A successful save replaces the file and leaves nothing else in the folder.
    c->Save(file.c_str());
    // All samples in this cache are at level 0, so no copy is left out of the file.
    EXPECT_EQ(TempFolder::Read(file).size(), 4 + 128 * StoredCopies(*c).size());
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        // The blocking folder is not a regular file and is not counted; a leftover temporary file
        // would make this 2.
        entries += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(entries, 1u);
}
