// QEMorphPuttyProperty: an actor's morph-putty settings, kept in its property registry (id
// "mpty"): the pinned vertices, and (in the actor's morph channel tree) which morph groups and
// targets the putty leaves alone; read from and written as the actor block's "morphPutty" block.
// Owns the pins; the active flags live in the actor's tree nodes.
#pragma once

#include "Base/BPropertyRegistery.h"

#include <cstdint>
#include <vector>

class BFile;
class BSimpleTreeNode;
class QEParser;

// One pinned vertex of the putty.
struct QEFacePuttyConstraint {
    uint8_t mFlag = 0;     // 1 for every pin read; nothing reads it
    int32_t mVertex = -1;  // index in the actor's mesh
};

class QEMorphPuttyProperty : public BDynamicProperty {
public:
    static constexpr uint32_t kID = 0x6d707479;  // "mpty"

    QEMorphPuttyProperty();
    ~QEMorphPuttyProperty() override;

    // The block for the owning actor (a QEActor3D): its pins, then its inactive group and target
    // nodes; nothing for a null owner.
    void Write(BFile* file, void* owner) override;

    void AddPin(int32_t vertex);
    // Element 0 is a placeholder that is never written; the pins follow in the order read.
    std::vector<QEFacePuttyConstraint> mConstraints;
};

// The first node named name, depth first from node (itself, then each child's subtree); null for
// a null node or when none matches.
BSimpleTreeNode* ParmHierFindNodeByName(BSimpleTreeNode* node, const char* name);
// "inactiveGroup" lines for the inactive group nodes, "inactiveTarget" for the inactive morph
// targets, depth first. False when a write failed.
bool WriteInactiveGroups(BFile* file, BSimpleTreeNode* node);
bool WriteInactiveTargets(BFile* file, BSimpleTreeNode* node);

// "morphPutty" in an actor block: the actor's property (made when it has none) gets the block's
// pins, and the named groups and targets of its morph channel tree are switched off. Returns 0.
long actorBlockCmd_morphPutty(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
