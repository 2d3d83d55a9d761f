/*
 * Saves a world's frame description as an XML job and rebuilds a world from one. Each value goes
 * out as a named child element through a small writer and comes back through the overloaded reader
 * that expects the same element and attribute names, so the two sides must change together.
 * QR_XmlInitTree sets the file names and creates the tree, QR_XmlFillTree has the block functions
 * fill it and then saves it, and QR_XmlFreeTree deletes it. Loading needs no open job, just
 * sXmlFilename and a tree from the caller, and runs the frame and world setup between the reads.
 * The two file names are shared by all worlds, and the tree hangs on the world as xmlJob.
 */
#include "raytrace/QR_RenderJob.h"

#include "CXML_Tree/CXML_Tree.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"
#include "raytrace/QR_Grid.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

// QR_XmlInitTree fills both names before it creates the tree, so a tree opened there has both set.
// While a world holds a job, a further call for that world returns before it touches them.
char sXmlFilename[QR_XML_NAME_SIZE];
char sObjFilename[QR_XML_NAME_SIZE];

// ============================================================================================
// Tree functions
// ============================================================================================

IXML_TreeNode* QR_XmlAddChildNode(IXML_TreeNode* parent, const char* name, unsigned char kind)
{
    if (parent == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    const unsigned type = kind == 0 ? IXML_TreeNode::kXML_Element : IXML_TreeNode::kXML_Text;
    unsigned position = 0;
    // AddNode reports where the new node landed, and that position is the way to fetch it from the
    // parent below.
    if (!parent->AddNode(parent, name, static_cast<unsigned>(std::strlen(name)), type, &position,
                         IXML_TreeNode::kXML_AtEnd)) {
        return nullptr;
    }
    return parent->GetChildNode(position);
}

// Compares the node's text exactly, case included, and does not descend. With several children of
// one name, the first in document order wins.
IXML_TreeNode* QR_XmlFindChildNode(IXML_TreeNode* node, const char* name)
{
    if (node == nullptr || name == nullptr) {
        return nullptr;
    }
    for (IXML_TreeNode* child = node->GetFirstChildNode(); child != nullptr;
         child = child->GetNextSiblingNode()) {
        if (std::strcmp(child->GetText(), name) == 0) {
            return child;
        }
    }
    return nullptr;
}

IXML_TreeNode* QR_XmlFindNamedNode(IXML_TreeNode* node, const char* name)
{
    // The recursion's order (the node, its sibling chain, then its children) kept with an explicit
    // stack, so a deep or long document cannot exhaust the call stack.
    if (node == nullptr || name == nullptr) {
        return nullptr;
    }
    // One node on the current path. While siblingsDone is false the node has not been compared
    // yet; once true, its following siblings are being or have been searched and its children come
    // next. Example: siblings A and B with children a1 and b1 are visited as A, B, b1, a1.
    struct Frame {
        IXML_TreeNode* node;
        bool siblingsDone;
    };
    std::vector<Frame> stack{{node, false}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.siblingsDone) {
            if (std::strcmp(top.node->GetText(), name) == 0) {
                return top.node;
            }
            // Set before the push below: push_back may move the vector's storage, after which
            // `top` no longer refers to a live frame.
            top.siblingsDone = true;
            if (IXML_TreeNode* next = top.node->GetNextSiblingNode()) {
                stack.push_back({next, false});
            }
            continue;
        }
        // Fetched before the pop, which destroys the frame that `top` refers to. The frame is
        // dropped before its child goes on, so going deeper does not pile up finished parents.
        IXML_TreeNode* child = top.node->GetFirstChildNode();
        stack.pop_back();
        if (child != nullptr) {
            stack.push_back({child, false});
        }
    }
    return nullptr;
}

// ============================================================================================
// Value writers
// ============================================================================================

namespace {

// Passes a null parent through as a null result, so the writers below can nest calls and simply
// write nothing when an element could not be made.
IXML_TreeNode* Element(IXML_TreeNode* parent, const char* name)
{
    return QR_XmlAddChildNode(parent, name, 0);
}

// Sets the attributes in order; the first that fails skips the rest.
void SetFloats(IXML_TreeNode* node, std::initializer_list<std::pair<const char*, float>> values)
{
    if (node == nullptr) {
        return;
    }
    for (const auto& [name, value] : values) {
        // Goes through QR_XmlWrittenFloat, so a tiny value such as -0.000002 is stored as 0.
        if (!node->SetAtt(name, QR_XmlWrittenFloat(value))) {
            return;
        }
    }
}

}  // namespace

