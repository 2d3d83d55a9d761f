// QR_RiCamera: the requests that set the camera, image and output options of the world: format,
// windows, projection, clipping, lens, shutter, sampling, pixel filter, exposure, quantisation,
// display and extra outputs. They write the option record; the colour-sample copies they make
// belong to the world.
#pragma once

struct QR_World;

// Ignored while settingsLocked is set.
void QR_RiFormat(QR_World* world, int xres, int yres, float aspect);
void QR_RiFrameAspectRatio(QR_World* world, float ratio);
// Scales cameraToScreen to the window (y flipped) and rederives the screen transforms.
void QR_RiScreenWindow(QR_World* world, float left, float right, float bottom, float top);
void QR_RiCropWindow(QR_World* world, float xmin, float xmax, float ymin, float ymax);
// "perspective" (field of view from the first value) or "orthographic"; other names are ignored.
void QR_RiProjectionV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiProjection(QR_World* world, const char* name, ...);
void QR_RiClipping(QR_World* world, float nearClip, float farClip);
void QR_RiDepthOfField(QR_World* world, float fstop, float focalLength, float focalDistance);
// Both times clamped to 0..1.
void QR_RiShutter(QR_World* world, float open, float close);
void QR_RiPixelSamples(QR_World* world, float xsamples, float ysamples);
void QR_RiPixelVariance(QR_World* world, float variance);
// Widths above 0 rounded up, others truncated toward zero; ids 1 to 5 also choose the function.
void QR_RiPixelFilter(QR_World* world, int id, float xwidth, float ywidth);
// Values not above 0 become 1.
void QR_RiExposure(QR_World* world, float gain, float gamma);
void QR_RiQuantize(QR_World* world, const char* type, int one, int min, int max, float ditherAmplitude);
// A name starting with "+" names an extra output; any other names the file or frame buffer.
void QR_RiDisplayV(QR_World* world, const char* name, const char* type, const char* mode, int n,
                   char** tokens, void** values);
void QR_RiDisplay(QR_World* world, const char* name, const char* type, const char* mode, ...);
// What a file display of a type other than OpenEXR saves: its image is written by no writer, only
// a depth channel is (as its own file, whatever the type). kImage for every other display.
enum class QR_DisplaySaves { kImage, kDepthOnly, kNothing };
QR_DisplaySaves QR_DisplaySaved(const QR_World* world);
// Before the render, for a display whose image no writer takes: a warning naming type (the
// Display's, or null for one read from a job, which keeps no type) and what is written instead.
void QR_WarnUnwrittenDisplay(QR_World* world, const char* type);
// Copies 3n floats of each array with the world's allocator, replacing the earlier copies.
void QR_RiColorSamples(QR_World* world, int n, const float* nRGB, const float* RGBn);
void QR_RiRelativeDetail(QR_World* world, float detail);
// Stores the splits a piece reaching the eye plane may take before it is left out, held by
// QR_clampEyeSplit.
void QR_RiEyeSplit(QR_World* world, float eyeSplit);
// At most 20 (also for NaN): such a piece never shrinks on screen, and every two splits may double
// the pieces along the eye plane, so 64 took 4 GB for one polygon of a 32 x 24 frame.
float QR_clampEyeSplit(float eyeSplit);

// Accepted and ignored.
void QR_RiPixelFidelity(QR_World* world, float variation);
void QR_RiImagerV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiImager(QR_World* world, const char* name, ...);
void QR_RiHiderV(QR_World* world, const char* type, int n, char** tokens, void** values);
void QR_RiHider(QR_World* world, const char* type, ...);
