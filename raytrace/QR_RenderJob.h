// QR_RenderJob: a frame saved as a render job instead of being rendered: an XML file (options,
// lights, attribute stack, textures, objects block, extra outputs) beside a binary side file with
// the object geometry, and the loader that reads such a job back into a fresh world.
// The world owns the open job's tree (xmlJob); the two file names and the side-file state are
// process-wide: one job at a time. Nothing here runs on a render thread.
//
//   QR_XmlInitTree (names, empty tree)
//   QR_RiFrameEnd -> QR_XmlFillTree -> "FlarionRender": options, lights, attribute stack,
//                    textures, objects (side file), extra outputs -> QR_XmlSaveToFile
//   QR_XmlFreeTree (tree gone, both files exist)
//   QR_XmlLoadFromFile -> parse -> frame begin, options, world begin, lights, attributes,
//                         textures, extra outputs, shadow matrices, objects
#pragma once

#include "raytrace/QR_Lights.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct QR_World;
struct QR_Object;
struct QR_CV;
struct QR_polyCV;
struct QR_Plane;
class CXML_Tree;
class IXML_TreeNode;
using IXML_Tree = CXML_Tree;

enum {
    QR_XML_NAME_SIZE = 2048,            // both file-name buffers, with the terminating zero
    QR_XML_OBJS_BUFFER_SIZE = 1048576,  // the side file's write buffer
};

// What a failed side-file write throws; only its type matters to the frame end that catches it.
enum class QR_XmlWriteError : int32_t { Failed = 1 };

// Full names of the job's XML file (always ending ".xml") and side file (".objs"); they stay set
// after the job is freed. Reading a job needs only the first: the job names its side file.
extern char sXmlFilename[QR_XML_NAME_SIZE];
extern char sObjFilename[QR_XML_NAME_SIZE];

// ---- Job lifecycle ----

// Opens a job named `name` on the world: a trailing ".xml" or ".XML" is dropped, then ".xml" and
// ".objs" are appended. Nothing for a null world or name, an empty name, a name of 2,044 bytes or
// more, or a world that already has a job.
void QR_XmlInitTree(QR_World* world, const char* name);
// Fills the open job from the world and saves the XML file. Throws QR_XmlWriteError when the side
// file cannot be written (the XML file is then not saved).
void QR_XmlFillTree(QR_World* world);
// Saves the whole tree to sXmlFilename; an unusable name or a failed write saves nothing, silently.
void QR_XmlSaveToFile(IXML_Tree* tree);
// Destroys the open job's tree; both files exist afterwards (made empty when they did not).
void QR_XmlFreeTree(QR_World* world);
// Parses sXmlFilename into `tree` (empty, the caller's) and reads the job into the world. A missing
// or unparsable file leaves the world untouched.
void QR_XmlLoadFromFile(QR_World* world, IXML_Tree* tree);

// ---- Tree functions ----

// Appends a child named `name` as the parent's last child: an element for kind 0, a text node for
// any other. Null for a null parent or name, an empty name, or a failure.
IXML_TreeNode* QR_XmlAddChildNode(IXML_TreeNode* parent, const char* name, unsigned char kind);
// The first direct child named exactly `name`; null when none.
IXML_TreeNode* QR_XmlFindChildNode(IXML_TreeNode* node, const char* name);
// Depth first: the node, then its following siblings' chains, then its children; null when none.
IXML_TreeNode* QR_XmlFindNamedNode(IXML_TreeNode* node, const char* name);

// ---- Value writers: one element named `name` under `parent` ----

// The value a float attribute is given: one that five decimals show as zero is written as 0, not
// "-0", so that a job read back and written again gives the same text.
inline float QR_XmlWrittenFloat(float value)
{
    return value > -0.000005f && value < 0.000005f ? 0.0f : value;
}

