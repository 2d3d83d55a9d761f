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

#endif
