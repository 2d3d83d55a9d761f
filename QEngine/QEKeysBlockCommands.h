// The keys block of a channel in the 3D scene text format: one "k" line per key (frame, value)
// with its slack, segment type and break state, and the static state, then for each animation
// layer holding keys of the channel a "layer" line and those keys; written for the channel block
// writer and read back through a sub-parser. The mode word gIOFlags selects whole
// animations, the current frame alone or a frame range.
#pragma once

class BFile;
class QEAnimationLayer;
class QEInterp;
class QEParm;
class QEParser;

void WriteKeysBlock(BFile* file, QEParm* channel);
// The keys of one interpolator; with a layer, its keys in the layer's frames with their full and
// delta values.
void WriteInterpKeys(BFile* file, QEInterp* interp, QEParm* channel, QEAnimationLayer* layer = nullptr);
// Nothing for a key outside the key list.
void WriteKeyInterpInfo(BFile* file, QEInterp* interp, int key);

// The handler of "keys" in a channel block: the channel is the parser's data item. Returns 0.
long parmBlockCmd_keysBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

long keysBlockCmd_k(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_kfd(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_sl(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_spl(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_tcb(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_lin(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_con(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_sm(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_br(BFile*, QEParser*, char*, char*, void*);
long keysBlockCmd_static(BFile*, QEParser*, char*, char*, void*);

// The key index the last "k" line set; the key lines after it apply to that key. Kept between
// blocks, as the format expects.
extern int lastKeyIndex;
