#include "lib_quro/quroglobals.h"

int32_t QuroGlobals::DefaultInterp = 1;
int32_t QuroGlobals::CurveInterpretation = 1;
bool QuroGlobals::AutoNaming = false;
M_Shape* QuroGlobals::NewShapeProperties = nullptr;
rgb_color QuroGlobals::FillCol = {255, 255, 255, 255};
rgb_color QuroGlobals::LineCol = {0, 0, 0, 255};
RV_ArrayList QuroGlobals::BrushList;
int32_t QuroGlobals::QualityFlags = 0x66E;
