// QR_RiFrame: the frame and world block requests. The begin requests reset the per-frame state and
// derive the raster, bucket and camera geometry; the end requests bucket the scene, run the render
// (QR_EventLoop) and tear down everything the frame owned: buckets, frame buffer, extra-output and
// float buffers, caches, the filter table, the objects, attributes and lights.
//
//   QR_RiFrameEnd -> make buckets, frame buffer, texture cache -> bound and bucket every object
//                 -> occlusion buffer, motion samples, outputs, filter table -> event loop -> teardown
#pragma once

struct QR_World;

// Option defaults for the frame (renderAtFrameEnd 1, numThreads 1), no lights, no objects (those
// left from before are freed), a fresh attribute stack. Inside a world block it is refused with an
// error and changes nothing.
void QR_RiFrameBegin(QR_World* world, int frame);
// The raster bounds (0, 0, resolution) and bucket counts from the resolution, which becomes whole
// pixels. A resolution outside 0 to 32768 a side is refused with a severe message (fatalError
// set, bounds and counts 0): false.
bool QR_frame_deriveRaster(QR_World* world);
// The eye's position (the camera's origin in the world) from the camera-to-world transform.
void QR_frame_placeEye(QR_World* world);
// Raster bounds and scale, bucket counts, sample steps, the main A-buffer, the camera matrices,
// eye position and view planes. "Could not allocate buffer" (severe) when the A-buffer cannot be had.
void QR_RiWorldBegin(QR_World* world);
// Renders the frame unless a stop flag is set, writes a depth file display in the raster image
// format and tears the frame down. 0, 2 (frame buffer or occlusion buffer not had, after the
// teardown), or the event loop's result; 0 for a null world.
int QR_RiFrameEnd(QR_World* world);
// Renders only without a frame block (renderAtFrameEnd 0), with what the world already holds.
// 0 when nothing was rendered, else the event loop's result.
int QR_RiWorldEnd(QR_World* world);
