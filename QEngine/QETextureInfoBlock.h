// QETextureInfoBlock: the image-map lines of scene files. The top-level "textureInfo" block (read
// only, for old files) and the four map lines of material blocks share one line form,
//     \t\t<keyword> "<path>"\n \t\t\t\t0 0 \n
// read by movieInfoCmd_getMap and written by writeMapInfo; each path read registers its file with
// the current texture handler, whose index the material keeps. Owns nothing.
#pragma once

class BFile;
class QEMapInfo;
class QEParser;

// Null or empty, ":", ":NO_MAP", "NO_MAP", or a colon followed by a quote or by a space and a quote.
bool EmptyMapFilePath(const char* text);
// The "textureInfo" handler: "textureMap" and "bumpMap" lines register their files. Returns 0.
long tovelDocCmd_textureInfoBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// One map line after its keyword: *index (when given) becomes the registered map's index, 0 for a
// path naming no map, -1 for a keyword that is not a map keyword. The two numbers of the next line
// are read when present; a missing number consumes nothing. Returns 0.
long movieInfoCmd_getMap(BFile* file, QEParser* parser, char* keyword, char* text, void* index);
// One map line of the entry (its path for writing): 0, or -1 when the stream refused it.
int writeMapInfo(BFile* file, QEMapInfo* entry, const char* keyword);
// Registers a file with the current handler (the two numbers are not used): its index, 0 for none.
int AddKorvuMapFile(long unusedA, long unusedB, const char* path, bool bump);
// The full path of a texture file on the image search path, by the name as given and then by its
// file name; false when neither is found. destination holds 1,024 bytes.
bool FindAnyTextureFile(const char* name, char* destination);
// Fills the top-level "textureInfo" handler.
void RegisterTextureInfoBlock();
