/*
 * Translates names in place by walking kQENameChain from a chosen table to its end. Start offset
 * and table count must add up to four, or the walk would leave the chain.
 */
#include "QEngine/QELocalNames.h"

#include "QEngine/QENameTables.h"

void MakeLocalNameKorvu2(char* name, size_t size)
{
    QETranslateByChain(kQENameChain, 4, name, size, QENameDirection::kToLocal);
}

void MakeLocalNameKorvu3(char* name, size_t size)
{
    QETranslateByChain(kQENameChain + 1, 3, name, size, QENameDirection::kToLocal);
}

void MakeLocalNameKorvu4(char* name, size_t size)
{
    QETranslateByChain(kQENameChain + 2, 2, name, size, QENameDirection::kToLocal);
}

void MakeLocalName(char* name, size_t size)
{
    QETranslateByChain(kQENameChain + 3, 1, name, size, QENameDirection::kToLocal);
}
