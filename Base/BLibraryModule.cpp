#include "Base/BLibraryModule.h"

#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

void CopyText(char* out, const char* text, size_t size)
{
    std::strncpy(out, text ? text : "", size - 1);
    out[size - 1] = '\0';
}

}  // namespace

BLibraryModule::BLibraryModule(const char* path)
    : mReady(0), mBundle(nullptr), mInitFunc(nullptr), mInfoNumber1(0), mInfoNumber2(0), mPlugins(8, 4)
{
    CopyText(mPath, path, sizeof mPath);
    mInfoText1[0] = mInfoText2[0] = mInfoText3[0] = '\0';
}

BLibraryModule::~BLibraryModule()
{
    for (int32_t i = 0; i < mPlugins.Count(); ++i) {
        BPlugin* plugin = mPlugins[i];
        if (plugin && (plugin->mFlags & BPlugin::kPluginOwnedByModule))
            delete plugin;
        mPlugins[i] = nullptr;
    }
    mPlugins.RemoveAll();
    if (mBundle)
        dlclose(mBundle);
}

void BLibraryModule::SetModuleInfo(const char* text1, const char* text2, const char* text3, long number1,
                                   long number2)
{
    CopyText(mInfoText1, text1, sizeof mInfoText1);
    CopyText(mInfoText2, text2, sizeof mInfoText2);
    CopyText(mInfoText3, text3, sizeof mInfoText3);
    mInfoNumber1 = number1;
    mInfoNumber2 = number2;
}

void BLibraryModule::AddPlugin(BPlugin* plugin)
{
    mPlugins.Append(plugin);
}

int BLibraryModule::LoadLib()
{
    struct stat st;
    if (!mPath[0] || stat(mPath, &st) != 0)
        return 0;  // no module there: nothing is loaded
    void* handle = dlopen(mPath, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        int status = -1;
        const char* why = dlerror();
        std::fprintf(stderr, "Error %d loading %s: %s\n", status, mPath, why ? why : "");
        mBundle = nullptr;
        mInitFunc = nullptr;
        return status;
    }
    if (mBundle)
        dlclose(mBundle);
    mBundle = handle;
    mInitFunc = reinterpret_cast<InitFunc>(dlsym(handle, "initLibModule"));
    return 0;
}

int BLibraryModule::InitLib()
{
    if (!mBundle)
        return -1;
    if (!mInitFunc)
        return -2;
    int answer = mInitFunc(this);
    mReady = answer == 0;
    return answer;
}

BPlugin* BLibraryModule::Plugin(long index) const
{
    if (!mReady || index < 0 || index >= mPlugins.Count())
        return nullptr;
    return mPlugins[static_cast<int32_t>(index)];
}
