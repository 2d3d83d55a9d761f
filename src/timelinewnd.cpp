#include "src/timelinewnd.h"

int gPlayStart = -1;
int gPlayEnd = -1;
bool gOnionsEnabled = false;
bool gOnionRelative = false;
bool gOnionSelLayer = false;
int gOnionFrame[kOnionSlots] = {-100000, -100000, -100000, -100000, -100000, -100000, -100000, -100000};
int gMaxOnions = kOnionSlots;
