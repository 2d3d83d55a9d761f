/*
 * Gives the assertion hook an empty body that discards both arguments.
 */
#include "PlatformBasics/PB_Core/PB_Assert.h"

void PB_CallAssert_(const char* file, unsigned int line)
{
    (void)file;
    (void)line;
}
