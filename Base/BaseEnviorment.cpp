#include "Base/BaseEnviorment.h"

bool BaseEnviorment::bsMBCS = false;
bool BaseEnviorment::korvuSDKOnly = false;

// The system encoding on Linux is UTF-8, which has no double-byte script: its multi-byte
// sequences never contain an ASCII byte, so byte searches are already safe.
bool BaseEnviorment::IsDoubleByteLead(const char* p)
{
    (void)p;
    return false;
}
