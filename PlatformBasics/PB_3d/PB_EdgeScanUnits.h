// PB_EdgeScanUnits: the rows each edge-scanner member unit instantiates. The members are spread
// over many small units, each a few cores of one pixel class and destination depth with or without
// the depth test, so that no compile takes long or needs much memory; the table gathers them.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"

#include <cstddef>

struct SPB_MemberRows {
    const SPB_EdgeScannerRow* rows;
    size_t count;
    const SPB_EdgeScannerRow* begin() const { return rows; }
    const SPB_EdgeScannerRow* end() const { return rows + count; }
};

// Point-sampled texture members: lit RGB (the RGB scanner), unlit affine and in perspective, texel
// alpha with 8-bit coverage.
extern const SPB_MemberRows gPB_TextureRGBMembers32, gPB_TextureRGBMembers16;
extern const SPB_MemberRows gPB_TextureRGBDepthTestMembers32, gPB_TextureRGBDepthTestMembers16;
extern const SPB_MemberRows gPB_TextureUnlitMembers32, gPB_TextureUnlitMembers16;
extern const SPB_MemberRows gPB_TextureUnlitDepthTestMembers32, gPB_TextureUnlitDepthTestMembers16;
extern const SPB_MemberRows gPB_TextureUnlitPerspectiveMembers32, gPB_TextureUnlitPerspectiveMembers16;
extern const SPB_MemberRows gPB_TextureUnlitPerspectiveDepthTestMembers32,
    gPB_TextureUnlitPerspectiveDepthTestMembers16;
extern const SPB_MemberRows gPB_TextureAlphaMembers32, gPB_TextureAlphaMembers16;
extern const SPB_MemberRows gPB_TextureAlphaDepthTestMembers32, gPB_TextureAlphaDepthTestMembers16;
// Point-sampled environment members: the map alone or with the texture (affine), with the
// texture in perspective, pushed by the second texture (affine, in perspective), with texel
// alpha, with the map's alpha.
extern const SPB_MemberRows gPB_EnvMembers32, gPB_EnvMembers16;
extern const SPB_MemberRows gPB_EnvDepthTestMembers32, gPB_EnvDepthTestMembers16;
extern const SPB_MemberRows gPB_EnvPerspectiveMembers32, gPB_EnvPerspectiveMembers16;
extern const SPB_MemberRows gPB_EnvPerspectiveDepthTestMembers32, gPB_EnvPerspectiveDepthTestMembers16;
extern const SPB_MemberRows gPB_EnvBumpMembers32, gPB_EnvBumpMembers16;
extern const SPB_MemberRows gPB_EnvBumpDepthTestMembers32, gPB_EnvBumpDepthTestMembers16;
extern const SPB_MemberRows gPB_EnvBumpPerspectiveMembers32, gPB_EnvBumpPerspectiveMembers16;
extern const SPB_MemberRows gPB_EnvBumpPerspectiveDepthTestMembers32,
    gPB_EnvBumpPerspectiveDepthTestMembers16;
extern const SPB_MemberRows gPB_EnvTexelAlphaMembers32, gPB_EnvTexelAlphaMembers16;
extern const SPB_MemberRows gPB_EnvTexelAlphaDepthTestMembers32, gPB_EnvTexelAlphaDepthTestMembers16;
extern const SPB_MemberRows gPB_EnvMapAlphaMembers32, gPB_EnvMapAlphaMembers16;
extern const SPB_MemberRows gPB_EnvMapAlphaDepthTestMembers32, gPB_EnvMapAlphaDepthTestMembers16;
// Quarter-step bilinear, repeating: lit RGB, unlit (affine, in perspective), the environment
// groups as above.
extern const SPB_MemberRows gPB_BilerpRGBMembers32, gPB_BilerpRGBMembers16;
extern const SPB_MemberRows gPB_BilerpRGBDepthTestMembers32, gPB_BilerpRGBDepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpUnlitMembers32, gPB_BilerpUnlitMembers16;
extern const SPB_MemberRows gPB_BilerpUnlitDepthTestMembers32, gPB_BilerpUnlitDepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpUnlitPerspectiveMembers32, gPB_BilerpUnlitPerspectiveMembers16;
extern const SPB_MemberRows gPB_BilerpUnlitPerspectiveDepthTestMembers32,
    gPB_BilerpUnlitPerspectiveDepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpEnvMembers32, gPB_BilerpEnvMembers16;
extern const SPB_MemberRows gPB_BilerpEnvDepthTestMembers32, gPB_BilerpEnvDepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpEnvPerspectiveMembers32, gPB_BilerpEnvPerspectiveMembers16;
extern const SPB_MemberRows gPB_BilerpEnvPerspectiveDepthTestMembers32,
    gPB_BilerpEnvPerspectiveDepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpBumpMembers32, gPB_BilerpBumpMembers16;
extern const SPB_MemberRows gPB_BilerpBumpDepthTestMembers32, gPB_BilerpBumpDepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpBumpPerspectiveMembers32, gPB_BilerpBumpPerspectiveMembers16;
extern const SPB_MemberRows gPB_BilerpBumpPerspectiveDepthTestMembers32,
    gPB_BilerpBumpPerspectiveDepthTestMembers16;
// Quarter-step bilinear, clamped: lit RGB and unlit (affine, in perspective).
extern const SPB_MemberRows gPB_ClampBilerpRGBMembers32, gPB_ClampBilerpRGBMembers16;
extern const SPB_MemberRows gPB_ClampBilerpRGBDepthTestMembers32, gPB_ClampBilerpRGBDepthTestMembers16;
extern const SPB_MemberRows gPB_ClampBilerpUnlitMembers32, gPB_ClampBilerpUnlitMembers16;
extern const SPB_MemberRows gPB_ClampBilerpUnlitDepthTestMembers32, gPB_ClampBilerpUnlitDepthTestMembers16;
extern const SPB_MemberRows gPB_ClampBilerpUnlitPerspectiveMembers32,
    gPB_ClampBilerpUnlitPerspectiveMembers16;
extern const SPB_MemberRows gPB_ClampBilerpUnlitPerspectiveDepthTestMembers32,
    gPB_ClampBilerpUnlitPerspectiveDepthTestMembers16;
// Fine bilinear weighed by an alpha: lit RGB and unlit textures with texel alpha, the environment
// with texel alpha, the environment with the map's alpha.
extern const SPB_MemberRows gPB_BilerpAMembers32, gPB_BilerpAMembers16;
extern const SPB_MemberRows gPB_BilerpADepthTestMembers32, gPB_BilerpADepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpAEnvMembers32, gPB_BilerpAEnvMembers16;
extern const SPB_MemberRows gPB_BilerpAEnvDepthTestMembers32, gPB_BilerpAEnvDepthTestMembers16;
extern const SPB_MemberRows gPB_BilerpAMapMembers32, gPB_BilerpAMapMembers16;
extern const SPB_MemberRows gPB_BilerpAMapDepthTestMembers32, gPB_BilerpAMapDepthTestMembers16;
