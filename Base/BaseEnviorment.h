// BaseEnviorment: process-wide settings of the 3D base library and the platform's answer about
// double-byte scripts. Owns nothing.
#pragma once

struct BaseEnviorment {
    // When true, the multi-byte aware searches step over double-byte characters of the current
    // script. False at start; nothing in the engine sets it. Unsynchronised.
    static bool bsMBCS;

    // Set when the engine runs as an SDK inside a host application; false by default. Material
    // cloning then copies the map placements too. Unsynchronised.
    static bool korvuSDKOnly;

    // Whether the byte at `p` (128 or above) starts a double-byte character of the current script.
    static bool IsDoubleByteLead(const char* p);
};
