/*
 * Supplies the text for each message code the BMP, GIF and Targa readers raise and hooks these
 * texts into a libjpeg error manager, which finds one by subtracting the first add-on code from
 * the message code, so the table has to keep the enum's order.
 */
#include "rv_imageio/rv_cdjpeg.h"

namespace {

// Indexed by code − RVI_JMSG_FIRSTADDONCODE; the first entry is the table's own base code.
const char* const kModuleMessages[] = {
    "Reader message base",
    "Unsupported BMP colour map",
    "BMP files of 8 or 24 bits per pixel only",
    "Invalid BMP file: bad header",
    "Invalid BMP file: planes not 1",
    "Compressed BMP files are not supported",
    "Empty BMP image",
    "Not a BMP file: it does not begin with BM",
    "%ux%u 24-bit BMP image",
    "%ux%u 8-bit colour-mapped BMP image",
    "%ux%u 24-bit OS2 BMP image",
    "%ux%u 8-bit colour-mapped OS2 BMP image",
    "Bad GIF code size %d",
    "Empty GIF image",
    "No image in the GIF file",
    "Not a GIF file",
    "%ux%ux%d GIF image",
    "Unexpected GIF version '%c%c%c'",
    "Skipping GIF extension block of type 0x%02x",
    "Non-interlaced GIF image",
    "Non-square pixels in the GIF file",
    "Corrupt data in the GIF file",
    "Stray byte 0x%02x in the GIF file, skipped",
    "Premature end of the GIF image",
    "GIF image data ran out",
    "Unsupported Targa colour map",
    "Invalid or unsupported Targa file",
    "%ux%u RGB Targa image",
    "%ux%u greyscale Targa image",
    "%ux%u colour-mapped Targa image",
    "The image is larger than its file's data allows",
    nullptr,
};
// The closing null counts too: codes 1000 to 1031 need 1031 − 1000 + 1 = 32 entries. A missing
// text stops the build; two swapped texts do not.
static_assert(sizeof(kModuleMessages) / sizeof(kModuleMessages[0]) ==
                  RVI_JMSG_LASTADDONCODE - RVI_JMSG_FIRSTADDONCODE + 1,
              "one text per module message code");

}  // namespace

// Call it after jpeg_std_error, which clears these three fields.
void RVi_InstallModuleMessages(jpeg_error_mgr* err)
{
    err->addon_message_table = kModuleMessages;
    err->first_addon_message = RVI_JMSG_FIRSTADDONCODE;
    // The last code, 1031, only marks the end and has no text, so the range stops at 1030.
    err->last_addon_message = RVI_JMSG_LASTADDONCODE - 1;
}
