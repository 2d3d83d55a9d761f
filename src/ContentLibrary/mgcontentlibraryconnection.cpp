/*
 * Serves one civetweb request: the constructor reads the whole body up front, GetVar then answers
 * from that copy or from the query string, and the print and write methods send the reply. Body
 * errors are only recorded as flags, so the handler has to look at them after construction. The
 * output methods that write to the connection add to one byte count, headers included.
 */
#include "src/ContentLibrary/mgcontentlibraryconnection.h"

#include "src/ContentLibrary/civetweblibrary.h"
#include "src/ContentLibrary/contentlibrarycommands.h"

#include <cstring>
#include <vector>

namespace {

// The decoded value of name in form-encoded data; false when it is not there.
bool LookUp(const char* data, size_t length, const char* name, BString* value)
{
    if (!data || length == 0)
        return false;
    // 256 bytes first, then at most one retry: for 1000 bytes of data the buffer grows to 1002,
    // and another -2 ends the loop because 1002 is more than 1001.
    std::vector<char> buffer(256);
    for (;;) {
        const int n = mg_get_var(data, length, name, buffer.data(), buffer.size());
        if (n >= 0) {
            *value = BString(buffer.data(), uint32_t(n));
            return true;
        }
        // -2: too small. A decoded value is never longer than the data.
        if (n != -2 || buffer.size() > length + 1)
            return false;
        buffer.resize(std::max(buffer.size() * 2, length + 2));
    }
}

bool IsFormBody(const mg_connection* connection)
{
    // A missing header counts as a form. Only the first 33 characters are compared, so a charset
    // parameter after the type does no harm.
    const char* type = mg_get_header(connection, "Content-Type");
    return !type || std::strncmp(type, "application/x-www-form-urlencoded", 33) == 0;
}

}  // namespace

ContentLibraryConnection::~ContentLibraryConnection() = default;

MgContentLibraryConnection::MgContentLibraryConnection(mg_connection* connection, const mg_request_info* info,
                                                       size_t maxBody)
    : fConnection(connection), fInfo(info)
{
    if (!IsValid())
        return;
    // A chunked body announces no length, so Transfer-Encoding must be tested too; its size is
    // then checked only while reading.
    const bool hasBody = info->content_length > 0 || mg_get_header(connection, "Transfer-Encoding");
    if (!hasBody)
        return;
    if (info->content_length > 0 && static_cast<unsigned long long>(info->content_length) > maxBody) {
        fBodyTooLarge = true;
        return;
    }
    char chunk[8192];
    for (;;) {
        const int n = mg_read(connection, chunk, sizeof(chunk));
        if (n < 0)
            fBodyMalformed = true;
        if (n <= 0)
            break;
        if (fBody.size() + size_t(n) > maxBody) {
            fBodyTooLarge = true;
            fBody.clear();
            return;
        }
        fBody.append(chunk, size_t(n));
    }
    // A body of another type is still read and held to the limit, then dropped so that GetVar
    // never searches it.
    if (!IsFormBody(connection))
        fBody.clear();
}

MgContentLibraryConnection::~MgContentLibraryConnection()
{
    fConnection = nullptr;
    fInfo = nullptr;
}

BString MgContentLibraryConnection::GetVar(const char* name)
{
    BString value;
    if (!IsValid() || !name)
        return value;
    // The body wins over the query string. A variable that is there but empty also ends the
    // search; one found nowhere gives the same empty string.
    if (LookUp(fBody.data(), fBody.size(), name, &value))
        return value;
    const char* query = fInfo->query_string;
    if (query && LookUp(query, std::strlen(query), name, &value))
        return value;
    return BString();
}

int MgContentLibraryConnection::PrintResponseHeader()
{
    return Print(
        "HTTP/1.1 200 OK\r\n"
        "Content-type: text/xml\r\n"
        "Expires: -1: \r\n"
        "Cache-Control: no-store,no-cache,must-revalidate\r\n"
        "Cache-Control: post-check=o,pre-check=o\r\n"
        "Pragma: no-cache\r\n"
        "\r\n");
}

int MgContentLibraryConnection::PrintPngResponseHeader(const int& length)
{
    if (!IsValid())
        return 0;
    const int n = mg_printf(fConnection,
                            "HTTP/1.1 200 OK\r\n"
                            "Content-Type: image/png\r\n"
                            "Content-Length: %ld\r\n"
                            "Connection: keep-alive\r\n"
                            "Accept-Ranges: bytes\r\n"
                            "\r\n",
                            static_cast<long>(length));
    if (n > 0)
        fSent += n;
    return n > 0 ? n : 0;
}

int MgContentLibraryConnection::Print(const char* text)
{
    if (!IsValid() || !text)
        return 0;
    const int n = ContentLibraryCommands::MgPrintNoLimit(fConnection, BString(text));
    fSent += n;
    return n;
}

int MgContentLibraryConnection::Write(const void* data, int length)
{
    if (!IsValid() || !data || length <= 0)
        return 0;
    // A closed connection (0) and an error (-1) both come back as 0, and neither changes the
    // count.
    const int n = mg_write(fConnection, data, size_t(length));
    if (n > 0)
        fSent += n;
    return n > 0 ? n : 0;
}
