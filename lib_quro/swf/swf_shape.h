// SWF shapes, their fills and gradients, under the calls the exporters make (Ming's names and
// argument orders, on opaque handles). A shape holds its styles and edges until a movie encodes it
// as DefineShape3; its fills stay editable until then. Coordinates are pixels (y down), 20 twips
// each, clamped to ±1638 px; the caller owns every handle and frees it with its destroy call, in any
// order relative to the movie.
//
//   newSWFShape -> addSolidFill / addGradientFill / addBitmapFill -> SWFFill_* -> setRightFill
//               -> setLine -> movePenTo / drawLineTo / drawCurveTo ... -> SWFShape_end
//               -> SWFMovie_add or SWFMovieClip_add
#pragma once

struct SWFShape_s;
struct SWFFill_s;
struct SWFGradient_s;
struct SWFBitmap_s;

SWFShape_s* newSWFShape();
void destroySWFShape(SWFShape_s* shape);

// The line style of the edges drawn from now on: width in pixels (20 twips each, at most 65,535
// twips), colour and alpha 0 ... 255. Width 0 draws no line.
void SWFShape_setLine(SWFShape_s* shape, unsigned short width, unsigned char r, unsigned char g,
                      unsigned char b, unsigned char a);
// A new fill style of the shape; null when the shape is ended or holds 32,767 fills.
SWFFill_s* SWFShape_addSolidFill(SWFShape_s* shape, unsigned char r, unsigned char g, unsigned char b,
                                 unsigned char a);
// flags 0x10 linear or 0x12 radial; the gradient's entries are copied (ratios sorted ascending).
// The fill's matrix starts over SWF's gradient square of 32,768 twips centred on the origin. Null for
// other flags or a gradient without entries.
SWFFill_s* SWFShape_addGradientFill(SWFShape_s* shape, SWFGradient_s* gradient, unsigned char flags);
// flags 0x40 ... 0x43 (repeating or clipped, smoothed or not); the fill's matrix starts at one bitmap
// pixel per pixel with the bitmap's top left corner at the origin. Null for other flags.
SWFFill_s* SWFShape_addBitmapFill(SWFShape_s* shape, SWFBitmap_s* bitmap, unsigned char flags);
// The fill to the right of the edges drawn from now on (null for none); a fill of another shape is
// ignored.
void SWFShape_setRightFill(SWFShape_s* shape, SWFFill_s* fill);
// Absolute positions in pixels. Non-finite coordinates are ignored; a zero-length edge adds nothing.
void SWFShape_movePenTo(SWFShape_s* shape, double x, double y);
void SWFShape_drawLineTo(SWFShape_s* shape, double x, double y);
void SWFShape_drawCurveTo(SWFShape_s* shape, double controlX, double controlY, double anchorX,
                          double anchorY);
// Closes the shape: later drawing and styles are ignored.
void SWFShape_end(SWFShape_s* shape);

// A fill's transform, applied as scale, then rotation, then translation: rotate adds degrees
// (counter-clockwise on screen), scaleXY multiplies the scale, move adds and moveTo sets the
// translation in pixels. Non-finite values are ignored; changes after the shape is encoded have no
// effect.
void SWFFill_rotate(SWFFill_s* fill, float degrees);
void SWFFill_scaleXY(SWFFill_s* fill, float x, float y);
void SWFFill_move(SWFFill_s* fill, float dx, float dy);
void SWFFill_moveTo(SWFFill_s* fill, float x, float y);
void destroySWFFill(SWFFill_s* fill);

// Colour stops: ratio 0 ... 1 along the gradient, colour and alpha. At most 15 entries (the format's
// limit); later ones are ignored.
SWFGradient_s* newSWFGradient();
void SWFGradient_addEntry(SWFGradient_s* gradient, float ratio, unsigned char r, unsigned char g,
                          unsigned char b, unsigned char a);
void destroySWFGradient(SWFGradient_s* gradient);
