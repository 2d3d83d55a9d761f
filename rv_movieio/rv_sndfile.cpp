// libsndfile by its soname.
#define RVI_SNDFILE_TABLE_ITSELF
#include "rv_movieio/rv_sndfile.h"

namespace {

RVi_SndFile Load()
{
    RVi_SndFile table;
    RV_LOAD_LAZY_TABLE(RVI_SNDFILE_FUNCTIONS, "libsndfile", VELMORA_SNDFILE_SONAME);
    return table;
}

}  // namespace

const RVi_SndFile& RVi_SndFileLibrary()
{
    static const RVi_SndFile table = Load();
    return table;
}
