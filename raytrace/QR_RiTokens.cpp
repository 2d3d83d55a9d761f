/*
 * Fills a world's declaration table, keeps the process-wide token globals aimed at names stored
 * there, and finds values in token/value lists by comparing text. Setup declares the predeclared
 * names first and then publishes the stored pointers under the lock; teardown moves back only the
 * globals that still point into the ending world's table. Lookup uses neither table nor globals,
 * so a string with the same characters finds its parameter.
 */
#include "raytrace/QR_RiTokens.h"

#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_World.h"

#include <cstdint>
#include <cstring>
#include <mutex>

// Until a world declares them, the globals point at static copies of the names.
#define QR_DEFINE_TOKEN_GLOBAL(global, name, type) char* global = const_cast<char*>(name);
QR_PREDECLARED_TOKENS(QR_DEFINE_TOKEN_GLOBAL)
#undef QR_DEFINE_TOKEN_GLOBAL

namespace {

struct Predeclared {
    char** global;
    const char* name;
    const char* type;
};

#define QR_TOKEN_ROW(global, name, type) {&global, name, type},
const Predeclared kPredeclared[] = {QR_PREDECLARED_TOKENS(QR_TOKEN_ROW)};
#undef QR_TOKEN_ROW

// Worlds begin and go on any thread (a render thread deletes its own clone), so every write and
// our own reads of the globals take this lock.
std::mutex sGlobalsLock;

// Substring tests in a fixed order: the first match decides and qualifiers are ignored, so
// "varying point" and "uniform point" both give QR_TYPE_POINT.
uint8_t TypeCode(const char* type)
{
    if (type == nullptr) {
        return QR_TYPE_UNKNOWN;
    }
    if (strstr(type, "float") != nullptr) {
        return QR_TYPE_FLOAT;
    }
    if (strstr(type, "point") != nullptr) {
        return QR_TYPE_POINT;
    }
    if (strstr(type, "color") != nullptr) {
        return QR_TYPE_COLOR;
    }
    // A string is uniform whether or not the declaration says so.
    if (strstr(type, "string") != nullptr) {
        return QR_TYPE_STRING;
    }
    return QR_TYPE_UNKNOWN;
}

}  // namespace

void QR_RiInitTokens(QR_World* world)
{
    if (world == nullptr) {
        return;
    }
    world->declarationCount = 0;
    constexpr size_t kCount = sizeof kPredeclared / sizeof *kPredeclared;
    char* declared[kCount];
    // The stored pointers are gathered before the lock is taken, so it is not held while
    // QR_RiDeclare runs and reports errors.
    for (size_t i = 0; i < kCount; ++i) {
        declared[i] = QR_RiDeclare(world, kPredeclared[i].name, kPredeclared[i].type);
    }
    std::lock_guard<std::mutex> hold(sGlobalsLock);
    for (size_t i = 0; i < kCount; ++i) {
        *kPredeclared[i].global = declared[i];
    }
}

char* QR_RiDeclare(QR_World* world, const char* name, const char* type)
{
    if (world == nullptr || name == nullptr) {
        return nullptr;
    }
    if (world->declarationCount < 0 || world->declarationCount >= QR_MAX_DECLARATIONS) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiSevere, "Too many declarations");
        return nullptr;
    }
    QR_Declaration& record = world->declarations[world->declarationCount++];
    // One byte is kept back for the terminator, which memcpy does not bring along.
    size_t length = strnlen(name, QR_DECLARATION_NAME_SIZE - 1);
    memcpy(record.name, name, length);
    record.name[length] = 0;
    record.type = TypeCode(type);
    // An unknown type is reported, but the entry stays in the table and the caller still gets its
    // name.
    if (record.type == QR_TYPE_UNKNOWN) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiSevere, "Unknown declaration type");
    }
    return record.name;
}

void QR_RiGetTokensAndParms(QR_World*, int* n, char** tokens, void** values, va_list args)
{
    int count = 0;
    while (count < QR_MAX_PARAMETERS) {
        char* token = va_arg(args, char*);
        tokens[count] = token;
        // The null token that ends a list has no value after it, so it is tested before another
        // argument is read. A null value also ends the list, leaving its pair uncounted.
        if (token == nullptr) {
            break;
        }
        void* value = va_arg(args, void*);
        values[count] = value;
        if (value == nullptr) {
            break;
        }
        ++count;
    }
    *n = count;
}

void* QR_parse_getParmFromToken(const char* name, int n, char** tokens, void** values)
{
    if (name == nullptr || tokens == nullptr || values == nullptr) {
        return nullptr;
    }
    // With a repeated token the first pair wins.
    for (int i = 0; i < n; ++i) {
        if (tokens[i] != nullptr && strcmp(tokens[i], name) == 0) {
            return values[i];
        }
    }
    return nullptr;
}

void QR_RiForgetTokens(QR_World* world)
{
    // Compared as integers because the order of pointers into different arrays is unspecified, and
    // a global may point at a static name or another world's table.
    auto begin = reinterpret_cast<uintptr_t>(world->declarations);
    auto end = reinterpret_cast<uintptr_t>(world->declarations + QR_MAX_DECLARATIONS);
    std::lock_guard<std::mutex> hold(sGlobalsLock);
    for (const Predeclared& row : kPredeclared) {
        auto at = reinterpret_cast<uintptr_t>(*row.global);
        if (at >= begin && at < end) {
            *row.global = const_cast<char*>(row.name);
        }
    }
}
