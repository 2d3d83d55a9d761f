// The "groups" block at the head of a channels block: the actor's channel-group tree of group
// nodes ("groupNode", with their "collapsed" flag and children) and channel nodes ("parmNode",
// a channel's internal name). Each block read replaces the actor's whole tree; channel nodes are
// not checked against the actor's channels.
#include "QEngine/QEChannelsBlockCommands.h"

#include "Base/BFile.h"
#include "Base/BMapStringToString.h"
#include "Base/BSimpleTreeNode.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"

#include <cstdlib>
#include <new>

// ==== writing ===========================================================================================

bool PrintNTabs(BFile* file, int count)
{
    // With a count of 0 or less the loop never runs, so nothing is written and the result is true.
    bool ok = true;
    for (int i = 0; ok && i < count; ++i)
        ok = file->printf("\t");
    return ok;
}

// The keyword line stands at depth, while a group's braces, its "collapsed" line and its children
// stand one tab deeper. At depth 3 a group prints "groupNode" after three tabs and its braces
// after four; a group inside it has its keyword at four and its braces at five.
bool WriteParmGroupsRecursively(BFile* file, BSimpleTreeNode* node, int depth)
{
    // The cast gives null for a missing node, missing data or data of another type. Returning true
    // then keeps a left-out node from counting as a failed write; its children are left out with
    // it.
    const auto* info = node != nullptr ? dynamic_cast<const QEParmHierNodeInfo*>(node->GetData()) : nullptr;
    if (info == nullptr)
        return true;
    if (info->mKind != QEParmHierNodeInfo::kGroup)
        return PrintNTabs(file, depth) && file->printf("parmNode %s\n", node->GetName());
    // Only group names go through the local-to-native map. A name the map lacks, or any name when
    // there is no map, is written as it stands, as channel names are.
    BString native;
    const bool mapped =
        gKorvu5LocalToNativeNames != nullptr && gKorvu5LocalToNativeNames->Lookup(node->GetName(), native);
    bool ok = PrintNTabs(file, depth) &&
              file->printf("groupNode %s\n", mapped ? native.c_str() : node->GetName()) &&
              PrintNTabs(file, depth + 1) && file->printf("{\n");
    // The line is written only for a collapsed group. Its absence reads back as open, because
    // AddNode starts each record with mCollapsed false.
    if (ok && info->mCollapsed)
        ok = PrintNTabs(file, depth + 1) && file->printf("collapsed 1\n");
    for (int32_t i = 0; ok && i < node->ChildCount(); ++i)
        ok = WriteParmGroupsRecursively(file, node->Child(i), depth + 1);
    return ok && PrintNTabs(file, depth + 1) && file->printf("}\n");
}

bool QEActor3D::WriteParmGroupsBlock(BFile* file)
{
    // Having nothing to write counts as success, so the caller can go on with the channels.
    if ((gIOFlags & (kIOPoseData | kIOAppendIkBlock | kIOScaleOnly)) != 0 || file == nullptr ||
        mParmHierarchy == nullptr || mParmHierarchy->ChildCount() == 0)
        return true;
    // The root is not written itself; its children start at depth 3, in line with the braces of
    // the block.
    bool ok = file->printf("\t\tgroups\n\t\t\t{\n");
    for (int32_t i = 0; ok && i < mParmHierarchy->ChildCount(); ++i)
        ok = WriteParmGroupsRecursively(file, mParmHierarchy->Child(i), 3);
    return ok && file->printf("\t\t\t}\n");
}

// ==== reading ===========================================================================================

namespace {

// The cast is unchecked, so the handlers using this may be registered only on a parser whose data
// is a tree node, as both sub-parsers below do.
BSimpleTreeNode* QEChannelsBlockCommandsGroupsNodeOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<BSimpleTreeNode*>(parser->GetData()) : nullptr;
}

