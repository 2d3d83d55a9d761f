// QR_RiBegin: how a host obtains a renderer world and gives it back, and the small resets the
// frame requests reuse. The host keeps the world pointer; QR_RiEnd frees the world.
#pragma once

struct QR_World;
struct QR_HostFuncs;

// Creates a world when *world is null (else re-initialises it in place, freeing nothing) and
// installs the host's callbacks; host may be null. "RiBegin failed!" when no world can be had.
void QR_RiBegin(QR_World** world, QR_HostFuncs* host);
// Releases the world and everything it owns.
void QR_RiEnd(QR_World* world);
// 1 while memoryExhausted or fatalError is set, else 0.
int QR_RiCantContinue(QR_World* world);
// Clears host slots 0 to 10 and 12 to 17; 11, 18 and 19 keep their values.
void QR_RiInitHostFunctions(QR_World* world);
// The resets free nothing: callers release what the fields pointed to.
void QR_RiInitLights(QR_World* world);
void QR_RiInitObjects(QR_World* world);
void QR_RiInitTextures(QR_World* world);
// Puts the world's random generator back to its start (seed 1), when there is a world, and builds
// the noise tables.
void QR_platform_init(QR_World* world);
