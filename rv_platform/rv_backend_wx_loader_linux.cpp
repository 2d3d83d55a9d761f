// Loading the window module: dlopen of velmora-window.so in the configured module folder, its entry
// found by name. The module stays loaded for the rest of the process: the toolkit's own clean-up
// runs at exit and the backend's code must outlive every window.
#include "rv_base/rv_installdirs.h"
#include "rv_platform/rv_backend_wx_module.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

RV_Path RVi_WxBackendModulePath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return RV_Path();
    buffer[n] = 0;
    RV_Path module(RV_ModulesFolderFor(static_cast<const char*>(RV_Path(buffer).Parent())).c_str());
    module.Append("velmora-window.so");
    return module;
}

std::unique_ptr<RVi_Backend> RVi_LoadWxBackend(int argc, char** argv, std::string* error)
{
    error->clear();
    const RV_Path modulePath = RVi_WxBackendModulePath();
    const std::string path(modulePath.IsEmpty() ? "" : static_cast<const char*>(modulePath));
    if (path.empty()) {
        *error = "the program's own path cannot be read (/proc/self/exe)";
        return nullptr;
    }
    // RTLD_NOW: a module that does not match the program fails here, not at its first call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        *error = why ? why : ("cannot load " + path);
        return nullptr;
    }
    using StartFunction = RVi_Backend* (*)(int, char**);
    auto start = reinterpret_cast<StartFunction>(dlsym(module, kRVi_WxBackendModuleEntry));
    if (!start) {
        *error = path + " has no " + kRVi_WxBackendModuleEntry;
        return nullptr;
    }
    return std::unique_ptr<RVi_Backend>(start(argc, argv));
}
