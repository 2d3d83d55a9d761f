// The entry of the window module (velmora-window.so): the wx backend's start behind a C name that
// the program finds with dlsym.
#include "rv_platform/rv_backend_wx_module.h"

#include "rv_platform/rv_backend_wx.h"

extern "C" __attribute__((visibility("default"))) RVi_Backend* RVi_WxBackendModuleStart(int argc, char** argv)
{
    return RVi_WxBackend::Start(argc, argv).release();
}
