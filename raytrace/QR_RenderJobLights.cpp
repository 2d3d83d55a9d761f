// The render job's lights, texture list, shader trees and extra outputs: writers and readers.
#include "CXML_Tree/IXML_TreeNode.h"
#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFImageWorld.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_ShaderOwnership.h"
#include "raytrace/QR_VideoNodeStandIn.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

IXML_TreeNode* Element(IXML_TreeNode* parent, const char* name)
{
    // May give null; the callers in this file test for it before they add anything to the new
    // element.
    return QR_XmlAddChildNode(parent, name, 0);
}

// Exact comparison, case included: a child called "light" is not a "Light". The walks below use it
// to step over children of other kinds.
bool Named(const IXML_TreeNode* node, const char* name)
{
    return std::strcmp(node->GetText(), name) == 0;
}

// Counts direct children only. The readers use it as an upper bound for a count stored in the
// file, so an array is never made longer than the elements that can fill it.
unsigned CountChildren(IXML_TreeNode* node, const char* name)
{
    unsigned n = 0;
    for (IXML_TreeNode* c = node->GetFirstChildNode(); c != nullptr; c = c->GetNextSiblingNode()) {
        n += Named(c, name) ? 1 : 0;
    }
    return n;
}

// An owned copy in platform memory, as the tree's disposal frees it.
char* CopyText(QR_World* world, const char* text)
{
    const size_t n = std::strlen(text);
    // The extra byte holds the terminating zero, which the copy below takes along with the text.
    char* copy = static_cast<char*>(QR_platform_malloc(world, n + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, n + 1);
    }
    return copy;
}

// A light's parameter array as the element `element` with children prefix0 to prefix31; false
// when the element cannot be made.
template <class T>
bool AddSlots(IXML_TreeNode* light, const char* element, char prefix, const T (&values)[QR_LIGHT_SLOTS])
{
    IXML_TreeNode* block = Element(light, element);
    if (block == nullptr) {
        return false;
    }
    char key[16];  // a letter and any int
    for (int i = 0; i < QR_LIGHT_SLOTS; ++i) {
        std::snprintf(key, sizeof key, "%c%d", prefix, i);
        // The type T of the array picks how a value is written, so one template serves all four
        // parameter arrays of a light.
        QR_XmlAddData(block, key, values[i]);
    }
    return true;
}

// The counterpart of AddSlots: it builds the same keys, for example "f0" to "f31" for prefix 'f'.
// A missing block ends the loop before its first pass and leaves the array as the caller had it.
template <class T>
void ReadSlots(QR_World* world, IXML_TreeNode* light, const char* element, char prefix,
               T (&values)[QR_LIGHT_SLOTS])
{
    IXML_TreeNode* block = QR_XmlFindChildNode(light, element);
    char key[16];  // a letter and any int
    for (int i = 0; block != nullptr && i < QR_LIGHT_SLOTS; ++i) {
        std::snprintf(key, sizeof key, "%c%d", prefix, i);
        QR_XmlGetAttValue(world, block, key, values[i]);
    }
}

}  // namespace

// ============================================================================================
// Shader trees
// ============================================================================================

void QR_XmlAddNodeInput(IXML_TreeNode* parent, const SMP_input& in)
{
    IXML_TreeNode* node = Element(parent, "input");
    if (node == nullptr) {
        return;
    }
    QR_XmlAddString(node, "inputName", in.inputName);
    QR_XmlAddInt(node, "inputType", in.inputType);
    // -1 means no link and is left out. ReadInput sets all three indexes to -1 before it looks for
    // them, so an omitted index comes back as -1; the default there and the test here must change
    // together.
    if (in.nodeIndex != -1) {
        QR_XmlAddInt(node, "nodeIndex", in.nodeIndex);
    }
    if (in.nodeOutputIndex != -1) {
        QR_XmlAddInt(node, "nodeOutputIndex", in.nodeOutputIndex);
    }
    if (in.nodeOutputComponentIndex != -1) {
        QR_XmlAddInt(node, "nodeOutputComponentIndex", in.nodeOutputComponentIndex);
    }
    // "!= 0" is also true for a value that is not a number.
    if (!(in.theColor.r == 0) || !(in.theColor.g == 0) || !(in.theColor.b == 0)) {
        // Black is not stored, because ReadInput starts from {0, 0, 0} and gets the same colour
        // back.
        QR_XmlAddColor(node, "theColor", in.theColor);
    }
    // Text is stored only for an input of string type, and only when there is some. A null and an
    // empty string both leave no trace in the file.
    if (in.inputType == SMP_INPUT_STRING && in.theString != nullptr && in.theString[0] != '\0') {
        QR_XmlAddString(node, "theString", in.theString);
    }
}

