#include "src/stylewnd.h"

bool gAdvancedStyleWnd = false;
int gStyleWndW = 0;
M_Style* gSelectedStyle = nullptr;
