/*
 * Gathers the edge-scanner members from their separate units into one sorted array and picks the
 * scan procedure for a scanner's state. Family functions join the units' rows on first use; Gather
 * copies the families and the Gouraud rows into gMembers and sorts them by pixel class, scanner
 * class and mask. PB_SelectEdgeScanner turns depth, draw flags and opacity into such a key, and
 * PB_FindEdgeScanner looks it up by binary search, so both must build masks from the same bits. A
 * state with no member gets LocalScanTwoEdgesNULL instead of a null pointer.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"

#include "PlatformBasics/PB_3d/PB_EdgeScanUnits.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <initializer_list>
#include <mutex>
#include <tuple>

// The sort in Gather and the search in PB_FindEdgeScanner both rely on this order; the mask is
// compared last, so the members of one pixel and scanner class lie together.
bool operator<(const SPB_EdgeScanKey& a, const SPB_EdgeScanKey& b)
{
    return std::tie(a.pixelClass, a.scannerClass, a.mask) < std::tie(b.pixelClass, b.scannerClass, b.mask);
}

bool operator==(const SPB_EdgeScanKey& a, const SPB_EdgeScanKey& b)
{
    return a.pixelClass == b.pixelClass && a.scannerClass == b.scannerClass && a.mask == b.mask;
}

// Each row names only the 32-bit pixel class; PB_ExpandEdgeScanRows derives the 16-bit twin. The
// second number is how many cores are read, so it must change with the list, and the cores must
// agree with the core arrays in PB_EdgeScanMembers.h.
const SPB_EdgeScanRowSpec gPB_EdgeScanRows[kPB_EdgeScanRowCount] = {
    {kPB_Pixel32Texel32Env32, kPB_ScannerGouraud, 1, {0x3}},
    {kPB_Pixel32Texel32Env32, kPB_ScannerTextureRGB, 2, {0x16D01, 0x1ED01}},
    {kPB_Pixel32Texel32Env32Bilerp, kPB_ScannerTextureRGB, 2, {0x16D01, 0x1ED01}},
    {kPB_Pixel32Texel32Env32ClampBilerp, kPB_ScannerTextureRGB, 2, {0x16D01, 0x1ED01}},
    {kPB_Pixel32Texel32Env32BilerpA, kPB_ScannerTextureRGB, 2, {0x216D21, 0x21ED21}},
    {kPB_Pixel32Texel32Env32,
     kPB_ScannerTexture,
     15,
     {0x11D00, 0x19D00, 0x211D20, 0x219D20, 0x414001, 0x414D01, 0x41CD01, 0x434D01, 0x43CD01, 0x614021,
      0x614D21, 0x61CD21, 0x1414021, 0x1414D21, 0x141CD21}},
    {kPB_Pixel32Texel32Env32Bilerp,
     kPB_ScannerTexture,
     7,
     {0x11D00, 0x19D00, 0x414001, 0x414D01, 0x41CD01, 0x474D01, 0x47CD01}},
    {kPB_Pixel32Texel32Env32BilerpA,
     kPB_ScannerTexture,
     8,
     {0x211D20, 0x219D20, 0x614021, 0x614D21, 0x61CD21, 0x1414021, 0x1414D21, 0x141CD21}},
    {kPB_Pixel32Texel32Env32ClampBilerp, kPB_ScannerTexture, 2, {0x11D00, 0x19D00}},
    {kPB_Pixel32Texel8Env32, kPB_ScannerTexture, 2, {0x191F20, 0x199F20}},
};

// Lists the keys the table above stands for, in row order and not sorted. A core without 0x20
// gives 12 masks and one with it gives 8, so the row of 15 cores gives 7 * 12 + 8 * 8 + 2 = 150
// keys per pixel class, 300 with the twin.
std::vector<SPB_EdgeScanKey> PB_ExpandEdgeScanRows()
{
    static constexpr uint32_t kDepthBits[4] = {0x0, 0x4, 0x8, 0xC};
    std::vector<SPB_EdgeScanKey> keys;
    for (const SPB_EdgeScanRowSpec& row : gPB_EdgeScanRows)
        for (uint8_t twin = 0; twin < 2; ++twin) {
            // Relies on the 16-bit class having the id right after its 32-bit class, as
            // TMemberClass and PB_SelectEdgeScanner also do.
            const uint8_t pixelClass = static_cast<uint8_t>(row.pixelClass + twin);
            for (uint8_t c = 0; c < row.coreCount; ++c) {
                const uint32_t core = row.cores[c];
                for (uint32_t blend : {0x0u, 0x20u, 0x40u}) {
                    // The core already holds the blend bit, so or-ing 0x20 in again would only
                    // repeat the keys made with no blend.
                    if (blend == 0x20 && (core & 0x20))
                        continue;
                    for (uint32_t depth : kDepthBits)
                        keys.push_back({pixelClass, row.scannerClass,
                                        core | blend | depth | (twin ? uint32_t(kPB_ES_Dest16) : 0u)});
                }
            }
            // The depth-only keys carry no kPB_ES_Dest16 even for the twin; the pixel class alone
            // tells the two apart.
            keys.push_back({pixelClass, row.scannerClass, 0x4});
            keys.push_back({pixelClass, row.scannerClass, 0xC});
        }
    return keys;
}

namespace {

typedef std::initializer_list<const SPB_MemberRows*> UnitList;

// Copies the rows, so the result doesn't depend on the list, which lives only for the duration of
// the call. The order of the units has no effect on the lookup, as Gather sorts everything
// afterwards.
std::vector<SPB_EdgeScannerRow> Collect(UnitList units)
{
    std::vector<SPB_EdgeScannerRow> rows;
    for (const SPB_MemberRows* unit : units)
        rows.insert(rows.end(), unit->begin(), unit->end());
    return rows;
}

}  // namespace

const std::vector<SPB_EdgeScannerRow>& PB_TextureMembers()
{
    // A local static is built once, on the first call, even with several threads, so the returned
    // reference stays valid for later callers.
    static const std::vector<SPB_EdgeScannerRow> rows = Collect(
        {&gPB_TextureRGBMembers32, &gPB_TextureRGBDepthTestMembers32, &gPB_TextureUnlitMembers32,
         &gPB_TextureUnlitDepthTestMembers32, &gPB_TextureUnlitPerspectiveMembers32,
         &gPB_TextureUnlitPerspectiveDepthTestMembers32, &gPB_TextureAlphaMembers32,
         &gPB_TextureAlphaDepthTestMembers32, &gPB_TextureRGBMembers16, &gPB_TextureRGBDepthTestMembers16,
         &gPB_TextureUnlitMembers16, &gPB_TextureUnlitDepthTestMembers16,
         &gPB_TextureUnlitPerspectiveMembers16, &gPB_TextureUnlitPerspectiveDepthTestMembers16,
         &gPB_TextureAlphaMembers16, &gPB_TextureAlphaDepthTestMembers16});
    return rows;
}

const std::vector<SPB_EdgeScannerRow>& PB_EnvMembers32()
{
    static const std::vector<SPB_EdgeScannerRow> rows =
        Collect({&gPB_EnvMembers32, &gPB_EnvDepthTestMembers32, &gPB_EnvPerspectiveMembers32,
                 &gPB_EnvPerspectiveDepthTestMembers32, &gPB_EnvBumpMembers32, &gPB_EnvBumpDepthTestMembers32,
                 &gPB_EnvBumpPerspectiveMembers32, &gPB_EnvBumpPerspectiveDepthTestMembers32,
                 &gPB_EnvTexelAlphaMembers32, &gPB_EnvTexelAlphaDepthTestMembers32, &gPB_EnvMapAlphaMembers32,
                 &gPB_EnvMapAlphaDepthTestMembers32});
    return rows;
}

const std::vector<SPB_EdgeScannerRow>& PB_EnvMembers16()
{
    static const std::vector<SPB_EdgeScannerRow> rows =
        Collect({&gPB_EnvMembers16, &gPB_EnvDepthTestMembers16, &gPB_EnvPerspectiveMembers16,
                 &gPB_EnvPerspectiveDepthTestMembers16, &gPB_EnvBumpMembers16, &gPB_EnvBumpDepthTestMembers16,
                 &gPB_EnvBumpPerspectiveMembers16, &gPB_EnvBumpPerspectiveDepthTestMembers16,
                 &gPB_EnvTexelAlphaMembers16, &gPB_EnvTexelAlphaDepthTestMembers16, &gPB_EnvMapAlphaMembers16,
                 &gPB_EnvMapAlphaDepthTestMembers16});
    return rows;
}

const std::vector<SPB_EdgeScannerRow>& PB_BilerpMembers32()
{
    static const std::vector<SPB_EdgeScannerRow> rows =
        Collect({&gPB_BilerpRGBMembers32, &gPB_BilerpRGBDepthTestMembers32, &gPB_BilerpUnlitMembers32,
                 &gPB_BilerpUnlitDepthTestMembers32, &gPB_BilerpUnlitPerspectiveMembers32,
                 &gPB_BilerpUnlitPerspectiveDepthTestMembers32, &gPB_BilerpEnvMembers32,
                 &gPB_BilerpEnvDepthTestMembers32, &gPB_BilerpEnvPerspectiveMembers32,
                 &gPB_BilerpEnvPerspectiveDepthTestMembers32, &gPB_BilerpBumpMembers32,
                 &gPB_BilerpBumpDepthTestMembers32, &gPB_BilerpBumpPerspectiveMembers32,
                 &gPB_BilerpBumpPerspectiveDepthTestMembers32});
    return rows;
}

const std::vector<SPB_EdgeScannerRow>& PB_BilerpMembers16()
{
    // These mirror the units of PB_BilerpMembers32. A unit listed for one depth only would leave
    // the other depth's states to the null scanner.
    static const std::vector<SPB_EdgeScannerRow> rows =
        Collect({&gPB_BilerpRGBMembers16, &gPB_BilerpRGBDepthTestMembers16, &gPB_BilerpUnlitMembers16,
                 &gPB_BilerpUnlitDepthTestMembers16, &gPB_BilerpUnlitPerspectiveMembers16,
                 &gPB_BilerpUnlitPerspectiveDepthTestMembers16, &gPB_BilerpEnvMembers16,
                 &gPB_BilerpEnvDepthTestMembers16, &gPB_BilerpEnvPerspectiveMembers16,
                 &gPB_BilerpEnvPerspectiveDepthTestMembers16, &gPB_BilerpBumpMembers16,
                 &gPB_BilerpBumpDepthTestMembers16, &gPB_BilerpBumpPerspectiveMembers16,
                 &gPB_BilerpBumpPerspectiveDepthTestMembers16});
    return rows;
}

const std::vector<SPB_EdgeScannerRow>& PB_ClampBilerpMembers()
{
    static const std::vector<SPB_EdgeScannerRow> rows = Collect(
        {&gPB_ClampBilerpRGBMembers32, &gPB_ClampBilerpRGBDepthTestMembers32, &gPB_ClampBilerpUnlitMembers32,
         &gPB_ClampBilerpUnlitDepthTestMembers32, &gPB_ClampBilerpUnlitPerspectiveMembers32,
         &gPB_ClampBilerpUnlitPerspectiveDepthTestMembers32, &gPB_ClampBilerpRGBMembers16,
         &gPB_ClampBilerpRGBDepthTestMembers16, &gPB_ClampBilerpUnlitMembers16,
         &gPB_ClampBilerpUnlitDepthTestMembers16, &gPB_ClampBilerpUnlitPerspectiveMembers16,
         &gPB_ClampBilerpUnlitPerspectiveDepthTestMembers16});
    return rows;
}

const std::vector<SPB_EdgeScannerRow>& PB_BilerpAMembers()
{
    // The environment and map groups of this class are declared without depth-only rows, because
    // two rows with one key would leave it open which of them the search returns.
    static const std::vector<SPB_EdgeScannerRow> rows = Collect(
        {&gPB_BilerpAMembers32, &gPB_BilerpADepthTestMembers32, &gPB_BilerpAEnvMembers32,
         &gPB_BilerpAEnvDepthTestMembers32, &gPB_BilerpAMapMembers32, &gPB_BilerpAMapDepthTestMembers32,
         &gPB_BilerpAMembers16, &gPB_BilerpADepthTestMembers16, &gPB_BilerpAEnvMembers16,
         &gPB_BilerpAEnvDepthTestMembers16, &gPB_BilerpAMapMembers16, &gPB_BilerpAMapDepthTestMembers16});
    return rows;
}

namespace {

// Written only by Gather under the once flag and read-only afterwards, so lookups need no lock.
std::array<SPB_EdgeScannerRow, kPB_EdgeScanMemberCount> gMembers;
std::once_flag gMembersBuilt;

void Gather()
{
    size_t n = 0;
    // The bound on n keeps the copy inside the fixed array whatever the families' sizes; a change
    // in the number of members has to go with a change of kPB_EdgeScanMemberCount.
    auto add = [&n](const SPB_EdgeScannerRow* rows, size_t count) {
        for (size_t i = 0; i < count && n < gMembers.size(); ++i)
            gMembers[n++] = rows[i];
    };
    add(gPB_GouraudMembers, 28);
    for (const std::vector<SPB_EdgeScannerRow>* family :
         {&PB_TextureMembers(), &PB_EnvMembers32(), &PB_EnvMembers16(), &PB_BilerpMembers32(),
          &PB_BilerpMembers16(), &PB_ClampBilerpMembers(), &PB_BilerpAMembers()})
        add(family->data(), family->size());
    assert(n == gMembers.size());
    std::sort(gMembers.begin(), gMembers.end(), [](const SPB_EdgeScannerRow& a, const SPB_EdgeScannerRow& b) {
        return SPB_EdgeScanKey{a.pixelClass, a.scannerClass, a.mask} <
               SPB_EdgeScanKey{b.pixelClass, b.scannerClass, b.mask};
    });
}

}  // namespace

const SPB_EdgeScannerRow* PB_EdgeScanMembers()
{
    // Threads that arrive during the first build wait here until the rows are sorted.
    std::call_once(gMembersBuilt, Gather);
    return gMembers.data();
}

PB_ScanProc PB_FindEdgeScanner(const SPB_EdgeScanKey& key)
{
    const SPB_EdgeScannerRow* rows = PB_EdgeScanMembers();
    const SPB_EdgeScannerRow* end = rows + kPB_EdgeScanMemberCount;
    // Finds the first row not below the key; that may be the end or a row with a larger key, hence
    // the equality test that follows.
    const SPB_EdgeScannerRow* at =
        std::lower_bound(rows, end, key, [](const SPB_EdgeScannerRow& r, const SPB_EdgeScanKey& k) {
            return SPB_EdgeScanKey{r.pixelClass, r.scannerClass, r.mask} < k;
        });
    const bool found = at != end && SPB_EdgeScanKey{at->pixelClass, at->scannerClass, at->mask} == key;
    // A state without a member (texel alpha on an unfiltered environment map) draws nothing, in
    // every build: a debug build must not stop where a release build goes on.
    return found ? at->proc : LocalScanTwoEdgesNULL;
}

// The caller passes the 32-bit pixel class and a core without depth, door or destination bits;
// these are added here. For core 0x11D00 at depth 32 with a depth buffer, flags 0xE and opacity
// 128, z is 0xC and blend 0x20, giving mask 0x11D2C.
PB_ScanProc PB_SelectEdgeScanner(const CPB_Scanner& s, uint8_t pixelClass32, uint8_t scannerClass,
                                 uint32_t core, bool alwaysBlend)
{
    const int32_t depth = s.mBucket.depth;
    if (depth != 16 && depth != 32)
        return LocalScanTwoEdgesNULL;
    uint32_t flags = s.mDrawFlags;
    // With no depth buffer both depth flags are dropped: flags 0xE become 2 and still draw colour,
    // while a depth-only 8 becomes 0 and draws nothing.
    if (!s.mZBuffer)
        flags &= ~0xCu;
    // Flag 0x10 only chooses between door and blend, so it is left out of the choice of member
    // kind. Any other unexpected bit stays in and leads to the null scanner.
    const uint32_t key = flags & ~0x10u;
    // Opacity 255 still counts as translucent; only 256 and above is opaque.
    const bool translucent = s.mOpacity <= 255, dither = (flags & 0x10) != 0;
    const uint8_t pixelClass = static_cast<uint8_t>(pixelClass32 + (depth == 16 ? 1 : 0));
    uint32_t mask;
    // The four values are colour (0x2) with each combination of the two depth flags.
    if (key == 2 || key == 6 || key == 10 || key == 14) {
        // Draw flag 0x4 (depth test) is mask bit 0x8, draw flag 0x8 (depth write) mask bit 0x4.
        const uint32_t z = ((flags & 0x4) ? 0x8u : 0u) | ((flags & 0x8) ? 0x4u : 0u);
        // Opaque drawing ignores the dither flag. When translucent, the screen door wins over
        // blending, even for cores that always blend; without it, alwaysBlend adds nothing, as
        // such a core brings its own 0x20.
        const uint32_t blend = !translucent ? 0u : dither ? 0x40u : alwaysBlend ? 0u : 0x20u;
        mask = core | z | blend | (depth == 16 ? kPB_ES_Dest16 : 0u);
    } else if (key == 8) {
        // Depth-only masks leave out the core and the destination bits, matching how those members
        // are registered.
        mask = 0x4;
    } else if (key == 12) {
        mask = 0xC;
    } else {
        // Reached for flags such as 0 or a depth test alone (4), which write neither colour nor
        // depth.
        return LocalScanTwoEdgesNULL;
    }
    return PB_FindEdgeScanner(SPB_EdgeScanKey{pixelClass, scannerClass, mask});
}