void QR_XmlAddInt(IXML_TreeNode* parent, const char* name, int32_t value)
{
    if (IXML_TreeNode* node = Element(parent, name)) {
        node->SetAtt("val", static_cast<int>(value));
    }
}

void QR_XmlAddFloat(IXML_TreeNode* parent, const char* name, float value)
{
    SetFloats(Element(parent, name), {{"val", value}});
}

void QR_XmlAddString(IXML_TreeNode* parent, const char* name, const char* value)
{
    if (IXML_TreeNode* node = Element(parent, name)) {
        // A null string is stored as empty text rather than left out, so the element still exists
        // for a reader that looks for it.
        node->SetAtt("val", value != nullptr ? value : "");
    }
}

void QR_XmlAddPoint2(IXML_TreeNode* parent, const char* name, const QR_point2& v)
{
    SetFloats(Element(parent, name), {{"x", v.x}, {"y", v.y}});
}

void QR_XmlAddParam2(IXML_TreeNode* parent, const char* name, const QR_param2& v)
{
    SetFloats(Element(parent, name), {{"u", v.u}, {"v", v.v}});
}

void QR_XmlAddTexture2(IXML_TreeNode* parent, const char* name, const QR_texture2& v)
{
    SetFloats(Element(parent, name), {{"s", v.s}, {"t", v.t}});
}

void QR_XmlAddPoint3(IXML_TreeNode* parent, const char* name, const QR_point3& v)
{
    SetFloats(Element(parent, name), {{"x", v.x}, {"y", v.y}, {"z", v.z}});
}

void QR_XmlAddPoint4(IXML_TreeNode* parent, const char* name, const QR_point4& v)
{
    SetFloats(Element(parent, name), {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}});
}

void QR_XmlAddColor(IXML_TreeNode* parent, const char* name, const QR_rgbColor& v)
{
    SetFloats(Element(parent, name), {{"r", v.r}, {"g", v.g}, {"b", v.b}});
}

void QR_XmlAddColor(IXML_TreeNode* parent, const char* name, const uint8_t (&v)[3])
{
    if (IXML_TreeNode* node = Element(parent, name)) {
        // The && chain stops at the first attribute that fails, as SetFloats does. The bytes are
        // widened to int so that they are set as numbers.
        node->SetAtt("r", int(v[0])) && node->SetAtt("g", int(v[1])) && node->SetAtt("b", int(v[2]));
    }
}

void QR_XmlAddColorQ(IXML_TreeNode* parent, const char* name, const QR_colorQ& v)
{
    if (IXML_TreeNode* node = Element(parent, name)) {
        node->SetAtt("one", int(v.one)) && node->SetAtt("minimum", int(v.minimum)) &&
            node->SetAtt("maximum", int(v.maximum)) &&
            node->SetAtt("ditherAmplitude", QR_XmlWrittenFloat(v.ditherAmplitude));
    }
}

void QR_XmlAddRect(IXML_TreeNode* parent, const char* name, const QR_Rect& v)
{
    // The attribute names differ from the fields: top holds ymin and bottom holds ymax. The
    // QR_Rect reader uses the same pairing, and changing one side alone would flip the rectangle.
    SetFloats(Element(parent, name),
              {{"left", v.xmin}, {"right", v.xmax}, {"top", v.ymin}, {"bottom", v.ymax}});
}

void QR_XmlAddPlane(IXML_TreeNode* parent, const char* name, const QR_Plane& v)
{
    // Nested one level deeper than the other compounds: the element has no attributes of its own,
    // but two point children, P and N.
    if (IXML_TreeNode* node = Element(parent, name)) {
        QR_XmlAddPoint3(node, "P", v.P);
        QR_XmlAddPoint3(node, "N", v.N);
    }
}

void QR_XmlAddTransform(IXML_TreeNode* parent, const char* name, const QR_Transform& v)
{
    // Writes both matrices whatever `samples` says, so a complete element carries 32 matrix
    // attributes besides the count.
    IXML_TreeNode* node = Element(parent, name);
    if (node == nullptr || !node->SetAtt("samples", static_cast<int>(v.samples))) {
        return;
    }
    char key[32];  // room for any two ints
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 16; ++i) {
            // Sample 1, entry 5 gives "mat1_05". The QR_Transform reader builds its keys with the
            // same format string, so the two must stay identical.
            std::snprintf(key, sizeof key, "mat%d_%02d", s, i);
            if (!node->SetAtt(key, QR_XmlWrittenFloat(v.matrices[s][i]))) {
                return;
            }
        }
    }
}

