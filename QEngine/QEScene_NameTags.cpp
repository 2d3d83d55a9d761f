// The scene's name tags: filling a tag from an object and finding the object a tag names.
#include "QEngine/QEScene.h"

#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QESceneObjectNameTag.h"
#include "QEngine/QESceneRef.h"
#include "QEngine/QEValueOperation.h"

#include <cstring>
#include <vector>

namespace {

// Matches by exact, case-sensitive comparison; a null name matches nothing.
bool Same(const char* a, const BString& b)
{
    return a != nullptr && std::strcmp(a, b.c_str()) == 0;
}

bool IsActor(const QESceneObject* object)
{
    return object != nullptr && object->IsKindOf(QESceneObject::kActorKind);
}

}  // namespace

// The caller owns the returned tag. Objects that are not a figure, actor, channel or chains root
// give null, so value operations and materials need their own typed overloads.
QESceneObjectNameTag* QEScene::CreateSceneObjectNameTag(QESceneObject* object)
{
    if (object == nullptr)
        return nullptr;
    if (auto* figure = dynamic_cast<QEFigure*>(object)) {
        auto* tag = new QEFigureNameTag();
        FillOutSceneObjectNameTag(figure, *tag);
        return tag;
    }
    if (auto* actor = dynamic_cast<QEActor3D*>(object)) {
        auto* tag = new QEActorNameTag();
        FillOutSceneObjectNameTag(actor, *tag);
        return tag;
    }
    if (auto* channel = dynamic_cast<QEParm*>(object)) {
        auto* tag = new QEParmNameTag();
        FillOutSceneObjectNameTag(channel, *tag);
        return tag;
    }
    if (auto* root = dynamic_cast<QEIkChainsRootRef*>(object)) {
        auto* tag = new QEIkChainsRootNameTag();
        FillOutSceneObjectNameTag(root, *tag);
        return tag;
    }
    return nullptr;
}

void QEScene::FillOutSceneObjectNameTag(QEFigure* figure, QEFigureNameTag& tag)
{
    // The tag is emptied before the null test, so a reused tag never keeps the name of an earlier
    // object.
    tag.Empty();
    if (figure == nullptr)
        return;
    tag.mName = BString(figure->GetInternalName());
    tag.mFigureNum = figure->mFigureNum;
}

void QEScene::FillOutSceneObjectNameTag(QEActor3D* actor, QEActorNameTag& tag)
{
    tag.Empty();
    if (actor == nullptr)
        return;
    tag.mName = BString(actor->GetInternalName());
    // For an actor without a figure the nested figure tag stays empty, which the look-up takes as
    // a request to search the free actors.
    if (actor->mFigure != nullptr)
        FillOutSceneObjectNameTag(actor->mFigure, tag.mFigure);
}

void QEScene::FillOutSceneObjectNameTag(QEParm* channel, QEParmNameTag& tag)
{
    tag.Empty();
    if (channel == nullptr)
        return;
    tag.mName = BString(channel->GetInternalName());
    // The owner is checked for being an actor first. If it isn't, the actor tag stays empty and
    // the look-up will not find the channel.
    if (IsActor(channel->GetActor()))
        FillOutSceneObjectNameTag(channel->GetActor(), tag.mActor);
}

void QEScene::FillOutSceneObjectNameTag(QEIkChainsRootRef* root, QEIkChainsRootNameTag& tag)
{
    tag.Empty();
    if (root == nullptr)
        return;
    tag.mName = BString(root->GetInternalName());
    if (root->mFigure != nullptr)
        FillOutSceneObjectNameTag(root->mFigure, tag.mFigure);
}

void QEScene::FillOutSceneObjectNameTag(QEValueOperation* operation, QEValueOpNameTag& tag)
{
    tag.Empty();
    if (operation == nullptr)
        return;
    tag.mName = BString(operation->GetInternalName());
    tag.mOpType = static_cast<int32_t>(operation->GetType());
    // Tags nest: the operation holds tags for its owner and source channels, each of which holds
    // its actor's tag, which holds the figure's. A null source leaves an empty source tag.
    FillOutSceneObjectNameTag(operation->mOwner, tag.mOwner);
    FillOutSceneObjectNameTag(operation->mSource, tag.mSource);
}

QESceneObject* QEScene::FindSceneObjectFromNameTag(const QESceneObjectNameTag& tag)
{
    // mKind selects the overload and the cast confirms it, so a tag whose kind does not fit its
    // class gives null instead of a bad reference.
    switch (tag.mKind) {
        case 0:
            if (auto* t = dynamic_cast<const QEFigureNameTag*>(&tag))
                return FindSceneObjectFromNameTag(*t);
            break;
        case 1:
            if (auto* t = dynamic_cast<const QEActorNameTag*>(&tag))
                return FindSceneObjectFromNameTag(*t);
            break;
        case 2:
            if (auto* t = dynamic_cast<const QEParmNameTag*>(&tag))
                return FindSceneObjectFromNameTag(*t);
            break;
        default:
            break;
    }
    return nullptr;
}

