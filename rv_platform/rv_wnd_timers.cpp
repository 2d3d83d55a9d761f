// RV_Wnd: repeating timers, the clipboard and messages posted to the window's event queue.
#include "rv_platform/rv_wnd.h"

#include "rv_base/ConvertUTF.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_platformimage.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

RV_ArrayList gTimerList;
RV_Wnd* gTimerWindow = nullptr;

namespace {

// Guards every window's fTimers and gTimerList: timers are set and killed inside events of the main
// thread, and now and then from a worker thread (a render thread starting a timer when it finishes).
// Never held while a tick runs.
std::recursive_mutex gTimerMutex;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

unsigned int RV_Wnd::SetTimer(float seconds, RV_Handler* handler, int code)
{
    std::lock_guard<std::recursive_mutex> guard(gTimerMutex);
    const int n = fTimers.Count();
    unsigned id = static_cast<unsigned>(n) + 1;
    unsigned largest = 1;
    bool taken = false;
    for (int i = 0; i < n; ++i) {
        const RV_WndTimer* timer = static_cast<const RV_WndTimer*>(fTimers[i]);
        if (timer->fID == id)
            taken = true;
        if (timer->fID > largest)
            largest = timer->fID;
    }
    if (taken)
        id = largest + 1;
    if (PlatformSetTimer(seconds, id) == 0)
        return 0;
    fTimers.Add(new RV_WndTimer{id, seconds, handler, code});
    return id;
}

void RV_Wnd::KillTimer(unsigned int id)
{
    if (id == 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(gTimerMutex);
    PlatformKillTimer(id);
    for (int i = 0; i < fTimers.Count(); ++i) {
        RV_WndTimer* timer = static_cast<RV_WndTimer*>(fTimers[i]);
        if (timer->fID == id) {
            fTimers.RemoveAt(i);
            delete timer;
            return;
        }
    }
}

void RV_Wnd::OnTimer(unsigned int id)
{
    RV_Handler* handler = nullptr;
    int code = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(gTimerMutex);
        for (int i = 0; i < fTimers.Count(); ++i) {
            const RV_WndTimer* timer = static_cast<const RV_WndTimer*>(fTimers[i]);
            if (timer->fID == id) {
                handler = timer->fHandler;
                code = timer->fCode;
                break;
            }
        }
    }
    if (handler)
        handler->SendMessage(code);
}

unsigned int RV_Wnd::PlatformSetTimer(float seconds, unsigned int id)
{
    std::lock_guard<std::recursive_mutex> guard(gTimerMutex);
    // The backend's tick task owns the record; gTimerList only lists it.
    auto record = std::make_shared<RVi_PlatformTimer>(RVi_PlatformTimer{id, 0, this});
    const unsigned ref =
        RVi_GetBackend()->AddTimer(static_cast<double>(seconds), [record] { RVi_TimerAction(record.get()); });
    if (ref == 0)
        return 0;
    record->fTimerRef = ref;
    gTimerList.Add(record.get());
    return id;
}

void RV_Wnd::PlatformKillTimer(unsigned int id)
{
    std::lock_guard<std::recursive_mutex> guard(gTimerMutex);
    for (int i = 0; i < gTimerList.Count(); ++i) {
        RVi_PlatformTimer* record = static_cast<RVi_PlatformTimer*>(gTimerList[i]);
        if (record->fWindow == this && record->fID == id) {
            record->fWindow = nullptr;
            gTimerList.RemoveAt(i);
            // May destroy the record (its task); nothing reads it afterwards.
            RVi_GetBackend()->RemoveTimer(record->fTimerRef);
            return;
        }
    }
}

void RVi_TimerAction(RVi_PlatformTimer* record)
{
    RV_Wnd* wnd = nullptr;
    unsigned id = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(gTimerMutex);
        if (!record || !record->fWindow)
            return;
        wnd = record->fWindow;
        id = record->fID;
    }
    gTimerWindow = wnd;
    wnd->Lock(-1);
    // Counted as an event: a window closed by its own tick goes only after the tick has returned
    // and the lock has been released.
    wnd->SetEventHandling(true);
    wnd->OnTimer(id);
    wnd->Unlock();
    wnd->SetEventHandling(false);
    gTimerWindow = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------------------------

void RV_Wnd::CopyToOS(const char* text)
{
    if (!text)
        text = "";
    const size_t length = strlen(text);
    std::u16string units(length + 1, u'\0');  // a UTF-8 byte never gives more than one unit
    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    UTF16* target = reinterpret_cast<UTF16*>(&units[0]);
    UTF16* const start = target;
    // Ill-formed input stops the conversion: what came before it is copied.
    ConvertUTF8toUTF16(&source, source + length, &target, target + length + 1, lenientConversion);
    units.resize(static_cast<size_t>(target - start));
    RVi_GetBackend()->SetClipboardText(units);
}

void RV_Wnd::CopyToOS(RV_PlatformImage* image)
{
    if (!image || !image->IsValid())
        return;
    RVi_GetBackend()->SetClipboardImage(image->Image());
}

const char* RV_Wnd::PasteFromOS()
{
    std::u16string units;
    if (!RVi_GetBackend()->GetClipboardText(&units))
        return nullptr;
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();                           // a terminating unit is not part of the text
    std::vector<char> bytes(units.size() * 4 + 1);  // room for two bytes per source byte
    const UTF16* source = reinterpret_cast<const UTF16*>(units.data());
    UTF8* target = reinterpret_cast<UTF8*>(bytes.data());
    UTF8* const start = target;
    const ConversionResult result = ConvertUTF16toUTF8(&source, source + units.size(), &target,
                                                       target + bytes.size() - 1, strictConversion);
    if (result != sourceIllegal) {
        bytes[static_cast<size_t>(target - start)] = 0;
        fPasteText = bytes.data();
    }
    return fPasteText;
}

// ---------------------------------------------------------------------------------------------
// Posting
// ---------------------------------------------------------------------------------------------

void RV_Wnd::PostMessageToQueue(RV_Message* message)
{
    if (!message)
        return;
    // Shared so that a task never run (the backend going away) still frees the message.
    std::shared_ptr<RV_Message> owned(message);
    const uint64_t serial = fSerial;
    RVi_GetBackend()->Post([serial, owned] {
        RV_Wnd* wnd = RV_Wnd::FromSerial(serial);
        if (!wnd)
            return;  // the window went before the message could be delivered
        RVi_WindowEvent event(RVi_WindowEvent::kPostedMessage);
        event.message = owned.get();
        RVi_WindowEventHandler(wnd, &event);
    });
}
