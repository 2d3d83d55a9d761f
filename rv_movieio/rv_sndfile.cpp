// libsndfile by its soname.
#define RVI_SNDFILE_TABLE_ITSELF
#include "rv_movieio/rv_sndfile.h"

RV_LAZY_ACCESSOR(RVi_SndFile, RVi_SndFileLibrary, RVI_SNDFILE_FUNCTIONS, "libsndfile", VELMORA_SNDFILE_SONAME)
