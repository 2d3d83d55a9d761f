// FreeImage by its soname.
#define QFI_FREEIMAGE_TABLE_ITSELF
#include "QFImage/QFIFreeImageLibrary.h"

// Defines the function table's accessor, with the renaming macros off so entry names stay plain.
RV_LAZY_ACCESSOR(QFIFreeImageLibrary, QFIFreeImageFunctions, QFI_FREEIMAGE_FUNCTIONS, "FreeImage",
                 VELMORA_FREEIMAGE_SONAME)
