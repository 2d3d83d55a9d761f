// QESceneParse: how a scene-format file is opened (content root, search paths, plain or gzip by
// content) and read into a scene, the top-level keyword table with the version block and the
// document commands, and the named points and matrices ("vertex" and "matrix" blocks). The
// handlers follow QEParser's convention; the points and matrices they make belong to the
// top-level parser until the read ends. Process-wide state, one read at a time.
//
// QEScene::ReadScript(path)
//   OpenScript        resolved against the content root, else found through the search paths;
//                     its folder becomes a general search path
//   empty file -> -2
//   ReadScriptFile    materials already there marked set, InitParser, ParseAsciiStream (twice
//                     with kIOAppendIkBlock), CloseParser, figure actor names ":n", key-clearing
//                     range reset, unset materials copied from "Preview", body-part end
//                     points, event 1038
#pragma once

#include "QEngine/QEParser.h"

#include <cstdint>

class BFile;
class BPath;
class MEMaterial;
class QEActor3D;
class QEFigure;

// ---- file kinds ------------------------------------------------------------------------------------
// One kind of scene-format file: its plain and compressed extensions. Either form is read alike:
// a compressed file is recognised by its content.
struct QEFileKind {
    const char* kind;
    const char* plainExtension;
    const char* compressedExtension;
};
// The kinds in the order scene, figure, pose, prop, hair, light set, camera set, face, hand,
// material, material collection; count in *count.
const QEFileKind* QEFileKinds(int* count);
// The kind of a file name's extension (either form, exact case); null when none.
const QEFileKind* QEFileKindOfPath(const char* path);

// ---- document globals --------------------------------------------------------------------------
extern float gGeomHandlerOffset[3];  // x, y, z: 0, 0.3487, 0
extern uint8_t gSkippedChannel;      // a channel was dropped: the read ends with an alert
extern float gThighLength;
extern float gFeetDistance;
extern float gHipHeight;

// Opens a scene-format file. path (or, when null, basePath's text) is taken relative to basePath
// when given, else to the content root, in whichever form it is written. Reading: when it is not
// there and search is set, the search paths are asked; its folder becomes a general search path.
// Writing: appends under kIOAppendIkBlock, else truncates; compressed when BFile says so. A file
// that does not open is warned about with its path when warnIfMissing is set. gScriptName
// becomes path (or the resolved path when path is null). spare has no effect. Null when it does
// not open.
BFile* OpenScript(const char* path, int forWrite, const BPath* basePath, unsigned char warnIfMissing,
                  unsigned char spare, unsigned char search);

// Fills the handler of a top-level keyword for every later InitParser; false for a keyword the
// table does not hold. Called while the engine registers its classes, before any read.
bool QESetTopLevelHandler(const char* keyword, QEParserHandler handler);
// The top-level keywords in registration order, with whether each is named; count in *count.
struct QETopLevelKeyword {
    const char* keyword;
    bool named;
    QEParserHandler handler;  // null until the subsystem reading the block registers it
};
const QETopLevelKeyword* QETopLevelKeywords(int* count);

// Writes "version\n\t{\n\tnumber 8.2\n\t}\n"; 0, or -1 at the first failed write.
int tovelDocCmd_writeVersionBlock(BFile* file);

// ---- top-level handlers --------------------------------------------------------------------------
long tovelDocCmd_versionBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long versionBlockCmd_number(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_geomHandlerOffset(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_useResFile(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_figureResFile(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_clearFigKeys(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_disableGenitals(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_setSkippedChanWarning(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_thighLength(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_feetDistance(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_hipHeight(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_createFullBodyMorph(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_removeFullBodyMorph(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long tovelDocCmd_attachFBMdial(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

// ---- named points and matrices ---------------------------------------------------------------------
// A point is three floats x, y, z; a matrix sixteen floats, row-major, for row-vector points
// (translation in elements 12 to 14). Both are memory-manager buffers owned by the top-level
// parser. A repeated name works on the first block's object; a matrix restarts from identity.
long tovelDocCmd_vertexBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* existing);
long tovelDocCmd_matrixBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* existing);
long vertexBlockCmd_xVert(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long vertexBlockCmd_xyzVert(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long vertexBlockCmd_ghVert(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long vertexBlockCmd_geomFileVert(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long vertexBlockCmd_addToVert(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long vertexBlockCmd_multVert(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long matrixBlockCmd_scale(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long matrixBlockCmd_translate(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long matrixBlockCmd_rotate(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long matrixBlockCmd_raw(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long matrixBlockCmd_identity(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

// ---- repairs after a read ----------------------------------------------------------------------
// Every actor of the figure gets the internal name "<name before its first ':'>:<figure number>".
void validateFigureActorNames(void* figure);
// One actor; figureNumber points to an int32_t.
void validateFigActorName(void* actor, void* figureNumber);
// Material flag set on every material read from (or present before) a script.
constexpr uint32_t kMatReadFromScript = 0x8000;
void MarkMaterialsReadFromScript(MEMaterial** list, int count);
// When the list holds a material named exactly "Preview", every other named material not read
// from a script becomes a copy of it under its own names and is marked read.
void FixUnsetMaterials(MEMaterial** list, int count);
// The same over a list linked through mNext.
void MarkMaterialsReadFromScript(MEMaterial* list);
void FixUnsetMaterials(MEMaterial* list);
// A body part of a figure other than "chest", "hip", "head", "lHand", "rHand" and "BODY" whose
// first child is a body part ends at that child's origin; any other actor is left alone.
void CleanupEndpoints(QEActor3D* actor);