// A new node under parent with a fresh record of the kind; null without memory.
BSimpleTreeNode* AddNode(BSimpleTreeNode* parent, const char* name, QEParmHierNodeInfo::Kind kind)
{
    // The record is made before the node, so a failure here leaves nothing attached to parent. If
    // the node then fails, the record has no holder yet and must be deleted here.
    auto* info = new (std::nothrow) QEParmHierNodeInfo();
    if (info == nullptr)
        return nullptr;
    auto* node = new (std::nothrow) BSimpleTreeNode(parent);
    if (node == nullptr) {
        delete info;
        return nullptr;
    }
    node->SetName(name != nullptr ? name : "");
    info->mKind = kind;
    info->mCollapsed = false;
    info->mActive = true;
    node->SetData(info, true);
    return node;
}

// The result of AddNode is ignored: without memory this one channel node is dropped and reading
// goes on with the next line.
long channelsBlockCmd_parmGroupsParmBlock(BFile*, QEParser* parser, char*, char* name, void*)
{
    if (BSimpleTreeNode* parent = QEChannelsBlockCommandsGroupsNodeOf(parser))
        AddNode(parent, name, QEParmHierNodeInfo::kChannel);
    return 0;
}

long channelsBlockCmd_parmGroupsCollapsedBlock(BFile*, QEParser* parser, char*, char* text, void*)
{
    BSimpleTreeNode* group = QEChannelsBlockCommandsGroupsNodeOf(parser);
    auto* info = group != nullptr ? dynamic_cast<QEParmHierNodeInfo*>(group->GetData()) : nullptr;
    // "collapsed 1" sets the flag; "0", missing text or text that does not start with a number
    // clears it.
    if (info != nullptr)
        info->mCollapsed = text != nullptr && std::strtol(text, nullptr, 10) != 0;
    return 0;
}

// Registers itself in its own sub-parser, which is how nested groups are read: each level's parser
// carries the group just made as data, so the nodes read there become its children.
long channelsBlockCmd_parmGroupsGroupBlock(BFile* file, QEParser* parser, char*, char* name, void*)
{
    BSimpleTreeNode* parent = QEChannelsBlockCommandsGroupsNodeOf(parser);
    BSimpleTreeNode* group = parent != nullptr ? AddNode(parent, name, QEParmHierNodeInfo::kGroup) : nullptr;
    // Without a group node the whole block is skipped, so that its nodes are not taken for
    // children of the level above.
    if (group == nullptr) {
        if (parser != nullptr)
            parser->IgnoreNextBlock(file);
        return 0;
    }
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetData(group);
    sub.AddCommand("groupNode", channelsBlockCmd_parmGroupsGroupBlock, 1);
    sub.AddCommand("parmNode", channelsBlockCmd_parmGroupsParmBlock, 1);
    sub.AddCommand("collapsed", channelsBlockCmd_parmGroupsCollapsedBlock, 1);
    sub.ParseAsciiStream(file);
    return 0;
}

}  // namespace

long channelsBlockCmd_parmGroupsBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    auto* actor = parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
    if (parser == nullptr)
        return 0;
    // Another figure's tree under a current-figure read stays as it is.
    if (actor == nullptr ||
        ((gIOFlags & kIOCurrentFigureOnly) != 0 && actor->mScene != nullptr &&
         !actor->IsKindOf(QESceneObject::kPropKind) &&
         (actor->mFigure == nullptr || actor->mFigure != actor->mScene->mCurrentFigure))) {
        // Props and actors without a scene are still read during a current-figure read. The
        // separate test for a null mFigure matters when the scene has no current figure: two null
        // pointers would otherwise compare equal and the tree would be replaced.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    BSimpleTreeNode* root = new (std::nothrow) BSimpleTreeNode(nullptr);
    if (root == nullptr) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    // The new root is installed before any node is read, so the handlers build directly in the
    // actor's tree and an empty block leaves an empty tree.
    actor->ReplaceParmHierarchy(root);
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetData(root);
    // "collapsed" is not offered at this level, since the root is given no record that could hold
    // the flag.
    sub.AddCommand("groupNode", channelsBlockCmd_parmGroupsGroupBlock, 1);
    sub.AddCommand("parmNode", channelsBlockCmd_parmGroupsParmBlock, 1);
    sub.ParseAsciiStream(file);
    return 0;
}
