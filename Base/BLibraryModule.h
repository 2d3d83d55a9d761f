// BLibraryModule: loads a plug-in module (a shared library), calls its entry "initLibModule"
// and keeps the plug-in descriptions (BPlugin) the module registers. Owns the loaded library and
// the plug-ins whose flag bit 0 is set (deleted before the library is unloaded, as their code
// lives in it); other plug-ins stay the module's own.
//
// The module's code calls SetModuleInfo and AddPlugin through the virtual table, and BPlugin is
// defined wholly in this header so a module needs no symbol of the program: do not reorder the
// virtual operations.
#pragma once

#include "Base/BArray.h"

#include <cstring>

class XMLStringRes;

class BPlugin {
public:
    BPlugin(const char* text1, const char* text2, const char* text3, long number1, long number2, long number3,
            long flags)
        : mReserved1(0), mReserved2(0), mNumber1(number1), mNumber2(number2), mNumber3(number3), mFlags(flags)
    {
        Copy(mText1, text1, sizeof mText1);
        Copy(mText2, text2, sizeof mText2);
        Copy(mText3, text3, sizeof mText3);
    }
    virtual ~BPlugin() {}

    // Bit 0: the module deletes the plug-in when it is destroyed.
    enum { kPluginOwnedByModule = 0x1 };

    int mReserved1;
    int mReserved2;
    char mText2[256];
    long mNumber1;
    long mNumber2;
    char mText1[256];
    char mText3[1024];
    long mNumber3;
    long mFlags;

protected:
    static void Copy(char* out, const char* text, size_t size)
    {
        std::strncpy(out, text ? text : "", size - 1);
        out[size - 1] = '\0';
    }
};

class BLibraryModule {
public:
    // Not loaded, not ready, no plug-ins; the path is copied (at most 1,023 characters).
    explicit BLibraryModule(const char* path);
    BLibraryModule(const BLibraryModule&) = delete;
    BLibraryModule& operator=(const BLibraryModule&) = delete;
    virtual ~BLibraryModule();

    // For the module: stores three texts (255, 255 and 1,023 characters at most) and two numbers.
    virtual void SetModuleInfo(const char* text1, const char* text2, const char* text3, long number1,
                               long number2);
    // For the module: appends a plug-in.
    virtual void AddPlugin(BPlugin* plugin);

    // Loads the library and finds its entry: 0 (also when no file exists at the path, which
    // leaves the module unloaded), -1 when the file does not load (reported on standard error).
    int LoadLib();
    // Calls the entry: its answer; -1 without a loaded library, -2 without an entry.
    int InitLib();
    // The plug-in at `index`; null out of range or before the entry answered 0.
    BPlugin* Plugin(long index) const;
    long PluginCount() const { return mPlugins.Count(); }
    bool IsReady() const { return mReady != 0; }
    const char* InfoText1() const { return mInfoText1; }
    const char* InfoText2() const { return mInfoText2; }
    const char* InfoText3() const { return mInfoText3; }
    long InfoNumber1() const { return mInfoNumber1; }
    long InfoNumber2() const { return mInfoNumber2; }
    // The engine's string table, handed to the module before its entry runs; null until set.
    void SetStringTable(XMLStringRes* table) { mStringTable = table; }
    XMLStringRes* StringTable() const { return mStringTable; }

private:
    typedef int (*InitFunc)(BLibraryModule* module);

    int mReady;          // the entry answered 0
    void* mBundle;       // owns: the dlopen handle, null when not loaded
    InitFunc mInitFunc;  // "initLibModule" of the library, null when it has none
    char mPath[1024];
    long mInfoNumber1;
    long mInfoNumber2;
    char mInfoText1[256];
    char mInfoText2[256];
    char mInfoText3[1024];
    BArray<BPlugin*> mPlugins;             // registration order
    XMLStringRes* mStringTable = nullptr;  // borrows
};
