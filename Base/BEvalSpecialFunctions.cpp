/*
 * Keeps one evaluator pointer, swapped so that a caller can restore the former one, and skips null
 * text, non-positive buffer sizes and an empty slot.
 */
#include "Base/BEvalSpecialFunctions.h"

namespace {

BEvalSpecialFunctionsProc gEvalProc = nullptr;

}  // namespace

BEvalSpecialFunctionsProc SetEvalSpecialFunctionsProc(BEvalSpecialFunctionsProc proc)
{
    BEvalSpecialFunctionsProc previous = gEvalProc;
    gEvalProc = proc;
    return previous;
}

void EvalSpecialFunctions(char* text, int bufferSize)
{
    if (text && bufferSize > 0 && gEvalProc)
        gEvalProc(text, bufferSize);
}
