// RVi_WxBackend: the toolkit's start and end, nested event loops, posting from any thread through the
// toolkit's thread-safe queue, wxTimer timers, screens, the clipboard, file dialogs and the alert.
#include "rv_platform/rv_backend_wx.h"

#include "rv_base/ConvertUTF.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_thread.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend_wx_window_linux.h"
#include "rv_platform/rv_wnd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/imagpng.h>
#include <wx/wx.h>

namespace {

class RVi_WxApp : public wxApp {
public:
    bool OnInit() override
    {
        // The session manager's end-of-session request is the quit event: accepted and otherwise
        // ignored; the application quits through its own quit command, which asks about unsaved work.
        Bind(wxEVT_QUERY_END_SESSION, [](wxCloseEvent&) { RVi_QuitHandler(); });
        Bind(wxEVT_END_SESSION, [](wxCloseEvent&) {});
        return true;
    }
};

// A repeating toolkit timer running one task.
class RVi_WxTimer : public wxTimer {
public:
    explicit RVi_WxTimer(RVi_Task tick) : fTick(std::move(tick)) {}
    void Notify() override
    {
        // A copy: the tick may stop this timer, whose deletion then waits for the next turn.
        RVi_Task tick = fTick;
        tick();
    }

private:
    RVi_Task fTick;
};

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// UTF-16 to UTF-8 and back, lenient (the toolkit's strings are well-formed).
std::string FromUtf16(const std::u16string& units)
{
    std::string bytes(units.size() * 4 + 1, '\0');
    const UTF16* source = reinterpret_cast<const UTF16*>(units.data());
    UTF8* target = reinterpret_cast<UTF8*>(&bytes[0]);
    UTF8* const start = target;
    ConvertUTF16toUTF8(&source, source + units.size(), &target, target + bytes.size() - 1, lenientConversion);
    bytes.resize(static_cast<size_t>(target - start));
    return bytes;
}

std::u16string ToUtf16(const std::string& bytes)
{
    std::u16string units(bytes.size() + 1, u'\0');
    const UTF8* source = reinterpret_cast<const UTF8*>(bytes.data());
    UTF16* target = reinterpret_cast<UTF16*>(&units[0]);
    UTF16* const start = target;
    ConvertUTF8toUTF16(&source, source + bytes.size(), &target, target + units.size(), lenientConversion);
    units.resize(static_cast<size_t>(target - start));
    return units;
}

wxWindow* ParentFrame(RV_Wnd* wnd)
{
    if (!wnd)
        return nullptr;
    RVi_WxWindow* window = dynamic_cast<RVi_WxWindow*>(wnd->PlatformWindow());
    return window ? window->Frame() : nullptr;
}

// "*.wav;*.aif" as the toolkit's wildcard: the filter named by the description and its patterns
// ("Sounds (*.wav, *.aif)"), then all files; all files alone when there are no patterns.
wxString Wildcard(const char* description, const char* patterns)
{
    const wxString all = "All files (*)|*";
    if (!patterns || !*patterns)
        return all;
    const wxString list = wxString::FromUTF8(patterns);
    wxString shown = list;
    shown.Replace(";", ", ");
    const wxString name = description && *description ? wxString::FromUTF8(description) : wxString("Files");
    return name + " (" + shown + ")|" + list + "|" + all;
}

// The filter of a save dialog: the default name's extension named by the description.
wxString SaveWildcard(const char* description, const char* defaultName)
{
    const char* dot = defaultName ? std::strrchr(defaultName, '.') : nullptr;
    if (!description || !*description || !dot || !dot[1] || std::strchr(dot, '/'))
        return "*";
    return Wildcard(description, (std::string("*") + dot).c_str());
}

}  // namespace

struct RVi_WxBackend::Impl {
    std::mutex mutex;                                         // guards the loop list and the timer table
    std::vector<std::pair<unsigned, wxGUIEventLoop*>> loops;  // (number, loop), innermost last
    unsigned nextLoop = 1;
    std::map<unsigned, std::unique_ptr<RVi_WxTimer>> timers;  // main thread
    std::vector<std::unique_ptr<RVi_WxTimer>> stopped;        // deleted on the next turn
    std::mutex idMutex;
    unsigned lastTimerId = 0;
    std::map<unsigned, bool> reservedIds;  // ids handed out, main thread or not
    uint64_t startMicros = RVi_Microseconds();

