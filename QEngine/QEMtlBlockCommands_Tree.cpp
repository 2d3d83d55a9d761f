// The node tree of a material in the scene text: the "shaderTree" block with its "node" entries,
// node and input blocks, the completion after a tree block, and their writers.
#include "QEngine/QEMtlBlockCommands.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BMapStringToString.h"
#include "Base/BPath.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QETextureInfoBlock.h"
#include "QEngine/QEUniverse.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A null on either side compares unequal, even null with null, so callers can pass a component
// name or link text without testing it first.
bool Same(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// The kinds that can end a node tree. A node of any other kind is an ordinary node and is never
// carried over from an old tree to a new one.
bool IsRootKind(const char* kind)
{
    return Same(kind, "korvu") || Same(kind, "light") || Same(kind, "background") || Same(kind, "atmosphere");
}

// Returns the first node of a root kind in tree order. A null tree, or a tree holding only
// ordinary nodes, gives null, and callers must be ready for that.
QEQuenfelShaderNode* RootOf(QEQuenfelShaderTree* tree)
{
    for (int i = 0; tree != nullptr && i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        if (node != nullptr && IsRootKind(node->GetComponentName()))
            return node;
    }
    return nullptr;
}

QEQuenfelShaderTree* TreeOf(MEMaterial* material)
{
    return static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
}

// The pointer is cleared along with the delete because the read path tests and destroys the
// material's tree at more than one point.
void DestroyTree(MEMaterial* material)
{
    delete TreeOf(material);
    material->mShaderTree = nullptr;
}

// The actor whose channels a tree's inputs bind to: an actor owner itself, a figure's root actor.
QEActor3D* ChannelOwner(QESceneObject* owner)
{
    if (owner == nullptr)
        return nullptr;
    if ((owner->GetType() & QESceneObject::kFigureKind) != 0)
        return static_cast<QEFigure*>(owner)->mRootActor;
    if ((owner->GetType() & QESceneObject::kActorKind) != 0)
        return static_cast<QEActor3D*>(owner);
    return nullptr;
}

// Colours and vectors use all three components; every other input type uses only the first.
bool ValueHasThree(const QEQuenfelInput* input)
{
    return input->mType == kSMPColor || input->mType == kSMPVector;
}

// Stores only the components the type uses. For a single-number input the values 0.5 0.2 0.1 store
// 0.5 and leave mValues[1] and mValues[2] as they were.
void SetValues(QEQuenfelInput* input, const float v[3])
{
    input->mValues[0] = v[0];
    if (ValueHasThree(input)) {
        input->mValues[1] = v[1];
        input->mValues[2] = v[2];
    }
}

// Gives a node whose internal name an earlier node holds (or an empty one) the first free
// "_n" suffix, on its display name too.
void MakeNameUnique(QEQuenfelShaderTree* tree, QEQuenfelShaderNode* node)
{
    const std::string name = node->InternalName();
    // The first holder of a name keeps it, since the lookup finds that node itself. Links written
    // with the shared name therefore resolve to that first node.
    if (!name.empty() && tree->Node(tree->NodeIndexFromInternalName(name.c_str())) == node)
        return;
    // With nodes "Blend", "Blend" and "Blend_1", the second one finds "_1" taken and becomes
    // "Blend_2". An empty name becomes "_1". The loop ends at the first suffix no node holds.
    for (int n = 1;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        if (tree->NodeIndexFromInternalName((name + suffix).c_str()) >= 0)
            continue;
        node->SetInternalName((name + suffix).c_str());
        node->SetExternalName((std::string(node->GetExternalName()) + suffix).c_str());
        return;
    }
}

// Turns the channel names read from the text into live links to the actor's channels. It must run
// after the whole tree is read, and it does nothing for an empty name, a name the actor has no
// channel for, or a null actor.
void BindChannels(QEQuenfelShaderTree* tree, QEQuenfelShaderNode* node, QEQuenfelInput* input,
                  QEActor3D* actor)
{
    const char* names[3] = {input->GetParmRName(), input->GetParmGName(), input->GetParmBName()};
    for (int c = 0; c < 3 && actor != nullptr; ++c) {
        if (names[c][0] == '\0')
            continue;
        QEParm* parm = actor->FindParmByInternalName(names[c]);
        // The type is checked before the cast below, because another kind of channel on the actor
        // may carry the same internal name.
        if (parm == nullptr || parm->GetType() != QEQuenfelShaderNodeParm::kTypeID)
            continue;
        auto* channel = static_cast<QEQuenfelShaderNodeParm*>(parm);
        // The channel is handed the addresses of this input's value and of the node's and tree's
        // modified bits. It must therefore be unbound before the node or tree goes away, which is
        // why UnbindChannels comes before a root is moved or destroyed.
        channel->SetDependents(input, &node->mModifiedBits, &tree->mModifiedBits, &input->mValues[c]);
        input->mChannels[c].parm = channel;
        input->SetAnimated(true);
    }
}

// Deletes the channels a node's inputs are bound to from their actor.
void UnbindChannels(QEQuenfelShaderNode* node, QEActor3D* actor)
{
    for (int i = 0; i < node->NumInputs(); ++i)
        for (QEQuenfelInput::Channel& c : node->Input(i)->mChannels) {
            // The input lets go of the channel before the actor deletes it, so no input is left
            // pointing at a deleted channel. With a null actor the inputs are only detached.
            QEQuenfelShaderNodeParm* parm = c.parm;
            c.parm = nullptr;
            if (parm != nullptr && actor != nullptr)
                actor->DeleteParm(parm);
        }
}

// Inputs a kept root takes from the root it replaces: {kept kind, new kind, destination, source}.
struct RootCopy {
    const char* kept;
    const char* read;
    const char* to;
    const char* from;
};
// One row per input to carry over, so a pair of kinds may have several rows. A kept "background"
// replacing a read "korvu" takes five inputs, with Ambient_Color going to Color. Kept "atmosphere"
// with read "background" has no row, so nothing is copied for that pair.
const RootCopy kRootCopies[] = {
    {"korvu", "light", "Diffuse_Color", "Color"},
    {"korvu", "background", "Diffuse_Color", "Diffuse_Color"},
    {"korvu", "background", "Ambient_Color", "Color"},
    {"korvu", "background", "Highlight_Color", "Highlight_Color"},
    {"korvu", "background", "Roughness", "Roughness"},
    {"korvu", "background", "Bump", "Bump"},
    {"korvu", "atmosphere", "Diffuse_Color", "Volume_Color"},
    {"light", "korvu", "Color", "Diffuse_Color"},
    {"light", "background", "Color", "Diffuse_Color"},
    {"light", "atmosphere", "Color", "Volume_Color"},
    {"background", "korvu", "Diffuse_Color", "Diffuse_Color"},
    {"background", "korvu", "Color", "Ambient_Color"},
    {"background", "korvu", "Highlight_Color", "Highlight_Color"},
    {"background", "korvu", "Roughness", "Roughness"},
    {"background", "korvu", "Bump", "Bump"},
    {"background", "light", "Diffuse_Color", "Color"},
    {"background", "atmosphere", "Diffuse_Color", "Volume_Color"},
    {"atmosphere", "korvu", "Volume_Color", "Diffuse_Color"},
    {"atmosphere", "light", "Volume_Color", "Color"},
};

// Moves what the text said about its own root onto the root that stays. Inputs that no row names
// keep the values they had.
void CopyRootInputs(QEQuenfelShaderNode* kept, QEQuenfelShaderNode* read)
{
    for (const RootCopy& c : kRootCopies) {
        if (!Same(c.kept, kept->GetComponentName()) || !Same(c.read, read->GetComponentName()))
            continue;
        QEQuenfelInput* to = kept->InputByInternalName(c.to);
        QEQuenfelInput* from = read->InputByInternalName(c.from);
        if (to == nullptr || from == nullptr)
            continue;
        // All three components are copied whatever the input type; those a type doesn't use do no
        // harm to it.
        for (int i = 0; i < 3; ++i)
            to->mValues[i] = from->mValues[i];
        // The linked node belongs to the new tree, so it can be shared by pointer. Links must
        // already be resolved at this point, or null would be copied. Channels are not carried
        // over.
        to->mLinkedNode = from->mLinkedNode;
    }
}

// Lighting nodes have no place in a light's tree: links to them are cleared, the nodes deleted and
// listed in one warning.
void DropLightingNodes(QEQuenfelShaderTree* tree)
{
    // The first node decides whether this is a light's tree; for any other first node the tree is
    // left as it is.
    QEQuenfelShaderNode* first = tree->Node(0);
    if (first == nullptr || !Same(first->GetComponentName(), "light"))
        return;
    // The nodes are collected first and deleted last, so that no index shifts while the tree is
    // being walked.
    std::vector<QEQuenfelShaderNode*> lighting;
    for (int i = 0; i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        if (node != nullptr && QEQuenfelInterface::IsLightingNode(node))
            lighting.push_back(node);
    }
    if (lighting.empty())
        return;
    auto isLighting = [&lighting](QEQuenfelShaderNode* n) {
        for (QEQuenfelShaderNode* l : lighting)
            if (l == n)
                return true;
        return false;
    };
    // Links are cleared before the deletes below; otherwise a remaining input would still point at
    // a deleted node.
    for (int i = 0; i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        for (int k = 0; node != nullptr && k < node->NumInputs(); ++k)
            if (isLighting(node->Input(k)->mLinkedNode))
                node->Input(k)->mLinkedNode = nullptr;
    }
    // Without the string resource these stay empty, and the warning then shows just the count and
    // the node names.
    BString head, one, many;
    if (XMLStringRes* strings = gXMLStringRes) {
        strings->GetStringRes(83, 2, head, true, true);
        strings->GetStringRes(83, 3, one, true, true);
        strings->GetStringRes(83, 4, many, true, true);
    }
    char count[300];
    std::snprintf(count, sizeof count, "%ld %s", static_cast<long>(lighting.size()),
                  (lighting.size() == 1 ? one : many).c_str());
    std::string text = std::string(head.c_str()) + count;
    for (QEQuenfelShaderNode* node : lighting) {
        char line[256];
        std::snprintf(line, 255, "   %s\n", node->GetExternalName());
        text += line;
    }
    // The message is cut to 1023 characters, so a long list of nodes loses its last lines.
    bWarning(text.substr(0, 1023).c_str());
    for (QEQuenfelShaderNode* node : lighting)
        tree->DeleteNode(node);
}

// Brings the renderer-side data in line with the finished tree. It must come last, once links are
// resolved and the root is settled, since the background case follows a link from one node to
// another.
void UpdateAfterRead(QEQuenfelShaderTree* tree)
{
    for (int i = 0; i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        if (node == nullptr)
            continue;
        const char* kind = node->GetComponentName();
        if (Same(kind, "korvu")) {
            UpdateKorvuTextures(node);
        } else if (Same(kind, "background")) {
            QEQuenfelInput* color = node->InputByInternalName("Color");
            QEQuenfelShaderNode* movie = color != nullptr ? color->mLinkedNode : nullptr;
            QEQuenfelInput* source = movie != nullptr && Same(movie->GetComponentName(), "movie")
                                         ? movie->InputByInternalName("Video_Source")
                                         : nullptr;
            // A background's linked movie node that names some video is pointed at the scene's
            // current movie instead. An empty source stays empty, and without a current movie the
            // name that was read stays.
            if (source != nullptr && source->GetTheString()[0] != '\0' && gMovie != nullptr &&
                gMovie->mMovieName[0] != '\0')
                source->SetTheString(gMovie->mMovieName);
            node->UpdateKorvuMaterial();
        } else if (Same(kind, "movie")) {
            node->UpdateKorvuMaterial();
        }
    }
}

// Reads the rest of a line (quotes removed) into a text of at most size - 1 characters.
std::string RestOfLine(BFile* file, int size)
{
    // One byte more than the size given to the reader, so the terminator set below has a place
    // even if the reader fills all of its size.
    std::vector<char> buf(static_cast<size_t>(size) + 1, '\0');
    file->readUntilEOL(buf.data(), size, true);
    buf[static_cast<size_t>(size)] = '\0';
    return buf.data();
}

QEQuenfelShaderNode* NodeOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEQuenfelShaderNode*>(parser->GetData()) : nullptr;
}