void QR_XmlAddShaderNode(IXML_TreeNode* parent, const SMP_node& n)
{
    IXML_TreeNode* node = Element(parent, "shaderNode");
    if (node == nullptr) {
        return;
    }
    QR_XmlAddString(node, "componentName", n.componentName);
    QR_XmlAddInt(node, "inputSize", n.inputSize);
    // With a null input array the size above is still written but no "input" follows. The reader
    // cuts the size to the inputs it counts, so such a node comes back with none.
    for (int32_t i = 0; i < n.inputSize && n.inputs != nullptr; ++i) {
        QR_XmlAddNodeInput(node, n.inputs[i]);
    }
}

void QR_XmlAddShaderTree(IXML_TreeNode* parent, const char* name, const QR_shaderTree& tree)
{
    // An empty tree gives no element at all. On reading, the missing element makes the tree's
    // QR_XmlGetAttValue return false and leave its target untouched.
    if (tree.numNodes == 0 || tree.nodes == nullptr) {
        return;
    }
    IXML_TreeNode* node = Element(parent, name);
    if (node == nullptr) {
        return;
    }
    QR_XmlAddInt(node, "numNodes", tree.numNodes);
    for (int32_t k = 0; k < tree.numNodes; ++k) {
        QR_XmlAddShaderNode(node, tree.nodes[k]);
    }
}

namespace {

void ReadInput(QR_World* world, IXML_TreeNode* node, SMP_input& in)
{
    // One buffer for both strings: each is copied out before the next read overwrites it. The name
    // may use 512 bytes of it, the string value all 1024.
    char text[1024];
    if (QR_XmlGetAttValue(world, node, "inputName", text, 512)) {
        // The text lives on this function's stack, so the input needs a copy of its own. If the
        // copy cannot be made the pointer is null.
        in.inputName = CopyText(world, text);
    }
    QR_XmlGetAttValue(world, node, "inputType", in.inputType);
    in.nodeIndex = in.nodeOutputIndex = in.nodeOutputComponentIndex = -1;
    QR_XmlGetAttValue(world, node, "nodeIndex", in.nodeIndex);
    QR_XmlGetAttValue(world, node, "nodeOutputIndex", in.nodeOutputIndex);
    QR_XmlGetAttValue(world, node, "nodeOutputComponentIndex", in.nodeOutputComponentIndex);
    in.theColor = {0, 0, 0};
    QR_XmlGetAttValue(world, node, "theColor", in.theColor);
    if (QR_XmlGetAttValue(world, node, "theString", text, sizeof text)) {
        in.theString = CopyText(world, text);
    }
}

}  // namespace

