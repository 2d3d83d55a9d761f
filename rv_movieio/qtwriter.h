// QTWriter: the movie back end that encodes frames into a new ".mov" file, with an optional 16-bit
// PCM soundtrack. Owns the muxer, the encoder, the scaler, its offscreen picture and the temporary
// video file beside the output.
//
// Open: stale temporaries of the output (a killed export's) removed -> compression settings (this
//       run's, else the preferences) -> temporary video file (mkstemp, beside the output, locked
//       while open) -> "mov" muxer, time scale 600; the output's name is not touched
// AddFrame: PrepareFrame (image -> scaler -> the encoder's picture, any thread; a frame of another
//       size first into an offscreen picture padded by its last column and row) -> AddReadyFrame (encoder, its own slice
//       threads where the codec has them -> one sample of round(600 / fps) units)
// Close: drain the encoder, trailer, close -> soundtrack given: remux video and sound (cut to the
//       video) into a second temporary -> fsync, rename onto the output -> the temporaries go in
//       every case. A failed write anywhere keeps the old output and its reason (Error).
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_writeerror.h"

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;
struct RV_image;

// One frame made ready for the encoder by QTWriter::PrepareFrame: converted to the codec's pixel
// format at the coded size. Each thread that prepares frames uses its own; one is reused frame
// after frame. Owns its picture, its scaler and its padded copy of the frame.
class QTReadyFrame {
public:
    QTReadyFrame() = default;
    ~QTReadyFrame();
    QTReadyFrame(const QTReadyFrame&) = delete;
    QTReadyFrame& operator=(const QTReadyFrame&) = delete;

private:
    friend class QTWriter;
    void Free();
    AVFrame* fFrame = nullptr;      // owns: the encoder's picture
    SwsContext* fScaler = nullptr;  // owns
    RV_BaseImage fWorld;            // the frame padded to the coded size, 32 bits; only for a frame
                                    // of another size
    bool fReady = false;            // holds a prepared frame
};

// Compression settings: the codec's four-character code (big-endian, 'mp4v' = 0x6D703476), the
// pixel depth and the quality step 0 (minimum) .. 5 (lossless).
struct QTCompression {
    uint32_t codec;
    int depth;
    int qualityStep;
};

// Where the settings persist between runs: the application installs its preferences at start-up
// (rv_platform's RV_App, which stands above this library); without a store they last for the run.
struct QTSettingsStore {
    void (*load)(QTCompression* settings) = nullptr;  // overwrites what is stored
    void (*save)(const QTCompression& settings) = nullptr;
};

class QTWriter {
public:
    static constexpr int kTimeScale = 600;  // units per second of every movie written

    QTWriter();
    ~QTWriter();  // closes
    QTWriter(const QTWriter&) = delete;
    QTWriter& operator=(const QTWriter&) = delete;

    // 0, or -1 when movies are unavailable, fps is not positive, the sample frame has no pixels or
    // the file or its encoder cannot be made. frameCount and window are not used.
    int Open(const char* path, float fps, int frameCount, const RV_BaseImage* sampleFrame, void* window,
             bool noDialog);
    // Open of a width x height movie with the settings given, which it does not keep (KeepSettings
    // writes the preferences), so that another thread may open it while the caller works on.
    int OpenWith(const char* path, float fps, int width, int height, const QTCompression& settings);
    // One frame of the sample frame's size, 32 bits; a frame the encoder refuses is dropped. After
    // a failed write nothing more is written. The same as PrepareFrame then AddReadyFrame.
    void AddFrame(const RV_image* image);
    // Converts a frame for the encoder into *ready, reading only what Open fixed: render workers
    // call it on their own threads, each with its own ready frame, while the writer is open.
    // False when the writer is not open or the frame cannot be converted.
    bool PrepareFrame(const RV_image* image, QTReadyFrame* ready) const;
    // Encodes a prepared frame as the next one (from the thread that owns the writer).
    void AddReadyFrame(QTReadyFrame* ready);
    // The sound of that file becomes the soundtrack when the writer closes.
    void AddSoundtrack(const char* path);
    // The movie fails with error unless it failed already: Close writes nothing over the output.
    void FailWith(const RV_WriteError& error);
    // Finishes the movie and renames it onto the output; 0, or -7 when it could not be written
    // (the output's old file is kept).
    int Close();
    // Why the movie could not be written ("No space left on device"), "" while nothing failed.
    const std::string& Error() const { return fError; }
    // The system call behind Error, taken where it failed; unset when the first failure was none.
    const RV_WriteError& WriteError() const { return fWriteError; }

    // There is no settings dialog: true when movies are available (the settings stay as they are).
    static bool ChooseCompression();
    // The settings of this run, else the defaults with what the store holds.
    static QTCompression CurrentSettings();
    // Makes settings those of this run and stores them (what a settings dialog does with its
    // choice; every successful open does it too).
    static void KeepSettings(const QTCompression& settings);
    static void SetSettingsStore(const QTSettingsStore& store);
    // The frame duration in 1/600 s for a rate: 600 / fps rounded to nearest (24 fps: 25).
    static int FrameDuration(float fps);

    int fFrameDuration = 0;  // 1/600 s
    int fFramesAdded = 0;

private:
    bool OpenEncoder(const QTCompression& settings, int width, int height, float fps);
    // The frame into *world at the coded size, the last column and row repeated; false without
    // memory or pixels.
    bool PadFrame(const RV_image* image, RV_BaseImage* world) const;
    // Sends a frame (null drains) and writes the packets that come out; false when refused.
    bool Encode(AVFrame* frame);
    // The finished video file plus the sound into a new temporary (*muxed, its locked descriptor
    // *muxedFd): 1 done; 0 the sound cannot be joined (nothing made); -1 the file failed (Error).
    int Remux(std::string* muxed, int* muxedFd);
    void FreeEncoder();
    // Keeps the first failure's reason; false.
    bool Fail(const std::string& reason);
    // Fail with call's errno on path, taken now.
    bool FailAt(const char* call, const std::string& path);
    // Fail with a library call's code; a system error's (a negated errno) as call of path.
    bool FailCode(int code, const std::string& path, const char* call = "write");
    // The finished temporary onto the output's name; false (Error) when it cannot go there.
    bool Publish(const std::string& temporary, int fd);
    static void DropTemporary(std::string* path, int* fd);

    AVFormatContext* fFormat = nullptr;  // owns
    AVStream* fStream = nullptr;         // borrows from fFormat
    AVCodecContext* fCodec = nullptr;    // owns
    AVPacket* fPacket = nullptr;         // owns
    QTReadyFrame fOwnFrame;              // AddFrame's
    int fFrameQuality = 0;               // lambda of every frame of a fixed-quantiser codec, else 0
    // Fixed by Open, read by PrepareFrame on any thread: the encoded size and pixel format.
    int fCodedWidth = 0;
    int fCodedHeight = 0;
    int fPixelFormat = -1;  // an AVPixelFormat; -1 while not open
    int fWidth = 0;         // the frame size the caller gives, pixels
    int fHeight = 0;
    std::string fPath;          // the output
    std::string fVideoPath;     // the temporary video beside it
    int fVideoFd = -1;          // owns: holds the temporary's lock while open
    std::string fSoundPath;     // empty: no soundtrack
    std::string fError;         // the first failed write's reason
    RV_WriteError fWriteError;  // its call, when it was a system call
};
