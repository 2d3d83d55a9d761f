// ContentLibraryConnection: the channel of one content library request as a handler sees it: its
// variables, the reply headers and the reply bytes. Abstract; MgContentLibraryConnection is the one
// over a civetweb request.
#pragma once

#include "Base/BString.h"

class ContentLibraryConnection {
public:
    ContentLibraryConnection() = default;
    virtual ~ContentLibraryConnection();
    ContentLibraryConnection(const ContentLibraryConnection&) = delete;
    ContentLibraryConnection& operator=(const ContentLibraryConnection&) = delete;

    // True while the connection still refers to a live request; every other operation does nothing
    // and returns 0 (GetVar an empty text) otherwise.
    virtual bool IsValid() = 0;
    // A request variable, URL-decoded ("+" read as a blank): from a form-encoded body when it holds
    // the variable, else from the query; names compare without regard to case; empty when absent.
    virtual BString GetVar(const char* name) = 0;
    // The XML reply header (six lines, then an empty one); bytes written.
    virtual int PrintResponseHeader() = 0;
    // The PNG reply header for a body of length bytes.
    virtual int PrintPngResponseHeader(const int& length) = 0;
    // A zero-terminated text; 0 for null.
    virtual int Print(const char* text) = 0;
    // Raw bytes; 0 for null data or length 0.
    virtual int Write(const void* data, int length) = 0;
};