// Returns false only when the element is missing, and `out` then keeps its old tree. Once the
// element is found the old tree is gone and the result is true, even if the new tree is empty
// because no nodes were counted or memory ran out; callers must look at numNodes to tell.
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_shaderTree& out)
{
    IXML_TreeNode* element = QR_XmlFindChildNode(parent, name);
    if (element == nullptr) {
        return false;
    }
    // The old nodes must be released before `out` is overwritten, as the pointer to them is lost
    // after that.
    if (out.numNodes != 0 || out.nodes != nullptr) {
        QR_shaders_release(world, out);
    }
    // Emptied before the early returns below, so none of them leaves a pointer to released nodes.
    out = {0, 1, nullptr};
    int32_t declared = 0;
    QR_XmlGetAttValue(world, element, "numNodes", declared);
    // Nodes past the element's own would stay empty: a damaged count allocates no more than there are.
    const int32_t numNodes =
        std::min<int32_t>(std::max(declared, 0), int32_t(CountChildren(element, "shaderNode")));
    // A count of 5 over three "shaderNode" elements has become 3 here, and a count of -2 or a
    // missing one has become 0.
    if (numNodes == 0) {
        return true;
    }
    // Zeroed memory matters: a node whose element lacks a value, or an input that has no string,
    // keeps zero or null instead of garbage.
    auto* nodes = static_cast<SMP_node*>(
        QR_platform_calloc(world, static_cast<unsigned long>(numNodes), sizeof(SMP_node)));
    if (nodes == nullptr) {
        return true;
    }
    out = {numNodes, 1, nodes};
    int32_t k = 0, unknown = 0;
    const char* firstUnknown = nullptr;
    for (IXML_TreeNode* c = element->GetFirstChildNode(); c != nullptr && k < numNodes;
         c = c->GetNextSiblingNode()) {
        if (!Named(c, "shaderNode")) {
            continue;
        }
        // k moves only for a "shaderNode", so foreign children between the nodes leave no gaps and
        // the nodes keep their file order, which the stored node indexes count on.
        SMP_node& node = nodes[k++];
        QR_XmlGetAttValue(world, c, "componentName", node.componentName);
        int32_t inputSize = 0;
        QR_XmlGetAttValue(world, c, "inputSize", inputSize);
        // The same cut as for the nodes: 4 declared inputs with two "input" children give 2.
        inputSize = std::min<int32_t>(std::max(inputSize, 0), int32_t(CountChildren(c, "input")));
        if (inputSize > 0) {
            node.inputs = static_cast<SMP_input*>(
                QR_platform_calloc(world, static_cast<unsigned long>(inputSize), sizeof(SMP_input)));
            // The size stays 0 when the allocation fails, which keeps the input loop below from
            // indexing a null array.
            node.inputSize = node.inputs != nullptr ? inputSize : 0;
        }
        // Every node carries the length and address of the whole array. The address is shared, not
        // a copy, so moving or resizing the array would mean updating it in each node.
        node.numNodes = numNodes;
        node.nodes = nodes;
        // A negative id means the kind is not known here. The evaluator is not stored in the file
        // but looked up again by name, since a function address means nothing in another process.
        const int32_t id = SMP_getShaderComponentID(world, node.componentName);
        node.evaluator = id >= 0 ? world->componentTable[id]->evaluator : nullptr;
        // A node with an empty name gets no evaluator either, but it is not counted for the
        // warning.
        if (id < 0 && node.componentName[0] != '\0') {
            // Keeps the name of the first unknown kind only. The pointer leads into the node
            // array, which outlives the message built below.
            firstUnknown = firstUnknown != nullptr ? firstUnknown : node.componentName;
            ++unknown;
        }
        int32_t j = 0;
        for (IXML_TreeNode* i = c->GetFirstChildNode(); i != nullptr && j < node.inputSize;
             i = i->GetNextSiblingNode()) {
            if (Named(i, "input")) {
                ReadInput(world, i, node.inputs[j++]);
            }
        }
        // Done last for the node, when its inputs and evaluator are already in place.
        if (std::strcmp(node.componentName, "movie") == 0) {
            TouchQEVideoShaderNode(&node);
        }
    }
    if (unknown > 0) {
        // The kinds are the host's: a reader without its catalogue shades nothing with them.
        char text[sizeof nodes->componentName + 160];
        // Gives "1 node kind" but "3 node kinds". snprintf cuts a message that does not fit, so a
        // long tree name cannot overrun the buffer.
        std::snprintf(text, sizeof text,
                      "The render job's shader \"%s\" names %d node kind%s this renderer does not have (the "
                      "first \"%s\"): they give nothing.",
                      name, unknown, unknown == 1 ? "" : "s", firstUnknown);
        QR_RiErrorPrint(world, kRiFault, kRiWarning, text);
    }
    // Must follow the loop, so that the tree is installed with all its nodes filled. Unknown kinds
    // do not prevent it.
    QR_shaders_install(world, out);
    return true;
}

