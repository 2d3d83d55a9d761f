// Helpers for the legacy reader tests: a memory stream over a text at a file version, and what a
// writer puts into a fresh memory stream.
#pragma once

#include "rv_base/rv_memstream.h"

#include <memory>
#include <string>

namespace legacytest {

// Reads from a copy of the text, so the stream never outlives its bytes.
class TextStream {
public:
    explicit TextStream(const std::string& text, int version = 10) : fText(text)
    {
        fStream.OpenRead(fText.data(), static_cast<int>(fText.size()));
        fStream.SetVersion(version);
    }
    RV_MemStream* operator->() { return &fStream; }
    RV_MemStream* get() { return &fStream; }
    RV_MemStream& operator*() { return fStream; }

private:
    std::string fText;
    RV_MemStream fStream;
};

// The text a writer produces; write(RV_MemStream*) does the writing.
template <class Write>
std::string Written(Write write)
{
    RV_MemStream stream;
    stream.OpenWrite();
    write(&stream);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

template <class Channel>
std::string Block(Channel& channel)
{
    return Written([&](RV_MemStream* s) { channel.Save(s); });
}

}  // namespace legacytest
