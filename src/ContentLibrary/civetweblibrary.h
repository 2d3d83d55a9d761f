// civetweb, loaded on its first use (rv_base/rv_lazylibrary.h): only the content library's window
// starts a server, so command-line renders need not map and relocate it at start. Include this
// header instead of <civetweb.h>: it renames each civetweb function the program calls to the
// loaded table's entry. A new function goes into CL_CIVETWEB_FUNCTIONS and gets its #define below.
#pragma once

#include "rv_base/rv_lazylibrary.h"

#include <civetweb.h>

// One entry to a line; clang-format would run them together.
// clang-format off
#define CL_CIVETWEB_FUNCTIONS(X) \
    X(mg_get_header)             \
    X(mg_get_request_info)       \
    X(mg_get_server_ports)       \
    X(mg_get_var)                \
    X(mg_printf)                 \
    X(mg_read)                   \
    X(mg_send_mime_file)         \
    X(mg_set_request_handler)    \
    X(mg_start)                  \
    X(mg_stop)                   \
    X(mg_write)
// clang-format on

// The table, the library loaded by the first call from any thread.
RV_LAZY_DECLARE(CL_Civetweb, CL_CivetwebLibrary, CL_CIVETWEB_FUNCTIONS)

#ifndef CL_CIVETWEB_TABLE_ITSELF
#define mg_get_header CL_CivetwebLibrary().mg_get_header
#define mg_get_request_info CL_CivetwebLibrary().mg_get_request_info
#define mg_get_server_ports CL_CivetwebLibrary().mg_get_server_ports
#define mg_get_var CL_CivetwebLibrary().mg_get_var
#define mg_printf CL_CivetwebLibrary().mg_printf
#define mg_read CL_CivetwebLibrary().mg_read
#define mg_send_mime_file CL_CivetwebLibrary().mg_send_mime_file
#define mg_set_request_handler CL_CivetwebLibrary().mg_set_request_handler
#define mg_start CL_CivetwebLibrary().mg_start
#define mg_stop CL_CivetwebLibrary().mg_stop
#define mg_write CL_CivetwebLibrary().mg_write
#endif