QEQuenfelInput* InputOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEQuenfelInput*>(parser->GetData()) : nullptr;
}

QEMapInfo* MapRecord(int index)
{
    // Index 1 means no map and 0 means none was recorded, so real maps start at 2.
    if (gTextureHandler == nullptr || index < 2)
        return nullptr;
    // The textures are tried first and the bump maps second, so an index known to both gives the
    // texture.
    QEMapInfo* map = gTextureHandler->GetTextureByIndex(index);
    return map != nullptr ? map : gTextureHandler->GetBumpByIndex(index);
}

// The display name through the material-name map: the whole word, else each underscore piece.
std::string LocalizedNodeName(const char* word)
{
    if (gK5MaterialNativeToLocalNames == nullptr)
        return word;
    char whole[256];
    if (LocalizeKorvu5ActorNames(word, whole, sizeof whole))
        return whole;
    std::string out;
    const std::string text = word;
    size_t start = 0;
    // Splits at underscores, translating piece by piece. For "Blend__Color" the pieces are
    // "Blend", an empty one that is dropped, and "Color", giving "Blend_Color" when neither is in
    // the map. At the last piece, end is the text size, so start passes it and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('_', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty()) {
            BString local;
            if (gK5MaterialNativeToLocalNames->LookupLowerCase(piece.c_str(), local))
                piece = local.c_str();
            out += (out.empty() ? "" : "_") + piece;
        }
        start = end + 1;
    }
    return out.substr(0, 255);
}

}  // namespace

