/*
 * Passes frames, soundtrack and errors to a QTWriter, which may be opened on a second thread.
 * While that open runs, its thread alone writes fWriter and the closed-error fields, so the other
 * methods call Settle, directly or through another method, before they read them. Calls made on
 * the caller's thread go through KeepOpenedSettings, which also stores the compression settings;
 * PrepareFrame and AddReadyFrame only wait. Errors are copied out of the writer before it is
 * destroyed, so they can still be asked for after Close.
 */
#include "rv_movieio/rv_moviewriter.h"

#include "rv_base/rv_path.h"

#include <system_error>

RV_MovieWriter::RV_MovieWriter() = default;

RV_MovieWriter::~RV_MovieWriter()
{
    Close();
}

int RV_MovieWriter::Open(const char* path, float fps, int frameCount, const RV_BaseImage* sampleFrame,
                         int format, void* window, bool noDialog)
{
    Close();
    // Cleared after Close, not before, because Close itself stores the old movie's error in these
    // fields.
    fClosedError.clear();
    fClosedWriteError.Clear();
    // Set first so that the early return below also leaves a failure for OpenResult.
    fOpenResult = -1;
    if (format != 0)
        return -1;
    std::unique_ptr<QTWriter> writer(new QTWriter);
    const int result = writer->Open(path, fps, frameCount, sampleFrame, window, noDialog);
    if (result == 0)
        fWriter = std::move(writer);
    else
        KeepClosedError(*writer);
    if (path)
        RV_Path(path).SetType("video/quicktime");
    fOpenResult = result == 0 ? 0 : -1;
    return fOpenResult;
}

void RV_MovieWriter::OpenInBackground(const char* path, float fps, const RV_BaseImage* sampleFrame,
                                      int format)
{
    // Also joins an earlier opener: assigning to a std::thread that is still joinable would end
    // the program.
    Close();
    fClosedError.clear();
    fClosedWriteError.Clear();
    fOpenResult = -1;
    if (format != 0 || !sampleFrame || !sampleFrame->IsValid())
        return;
    fSettings = QTWriter::CurrentSettings();
    fSettingsDue = true;
    // The path is copied and the size read now, so the thread needs neither the caller's string
    // nor its sample frame after this call returns.
    const std::string target = path ? path : "";
    const int width = sampleFrame->Width();
    const int height = sampleFrame->Height();
    auto open = [this, target, fps, width, height]() {
        std::unique_ptr<QTWriter> writer(new QTWriter);
        const int result = writer->OpenWith(target.c_str(), fps, width, height, fSettings);
        if (result == 0)
            fWriter = std::move(writer);
        else
            KeepClosedError(*writer);
        fOpenResult = result == 0 ? 0 : -1;
    };
    try {
        fOpener = std::thread(open);
        fOpening = true;
    } catch (const std::system_error&) {
        open();  // no thread to be had: opened here
    }
    if (path)
        RV_Path(path).SetType("video/quicktime");
}

void RV_MovieWriter::Settle() const
{
    // Pairs with the release store below: a thread that reads false here also sees all that the
    // opener wrote, without taking the lock.
    if (!fOpening.load(std::memory_order_acquire))
        return;
    // Of several waiting threads the first joins; the others then find the thread no longer
    // joinable and go on.
    std::lock_guard<std::mutex> hold(fOpenerLock);
    if (fOpener.joinable())
        fOpener.join();
    fOpening.store(false, std::memory_order_release);
}

void RV_MovieWriter::KeepOpenedSettings()
{
    Settle();
    if (!fSettingsDue)
        return;
    fSettingsDue = false;
    // Settings that did not open a movie are dropped.
    if (fOpenResult == 0)
        QTWriter::KeepSettings(fSettings);
}

int RV_MovieWriter::OpenResult()
{
    KeepOpenedSettings();
    return fOpenResult;
}

int RV_MovieWriter::AddFrame(const RV_image* image)
{
    KeepOpenedSettings();
    if (fWriter)
        fWriter->AddFrame(image);
    return 1;
}

bool RV_MovieWriter::PrepareFrame(const RV_image* image, QTReadyFrame* ready) const
{
    // Render workers call this on their own threads: they wait for the open, but never keep its
    // settings (the preferences belong to the caller's thread).
    Settle();
    return fWriter && fWriter->PrepareFrame(image, ready);
}

int RV_MovieWriter::AddReadyFrame(QTReadyFrame* ready)
{
    // The encoding thread need not be the caller's: the settings wait for the caller's next call.
    Settle();
    if (fWriter)
        fWriter->AddReadyFrame(ready);
    return 1;
}

void RV_MovieWriter::AddSoundtrack(const char* path)
{
    KeepOpenedSettings();
    if (fWriter && path && *path)
        fWriter->AddSoundtrack(path);
}

bool RV_MovieWriter::ChooseCompression(int format, int, int, void*)
{
    return format == 0 && QTWriter::ChooseCompression();
}

void RV_MovieWriter::FailWith(const RV_WriteError& error)
{
    KeepOpenedSettings();
    if (fWriter)
        fWriter->FailWith(error);
}

int RV_MovieWriter::Close()
{
    KeepOpenedSettings();
    // A failure is remembered, so closing again gives -7 again until the next open clears the
    // text.
    if (!fWriter)
        return fClosedError.empty() ? 0 : -7;
    const int result = fWriter->Close();
    KeepClosedError(*fWriter);
    fWriter.reset();
    return result;
}

bool RV_MovieWriter::IsOpen() const
{
    Settle();
    return fWriter != nullptr;
}

// While a movie is open the reference points into its writer, so it does not outlive Close.
const std::string& RV_MovieWriter::ErrorText() const
{
    Settle();
    return fWriter ? fWriter->Error() : fClosedError;
}

const RV_WriteError& RV_MovieWriter::WriteError() const
{
    Settle();
    return fWriter ? fWriter->WriteError() : fClosedWriteError;
}

// With no system call to blame, a movie that never opened gives "Output could not be written:
// a.mov (the movie could not be opened)" for the file a.mov.
std::string RV_MovieWriter::FailureMessage(const std::string& file, const char* notWritten) const
{
    const RV_WriteError& error = WriteError();
    if (error.IsSet())
        return error.Message(file, notWritten);
    return std::string(notWritten) + " " + file + " (" + WhyNotWriting() + ")";
}

void RV_MovieWriter::KeepClosedError(const QTWriter& writer)
{
    fClosedError = writer.Error();
    fClosedWriteError = writer.WriteError();
}

std::string RV_MovieWriter::WhyNotWriting() const
{
    const std::string& error = ErrorText();
    if (!error.empty() || fWriter)
        return error;
    return "the movie could not be opened";
}
