/*
 * Defines the settings object's constructor, which has no state to set.
 */
#include "lib_quro_v4/quroglobals.h"

namespace quro_v4 {

QuroGlobals::QuroGlobals() {}

}  // namespace quro_v4