// ==== tree block =================================================================================

long mtlBlockCmd_readShaderTreeBlock(MEMaterial* material, BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    QEScene* scene = QEScene::msCurrentScene;
    QEActor3D* actor = ChannelOwner(gLastParsedSceneObject);
    // The block has to be consumed even though it can't be used; otherwise its lines would be
    // taken for keywords of the enclosing material block. The material's present tree is not
    // touched in this case.
    if (actor == nullptr || scene == nullptr || material == nullptr) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    // A material file, a light set, or an update of existing items with pose data is applied to
    // something that already has a root of its own kind. In those reads the existing root is set
    // aside as a candidate to survive the replacement.
    const bool keepRoot = (gIOFlags & (kIOMaterialFile | kIOLightSet)) != 0 ||
                          ((gIOFlags & kIOUpdateExisting) != 0 && (gIOFlags & kIOPoseData) != 0);
    QEQuenfelShaderNode* kept = nullptr;
    if (keepRoot && TreeOf(material) != nullptr) {
        QEQuenfelShaderTree* old = TreeOf(material);
        kept = RootOf(old);
        if (kept != nullptr) {
            // The old channels are deleted now, so that the new tree's inputs can't bind by name
            // to channels that still feed the old root.
            UnbindChannels(kept, actor);
            // Takes the root out of the old tree, because that tree is destroyed below while the
            // root is still needed. Its links are cleared next, since they point at nodes that go
            // with the old tree.
            old->ReplaceNode(kept, nullptr);
            for (int i = 0; i < kept->NumInputs(); ++i)
                kept->Input(i)->mLinkedNode = nullptr;
        }
    }
    // From here on the old tree is gone, whatever the block turns out to hold.
    DestroyTree(material);
    auto* tree = new QEQuenfelShaderTree(material);
    tree->mOwningActor = actor;
    material->mShaderTree = tree;

    // Node entries create their nodes only while the scene has this interface, so one is made for
    // the duration of the read if the scene has none.
    QEQuenfelInterface* madeBridge = nullptr;
    if (scene->mQuenfelInterface == nullptr) {
        madeBridge = new QEQuenfelInterface(scene);
        scene->mQuenfelInterface = madeBridge;
    }
    {
        // The sub-parser handles just "node" entries. Its data object is the tree, and its outer
        // parser is the material's, through which the shared material state is reached.
        QEParser sub;
        sub.SetOuter(parser);
        sub.SetScene(parser->GetScene() != nullptr ? parser->GetScene() : scene);
        sub.SetItemName(parser->GetItemName());
        sub.SetData(tree);
        addShaderTreeCommands(&sub);
        sub.ParseAsciiStream(file);
    }
    // A block without a usable node leaves the material with no tree at all, neither the old one
    // nor an empty new one.
    if (tree->NumNodes() == 0) {
        DestroyTree(material);
        QEQuenfelShaderNode::Destroy(kept);
        delete madeBridge;
        return 0;
    }
    for (int i = 0; i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        if (node == nullptr)
            continue;
        MakeNameUnique(tree, node);
    }
    // Links resolve after every name is final, so a link may name a node written later.
    for (int i = 0; i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        for (int k = 0; node != nullptr && k < node->NumInputs(); ++k) {
            QEQuenfelInput* input = node->Input(k);
            // Binding happens in the same pass as linking; both need only the names collected
            // while parsing and the final node names.
            BindChannels(tree, node, input, actor);
            const char* link = input->GetNodeName();
            if (link[0] != '\0' && !Same(link, "NO_NODE"))
                input->mLinkedNode = tree->Node(tree->NodeIndexFromInternalName(link));
        }
    }
    // The old root takes over only when the read root is of another kind, as when a "korvu"
    // material file is loaded onto a light. With equal kinds the root just read stands and the old
    // one is destroyed below.
    if (kept != nullptr) {
        QEQuenfelShaderNode* read = RootOf(tree);
        if (read != nullptr && !Same(read->GetComponentName(), kept->GetComponentName())) {
            tree->ReplaceNode(read, kept);
            CopyRootInputs(kept, read);
            // The replaced root's inputs were bound in the loop above, so their channels hold
            // addresses inside it and must go before the node does.
            UnbindChannels(read, actor);
            QEQuenfelShaderNode::Destroy(read);
            kept = nullptr;
        }
    }
    // Runs after the root swap, because the test looks at the kind of the tree's first node.
    if (keepRoot)
        DropLightingNodes(tree);
    QEQuenfelShaderNode::Destroy(kept);
    UpdateAfterRead(tree);
    delete madeBridge;
    return 0;
}