    // The loop with that number ends, if it still runs; loops started inside it run on (the
    // toolkit ends an outer loop once the inner ones have returned).
    void ExitLoop(unsigned number)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto& entry : loops) {
            if (entry.first == number)
                entry.second->ScheduleExit();
        }
    }

    void StartTimer(unsigned id, double seconds, RVi_Task tick)
    {
        auto timer = std::make_unique<RVi_WxTimer>(std::move(tick));
        const int ms = static_cast<int>(std::max(1.0, std::round(seconds * 1000.0)));
        if (!timer->Start(ms, wxTIMER_CONTINUOUS)) {
            std::lock_guard<std::mutex> guard(idMutex);
            reservedIds.erase(id);
            return;
        }
        timers[id] = std::move(timer);
    }

    void StopTimer(unsigned id)
    {
        {
            std::lock_guard<std::mutex> guard(idMutex);
            reservedIds.erase(id);
        }
        auto found = timers.find(id);
        if (found == timers.end())
            return;
        found->second->Stop();
        stopped.push_back(std::move(found->second));
        timers.erase(found);
        if (wxTheApp)
            wxTheApp->CallAfter([this] { stopped.clear(); });
    }
};

RVi_WxBackend::RVi_WxBackend() : fImpl(std::make_unique<Impl>()) {}

std::unique_ptr<RVi_WxBackend> RVi_WxBackend::Start(int argc, char** argv)
{
    // The windows read back their pixels and take synthetic input through X11.
    setenv("GDK_BACKEND", "x11", 0);
    if (!getenv("DISPLAY"))
        return nullptr;
    wxApp::SetInstance(new RVi_WxApp);
    int count = argc;
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    if (!wxEntryStart(count, arguments.data()))
        return nullptr;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return nullptr;
    }
    // Numbers in text files are written in the "C" format whatever the toolkit set.
    setlocale(LC_NUMERIC, "C");
    return std::unique_ptr<RVi_WxBackend>(new RVi_WxBackend);
}

RVi_WxBackend::~RVi_WxBackend()
{
    for (auto& timer : fImpl->timers)
        timer.second->Stop();
    fImpl->timers.clear();
    fImpl->stopped.clear();
    wxEntryCleanup();
}

// ---------------------------------------------------------------------------------------------
// Loops, posting, timers
// ---------------------------------------------------------------------------------------------

void RVi_WxBackend::RunEventLoop()
{
    wxGUIEventLoop loop;
    unsigned number;
    {
        std::lock_guard<std::mutex> guard(fImpl->mutex);
        number = fImpl->nextLoop++;
        fImpl->loops.emplace_back(number, &loop);
    }
    loop.Run();
    std::lock_guard<std::mutex> guard(fImpl->mutex);
    fImpl->loops.pop_back();
}

void RVi_WxBackend::QuitEventLoop()
{
    if (wxIsMainThread()) {
        std::lock_guard<std::mutex> guard(fImpl->mutex);
        if (!fImpl->loops.empty())
            fImpl->loops.back().second->ScheduleExit();
        return;
    }
    unsigned number = 0;
    {
        std::lock_guard<std::mutex> guard(fImpl->mutex);
        if (fImpl->loops.empty())
            return;
        number = fImpl->loops.back().first;
    }
    // The loop that was innermost when asked ends, if it still runs.
    Post([this, number] { fImpl->ExitLoop(number); });
}

void RVi_WxBackend::Post(RVi_Task task)
{
    if (!task || !wxTheApp)
        return;
    wxTheApp->CallAfter([task] { task(); });
}

unsigned RVi_WxBackend::AddTimer(double seconds, RVi_Task tick)
{
    if (!(seconds > 0) || !std::isfinite(seconds) || !tick)
        return 0;
    unsigned id;
    {
        std::lock_guard<std::mutex> guard(fImpl->idMutex);
        id = fImpl->lastTimerId;
        do {
            ++id;
        } while (id == 0 || fImpl->reservedIds.count(id));
        fImpl->lastTimerId = id;
        fImpl->reservedIds[id] = true;
    }
    if (wxIsMainThread()) {
        fImpl->StartTimer(id, seconds, std::move(tick));
        std::lock_guard<std::mutex> guard(fImpl->idMutex);
        return fImpl->reservedIds.count(id) ? id : 0;
    }
    // The toolkit's timers belong to the main thread.
    Impl* impl = fImpl.get();
    Post([impl, id, seconds, tick] {
        bool wanted;
        {
            std::lock_guard<std::mutex> guard(impl->idMutex);
            wanted = impl->reservedIds.count(id) != 0;  // not removed meanwhile
        }
        if (wanted)
            impl->StartTimer(id, seconds, tick);
    });
    return id;
}

