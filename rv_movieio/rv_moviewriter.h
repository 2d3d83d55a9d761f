// RV_MovieWriter: writes rendered frames, and then a soundtrack, into a new movie file. Owns its
// back end (a QTWriter), null while closed, and the thread of an open begun in the background.
#pragma once

#include "rv_movieio/qtwriter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QTReadyFrame;
class QTWriter;
class RV_BaseImage;
struct RV_image;

class RV_MovieWriter {
public:
    RV_MovieWriter();
    ~RV_MovieWriter();  // closes
    RV_MovieWriter(const RV_MovieWriter&) = delete;
    RV_MovieWriter& operator=(const RV_MovieWriter&) = delete;

    // A movie of the sample frame's size at fps frames per second, with the compression settings of
    // this run (else the preferences'). format must be 0 (the one movie format); frameCount, window
    // and noDialog change nothing (there is no compression dialog). 0, or -1 when nothing opened
    // (ErrorText then says why when the file could not be made or started).
    int Open(const char* path, float fps, int frameCount, const RV_BaseImage* sampleFrame, int format,
             void* window, bool noDialog);
    // Open on a thread of its own, so that loading the movie libraries and starting the encoder
    // go on while the caller reads and renders; every call below waits for that open first.
    // The settings are read here, on the caller's thread, and kept (as Open keeps them) when the
    // caller next adds a frame or closes. OpenResult gives Open's answer.
    void OpenInBackground(const char* path, float fps, const RV_BaseImage* sampleFrame, int format);
    int OpenResult();
    // The next frame (32 bits, the sample frame's size) when open. Always 1: a frame that could
    // not be written shows in Failed.
    int AddFrame(const RV_image* image);
    // AddFrame in two steps, so that render workers convert frames on their own threads: a frame
    // made ready (converted for the encoder) into *ready, each thread with its own, while open;
    // false when not open or not converted. One thread at a time then adds it as the next frame,
    // in order: the caller's, or an encoding thread the caller joins before its next call (that
    // call keeps a background open's settings). The movie is the same as AddFrame's.
    bool PrepareFrame(const RV_image* image, QTReadyFrame* ready) const;
    int AddReadyFrame(QTReadyFrame* ready);
    // When open and path is neither null nor empty: the sound of that file becomes the movie's
    // soundtrack, cut to the length of the video. Call after the last frame, before closing.
    void AddSoundtrack(const char* path);
    // When open: the movie fails with error (a part of it made elsewhere, such as its soundtrack,
    // could not be written), unless it failed already; Close then keeps the older file.
    void FailWith(const RV_WriteError& error);
    // True for format 0 while movies are available: the writer's settings stay as they are.
    static bool ChooseCompression(int format, int width, int height, void* window);
    int FormatID() const { return 0; }
    // Finishes the file: the finished movie takes the path's name only now. 0, or -7 when it could
    // not be written (what was at the path before stays).
    int Close();
    bool IsOpen() const;
    // Whether a write of this movie failed (also after Close, until the next Open), and why
    // ("No space left on device"; "" when nothing failed).
    bool Failed() const { return !ErrorText().empty(); }
    const std::string& ErrorText() const;
    // Why the movie takes no more frames: ErrorText, or that it is not open; "" while it takes them.
    std::string WhyNotWriting() const;
    // The failed system call behind ErrorText, taken where it failed; unset when the failure was
    // no system call's (or nothing failed). inPlace: the movie has its name, its folder not flushed.
    const RV_WriteError& WriteError() const;
    // The whole message for the movie file: WriteError's ("<notWritten> <file> (<reason>); it failed
    // at <call> of <path>", or that it was saved but not flushed), else "<notWritten> <file> (why)".
    std::string FailureMessage(const std::string& file,
                               const char* notWritten = "Output could not be written:") const;

private:
    // Waits for an open begun in the background (any thread); the caller's thread then keeps its
    // settings.
    void Settle() const;
    void KeepOpenedSettings();
    void KeepClosedError(const QTWriter& writer);

    std::unique_ptr<QTWriter> fWriter;  // owns; null when closed
    std::string fClosedError;           // the failure Close met
    RV_WriteError fClosedWriteError;    // its system call, when it was one's
    mutable std::thread fOpener;        // the open begun in the background, until joined
    mutable std::mutex fOpenerLock;     // joins it once for every thread that waits
    mutable std::atomic<bool> fOpening{false};
    int fOpenResult = -1;       // the last open's answer
    bool fSettingsDue = false;  // the background open's settings are still to be kept
    QTCompression fSettings{};  // the settings of that open
};