long mtlBlockCmd_shaderTreeBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item)
{
    // Set before the block is read, so it records that the block was present even if its content
    // is skipped.
    if (parser != nullptr)
        parser->MaterialState().hasTreeBlock = true;
    auto* material = parser != nullptr ? static_cast<MEMaterial*>(parser->GetData()) : nullptr;
    const long result = mtlBlockCmd_readShaderTreeBlock(material, file, parser, keyword, name, item);
    // The material is selected whatever became of its tree, including when the block was skipped.
    if (QEScene::msCurrentScene != nullptr && material != nullptr)
        QEScene::msCurrentScene->SelectMaterial(material);
    return result;
}

void addShaderTreeCommands(QEParser* parser)
{
    if (parser != nullptr)
        parser->AddCommand("node", mtlBlockCmd_shaderNodeBlock, 0);
}

long mtlBlockCmd_shaderNodeBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The entry line is "node <kind> <internal name>": the kind is one word, and the rest of the
    // line, quotes removed, is the name, so a name may contain blanks.
    auto* tree = parser != nullptr ? static_cast<QEQuenfelShaderTree*>(parser->GetData()) : nullptr;
    char kind[32];
    if (file == nullptr || tree == nullptr || !file->getword(kind, sizeof kind))
        return 0;
    const std::string internalName = RestOfLine(file, 31);
    QEScene* scene = QEScene::msCurrentScene;
    if (scene == nullptr) {
        parser->AbortCurrentBlock(file);
        return 0;
    }
    QEQuenfelShaderNode* node =
        scene->mQuenfelInterface != nullptr ? QEQuenfelInterface::CreateShaderNode(kind) : nullptr;
    // An unknown kind costs only its own block; reading goes on with the next node of the tree.
    if (node == nullptr) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    // The name must be set before the block is parsed, since a "node" line inside it is compared
    // with this name to drop links of a node to itself. MakeNameUnique may still change it after
    // the whole tree is read.
    node->SetInternalName(internalName.c_str());
    tree->AddNode(node);
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetItemName(parser->GetItemName());
    sub.SetData(node);
    addShaderNodeCommands(&sub);
    sub.ParseAsciiStream(file);
    return 0;
}