// ============================================================================================
// Lights
// ============================================================================================

void QR_XmlAddLights(IXML_TreeNode* parent, const char* name, const QR_Lights& lights)
{
    if (parent == nullptr || lights.lightCount == 0 || lights.lights == nullptr) {
        return;
    }
    IXML_TreeNode* block = Element(parent, name);
    if (block == nullptr) {
        return;
    }
    QR_XmlAddInt(block, "numLights", lights.lightCount);
    for (int32_t k = 0; k < lights.lightCount; ++k) {
        const QR_Light& l = lights.lights[k];
        IXML_TreeNode* node = Element(block, "Light");
        if (node == nullptr) {
            return;
        }
        // The element is made before this test, so a light that is off still takes its place as an
        // empty "Light" and the number of elements agrees with numLights.
        if (l.isOn == 0) {
            continue;
        }
        QR_XmlAddInt(node, "type", l.type);
        QR_XmlAddInt(node, "AO", l.AO);
        // The four values exist in the file only when AO is not 0. The reader therefore has to
        // read AO first and make the same test.
        if (l.AO != 0) {
            QR_XmlAddFloat(node, "ao_bias", l.ao_bias);
            QR_XmlAddFloat(node, "ao_max_dist", l.ao_max_dist);
            QR_XmlAddFloat(node, "ao_samples", l.ao_samples);
            QR_XmlAddFloat(node, "ao_strength", l.ao_strength);
        }
        QR_XmlAddFloat(node, "intensity", l.intensity);
        QR_XmlAddFloat(node, "originalIntensity", l.originalIntensity);
        QR_XmlAddColor(node, "theColor", l.theColor);
        QR_XmlAddPoint3(node, "from", l.from);
        QR_XmlAddPoint3(node, "to", l.to);
        QR_XmlAddTransform(node, "worldToLight", l.worldToLight);
        QR_XmlAddTransform(node, "lightToParam", l.lightToParam);
        QR_XmlAddTransform(node, "worldToShadow", l.worldToShadow);
        QR_XmlAddTransform(node, "shadowToParam", l.shadowToParam);
        // The first block that cannot be made ends the whole list, not just this light. numLights
        // is then larger than the number of elements, which the reader's cut allows for.
        if (!AddSlots(node, "params_f", 'f', l.params_f) || !AddSlots(node, "params_i", 'i', l.params_i) ||
            !AddSlots(node, "params_p", 'p', l.params_p) || !AddSlots(node, "params_c", 'c', l.params_c)) {
            return;
        }
        QR_XmlAddShaderTree(node, "shader", l.shader);
    }
}

void QR_XmlFillLights(QR_World* world, IXML_TreeNode* job)
{
    if (world != nullptr && job != nullptr) {
        // The world itself is passed as the QR_Lights argument.
        QR_XmlAddLights(job, "Lights", *world);
    }
}