namespace {

// Shared by both vertex kinds, which is why it takes plain pointers: P, N and Pref must each point
// to three consecutive floats. The "pr" child is written just when Pref differs from P in some
// component, so its absence means that the two are equal.
void AddVertex(IXML_TreeNode* parent, const char* element, const float* P, const float* N, float s, float t,
               const float* Pref)
{
    IXML_TreeNode* node = Element(parent, element);
    if (node == nullptr) {
        return;
    }
    QR_XmlAddPoint3(node, "p", {P[0], P[1], P[2]});
    QR_XmlAddPoint3(node, "n", {N[0], N[1], N[2]});
    SetFloats(Element(node, "st"), {{"s", s}, {"t", t}});
    if (Pref[0] != P[0] || Pref[1] != P[1] || Pref[2] != P[2]) {
        QR_XmlAddPoint3(node, "pr", {Pref[0], Pref[1], Pref[2]});
    }
}

}  // namespace

void QR_XmlAddPolyCV(IXML_TreeNode* parent, const char*, const QR_polyCV& v)
{
    // The address of x stands for the whole point, which relies on x, y and z lying next to each
    // other in that order.
    AddVertex(parent, "v", &v.P.x, &v.N.x, v.s, v.t, &v.Pref.x);
}

void QR_XmlAddCV(IXML_TreeNode* parent, const char*, const QR_CV& v)
{
    AddVertex(parent, "cv", v.P, v.N, v.s, v.t, v.Pref);
}

// ============================================================================================
// Value readers
// ============================================================================================

namespace {

// The attribute form first, then the child element's "val".
template <class T>
bool ReadScalar(IXML_TreeNode* parent, const char* name, T& out)
{
    if (parent == nullptr || name == nullptr) {
        return false;
    }
    // Read into a local first, so `out` changes only after a successful read and a caller's
    // default survives a failure.
    T value{};
    if (parent->GetAttValue(name, &value)) {
        out = value;
        return true;
    }
    // Reached when the parent has no such attribute. A count stored as a child element with val 3
    // is found here, while the x of a point element is already found above as an attribute of that
    // element.
    IXML_TreeNode* child = QR_XmlFindChildNode(parent, name);
    if (child != nullptr && child->GetAttValue("val", &value)) {
        out = value;
        return true;
    }
    return false;
}

bool ReadInt(IXML_TreeNode* parent, const char* name, int32_t& out)
{
    int value = 0;
    if (!ReadScalar(parent, name, value)) {
        return false;
    }
    out = value;
    return true;
}

// An integer stored in a field of another type.
template <class T>
bool ReadIntAs(IXML_TreeNode* parent, const char* name, T& out)
{
    int32_t value = 0;
    if (!ReadInt(parent, name, value)) {
        return false;
    }
    // Converted without a range check: -1 read into a uint32_t becomes 4294967295.
    out = static_cast<T>(value);
    return true;
}

// A component of a compound element, left as it is when missing.
void Component(IXML_TreeNode* node, const char* name, float& out)
{
    // The result is dropped on purpose: a component that cannot be read is not an error for the
    // compound.
    ReadScalar(node, name, out);
}

// A compound element's components; false without the element. With `zeroFirst` the components
// are cleared before they are read.
bool ReadCompound(IXML_TreeNode* parent, const char* name,
                  std::initializer_list<std::pair<const char*, float*>> parts, bool zeroFirst)
{
    // The return value tells whether the element exists, not whether its components were all
    // there.
    IXML_TreeNode* node = QR_XmlFindChildNode(parent, name);
    if (node == nullptr) {
        return false;
    }
    for (const auto& [key, field] : parts) {
        // Decides what a partial element means. A colour holding just r = 0.5 reads as (0.5, 0,
        // 0), while a point holding just x keeps the y and z that the caller had in it.
        if (zeroFirst) {
            *field = 0;
        }
        Component(node, key, *field);
    }
    return true;
}

}  // namespace