int writeShaderTree(BFile* file, QEQuenfelShaderTree* tree)
{
    if (file == nullptr || tree == nullptr)
        return -1;
    for (int i = 0; i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        if (node == nullptr)
            continue;
        // Kind and internal name are quoted in the order shaderNodeBlock reads them. The internal
        // name, not the display name, identifies the node, because links refer to it.
        if (!file->printf("\t\t\tnode \"%s\" \"%s\"\n\t\t\t\t{\n", node->GetComponentName(),
                          node->InternalName()) ||
            writeShaderNode(file, node) != 0 || !file->printf("\t\t\t\t}\n"))
            return -1;
    }
    return 0;
}

// ==== node and input blocks ======================================================================

void addShaderNodeCommands(QEParser* parser)
{
    if (parser == nullptr)
        return;
    parser->AddCommand("name", mtlBlockCmd_shaderNodeName, 0);
    parser->AddCommand("pos", mtlBlockCmd_shaderNodePos, 0);
    parser->AddCommand("inputsCollapsed", mtlBlockCmd_shaderNodeInputsCollapsed, 0);
    parser->AddCommand("showPreview", mtlBlockCmd_shaderNodeShowPreview, 0);
    // "input" is the one-line form and "nodeInput" the block form of the same data. Both fill an
    // existing input of the node; writeShaderNode writes only the block form.
    parser->AddCommand("input", mtlBlockCmd_Input, 0);
    parser->AddCommand("nodeInput", mtlBlockCmd_shaderNodeInput, 0);
    parser->AddCommand("gamma", mtlBlockCmd_shaderNodeGamma, 0);
}

void addShaderNodeInputCommands(QEParser* parser)
{
    if (parser == nullptr)
        return;
    parser->AddCommand("name", mtlBlockCmd_shaderNodeInputName, 0);
    parser->AddCommand("value", mtlBlockCmd_shaderNodeInputValue, 0);
    parser->AddCommand("parmR", mtlBlockCmd_shaderNodeInputParmR, 0);
    parser->AddCommand("parmG", mtlBlockCmd_shaderNodeInputParmG, 0);
    parser->AddCommand("parmB", mtlBlockCmd_shaderNodeInputParmB, 0);
    parser->AddCommand("node", mtlBlockCmd_shaderNodeInputNode, 0);
    parser->AddCommand("file", mtlBlockCmd_shaderNodeInputFile, 0);
}

long mtlBlockCmd_shaderNodeName(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelShaderNode* node = NodeOf(parser);
    char word[32];
    // The display name is translated for the user, while the internal name stays as read, so links
    // don't depend on the language.
    if (file != nullptr && node != nullptr && file->getword(word, sizeof word))
        node->SetExternalName(LocalizedNodeName(word).c_str());
    return 0;
}

long mtlBlockCmd_shaderNodePos(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelShaderNode* node = NodeOf(parser);
    int x = 0, y = 0;
    // The node moves only if both numbers are read; a half-read position leaves it where it was.
    if (file != nullptr && node != nullptr && file->getint(&x) && file->getint(&y))
        node->SetLoc(x, y);
    return 0;
}

