// Morph targets of an actor: bringing a target mesh into the base mesh's vertex order by walking
// the edges of both in step, baking constant morph targets into the base mesh, and the actor
// name an OBJ object name stands for. The channel-making members are in QEActor3D.h.
#pragma once

#include "Base/BGeom.h"
#include "Base/BString.h"

class MEEdge;
class MEGeom;
class QEActor3D;

// Rewrites target's vertex positions into base's vertex order; nothing unless both have the same
// vertex and edge counts and some i-th edges of both join the same vertex pair.
void QEAutoReorderMorph(GEOM* target, MEGeom* base);
// The edge walk from one pair of matching edges, depth first with its own stack; out holds one
// position per vertex in base order. Always true.
bool ProcessEdgeReorderRecursive(MEEdge& baseEdge, MEEdge& targetEdge, VERTEX* out, MEGeom* base,
                                 MEGeom* target);
// Morph targets whose keys all hold the current, non-zero value deform the base mesh in place;
// true when any did. The channels stay.
bool AbsorbConstantMorphTargets(QEActor3D* actor);
// "lHand_IK" -> "lHand": the text before the last '_' for names ending in "_IK", "_proxy",
// "_origin" or "_IKPROXY" (case-sensitive); other names as they are; empty for none.
void Korvu6_ActorNameFromObjectName(const char* objectName, BString& out);
