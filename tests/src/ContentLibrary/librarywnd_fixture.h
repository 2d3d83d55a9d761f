// Test world for the library window on the headless backend: the application with its folders in a
// private place, a resource folder (with a blank in its path) holding a placeholder page and the
// images the browser draws, alerts answered from their modal loops, and hand-offs from a thread.
// Owns nothing beyond AppWindowTest's.
#pragma once

#include "rv_base/rv_colorops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_soundmixer.h"
#include "rv_platform/rv_screen.h"
#include "rv_platform/rv_webview.h"
#include "src/ContentLibrary/contentlibrarycommands.h"
#include "src/ContentLibrary/korvulibrarylayer.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"
#include "tests/src/ContentLibrary/contentlibrary_client.h"
#include "tests/src/app_window_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

namespace fs = std::filesystem;

constexpr const char* kPage = "<!DOCTYPE html><title>placeholder</title>\n";

// A mono 16-bit PCM WAV file of frames samples at 8,000 Hz (a quiet saw tooth).
inline void WriteWav(const std::string& path, uint32_t frames)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t((i % 64) * 64));
}

// Waits for done() on the clock, a guard against a wait that never ends (ten times a loaded
// machine's time); true when done.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 30.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A 32-bit picture of one colour, written as PNG.
inline bool WritePng(const std::string& path, int width, int height, rgb_color colour)
{
    RV_BaseImage image;
    if (image.Initialize(width, height, 32) != 0)
        return false;
    RV_ImageOps::Clear(image.Image(), colour);
    return RV_ImageIo::SaveImage(path.c_str(), &image, 3, 100) == 0;
}

class LibraryWndTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // A resource folder whose path holds a blank.
        fBackend.SetExecutablePath(fFolder.File("app dir/bin/velmora").c_str());
        fShare = fFolder.File("app dir/share/velmora");
        fs::create_directories(fShare + "/LOVGUI");
        fs::create_directories(fShare + "/Library");
        std::ofstream(fShare + "/LOVGUI/LOVGUI_MAC.html") << kPage;
        std::ofstream(fShare + "/Library/missing_img.png") << "not a picture";
        // The browser's pictures, each its own colour.
        const struct {
            const char* name;
            rgb_color colour;
        } images[] = {{"FolderIcon", {200, 160, 0, 255}}, {"DocumentIcon", {255, 255, 255, 255}},
                      {"AudioIcon", {0, 200, 0, 255}},    {"missing_img", {128, 128, 128, 255}},
                      {"zoom_out", {0, 0, 0, 255}},       {"zoom_in", {0, 0, 0, 255}}};
        for (const auto& image : images)
            ASSERT_TRUE(WritePng(fShare + "/" + image.name + ".png", 32, 32, image.colour));
        QuroGlobals::UseKorvuLibrary = true;
        fItems = fFolder.File("items");
        fs::create_directories(fItems);
    }

    // A web-mode library window, deleted before the windows opened earlier.
    LibraryWnd* OpenLibrary(RV_Wnd* owner = nullptr)
    {
        auto* wnd = new LibraryWnd(owner, 7);
        fWindows.insert(fWindows.begin(), wnd->Serial());
        fBackend.RunPending();
        return wnd;
    }

    static VelmoraContentLibraryCommands* CommandsOf(LibraryWnd* wnd)
    {
        return wnd->WebLayer() ? wnd->WebLayer()->Commands() : nullptr;
    }

    static std::string Base(LibraryWnd* wnd)
    {
        return "http://127.0.0.1:" + std::to_string(CommandsOf(wnd)->MainPort());
    }

    // message handed from a server thread; answer() scripts the user once the window has it.
    int HandOff(LibraryWnd* wnd, RV_Message* message, const std::function<void()>& answer)
    {
        fBackend.RunPending();
        std::atomic<int> result{-1};
        std::thread server([&] { result = wnd->WaitForMessage(message); });
        EXPECT_TRUE(WaitUntil([this] { return fBackend.PendingTasks() > 0; }));
        answer();
        fBackend.RunPending();
        server.join();
        return result;
    }

    void TypeIntoNextPrompt(const char* text, unsigned key)
    {
        During([this, text, key](RV_Wnd* wnd) {
            RVi_HeadlessTextField* field = fBackend.WindowOf(wnd)->TextField();
            ASSERT_NE(field, nullptr);
            field->SetText("");
            field->Type(text);
            fBackend.KeyDown(wnd, key);
        });
    }

    std::string fShare;
    std::string fItems;
};