// Unlike the scalar readers, this one does not try an attribute of the parent; the text must be
// the "val" of a child.
bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, char* out, size_t size)
{
    IXML_TreeNode* child = QR_XmlFindChildNode(parent, name);
    char* text = nullptr;
    // A zero size is refused here because size - 1 below would wrap round to a huge count.
    if (child == nullptr || out == nullptr || size == 0 || !child->GetAttValue("val", &text)) {
        return false;
    }
    out[0] = '\0';
    if (text != nullptr && text[0] != '\0') {
        // Keeps one byte for the terminating zero: "abcdef" into four bytes gives "abc". The cut
        // counts bytes, so it may fall inside a multi-byte character.
        const size_t n = std::min(std::strlen(text), size - 1);
        std::memcpy(out, text, n);
        out[n] = '\0';
    }
    return true;
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, float& out)
{
    return ReadScalar(parent, name, out);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, int32_t& out)
{
    return ReadInt(parent, name, out);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, uint32_t& out)
{
    return ReadIntAs(parent, name, out);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, SMP_InputType& out)
{
    return ReadIntAs(parent, name, out);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, char& out)
{
    return ReadIntAs(parent, name, out);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, unsigned char& out)
{
    int32_t value = 0;
    if (!ReadInt(parent, name, value)) {
        return false;
    }
    // Tests for non-zero instead of casting: 256 gives 1 here, where a cast to a byte would give
    // 0. The char overload above does cast, so the choice between char and unsigned char changes
    // the meaning of the read.
    out = value != 0 ? 1 : 0;
    return true;
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, bool& out)
{
    int32_t value = 0;
    if (!ReadInt(parent, name, value)) {
        return false;
    }
    out = value != 0;
    return true;
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_point2& out)
{
    return ReadCompound(parent, name, {{"x", &out.x}, {"y", &out.y}}, false);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_point3& out)
{
    return ReadCompound(parent, name, {{"x", &out.x}, {"y", &out.y}, {"z", &out.z}}, false);
}

bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_Plane& out)
{
    IXML_TreeNode* node = QR_XmlFindChildNode(parent, name);
    if (node == nullptr) {
        return false;
    }
    // The results are ignored, so a plane that lacks P or N keeps its old value for that one and
    // still counts as found.
    QR_XmlGetAttValue(world, node, "P", out.P);
    QR_XmlGetAttValue(world, node, "N", out.N);
    return true;
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_rgbColor& out)
{
    return ReadCompound(parent, name, {{"r", &out.r}, {"g", &out.g}, {"b", &out.b}}, true);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, uint8_t (&out)[3])
{
    IXML_TreeNode* node = QR_XmlFindChildNode(parent, name);
    if (node == nullptr) {
        return false;
    }
    const char* keys[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        // Starts from 0 for each channel, so a missing one becomes 0 instead of keeping the old
        // byte. The cast below keeps the low eight bits: 300 would be stored as 44.
        int32_t value = 0;
        ReadInt(node, keys[i], value);
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_texture2& out)
{
    return ReadCompound(parent, name, {{"s", &out.s}, {"t", &out.t}}, true);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_param2& out)
{
    return ReadCompound(parent, name, {{"u", &out.u}, {"v", &out.v}}, true);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_colorQ& out)
{
    IXML_TreeNode* node = QR_XmlFindChildNode(parent, name);
    if (node == nullptr) {
        return false;
    }
    // Each field is read on its own, so those the element lacks keep their values.
    ReadInt(node, "one", out.one);
    ReadInt(node, "minimum", out.minimum);
    ReadInt(node, "maximum", out.maximum);
    Component(node, "ditherAmplitude", out.ditherAmplitude);
    return true;
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_Rect& out)
{
    return ReadCompound(
        parent, name, {{"left", &out.xmin}, {"right", &out.xmax}, {"top", &out.ymin}, {"bottom", &out.ymax}},
        false);
}

bool QR_XmlGetAttValue(QR_World*, IXML_TreeNode* parent, const char* name, QR_Transform& out)
{
    IXML_TreeNode* node = QR_XmlFindChildNode(parent, name);
    if (node == nullptr) {
        return false;
    }
    // `samples` and each matrix entry that is absent stay as they were, so the caller should pass
    // a transform that already holds sensible defaults.
    ReadInt(node, "samples", out.samples);
    char key[32];  // room for any two ints
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 16; ++i) {
            std::snprintf(key, sizeof key, "mat%d_%02d", s, i);
            Component(node, key, out.matrices[s][i]);
        }
    }
    return true;
}