QESceneObject* QEScene::FindSceneObjectFromNameTag(const QESceneObjectNameTag& tag, QESceneRef* tree)
{
    // Chains roots are reached through the reference tree and not through the scene's lists, so
    // kind 3 is resolved only by this overload; the one without a tree returns null for it.
    if (tag.mKind == 3) {
        auto* t = dynamic_cast<const QEIkChainsRootNameTag*>(&tag);
        return t != nullptr ? FindSceneObjectFromNameTag(*t, tree) : nullptr;
    }
    return FindSceneObjectFromNameTag(tag);
}

QEIkChainsRootRef* QEScene::FindSceneObjectFromNameTag(const QEIkChainsRootNameTag& tag, QESceneRef* tree)
{
    // The figure is resolved first because a root's name alone is not enough: the match below
    // needs both the figure and the name.
    QEFigure* figure = FindSceneObjectFromNameTag(tag.mFigure);
    if (tree == nullptr || figure == nullptr || tag.mName.IsEmpty())
        return nullptr;
    // The roots hang on the figures' reference nodes, the scene's children; walked without
    // recursion all the same.
    std::vector<QESceneRef*> pending{tree};
    while (!pending.empty()) {
        QESceneRef* ref = pending.back();
        pending.pop_back();
        QEIkChainsRootRef* root = ref->mIkChainsRoot.get();
        if (root != nullptr && root->mFigure == figure && Same(root->GetInternalName(), tag.mName))
            return root;
        for (auto& child : ref->mChildren)
            pending.push_back(child.get());
    }
    return nullptr;
}

QEFigure* QEScene::FindSceneObjectFromNameTag(const QEFigureNameTag& tag)
{
    // The stored figure number is not compared. The first figure in list order with the internal
    // name is returned.
    for (int32_t i = 1; i <= mFigureList.Count(); ++i)
        if (Same(mFigureList.NthItem(i)->GetInternalName(), tag.mName))
            return mFigureList.NthItem(i);
    return nullptr;
}

QEActor3D* QEScene::FindSceneObjectFromNameTag(const QEActorNameTag& tag)
{
    if (tag.mName.IsEmpty())
        return nullptr;
    // A tag that names a figure is searched for in that figure only. If the figure or the part is
    // missing the result is null, with no fallback to a free actor of the same name.
    if (!tag.mFigure.mName.IsEmpty()) {
        QEFigure* figure = FindSceneObjectFromNameTag(tag.mFigure);
        for (int32_t i = 1; figure != nullptr && i <= figure->mActorList.Count(); ++i)
            if (Same(figure->mActorList.NthItem(i)->GetInternalName(), tag.mName))
                return figure->mActorList.NthItem(i);
        return nullptr;
    }
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* a = mActorList.NthItem(i);
        // The scene's list can also hold actors that belong to a figure; they are skipped, since
        // this tag asks for a free one.
        if (a->mFigure == nullptr && Same(a->GetInternalName(), tag.mName))
            return a;
    }
    return nullptr;
}

QEParm* QEScene::FindSceneObjectFromNameTag(const QEParmNameTag& tag)
{
    // The look-up goes outward in, figure, then actor, then channel, and a miss at one level makes
    // the whole result null.
    QEActor3D* actor = FindSceneObjectFromNameTag(tag.mActor);
    QEParm* channel = actor != nullptr ? actor->FindParmByInternalName(tag.mName.c_str()) : nullptr;
    // The exact internal name (the actor's look-up may cut at a colon).
    return channel != nullptr && Same(channel->GetInternalName(), tag.mName) ? channel : nullptr;
}

QEValueOperation* QEScene::FindSceneObjectFromNameTag(const QEValueOpNameTag& tag)
{
    QEParm* owner = FindSceneObjectFromNameTag(tag.mOwner);
    if (owner == nullptr || owner->mValueOps == nullptr)
        return nullptr;
    for (int32_t i = 1; i <= owner->mValueOps->Count(); ++i) {
        QEValueOperation* op = owner->mValueOps->NthItem(i);
        // Operations on one channel may share a name, so the name only narrows the search. With
        // two called "op", driven by channels A and B, the source tag decides which is returned.
        // The stored operation type is not compared.
        if (!Same(op->GetInternalName(), tag.mName))
            continue;
        QEParmNameTag source;
        // The source is compared as a tag, built afresh from the operation's current source
        // channel, since the searched tag holds names and no pointer.
        FillOutSceneObjectNameTag(op->mSource, source);
        if (source.Matches(tag.mSource))
            return op;
    }
    return nullptr;
}

