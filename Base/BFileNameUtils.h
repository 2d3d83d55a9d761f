// BFileNameUtils: free functions on file names held in character buffers: extensions (forcing,
// swapping between the plain and the gzip-compressed kind of a 3D file, matching a Finder type
// code), deleting the other-compression twin of a file, path-text conversions, resource files,
// launching a URL, and small string helpers. Buffers belong to the callers, who pass room for
// the results; only Bfgets keeps state (per thread).
#pragma once

#include "Base/BRect.h"
#include "Base/BString.h"

#include <cstdint>
#include <cstdio>

// ---- extensions ------------------------------------------------------------------------------
// Gives `path` the extension `ext` (case-sensitive test; a dot followed by "/" is no extension);
// a null `ext` removes the extension.
void ForceExtension(char* path, const char* ext);
BString ForceExtensionBString(const BString& path, const char* ext);
// The text after the last "." of `name` (multi-byte aware), or the empty text.
void korvuGetExtension(const char* name, char* out);
// The same without the multi-byte rule: `out` when there is an extension, null when not, `name`
// when either argument is null.
char* BGetExtension(char* name, char* out);
// `dst` = `src` with a plain 3D extension replaced by its compressed twin or back (compared
// ignoring case, written in lower case); other texts are copied unchanged. `dst` holds
// strlen(src) + 1 bytes.
void SwapCompressionExtension(const char* src, char* dst);
BString SwapCompressionExtensionBString(const BString& src);
// True when `ext`, with its dot, is exactly the extension of the Finder type code.
bool ExtensionMatchesType(const char* ext, uint32_t type);
// Deletes the other-compression twin of the file (relative to the application folder).
void DeleteExistingVersions(const char* path);

// ---- paths and files -------------------------------------------------------------------------
// 'D:\Textures\skin.jpg' -> 'Textures:skin.jpg', 'maps\skin.jpg' -> ':maps:skin.jpg'. 0, or -1
// for null or empty input (dst untouched).
int PcToMacPath(unsigned char* src, void* dst);
// Colon-separated to POSIX form into `out` (1,024 bytes). 0, or -1 for null arguments.
int MacToPosixPath(const char* mac, char* out);
// The full path of a BKorvuPath made from the colon text, into `out` (1,024 bytes); 0.
int MacFilePathToDarwinPath(const char* mac, char* out, short unused1, long unused2);
// True when the last colon-separated component is shorter than 32 characters.
bool CheckLegalMacPath(const void* path);
// Resource forks do not exist here: the file (length-prefixed, relative to the application
// folder) must exist (else -1), and its data-fork resource file, the same name with the
// extension "rsr", is opened for reading: 0, kFSStatusNotFound when it does not exist, else an
// I/O status.
int KorvuOpenResFile(unsigned char* path);
// Opens the URL (length-prefixed) with the desktop's handler (xdg-open); 0 when it was
// started, -1 otherwise.
int LaunchURLC(const unsigned char* url);

// ---- strings ---------------------------------------------------------------------------------
int CToPstrcpy(char* dst, const void* src);                // 0, or -1 for a null argument
int PToCstrcpy(char* dst, unsigned char* src);             // 0, or -1 for a null argument
int safe_pstrcpy(unsigned char* dst, unsigned char* src);  // the length copied
// Equal ignoring case (Unicode simple case folding); false when either is not valid UTF-8.
bool StringEqual(const void* a, const void* b);
// A malloc copy with every byte lowered (the caller frees it); null for null.
char* StringToLower(const char* text);
char* bReplaceCharInString(char from, char to, char* text);
char* SpacesToUnderscores(char* text);
char* UnderscoresToSpaces(char* text);
void SetBRect(BRect* rect, int a, int b, int c, int d);
// The string-table entry's text as an integer; 0 when there is no entry.
int GetIndStringAsInt(int list, int index);
// The status of the last string-table lookup: 0 found, -1 not.
short BResError();
// A logical line from a stdio stream (LF, CR, CR LF and LF CR each one line end, stored as LF;
// a backslash before a line end joins the next line). At the end of the stream (or a byte 255)
// a LF is stored after what was read and the result is null; otherwise `buf`.
char* Bfgets(char* buf, int len, FILE* fp);
