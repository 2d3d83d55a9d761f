/*
 * Checks which scan procedures UpdateScanner stores for the four scanner kinds. A State describes
 * the inputs, Rig::Apply writes them into one of the Rig's scanners, UpdateScanner makes the
 * choice, and the stored pointers are compared with table members looked up by pixel class,
 * scanner class and mask. The first test uses hand-picked states, the second sweeps a large grid
 * and compares the set of expected keys with the whole table, and the third checks the environment
 * scanner against a second, separately written rule. The scanners live on from one state to the
 * next, so Apply has to come before each UpdateScanner, and slots that an update does not write
 * keep their earlier value.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

// kGouraud is the one kind handled without the affine and perspective slots, so code that casts to
// CPB_ScannerTextureRGB tests for it first. Failure messages print the kind as its number, 0 to 3
// in this order.
enum EKind { kGouraud, kRGB, kTexture, kEnv };

// A member by key, or the empty procedure for mask 0.
PB_ScanProc M(uint8_t pixelClass, uint8_t scannerClass, uint32_t mask)
{
    // Mask 0 skips the lookup, so the two class arguments do not matter then; EnvKey relies on
    // this when it returns {0, 0}.
    return mask ? PB_FindEdgeScanner(SPB_EdgeScanKey{pixelClass, scannerClass, mask}) : LocalScanTwoEdgesNULL;
}

// Update hook whose nonzero result makes UpdateScanner return 1 and leave the procedure slots as
// they were.
int32_t HookOne(CPB_Scanner*)
{
    return 1;
}

// Marker with the signature of a scan procedure, used for its address alone. The tests put it in
// the slots before an update; a slot that still holds it afterwards was not written.
int PB_NoSpan(CPB_Scanner*, unsigned, unsigned, int, int end)
{
    return end;
}

// Inputs of one selection. The defaults give a plain opaque draw: on the Gouraud scanner they
// select mask 0x3. Cases start again from State() so that a field set for one case does not leak
// into the next.
struct State {
    // Opacity counts as translucent up to 255, so 256 is the lowest opaque value.
    uint32_t flags = 0x2, opacity = 256;
    int dest = 32, texel = 32;  // texel 0: no texture
    bool depthBuffer = true, filtering = false, clamping = false, alpha = false, lightMap = false,
         bump = false, perspective = false, hook = false;
};

// A scanner of the kind in `state`; buffers live in the fixture.
struct Rig {
    // Supplies a non-null address for mZBuffer. The tests call no scan procedure, so the size need
    // not match any span.
    int32_t depth[4] = {};
    CPB_PixelBucket texture{}, bump{};
    // Once applied, a scanner holds pointers to this Rig's depth, texture and bump members, so a
    // Rig has to outlive its use and a copy would still point into the original.
    CPB_ScannerGouraud gouraud;
    CPB_ScannerTextureRGB rgb;
    CPB_ScannerTexture tex;
    CPB_ScannerEnv env;

    // Writes every State field that the kind can hold, but leaves the procedure slots alone. The
    // result refers to the Rig's own scanner, so two calls with the same kind return the same
    // object and a reference kept from the first sees the second's changes.
    CPB_ScannerGouraud& Apply(EKind kind, const State& st)
    {
        // Each branch is an lvalue of the base type, so the reference binds to the Rig's member
        // and not to a temporary copy.
        CPB_ScannerGouraud& s = kind == kGouraud   ? gouraud
                                : kind == kRGB     ? static_cast<CPB_ScannerGouraud&>(rgb)
                                : kind == kTexture ? static_cast<CPB_ScannerGouraud&>(tex)
                                                   : static_cast<CPB_ScannerGouraud&>(env);
        s.mBucket.depth = st.dest;
        s.mZBuffer = st.depthBuffer ? depth : nullptr;
        s.mDrawFlags = st.flags;
        s.mOpacity = st.opacity;
        // The four scanners share this one bucket, so applying a state to one kind also changes
        // the texel depth seen through another's mTexture. Run UpdateScanner before the next
        // Apply.
        texture.depth = st.texel;
        s.mTexture = st.texel ? &texture : nullptr;
        bump.depth = 8;
        // The bump bucket keeps depth 8 throughout; attaching or detaching it is done through this
        // pointer alone.
        s.mTexture2 = st.bump ? &bump : nullptr;
        s.mTextureFiltering = st.filtering;
        s.mTextureClamping = st.clamping;
        s.mLightMapMode = st.lightMap;
        s.mPerspectiveCorrect = st.perspective;
        s.mUpdateHook = st.hook ? HookOne : nullptr;
        // The plain Gouraud scanner is not a CPB_ScannerTextureRGB, so the cast would be undefined
        // behaviour for it; `alpha` is simply ignored for that kind.
        if (kind != kGouraud)
            static_cast<CPB_ScannerTextureRGB&>(s).mTextureAlpha = st.alpha;
        return s;
    }
};

// The cast is unchecked: pass a scanner of kind kRGB, kTexture or kEnv, not kGouraud. The same
// holds for Perspective.
PB_ScanProc Affine(CPB_ScannerGouraud& s)
{
    return static_cast<CPB_ScannerTextureRGB&>(s).mAffineProc;
}

PB_ScanProc Perspective(CPB_ScannerGouraud& s)
{
    return static_cast<CPB_ScannerTextureRGB&>(s).mPerspectiveProc;
}

}  // namespace

TEST(PB_EdgeScanSelect, SelectionCases)
{
    Rig rig;
    // Applies and selects in one step without clearing the slots first, which the texture-removal
    // case below depends on.
    auto select = [&rig](EKind kind, const State& st) -> CPB_ScannerGouraud& {
        CPB_ScannerGouraud& s = rig.Apply(kind, st);
        s.UpdateScanner();
        return s;
    };
    State st;
    st.dest = 8;
    EXPECT_EQ(select(kGouraud, st).mScanProc, LocalScanTwoEdgesNULL) << "8-bit destination";
    st = State();
    // Without a depth buffer the flag bits 0x4 and 0x8 are dropped, so 0xE acts as 0x2 and gives
    // mask 0x3.
    st.flags = 0xE, st.depthBuffer = false;
    EXPECT_EQ(select(kGouraud, st).mScanProc, M(kPB_Pixel32Texel32Env32, kPB_ScannerGouraud, 0x3));
    for (int dest : {32, 16}) {
        const uint8_t pc = dest == 16 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32;
        st = State(), st.dest = dest;
        // Bit 0x4 alone, with neither 0x2 nor 0x8, selects nothing to draw.
        st.flags = 0x4;
        EXPECT_EQ(select(kGouraud, st).mScanProc, LocalScanTwoEdgesNULL);
        st.flags = 0x8;
        // The two depth bits trade places between flags and mask: flag 0x8 becomes mask 0x4, and
        // flag 0x4 becomes mask 0x8. These depth-only masks are the same for both destinations;
        // the pixel class alone tells 16 from 32 bits.
        EXPECT_EQ(select(kGouraud, st).mScanProc, M(pc, kPB_ScannerGouraud, 0x4));
        st.flags = 0xC;
        EXPECT_EQ(select(kGouraud, st).mScanProc, M(pc, kPB_ScannerGouraud, 0xC));
    }
    // Each value has a bit outside 0x1E: 0x1 in 0xF, 0x20 in the other two. One such bit is enough
    // for the empty procedure, even with 0x2 set.
    for (uint32_t flags : {0xFu, 0x2Eu, 0x22u}) {
        st = State(), st.flags = flags;
        EXPECT_EQ(select(kGouraud, st).mScanProc, LocalScanTwoEdgesNULL) << flags;
    }
    // From core 0x3, opacity 255 adds 0x20, or 0x40 when flag 0x10 asks for dither, giving 0x23
    // and 0x43. At 256 the dither flag has no effect and the mask stays 0x3.
    const struct {
        uint32_t opacity, flags, mask;
    } blends[] = {{255, 0x2, 0x23}, {255, 0x12, 0x43}, {256, 0x2, 0x3}, {256, 0x12, 0x3}};
    for (const auto& b : blends) {
        st = State(), st.opacity = b.opacity, st.flags = b.flags;
        EXPECT_EQ(select(kGouraud, st).mScanProc, M(kPB_Pixel32Texel32Env32, kPB_ScannerGouraud, b.mask))
            << b.mask;
    }
    // Texel alpha: the core's 0x20 at full opacity with dither, 0x20 and 0x40 translucent with dither.
    st = State(), st.alpha = true, st.flags = 0x12;
    EXPECT_EQ(select(kTexture, st).mScanProc, M(kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x211D20));
    st.opacity = 255;
    EXPECT_EQ(select(kTexture, st).mScanProc, M(kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x211D60));
    // Filtering, clamping and alpha all on.
    st = State(), st.filtering = st.clamping = st.alpha = true;
    // The two texture kinds rank the options differently: with filtering on, kRGB lets clamping
    // win over alpha, while kTexture lets alpha win over clamping. Both orders are pinned here by
    // switching everything on.
    EXPECT_EQ(select(kRGB, st).mScanProc,
              M(kPB_Pixel32Texel32Env32ClampBilerp, kPB_ScannerTextureRGB, 0x16D01));
    EXPECT_EQ(select(kTexture, st).mScanProc,
              M(kPB_Pixel32Texel32Env32BilerpA, kPB_ScannerTexture, 0x211D20));
    // 8-bit textures.
    st = State(), st.texel = 8, st.perspective = true;
    // Perspective is on, so the scan slot takes the perspective core 0x199F20 and not the affine
    // 0x191F20. The RGB scanner has no member for 8-bit texels and falls back to the empty
    // procedure.
    EXPECT_EQ(select(kTexture, st).mScanProc, M(kPB_Pixel32Texel8Env32, kPB_ScannerTexture, 0x199F20));
    EXPECT_EQ(select(kRGB, st).mScanProc, LocalScanTwoEdgesNULL);
    // Environment with a bump texture and filtering.
    st = State(), st.bump = true, st.filtering = true;
    CPB_ScannerGouraud& e = select(kEnv, st);
    // With a bump texture, filtering changes the affine and perspective slots but not the scan
    // slot, which stays in the unfiltered class.
    EXPECT_EQ(e.mScanProc, M(kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x414001));
    EXPECT_EQ(Affine(e), M(kPB_Pixel32Texel32Env32Bilerp, kPB_ScannerTexture, 0x474D01));
    EXPECT_EQ(Perspective(e), M(kPB_Pixel32Texel32Env32Bilerp, kPB_ScannerTexture, 0x47CD01));
    // Texture removed: the flat procedure; the texture members stay.
    st = State();
    CPB_ScannerGouraud& t = select(kTexture, st);
    // Saved by value, because `t` refers to the same scanner that the next select call updates.
    const PB_ScanProc affine = Affine(t), perspective = Perspective(t);
    st.texel = 0;
    select(kTexture, st);
    // A plain scanner with the same destination, depth buffer, flags and opacity supplies the
    // expected flat procedure, so no key has to be spelled out.
    CPB_Scanner flat;
    flat.mBucket.depth = 32, flat.mZBuffer = rig.depth, flat.mDrawFlags = st.flags,
    flat.mOpacity = st.opacity;
    flat.UpdateScanner();
    EXPECT_EQ(t.mScanProc, flat.mScanProc);
    EXPECT_EQ(Affine(t), affine);
    EXPECT_EQ(Perspective(t), perspective);
    // A hook returning 1 changes nothing.
    st = State(), st.hook = true;
    for (EKind kind : {kGouraud, kRGB, kTexture, kEnv}) {
        CPB_ScannerGouraud& s = rig.Apply(kind, st);
        // The marker goes in after Apply and before the update, so any write by UpdateScanner
        // would show up in the comparisons below.
        s.mScanProc = PB_NoSpan;
        if (kind != kGouraud)
            static_cast<CPB_ScannerTextureRGB&>(s).mAffineProc =
                static_cast<CPB_ScannerTextureRGB&>(s).mPerspectiveProc = PB_NoSpan;
        EXPECT_EQ(s.UpdateScanner(), 1);
        EXPECT_EQ(s.mScanProc, PB_NoSpan);
        if (kind != kGouraud) {
            EXPECT_EQ(Affine(s), PB_NoSpan);
            EXPECT_EQ(Perspective(s), PB_NoSpan);
        }
    }
}

namespace {

// The selection restated from its description: the mask of a core for the state, 0 for the
// empty procedure.
uint32_t ExpectedMask(const State& st, uint32_t core, bool coreBlends)
{
    // Only 16-bit and 32-bit destinations have procedures; 8 and 24 give mask 0.
    if (st.dest != 16 && st.dest != 32)
        return 0;
    // Order matters: the depth bits go first, so flags 0x8 without a depth buffer become 0 and end
    // as the empty procedure, not as the depth-only mask 0x4.
    uint32_t f = st.flags;
    if (!st.depthBuffer)
        f &= ~0xCu;
    // Dither is set aside before the flags are classified, so 0x12 is accepted just like 0x2. It
    // counts again only in the blend bits.
    const uint32_t d = f & ~0x10u;
    const bool translucent = st.opacity <= 255, dither = f & 0x10;
    // The two depth-only results return early and so carry no core, blend or 16-bit bits.
    if (d == 8)
        return 0x4;
    if (d == 12)
        return 0xC;
    // What remains must contain 0x2 and no bit beyond 0xE.
    if (d != 2 && d != 6 && d != 10 && d != 14)
        return 0;
    // Worked example with core 0x3, flags 0x16, opacity 255, a depth buffer and a 16-bit
    // destination: flag 0x4 adds 0x8 (0xB), translucent dither adds 0x40 (0x4B), and the
    // destination adds 0x80000080, giving 0x800000CB.
    uint32_t mask = core;
    if (f & 0x4)
        mask |= 0x8;
    if (f & 0x8)
        mask |= 0x4;
    // A blending core already contains 0x20, so plain translucency changes nothing and only
    // translucent dither adds a bit. Other cores get exactly one of 0x20 and 0x40.
    if (coreBlends) {
        if (translucent && dither)
            mask |= 0x40;
    } else if (translucent) {
        mask |= dither ? 0x40 : 0x20;
    }
    if (st.dest == 16)
        mask |= 0x80000080;
    return mask;
}

// Wanted contents of the three slots. PB_NoSpan in a field means that the update must leave that
// slot untouched.
struct Expected {
    PB_ScanProc scan, affine, perspective;
};

}  // namespace

// Runs 589,824 states through four kinds, 2,359,296 selections in all. Besides checking each slot,
// it proves that the table holds no key that these states cannot reach.
TEST(PB_EdgeScanSelect, ExhaustiveStatesReachExactlyTheTable)
{
    Rig rig;
    std::set<std::tuple<int, int, uint32_t>> reached;
    long selections = 0;
    // Turns a state and core into the expected procedure and notes its key. The key recorded is
    // the expected one; the assertions in the loop tie it to what the scanner really chose. Empty
    // results are not noted, as they have no table row.
    auto member = [&reached](const State& st, uint8_t pc32, uint8_t sc, uint32_t core, bool blends) {
        const uint32_t mask = ExpectedMask(st, core, blends);
        if (!mask)
            return static_cast<PB_ScanProc>(LocalScanTwoEdgesNULL);
        // Each 16-bit pixel class used here directly follows its 32-bit partner, so callers pass
        // the 32-bit one.
        const uint8_t pc = static_cast<uint8_t>(pc32 + (st.dest == 16 ? 1 : 0));
        reached.insert({pc, sc, mask});
        return PB_FindEdgeScanner(SPB_EdgeScanKey{pc, sc, mask});
    };
    const auto started = std::chrono::steady_clock::now();
    State st;
    for (st.flags = 0; st.flags < 0x40; ++st.flags)
        for (int zb = 0; zb < 2; ++zb)
            for (uint32_t opacity : {0u, 255u, 256u})
                for (int dest : {8, 16, 24, 32})
                    for (int texel : {0, 8, 32})
                        for (int bits = 0; bits < 128; ++bits) {
                            // The opacities cover zero and both sides of the 255/256 boundary, and
                            // destinations 8 and 24 stand for the unsupported depths.
                            st.depthBuffer = zb, st.opacity = opacity, st.dest = dest, st.texel = texel;
                            // One bit per switch: bits 36, for example, means alpha (4) and
                            // perspective (32). Bit 64 installs the hook, so half of the states
                            // must leave the slots unchanged.
                            st.filtering = bits & 1, st.clamping = bits & 2, st.alpha = bits & 4;
                            st.lightMap = bits & 8, st.bump = bits & 16, st.perspective = bits & 32;
                            st.hook = bits & 64;
                            for (EKind kind : {kGouraud, kRGB, kTexture, kEnv}) {
                                CPB_ScannerGouraud& s = rig.Apply(kind, st);
                                // The slots are reset for each selection; otherwise a result left
                                // by the previous state could pass for a fresh one.
                                s.mScanProc = PB_NoSpan;
                                if (kind != kGouraud) {
                                    auto& textured = static_cast<CPB_ScannerTextureRGB&>(s);
                                    textured.mAffineProc = textured.mPerspectiveProc = PB_NoSpan;
                                }
                                s.UpdateScanner();
                                ++selections;
                                Expected want{PB_NoSpan, PB_NoSpan, PB_NoSpan};
                                const bool filter = st.filtering;
                                if (st.hook) {
                                    // nothing changes
                                } else if (kind == kGouraud || (kind == kRGB && !texel)) {
                                    // An RGB scanner without a texture writes the flat Gouraud
                                    // procedure to all three slots. For kGouraud itself only
                                    // `scan` is compared.
                                    want.scan =
                                        member(st, kPB_Pixel32Texel32Env32, kPB_ScannerGouraud, 0x3, false);
                                    want.affine = want.perspective = want.scan;
                                } else if (kind == kRGB) {
                                    // Without filtering the plain class is used and both clamping
                                    // and alpha are ignored; with it, clamping is tested before
                                    // alpha. Alpha therefore takes effect only when filtering is
                                    // on and clamping is off.
                                    const uint8_t pc = texel != 32   ? 0
                                                       : !filter     ? kPB_Pixel32Texel32Env32
                                                       : st.clamping ? kPB_Pixel32Texel32Env32ClampBilerp
                                                       : st.alpha    ? kPB_Pixel32Texel32Env32BilerpA
                                                                     : kPB_Pixel32Texel32Env32Bilerp;
                                    // Only the alpha class uses a blending core, so `a` picks both
                                    // the core with 0x20 in it and the matching blend rule in
                                    // ExpectedMask.
                                    const bool a = pc == kPB_Pixel32Texel32Env32BilerpA;
                                    want.affine = texel != 32 ? LocalScanTwoEdgesNULL
                                                              : member(st, pc, kPB_ScannerTextureRGB,
                                                                       a ? 0x216D21 : 0x16D01, a);
                                    want.perspective = texel != 32 ? LocalScanTwoEdgesNULL
                                                                   : member(st, pc, kPB_ScannerTextureRGB,
                                                                            a ? 0x21ED21 : 0x1ED01, a);
                                    want.scan = texel != 32      ? LocalScanTwoEdgesNULL
                                                : st.perspective ? want.perspective
                                                                 : want.affine;
                                } else if (kind == kTexture && !texel) {
                                    // Here `affine` and `perspective` keep PB_NoSpan: unlike the
                                    // RGB scanner, this one leaves its texture slots alone when it
                                    // has no texture. The expected procedure comes from a plain
                                    // scanner, so no key is added to `reached`.
                                    CPB_Scanner flat;
                                    flat.mBucket.depth = dest, flat.mZBuffer = s.mZBuffer,
                                    flat.mDrawFlags = st.flags;
                                    flat.mOpacity = opacity;
                                    flat.UpdateScanner();
                                    want.scan = flat.mScanProc;
                                } else if (kind == kTexture) {
                                    uint8_t pc;
                                    uint32_t ca, cp;
                                    bool a;
                                    // With 8-bit texels, filtering, clamping and alpha make no
                                    // difference: there is one class, and its cores count as
                                    // blending even when alpha is off.
                                    if (texel == 8) {
                                        pc = kPB_Pixel32Texel8Env32, ca = 0x191F20, cp = 0x199F20, a = true;
                                    } else {
                                        // Alpha is tested before clamping, the reverse of the RGB
                                        // order above. It also changes the core when filtering is
                                        // off, which it does not do for RGB.
                                        pc = !filter       ? kPB_Pixel32Texel32Env32
                                             : st.alpha    ? kPB_Pixel32Texel32Env32BilerpA
                                             : st.clamping ? kPB_Pixel32Texel32Env32ClampBilerp
                                                           : kPB_Pixel32Texel32Env32Bilerp;
                                        a = st.alpha, ca = a ? 0x211D20 : 0x11D00,
                                        cp = a ? 0x219D20 : 0x19D00;
                                    }
                                    want.affine = member(st, pc, kPB_ScannerTexture, ca, a);
                                    want.perspective = member(st, pc, kPB_ScannerTexture, cp, a);
                                    want.scan = st.perspective ? want.perspective : want.affine;
                                } else {
                                    // The environment branch does not look at `texel` or
                                    // `perspective`: its results are the same with no texture, and
                                    // the scan slot has a flat core of its own instead of copying
                                    // one of the other two.
                                    uint8_t pc;
                                    uint32_t c[3];
                                    bool a = false;
                                    if (st.bump) {
                                        want.scan = member(st, kPB_Pixel32Texel32Env32, kPB_ScannerTexture,
                                                           0x414001, false);
                                        pc = filter ? kPB_Pixel32Texel32Env32Bilerp : kPB_Pixel32Texel32Env32;
                                        want.affine = member(st, pc, kPB_ScannerTexture,
                                                             filter ? 0x474D01 : 0x434D01, false);
                                        want.perspective = member(st, pc, kPB_ScannerTexture,
                                                                  filter ? 0x47CD01 : 0x43CD01, false);
                                    } else {
                                        // Alpha takes precedence over the light map, and either
                                        // one makes the cores blending. The entries of `c` are the
                                        // scan, affine and perspective cores, in that order.
                                        if (st.alpha) {
                                            pc = filter ? kPB_Pixel32Texel32Env32BilerpA
                                                        : kPB_Pixel32Texel32Env32;
                                            c[0] = 0x614021, c[1] = 0x614D21, c[2] = 0x61CD21, a = true;
                                        } else if (st.lightMap) {
                                            pc = filter ? kPB_Pixel32Texel32Env32BilerpA
                                                        : kPB_Pixel32Texel32Env32;
                                            c[0] = 0x1414021, c[1] = 0x1414D21, c[2] = 0x141CD21, a = true;
                                        } else {
                                            pc = filter ? kPB_Pixel32Texel32Env32Bilerp
                                                        : kPB_Pixel32Texel32Env32;
                                            c[0] = 0x414001, c[1] = 0x414D01, c[2] = 0x41CD01;
                                        }
                                        want.scan = member(st, pc, kPB_ScannerTexture, c[0], a);
                                        want.affine = member(st, pc, kPB_ScannerTexture, c[1], a);
                                        want.perspective = member(st, pc, kPB_ScannerTexture, c[2], a);
                                    }
                                }
                                // A fatal assertion ends the test at the first mismatch; with
                                // millions of selections, a single wrong rule would otherwise
                                // flood the output.
                                ASSERT_EQ(s.mScanProc, want.scan)
                                    << "kind " << kind << " flags " << st.flags << " bits " << bits
                                    << " dest " << dest << " texel " << texel;
                                if (kind != kGouraud) {
                                    const auto& textured = static_cast<CPB_ScannerTextureRGB&>(s);
                                    ASSERT_EQ(textured.mAffineProc, want.affine)
                                        << "kind " << kind << " bits " << bits;
                                    ASSERT_EQ(textured.mPerspectiveProc, want.perspective)
                                        << "kind " << kind << " bits " << bits;
                                }
                            }
                        }
    // The measured time covers the whole loop, including the work of building the expectations.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld selections, %.3f us each\n", selections, seconds * 1e6 / double(selections));
    std::set<std::tuple<int, int, uint32_t>> table;
    const SPB_EdgeScannerRow* rows = PB_EdgeScanMembers();
    for (size_t i = 0; i < kPB_EdgeScanMemberCount; ++i)
        table.insert({rows[i].pixelClass, rows[i].scannerClass, rows[i].mask});
    // Equality works in both directions: a table row that no state asks for fails the test, and so
    // does an expected key without a row.
    EXPECT_EQ(reached, table);
}

namespace {

// The environment selection's low-bit table, restated on its own: the key of one slot for a
// family (its 32-bit class and family bits, alpha or not) under the state, mask 0 for the empty
// procedure.
struct EnvFamily {
    // The class for a 32-bit destination; EnvKey adds 1 for 16 bits. The low byte of `bits` is
    // zero in each family below, which leaves room for the bits that EnvKey puts in.
    uint8_t pixelClass32;
    uint32_t bits;
    bool alpha;
};

// Example: the alpha family 0x614D00 with flags 0x16, opacity 128, a depth buffer and a 16-bit
// destination gets 0x60 for translucent dither and 0x9 from the nibble table, so 0x614D69; the
// 16-bit bits make it 0x80614DE9.
std::pair<uint8_t, uint32_t> EnvKey(const EnvFamily& family, const State& st)
{
    if (st.dest != 16 && st.dest != 32)
        return {0, 0};
    const uint32_t f = st.depthBuffer ? st.flags : st.flags & ~0xCu;
    const uint32_t g = f & ~0x10u;
    const uint8_t pixelClass = uint8_t(family.pixelClass32 + (st.dest == 16 ? 1 : 0));
    // Depth-only flags drop the family bits, so the families of one pixel class share these two
    // keys.
    if (g == 8 || g == 12)
        return {pixelClass, g == 8 ? 0x4u : 0xCu};
    // The accepted flag values and their low mask bits: 0x1 is always present, while flag 0x4
    // turns into 0x8 and flag 0x8 into 0x4. A value that is not listed means the empty procedure.
    const std::map<uint32_t, uint32_t> nibble = {{2, 0x1}, {6, 0x9}, {10, 0x5}, {14, 0xD}};
    const auto at = nibble.find(g);
    if (at == nibble.end())
        return {0, 0};
    // `door` and `blend` exclude each other through bit 0x10. Opaque drawing sets neither, and
    // then only an alpha family keeps its 0x20.
    const bool door = st.opacity <= 255 && (f & 2) && (f & 0x10);
    const bool blend = st.opacity <= 255 && (f & 2) && !(f & 0x10);
    // An alpha family has 0x20 in all three outcomes, so for it blending without dither gives the
    // same key as opaque drawing.
    const uint32_t high = door ? (family.alpha ? 0x60u : 0x40u) : blend || family.alpha ? 0x20u : 0u;
    return {pixelClass, family.bits | high | at->second | (st.dest == 16 ? 0x80000080u : 0u)};
}

}  // namespace

TEST(PB_EdgeScanSelect, EnvironmentSlotsFollowTheRestatedLowBitTable)
{
    // Flat, affine and perspective families per (alpha mode, filtering).
    const EnvFamily families[2][2][3] = {{{{kPB_Pixel32Texel32Env32, 0x414000, false},
                                           {kPB_Pixel32Texel32Env32, 0x414D00, false},
                                           {kPB_Pixel32Texel32Env32, 0x41CD00, false}},
                                          {{kPB_Pixel32Texel32Env32Bilerp, 0x414000, false},
                                           {kPB_Pixel32Texel32Env32Bilerp, 0x414D00, false},
                                           {kPB_Pixel32Texel32Env32Bilerp, 0x41CD00, false}}},
                                         {{{kPB_Pixel32Texel32Env32, 0x614000, true},
                                           {kPB_Pixel32Texel32Env32, 0x614D00, true},
                                           {kPB_Pixel32Texel32Env32, 0x61CD00, true}},
                                          {{kPB_Pixel32Texel32Env32BilerpA, 0x614000, true},
                                           {kPB_Pixel32Texel32Env32BilerpA, 0x614D00, true},
                                           {kPB_Pixel32Texel32Env32BilerpA, 0x61CD00, true}}}};
    Rig rig;
    int checked = 0;
    // The light map is also switched on together with alpha and must then match the same families,
    // since alpha takes precedence.
    for (int alpha = 0; alpha < 2; ++alpha)
        for (int filtering = 0; filtering < 2; ++filtering)
            for (int lightMap = 0; lightMap < 2; ++lightMap) {
                if (lightMap && !alpha)
                    continue;  // the light-map selection, another group
                for (int dest : {16, 24, 32})
                    for (bool depthBuffer : {true, false})
                        for (uint32_t opacity : {0u, 128u, 255u, 256u})
                            for (uint32_t flags = 0; flags < 0x40; ++flags) {
                                State st;
                                st.alpha = alpha, st.filtering = filtering, st.lightMap = lightMap;
                                st.dest = dest, st.depthBuffer = depthBuffer, st.opacity = opacity;
                                st.flags = flags;
                                CPB_ScannerGouraud& s = rig.Apply(kEnv, st);
                                s.UpdateScanner();
                                // Slot order follows the family rows: flat, affine, perspective.
                                const PB_ScanProc got[3] = {s.mScanProc, Affine(s), Perspective(s)};
                                for (int slot = 0; slot < 3; ++slot) {
                                    const auto [pixelClass, mask] =
                                        EnvKey(families[alpha][filtering][slot], st);
                                    ASSERT_EQ(got[slot], M(pixelClass, kPB_ScannerTexture, mask))
                                        << "alpha " << alpha << " filtering " << filtering << " light map "
                                        << lightMap << " dest " << dest << " depth buffer " << depthBuffer
                                        << " opacity " << opacity << " slot " << slot << std::hex << " flags "
                                        << flags << " mask " << mask;
                                    ++checked;
                                }
                            }
            }
    // With a bump texture, texel alpha and the light map are not consulted: the point-sampled flat
    // colour, and the bump-moved texture members (filtered with filtering on).
    const EnvFamily bumped[2][3] = {{{kPB_Pixel32Texel32Env32, 0x414000, false},
                                     {kPB_Pixel32Texel32Env32, 0x434D00, false},
                                     {kPB_Pixel32Texel32Env32, 0x43CD00, false}},
                                    {{kPB_Pixel32Texel32Env32, 0x414000, false},
                                     {kPB_Pixel32Texel32Env32Bilerp, 0x474D00, false},
                                     {kPB_Pixel32Texel32Env32Bilerp, 0x47CD00, false}}};
    for (int filtering = 0; filtering < 2; ++filtering)
        for (int alpha = 0; alpha < 2; ++alpha)
            for (int dest : {16, 32})
                for (bool depthBuffer : {true, false})
                    for (uint32_t opacity : {0u, 255u, 256u})
                        for (uint32_t flags = 0; flags < 0x20; ++flags) {
                            State st;
                            // Alpha and the light map are switched together. The expected key does
                            // not depend on them, so a selection that consulted either would fail
                            // here.
                            st.bump = true, st.alpha = alpha, st.lightMap = alpha, st.filtering = filtering;
                            st.dest = dest, st.depthBuffer = depthBuffer, st.opacity = opacity,
                            st.flags = flags;
                            CPB_ScannerGouraud& s = rig.Apply(kEnv, st);
                            s.UpdateScanner();
                            const PB_ScanProc got[3] = {s.mScanProc, Affine(s), Perspective(s)};
                            for (int slot = 0; slot < 3; ++slot) {
                                const auto [pixelClass, mask] = EnvKey(bumped[filtering][slot], st);
                                ASSERT_EQ(got[slot], M(pixelClass, kPB_ScannerTexture, mask))
                                    << "bump, filtering " << filtering << " dest " << dest << " depth buffer "
                                    << depthBuffer << " opacity " << opacity << " slot " << slot << std::hex
                                    << " flags " << flags;
                                ++checked;
                            }
                        }
    // Guards against a change to the loops that would leave the assertions above unexecuted.
    EXPECT_GT(checked, 0);
    // A bump texture takes every slot out of the group; a hook that returns nonzero keeps them.
    State st;
    st.flags = 0xE;
    CPB_ScannerGouraud& s = rig.Apply(kEnv, st);
    s.UpdateScanner();
    const PB_ScanProc before[3] = {s.mScanProc, Affine(s), Perspective(s)};
    // Alpha would move the slots to the 0x614000 families if a selection took place, so unchanged
    // slots show that the hook stopped it. `s` is the same scanner that this Apply call changes.
    st.hook = true, st.alpha = true;
    rig.Apply(kEnv, st).UpdateScanner();
    EXPECT_EQ(s.mScanProc, before[0]);
    EXPECT_EQ(Affine(s), before[1]);
    EXPECT_EQ(Perspective(s), before[2]);
    st.hook = false, st.bump = true;
    rig.Apply(kEnv, st).UpdateScanner();
    // Collects the non-bump families. The plain-class 0x414000 family has to stay out, because the
    // bump selection uses it too: with flags 0xE the scan slot holds mask 0x41400D in that class.
    std::set<std::pair<int, uint32_t>> group;
    for (int alpha = 0; alpha < 2; ++alpha)
        for (int filtering = 0; filtering < 2; ++filtering)
            for (const EnvFamily& family : families[alpha][filtering])
                if (!(alpha == filtering && family.bits == (alpha ? 0x614000u : 0x414000u)))
                    group.insert({family.pixelClass32, family.bits});
    // The low values are the four nibbles, each with and without 0x20. The state is opaque with a
    // 32-bit destination, so the 0x40 and 0x80000080 bits need not be tried.
    for (PB_ScanProc proc : {s.mScanProc, Affine(s), Perspective(s)})
        for (uint32_t low : {0x01u, 0x0Du, 0x09u, 0x05u, 0x21u, 0x2Du, 0x29u, 0x25u})
            for (const auto& [pixelClass, bits] : group)
                EXPECT_NE(proc, M(uint8_t(pixelClass), kPB_ScannerTexture, bits | low));
}
