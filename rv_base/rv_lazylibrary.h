// Shared libraries that the program loads with dlopen on their first use instead of at its start:
// each one mapped and relocated at start-up costs every run, also the command-line renders that never
// call it. Owns nothing: the libraries stay loaded for the process's lifetime.
//
// A library's header lists the functions the program calls (an X-macro), declares a table of
// pointers with FFmpeg's, PortAudio's ... own names and types, and renames each function to its
// entry of the table, which the first call fills through RV_LoadLibraryFunctions.
#pragma once

#include <initializer_list>

// Loads the libraries (sonames, in dependency order) and finds each name in them, writing
// slots[i] for names[i]. A library that cannot be loaded or a function missing from all of them
// ends the process with status 1 and one line on standard error naming `what` and the reason: the
// program cannot work without its installed dependencies, and no caller is left with an empty entry.
void RV_LoadLibraryFunctions(const char* what, std::initializer_list<const char*> sonames,
                             const char* const* names, void** slots, int count);

// Fills the local variable `table`, whose members are the function pointers of LIST (an X-macro of
// names), from the libraries named after `what`.
#define RV_LAZY_TABLE_NAME(name) #name,
#define RV_LAZY_TABLE_SLOT(name) reinterpret_cast<void**>(&table.name),
#define RV_LOAD_LAZY_TABLE(LIST, what, ...)                                        \
    do {                                                                           \
        static const char* const kNames[] = {LIST(RV_LAZY_TABLE_NAME)};            \
        void** slots[] = {LIST(RV_LAZY_TABLE_SLOT)};                               \
        void* found[sizeof kNames / sizeof kNames[0]];                             \
        constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]); \
        RV_LoadLibraryFunctions(what, {__VA_ARGS__}, kNames, found, kCount);       \
        for (int i = 0; i < kCount; ++i)                                           \
            *slots[i] = found[i];                                                  \
    } while (false)

// A table member: the function's own pointer type.
#define RV_LAZY_TABLE_ENTRY(name) decltype(&::name) name = nullptr;

// Declares the table type of LIST and `const Type& accessor()`, for a library whose functions a
// header renames to the table's entries; one source file defines the accessor (RV_LAZY_ACCESSOR).
#define RV_LAZY_DECLARE(Type, accessor, LIST) \
    struct Type {                             \
        LIST(RV_LAZY_TABLE_ENTRY)             \
    };                                        \
    const Type& accessor();

// Defines `const Type& accessor()`: the table of LIST, its libraries loaded by the first call from
// any thread.
#define RV_LAZY_ACCESSOR(Type, accessor, LIST, what, ...) \
    const Type& accessor()                                \
    {                                                     \
        static const Type loaded = [] {                   \
            Type table;                                   \
            RV_LOAD_LAZY_TABLE(LIST, what, __VA_ARGS__);  \
            return table;                                 \
        }();                                              \
        return loaded;                                    \
    }

// Both at once, for a library one source file uses.
#define RV_LAZY_LIBRARY(Type, accessor, LIST, what, ...) \
    RV_LAZY_DECLARE(Type, accessor, LIST)                \
    RV_LAZY_ACCESSOR(Type, accessor, LIST, what, __VA_ARGS__)
