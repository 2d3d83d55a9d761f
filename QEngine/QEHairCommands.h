// The "hairGrowthGroup" blocks of the scene text format: one per growth group, after the actors
// they name. The writer lists every group of the scene (or of one base actor); the reader makes a
// group per block and keeps it in the scene's list once a "hairProp" line links it to its prop.
#pragma once

class BFile;
class QEActor3D;
class QEParser;
class QEScene;

// The block of every group of the scene, or of every group of actor when one is given; 0.
int WriteHairGrowthGroups(BFile* file, QEScene* scene, QEActor3D* actor);
// Reads one block: the group that holds its data, as the parser's item; 0 when none was made or
// the block named no hair prop (such a group is deleted: nothing would own it).
long tovelDocCmd_hairGrowthGroup(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// The block's keyword handlers; each acts on the sub-reader's current group and returns 0.
long hairCommands_actor(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long hairCommands_getReal(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long hairCommands_getInt(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long hairCommands_getRange(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
