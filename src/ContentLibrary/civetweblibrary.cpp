// civetweb by its soname.
#define CL_CIVETWEB_TABLE_ITSELF
#include "src/ContentLibrary/civetweblibrary.h"

RV_LAZY_ACCESSOR(CL_Civetweb, CL_CivetwebLibrary, CL_CIVETWEB_FUNCTIONS, "civetweb", VELMORA_CIVETWEB_SONAME)