// Returns the number of lights read. Two cases give 0 and differ: without a "Lights" element the
// old list stays as it is, while an element with no lights in it empties the list.
int QR_XmlParseLights(QR_Lights& lights, QR_World* world, IXML_TreeNode* node)
{
    IXML_TreeNode* block = QR_XmlFindChildNode(node, "Lights");
    if (block == nullptr) {
        return 0;
    }
    int32_t declared = 0;
    QR_XmlGetAttValue(world, block, "numLights", declared);
    const int32_t count = std::min<int32_t>(std::max(declared, 0), int32_t(CountChildren(block, "Light")));
    // The list read takes the place of the one before, which goes with its shader nodes.
    for (int32_t k = 0; k < lights.lightCount && lights.lights != nullptr; ++k) {
        QR_shaders_release(world, lights.lights[k].shader);
    }
    // Only after the loop above, which reaches the shader trees through this array.
    QR_platform_free(world, lights.lights);
    // Cleared at once, so that the early returns below leave an empty list and not a freed one.
    lights.lights = nullptr;
    lights.lightCount = 0;
    if (count == 0) {
        return 0;
    }
    lights.lights = static_cast<QR_Light*>(
        QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(QR_Light)));
    if (lights.lights == nullptr) {
        return 0;
    }
    int32_t k = 0;
    for (IXML_TreeNode* e = block->GetFirstChildNode(); e != nullptr && k < count;
         e = e->GetNextSiblingNode()) {
        if (!Named(e, "Light")) {
            continue;
        }
        QR_Light& l = lights.lights[k++];
        // The array starts zeroed and the file holds no value for this, so each light read is
        // switched on here.
        l.isOn = 1;
        QR_XmlGetAttValue(world, e, "type", l.type);
        QR_XmlGetAttValue(world, e, "AO", l.AO);
        if (l.AO != 0) {
            QR_XmlGetAttValue(world, e, "ao_bias", l.ao_bias);
            QR_XmlGetAttValue(world, e, "ao_max_dist", l.ao_max_dist);
            QR_XmlGetAttValue(world, e, "ao_samples", l.ao_samples);
            QR_XmlGetAttValue(world, e, "ao_strength", l.ao_strength);
        }
        QR_XmlGetAttValue(world, e, "intensity", l.intensity);
        QR_XmlGetAttValue(world, e, "originalIntensity", l.originalIntensity);
        QR_XmlGetAttValue(world, e, "theColor", l.theColor);
        QR_XmlGetAttValue(world, e, "from", l.from);
        QR_XmlGetAttValue(world, e, "to", l.to);
        QR_XmlGetAttValue(world, e, "worldToLight", l.worldToLight);
        QR_XmlGetAttValue(world, e, "lightToParam", l.lightToParam);
        QR_XmlGetAttValue(world, e, "worldToShadow", l.worldToShadow);
        QR_XmlGetAttValue(world, e, "shadowToParam", l.shadowToParam);
        ReadSlots(world, e, "params_f", 'f', l.params_f);
        ReadSlots(world, e, "params_i", 'i', l.params_i);
        ReadSlots(world, e, "params_p", 'p', l.params_p);
        ReadSlots(world, e, "params_c", 'c', l.params_c);
        // The shader is still empty from the zeroed allocation, so nothing is released in this
        // call, and a light without a "shader" element keeps an empty tree.
        QR_XmlGetAttValue(world, e, "shader", l.shader);
    }
    // Set only now: until the loop is done the list counts as empty, even though its array exists.
    lights.lightCount = k;
    return k;
}

bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_Lights& out)
{
    QR_XmlParseLights(out, world, QR_XmlFindChildNode(parent, name));
    // True whatever was found, so the result says nothing about whether any light was read.
    return true;
}

// ============================================================================================
// Texture list
// ============================================================================================

void QR_XmlFillTextures(QR_World* world, IXML_TreeNode* job)
{
    if (world == nullptr || job == nullptr) {
        return;
    }
    IXML_TreeNode* list = Element(job, "TextureList");
    if (list == nullptr) {
        return;
    }
    char key[16];  // a letter and any int
    int32_t written = 0;
    // The count is held to the size of the arrays indexed below.
    const int32_t slots = std::min<int32_t>(world->textureCount, QR_MAX_TEXTURES);
    for (int32_t i = 0; i < slots; ++i) {
        const QR_pixMap* map = world->texturePixMaps[i];
        // Slots without a pixmap are passed over and not counted: three slots with the middle one
        // empty give two "file" elements and a numTextures of 2.
        if (map == nullptr) {
            continue;
        }
        IXML_TreeNode* file = Element(list, "file");
        if (file == nullptr) {
            // Leaves the list without numTextures, in which case the reader takes every "file" it
            // finds.
            return;
        }
        if (world->textureNames[i] != nullptr && world->textureNames[i][0] != '\0') {
            QR_XmlAddString(file, "path", world->textureNames[i]);
        }
        QR_XmlAddRect(file, "imageBounds", map->bounds);
        QR_XmlAddInt(file, "flags", static_cast<int32_t>(map->flags));
        QR_XmlAddFloat(file, "gamma", map->sourceGamma);
        // A matrix goes out as 16 separate values, "w2l_0" to "w2l_15", in the order they have in
        // memory; the reader fills them back by the same keys.
        for (int k = 0; k < 16; ++k) {
            std::snprintf(key, sizeof key, "w2l_%d", k);
            QR_XmlAddFloat(file, key, map->worldToLocal[k]);
        }
        for (int k = 0; k < 16; ++k) {
            std::snprintf(key, sizeof key, "l2p_%d", k);
            QR_XmlAddFloat(file, key, map->localToParam[k]);
        }
        ++written;
    }
    QR_XmlAddInt(list, "numTextures", written);
}

