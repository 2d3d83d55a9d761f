// QEChannelsBlockCommands: the "channels" block of an actor in the 3D scene text format: one block
// per channel, opened by its kind keyword and internal name, holding its names, values, limits,
// flags, keys and the fields of its class (joints, twists, deformers, smooth scales, point-at,
// value keys). A channel is found by name (or a legacy face name, or its kind when a pose updates
// a figure) or created by its kind as the mode words allow; after the block the rotations of a
// pose are put into the actor's own rotation order. Borrows the actor and channels it reads into.
#pragma once

#include <cstdint>

class BFile;
class BSimpleTreeNode;
class QEActor3D;
class QEParm;
class QEParser;

// The axes (0 x, 1 y, 2 z) of the first three rotation channels of the channels block being read,
// in file order, and how many the block has filled. One read at a time.
extern int32_t gGimbals[3];
extern int32_t gGimbalIndex;

// Handler of "channels" and "ikchannels" in an actor block (the one the mode words do not read is
// skipped): the actor is the parser's data; each kind keyword reads one channel. A camera then
// enforces its channel order, a pose's rotations go into the actor's order, and the actor applies
// its channels. Returns 0.
long actorBlockCmd_channelsBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// One channel block: the channel read (the named item), or 0 when it was skipped (a figure's
// channel that no channel matches sets gSkippedChannel).
long channelsBlockCmd_parmBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* data);

// Writes "\tchannels\n\t\t{\n", a block for each channel whose type has a kind keyword, "\t\t}\n".
// False when a write failed.
bool WriteChannelsBlock(BFile* file, QEActor3D* actor);
// The kind keyword of a channel's type id; null when its kind is not written.
const char* QEParmKindKeyword(const QEParm* channel);

// Deformer names equal once each is cut at its last ':' and then at a last '_' followed only by
// digits (or nothing): "Magnet_" matches "Magnet", "Magnet_12a" does not.
bool DeformParmInternalNameMatch(const char* a, const char* b);
// The local form of a shader-node channel name, its '_' pieces mapped (case-insensitively) and
// joined, at most 255 characters, into out (256 bytes). False, out untouched, without the map.
bool localizeShaderNodeParmName(char* name, char* out);

// ---- detailed channel blocks (QEChannelsBlockCommands_Zones, _Groups, _ValueOps) ------------------

// "zones" in a channel block: the zone sub-blocks ("spherezone", "capsulezone" or its older name
// "eliptoidzone", "nullzone") each append a zone to the deformer channel; another channel's block
// is skipped. Returns 0.
long parmBlockCmd_zones(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

// "groups" in a channels block: replaces the actor's channel-group tree by the block's, unless a
// current-figure read skips another figure's actor. Returns 0.
long channelsBlockCmd_parmGroupsBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* data);
// One node of a channel-group tree and, for a group, its subtree at depth tabs; a node without a
// record is left out. False when a write failed.
bool WriteParmGroupsRecursively(BFile* file, BSimpleTreeNode* node, int depth);
// count tab characters (none for 0 or less). False when a write failed.
bool PrintNTabs(BFile* file, int count);

// The seven operation keywords ("valueOpPlus" .. "valueOpKey"): the three name lines that follow
// are the source's figure, actor and channel; a scene read keeps only actor and channel. Returns 0.
long parmBlockCmd_addValueOp(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// "deltaAddDelta": the delta of the channel's last operation when it is a delta add. Returns 0.
long parmBlockCmd_deltaAddDelta(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
extern const char* const kValueOperationKeywords[7];
