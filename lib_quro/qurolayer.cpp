#include "lib_quro/qurolayer.h"
