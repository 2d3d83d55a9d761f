// QR_ShadeBucket: the last step of a bucket (composite, tone-map, filter and quantise each pixel
// into the frame buffer, the float bucket and the extra outputs) and the per-object sequence of a
// bucket as one call. Writes only the world's frame buffer, its per-thread buffers and the object.
//
//   QR_render_shadeBucket -> aB_flattenPixels -> tone map -> QR_render_filterSuperSamples per pixel
//   QR_render_submitObject -> reject / occlusion -> split or dice -> displace -> rasterise
#pragma once

struct QR_World;
struct QR_Object;

// Writes the current bucket's pixels inside the image: depth (mode 2), colour and depth words
// (mode 4), or colour with gamma and dither plus the extra outputs and custom layers (mode 1).
// Ends early, after tone mapping, when the render stops. Always 0.
int QR_render_shadeBucket(QR_World* world);
// 1: the object is done for this bucket (rejected, occluded, split into others, finished or
// failed); 0: a split kept the object as its first half, submit it again; -1: abandon the bucket
// (out of memory, or out of A-buffer records in a bucket wider than 4 pixels).
int QR_render_submitObject(QR_World* world, QR_Object* object);
