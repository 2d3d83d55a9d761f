// The "clothSimulator" block of scene files: the top-level handler that reads one block into a new
// simulator of the scene's manager, and the name comparison its readers use. The writer is
// QEClothSimulator::WriteBlock (QEClothParser.cpp). Owns nothing.
#pragma once

#include "Base/BArrayString.h"

class BFile;
class QEParser;

// What one addFigure block collects (the parser's data while it is read); the collision figure
// made from it needs the solver, so the record is discarded after the block.
struct QEClothAddFigureRecord {
    BArrayString excluded{true};  // sorted body-part names
    float depth = 0.0f;
    float offset = 0.0f;
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    bool fromZeroPose = true;
};

// "ignorebodyparts": each word of the line into the record, head, lHand, rHand, lFoot and rFoot
// without their ":n" suffix.
long clothCmd_ignorebodyparts(BFile* file, QEParser* parser, char* keyword, char* name, void* data);
// The float keywords of the block; the addFigure ones fill the record only in a parser named
// "addFigure".
long clothCmd_float(BFile* file, QEParser* parser, char* keyword, char* name, void* data);

// Reads one block into a new, uniquely named simulator, which stays current; always 0.
long tovelDocCmd_clothSimulator(BFile* file, QEParser* parser, char* keyword, char* name, void* data);

// Equal after each is cut at its last ':' (a name without one stays whole); at most 255 characters.
bool InternalNameMatch(const char* a, const char* b);