long mtlBlockCmd_shaderNodeInputsCollapsed(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelShaderNode* node = NodeOf(parser);
    long v = 0;
    if (file != nullptr && node != nullptr && file->getlong(&v))
        node->mInputsCollapsed = v != 0;
    return 0;
}

long mtlBlockCmd_shaderNodeShowPreview(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelShaderNode* node = NodeOf(parser);
    long v = 0;
    if (file != nullptr && node != nullptr && file->getlong(&v))
        node->mShowPreview = v != 0;
    return 0;
}

long mtlBlockCmd_shaderNodeGamma(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelShaderNode* node = NodeOf(parser);
    float gamma = 0.0f;
    if (file == nullptr || node == nullptr || !file->getfloat(&gamma) ||
        !Same(node->GetComponentName(), "image_map"))
        return 0;
    int& lastTexture = parser->MaterialState().lastTexture;
    QEMapInfo* map = MapRecord(lastTexture);
    if (map == nullptr)
        return 0;
    // A gamma line means the map has its own gamma, so the scene's is switched off even when the
    // number is zero or negative; in that case the map's earlier gamma value stays.
    map->mUseSceneGamma = false;
    if (gamma > 0.0f)
        map->mGamma = gamma;
    // Using up the index makes a second gamma line do nothing until another "file" entry records a
    // map.
    lastTexture = 0;
    return 0;
}

long mtlBlockCmd_shaderNodeInput(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelShaderNode* node = NodeOf(parser);
    if (file == nullptr || node == nullptr)
        return 0;
    std::string name = RestOfLine(file, 31);
    // Some files spell this input without the first "s"; the node knows it only under the full
    // spelling, so the lookup would miss it.
    if (name == "Tranparency_Falloff")
        name = "Transparency_Falloff";
    QEQuenfelInput* input = node->InputByInternalName(name.c_str());
    // Without the input the block stays in the stream and the node parser skips it.
    if (input == nullptr)
        return 0;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetItemName(parser->GetItemName());
    sub.SetData(input);
    addShaderNodeInputCommands(&sub);
    sub.ParseAsciiStream(file);
    return 0;
}

long mtlBlockCmd_Input(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelShaderNode* node = NodeOf(parser);
    char name[32];
    float v[3];
    if (file == nullptr || node == nullptr || !file->getword(name, sizeof name) || !file->getfloat(&v[0]) ||
        !file->getfloat(&v[1]) || !file->getfloat(&v[2]))
        return 0;
    std::vector<char> line(2048, '\0');
    // Quotes are kept here, unlike in RestOfLine, because getwordHack needs them to keep a quoted
    // name or path with blanks in one token.
    file->readUntilEOL(line.data(), 2047, false);
    char* text = line.data();
    std::vector<std::string> tokens;
    char* afterFourth = nullptr;
    char token[1024];
    for (char* at = text; (at = getwordHack(at, token, sizeof token)) != nullptr;) {
        tokens.push_back(token);
        // Remembers where the fifth field begins, so that the file can be taken from the raw text
        // instead of from a token.
        if (tokens.size() == 4)
            afterFourth = at;
    }
    QEQuenfelInput* input = node->InputByInternalName(name);
    if (input == nullptr)
        return 0;
    input->SetInternalName(name);
    SetValues(input, v);
    std::string parms[3], link, path;
    // Two fields are the short form, link and file. With five or more, "NO_PARM NO_PARM NO_PARM
    // Blend my pic.jpg" gives six tokens, yet the path is the whole text after "Blend": "my
    // pic.jpg".
    if (tokens.size() == 2) {
        link = tokens[0];
        path = tokens[1];
    } else if (tokens.size() >= 5) {
        // The file is the rest of the text, so an unquoted path with blanks counts as one field.
        for (int c = 0; c < 3; ++c)
            parms[c] = tokens[static_cast<size_t>(c)].substr(0, 31);
        link = tokens[3].substr(0, 31);
        path = afterFourth;
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
    } else {
        // A malformed line keeps the name and numbers and sets no links, channels or file.
        return 0;
    }
    // The placeholder words become empty names, which BindChannels and the link pass skip. The
    // names are only stored here and resolved when the whole tree has been read.
    auto noneAs = [](const std::string& s, const char* none) { return s == none ? std::string() : s; };
    input->SetParmRName(noneAs(parms[0], "NO_PARM").c_str());
    input->SetParmGName(noneAs(parms[1], "NO_PARM").c_str());
    input->SetParmBName(noneAs(parms[2], "NO_PARM").c_str());
    input->SetNodeName(noneAs(link, "NO_NODE").c_str());
    if (!path.empty())
        input->SetTheString(path.c_str());
    return 0;
}

