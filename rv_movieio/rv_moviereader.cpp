/*
 * Forwards to a QTReader that exists only while a movie is open. Open builds the reader in a local
 * and stores it only on success, so the getters and ReadFrame need no test beyond a null check.
 */
#include "rv_movieio/rv_moviereader.h"

#include "rv_base/rv_path.h"
#include "rv_movieio/qtreader.h"

#include <cstdio>

RV_MovieReader::RV_MovieReader() = default;

// Defined here, where QTReader is a complete type, as the unique_ptr needs that to delete it.
RV_MovieReader::~RV_MovieReader()
{
    Close();
}

bool RV_MovieReader::Open(const char* path, std::string* why)
{
    // Comes before the path is checked, so a refused path also leaves the reader closed.
    Close();
    if (why)
        why->clear();
    if (!path || RV_Path(path).Supertype() != "video")
        return false;
    std::unique_ptr<QTReader> reader(new QTReader);
    if (!reader->Open(path)) {
        // A caller that takes no reason gets the reader's line on standard error, as it always has.
        if (why)
            *why = reader->Failure();
        else if (!reader->Failure().empty())
            std::fprintf(stderr, "%s: %s\n", path, reader->Failure().c_str());
        return false;
    }
    fReader = std::move(reader);
    return true;
}

void RV_MovieReader::Close()
{
    fReader.reset();
}

int RV_MovieReader::GetNumFrames() const
{
    return fReader ? fReader->fNumFrames : 1;
}

float RV_MovieReader::GetFps() const
{
    return fReader ? fReader->fFps : 30.0f;
}

int RV_MovieReader::GetWidth() const
{
    return fReader ? fReader->fWidth : 8;
}

int RV_MovieReader::GetHeight() const
{
    return fReader ? fReader->fHeight : 8;
}

int RV_MovieReader::GetCurFrame() const
{
    return fReader ? fReader->fCurFrame : 0;
}

void RV_MovieReader::ReadFrame(int frame, RV_image* image)
{
    if (fReader)
        fReader->ReadFrame(frame, image);
}