void QR_XmlAddInt(IXML_TreeNode* parent, const char* name, int32_t value);
void QR_XmlAddFloat(IXML_TreeNode* parent, const char* name, float value);
void QR_XmlAddString(IXML_TreeNode* parent, const char* name, const char* value);  // null: ""
void QR_XmlAddPoint2(IXML_TreeNode* parent, const char* name, const QR_point2& value);
void QR_XmlAddParam2(IXML_TreeNode* parent, const char* name, const QR_param2& value);
void QR_XmlAddTexture2(IXML_TreeNode* parent, const char* name, const QR_texture2& value);
void QR_XmlAddPoint3(IXML_TreeNode* parent, const char* name, const QR_point3& value);
void QR_XmlAddPoint4(IXML_TreeNode* parent, const char* name, const QR_point4& value);
void QR_XmlAddColor(IXML_TreeNode* parent, const char* name, const QR_rgbColor& value);
// Three bytes: red, green, blue.
void QR_XmlAddColor(IXML_TreeNode* parent, const char* name, const uint8_t (&value)[3]);
void QR_XmlAddColorQ(IXML_TreeNode* parent, const char* name, const QR_colorQ& value);
void QR_XmlAddRect(IXML_TreeNode* parent, const char* name, const QR_Rect& value);
void QR_XmlAddPlane(IXML_TreeNode* parent, const char* name, const QR_Plane& value);
void QR_XmlAddTransform(IXML_TreeNode* parent, const char* name, const QR_Transform& value);
// Vertex elements "v" and "cv"; the name is not used.
void QR_XmlAddPolyCV(IXML_TreeNode* parent, const char* name, const QR_polyCV& value);
void QR_XmlAddCV(IXML_TreeNode* parent, const char* name, const QR_CV& value);
// A shader-tree element; nothing when the tree has no nodes.
void QR_XmlAddShaderTree(IXML_TreeNode* parent, const char* name, const QR_shaderTree& tree);
void QR_XmlAddShaderNode(IXML_TreeNode* parent, const SMP_node& node);
void QR_XmlAddNodeInput(IXML_TreeNode* parent, const SMP_input& input);
// The light block under `parent`; nothing for a null parent or no lights.
void QR_XmlAddLights(IXML_TreeNode* parent, const char* name, const QR_Lights& lights);

