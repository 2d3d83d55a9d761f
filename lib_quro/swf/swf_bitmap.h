// SWF bitmaps from image files, for bitmap fills (Ming's names, on an opaque handle). A JPEG is
// embedded as it is (DefineBitsJPEG2); a PNG is decoded and stored as premultiplied alpha, red,
// green, blue (DefineBitsLossless2). The handle holds the encoded data until a movie takes it; the
// caller owns the handle and frees it with destroySWFBitmap, in any order relative to the movie.
#pragma once

struct SWFBitmap_s;

// Null for a missing, damaged or truncated file, and for JPEG kinds players do not decode (other
// than baseline, extended or progressive Huffman coding of 1 or 3 components of 8 bits).
SWFBitmap_s* newSWFJpegBitmap_fromPath(const char* path);
// Null for a file the PNG reader refuses or cannot decode whole, and above 65,535 pixels a side;
// std::bad_alloc when memory for its pixels runs out.
SWFBitmap_s* newSWFDBLBitmapData_fromPngFile(const char* path);
void destroySWFBitmap(SWFBitmap_s* bitmap);
