#include "src/stylewnd.h"

bool gAdvancedStyleWnd = false;
int gStyleWndW = 0;
