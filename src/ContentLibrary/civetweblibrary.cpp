// civetweb by its soname.
#define CL_CIVETWEB_TABLE_ITSELF
#include "src/ContentLibrary/civetweblibrary.h"

namespace {

CL_Civetweb Load()
{
    CL_Civetweb table;
    RV_LOAD_LAZY_TABLE(CL_CIVETWEB_FUNCTIONS, "civetweb", VELMORA_CIVETWEB_SONAME);
    return table;
}

}  // namespace

const CL_Civetweb& CL_CivetwebLibrary()
{
    static const CL_Civetweb table = Load();
    return table;
}
