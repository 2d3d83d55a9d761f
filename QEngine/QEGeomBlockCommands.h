// QEGeomBlockCommands: where an actor's mesh comes from in the 3D scene text format and the mesh
// written inline. The geometry keywords of actor blocks (an OBJ file, a group of the figure's
// geometry file or of another file in the geometry cache, a built-in mesh, the morph-data file,
// alternate meshes), the inline mesh block ("geomCustom": count lines, vertices, texture vertices,
// polygons with material, smoothing and group lines) with its reader and writer, and the
// content-relative colon form the scene files store paths in. The meshes read belong to the
// actor that takes them.
#pragma once

#include "Base/BString.h"

class BFile;
class GEOM;
class QEParser;
class QEScene;

// The path from its right-most folder named "runtime" (any case) on, in colon form with a leading
// ':' (":Runtime:geometries:props:ball.obj"); the path unchanged when it has no such folder.
BString KorvuMakeRuntimeRelativeHFSFileName(const BString& path);
BString KorvuMakeFileNameForWrite(const BString& path);

// Actor-block keywords; the actor is the parser's data. Each returns 0 (the alternate block its
// record).
long actorBlockCmd_geomResource(BFile* file, QEParser* parser, char*, char*, void*);
long actorBlockCmd_ghGeom(BFile* file, QEParser* parser, char*, char*, void*);
long actorBlockCmd_gGroupFileGeom(BFile* file, QEParser* parser, char*, char*, void*);
long actorBlockCmd_objFileGeom(BFile* file, QEParser* parser, char*, char*, void*);
long actorBlockCmd_morphWvdFile(BFile* file, QEParser* parser, char*, char*, void*);
long actorBlockCmd_alternateGeomBlock(BFile* file, QEParser* parser, char*, char* name, void* item);
long altGeomBlockCmd_name(BFile* file, QEParser* parser, char*, char*, void*);
long altGeomBlockCmd_actorResIndex(BFile* file, QEParser* parser, char*, char*, void*);
long altGeomBlockCmd_objFile(BFile* file, QEParser* parser, char*, char*, void*);
// "geomCustom": the inline mesh becomes the actor's (source kind 5).
long actorBlockCmd_geomBlock(BFile* file, QEParser* parser, char*, char*, void*);

// Reads one inline mesh block into a new mesh (the caller's); null when no parser can be made.
// Polygons with an index outside the vertices or a token that is no number are dropped; count
// lines only reserve room, so a damaged count allocates nothing large.
GEOM* ParseGeom(BFile* file, QEScene* scene);
// The lines of an inline mesh (not its keyword and braces); nothing for a null mesh.
bool WriteCustomGeomBlock(BFile* file, GEOM* mesh);
