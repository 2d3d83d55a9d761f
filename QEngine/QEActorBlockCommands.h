// QEActorBlockCommands: the look-ups the actor and prop blocks of the 3D scene text format share:
// objects named earlier in the file being read and an actor among another's descendants. Borrows
// everything it finds.
#pragma once

class QEActor3D;
class QEScene;

// The first named item of the scene's top-level parser under "actor", "light", "prop",
// "curveProp", "baseProp", "magnetDeformerProp", "waveDeformerProp", "sphereZoneProp", "camera",
// "hairProp", "uniformForceFieldProp", "coneForceFieldProp", "controlProp" (in this order) with
// exactly this name; objects that were in the scene before the read are not found. Null when none
// or outside a read.
QEActor3D* QE_FindAnyNamedActorItem(QEScene* scene, const char* name);
// Depth first, the actor before its children: the first whose internal name matches name, both cut
// at their last ':'; null when none or without actor.
QEActor3D* FindActorInChildrenRecursive(QEActor3D* actor, const char* name);
