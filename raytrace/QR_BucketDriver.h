// QR_BucketDriver: the loop of one render thread: take a bucket, claim, submit and hand back each
// of its objects, resolve and send the bucket, release what only it still held. Works in place on
// the shared object records the thread claims through `owner`; owns nothing beyond one bucket.
//
//   QR_render_thread -> QR_render_handleNullEvent (one bucket) -> QR_render_submitObject per object
//                                                              -> QR_render_shadeBucket, sendBucket
#pragma once

struct QR_World;

// The body of a render thread on its world: buckets until the world stops; an allocation that
// throws ends the loop with "Out of Memory" (code 1, severity 3). Always 0.
int QR_render_thread(void* world);
// Renders at most one bucket: 0 when one was finished or nothing was to be done, -1 when the render
// stops, no bucket is left or the bucket was abandoned (left unended, its pixels untouched).
int QR_render_handleNullEvent(QR_World* world);
