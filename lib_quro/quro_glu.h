// GLU's tessellator, loaded on its first use (rv_base/rv_lazylibrary.h): only lathed and physical
// shapes are tessellated, and GLU with the OpenGL dispatch libraries below it would otherwise be
// mapped and relocated at every start. Include this header instead of <GL/glu.h>: it renames each
// GLU function the program calls to the loaded table's entry. A new function goes into
// QURO_GLU_FUNCTIONS and gets its #define below.
#pragma once

#include "rv_base/rv_lazylibrary.h"

#include <GL/glu.h>

// One entry to a line; clang-format would run them together.
// clang-format off
#define QURO_GLU_FUNCTIONS(X) \
    X(gluDeleteTess)          \
    X(gluNewTess)             \
    X(gluTessBeginContour)    \
    X(gluTessBeginPolygon)    \
    X(gluTessCallback)        \
    X(gluTessEndContour)      \
    X(gluTessEndPolygon)      \
    X(gluTessProperty)        \
    X(gluTessVertex)
// clang-format on

// The table, the library loaded by the first call from any thread.
RV_LAZY_DECLARE(QuroGlu, QuroGluLibrary, QURO_GLU_FUNCTIONS)

#ifndef QURO_GLU_TABLE_ITSELF
#define gluDeleteTess QuroGluLibrary().gluDeleteTess
#define gluNewTess QuroGluLibrary().gluNewTess
#define gluTessBeginContour QuroGluLibrary().gluTessBeginContour
#define gluTessBeginPolygon QuroGluLibrary().gluTessBeginPolygon
#define gluTessCallback QuroGluLibrary().gluTessCallback
#define gluTessEndContour QuroGluLibrary().gluTessEndContour
#define gluTessEndPolygon QuroGluLibrary().gluTessEndPolygon
#define gluTessProperty QuroGluLibrary().gluTessProperty
#define gluTessVertex QuroGluLibrary().gluTessVertex
#endif
