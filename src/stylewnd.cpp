#include "src/stylewnd.h"

bool gAdvancedStyleWnd = false;
M_Style* gSelectedStyle = nullptr;
