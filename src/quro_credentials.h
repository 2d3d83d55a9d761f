// The secure store of the video-sharing account: the freedesktop Secret Service through libsecret.
// Where no Secret Service answers on the session bus nothing is found or kept, and the values the
// user types live for the run only: they never reach a preference file.
#pragma once

#include "rv_base/rv_string.h"

namespace QuroCredentials {

// "username" or "password".
bool Read(const char* field, RV_String* value);

// An empty value removes what was stored. False when no store took it.
bool Write(const char* field, const RV_String& value);

}  // namespace QuroCredentials
