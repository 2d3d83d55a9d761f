// libsndfile, loaded on its first use (rv_base/rv_lazylibrary.h): only documents with sound read or
// write sound files, and the library with its FLAC, Vorbis, Opus and MP3 codecs below it would
// otherwise be mapped and relocated at every start. Include this header instead of <sndfile.h>: it
// renames each libsndfile function the program calls to the loaded table's entry. A new function
// goes into RVI_SNDFILE_FUNCTIONS and gets its #define below.
#pragma once

#include "rv_base/rv_lazylibrary.h"

#include <sndfile.h>

// One entry to a line; clang-format would run them together.
// clang-format off
#define RVI_SNDFILE_FUNCTIONS(X) \
    X(sf_close)                  \
    X(sf_command)                \
    X(sf_open)                   \
    X(sf_open_virtual)           \
    X(sf_readf_float)            \
    X(sf_write_float)
// clang-format on

// The table, the library loaded by the first call from any thread.
RV_LAZY_DECLARE(RVi_SndFile, RVi_SndFileLibrary, RVI_SNDFILE_FUNCTIONS)

#ifndef RVI_SNDFILE_TABLE_ITSELF
#define sf_close RVi_SndFileLibrary().sf_close
#define sf_command RVi_SndFileLibrary().sf_command
#define sf_open RVi_SndFileLibrary().sf_open
#define sf_open_virtual RVi_SndFileLibrary().sf_open_virtual
#define sf_readf_float RVi_SndFileLibrary().sf_readf_float
#define sf_write_float RVi_SndFileLibrary().sf_write_float
#endif
