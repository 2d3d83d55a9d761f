/*
 * Creates shape effects by id and reads or writes their parameters. A caller gets the object from
 * CreateShapeStyle_v4 and lets its Load fill the fields; Save later sends them out, mostly through
 * Field. The Load methods are chains of reads that stop at the first failure, so the fields after
 * it keep the values they had. The order of the reads is the format, because these methods read no
 * names with the values.
 */
#include "lib_quro_v4/m_shapestyle.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>

namespace quro_v4 {

namespace {

// Each field is written followed by one space.
template <class T>
void Field(RV_IoStream* s, const T& v)
{
    s->Write(v);
    s->Space();
}

}  // namespace

// Each case must return the class whose StyleID() gives the same number, as 5 makes an SS_Gradient
// and SS_Gradient answers 5. An id such as 9 or -1 gives null, so the caller has to test the
// result before it calls Load.
M_ShapeStyle* CreateShapeStyle_v4(int id)
{
    switch (id) {
        case 0:
            return new SS_Shaded();
        case 1:
            return new SS_Splotchy();
        case 2:
            return new SS_Soft();
        case 3:
            return new SS_Spots();
        case 4:
            return new SS_Halo();
        case 5:
            return new SS_Gradient();
        case 6:
            return new SS_Texture();
        case 7:
            return new SS_Sketchy();
        case 8:
            return new SS_AngledPen();
        default:
            return nullptr;
    }
}

bool SS_Shaded::Load(RV_IoStream* s)
{
    return s->ReadFloat(&fLightAngle) && s->ReadFloat(&fOffset) && s->ReadFloat(&fBlur) &&
           s->ReadColor(&fShadowColor) && s->ReadBool(&fShadowOnly);
}

void SS_Shaded::Save(RV_IoStream* s)
{
    Field(s, fLightAngle);
    Field(s, fOffset);
    Field(s, fBlur);
    Field(s, fShadowColor);
    Field(s, fShadowOnly);
}

bool SS_Splotchy::Load(RV_IoStream* s)
{
    return s->ReadInt(&fMagnitude) && s->ReadFloat(&fScale) && s->ReadBool(&fMonochrome);
}

void SS_Splotchy::Save(RV_IoStream* s)
{
    Field(s, fMagnitude);
    Field(s, fScale);
    Field(s, fMonochrome);
}

bool SS_Soft::Load(RV_IoStream* s)
{
    return s->ReadFloat(&fBlurRadius);
}

void SS_Soft::Save(RV_IoStream* s)
{
    Field(s, fBlurRadius);
}

bool SS_Spots::Load(RV_IoStream* s)
{
    return s->ReadFloat(&fSpotLength) && s->ReadFloat(&fSpotWidth) && s->ReadFloat(&fLengthSpacing) &&
           s->ReadFloat(&fWidthSpacing) && s->ReadFloat(&fAngle) && s->ReadColor(&fSpotColor);
}

void SS_Spots::Save(RV_IoStream* s)
{
    // The floats go out in the order Load reads them; the colour has another type and cannot join
    // the list.
    for (float v : {fSpotLength, fSpotWidth, fLengthSpacing, fWidthSpacing, fAngle})
        Field(s, v);
    Field(s, fSpotColor);
}

bool SS_Halo::Load(RV_IoStream* s)
{
    return s->ReadFloat(&fInsetRadius) && s->ReadFloat(&fBlurRadius) && s->ReadColor(&fHaloColor) &&
           s->ReadBool(&fHaloOnly);
}

void SS_Halo::Save(RV_IoStream* s)
{
    Field(s, fInsetRadius);
    Field(s, fBlurRadius);
    Field(s, fHaloColor);
    Field(s, fHaloOnly);
}

SS_Gradient::SS_Gradient()
{
    // These keys give the channels a value at frame 0 before any Load; 1.5 times pi is 270
    // degrees.
    fAngle.Set(0, 1.5f * RV_Math::kPi);
    fColor1.Set(0, rgb_color{255, 255, 255, 255});
    fColor2.Set(0, rgb_color{0, 0, 0, 255});
}

bool SS_Gradient::Load(RV_IoStream* s)
{
    return fAngle.Load(s) && fColor1.Load(s) && fColor2.Load(s) && s->ReadBool(&fRadial);
}

// The channel blocks end their own lines; two tabs indent what follows each.
void SS_Gradient::Save(RV_IoStream* s)
{
    AnimChannel* channels[] = {&fAngle, &fColor1, &fColor2};
    for (AnimChannel* c : channels) {
        c->Save(s);
        s->Tab();
        s->Tab();
    }
    Field(s, fRadial);
}

int SS_Gradient::Duration()
{
    // The 0 in the list keeps the result from going below 0, whatever the channels report.
    return std::max({0, fAngle.Duration(), fColor1.Duration(), fColor2.Duration()});
}

bool SS_Texture::Load(RV_IoStream* s)
{
    RV_String path;
    // The text goes into a local first, so a failed read leaves fImagePath as it was.
    if (!ReadLegacyQuote(s, 512, &path))
        return false;
    fImagePath = path;
    return s->ReadInt(&fFillMode);
}

void SS_Texture::Save(RV_IoStream* s)
{
    s->WriteQuoteString(fImagePath);
    s->Space();
    Field(s, fFillMode);
}

bool SS_Sketchy::Load(RV_IoStream* s)
{
    return s->ReadFloat(&fRadius);
}

void SS_Sketchy::Save(RV_IoStream* s)
{
    Field(s, fRadius);
}

bool SS_AngledPen::Load(RV_IoStream* s)
{
    return s->ReadFloat(&fRadius) && s->ReadFloat(&fAngle);
}

void SS_AngledPen::Save(RV_IoStream* s)
{
    Field(s, fRadius);
    Field(s, fAngle);
}

}  // namespace quro_v4
