// Tiled render output: a writer that stores an image tile by tile as a tiled OpenEXR file (RGBA
// halves plus the render's extra outputs) and a reader that gives the tiles back; both own their
// library file and one tile buffer. MakePreview copies such a file adding a 64-pixel-wide preview.
#pragma once

#include "QFImage/QFImage.h"
#include "rv_base/rv_writeerror.h"

#include <ImfIO.h>
#include <ImfRgba.h>
#include <ImfTiledInputFile.h>
#include <ImfTiledOutputFile.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One extra output of a render: kind 0 one float ("name"), 1 a colour triple ("name.R", ".G", ".B"),
// 2 one unsigned int, 3 two floats ("name.X", ".Y"); other kinds have no channels.
struct QFIChannel {
    std::string name;
    int32_t kind = 0;
};

// True when the file starts with the OpenEXR magic number.
bool isOpenExrFile(const char* path);

class QFITiledReader {
public:
    // A reader for an OpenEXR file, null for any other file (or none); the second argument is unused.
    static QFITiledReader* CreateReader(const char* path, const char* format);

    virtual ~QFITiledReader() = default;
    // Reads tile (column, row) into image, which must be exactly one tile in size, and the extra
    // outputs into their tile buffers: 0, 4 no file, 5 no tile buffer, 7 wrong image size, 8 the
    // library failed.
    virtual int32_t ReadTile(uint32_t column, uint32_t row, QFImage& image, std::vector<QFIChannel>* outputs,
                             std::vector<void*>* buffers) = 0;
    virtual uint32_t TileWidth() const { return mTileWidth; }
    virtual uint32_t TileHeight() const { return mTileHeight; }
    virtual uint32_t Width() const { return mWidth; }
    virtual uint32_t Height() const { return mHeight; }
    virtual uint32_t NumXTiles() const { return mTilesX; }
    virtual uint32_t NumYTiles() const { return mTilesY; }
    virtual float Gamma() const { return 1.0f; }
    virtual const char* FileName() const = 0;
    virtual bool GetPreviewDimensions(uint32_t& width, uint32_t& height) = 0;
    // The preview's bytes red, green, blue, alpha, packed at the preview's width; false when there is
    // none or the destination is smaller.
    virtual bool GetPreview(uint8_t* dest, uint32_t width, uint32_t height) = 0;

protected:
    uint32_t mTileWidth = 0;
    uint32_t mTileHeight = 0;
    uint32_t mHeight = 0;
    uint32_t mWidth = 0;
    uint32_t mTilesX = 0;
    uint32_t mTilesY = 0;
};

class QFITiledWriter {
public:
    // A writer when format is exactly "exr", else null. outputs may be null. A failed call is told
    // on shownPath (path itself when null): the name a user knows for a file written by another.
    static QFITiledWriter* CreateWriter(const char* format, const char* path, uint32_t width, uint32_t height,
                                        uint32_t tileWidth, uint32_t tileHeight, bool zip, float gamma,
                                        std::vector<QFIChannel>* outputs, const char* shownPath = nullptr);
    static bool MakePreview(const char* source, const char* destination);

    virtual ~QFITiledWriter() = default;
    // Writes tile (column, row) from image (exactly one tile) and the outputs' tile buffers, which are
    // used only when there is one a output; a tile that cannot be written is left out, and once a
    // call on the file failed nothing more is written.
    virtual void WriteTile(uint32_t column, uint32_t row, QFImage& image, std::vector<void*>* buffers) = 0;
    // Closes the file, which completes it: true when it was made, every tile handed to it was
    // written and the close succeeded. Nothing is written after it.
    virtual bool Finish() = 0;
    // Whether a call on the file failed already (a later tile would be written in vain).
    bool FileFailed() const { return mError.IsSet(); }
    // The first call on the file that failed; unset while none did (a tile refused for its size
    // or a file the library could not make sets none).
    const RV_WriteError& Error() const { return mError; }

protected:
    uint32_t mTileWidth = 0;
    RV_WriteError mError;
};

class QFITiledEXRReader : public QFITiledReader {
public:
    explicit QFITiledEXRReader(const char* path);
    ~QFITiledEXRReader() override;
    int32_t ReadTile(uint32_t column, uint32_t row, QFImage& image, std::vector<QFIChannel>* outputs,
                     std::vector<void*>* buffers) override;
    float Gamma() const override { return mGamma; }
    const char* FileName() const override;
    bool GetPreviewDimensions(uint32_t& width, uint32_t& height) override;
    bool GetPreview(uint8_t* dest, uint32_t width, uint32_t height) override;

private:
    std::unique_ptr<Imf::TiledInputFile> mFile;  // owns; null when the file could not be opened
    std::unique_ptr<Imf::Rgba[]> mTile;          // owns; tile width x tile height
    float mGamma = 1.0f;
};

// The file a tiled writer writes, through write(2) from a buffer of its own, each failed call kept
// in *error with the path shown for it: the library writes its tile offsets in a destructor that
// swallows every failure, and a stream's sticky error state would hide which call failed. After a
// failure it writes nothing and throws for every write, so the library stops there.
class QFIFileOStream : public Imf::OStream {
public:
    QFIFileOStream(const char* path, const std::string& shownPath, RV_WriteError* error);
    // Closes the file unless Close did.
    ~QFIFileOStream() override;
    QFIFileOStream(const QFIFileOStream&) = delete;
    QFIFileOStream& operator=(const QFIFileOStream&) = delete;

    bool IsOpen() const { return mFd >= 0; }
    void write(const char c[], int n) override;
    uint64_t tellp() override { return mBufferAt + mBuffer.size(); }
    void seekp(uint64_t pos) override;
    // Writes what is buffered and closes the file: false when any call on it failed.
    bool Close();

private:
    // Writes the buffer at its place: false after keeping the failure.
    bool Flush();

    int mFd = -1;  // owns
    std::string mShown;
    RV_WriteError* mError;  // borrows: the writer's
    std::vector<char> mBuffer;
    uint64_t mBufferAt = 0;  // the file position of the buffer's first byte
};

class QFITiledEXRWriter : public QFITiledWriter {
public:
    QFITiledEXRWriter(const char* path, uint32_t width, uint32_t height, uint32_t tileWidth,
                      uint32_t tileHeight, bool zip, float gamma, const std::vector<QFIChannel>* outputs,
                      const char* shownPath = nullptr);
    // Closes the file, which completes it.
    ~QFITiledEXRWriter() override;
    void WriteTile(uint32_t column, uint32_t row, QFImage& image, std::vector<void*>* buffers) override;
    bool Finish() override;
    static bool MakePreview(const char* source, const char* destination);

private:
    uint32_t mTileHeight = 0;
    bool mFailed = false;  // a tile handed over was left out
    uint32_t mTilesX = 0;
    uint32_t mTilesY = 0;
    // The library's file and the stream it writes through (the stream outlives the file, whose
    // destructor writes the tile offsets).
    std::unique_ptr<QFIFileOStream> mStream;      // owns
    std::unique_ptr<Imf::TiledOutputFile> mFile;  // owns; null when it could not be made
    std::unique_ptr<Imf::Rgba[]> mTile;           // owns
    std::vector<QFIChannel> mOutputs;
};
