// QEFigureBlockCommands: the "figure" block of the 3D scene text format, which ties the actors
// read before it into a figure: its name, root, parent links and membership, IK chains, welds,
// linked channels, flags, display settings, legacy colours, startup script, viseme map and
// attributes. Without kIOUpdateExisting every block builds a new figure (made current); with it a
// block changes the current figure and never renames it. The figure belongs to the scene.
#pragma once

class BFile;
class QEParser;

// The figure the block was read into; 0 when no figure could be made (the block skipped).
long tovelDocCmd_figureBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* data);
// True when the object's internal name and name are equal, each cut at its last ':' and then at
// its first blank (a FirstSuccess1 predicate).
unsigned char COMInternalNameMatch(void* object, void* name);

// ---- writing: callbacks over a figure's actors or the scene's figures (void* an actor or a
// figure, and a BFile); a failed declaration block or figure section sets gSaveDiskProblem ----
class QEFigure;
// The figure whose actors are being written; the root writes no "addChild". Never cleared.
extern QEFigure* globalFig;
// An actor's declaration block ("actor", "prop", "camera" ... by kind) as the mode word allows.
void actorDoWriteGeomBlock(void* actor, void* file);
// "addChild" (any actor under the mode word's filter), "addChild" of deformer, zone and base
// props, "addChildProp" of props: the actor and its parent, for actors other than the root.
void writeAddChilds(void* actor, void* file);
void writeAddDeformerChild(void* actor, void* file);
void writeAddPropChilds(void* actor, void* file);
// "linkParms" per linked channel of the actor (writeLinkedParms2 takes one channel).
void writeLinkedParms(void* actor, void* file);
void writeLinkedParms2(void* channel, void* file);
// "weld" per weld goal of the actor.
void writeWelds(void* actor, void* file);
// The actor's block, then its children's depth first (no camera under kIOSkipTranslations).
void qeActorDoRecursiveWrite(void* actor, void* file);
// The declaration block of a deformer, zone or base prop, without the mode tests.
void actorDoWriteDefomerBlock(void* actor, void* file);
// Scene-writer callbacks over its figures: those included in the selection, not hidden working
// figures (type 8888; their actor section only in a refactor write).
void figureDoWriteGeomBlocks(void* figure, void* file);
void figureDoWriteActors(void* figure, void* file);
