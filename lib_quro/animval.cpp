#include "lib_quro/animval.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_string.h"

#include <cmath>

void AnimValTraits::WriteColumn(RV_IoStream* stream, const float& v)
{
    stream->WriteFloat(v);
}

// A value that is not a finite number refuses the channel: the writer never writes one (it writes
// WriteFloat's stand-ins), and such a key would reach every angle, length and scale the channel sets.
bool AnimValTraits::ReadColumn(RV_IoStream* stream, float* v)
{
    float read;
    if (!stream->ReadFloat(&read))
        return false;
    if (!std::isfinite(read)) {
        if (stream->ErrorMessage()[0] == '\0') {
            RV_String message("A key's value at line ");
            message += stream->CurrentLine();
            if (const RV_String file = stream->NamedFile(); !file.IsEmpty()) {
                message += " of ";
                message += file;
            }
            message += std::isnan(read) ? " is not a number (nan)."
                                        : (read > 0 ? " is infinite (inf)." : " is infinite (-inf).");
            stream->SetErrorMessage(message);
        }
        return false;
    }
    *v = read;
    return true;
}
