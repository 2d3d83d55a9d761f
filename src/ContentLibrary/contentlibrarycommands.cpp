#include "src/ContentLibrary/contentlibrarycommands.h"

#include "Base/BPath.h"
#include "src/ContentLibrary/civetweblibrary.h"
#include "src/ContentLibrary/mgcontentlibraryconnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace {

using Handler = void (ContentLibraryCommands::*)(ContentLibraryConnection*);

struct Command {
    const char* name;
    Handler handler;
};

// In the order names are compared.
const Command kCommands[] = {
    {"poll", &ContentLibraryCommands::RestCmdHandler_poll},
    {"appConfig", &ContentLibraryCommands::RestCmdHandler_appConfig},
    {"categories", &ContentLibraryCommands::RestCmdHandler_categories},
    {"librariesChoices", &ContentLibraryCommands::RestCmdHandler_librariesChoices},
    {"removeLibrary", &ContentLibraryCommands::RestCmdHandler_removeLibrary},
    {"addLibraryClick", &ContentLibraryCommands::RestCmdHandler_addLibraryClick},
    {"addFolderClick", &ContentLibraryCommands::RestCmdHandler_addFolderClick},
    {"moveItemsToFolder", &ContentLibraryCommands::RestCmdHandler_moveItemsToFolder},
    {"scanCategory", &ContentLibraryCommands::RestCmdHandler_scanCategory},
    {"scanFolder", &ContentLibraryCommands::RestCmdHandler_scanFolder},
    {"refreshItem", &ContentLibraryCommands::RestCmdHandler_refreshItem},
    {"applyItem", &ContentLibraryCommands::RestCmdHandler_applyItem},
    {"addItem", &ContentLibraryCommands::RestCmdHandler_addItem},
    {"doubleClickItem", &ContentLibraryCommands::RestCmdHandler_doubleClickItem},
    {"delItem", &ContentLibraryCommands::RestCmdHandler_delItem},
    {"saveItem", &ContentLibraryCommands::RestCmdHandler_saveItem},
    {"addToFavorites", &ContentLibraryCommands::RestCmdHandler_addToFavorites},
    {"queryItemOps", &ContentLibraryCommands::RestCmdHandler_queryItemOps},
    {"queryItemCategory", &ContentLibraryCommands::RestCmdHandler_queryItemCategory},
    {"windowDragStart", &ContentLibraryCommands::RestCmdHandler_windowDragStart},
    {"windowDragMove", &ContentLibraryCommands::RestCmdHandler_windowDragMove},
    {"windowDragEnd", &ContentLibraryCommands::RestCmdHandler_windowDragEnd},
    {"itemDragStart", &ContentLibraryCommands::RestCmdHandler_itemDragStart},
    {"itemDragMove", &ContentLibraryCommands::RestCmdHandler_itemDragMove},
    {"itemDragMoveNative", &ContentLibraryCommands::RestCmdHandler_itemDragMoveNative},
    {"itemDragEnd", &ContentLibraryCommands::RestCmdHandler_itemDragEnd},
    {"saveState", &ContentLibraryCommands::RestCmdHandler_saveState},
    {"getState", &ContentLibraryCommands::RestCmdHandler_getState},
    {"readXMLDocument", &ContentLibraryCommands::RestCmdHandler_readXMLDocument},
    {"writeXMLDocument", &ContentLibraryCommands::RestCmdHandler_writeXMLDocument},
    {"filterSearchParams", &ContentLibraryCommands::RestCmdHandler_filterSearchParams},
    {"search", &ContentLibraryCommands::RestCmdHandler_search},
    {"continueSearch", &ContentLibraryCommands::RestCmdHandler_continueSearch},
    {"cancelSearch", &ContentLibraryCommands::RestCmdHandler_cancelSearch},
    {"libraryWindowStateChanged", &ContentLibraryCommands::RestCmdHandler_libraryWindowStateChanged},
    {"openUrl", &ContentLibraryCommands::RestCmdHandler_openUrl},
    {"keyEvent", &ContentLibraryCommands::RestCmdHandler_keyEvent},
};

// Compares every byte whatever the first difference, so the time says nothing of the token.
bool SameToken(const BString& a, const BString& b)
{
    if (a.Length() != b.Length() || b.Length() == 0)
        return false;
    unsigned char differ = 0;
    for (uint32_t i = 0; i < a.Length(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

BString NewToken()
{
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return BString();  // no randomness: no request passes the token check
        got += size_t(n);
    }
    char text[33];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return BString(text);
}

// mkdir -p with mode 0777 (less the umask).
void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0777);
        if (slash == std::string::npos)
            break;
    }
}

