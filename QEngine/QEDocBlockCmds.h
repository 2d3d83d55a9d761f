// QEDocBlockCmds: the "doc" block of the 3D scene text format: which objects declared earlier in
// the file join the scene's lists, the root actor, camera roles and current camera, the display
// style, the display and posing options, colours, ambient occlusion, the production frame, the
// background file, toon tones and the startup script. Reads into and writes from the scene and
// the process-wide option variables; owns nothing.
//
// tovelDocCmd_docBlock
//   sub-parser with the keyword table, the scene as its scene; "animSets" reads the scene's
//   animation sets (QEScene_AnimSets.cpp); the layout viewport lines give the scene's viewports
//   their cameras; after the block every viewport is laid out with its default camera
// QEScene::WriteDocBlock
//   dimensions, screenPlace, displayMode, options, colours, paperTexture, toonTones, add lines,
//   rootActor, camera roles, useCamera, pickActor, layout viewports, ambient occlusion,
//   productionFrame, backgroundFile, animSets, startup script
#pragma once

#include <cstdint>

class BFile;
class QEParser;

// Display and posing options the block reads and writes (start values in the comments).
extern int32_t gHeadGuides;      // 0
extern int32_t gHorizon;         // 0
extern int32_t gVanishingLines;  // 0
extern int32_t gHipShoulder;     // 0
extern int32_t gGround;          // 0: the ground is shown
extern int32_t gBGPicOn;         // 0: the background picture is shown

// Handler of the top-level keyword "doc"; 0, and no named item.
long tovelDocCmd_docBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// Per-actor callback of the writer (an actor and a BFile): "addCamera", "addLight" or "addActor"
// (never for a part of a figure, a joint-zone handle or, in a selection write, an unselected
// actor).
void writeAddActor(void* actor, void* file);

// The "animSets" block (QEScene_AnimSets.cpp): "animSet" blocks (a missing set of the name is
// made) with "attrib", "actor" and "parm" lines; after it the first set is current.
long docBlockCmd_animSets(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long docBlockCmd_animSet(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// The next three get the set as item.
long docBlockCmd_animSetAttrib(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long docBlockCmd_animSetEntryActor(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long docBlockCmd_animSetEntryParm(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
