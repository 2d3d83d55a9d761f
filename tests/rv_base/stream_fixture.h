// Test helpers: token streams opened for reading on given text, as a memory stream or a disk file.
#pragma once

#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

enum class StreamKind { Memory, File };

inline const char* KindName(StreamKind kind)
{
    return kind == StreamKind::Memory ? "Memory" : "File";
}

// Opens a stream of the given kind for reading on text; keeps the bytes and the file alive.
class ReadStream {
public:
    ReadStream(StreamKind kind, const std::string& text) : mText(text)
    {
        if (kind == StreamKind::Memory) {
            auto mem = std::make_unique<RV_MemStream>();
            mem->OpenRead(mText.data(), static_cast<int>(mText.size()));
            mStream = std::move(mem);
        } else {
            mFolder = std::make_unique<TempFolder>();
            mFolder->Write("data.txt", mText);
            auto file = std::make_unique<RV_FileStream>();
            file->Open(mFolder->File("data.txt").c_str(), true);
            mStream = std::move(file);
        }
    }
    RV_IoStream* operator->() { return mStream.get(); }
    RV_IoStream& operator*() { return *mStream; }

private:
    std::string mText;
    std::unique_ptr<TempFolder> mFolder;
    std::unique_ptr<RV_IoStream> mStream;
};