namespace {

// Compares addresses and not names, so a different material with an equal name does not count.
bool InList(const MEMaterial* head, const MEMaterial* material)
{
    for (const MEMaterial* m = head; m != nullptr; m = m->mNext)
        if (m == material)
            return true;
    return false;
}

}  // namespace

void QEScene::FillOutSceneObjectNameTag(MEMaterial* material, QEMaterialNameTag& tag)
{
    tag.Empty();
    if (material == nullptr)
        return;
    tag.mName = material->mInternalName;
    // Fills the actor tag only when this actor's list really contains the material; the result
    // tells the loops below to stop.
    auto holdsIt = [&](QEActor3D* actor) {
        if (actor == nullptr || !InList(actor->mMaterials, material))
            return false;
        FillOutSceneObjectNameTag(actor, tag.mActor);
        return true;
    };
    // A material has no owner pointer used here, so its holder is searched for: the scene's
    // actors, then for each figure its actors before its own material list. The first holder found
    // is recorded.
    for (int32_t i = 1; i <= mActorList.Count(); ++i)
        if (holdsIt(mActorList.NthItem(i)))
            return;
    for (int32_t f = 1; f <= mFigureList.Count(); ++f) {
        QEFigure* figure = mFigureList.NthItem(f);
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
            if (holdsIt(figure->mActorList.NthItem(i)))
                return;
        // Here the figure itself holds the material, so only the figure tag is filled. For one
        // held by an actor, the figure is found inside the actor tag and tag.mFigure stays empty.
        if (InList(figure->mMaterials, material)) {
            FillOutSceneObjectNameTag(figure, tag.mFigure);
            return;
        }
    }
}

MEMaterial* QEScene::FindSceneObjectFromNameTag(const QEMaterialNameTag& tag)
{
    if (tag.mName.IsEmpty())
        return nullptr;
    // A filled actor tag settles the search: if the actor or its material is missing, the figure's
    // own materials are not tried.
    if (!tag.mActor.mName.IsEmpty()) {
        QEActor3D* actor = FindSceneObjectFromNameTag(tag.mActor);
        return actor != nullptr ? actor->FindMaterialByInternalName(tag.mName.c_str()) : nullptr;
    }
    QEFigure* figure = FindSceneObjectFromNameTag(tag.mFigure);
    return figure != nullptr ? figure->FindMaterialByInternalName(tag.mName.c_str()) : nullptr;
}

void QEScene::FillOutSceneObjectNameTag(QEQuenfelShaderNode* node, QEQuenfelShaderNodeNameTag& tag)
{
    tag.Empty();
    if (node == nullptr)
        return;
    tag.mName = BString(node->InternalName());
    // A node is located through its tree's material, so a node without a tree gets a tag with a
    // name but no material.
    if (node->mTree != nullptr)
        FillOutSceneObjectNameTag(node->mTree->mMaterial, tag.mMaterial);
}

void QEScene::FillOutSceneObjectNameTag(QEQuenfelInput* input, QEQuenfelInputNameTag& tag)
{
    tag.Empty();
    if (input == nullptr)
        return;
    tag.mName = BString(input->GetInternalName());
    // An input adds one more level to the nesting: input, node, material, then the actor or figure
    // that holds the material.
    FillOutSceneObjectNameTag(input->mParentNode, tag.mNode);
}

QEQuenfelShaderNode* QEScene::FindSceneObjectFromNameTag(const QEQuenfelShaderNodeNameTag& tag)
{
    MEMaterial* material = tag.mName.IsEmpty() ? nullptr : FindSceneObjectFromNameTag(tag.mMaterial);
    // The cast is unchecked: a material's mShaderTree must hold a QEQuenfelShaderTree or be null.
    auto* tree = material != nullptr ? static_cast<QEQuenfelShaderTree*>(material->mShaderTree) : nullptr;
    // A missing name, material or tree ends up as -1, so one test below covers these along with a
    // negative index from the tree.
    const int index = tree != nullptr ? tree->NodeIndexFromInternalName(tag.mName.c_str()) : -1;
    return index >= 0 ? tree->Node(index) : nullptr;
}

QEQuenfelInput* QEScene::FindSceneObjectFromNameTag(const QEQuenfelInputNameTag& tag)
{
    QEQuenfelShaderNode* node = tag.mName.IsEmpty() ? nullptr : FindSceneObjectFromNameTag(tag.mNode);
    return node != nullptr ? node->InputByInternalName(tag.mName.c_str()) : nullptr;
}
