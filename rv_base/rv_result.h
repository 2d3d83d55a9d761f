// Result codes of the image, palette and file operations of rv_base: 0 on success, else one of the
// negative codes below. Every failure is made through RVi_Error, so one breakpoint there catches all.
#pragma once

constexpr int RV_OK = 0;
constexpr int RV_ERR_NO_MEMORY = -1;        // an allocation failed or the size cannot be allocated
constexpr int RV_ERR_BAD_ARGUMENT = -3;     // bad size, depth, rectangle or pointer
constexpr int RV_ERR_NO_PIXELS = -4;        // the image has no pixels
constexpr int RV_ERR_NO_PALETTE = -5;       // the palette has no entries
constexpr int RV_ERR_UNREADABLE_FILE = -5;  // same value as RV_ERR_NO_PALETTE, for the file operations
constexpr int RV_ERR_FILE_NOT_OPENED = -6;
constexpr int RV_ERR_FILE_NOT_WRITTEN = -7;
constexpr int RV_ERR_UNKNOWN_FORMAT = -8;

// The one origin of every error result: `return RVi_Error(RV_ERR_BAD_ARGUMENT);`.
inline int RVi_Error(int code) noexcept
{
    return code;
}
