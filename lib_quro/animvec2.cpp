/*
 * Passes the 2D channel's value column to the stream's vector calls, both ways.
 */
#include "lib_quro/animvec2.h"

#include "rv_base/rv_iostream.h"

void AnimVec2Traits::WriteColumn(RV_IoStream* stream, const RV_Vector2& v)
{
    stream->WriteVector2(v);
}

bool AnimVec2Traits::ReadColumn(RV_IoStream* stream, RV_Vector2* v)
{
    return stream->ReadVector2(v);
}
