// QEMtlBlockCommands: the "material" block of actor, prop, figure, light and material-collection
// blocks (one material's surface values, maps and switches), its writer, the material copy, and the
// "mtlCollection" block. Owns nothing: a block fills a material its owner (actor or figure) owns,
// or the scene's selected material while a material file is read.
//
// mtlBlockCmd_mtlBlock(name)
//   kIOAppendIkBlock            block skipped
//   material file               the scene's selected material, whatever the name
//   else                        the owner's material of that name ("Preview" when none given),
//                               added when missing (in a collection only with the user's leave)
//   addMaterialCommands, parse  then the material is marked read (kMatReadFromScript)
//   figure file of version 2.x  every other material of the figure takes the values just read
#pragma once

class BFile;
class MEMaterial;
class QEParser;
class QEQuenfelInput;
class QEQuenfelShaderNode;
class QEQuenfelShaderTree;
class QESceneObject;

// The owner (actor or figure) whose material block was entered last; stays after the block.
extern QESceneObject* gLastParsedSceneObject;

// Handler of the named keyword "material"; the parser's data object is the owning actor or figure
// (a QESceneObject*). Returns 0: no named item is kept.
long mtlBlockCmd_mtlBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// Handler of the named keyword "presetMaterial": the block is skipped. Returns 0.
long mtlBlockCmd_presetMtlBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// Registers "material" and, unless lightBlock, "presetMaterial" (both named) on a block parser.
void addMaterialBlockCommands(QEParser* parser, bool lightBlock);

// The material keywords on a sub-parser whose data object is the MEMaterial*.
void addMaterialCommands(QEParser* parser);
// Four numbers into the colour the keyword names; nothing unless all four are read.
long mtlBlockCmd_materialColor(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// One number; values outside (FLT_MIN, FLT_MAX) are stored as 0.
long mtlBlockCmd_materialReal(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// One integer: "textureIndex" and "bumpIndex" as they stand, the three switches as set or clear.
long mtlBlockCmd_textureIndex(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// A map line (movieInfoCmd_getMap): the material's map index of the keyword becomes the index the
// current texture handler gives the path, 1 (no map) for a line naming none; nothing is stored
// without a texture handler.
long mtlBlockCmd_getMap(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

// The material's lines between the framing "\tmaterial <name>\n\t\t{\n" and "\t\t}\n" the callers
// write: 0, or -1 at the first failed write (the "NO_MAP" lines excepted).
int writeMaterial(BFile* file, MEMaterial* material);
// target becomes a copy of source (names, colours, values, flags, maps, texts and node tree);
// nothing unless both are given.
void copyMaterial(MEMaterial* source, MEMaterial* target);
// The extra copy step of Material_Clone: target's node tree is destroyed and replaced by a copy of
// source's, owned by target (none when source has none). A material onto itself keeps its tree.
void CloneQuenfelShaderTree(MEMaterial* target, MEMaterial* source);

// Handler of the top-level keyword "mtlCollection": read only while a material collection is read
// for an actor with a target (its figure for a body part, else the prop itself); otherwise the
// block is left to the parser, which skips it. Returns 0.
long tovelDocCmd_mtlCollectionBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// Fills the top-level "mtlCollection" and "textureInfo" handlers (with the engine's other registrations).
void RegisterMaterialBlocks();

// ---- the node tree ("shaderTree" in a material block) ----
// Whether the material block being read has had a "shaderTree" sub-block, and the map index of
// the last "file" entry (which a node's "gamma" line refers to), are kept in the read's
// top-level parser (QEParser::MaterialState).
// Reads the brace block that follows into a new node tree of material, owned by the actor or
// figure of the last material block: names made unique, channels bound, links resolved by name,
// and (material, light-set and update reads) the old root kept. Skips the block without owner,
// current scene or material. Returns 0.
long mtlBlockCmd_readShaderTreeBlock(MEMaterial* material, BFile* file, QEParser* parser, char* keyword,
                                     char* name, void* item);
// "shaderTree" in a material block: the tree of the parser's material, which becomes selected.
long mtlBlockCmd_shaderTreeBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
void addShaderTreeCommands(QEParser* parser);
// "node <kind> <internal name>" and its block; the parser's data object is the tree.
long mtlBlockCmd_shaderNodeBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// The node entries of a tree: 0, or -1 for a null tree or a failed write.
int writeShaderTree(BFile* file, QEQuenfelShaderTree* tree);

// Node block keywords (data object: the node) and input block keywords (data object: the input).
void addShaderNodeCommands(QEParser* parser);
void addShaderNodeInputCommands(QEParser* parser);
long mtlBlockCmd_shaderNodeName(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodePos(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInputsCollapsed(BFile* file, QEParser* parser, char* keyword, char* name,
                                           void* item);
long mtlBlockCmd_shaderNodeShowPreview(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// "input <name> a b c" then two fields (node, file) or five (red, green, blue channel, node, file).
long mtlBlockCmd_Input(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInput(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// The gamma of the image map of the last "file" entry, on an "image_map" node only.
long mtlBlockCmd_shaderNodeGamma(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInputName(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInputValue(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInputParmR(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInputParmG(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInputParmB(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
long mtlBlockCmd_shaderNodeInputNode(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// A file name: "NO_MAP" for none, the full path of an existing file named with a folder, else as
// read; registered with the texture handler.
long mtlBlockCmd_shaderNodeInputFile(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// Cuts the next token (blank-separated, double quotes grouping) out of text into token (at most
// size - 1 characters): the position after it, or null when there is none.
char* getwordHack(char* text, char* token, int size);
// A node's lines and one input's lines: 0, or -1 for a null argument or a failed write. An
// input whose file is a registered map gives its index through mapIndex when asked.
int writeShaderNode(BFile* file, QEQuenfelShaderNode* node);
int writeShaderNodeInput(BFile* file, QEQuenfelInput* input, int* mapIndex = nullptr);
