// RV_Path: a UTF-8 file path with "/" separators; takes itself apart, builds up, classifies the file
// by extension and acts on the file system. Adds no fields to RV_String; owns only its text.
#pragma once

#include "rv_base/rv_string.h"

#include <cstdint>

// Names and paths compare as bytes, case-sensitively; extensions are lower-cased before comparing.
// The file-system operations report nothing unless stated: a missing file or a failed operation
// leaves the file system as it was.
class RV_Path : public RV_String {
public:
    // The platform separator; paths in memory and in files always use "/".
    static constexpr char separator = '/';

    RV_Path();
    RV_Path(const char* text);  // nullptr gives an empty path
    RV_Path(const RV_String& text);
    RV_Path(const RV_Path& other);
    RV_Path(RV_Path&& other) noexcept;
    ~RV_Path() override;

    RV_Path& operator=(const char* text);  // nullptr gives an empty path
    RV_Path& operator=(const RV_String& text);
    RV_Path& operator=(const RV_Path& other);
    RV_Path& operator=(RV_Path&& other) noexcept;
    RV_Path& operator=(char c);  // a one-byte path
    // operator== with a text, an RV_String or a path, in either order: RV_String's, byte-wise.

    // ---- Taking apart (new values; the path is unchanged) ----

    // Text after the last "/" (the whole path without one); empty when the path ends with one.
    RV_Path Name() const;
    // Last component (the whole path without a "/") before its last "."; empty when it has no ".".
    RV_Path BaseName() const;
    // Text after the last "." in lower case, when that "." follows the last "/"; else empty.
    RV_String Extension() const;
    // Text before the last "/"; empty without a "/" or when the only "/" is the first byte.
    RV_Path Parent() const;
    // MIME type from the extension, as TypeFromExtension().
    RV_String Type() const;
    // Type() before its "/": "text", "application", "image", "video" or "audio".
    RV_String Supertype() const;
    // MIME type of the text after the last "." of the whole path (lower-cased), or of the linked
    // file's extension when the path is a link; "application/octet-stream" when unknown.
    RV_String TypeFromExtension() const;

    // ---- Building ----

    // Appends part, first adding "/" when the path is not empty, does not end with "/" and part does
    // not begin with one. nullptr appends nothing.
    void Append(const char* part);
    // Converts every "/" to separator (nothing to do where that is "/").
    void GoNative();
    // The path the file system reads a relative one as: the working folder, "/" and the path; an
    // absolute or empty path, or any path while the working folder is unknown, unchanged. Nothing
    // is resolved (no links, no "..").
    RV_Path Absolute() const;
    // The path with "." and extension after it when its name (past the last "/") has none, so that
    // a file named without its type still says what it holds. A "." that begins the name
    // (".hidden") is no extension. An empty path, one ending in "/", an existing folder and an
    // empty extension leave the path as it is.
    RV_Path WithExtension(const char* extension) const;
    // The file a save dialog writes for a typed path whose own type is extension's: the path as it
    // stands when its extension is extension or one of the same known type ("jpeg" for "jpg",
    // "quro" for "vlmr", in any letter case), else the path with "." and extension after it, so
    // that no other type's name hides the file from its own filters: "walk.v2" gives walk.v2.vlmr,
    // "shot.png" shot.png.vlmr, and with "png" "still2.jpg" gives still2.jpg.png. A name ending in
    // "." gets only extension. What WithExtension leaves as it is stays so here too.
    RV_Path WithOwnExtension(const char* extension) const;

    // ---- File system ----

    // Whether the path can be opened for reading.
    bool FileExists() const;
    // Copies the file's bytes to destination (RV_CopyOverFile: written whole beside it, then given
    // its name, an older file there kept until then). Returns 0 on success and when destination is
    // this path or the same file; -5 when the source is missing, unreadable or not a regular file;
    // -6 when the destination cannot be made or is a symbolic link (nothing is written); -7 when
    // writing fails (the destination is as it was). On failure errno is the failing call's (EISDIR
    // or EINVAL for a source that is no regular file).
    int CopyFile(const char* destination) const;
    // Deletes the file, or the link itself for a symbolic link; a folder or a missing path is left
    // alone. A failed deletion is tried once more after 1000 ms.
    void DeleteFile() const;
    // Deletes the folder the path names when it is an empty folder.
    void RemoveDir() const;
    // Creates the folder the path names inside its existing parent folder (one level only).
    void CreateDir() const;
    // Makes a symbolic link at the path "at" that points to this path (made absolute when relative).
    // Returns 0, or -3 for a null or empty "at", -7 when the link cannot be made.
    int CreateAlias(const char* at) const;
    // Whether the path itself is a symbolic link (a final link is not followed).
    bool IsAlias() const;
    // The file a link points to, following chains of links (at most 40); the path unchanged when it
    // is not a link, does not resolve, loops, or when the result would exceed 499 bytes.
    RV_Path OriginalFile() const;
    // Modification time in seconds since 1970 (links followed), or 0 when it cannot be examined.
    int64_t ModificationDate() const;
    // Mac type and creator codes do not exist here: does nothing.
    void SetType(const char* mimeType) const;
};

// The MIME type of the application's documents: the file-type table maps .vlmr and .quro to it,
// and every document file starts with it.
extern const char gProjMimeType[];

// The temporary folder ($TMPDIR when it names a folder, else /tmp), without a trailing "/".
// The text lives in a per-thread buffer and stays valid until this thread's next call.
const char* RV_TempFolder();

// Creates a new empty file in RV_TempFolder() exclusively, readable and writable by the user only
// (mkstemp), and returns its path; callers write it and delete it. Empty when no file can be made.
// The text lives in a per-thread buffer and stays valid until this thread's next call.
const char* RV_TempFilename();

// Strict UTF-8 to zero-terminated UTF-16 of at most the first 2047 bytes of text (at most 2046
// units). An ill-formed sequence gives an empty result; input that ends inside a character or fills
// the buffer keeps the units converted so far; null gives an empty result. The result lies in one of
// four per-thread buffers used in rotation, so it stays valid for this thread's next three calls.
const unsigned short* UTF8_To_UTF16(const char* text);
