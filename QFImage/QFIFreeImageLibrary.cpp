// FreeImage by its soname.
#define QFI_FREEIMAGE_TABLE_ITSELF
#include "QFImage/QFIFreeImageLibrary.h"

namespace {

QFIFreeImageLibrary Load()
{
    QFIFreeImageLibrary table;
    RV_LOAD_LAZY_TABLE(QFI_FREEIMAGE_FUNCTIONS, "FreeImage", VELMORA_FREEIMAGE_SONAME);
    return table;
}

}  // namespace

const QFIFreeImageLibrary& QFIFreeImageFunctions()
{
    static const QFIFreeImageLibrary table = Load();
    return table;
}
