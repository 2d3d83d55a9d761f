// The animation layers in the 3D scene text format: the top-level "keyLayer" block with a layer's
// settings, and the "layer" line of a channel's keys block (also the top-level keyword
// "setAnimationLayer") that makes a layer current so that the key lines after it go into it.
// Handlers of QEParser; the layers they make belong to the scene's layer manager.
#pragma once

class BFile;
class QEParser;

// "keyLayer <name>" { ... }: finds or makes the layer and reads its settings. Registered as a
// named item, so layer is the result of an earlier block of the same name. Returns the layer.
long tovelDocCmd_layerBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* layer);
// "combine replace|add|multiply".
long layerBlockCmd_combine(BFile* file, QEParser* parser, char* keyword, char* text, void* layer);
// "on", "startFrame", "length", "preBlendFrames", "postBlendFrames" with one integer.
long layerBlockCmd_getInt(BFile* file, QEParser* parser, char* keyword, char* text, void* layer);
// "preBlendType", "postBlendType": the word is read; the blend stays linear.
long layerBlockCmd_blendType(BFile* file, QEParser* parser, char* keyword, char* text, void* layer);

// "layer <type> <name>": makes the named layer current (a "kfrm" layer is made when missing);
// name is the rest of the line, or read from the file when empty. Returns the layer or null.
long tovelDocCmd_setAnimationLayer(BFile* file, QEParser* parser, char* keyword, char* name, void* data);
