/*
 * Reads and writes an actor's "morphPutty" block. When the block is met, actorBlockCmd_morphPutty
 * finds or attaches the property and runs a nested parser over it, whose line handlers reach the
 * actor and the property through the PuttyTarget set as its data. Pins go into the property's
 * vector, while inactive names clear mActive in the actor's morph channel tree, built if the actor
 * has none. Write turns both stores back into lines, so a line kind added to one direction needs
 * its match in the other.
 */
#include "QEngine/QEMorphPuttyProperty.h"

#include "Base/BFile.h"
#include "Base/BSimpleTreeNode.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEParser.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

QEParmHierNodeInfo* InfoOf(BSimpleTreeNode* node)
{
    return node != nullptr ? dynamic_cast<QEParmHierNodeInfo*>(node->GetData()) : nullptr;
}

bool WriteInactive(BFile* file, BSimpleTreeNode* node, int32_t kind, const char* format)
{
    if (node == nullptr)
        return true;
    const QEParmHierNodeInfo* info = InfoOf(node);
    // The children are visited whatever the node's own state, so an inactive target under an
    // active group is still written. The first failed write ends the whole walk.
    if (info != nullptr && info->mKind == kind && !info->mActive && !file->printf(format, node->GetName()))
        return false;
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        if (!WriteInactive(file, node->Child(i), kind, format))
            return false;
    }
    return true;
}

// What the block's lines read into.
struct PuttyTarget {
    QEActor3D* actor;
    QEMorphPuttyProperty* property;
};

PuttyTarget* QEMorphPuttyPropertyTargetOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<PuttyTarget*>(parser->GetData()) : nullptr;
}

long puttyBlockCmd_pin(BFile* file, QEParser* parser, char*, char*, void*)
{
    long v = 0;
    if (file != nullptr && file->getlong(&v))
        if (PuttyTarget* t = QEMorphPuttyPropertyTargetOf(parser))
            t->property->AddPin(int32_t(v));
    return 0;
}

// "inactiveGroup" and "inactiveTarget": the first node of the name is switched off, whatever its
// kind.
long puttyBlockCmd_inactive(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[1024];
    name[0] = '\0';
    if (file == nullptr || file->readUntilEOL(name, sizeof name, true) < 0)
        return 0;
    PuttyTarget* t = QEMorphPuttyPropertyTargetOf(parser);
    if (t == nullptr)
        return 0;
    if (t->actor->mMorphParmHierarchy == nullptr)
        t->actor->BuildMorphParmHierarchy();
    // A name the tree does not hold is ignored, since InfoOf passes a null node through as null.
    if (QEParmHierNodeInfo* info = InfoOf(ParmHierFindNodeByName(t->actor->mMorphParmHierarchy, name)))
        info->mActive = false;
    return 0;
}

}  // namespace

QEMorphPuttyProperty::QEMorphPuttyProperty() : BDynamicProperty(kID)
{
    mConstraints.reserve(8);
    // Fills index 0, because Write starts at index 1; without it the first pin would be lost on
    // saving.
    mConstraints.emplace_back();
}

QEMorphPuttyProperty::~QEMorphPuttyProperty()
{
    mConstraints.clear();
    mID = 0;
}

void QEMorphPuttyProperty::AddPin(int32_t vertex)
{
    QEFacePuttyConstraint pin;
    pin.mFlag = 1;
    pin.mVertex = vertex;
    mConstraints.push_back(pin);
}

void QEMorphPuttyProperty::Write(BFile* file, void* owner)
{
    auto* actor = static_cast<QEActor3D*>(owner);
    if (file == nullptr || actor == nullptr)
        return;
    // Once a write fails, ok stops the rest, including the closing brace.
    bool ok = file->printf("\tmorphPutty \n\t\t{\n");
    for (size_t i = 1; ok && i < mConstraints.size(); ++i)
        ok = file->printf("\t\tpin\t%d\n", int(mConstraints[i].mVertex));
    if (ok && actor->mMorphParmHierarchy != nullptr)
        ok = WriteInactiveGroups(file, actor->mMorphParmHierarchy) &&
             WriteInactiveTargets(file, actor->mMorphParmHierarchy);
    if (ok)
        file->printf("\t\t}\n");
}

BSimpleTreeNode* ParmHierFindNodeByName(BSimpleTreeNode* node, const char* name)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    if (std::strcmp(node->GetName(), name) == 0)
        return node;
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        if (BSimpleTreeNode* found = ParmHierFindNodeByName(node->Child(i), name))
            return found;
    }
    return nullptr;
}

bool WriteInactiveGroups(BFile* file, BSimpleTreeNode* node)
{
    return WriteInactive(file, node, QEParmHierNodeInfo::kGroup, "\t\tinactiveGroup\t%s\n");
}

bool WriteInactiveTargets(BFile* file, BSimpleTreeNode* node)
{
    return WriteInactive(file, node, QEParmHierNodeInfo::kChannel, "\t\tinactiveTarget\t%s\n");
}

long actorBlockCmd_morphPutty(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
    if (actor == nullptr) {
        // The block has to be consumed even when it cannot be used, or its lines would be left for
        // the outer parser.
        if (parser != nullptr)
            parser->IgnoreNextBlock(file);
        return 0;
    }
    auto* property = dynamic_cast<QEMorphPuttyProperty*>(actor->GetProperty(QEMorphPuttyProperty::kID));
    if (property == nullptr) {
        std::unique_ptr<QEMorphPuttyProperty> made(new (std::nothrow) QEMorphPuttyProperty());
        // The second GetProperty call catches a property of another class under the same id, which
        // the cast above turned into null; it is left in place and the block is skipped.
        if (made == nullptr || actor->GetProperty(QEMorphPuttyProperty::kID) != nullptr ||
            !actor->AttachProperty(made.get(), false)) {
            parser->IgnoreNextBlock(file);
            return 0;
        }
        // Ownership leaves the unique_ptr after a successful attach; on the failing path it
        // deletes the object.
        property = made.release();
    }
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    PuttyTarget target{actor, property};
    sub->SetScene(parser->GetScene());
    // The target is a local, which works because the nested parsing begins and ends within this
    // call.
    sub->SetData(&target);
    sub->AddCommand("pin", puttyBlockCmd_pin, 0);
    sub->AddCommand("inactiveGroup", puttyBlockCmd_inactive, 0);
    sub->AddCommand("inactiveTarget", puttyBlockCmd_inactive, 0);
    sub->ParseAsciiStream(file);
    return 0;
}
