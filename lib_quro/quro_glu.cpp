// GLU by its soname.
#define QURO_GLU_TABLE_ITSELF
#include "lib_quro/quro_glu.h"

namespace {

QuroGlu Load()
{
    QuroGlu table;
    RV_LOAD_LAZY_TABLE(QURO_GLU_FUNCTIONS, "GLU", VELMORA_GLU_SONAME);
    return table;
}

}  // namespace

const QuroGlu& QuroGluLibrary()
{
    static const QuroGlu table = Load();
    return table;
}
