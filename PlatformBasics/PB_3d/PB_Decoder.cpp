#include "PlatformBasics/PB_3d/PB_Decoder.h"

#include "PlatformBasics/PB_3d/PB_Context3d.h"

void Decoder_Base::Update(CPB_Context3d* context, unsigned what)
{
    if (context)
        mContext = context;
    CPB_Context3d* c = mContext;
    if (!c)
        return;
    switch (what) {
        case 0:
            mColors = c->mColors;
            mProjected = c->mProjected;
            mLitColors = c->mLitColors;
            mTransformed = c->mTransformed;
            mTexCoords = c->mTexCoordsOut;
            mEnvCoords = c->mEnvCoords;
            mProjectOffset = c->mProjectOffset;
            mDrawBackFaces = c->mDrawBackFaces;
            mBackFaceDirection = c->mBackFaceDirection;
            mEnvLightStrength = c->mEnvLightStrength;
            mEnvLighting = c->mEnvLightStrength != 0.0f;
            mPolyNormal = nullptr;
            break;
        case 1:
            mDrawBackFaces = c->mDrawBackFaces;
            mBackFaceDirection = c->mBackFaceDirection;
            break;
        case 2:
            mProjectOffset = c->mProjectOffset;
            mTexCoords = c->mTexCoordsOut;
            mEnvLightStrength = c->mEnvLightStrength;
            mEnvLighting = c->mEnvLightStrength != 0.0f;
            mPolyNormal = nullptr;
            break;
        default:
            break;
    }
}

namespace {
void EnvColor(Decoder_Base* d, CPB_Point3d* colour)
{
    if (colour && d->mContext)
        d->mContext->mScannerE.SetColor(colour);
}
}  // namespace

void DecoderE::SetColor(CPB_Point3d* colour)
{
    EnvColor(this, colour);
}
void DecoderET::SetColor(CPB_Point3d* colour)
{
    EnvColor(this, colour);
}
void DecoderEC::SetColor(CPB_Point3d* colour)
{
    EnvColor(this, colour);
}
void DecoderETC::SetColor(CPB_Point3d* colour)
{
    EnvColor(this, colour);
}
