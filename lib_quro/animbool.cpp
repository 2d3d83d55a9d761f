/*
 * Passes one flag key value to or from the stream, returning its read result.
 */
#include "lib_quro/animbool.h"

#include "rv_base/rv_iostream.h"

void AnimBoolTraits::WriteColumn(RV_IoStream* stream, const bool& v)
{
    stream->WriteBool(v);
}

bool AnimBoolTraits::ReadColumn(RV_IoStream* stream, bool* v)
{
    return stream->ReadBool(v);
}