// A read line (at most 1,023 bytes) as the trust file compares it: cut at its first carriage return
// or line feed when it is well-formed UTF-8, else as read.
std::string TrustLine(const char* line)
{
    std::string text(line);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    bool valid = true;
    while (*p && valid) {
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            valid = false;
            break;
        }
        ++p;
        for (int i = 0; i < extra && valid; ++i, ++p)
            valid = (*p & 0xC0) == 0x80;
    }
    if (valid) {
        const size_t end = text.find_first_of("\r\n");
        if (end != std::string::npos)
            text.resize(end);
    }
    return text;
}

// Worker threads and the time a connection may take to send its request once the front listener
// relays it.
constexpr char kServerThreads[] = "32";
constexpr char kRequestTimeoutMs[] = "2000";

// The decoded value of name in the request's query string (empty when absent or too long).
BString QueryVar(const mg_request_info* info, const char* name)
{
    if (!info || !info->query_string)
        return BString();
    char value[256];
    const int n = mg_get_var(info->query_string, std::strlen(info->query_string), name, value, sizeof value);
    return n >= 0 ? BString(value, uint32_t(n)) : BString();
}

}  // namespace

ContentLibraryCommands::~ContentLibraryCommands()
{
    StopServer();
}

void ContentLibraryCommands::StopServer()
{
    // The listener first: no request reaches a server that is going.
    if (fFront)
        fFront->Stop();
    if (fContext) {
        // civetweb's accept thread polls its listener for up to the request time limit before it
        // looks at the stop: a listener shut down wakes it at once. The descriptor is still
        // civetweb's here (it closes it in mg_stop), so no other file can have taken its number.
        if (fBackendListener >= 0)
            shutdown(fBackendListener, SHUT_RDWR);
        mg_stop(fContext);
    }
    fContext = nullptr;
    fBackendListener = -1;
    RemoveBackendSocket(fBackendPath, fBackendLock);
    fBackendLock = -1;
    fBackendPath.clear();
}

void ContentLibraryCommands::Startup()
{
    InitPorts();
    StartupAsyncXMLSocketServer();
    // No trust file for a Flash player: on Linux the page runs in the toolkit's web view.
    StartupScanFolderPopThread();
    InitAssetData();
    StopServer();
    if (MainPort() == 0)
        return;  // the port alert has been shown
    fToken = NewToken();
    const std::string accessLog = AccessLogPathStr().c_str();
    const std::string errorLog = ErrorLogPathStr().c_str();
    // civetweb binds a free loopback port, whose socket then moves to a private Unix socket that
    // only our front listener (ContentLibraryFront) connects to: idle connections from other
    // programs wait there, not in civetweb's workers. No address list: the peers are Unix sockets.
    // The time limit still bounds a slow body.
    std::vector<const char*> options = {"listening_ports", "127.0.0.1:0", "num_threads", kServerThreads,
                                        "request_timeout_ms", kRequestTimeoutMs,
                                        // Addresses reach the handlers as sent: decoded, a "%00"
                                        // would cut them short unseen. Variables are decoded when read.
                                        "decode_url", "no",
                                        // The page is revalidated at every load, so an updated
                                        // program never runs the cached page of an older one.
                                        "static_file_max_age", "0"};
    if (WantLogging()) {
        options.insert(options.end(),
                       {"access_log_file", accessLog.c_str(), "error_log_file", errorLog.c_str()});
    }
    options.push_back(nullptr);
    mg_callbacks callbacks;
    std::memset(&callbacks, 0, sizeof(callbacks));
    fContext = mg_start(&callbacks, this, options.data());
    mg_server_port bound{};
    if (fContext && mg_get_server_ports(fContext, 1, &bound) == 1 && bound.port > 0)
        fBackendPath = MoveListenerToUnixSocket(uint16_t(bound.port), &fBackendLock, &fBackendListener);
    if (fBackendPath.empty()) {
        StopServer();
        ShowPortWarning();
        return;
    }
    mg_set_request_handler(fContext, "/apps/lms/api.py", &ContentLibraryCommands::RestCmdHandler, this);
    mg_set_request_handler(fContext, "/assets", &ContentLibraryCommands::RestCmdHandler_Assets, this);
    mg_set_request_handler(fContext, "/thumbnail", &ContentLibraryCommands::RestCmdHandler_Thumbnail, this);
    mg_set_request_handler(fContext, "/LOVGUI", &ContentLibraryCommands::RestCmdHandler_FrontEnd, this);
    if (!fFront)
        fFront = std::make_unique<ContentLibraryFront>();
    bool listening = fFront->Start(MainPort(), fBackendPath);
    // Another program may take the probed port before we bind it: choose again, a few times.
    for (int attempt = 0; !listening && attempt < 3; ++attempt) {
        InitPorts();
        if (MainPort() == 0)
            break;  // the port alert has been shown
        listening = fFront->Start(MainPort(), fBackendPath);
    }
    if (!listening) {
        const bool alerted = MainPort() == 0;
        StopServer();
        if (!alerted)
            ShowPortWarning();
    }
}

