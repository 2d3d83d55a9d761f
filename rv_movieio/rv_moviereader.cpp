#include "rv_movieio/rv_moviereader.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_path.h"

RV_MovieReader::RV_MovieReader() : fOpen(false), fWidth(0), fHeight(0), fNumFrames(1)
{
}

RV_MovieReader::~RV_MovieReader()
{
    Close();
}

bool RV_MovieReader::Open(const char* path)
{
    Close();
    if (!path || RV_Path(path).Supertype() != "video")
        return false;
    // No decoder is available: the movie does not open.
    return false;
}

void RV_MovieReader::Close()
{
    fOpen = false;
    fWidth = 0;
    fHeight = 0;
    fNumFrames = 1;
}

void RV_MovieReader::ReadFrame(int, RV_image* image)
{
    if (!fOpen || !image)
        return;
}
