// QEChannelsBlockCommands: the "channels" block of an actor in the 3D scene text format: one block
// per channel, opened by its kind keyword and internal name, holding its name, init value, hidden
// and force-limits flags, limits, tracking scale and keys. The least form the camera block needs:
// group trees, rotation-order conversion and the other channel-block keywords come with the
// scene-format reader of actor blocks. Borrows the actor and channels it reads into.
#pragma once

class BFile;
class QEActor3D;
class QEParm;
class QEParser;

// Handler of "channels" in an actor block: the actor is the parser's data; each kind keyword reads
// one channel (found by internal name, else created as its kind says). A camera then converts an
// old file's channels (EnforceChannelOrder) and the actor applies its channels. Returns 0.
long actorBlockCmd_channelsBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// One channel block: the channel read (the named item), or 0 when none was made.
long channelsBlockCmd_parmBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* data);

// Writes "\tchannels\n\t\t{\n", a block for each channel whose type has a kind keyword, "\t\t}\n".
// False when a write failed.
bool WriteChannelsBlock(BFile* file, QEActor3D* actor);
// The kind keyword of a channel's type id; null when its kind is not written.
const char* QEParmKindKeyword(const QEParm* channel);