namespace {

// Missing lets the list go on with an empty slot, NoStorage stops it. Done does not promise a
// pixmap: the host's cache may have returned none.
enum class ImageLoad { Done, Missing, NoStorage };

// The image at `path` as a new pixmap in `map` (null when it cannot be had); NoStorage when pixel
// storage could not be made, which ends the texture list.
ImageLoad LoadImage(QR_World* world, const char* path, float gamma, QR_pixMap*& map)
{
    map = nullptr;
    std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path));
    uint32_t width = 0, height = 0, bits = 0;
    // A result other than 0 from ImageSize counts as failure. The null test comes first so that a
    // file without a source is never asked for its size.
    if (source == nullptr || source->ImageSize(0, width, height, bits) != 0) {
        return ImageLoad::Missing;
    }
    // A host with its own mip cache is asked first and its answer is final: when it returns null
    // there is no fallback to decoding the image here.
    if (world->host.mipCacheFile != nullptr) {
        char cacheName[QR_XML_NAME_SIZE] = {};
        map = static_cast<QR_pixMap*>(
            world->host.mipCacheFile(world, path, cacheName, gamma, world->host.mipCacheFileData));
        if (map != nullptr) {
            map->flags = QR_PIXMAP_MIPMAP;
        }
        return ImageLoad::Done;
    }
    std::unique_ptr<QFImage> image(source->Image(0));
    if (image == nullptr) {
        return ImageLoad::Missing;
    }
    QR_pixMap* made = QR_pixMap_createFromImage(world, image.get(), width, height);
    if (made == nullptr) {
        return ImageLoad::NoStorage;
    }
    map = made;
    return ImageLoad::Done;
}

// Looks at the text after the last dot: "a.b.shm" and "A.SHM" match, "a.Shm" and "shm" do not.
bool IsShm(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr && (std::strcmp(dot + 1, "shm") == 0 || std::strcmp(dot + 1, "SHM") == 0);
}

}  // namespace

