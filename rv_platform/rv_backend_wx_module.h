// The wx backend as a module of its own: velmora-window.so, which links the toolkit (wxWidgets' GTK
// and web view libraries, and through them GTK, WebKit2GTK and GStreamer). The program loads it with
// dlopen only when it opens a window, so a command-line render never loads those libraries. The
// module borrows everything else (the framework, the base library) from the program that loads it.
#pragma once

#include "rv_platform/rv_backend.h"

#include <memory>
#include <string>

// The module's one entry, looked up by name: RVi_WxBackend::Start, handed over as a plain pointer
// that the caller owns.
extern "C" RVi_Backend* RVi_WxBackendModuleStart(int argc, char** argv);
inline constexpr const char* kRVi_WxBackendModuleEntry = "RVi_WxBackendModuleStart";

// Where the program looks for the module: <program folder>/<RV_ModulesFromProgram()>/velmora-window.so
// (../lib/velmora by default), as in the build folder and an installed tree.
RV_Path RVi_WxBackendModulePath();

// Loads the module (once per process; it stays loaded) and starts the toolkit as
// RVi_WxBackend::Start does. Null when the module cannot be loaded (*error says why) or when no
// display can be had (*error left empty).
std::unique_ptr<RVi_Backend> RVi_LoadWxBackend(int argc, char** argv, std::string* error);
