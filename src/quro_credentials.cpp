#include "src/quro_credentials.h"

#include "rv_base/rv_lazylibrary.h"
#include "rv_base/rv_userfolders.h"

#include <cstdlib>
#include <libsecret/secret.h>
#include <string>
#include <sys/stat.h>

// libsecret, with GLib and GIO below it, loads on the first use (rv_base/rv_lazylibrary.h): most
// runs, and every command-line render, never ask the keyring.
// One entry to a line; clang-format would run them together.
// clang-format off
#define RVI_SECRET_FUNCTIONS(X)    \
    X(g_error_free)                \
    X(secret_password_clear_sync)  \
    X(secret_password_free)        \
    X(secret_password_lookup_sync) \
    X(secret_password_store_sync)
// clang-format on

namespace {

RV_LAZY_LIBRARY(Secret, SecretLibrary, RVI_SECRET_FUNCTIONS, "libsecret", VELMORA_GLIB_SONAME,
                VELMORA_SECRET_SONAME)

}  // namespace

#define g_error_free SecretLibrary().g_error_free
#define secret_password_clear_sync SecretLibrary().secret_password_clear_sync
#define secret_password_free SecretLibrary().secret_password_free
#define secret_password_lookup_sync SecretLibrary().secret_password_lookup_sync
#define secret_password_store_sync SecretLibrary().secret_password_store_sync

namespace {

const SecretSchema* Schema()
{
    static const SecretSchema schema = {
        "org.velmora.Velmora.Upload",
        SECRET_SCHEMA_NONE,
        {{"field", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Only a session bus that already runs: left to itself the bus library may launch one of its own
// for the process (through the X display), which would hold the secrets nowhere lasting.
bool SessionBusRuns()
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const std::string runtime = RV_UserFolderPath(RV_UserFolder::kRuntime);
    if (runtime.empty())
        return false;
    struct stat info;
    return stat((runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

namespace QuroCredentials {

bool Read(const char* field, RV_String* value)
{
    if (!SessionBusRuns())
        return false;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "field", field, nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    if (!secret)
        return false;
    *value = secret;
    secret_password_free(secret);
    return true;
}

bool Write(const char* field, const RV_String& value)
{
    if (!SessionBusRuns())
        return false;
    GError* error = nullptr;
    gboolean done;
    if (value.IsEmpty()) {
        secret_password_clear_sync(Schema(), nullptr, &error, "field", field, nullptr);
        done = error == nullptr;
    } else {
        const std::string label = std::string("Velmora video upload ") + field;
        done = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                          &error, "field", field, nullptr);
    }
    if (error)
        g_error_free(error);
    return done;
}

}  // namespace QuroCredentials
