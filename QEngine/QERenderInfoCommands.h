// QERenderInfoCommands: the top-level "renderDefaults" block (scanline renderer settings, output
// options, renderer choice, main camera lens channels, background and atmosphere trees) and its
// "settings", "draftSettings" and "productionSettings" blocks, read into the render bridge's
// settings sets. Owns nothing. Render preset files are such a block around one set.
//
// "settings <name>"       the set of that name (appended when missing) is current for the block;
//                         while a preset loads, the block goes into the current set
// "draftSettings"         the set named string (58, 6), then autoValue 1 and auto 1
// "productionSettings"    the set named string (58, 9), then autoValue 7 and auto 1
#pragma once

#include <cstdint>

class BFile;
class QEParser;

// The output size as the last "newWinWidth" and "newWinHeight" gave it, before the resolution
// scale: 640 x 480 at start.
extern int32_t gOrigOutputResX;
extern int32_t gOrigOutputResY;

long tovelDocCmd_renderInfoBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// One set block into the bridge's current set, which is marked read from a file (gamma off).
long tovelDocCmd_quenfelOptionsBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_settings(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_draftSettings(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_productionSettings(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// Every integer and every real keyword: the number, then what the keyword sets.
long renderInfoCmd_getLong(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_getReal(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_useRenderer(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_renderOver(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_bgShaderTree(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long renderInfoCmd_atmosShaderTree(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

// Every key of the current scene's "MAIN_CAMERA" channel of kind 106, 105, 107 or 108.
void QESetFStop(float value);
void QESetFocalDistance(float value);
void QESetShutterOpen(float value);
void QESetShutterClose(float value);

// Fills the top-level "renderDefaults" handler.
void RegisterRenderInfoBlocks();
