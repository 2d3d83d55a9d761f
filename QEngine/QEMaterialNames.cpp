/*
 * Each function picks where in kQEMaterialChain to start, how many tables to use and the
 * direction, and QETranslateByChain rewrites the name in place. The K4 forms skip the first table.
 */
#include "QEngine/QEMaterialNames.h"

#include "QEngine/QENameTables.h"

void MakeLocalMaterialName(char* name, size_t size)
{
    QETranslateByChain(kQEMaterialChain, 2, name, size, QENameDirection::kToLocal);
}

void MakeLocalMaterialNameK4(char* name, size_t size)
{
    QETranslateByChain(kQEMaterialChain + 1, 1, name, size, QENameDirection::kToLocal);
}

void MakeUniversalMaterialName(char* name, size_t size)
{
    QETranslateByChain(kQEMaterialChain, 2, name, size, QENameDirection::kToUniversal);
}

void MakeUniversalMaterialNameK4(char* name, size_t size)
{
    QETranslateByChain(kQEMaterialChain + 1, 1, name, size, QENameDirection::kToUniversal);
}
