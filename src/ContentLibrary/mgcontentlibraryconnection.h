// MgContentLibraryConnection: a content library connection over one civetweb request. Borrows the
// server's connection and request record for the duration of the request; owns the request body it
// read.
#pragma once

#include "src/ContentLibrary/contentlibraryconnection.h"

#include <string>

struct mg_connection;
struct mg_request_info;

class MgContentLibraryConnection : public ContentLibraryConnection {
public:
    // Reads a form body of at most maxBody bytes at once (the variables may be there).
    MgContentLibraryConnection(mg_connection* connection, const mg_request_info* info, size_t maxBody);
    ~MgContentLibraryConnection() override;

    bool IsValid() override { return fConnection && fInfo; }
    BString GetVar(const char* name) override;
    int PrintResponseHeader() override;
    int PrintPngResponseHeader(const int& length) override;
    int Print(const char* text) override;
    int Write(const void* data, int length) override;

    // The body was larger than the limit (the handler answers "413").
    bool BodyTooLarge() const { return fBodyTooLarge; }
    // Whether civetweb could not read the body as its head announced it (a chunk size that is no
    // number or past any length).
    bool BodyMalformed() const { return fBodyMalformed; }
    // Bytes sent so far.
    long Sent() const { return fSent; }

private:
    mg_connection* fConnection;    // borrows
    const mg_request_info* fInfo;  // borrows
    std::string fBody;             // the form-encoded body, when there is one
    bool fBodyTooLarge = false;
    bool fBodyMalformed = false;
    long fSent = 0;
};
