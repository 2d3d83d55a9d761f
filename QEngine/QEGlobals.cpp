/*
 * Defines four of the engine's drawing-state globals, each starting off, null or zero.
 */
#include "QEngine/QEGlobals.h"

int gCustomRendered = 0;
bool gDoingDepthRender = false;
CPB_Context3d* gVrelDContext = nullptr;
unsigned char reDrawOff = 0;
