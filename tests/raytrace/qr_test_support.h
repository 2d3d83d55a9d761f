// Test support for the ray renderer: captures what the renderer prints while in scope.
#pragma once

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"

#include <memory>
#include <mutex>
#include <string>

namespace qrtest {

class PrintCapture {
public:
    PrintCapture()
    {
        Text().clear();
        QR_platform_setPrintSink(&Sink);
    }
    ~PrintCapture() { QR_platform_setPrintSink(nullptr); }
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    std::string text() const
    {
        std::lock_guard<std::mutex> hold(Lock());
        return Text();
    }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static void Sink(const char* text)
    {
        std::lock_guard<std::mutex> hold(Lock());
        Text() += text;
    }
};

inline std::unique_ptr<QR_World> NewWorld()
{
    return std::make_unique<QR_World>();
}

}  // namespace qrtest
