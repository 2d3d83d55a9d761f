// QEActorBlockCommands: the actor and prop blocks of the 3D scene text format: the block handler
// that finds or creates the object a block is about (as the I/O mode words allow) and reads its
// names, flags, points, parents, geometry, channels and prop fields, and the look-ups the blocks
// share: objects named earlier in the file being read and an actor among another's descendants.
// The objects made belong to the scene; everything found is borrowed.
//
// tovelDocCmd_actorBlock(keyword, name)
//   object: the earlier block's item | "controlProp" by name | find-or-create (only UNIVERSE and
//           GROUND shared) | update by name (mirrored hand name, "$CURRENT") | skip the block
//   sub-parser with the block keywords, the object as its data
//   MergeInterpWithParms; GROUND flattened, its y translation fixed at -0.001; MatchJointsToGimbals
#pragma once

#include "QEngine/QEParser.h"

#include <cstdint>
#include <string>

class QEActor3D;
class QEScene;

// Set while a pose is read to change a figure: a "controlProp" block may name a body part of the
// current figure. 0.
extern uint8_t gReadingPoseForFigureChange;

// Handler of "actor", "prop", "baseProp", "controlProp", "waveDeformerProp", "sphereZoneProp" and
// "spheres2ZoneProp" (a plain actor): the object read, which becomes the named item; 0 when the
// block was skipped, the object could not be made or memory ran out.
long tovelDocCmd_actorBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// "refactor": the same block; a new object is a plain actor.
long tovelDocCmd_refactorBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// The handler the actor block reads keyword with (the block's data is the actor); null when the
// block has no such keyword. Other blocks of actors (cameras) read their shared keywords with it.
QEParserHandler QEActorBlockHandler(const char* keyword);

// The first named item of the scene's top-level parser under "actor", "light", "prop",
// "curveProp", "baseProp", "magnetDeformerProp", "waveDeformerProp", "sphereZoneProp", "camera",
// "hairProp", "uniformForceFieldProp", "coneForceFieldProp", "controlProp" (in this order) with
// exactly this name; objects that were in the scene before the read are not found. Null when none
// or outside a read.
QEActor3D* QE_FindAnyNamedActorItem(QEScene* scene, const char* name);
// Depth first, the actor before its children: the first whose internal name matches name, both cut
// at their last ':'; null when none or without actor.
QEActor3D* FindActorInChildrenRecursive(QEActor3D* actor, const char* name);
// The display style of a block's word (1 "WIREFRAME" .. 16 "CARTOONNOLINE"); 1 for any other.
int32_t QEDisplayStyleOfWord(const char* word);
// Whether parenting actor under parent would close a loop: parent is the actor or one of its
// descendants. A file may say so; the readers then leave the parent as it was.
bool QEParentMakesCycle(const QEActor3D* actor, const QEActor3D* parent);
// "\tdisplayMode WORD\n" for the styles with a word (1 to 10, 14 to 16; see QEDisplayStyleOfWord);
// nothing for any other value.
void QEWriteDisplayStyle(BFile* file, int32_t style);
// A scene object that is neither a prop of any kind nor exactly a camera or a light: in a figure,
// a body part. False for null.
bool qeGetNonProp(void* object);
// True when none of the actor's children is a non-prop (a hand holding only a prop ends its
// branch); false for null.
bool qeIsFinalFigureChild(QEActor3D* actor);
// "\tmaterial NAME\n\t\t{\n", the material's lines and "\t\t}\n" for each material of the list
// (linked through mNext); false at the first that cannot be written.
class MEMaterial;
bool QEWriteMaterialBlocks(BFile* file, MEMaterial* list);

// A script line of a figure or doc block: a quoted path then its arguments (the one blank after
// the quote is the writer's), or a bare path, a blank and the arguments. False for "\"\"" and an
// unclosed quote.
bool QESplitScriptLine(const std::string& text, std::string& path, std::string& args);