void RVi_WxBackend::RemoveTimer(unsigned id)
{
    if (id == 0)
        return;
    if (wxIsMainThread()) {
        fImpl->StopTimer(id);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(fImpl->idMutex);
        fImpl->reservedIds.erase(id);  // a start still queued is dropped
    }
    Impl* impl = fImpl.get();
    Post([impl, id] { impl->StopTimer(id); });
}

double RVi_WxBackend::Now() const
{
    return static_cast<double>(RVi_Microseconds() - fImpl->startMicros) * 1e-6;
}

void RVi_WxBackend::Flush()
{
    if (!wxTheApp)
        return;
    // One turn of a nested loop handles what is queued now, paints included. The turn ends its
    // own loop by number: handled inside a modal loop that an event started meanwhile, ending the
    // innermost loop would end that one, and this turn would then wait for events that never come.
    struct Turn {
        bool done = false;
        unsigned loop = 0;  // the number of the loop this call runs
    };
    auto turn = std::make_shared<Turn>();
    Post([this, turn] {
        turn->done = true;
        fImpl->ExitLoop(turn->loop);
    });
    while (!turn->done) {
        {
            std::lock_guard<std::mutex> guard(fImpl->mutex);
            turn->loop = fImpl->nextLoop;
        }
        RunEventLoop();
    }
    // A plain yield: SafeYield disables every window meanwhile, and GTK drops a window's keyboard
    // focus when its widgets turn insensitive.
    wxTheApp->Yield(true);
}

// ---------------------------------------------------------------------------------------------
// Windows and screens
// ---------------------------------------------------------------------------------------------

RVi_PlatformWindow* RVi_WxBackend::CreateWindow(RV_Wnd* wnd, const RVi_WindowParams& params)
{
    return new RVi_WxWindow(wnd, params);
}

std::vector<RV_Rect> RVi_WxBackend::Screens()
{
    std::vector<RV_Rect> screens;
    const unsigned count = wxDisplay::GetCount();
    for (unsigned i = 0; i < count; ++i) {
        const wxRect r = wxDisplay(i).GetGeometry();
        const RV_Rect rect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
        if (wxDisplay(i).IsPrimary())
            screens.insert(screens.begin(), rect);
        else
            screens.push_back(rect);
    }
    if (screens.empty())
        screens.emplace_back(0, 0, 1279, 1023);
    return screens;
}

// ---------------------------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------------------------

bool RVi_WxBackend::SetClipboardText(const std::u16string& text)
{
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard || !clipboard->Open())
        return false;
    const std::string bytes = FromUtf16(text);
    clipboard->SetData(new wxTextDataObject(wxString::FromUTF8(bytes.data(), bytes.size())));
    clipboard->Close();
    return true;
}

bool RVi_WxBackend::SetClipboardImage(const RV_image* image)
{
    if (!image || !image->pixels || image->depth != 32 || image->width <= 0 || image->height <= 0)
        return false;
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard || !clipboard->Open())
        return false;
    wxImage copy(image->width, image->height, false);
    unsigned char* rgb = copy.GetData();
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* src = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes;
        for (int x = 0; x < image->width; ++x, src += 4) {
            *rgb++ = src[1];
            *rgb++ = src[2];
            *rgb++ = src[3];
        }
    }
    // The toolkit offers a bitmap to other programs as PNG, through its PNG image handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    clipboard->SetData(new wxBitmapDataObject(wxBitmap(copy)));
    clipboard->Close();
    return true;
}

bool RVi_WxBackend::GetClipboardText(std::u16string* text)
{
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard || !clipboard->Open())
        return false;
    bool found = false;
    if (clipboard->IsSupported(wxDF_UNICODETEXT) || clipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (clipboard->GetData(data)) {
            *text = ToUtf16(Utf8(data.GetText()));
            found = true;
        }
    }
    clipboard->Close();
    return found;
}

