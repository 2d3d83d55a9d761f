#include "src/stylewnd.h"

bool gAdvancedStyleWnd = false;
