// Test helpers: token streams opened for reading on given text, as a memory stream or a disk file.
#pragma once

#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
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

// A stream without a write window: every byte goes through WriteBytes, the reference for the
// concrete streams' in-place writes.
class PlainStream : public RV_IoStream {
public:
    bool IsOpen() const override { return true; }
    int WriteBytes(const void* bytes, int n) override
    {
        text.append(static_cast<const char*>(bytes), static_cast<size_t>(n));
        return n;
    }
    std::string text;
};

// The same seeded random run of every writer (words, quoted strings, integers, floats of all bit
// patterns and of document magnitudes, rectangles, indents deeper than one run of tabs) into two
// streams; between(step) runs after about one step in 13.
template <typename Between>
void WriteRandomTokens(uint32_t seed, int steps, RV_IoStream* a, RV_IoStream* b, Between between)
{
    std::mt19937 random(seed);
    const std::string longWord(300, 'w');
    for (int i = 0; i < steps; ++i) {
        const uint32_t pick = random();
        const int32_t number = static_cast<int32_t>(random());
        float value;
        const uint32_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (pick % 3 == 0)
            value = static_cast<float>(number % 100000) / 997.0f;
        for (RV_IoStream* s : {a, b}) {
            switch (pick % 11) {
                case 0:
                    s->WriteChar(static_cast<char>('a' + number % 26));
                    break;
                case 1:
                    s->WriteString(pick % 7 ? "keys" : longWord.c_str());
                    break;
                case 2:
                    s->WriteInt(number);
                    break;
                case 3:
                    s->WriteFloat(value);
                    break;
                case 4:
                    s->WriteQuoteString(pick % 5 ? "a \"quoted\" name" : longWord.c_str());
                    break;
                case 5:
                    s->WriteRect(RV_Rect(number, -number, number / 3, 7));
                    break;
                case 6:
                    s->WriteBool(number & 1);
                    break;
                case 7:
                    s->PushIndent();
                    s->Indent();
                    break;
                case 8:
                    for (int d = 0; d < 20; ++d)
                        s->PushIndent();
                    s->Indent();
                    for (int d = 0; d < 20; ++d)
                        s->PopIndent();
                    break;
                case 9:
                    s->PopIndent();
                    s->Newline();
                    break;
                default:
                    s->WriteVector2(RV_Vector2(value, -value));
                    break;
            }
        }
        if (pick % 13 == 0)
            between(i);
    }
}
