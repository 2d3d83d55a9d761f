/*
 * Passes the 3D channel's value column to the stream's vector calls, both ways.
 */
#include "lib_quro/animvec3.h"

#include "rv_base/rv_iostream.h"

void AnimVec3Traits::WriteColumn(RV_IoStream* stream, const RV_Vector3& v)
{
    stream->WriteVector3(v);
}

bool AnimVec3Traits::ReadColumn(RV_IoStream* stream, RV_Vector3* v)
{
    return stream->ReadVector3(v);
}
