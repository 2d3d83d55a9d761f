/*
 * Passes one colour key value to or from the stream, returning its read result.
 */
#include "lib_quro/animcolor.h"

#include "rv_base/rv_iostream.h"

void AnimColorTraits::WriteColumn(RV_IoStream* stream, const RV_ColorVector& v)
{
    stream->WriteColor(v);
}

bool AnimColorTraits::ReadColumn(RV_IoStream* stream, RV_ColorVector* v)
{
    return stream->ReadColor(v);
}
