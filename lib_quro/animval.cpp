#include "lib_quro/animval.h"

#include "rv_base/rv_iostream.h"

void AnimValTraits::WriteColumn(RV_IoStream* stream, const float& v)
{
    stream->WriteFloat(v);
}

bool AnimValTraits::ReadColumn(RV_IoStream* stream, float* v)
{
    return stream->ReadFloat(v);
}