// ---------------------------------------------------------------------------------------------
// Dialogs and the alert
// ---------------------------------------------------------------------------------------------

bool RVi_WxBackend::ChooseFolder(RV_Wnd* parent, const char* prompt, const char* start, RV_Path* folder)
{
    wxDirDialog dialog(ParentFrame(parent), wxString::FromUTF8(prompt ? prompt : ""),
                       wxString::FromUTF8(start ? start : ""));
    RVi_WxFocusReturn focusBack;
    NativeDialogScope modal(this);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *folder = RV_Path(Utf8(dialog.GetPath()).c_str());
    return true;
}

bool RVi_WxBackend::ChooseOpenFile(RV_Wnd* parent, const char* prompt, const char* folder,
                                   const char* patterns, RV_Path* file, const char* description)
{
    wxFileDialog dialog(ParentFrame(parent), wxString::FromUTF8(prompt ? prompt : ""),
                        wxString::FromUTF8(folder ? folder : ""), "", Wildcard(description, patterns),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    RVi_WxFocusReturn focusBack;
    NativeDialogScope modal(this);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const RV_Path chosen(Utf8(dialog.GetPath()).c_str());
    if (!RVi_FileFilterShows(chosen, patterns, false))
        return false;
    *file = chosen;
    return true;
}

bool RVi_WxBackend::ChooseSaveFile(RV_Wnd* parent, const char* prompt, const char* folder,
                                   const char* defaultName, RV_Path* file, const char* description)
{
    wxFileDialog dialog(ParentFrame(parent), wxString::FromUTF8(prompt ? prompt : ""),
                        wxString::FromUTF8(folder ? folder : ""),
                        wxString::FromUTF8(defaultName ? defaultName : ""),
                        SaveWildcard(description, defaultName), wxFD_SAVE);
    RVi_WxFocusReturn focusBack;
    NativeDialogScope modal(this);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *file = RV_Path(Utf8(dialog.GetPath()).c_str());
    return true;
}

int RVi_WxBackend::Alert(RV_Wnd* owner, unsigned kind, const char* line1, const char* line2,
                         const char* line3, const char* button1, const char* button2, const char* button3)
{
    wxDialog dialog(ParentFrame(owner), wxID_ANY,
                    wxString::FromUTF8(RV_App::gApp ? RV_App::gApp->Name() : ""));
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* body = new wxBoxSizer(wxHORIZONTAL);
    const wxArtID icon = kind == 1 ? wxART_WARNING : kind == 2 ? wxART_QUESTION : wxART_INFORMATION;
    body->Add(new wxStaticBitmap(&dialog, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)), 0,
              wxALL, 8);
    wxBoxSizer* lines = new wxBoxSizer(wxVERTICAL);
    for (const char* line : {line1, line2, line3}) {
        if (line)
            lines->Add(new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(line)), 0, wxBOTTOM, 4);
    }
    body->Add(lines, 1, wxALL, 8);
    column->Add(body, 1, wxEXPAND);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    const char* labels[3] = {button1, button2, button3};
    // Escape and the close box answer with the last button, as the framework's own alert does:
    // Cancel of a question, never its first answer (Replace).
    int answer = 0;
    for (int i = 0; i < 3; ++i) {
        if (labels[i])
            answer = i;
    }
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        if (!labels[i])
            continue;
        wxButton* button = new wxButton(&dialog, wxID_HIGHEST + 1 + i, wxString::FromUTF8(labels[i]));
        button->Bind(wxEVT_BUTTON, [&dialog, &answer, i](wxCommandEvent&) {
            answer = i;
            dialog.EndModal(wxID_OK);
        });
        if (!any)
            button->SetDefault();
        if (i == answer)
            dialog.SetEscapeId(button->GetId());
        any = true;
        buttons->Add(button, 0, wxLEFT, 8);
    }
    if (!any) {
        wxButton* ok = new wxButton(&dialog, wxID_OK);
        ok->SetDefault();
        buttons->Add(ok, 0, wxLEFT, 8);
    }
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    dialog.SetSizerAndFit(column);
    dialog.CentreOnScreen();
    RVi_WxFocusReturn focusBack;
    NativeDialogScope modal(this);
    dialog.ShowModal();
    return answer;
}
