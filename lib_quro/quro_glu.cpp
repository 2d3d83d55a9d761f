// GLU by its soname.
#define QURO_GLU_TABLE_ITSELF
#include "lib_quro/quro_glu.h"

RV_LAZY_ACCESSOR(QuroGlu, QuroGluLibrary, QURO_GLU_FUNCTIONS, "GLU", VELMORA_GLU_SONAME)
