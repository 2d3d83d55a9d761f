// The world of the Layer Settings dialog tests: a document of the test's own, its saved text
// without the time-stamped header, and OK as the dialog runs it.
#pragma once

#include "lib_quro/grouplayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_memstream.h"
#include "src/layerdlog.h"
#include "tests/src/app_window_fixture.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// A mono 16-bit WAV of the samples level(t) (t in seconds, -1 to 1), written byte by byte; false
// when the file cannot be written.
inline bool WriteWav(const std::string& path, double seconds, int rate,
                     const std::function<float(double)>& level)
{
    const uint32_t frames = static_cast<uint32_t>(seconds * rate + 0.5);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        float v = level(static_cast<double>(i) / rate);
        v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        samples[i] = static_cast<int16_t>(v * 32767.0f);
    }
    auto u32 = [](std::ofstream& out, uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    };
    auto u16 = [](std::ofstream& out, uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        out.write(b, 2);
    };
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = frames * 2;
    out.write("RIFF", 4);
    u32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(out, 16);
    u16(out, 1);  // PCM
    u16(out, 1);  // mono
    u32(out, static_cast<uint32_t>(rate));
    u32(out, static_cast<uint32_t>(rate) * 2);
    u16(out, 2);
    u16(out, 16);
    out.write("data", 4);
    u32(out, bytes);
    for (int16_t sample : samples)
        u16(out, static_cast<uint16_t>(sample));
    return static_cast<bool>(out);
}

inline QuroLayer* AddTo(QuroDoc* doc, GroupLayer* parent, QuroLayer* layer, const char* name)
{
    layer->SetName(name);
    if (parent)
        parent->AddLayer(layer, true);
    else
        doc->AddLayer(layer, true);
    return layer;
}

class LayerDlogTest : public AppWindowTest {
protected:
    QuroLayer* Add(GroupLayer* parent, QuroLayer* layer, const char* name)
    {
        return AddTo(&fDoc, parent, layer, name);
    }
    std::string Saved()
    {
        RV_MemStream stream;
        stream.OpenWrite();
        fDoc.Save(&stream, nullptr);  // no header: its time stamp would differ
        return std::string(stream.RawData(), stream.FileSize());
    }
    // OK as the dialog runs it: a check, then applying.
    static bool PressOk(LayerDlog& dialog)
    {
        if (!dialog.ValidateData())
            return false;
        dialog.UpdateData(true);
        return true;
    }
    QuroDoc fDoc;
};
