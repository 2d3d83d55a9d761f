// QEFigureBlockCommands: the "figure" block of the 3D scene text format, which ties the actors
// read before it into a figure: its name, root, parent links and membership, IK chains, welds,
// linked channels, flags, display settings, legacy colours, startup script, viseme map and
// attributes. Without kIOUpdateExisting every block builds a new figure (made current); with it a
// block changes the current figure and never renames it. The figure belongs to the scene.
#pragma once

class BFile;
class QEParser;

// The figure the block was read into; 0 when no figure could be made (the block skipped).
long tovelDocCmd_figureBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* data);
// True when the object's internal name and name are equal, each cut at its last ':' and then at
// its first blank (a FirstSuccess1 predicate).
unsigned char COMInternalNameMatch(void* object, void* name);