void ContentLibraryCommands::Shutdown()
{
    CleanupAsyncXMLSocketServer();
    StopServer();
    CleanupScanFolderPopThread();
    ClearAssetData();
}

bool ContentLibraryCommands::HandleCommand(BString& command, ContentLibraryConnection* connection)
{
    if (command.Length() == 0)
        return true;
    for (const Command& c : kCommands) {
        if (std::strcmp(command.c_str(), c.name) == 0) {
            (this->*c.handler)(connection);
            return true;
        }
    }
    return false;
}

int ContentLibraryCommands::RestCmdHandler(mg_connection* connection, void* userData)
{
    auto* commands = static_cast<ContentLibraryCommands*>(userData);
    // Any status from 1 to 999 tells civetweb the request was handled: with nothing written, the
    // client sees the connection close without a reply.
    if (!commands)
        return 1;
    // Any local process can reach a loopback port: only the page we gave the token may command.
    // The token comes in the address, so a stranger's body is never read.
    const mg_request_info* info = mg_get_request_info(connection);
    if (!info || !SameToken(QueryVar(info, "token"), commands->fToken)) {
        mg_printf(connection, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return 403;
    }
    MgContentLibraryConnection request(connection, info, kMaxBody);
    if (request.BodyTooLarge()) {
        mg_printf(connection,
                  "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return 413;
    }
    if (request.BodyMalformed()) {
        mg_printf(connection, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return 400;
    }
    BString op = request.GetVar("op");
    // A command that is missing or unknown is answered, not left as a closed connection.
    if (op.Length() == 0 || !commands->HandleCommand(op, &request)) {
        wxXmlDocument reply;
        reply.SetFileEncoding("utf-8");
        auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "Error");
        reply.SetRoot(root);
        const wxString name = wxString::FromUTF8(op.c_str());
        if (op.Length() != 0)
            root->AddAttribute("op", name);
        root->AddAttribute("feedback", op.Length() == 0 ? wxString("The request names no command.")
                                                        : "Unknown command: " + name);
        SendXml(&request, reply);
    }
    return 200;
}

int ContentLibraryCommands::RestCmdHandler_Assets(mg_connection* connection, void* userData)
{
    auto* commands = static_cast<ContentLibraryCommands*>(userData);
    const mg_request_info* info = mg_get_request_info(connection);
    if (!commands || !info || !info->local_uri)
        return 1;
    std::string name = info->local_uri;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    MgContentLibraryConnection request(connection, info, kMaxBody);
    commands->ServeAsset(&request, name.c_str());
    return 200;
}

int ContentLibraryCommands::RestCmdHandler_Thumbnail(mg_connection* connection, void* userData)
{
    auto* commands = static_cast<ContentLibraryCommands*>(userData);
    const mg_request_info* info = mg_get_request_info(connection);
    if (!commands || !info)
        return 1;
    // Pictures come from the user's folders: only our page may read them.
    if (!SameToken(QueryVar(info, "token"), commands->fToken)) {
        mg_printf(connection, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return 403;
    }
    MgContentLibraryConnection request(connection, info, kMaxBody);
    if (!commands->ServeThumbnail(&request, request.GetVar("path").c_str())) {
        mg_printf(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return 404;
    }
    return 200;
}

int ContentLibraryCommands::MgPrintNoLimit(const std::function<int(const char*, size_t)>& print,
                                           const BString& text)
{
    constexpr size_t kPiece = 10000;
    const size_t length = text.Length();
    int written = 0;
    for (size_t at = 0; at < length; at += kPiece) {
        const int n = print(text.c_str() + at, std::min(kPiece, length - at));
        if (n > 0)
            written += n;
    }
    return written;
}

int ContentLibraryCommands::MgPrintNoLimit(mg_connection* connection, const BString& text)
{
    if (!connection)
        return 0;
    return MgPrintNoLimit(
        [connection](const char* piece, size_t n) { return mg_printf(connection, "%.*s", int(n), piece); },
        text);
}

bool ContentLibraryCommands::IsOpenPort(unsigned short port)
{
    char text[32];
    std::snprintf(text, sizeof(text), "127.0.0.1:%d", int(port));
    int a, b, c, d, p;
    if (std::sscanf(text, "%d.%d.%d.%d:%d", &a, &b, &c, &d, &p) != 5)
        return false;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(p));
    address.sin_addr.s_addr =
        htonl((uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | uint32_t(d));
    const bool free =
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(s, 128) == 0;
    close(s);
    return free;
}

unsigned short ContentLibraryCommands::FindOpenPort(unsigned short start)
{
    constexpr unsigned kFirst = 49152;
    constexpr unsigned kCount = 65536 - kFirst;  // 16,384 ports; the one below the start is never tried
    const unsigned from = start >= kFirst ? start : kFirst;
    for (unsigned i = 0; i < kCount - 1; ++i) {
        const unsigned port = kFirst + (from - kFirst + i) % kCount;
        if (IsOpenPort(static_cast<unsigned short>(port)))
            return static_cast<unsigned short>(port);
    }
    return 0;
}

void ContentLibraryCommands::GuaranteeFlashPlayerTrust()
{
    std::string folder = BPath::SpecialPathString(BPath::kUserPrefsFolder).c_str();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    folder += "Macromedia/Flash Player/#Security/FlashPlayerTrust";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        MakeFolders(folder);
    const std::string file = folder + "/" + FlashPlayerTrustCFGFileName().c_str();
    const std::string entry = FlashTrustedDir().c_str();
    static const char kMark[] = "\xEF\xBB\xBF";

    FILE* out = nullptr;
    if (stat(file.c_str(), &st) != 0) {
        out = std::fopen(file.c_str(), "wb");
        if (out)
            std::fputs(kMark, out);
    } else if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char line[1024];
        const bool first = std::fgets(line, sizeof(line), in) != nullptr;
        if (!first || std::strlen(line) < 3 || std::memcmp(line, kMark, 3) != 0) {
            std::fclose(in);
            std::remove(file.c_str());
            out = std::fopen(file.c_str(), "wb");
            if (out)
                std::fputs(kMark, out);
        } else {
            std::rewind(in);
            std::fseek(in, 3, SEEK_SET);
            bool present = false;
            while (!present && std::fgets(line, sizeof(line), in)) {
                if (std::strlen(line) < 2 || line[0] == '\r')
                    continue;
                present = strcasecmp(TrustLine(line).c_str(), entry.c_str()) == 0;
            }
            std::fclose(in);
            if (present)
                return;
            out = std::fopen(file.c_str(), "ab");
        }
    } else {
        out = std::fopen(file.c_str(), "ab");
    }
    if (out) {
        std::fprintf(out, "%s\r\n", entry.c_str());
        std::fclose(out);
    }
}

void ContentLibraryCommands::RestCmdHandler_filterSearchParams(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    connection->PrintResponseHeader();
    connection->Print(connection->GetVar("params").c_str());
}

void ContentLibraryCommands::SendXml(ContentLibraryConnection* connection, wxXmlDocument& document)
{
    if (!connection)
        return;
    connection->PrintResponseHeader();
    wxMemoryOutputStream out;
    if (!document.Save(out, 1))
        return;
    const size_t size = out.GetSize();
    std::string bytes(size, '\0');
    out.CopyTo(&bytes[0], size);
    connection->Print(bytes.c_str());
}

std::string ContentLibraryCommands::FrontEndFile(const char* folder, const char* rawUri,
                                                 const char* rawQuoted)
{
    static constexpr char kPrefix[] = "/LOVGUI/";
    if (!folder || !*folder || !rawUri || std::strncmp(rawUri, kPrefix, sizeof(kPrefix) - 1) != 0)
        return std::string();
    if (rawQuoted && (strcasestr(rawQuoted, "%00") != nullptr))
        return std::string();
    const std::string rest = rawUri + sizeof(kPrefix) - 1;
    if (rest.empty() || rest[0] == '/' || rest.find('\\') != std::string::npos)
        return std::string();
    size_t start = 0;
    for (;;) {
        const size_t slash = rest.find('/', start);
        const std::string segment =
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "..")
            return std::string();
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // Links inside the folder may point anywhere: the resolved file must still lie inside it.
    char* realFolder = realpath(folder, nullptr);
    if (!realFolder)
        return std::string();
    const std::string base = std::string(realFolder) + "/";
    std::free(realFolder);
    char* realFile = realpath((std::string(folder) + "/" + rest).c_str(), nullptr);
    if (!realFile)
        return std::string();
    std::string file(realFile);
    std::free(realFile);
    struct stat info;
    if (file.compare(0, base.size(), base) != 0 || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::string();
    return file;
}

int ContentLibraryCommands::RestCmdHandler_FrontEnd(mg_connection* connection, void* userData)
{
    auto* commands = static_cast<ContentLibraryCommands*>(userData);
    const mg_request_info* info = mg_get_request_info(connection);
    if (!commands || !info)
        return 1;
    const std::string folder = commands->FlashTrustedDir().c_str();
    const std::string file = FrontEndFile(folder.c_str(), info->local_uri_raw, info->local_uri_raw);
    if (file.empty()) {
        mg_printf(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return 404;
    }
    mg_send_mime_file(connection, file.c_str(), nullptr);
    return 200;
}