void QR_XmlParseTextures(QR_World* world, IXML_TreeNode* job)
{
    IXML_TreeNode* list = QR_XmlFindChildNode(job, "TextureList");
    if (world == nullptr || list == nullptr) {
        return;
    }
    // Without "numTextures" every "file" is read.
    int32_t numTextures = QR_MAX_TEXTURES;
    QR_XmlGetAttValue(world, list, "numTextures", numTextures);
    // Keeps i inside the world's texture arrays whatever the file says. A negative count passes
    // through and reads nothing.
    numTextures = std::min<int32_t>(numTextures, QR_MAX_TEXTURES);
    char key[16];  // a letter and any int
    int32_t i = 0;
    for (IXML_TreeNode* file = list->GetFirstChildNode(); file != nullptr && i < numTextures;
         file = file->GetNextSiblingNode()) {
        if (!Named(file, "file")) {
            continue;
        }
        char path[QR_XML_NAME_SIZE] = {};
        // A path that is there but empty counts as none: the slot then gets a null pixmap and no
        // attempt is made to load.
        const bool hasPath =
            QR_XmlGetAttValue(world, file, "path", path, QR_XML_NAME_SIZE) && path[0] != '\0';
        if (hasPath && IsShm(path)) {
            int index = -1;
            // 0 means success. The texture is then complete, so the name, pixmap and matrix steps
            // below are skipped and only the position moves on.
            if (QR_pixMap_readTexture(world, path, &index) == 0) {
                ++i;
                continue;
            }
        } else if (hasPath) {
            // The slot may hold a name from an earlier job, which is freed before the new copy
            // replaces it.
            QR_platform_free(world, world->textureNames[i]);
            world->textureNames[i] = CopyText(world, path);
            ++world->textureCount;
        }
        QR_Rect bounds{};
        int32_t flags = 0;
        // The value used when the file has no gamma. LoadImage hands it to the host's mip cache
        // and does not use it when it decodes the image itself.
        float gamma = 1.0f;
        QR_XmlGetAttValue(world, file, "imageBounds", bounds);
        QR_XmlGetAttValue(world, file, "flags", flags);
        QR_XmlGetAttValue(world, file, "gamma", gamma);
        QR_pixMap* map = nullptr;
        if (hasPath && LoadImage(world, path, gamma, map) == ImageLoad::NoStorage) {
            return;
        }
        // An image that cannot be found stores null and still uses up its slot, so the textures
        // after it keep their numbers.
        world->texturePixMaps[i] = map;
        // The matrices are stored in the pixmap itself, so without one there is nowhere to put
        // them.
        if (map != nullptr) {
            for (int k = 0; k < 16; ++k) {
                std::snprintf(key, sizeof key, "w2l_%d", k);
                QR_XmlGetAttValue(world, file, key, map->worldToLocal[k]);
            }
            for (int k = 0; k < 16; ++k) {
                std::snprintf(key, sizeof key, "l2p_%d", k);
                QR_XmlGetAttValue(world, file, key, map->localToParam[k]);
            }
        }
        ++i;
    }
}

// ============================================================================================
// Extra outputs
// ============================================================================================

void QR_XmlFillExtraOutputs(QR_World* world, IXML_TreeNode* job)
{
    if (world == nullptr || job == nullptr) {
        return;
    }
    IXML_TreeNode* block = Element(job, "ExtraOutputs");
    // The test of `block` in the condition covers a failed element: the loop then does not run.
    for (int slot = 0; slot < QR_EXTRA_OUTPUTS && block != nullptr; ++slot) {
        // An empty name marks a slot not in use.
        if (world->extraOutputs[slot].name[0] == '\0') {
            continue;
        }
        IXML_TreeNode* output = Element(block, "Output");
        if (output == nullptr) {
            return;
        }
        // The slot number goes with the name, so gaps survive: names in slots 0 and 3 give two
        // elements with IDs 0 and 3, and the reader puts them back in those slots.
        QR_XmlAddInt(output, "ID", slot);
        QR_XmlAddString(output, "name", world->extraOutputs[slot].name);
    }
}

void QR_XmlParseExtraOutputs(QR_World* world, IXML_TreeNode* job)
{
    IXML_TreeNode* block = QR_XmlFindChildNode(job, "ExtraOutputs");
    if (world == nullptr || block == nullptr) {
        return;
    }
    for (IXML_TreeNode* output = block->GetFirstChildNode(); output != nullptr;
         output = output->GetNextSiblingNode()) {
        if (!Named(output, "Output")) {
            continue;
        }
        // Starts out of range, so an output without an ID fails the test below and is ignored, not
        // taken for slot 0.
        int32_t id = -1;
        QR_XmlGetAttValue(world, output, "ID", id);
        if (id >= 0 && id < QR_EXTRA_OUTPUTS) {
            // Only slots named in the file are touched; the others keep the names they had. Of two
            // outputs with the same ID, the later one is read over the earlier.
            QR_XmlGetAttValue(world, output, "name", world->extraOutputs[id].name);
        }
    }
}
