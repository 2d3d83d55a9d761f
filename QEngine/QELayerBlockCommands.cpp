/*
 * Reads animation layers from the scene text. tovelDocCmd_layerBlock finds or makes a layer and
 * fills in its settings through a sub-parser, whose data item is that layer;
 * tovelDocCmd_setAnimationLayer makes a layer current, so that the key lines after it go there.
 * Both find layers by name, trying the manager's duplicated layers first when mUseDuplicateNames
 * is set, and both return the layer's address as a long, or 0 for none. The layers they make are
 * handed to the scene's layer manager.
 */
#include "QEngine/QELayerBlockCommands.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {
const char kQELayerBlockCommandsFile[] = "QEngine/QELayerBlockCommands";
// Counts the terminating zero, so at most 255 characters of a line are kept.
constexpr int kLineSize = 256;

// An explicit data argument goes before the parser's data item. The result is null when the
// block's layer could not be found or made.
QEAnimationLayer* LayerOf(QEParser* parser, void* data)
{
    return static_cast<QEAnimationLayer*>(
        data != nullptr ? data : (parser != nullptr ? parser->GetData() : nullptr));
}

// The cast needs a long that is as wide as a pointer. A null layer gives 0, the same value the
// handlers return for failure.
long AsResult(QEAnimationLayer* layer)
{
    return reinterpret_cast<long>(static_cast<void*>(layer));
}

std::string Trimmed(const char* text)
{
    std::string s(text != nullptr ? text : "");
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    // Text made only of blanks has to leave here, because substr would throw when given npos as
    // its start.
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

std::string QELayerBlockCommandsRestOfLine(BFile* file)
{
    // Zero-filled, so a null file gives an empty string and not stray characters.
    char line[kLineSize] = {};
    if (file != nullptr)
        file->readUntilEOL(line, sizeof line, true);
    return Trimmed(line);
}

// The first layer of the list with exactly this name, of any kind.
QEAnimationLayer* LayerNamed(QEAnimationLayerManager* manager, const char* name)
{
    // Names need not be unique, since layers read from a file keep their names as they are; the
    // earliest in the list wins.
    for (int32_t i = 0; i < manager->NumbLayers(); ++i)
        if (std::strcmp(manager->GetLayer(i)->GetName(), name) == 0)
            return manager->GetLayer(i);
    return nullptr;
}
}  // namespace

long tovelDocCmd_layerBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* layer)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    QEScene* scene = parser->GetScene();
    sub->SetScene(scene);
    std::string itemName = Trimmed(name);
    PB_ASSERT(!itemName.empty(), kQELayerBlockCommandsFile);
    // The assertion reports the missing name, and reading then goes on with a fixed one so that
    // the block's lines are still consumed.
    if (itemName.empty())
        itemName = "layerWithNoName";
    sub->SetItemName(itemName.c_str());
    QEAnimationLayerManager* manager = scene != nullptr ? scene->mLayerManager : nullptr;
    PB_ASSERT(manager != nullptr, kQELayerBlockCommandsFile);
    QEAnimationLayer* found = static_cast<QEAnimationLayer*>(layer);
    // A layer passed in by the caller is used as it is, and the name then plays no part in
    // choosing it.
    if (found == nullptr && manager != nullptr) {
        if (manager->mUseDuplicateNames)
            found = manager->FindDuplicatedLayer(itemName.c_str());
        if (found == nullptr)
            found = manager->FindLayer(itemName.c_str());
    }
    const bool layerKeyword =
        keyword != nullptr && (std::strcmp(keyword, "layer") == 0 || std::strcmp(keyword, "keyLayer") == 0);
    // Only these two keywords may make a layer. Under any other keyword an unknown name leaves
    // found null; the block is still parsed, but its settings go nowhere.
    if (found == nullptr && manager != nullptr && layerKeyword) {
        found = manager->CreateNewLayer();
        if (found != nullptr)
            found->SetName(itemName.c_str());  // as read: not made unique
    }
    sub->SetData(found);
    sub->AddCommand("combine", layerBlockCmd_combine, 0);
    sub->AddCommand("preBlendType", layerBlockCmd_blendType, 0);
    sub->AddCommand("postBlendType", layerBlockCmd_blendType, 0);
    sub->AddCommand("on", layerBlockCmd_getInt, 0);
    sub->AddCommand("preBlendFrames", layerBlockCmd_getInt, 0);
    sub->AddCommand("postBlendFrames", layerBlockCmd_getInt, 0);
    sub->AddCommand("startFrame", layerBlockCmd_getInt, 0);
    sub->AddCommand("length", layerBlockCmd_getInt, 0);
    // Settings take effect line by line in file order, through the handlers added above.
    sub->ParseAsciiStream(file);
    return AsResult(found);
}

long layerBlockCmd_combine(BFile* file, QEParser* parser, char*, char*, void* data)
{
    // The word is read before the layer is checked, so it leaves the stream even when there is no
    // layer to change.
    const std::string word = QELayerBlockCommandsRestOfLine(file);
    QEAnimationLayer* layer = LayerOf(parser, data);
    PB_ASSERT(layer != nullptr, kQELayerBlockCommandsFile);
    if (layer == nullptr)
        return 0;
    // An unknown word keeps the present edit type. SetEditType may convert the values of keys the
    // layer already holds, so this is more than setting a field.
    if (word == "replace")
        layer->SetEditType(QEAnimationLayer::kReplace);
    else if (word == "add")
        layer->SetEditType(QEAnimationLayer::kAdd);
    else if (word == "multiply")
        layer->SetEditType(QEAnimationLayer::kMultiply);
    else
        PB_ASSERT(false, kQELayerBlockCommandsFile);
    return 0;
}