// ============================================================================================
// Job lifecycle
// ============================================================================================

void QR_XmlInitTree(QR_World* world, const char* name)
{
    // An open job is refused before anything is changed, since its tree is still to be saved under
    // the current names.
    if (world == nullptr || name == nullptr || name[0] == '\0' || world->xmlJob != nullptr) {
        return;
    }
    const size_t length = std::strlen(name);
    if (length >= QR_XML_NAME_SIZE) {
        return;
    }
    char stem[QR_XML_NAME_SIZE];
    std::memcpy(stem, name, length + 1);
    // Looks at the last dot and drops just these two spellings: "a.b.xml" gives the stem "a.b",
    // while "scene.Xml" keeps its ending and becomes "scene.Xml.xml".
    if (char* dot = std::strrchr(stem, '.');
        dot != nullptr && (std::strcmp(dot, ".xml") == 0 || std::strcmp(dot, ".XML") == 0)) {
        *dot = '\0';
    }
    // Both names must keep their whole extensions: ".objs" and the zero need six bytes past the stem.
    if (std::strlen(stem) > QR_XML_NAME_SIZE - 6) {
        // The longest stem accepted has 2,042 bytes: with ".objs" and the zero it fills the 2,048
        // bytes exactly.
        return;
    }
    const int xml = std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s.xml", stem);
    const int objs = std::snprintf(sObjFilename, sizeof sObjFilename, "%s.objs", stem);
    // The ".objs" name is one byte longer than the ".xml" name, so if it fits, both do.
    if (xml < 0 || objs < 0 || objs >= static_cast<int>(sizeof sObjFilename)) {
        return;
    }
    // Created last, after the names are known to fit: a non-null xmlJob is what marks the job as
    // open for QR_XmlFillTree and QR_XmlFreeTree. The world owns the tree from here on.
    world->xmlJob = new CXML_Tree;
}

void QR_XmlSaveToFile(IXML_Tree* tree)
{
    if (tree == nullptr) {
        return;
    }
    CPB_FileSpec spec(sXmlFilename);
    if (spec.mResolved) {
        tree->Save(&spec, tree->Root(), 0);
    }
}

void QR_XmlFillTree(QR_World* world)
{
    if (world == nullptr || world->xmlJob == nullptr) {
        return;
    }
    // The loader searches for exactly this element name, so it must match the strings in
    // QR_XmlLoadFromFile.
    IXML_TreeNode* job = QR_XmlAddChildNode(world->xmlJob->Root(), "FlarionRender", 0);
    if (job == nullptr) {
        return;
    }
    QR_XmlFillOptions(world, job);
    QR_XmlFillLights(world, job);
    QR_XmlFillAttributes(world, job);
    QR_XmlFillTextures(world, job);
    // May throw when the side file cannot be written. The tree then stays on the world half
    // filled, so QR_XmlFreeTree is needed on that path too.
    QR_XmlFillObjects(world, job);
    QR_XmlFillExtraOutputs(world, job);
    QR_XmlSaveToFile(world->xmlJob);
}

void QR_XmlFreeTree(QR_World* world)
{
    if (world == nullptr || world->xmlJob == nullptr) {
        return;
    }
    delete world->xmlJob;
    // Cleared so that a second call does nothing and QR_XmlInitTree can open another job on this
    // world.
    world->xmlJob = nullptr;
    // Making a record of a full path creates the file, empty, when it is missing.
    for (const char* name : {sXmlFilename, sObjFilename}) {
        // Both objects are here for what constructing them does; they look unused, but without
        // them a file that was not written would not exist afterwards.
        CPB_FileSpec spec(name);
        CPB_File file(&spec);
    }
}