long mtlBlockCmd_shaderNodeInputName(BFile* file, QEParser*, char*, char*, void*)
{
    // The word is read just to consume it; an input is known by its internal name, and its display
    // name isn't changed by the file.
    char word[32];
    if (file != nullptr)
        file->getword(word, sizeof word);
    return 0;
}

long mtlBlockCmd_shaderNodeInputValue(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelInput* input = InputOf(parser);
    float v[3];
    // Three numbers are required even for an input that uses one, matching the writer, which puts
    // out all three. If one is missing, nothing is stored.
    if (file != nullptr && input != nullptr && file->getfloat(&v[0]) && file->getfloat(&v[1]) &&
        file->getfloat(&v[2]))
        SetValues(input, v);
    return 0;
}

namespace {

// Stores a channel name for one component, 0 to 2 for red, green and blue. The channel itself is
// looked up later by BindChannels, so the actor's channels needn't be known while the block is
// parsed.
long ReadParmName(BFile* file, QEParser* parser, int component)
{
    QEQuenfelInput* input = InputOf(parser);
    if (file == nullptr || input == nullptr)
        return 0;
    std::string name = RestOfLine(file, 31);
    if (name == "NO_PARM")
        name.clear();
    input->mChannels[component].name = name.c_str();
    return 0;
}

}  // namespace

long mtlBlockCmd_shaderNodeInputParmR(BFile* file, QEParser* parser, char*, char*, void*)
{
    return ReadParmName(file, parser, 0);
}

long mtlBlockCmd_shaderNodeInputParmG(BFile* file, QEParser* parser, char*, char*, void*)
{
    return ReadParmName(file, parser, 1);
}

long mtlBlockCmd_shaderNodeInputParmB(BFile* file, QEParser* parser, char*, char*, void*)
{
    return ReadParmName(file, parser, 2);
}

long mtlBlockCmd_shaderNodeInputNode(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelInput* input = InputOf(parser);
    if (file == nullptr || input == nullptr)
        return 0;
    std::string name = RestOfLine(file, 31);
    const QEQuenfelShaderNode* own = input->mParentNode;
    // A node linked to itself would make the tree circular, so such a link is treated like
    // "NO_NODE".
    if (name == "NO_NODE" || (own != nullptr && name == own->InternalName()))
        name.clear();
    input->SetNodeName(name.c_str());
    return 0;
}