long layerBlockCmd_blendType(BFile* file, QEParser* parser, char*, char*, void* data)
{
    // Takes the value off the stream so that it is not parsed as the next keyword; the layer is
    // left unchanged.
    QELayerBlockCommandsRestOfLine(file);
    PB_ASSERT(LayerOf(parser, data) != nullptr, kQELayerBlockCommandsFile);
    return 0;
}

long layerBlockCmd_getInt(BFile* file, QEParser* parser, char* keyword, char*, void* data)
{
    int n = 0;
    // The number is consumed before the layer and IO_SKIP_KEYS are tested, which keeps the parser
    // in step when the setting is not applied.
    if (file == nullptr || keyword == nullptr || !file->getint(&n))
        return 0;
    QEAnimationLayer* layer = LayerOf(parser, data);
    if (layer == nullptr || (gIOFlags & IO_SKIP_KEYS))
        return 0;
    // One handler serves several keywords, and the keyword picks the target. Any nonzero number
    // switches the layer on. Start and length go through their setters, while the blend lengths
    // are stored directly, without a range check.
    if (std::strcmp(keyword, "on") == 0)
        layer->mOn = n != 0;
    else if (std::strcmp(keyword, "startFrame") == 0)
        layer->SetStartFrame(n);
    else if (std::strcmp(keyword, "length") == 0)
        layer->SetLength(n);
    else if (std::strcmp(keyword, "preBlendFrames") == 0)
        layer->mPreBlendFrames = n;
    else if (std::strcmp(keyword, "postBlendFrames") == 0)
        layer->mPostBlendFrames = n;
    return 0;
}

long tovelDocCmd_setAnimationLayer(BFile* file, QEParser* parser, char* keyword, char* name, void*)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    PB_ASSERT(scene != nullptr, kQELayerBlockCommandsFile);
    if (scene == nullptr)
        return 0;
    std::string line = Trimmed(name);
    // The rest of the line is read from the file only when the parser did not already pass it as
    // name.
    if (line.empty())
        line = QELayerBlockCommandsRestOfLine(file);
    // One pair of quotes around the whole line is removed, so "kfrm Walk" in quotes reads the same
    // as without them.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
    if (line.size() > kLineSize - 1)
        line.resize(kLineSize - 1);
    const size_t typeEnd = line.find_first_of(" \t");
    const std::string type = line.substr(0, typeEnd);
    // The type ends at the first blank and everything after it is the name, so "kfrm  Layer 2"
    // gives type "kfrm" and name "Layer 2". A line of one word is all type and gets the fallback
    // name below.
    std::string layerName = typeEnd == std::string::npos ? std::string() : Trimmed(line.c_str() + typeEnd);
    PB_ASSERT(!type.empty() && !layerName.empty(), kQELayerBlockCommandsFile);
    if (layerName.empty())
        layerName = "Layer_1";
    // Made on demand, so a scene without a layer manager can still take layers from a file.
    if (scene->mLayerManager == nullptr)
        scene->mLayerManager = new (std::nothrow) QEAnimationLayerManager(scene);
    QEAnimationLayerManager* manager = scene->mLayerManager;
    if (manager == nullptr)
        return 0;
    QEAnimationLayer* layer = nullptr;
    if (manager->mUseDuplicateNames)
        layer = manager->FindDuplicatedLayer(layerName.c_str());
    if (layer == nullptr)
        layer = LayerNamed(manager, layerName.c_str());
    if (layer != nullptr) {
        // Inside a keys block the parser's data is the channel being read; a key-clearing range
        // set by the scene empties the channel's keys of this layer first.
        const bool inKeys = keyword != nullptr && std::strcmp(keyword, "layer") == 0;
        QEParm* channel = inKeys ? static_cast<QEParm*>(parser->GetData()) : nullptr;
        // Must come before the layer's keys are read, or the new ones would be deleted as well. As
        // in the keys block, a last frame of 0 or less means no clearing.
        if (channel != nullptr && scene->mClearKeysLast > 0)
            channel->DeleteLayerKeyRange(layer, scene->mClearKeysFirst, scene->mClearKeysLast);
        manager->SetCurrentLayer(layer);
        return AsResult(layer);
    }
    // The type word matters only for a layer that has to be made; an existing one was accepted
    // above whatever the line says.
    if (type != "kfrm") {
        PB_ASSERT(false, kQELayerBlockCommandsFile);
        // With no current layer, the key lines that follow go to the channel's own interpolator
        // and not to the layer that was current before.
        manager->SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
        return 0;
    }
    QEKeyFrameLayer* made = new (std::nothrow) QEKeyFrameLayer(layerName.c_str(), scene);
    if (made == nullptr || !manager->mLayers.Append(made)) {
        // The manager did not take the layer, so it is deleted here; deleting null after a failed
        // allocation does nothing. The current layer stays as it was.
        delete made;
        return 0;
    }
    // Done only once the layer is in the manager's list, so the current layer is one the manager
    // holds.
    manager->SetCurrentLayer(made);
    return AsResult(made);
}