void QR_XmlLoadFromFile(QR_World* world, IXML_Tree* tree)
{
    if (world == nullptr) {
        return;
    }
    // All checks up to the parse return before the world is touched, so a failed load leaves it as
    // it was.
    CPB_FileSpec spec(sXmlFilename);
    CPB_File file(&spec);
    if (!spec.mResolved || !file.Exists()) {
        return;
    }
    if (!file.Open(CPB_File::kRead) || tree == nullptr || !tree->IsValid()) {
        return;
    }
    unsigned size = 0;
    if (!file.Size(&size) || size == 0) {
        return;
    }
    // One byte more than the file, for the zero that ends the text. From here on, each way out
    // must free the buffer.
    char* text = static_cast<char*>(PB_PtrAlloc(static_cast<unsigned long>(size) + 1, 0));
    if (text == nullptr) {
        return;
    }
    unsigned read = 0;
    file.Read(text, size, &read);
    file.Close();
    // Placed after the bytes actually read, not after `size`, so a short read does not expose
    // uninitialised memory to the parser.
    text[read] = '\0';
    if (!tree->ParseXML(text, read, spec.FullPathName(), 1)) {
        PB_PtrFree(text);
        return;
    }
    // The parse hangs a document node under the root: the job is normally found by the third try.
    IXML_TreeNode* first = tree->Root()->GetFirstChildNode();
    // Stays null when the document has no such element. The frame and world begin still run then;
    // the block readers called with it do nothing for a null node, and the world keeps its
    // defaults.
    IXML_TreeNode* job = nullptr;
    if (first != nullptr) {
        if (std::strcmp(first->GetText(), "FlarionRender") == 0) {
            job = first;
        } else {
            // Covers a first node that comes before the job at the same level. The search accepts
            // a null start, so neither this call nor the next needs a check.
            job = QR_XmlFindNamedNode(first->GetNextSiblingNode(), "FlarionRender");
            if (job == nullptr) {
                job = QR_XmlFindNamedNode(first->GetFirstChildNode(), "FlarionRender");
            }
        }
    }
    QR_RiFrameBegin(world, 1);
    // Read a first time so that the world begin already works from the job's options.
    QR_XmlParseOptions(world, job);
    // The world begin clears the stop flag: a job refused already stays refused.
    const bool refused = world->fatalError;
    QR_RiWorldBegin(world);
    // Combines both sources: a refusal from before the world begin survives its reset, and an
    // error raised by the world begin itself is kept as well.
    world->fatalError = world->fatalError || refused;
    // The world begin derives the camera, view planes and bucket counts anew; the job's own values
    // are the ones it was written with.
    QR_XmlParseOptions(world, job);
    // The eye follows the camera read (the world begin placed it for the empty one), else every
    // highlight and back-face test looks from the world's origin.
    QR_frame_placeEye(world);
    // All but those that size the frame: stored bounds, bucket counts or a crop that disagree with
    // the resolution would let the pixel walk leave the frame buffer.
    QR_frame_deriveRaster(world);
    QR_Rect& crop = world->cropWindow;
    // Limits a crop edge to 0..1. A NaN fails both comparisons and takes `otherwise`, which is 0
    // for the low edges and 1 for the high ones, so an unreadable edge opens the crop instead of
    // closing it. Example: xmin -0.2, ymin NaN, xmax 1.5 and ymax 0.75 become 0, 0, 1 and 0.75.
    const auto unit = [](float v, float otherwise) {
        return v >= 0 ? std::fmin(v, 1.0f) : v < 0 ? 0.0f : otherwise;
    };
    crop = {unit(crop.xmin, 0), unit(crop.ymin, 0), unit(crop.xmax, 1), unit(crop.ymax, 1)};
    // The world itself serves as the QR_Lights target, so the lights are read straight into it.
    QR_XmlParseLights(*world, world, job);
    QR_XmlParseAttributes(world, job);
    QR_XmlParseTextures(world, job);
    if (job != nullptr) {
        QR_XmlParseExtraOutputs(world, job);
    }
    // Has to follow both the lights and the textures: it takes each light's map from the texture
    // slots and would find none before QR_XmlParseTextures has filled them.
    for (int32_t i = 0; i < world->lightCount; ++i) {
        QR_Light& light = world->lights[i];
        // The third integer parameter selects the light's texture. If a pixel map comes back, its
        // two matrices replace sample 0 of the light's own; otherwise the matrices stay as they
        // were read.
        if (const QR_pixMap* map = QR_pixMap_getTexturePixMap(world, light.params_i[2])) {
            std::memcpy(light.worldToShadow.matrices[0], map->worldToLocal, sizeof(float) * 16);
            std::memcpy(light.shadowToParam.matrices[0], map->localToParam, sizeof(float) * 16);
        }
    }
    // Objects are read last, when options, lights, attributes and textures are already in the
    // world.
    if (job != nullptr) {
        QR_XmlParseObjects(world, job);
    }
    PB_PtrFree(text);
}
