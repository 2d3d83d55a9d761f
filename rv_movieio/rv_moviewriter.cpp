#include "rv_movieio/rv_moviewriter.h"

#include "rv_base/rv_path.h"
#include "rv_movieio/qtwriter.h"

RV_MovieWriter::RV_MovieWriter() = default;

RV_MovieWriter::~RV_MovieWriter()
{
    Close();
}

int RV_MovieWriter::Open(const char* path, float fps, int frameCount, const RV_BaseImage* sampleFrame,
                         int format, void* window, bool noDialog)
{
    Close();
    fClosedError.clear();
    if (format != 0)
        return -1;
    std::unique_ptr<QTWriter> writer(new QTWriter);
    const int result = writer->Open(path, fps, frameCount, sampleFrame, window, noDialog);
    if (result == 0)
        fWriter = std::move(writer);
    else
        fClosedError = writer->Error();
    if (path)
        RV_Path(path).SetType("video/quicktime");
    return result == 0 ? 0 : -1;
}

int RV_MovieWriter::AddFrame(const RV_image* image)
{
    if (fWriter)
        fWriter->AddFrame(image);
    return 1;
}

bool RV_MovieWriter::PrepareFrame(const RV_image* image, QTReadyFrame* ready) const
{
    return fWriter && fWriter->PrepareFrame(image, ready);
}

int RV_MovieWriter::AddReadyFrame(QTReadyFrame* ready)
{
    if (fWriter)
        fWriter->AddReadyFrame(ready);
    return 1;
}

void RV_MovieWriter::AddSoundtrack(const char* path)
{
    if (fWriter && path && *path)
        fWriter->AddSoundtrack(path);
}

bool RV_MovieWriter::ChooseCompression(int format, int, int, void*)
{
    return format == 0 && QTWriter::ChooseCompression();
}

int RV_MovieWriter::Close()
{
    if (!fWriter)
        return fClosedError.empty() ? 0 : -7;
    const int result = fWriter->Close();
    fClosedError = fWriter->Error();
    fWriter.reset();
    return result;
}

const std::string& RV_MovieWriter::ErrorText() const
{
    return fWriter ? fWriter->Error() : fClosedError;
}