// The same writers under one name.
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, int32_t v)
{
    QR_XmlAddInt(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, float v)
{
    QR_XmlAddFloat(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const char* v)
{
    QR_XmlAddString(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_point2& v)
{
    QR_XmlAddPoint2(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_param2& v)
{
    QR_XmlAddParam2(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_texture2& v)
{
    QR_XmlAddTexture2(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_point3& v)
{
    QR_XmlAddPoint3(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_point4& v)
{
    QR_XmlAddPoint4(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_rgbColor& v)
{
    QR_XmlAddColor(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const uint8_t (&v)[3])
{
    QR_XmlAddColor(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_colorQ& v)
{
    QR_XmlAddColorQ(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_Rect& v)
{
    QR_XmlAddRect(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_Plane& v)
{
    QR_XmlAddPlane(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_Transform& v)
{
    QR_XmlAddTransform(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_shaderTree& v)
{
    QR_XmlAddShaderTree(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char*, const SMP_node& v)
{
    QR_XmlAddShaderNode(p, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char*, const SMP_input& v)
{
    QR_XmlAddNodeInput(p, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_polyCV& v)
{
    QR_XmlAddPolyCV(p, n, v);
}
inline void QR_XmlAddData(IXML_TreeNode* p, const char* n, const QR_CV& v)
{
    QR_XmlAddCV(p, n, v);
}

// ---- Value readers ----
// A scalar is the attribute `name` of `parent`, else the "val" of its child `name`; a compound the
// child `name`, each component read as a scalar from it. True when found; a missing value or
// component leaves the target as it was (the colour, texture and parameter pairs are zeroed first).
// The world is not used.

// Copies the child's "val" text into `out` (size bytes), cut to fit.
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, char* out, size_t size);
template <size_t N>
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, char (&out)[N])
{
    return QR_XmlGetAttValue(world, parent, name, out, N);
}
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, float& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, int32_t& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, uint32_t& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, SMP_InputType& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, char& out);
// A flag: 1 for any non-zero value.
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, unsigned char& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, bool& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_point2& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_point3& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_Plane& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_rgbColor& out);
// Three bytes: red, green, blue.
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, uint8_t (&out)[3]);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_texture2& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_param2& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_colorQ& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_Rect& out);
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_Transform& out);
// Replaces the tree (the old nodes go through the holder counts) with the element's nodes, each
// bound to the world's shader component of its name; false when the element is absent.
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_shaderTree& out);
// QR_XmlParseLights on the child `name`; always true.
bool QR_XmlGetAttValue(QR_World* world, IXML_TreeNode* parent, const char* name, QR_Lights& out);

// ---- Blocks (each does nothing for a null world or node) ----

void QR_XmlFillOptions(QR_World* world, IXML_TreeNode* job);
void QR_XmlParseOptions(QR_World* world, IXML_TreeNode* job);
void QR_XmlFillAttributes(QR_World* world, IXML_TreeNode* job);
// Rebuilds the attribute array from "AttributeStack": "stackSize" records chained i - 1 -> i.
void QR_XmlParseAttributes(QR_World* world, IXML_TreeNode* job);
void QR_XmlFillLights(QR_World* world, IXML_TreeNode* job);
// Reads the "Lights" child of `node` into `lights` (every light on); the number read.
int QR_XmlParseLights(QR_Lights& lights, QR_World* world, IXML_TreeNode* node);
void QR_XmlFillTextures(QR_World* world, IXML_TreeNode* job);
// Texture slots from "TextureList": ".shm" files as renderer textures, other images through the
// image library (or the host's mip cache).
void QR_XmlParseTextures(QR_World* world, IXML_TreeNode* job);
void QR_XmlFillExtraOutputs(QR_World* world, IXML_TreeNode* job);
void QR_XmlParseExtraOutputs(QR_World* world, IXML_TreeNode* job);
// "Objects" and the whole side file; throws QR_XmlWriteError when the file cannot be written.
void QR_XmlFillObjects(QR_World* world, IXML_TreeNode* job);
// "Objects" and the side file into the world's object array.
void QR_XmlParseObjects(QR_World* world, IXML_TreeNode* job);

// ---- Objects and the side file ----

// With `size`: the measuring pass (sets the record's flag bits, adds its byte count). Without: writes
// the record and flushes. Nothing for a null `objects`. Throws QR_XmlWriteError.
void QR_XmlAddObject(IXML_TreeNode* objects, QR_Object& object, unsigned long* size);
// One record into `object`; nothing for a null `objects` or no open side file.
void QR_XmlReadObject(QR_World* world, IXML_TreeNode* objects, QR_Object& object);
bool QR_XmlOpenObjectsFileForWrite(QR_World* world, IXML_TreeNode* objects);
// Opens the side file the job read names: the one beside its XML file (sXmlFilename), else the
// name the job stored; false when the job names none or neither opens.
bool QR_XmlOpenObjectsFileForRead(QR_World* world, IXML_TreeNode* objects, int& first, int& second);
// Flushes, closes and frees the buffer. Throws QR_XmlWriteError when the flush fails.
void QR_XmlCloseObjectsFile();
// Buffered write of size x count bytes; throws QR_XmlWriteError for more than 1 MiB at once or a
// failed block write.
void sThrowFWrite(const void* data, unsigned long size, unsigned long count, FILE* file);
// The 108- and 56-byte records; nothing when no side file is open.
void QR_XmlWriteBinaryCV(const QR_CV& cv);
void QR_XmlReadBinaryCV(QR_CV& cv);
void QR_XmlWriteBinaryPolyCV(const QR_polyCV& cv);
void QR_XmlReadBinaryPolyCV(QR_polyCV& cv);

// Kind code of an object in the side file, from its bound operation: 1 smooth polygon, 2 polygon
// and anything else, 3 points-polygons, 4 curves, 5 patch mesh.
int QR_XmlObjectKind(const QR_Object& object);
