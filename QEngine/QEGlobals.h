// QEGlobals: engine-wide state of the scene core that lower layers read. Plain globals set by
// the scene and its public interface; the engine drives them from one thread at a time.
#ifndef QENGINE_QEGLOBALS_H
#define QENGINE_QEGLOBALS_H

class CPB_Context3d;

// Set while all display modes are off (the host renders); pixel maps then leave their render
// context unprepared at BeginDrawing.
extern int gCustomRendered;
// Set while a light renders its preview depth map; same effect on pixel maps.
extern bool gDoingDepthRender;
// The render context being drawn into (borrowed), null when none.
extern CPB_Context3d* gVrelDContext;
// Non-zero while work that must not be interrupted by drawing runs (reading material
// collections, reposing figures, the public interface's global context); callers save it, set
// it to 1 and restore it. The mesh-engine scene draws nothing while it is set.
extern unsigned char reDrawOff;

#endif
