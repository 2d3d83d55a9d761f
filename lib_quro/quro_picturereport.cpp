#include "lib_quro/quro_picturereport.h"

#include "rv_imageio/rv_imageio.h"

bool QuroPictureReport::Name(const char* path, const char* why)
{
    const std::string key = path ? path : "";
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!fSeen.insert(key).second)
            return false;
        fOrder.push_back(key);
        // Written under the lock: another worker's line for the same render never interleaves.
        RV_ImageIo::ReportUnreadable(key.c_str(), why);
    }
    return true;
}

void QuroPictureReport::Clear()
{
    std::lock_guard<std::mutex> guard(fLock);
    fSeen.clear();
    fOrder.clear();
}

std::vector<std::string> QuroPictureReport::Named() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fOrder;
}