long mtlBlockCmd_shaderNodeInputFile(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEQuenfelInput* input = InputOf(parser);
    if (file == nullptr || input == nullptr)
        return 0;
    const std::string text = RestOfLine(file, 1023);
    if (EmptyMapFilePath(text.c_str())) {
        input->SetTheString("NO_MAP");
        return 0;
    }
    std::string stored = text;
    // Only a name with a folder part is looked up on disk. A bare "wood.jpg" stays as read, and so
    // does a path that leads to no regular file, so the reference isn't lost when the file is
    // absent.
    if (text.find_first_of(":\\/") != std::string::npos) {
        const BString full =
            BPath(text.c_str(), BPath::kAutoPath, KorvuContentCurrentPath().c_str()).GetFullPath();
        struct stat st;
        if (full.c_str()[0] != '\0' && stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            stored = full.c_str();
    }
    input->SetTheString(stored.c_str());
    // The texture handler gets the name as it was read, not the resolved path. The index goes into
    // the state shared through the top-level parser, where the node's later "gamma" line finds it.
    parser->MaterialState().lastTexture = AddKorvuMapFile(0, 0, text.c_str(), false);
    return 0;
}

// For the text "a b" c with its first part in quotes, the first call gives the token a b and
// returns the position after the closing quote; the second call gives c. A third call finds the
// end of the text and returns null.
char* getwordHack(char* text, char* token, int size)
{
    if (text == nullptr || token == nullptr || size < 1)
        return nullptr;
    token[0] = '\0';
    char* at = text;
    if (*at == '\0')
        return nullptr;
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f' || *at == '\v')
        ++at;
    int stored = 0;
    bool quoted = false, sawQuote = false;
    while (*at != '\0') {
        // The unsigned type matters for the 0xFF test below: with a signed char that byte would be
        // negative and never match.
        const unsigned char c = static_cast<unsigned char>(*at);
        if (quoted) {
            ++at;
            if (c == '"')
                break;
        } else {
            // A quote may also open inside a word: ab"c d" gives the single token abc d. The
            // closing quote ends the token even if more text follows directly.
            if (c == '"') {
                quoted = sawQuote = true;
                ++at;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xFF) {
                ++at;
                break;
            }
            ++at;
        }
        // Characters beyond the token's size are still consumed, so an overlong word is cut short
        // and not split into two tokens.
        if (stored < size - 1)
            token[stored++] = static_cast<char>(c);
    }
    token[stored] = '\0';
    // An empty pair of quotes is a real, empty token and returns a position; text with only blanks
    // left returns null and ends the caller's loop.
    return stored == 0 && !sawQuote ? nullptr : at;
}

int writeShaderNode(BFile* file, QEQuenfelShaderNode* node)
{
    if (file == nullptr || node == nullptr)
        return -1;
    int lastTexture = 0;
    // The two switches are written only when set, so a missing line means the node keeps the state
    // it was created with.
    if (!file->printf("\t\t\t\tname \"%s\"\n", node->GetExternalName()) ||
        !file->printf("\t\t\t\tpos %d %d\n", node->LocX(), node->LocY()) ||
        (node->mInputsCollapsed && !file->printf("\t\t\t\tinputsCollapsed %d\n", 1)) ||
        (node->mShowPreview && !file->printf("\t\t\t\tshowPreview %d\n", 1)))
        return -1;
    for (int i = 0; i < node->NumInputs(); ++i) {
        QEQuenfelInput* input = node->Input(i);
        if (!file->printf("\t\t\t\tnodeInput \"%s\"\n\t\t\t\t\t{\n", input->GetInternalName()) ||
            writeShaderNodeInput(file, input, &lastTexture) != 0 || !file->printf("\t\t\t\t\t}\n"))
            return -1;
    }
    // The gamma line goes after all the inputs because reading it depends on the map index left by
    // a "file" entry before it. It is written only for a map with its own gamma; a map that uses
    // the scene's gets no line.
    QEMapInfo* map =
        Same(node->GetComponentName(), "image_map") && lastTexture > 1 && gTextureHandler != nullptr
            ? gTextureHandler->GetTextureByIndex(lastTexture)
            : nullptr;
    if (map != nullptr && !map->mUseSceneGamma &&
        !file->printf("\t\t\t\tgamma %f\n", static_cast<double>(map->mGamma)))
        return -1;
    return 0;
}

int writeShaderNodeInput(BFile* file, QEQuenfelInput* input, int* mapIndex)
{
    if (file == nullptr || input == nullptr)
        return -1;
    // %g keeps six significant digits, so 0.123456789 is written as 0.123457.
    if (!file->printf("\t\t\t\t\tname \"%s\"\n", input->GetName()) ||
        !file->printf("\t\t\t\t\tvalue %g %g %g\n", static_cast<double>(input->mValues[0]),
                      static_cast<double>(input->mValues[1]), static_cast<double>(input->mValues[2])))
        return -1;
    static const char* const kParm[] = {"parmR", "parmG", "parmB"};
    for (int c = 0; c < 3; ++c) {
        // The name comes from the bound channel, not from the text read earlier, so a name that
        // matched no channel is written as NO_PARM.
        QEQuenfelShaderNodeParm* parm = input->mChannels[c].parm;
        const bool ok = parm != nullptr
                            ? file->printf("\t\t\t\t\t%s \"%s\"\n", kParm[c], parm->GetInternalName())
                            : file->printf("\t\t\t\t\t%s NO_PARM\n", kParm[c]);
        if (!ok)
            return -1;
    }
    // The linked node's present internal name is written, so a link to a node that was renamed to
    // "Blend_1" while reading resolves again on the next read.
    const bool linked = input->mLinkedNode != nullptr;
    if (!(linked ? file->printf("\t\t\t\t\tnode \"%s\"\n", input->mLinkedNode->InternalName())
                 : file->printf("\t\t\t\t\tnode NO_NODE\n")))
        return -1;
    const char* text = input->GetTheString();
    if (text == nullptr || text[0] == '\0' || Same(text, "NO_MAP"))
        return file->printf("\t\t\t\t\tfile NO_MAP\n") ? 0 : -1;
    std::string written = text;
    if (gTextureHandler != nullptr) {
        // The handler is searched by file name alone, without the folder, so a stored full path
        // still finds its registered map.
        BString leaf;
        BPath(text, BPath::kAutoPath, KorvuContentRootPath().c_str()).GetFileName(&leaf, true);
        const int index = gTextureHandler->FindTextureIndex(leaf.c_str());
        QEMapInfo* map = index > 1 ? gTextureHandler->GetTextureByIndex(index) : nullptr;
        if (map != nullptr) {
            // A registered map supplies its own path for the file; an unregistered one is written
            // as the input holds it. The caller's index is set only here, so after several inputs
            // it holds the last registered map.
            written = map->FilePathForWrite().c_str();
            if (mapIndex != nullptr)
                *mapIndex = index;
        }
    }
    return file->printf("\t\t\t\t\tfile \"%s\"\n", written.c_str()) ? 0 : -1;
}
