/*
 * Plays the platform in memory, with no display: event loop, timers, windows, dialogs, alerts and
 * clipboard are all driven by calls. Work enters through Post and AddTimer, from any thread, and
 * is run by RunEventLoop, RunPending or AdvanceClock, which release fMutex around each task or
 * tick so that it may call back in. fMutex guards the task queue, the timers, the quit flags and
 * the clock; windows, dialog answers and the clipboard are used without it. Dialogs and alerts
 * record the request and take the next answer queued beforehand. Simulated input becomes an
 * RVi_WindowEvent that is handled before the call returns.
 */
#include "rv_platform/rv_backend_headless.h"

#include "rv_base/rv_thread.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_wnd.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

// Rectangles are inclusive, so the default is a single screen of 1280 x 1024. fStartMicros makes
// the real clock count from about 0.
RVi_HeadlessBackend::RVi_HeadlessBackend()
    : fLastTimerId(0),
      fManualClock(false),
      fManualNow(0),
      fStartMicros(RVi_Microseconds()),
      fScreens{RV_Rect(0, 0, 1279, 1023)},
      fFocusWindow(nullptr),
      fClipboardAvailable(true),
      fClipboardHasText(false)
{}

RVi_HeadlessBackend::~RVi_HeadlessBackend() = default;

// ---------------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------------

double RVi_HeadlessBackend::NowLocked() const
{
    // The caller must hold fMutex. Code that already holds it calls this and not Now(), which
    // would lock the mutex a second time.
    if (fManualClock)
        return fManualNow;
    return static_cast<double>(RVi_Microseconds() - fStartMicros) * 1e-6;
}

double RVi_HeadlessBackend::Now() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return NowLocked();
}

void RVi_HeadlessBackend::UseManualClock(double start)
{
    std::lock_guard<std::mutex> guard(fMutex);
    // Running timers keep their distance to the next tick across the switch.
    const double shift = start - NowLocked();
    // With the clock at 10 and a timer due at 12, a switch to start 100 gives a shift of 90 and a
    // due time of 102, still 2 seconds away.
    for (auto& entry : fTimers)
        entry.second->due += shift;
    fManualClock = true;
    fManualNow = start;
}

void RVi_HeadlessBackend::AdvanceClock(double seconds)
{
    std::unique_lock<std::mutex> lock(fMutex);
    // Written as a negated comparison so that NaN is refused too. Zero is accepted and runs what
    // is due already.
    if (!fManualClock || !(seconds >= 0) || !std::isfinite(seconds))
        return;
    const double target = fManualNow + seconds;
    // RunOne moves fManualNow to each tick's due time. From 0, an advance of 2.5 with a timer of
    // period 1 ticks at 1 and at 2, and the line below then sets the clock to 2.5. Tasks posted by
    // those ticks run within the same advance.
    while (RunOne(lock, target)) {}
    fManualNow = target;
}

// ---------------------------------------------------------------------------------------------
// Running work
// ---------------------------------------------------------------------------------------------

std::shared_ptr<RVi_HeadlessBackend::Timer> RVi_HeadlessBackend::FirstDue() const
{
    // Needs fMutex held. Returns a shared record, so the caller can keep the timer while the lock
    // is released; null when no timer runs.
    std::shared_ptr<Timer> first;
    for (const auto& entry : fTimers) {  // ids ascending: the first of equal times wins
        if (!first || entry.second->due < first->due)
            first = entry.second;
    }
    return first;
}

// Runs one task or, when none is queued, one tick due at limit or before; false means there was
// nothing to run. The lock is held on entry and again on return, but not during the callback, so
// anything read under it earlier may have changed.
bool RVi_HeadlessBackend::RunOne(std::unique_lock<std::mutex>& lock, double limit)
{
    if (!fTasks.empty()) {
        RVi_Task task = std::move(fTasks.front());
        // Taken off the queue before it runs, so that a nested loop started by the task goes on
        // with the next one.
        fTasks.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // what the task holds is released outside the lock
        lock.lock();
        return true;
    }
    std::shared_ptr<Timer> timer = FirstDue();
    if (!timer || timer->due > limit)
        return false;
    if (fManualClock && timer->due > fManualNow)
        fManualNow = timer->due;  // the tick runs at its own time
    const double now = NowLocked();
    // The next due time is set before the tick runs, so a nested loop inside the tick does not see
    // the timer as still due. With period 1, due 5 and a real clock at 8.3, the sum 6 is already
    // past and the timer is next due at 9.3.
    timer->due += timer->period;
    if (timer->due <= now)
        timer->due = now + timer->period;  // a real clock that fell behind skips the missed ticks
    lock.unlock();
    timer->tick();  // the shared record outlives a RemoveTimer from inside the tick
    // If the tick removed its own timer, this is the last reference. Dropping it before locking
    // lets destructors of captured objects call the backend.
    timer.reset();
    lock.lock();
    return true;
}

void RVi_HeadlessBackend::RunEventLoop()
{
    std::unique_lock<std::mutex> lock(fMutex);
    // Each nested loop has its own flag, found by its index because inner loops push and pop
    // theirs behind it.
    fQuitFlags.push_back(0);
    const size_t level = fQuitFlags.size() - 1;
    while (!fQuitFlags[level]) {
        // The flag is tested again after each piece of work, so a quit takes effect once the
        // current task or tick has returned, and tasks still queued stay for a later run.
        if (RunOne(lock, NowLocked()))
            continue;
        const std::shared_ptr<Timer> next = FirstDue();
        if (next && fManualClock) {
            // The timer is now due exactly at the clock's time, so the next turn runs it without
            // any real waiting.
            fManualNow = next->due;  // idle: jump to the next tick
        } else if (next) {
            const double wait = next->due - NowLocked();
            // Waiting releases the mutex, which lets other threads post. Being woken early is
            // harmless, as the loop looks at tasks and timers afresh.
            fWake.wait_for(lock, std::chrono::duration<double>(wait > 0 ? wait : 0));
        } else {
            // Without timers nothing can become due by itself, so the loop sleeps, on a manual
            // clock too, until Post, AddTimer or QuitEventLoop notifies it.
            fWake.wait(lock);
        }
    }
    fQuitFlags.pop_back();
}

void RVi_HeadlessBackend::QuitEventLoop()
{
    std::lock_guard<std::mutex> guard(fMutex);
    // Marks the innermost loop alone. With no loop running the request is not remembered, so a
    // loop started later is unaffected; two calls from one task still end one loop.
    if (!fQuitFlags.empty())
        fQuitFlags.back() = 1;
    fWake.notify_all();
}

void RVi_HeadlessBackend::Post(RVi_Task task)
{
    // An empty std::function would throw when the loop called it.
    if (!task)
        return;
    std::lock_guard<std::mutex> guard(fMutex);
    fTasks.push_back(std::move(task));
    fWake.notify_all();
}

// Runs the tasks queued at the time of the call, then at most one tick for each timer that is due,
// without waiting. Returns how many callbacks ran.
int RVi_HeadlessBackend::RunPending()
{
    std::unique_lock<std::mutex> lock(fMutex);
    int ran = 0;
    // Tasks posted by these tasks wait for the next call.
    for (size_t n = fTasks.size(); n > 0 && !fTasks.empty(); --n) {
        // The queue is not empty here, so RunOne takes a task; the limit of minus infinity states
        // that no tick may run in its place. The loop tests for an empty queue each time because a
        // task may have run a nested loop that used up the rest.
        RunOne(lock, -INFINITY);
        ++ran;
    }
    // Ids are gathered first because ticks run unlocked and may add or remove timers, which could
    // invalidate an iterator into fTimers.
    std::vector<unsigned> due;
    const double now = NowLocked();
    for (const auto& entry : fTimers) {
        if (entry.second->due <= now)
            due.push_back(entry.first);
    }
    for (unsigned id : due) {
        auto found = fTimers.find(id);
        if (found == fTimers.end())
            continue;  // removed by an earlier tick
        std::shared_ptr<Timer> timer = found->second;
        // A timer of period 3 that was due at 3 ticks once when this runs at 10; as 6 is past as
        // well, it is next due at 13.
        timer->due += timer->period;
        if (timer->due <= now)
            timer->due = now + timer->period;
        lock.unlock();
        timer->tick();
        timer.reset();
        lock.lock();
        ++ran;
    }
    return ran;
}

int RVi_HeadlessBackend::PendingTasks() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    // A task being run has left the queue already and is not counted.
    return static_cast<int>(fTasks.size());
}

int RVi_HeadlessBackend::RunningTimers() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    // A timer stays in the map during its tick, so it counts there unless the tick removes it.
    return static_cast<int>(fTimers.size());
}

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

unsigned RVi_HeadlessBackend::AddTimer(double seconds, RVi_Task tick)
{
    // The negated test refuses zero, negative values and NaN alike. An infinite period would never
    // come due.
    if (!(seconds > 0) || !std::isfinite(seconds) || !tick)
        return 0;
    std::lock_guard<std::mutex> guard(fMutex);
    unsigned id = fLastTimerId;
    // Skips 0, which reports failure, and ids still running once the counter wraps. After the
    // largest unsigned value the counter gives 0, then 1, and 2 if timer 1 is still running.
    do {
        ++id;
    } while (id == 0 || fTimers.count(id));
    fLastTimerId = id;
    auto timer = std::make_shared<Timer>();
    timer->id = id;
    timer->period = seconds;
    timer->due = NowLocked() + seconds;
    timer->tick = std::move(tick);
    fTimers.emplace(id, std::move(timer));
    fWake.notify_all();  // a waiting loop may have to wake earlier
    return id;
}

void RVi_HeadlessBackend::RemoveTimer(unsigned id)
{
    // Destroying the record destroys what its tick captured. A destructor there that calls the
    // backend would block on fMutex if it were still held.
    std::shared_ptr<Timer> removed;  // destroyed after the lock is released
    {
        std::lock_guard<std::mutex> guard(fMutex);
        auto found = fTimers.find(id);
        if (found == fTimers.end())
            return;
        removed = std::move(found->second);
        fTimers.erase(found);
    }
}

// ---------------------------------------------------------------------------------------------
// Dialogs, alerts and the desktop
// ---------------------------------------------------------------------------------------------

void RVi_HeadlessBackend::AnswerDialog(const char* path)
{
    // Answers form one queue shared by all three file dialogs, used in the order given, whatever
    // kind of dialog asks.
    fAnswers.emplace_back(true, RV_Path(path));
}

void RVi_HeadlessBackend::CancelDialog()
{
    fAnswers.emplace_back(false, RV_Path());
}

void RVi_HeadlessBackend::AnswerAlert(int button)
{
    fAlertAnswers.push_back(button);
}

bool RVi_HeadlessBackend::NextAnswer(RV_Path* path)
{
    // With no answer queued the dialog counts as cancelled. The path is written only when the
    // result is true.
    if (fAnswers.empty())
        return false;
    std::pair<bool, RV_Path> answer = std::move(fAnswers.front());
    fAnswers.pop_front();
    if (answer.first)
        *path = answer.second;
    return answer.first;
}

bool RVi_HeadlessBackend::ChooseFolder(RV_Wnd*, const char* prompt, const char* start, RV_Path* folder)
{
    fDialogs.push_back({DialogRequest::kFolder, prompt, RV_String(), RV_String(), start});
    return NextAnswer(folder);
}

bool RVi_HeadlessBackend::ChooseOpenFile(RV_Wnd*, const char* prompt, const char* folder,
                                         const char* patterns, RV_Path* file, const char*)
{
    fDialogs.push_back({DialogRequest::kOpenFile, prompt, patterns, RV_String(), folder});
    RV_Path chosen;
    // An answer the filter does not show is used up and reported as a cancel, leaving file
    // untouched.
    if (!NextAnswer(&chosen) || !RVi_FileFilterShows(chosen, patterns, false))
        return false;
    *file = chosen;
    return true;
}

bool RVi_HeadlessBackend::ChooseSaveFile(RV_Wnd*, const char* prompt, const char* folder,
                                         const char* defaultName, RV_Path* file, const char*)
{
    fDialogs.push_back({DialogRequest::kSaveFile, prompt, RV_String(), defaultName, folder});
    return NextAnswer(file);
}

int RVi_HeadlessBackend::Alert(RV_Wnd* owner, unsigned kind, const char* line1, const char* line2,
                               const char* line3, const char* button1, const char* button2,
                               const char* button3)
{
    AlertRequest request{owner, kind, {line1, line2, line3}, {button1, button2, button3}};
    fAlerts.push_back(std::move(request));
    // Without a queued answer the alert ends at once with index 0, so it never blocks.
    if (fAlertAnswers.empty())
        return 0;
    const int button = fAlertAnswers.front();
    fAlertAnswers.pop_front();
    return button;
}

void RVi_HeadlessBackend::LaunchFile(const char* path)
{
    // Only records the path; nothing is opened.
    fLaunched.Add(path);
}

RV_Path RVi_HeadlessBackend::ExecutablePath()
{
    return fExecutable.IsEmpty() ? RVi_Backend::ExecutablePath() : fExecutable;
}

// ---------------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------------

RVi_HeadlessWindow::RVi_HeadlessWindow(RVi_HeadlessBackend* backend, RV_Wnd* wnd,
                                       const RVi_WindowParams& params)
    : RVi_PlatformWindow(wnd),
      fBackend(backend),
      fParams(params),
      fContent(params.content),
      fVisible(false),
      fActive(true),
      fTitle(params.title),
      fAlpha(1),
      fCursor(nullptr),
      fMouse(0, 0),
      fModalDepth(0),
      fPresents(0)
{
    // fTitle was set from the caller's text above, so the kept parameters drop the pointer, which
    // may not outlive the call.
    fParams.title = nullptr;
    ResizeSurface(fContent.Width(), fContent.Height());
    RV_Rect ignored;
    // Takes and discards the damage recorded so far, so that a new window starts with none
    // pending.
    auto lock = LockSurface();
    TakeDamage(&ignored);
}

RVi_HeadlessWindow::~RVi_HeadlessWindow()
{
    // The field holds a plain pointer to this window and may be destroyed after it.
    if (fTextField)
        fTextField->Forget();
    // Clears the backend's focus pointer if it names this window, which would dangle otherwise.
    fBackend->ForgetWindow(this);
}

std::unique_ptr<RVi_NativeTextField> RVi_HeadlessWindow::CreateTextField(const RVi_TextFieldParams& params)
{
    if (!fTextFieldsAvailable)
        return nullptr;
    return std::make_unique<RVi_HeadlessTextField>(this, params);
}

std::unique_ptr<RVi_NativeWebView> RVi_HeadlessWindow::CreateWebView(const RV_Rect& frame)
{
    if (!fBackend->HasWebEngine())
        return nullptr;
    // The window and the view share the record, so it can still be read through the window after
    // the view is gone.
    fWebViews.push_back(std::make_shared<RVi_HeadlessWebViewRecord>());
    return std::make_unique<RVi_HeadlessWebView>(fWebViews.back(), frame);
}

RVi_HeadlessWebView::RVi_HeadlessWebView(std::shared_ptr<RVi_HeadlessWebViewRecord> record,
                                         const RV_Rect& frame)
    : fRecord(std::move(record))
{
    fRecord->frame = frame;
}

RVi_HeadlessTextField::RVi_HeadlessTextField(RVi_HeadlessWindow* window, const RVi_TextFieldParams& params)
    : fWindow(window),
      fParams(params),
      fFrame(params.frame),
      fText(params.text ? params.text : ""),
      fReadable(true)
{
    fParams.text = nullptr;
    if (fWindow) {
        // A window has one current field. An earlier one is detached before the new one takes its
        // place.
        if (RVi_HeadlessTextField* old = fWindow->TextField())
            old->Forget();
        fWindow->SetTextField(this);
    }
}

RVi_HeadlessTextField::~RVi_HeadlessTextField()
{
    // A field that was replaced must not clear the window's pointer to its successor.
    if (fWindow && fWindow->TextField() == this)
        fWindow->SetTextField(nullptr);
}

bool RVi_HeadlessTextField::GetText(RV_String* utf8)
{
    if (!fReadable || !utf8)
        return false;
    *utf8 = fText;
    return true;
}

void RVi_HeadlessTextField::Type(const char* utf8)
{
    // Appends to the end of the text, with null taken as empty. A single-line field drops line
    // breaks, so "ab\ncd" adds "abcd"; bytes of multi-byte UTF-8 characters never equal CR or LF
    // and pass unchanged.
    for (const char* c = utf8 ? utf8 : ""; *c; ++c) {
        if (!fParams.multiLine && (*c == '\r' || *c == '\n'))
            continue;
        fText += *c;
    }
}

void RVi_HeadlessWindow::Show()
{
    fVisible = true;
    Focus();
}

void RVi_HeadlessWindow::Focus()
{
    fBackend->SetFocusWindow(this);
}

bool RVi_HeadlessWindow::HasFocus() const
{
    // Focus can be given to a hidden window, but it counts only once the window is visible.
    return fVisible && fBackend->FocusWindow() == this;
}

void RVi_HeadlessWindow::Resize(int width, int height)
{
    // Edges are inclusive: left 10 and width 100 give right 109.
    fContent.right = fContent.left + width - 1;
    fContent.bottom = fContent.top + height - 1;
    // The surface gets its new size before the event goes out, so the handler finds bounds and
    // surface in agreement.
    ResizeSurface(width, height);
    if (RV_Wnd* wnd = Wnd()) {
        RVi_WindowEvent event(RVi_WindowEvent::kBoundsChanged);
        RVi_WindowEventHandler(wnd, &event);
    }
}

uint32_t RVi_HeadlessWindow::Pixel(int x, int y)
{
    auto lock = LockSurface();
    const RV_BaseImage& surface = Surface();
    // Points outside give 0, which cannot be told from a pixel whose four bytes are zero.
    if (!surface.IsValid() || x < 0 || y < 0 || x >= surface.Width() || y >= surface.Height())
        return 0;
    uint32_t word;
    // Copies the bytes as they lie in memory, so the word's numeric value depends on the machine's
    // byte order.
    memcpy(&word, surface.PixelPtr(x, y), 4);
    return word;
}

RVi_PlatformWindow* RVi_HeadlessBackend::CreateWindow(RV_Wnd* wnd, const RVi_WindowParams& params)
{
    return new RVi_HeadlessWindow(this, wnd, params);
}

RVi_HeadlessWindow* RVi_HeadlessBackend::WindowOf(RV_Wnd* wnd)
{
    // Gives null also when the platform window belongs to another kind of backend.
    return wnd ? dynamic_cast<RVi_HeadlessWindow*>(wnd->PlatformWindow()) : nullptr;
}

void RVi_HeadlessBackend::ForgetWindow(RVi_HeadlessWindow* window)
{
    if (fFocusWindow == window)
        fFocusWindow = nullptr;
}

void RVi_HeadlessBackend::SetScreens(const std::vector<RV_Rect>& screens)
{
    // An empty list is ignored, which keeps at least one screen for callers that use the first as
    // the main one.
    if (!screens.empty())
        fScreens = screens;
}

int RVi_HeadlessBackend::SendEvent(RV_Wnd* wnd, RVi_WindowEvent* event)
{
    return RVi_WindowEventHandler(wnd, event);
}

namespace {

// Pointer events move the headless window's mouse first, so that the handler reads the new position.
RVi_WindowEvent PointerEvent(RV_Wnd* wnd, RVi_WindowEvent::Kind kind, RV_Point where, unsigned modifiers)
{
    if (RVi_HeadlessWindow* window = RVi_HeadlessBackend::WindowOf(wnd))
        window->SetMousePosition(where);
    RVi_WindowEvent event(kind);
    event.hasWhere = true;
    event.where = where;
    event.modifiers = modifiers;
    return event;
}

RVi_WindowEvent KeyEvent(RVi_WindowEvent::Kind kind, unsigned character, unsigned modifiers,
                         unsigned functionKeys)
{
    RVi_WindowEvent event(kind);
    event.hasCharacter = true;
    event.character = character;
    event.modifiers = modifiers;
    event.functionKeys = functionKeys;
    return event;
}

}  // namespace

int RVi_HeadlessBackend::MouseDown(RV_Wnd* wnd, RV_Point where, unsigned button, unsigned modifiers)
{
    RVi_WindowEvent event = PointerEvent(wnd, RVi_WindowEvent::kMouseDown, where, modifiers);
    event.button = button;
    return SendEvent(wnd, &event);
}

int RVi_HeadlessBackend::MouseUp(RV_Wnd* wnd, RV_Point where, unsigned button, unsigned modifiers)
{
    RVi_WindowEvent event = PointerEvent(wnd, RVi_WindowEvent::kMouseUp, where, modifiers);
    event.button = button;
    return SendEvent(wnd, &event);
}

int RVi_HeadlessBackend::MouseMove(RV_Wnd* wnd, RV_Point where, unsigned modifiers)
{
    RVi_WindowEvent event = PointerEvent(wnd, RVi_WindowEvent::kMouseMoved, where, modifiers);
    // The kind is chosen after PointerEvent has moved the mouse, and changes only the event, not
    // the position.
    if (wnd && wnd->IsMouseDragging(0))
        event.kind = RVi_WindowEvent::kMouseDragged;
    return SendEvent(wnd, &event);
}

// The wheel leaves the mouse position alone.
int RVi_HeadlessBackend::MouseWheel(RV_Wnd* wnd, RV_Point where, int delta, int axis, unsigned modifiers)
{
    RVi_WindowEvent event(RVi_WindowEvent::kMouseWheel);
    event.hasWhere = true;
    event.where = where;
    event.wheelDelta = delta;
    event.wheelAxis = axis;
    event.modifiers = modifiers;
    return SendEvent(wnd, &event);
}

int RVi_HeadlessBackend::KeyDown(RV_Wnd* wnd, unsigned character, unsigned modifiers, unsigned functionKeys)
{
    RVi_WindowEvent event = KeyEvent(RVi_WindowEvent::kKeyDown, character, modifiers, functionKeys);
    return SendEvent(wnd, &event);
}

int RVi_HeadlessBackend::KeyUp(RV_Wnd* wnd, unsigned character, unsigned modifiers, unsigned functionKeys)
{
    RVi_WindowEvent event = KeyEvent(RVi_WindowEvent::kKeyUp, character, modifiers, functionKeys);
    return SendEvent(wnd, &event);
}

int RVi_HeadlessBackend::CloseBox(RV_Wnd* wnd)
{
    RVi_WindowEvent event(RVi_WindowEvent::kClose);
    return SendEvent(wnd, &event);
}

int RVi_HeadlessBackend::Command(RV_Wnd* wnd, unsigned command)
{
    RVi_WindowEvent event(RVi_WindowEvent::kCommand);
    event.hasCommand = true;
    event.command = command;
    return SendEvent(wnd, &event);
}

void RVi_HeadlessBackend::DropFiles(RV_Wnd* wnd, const std::vector<RV_String>& paths)
{
    // These pointers borrow the text of paths, so they are valid for the handler's call and must
    // not be kept beyond it.
    std::vector<const char*> texts;
    texts.reserve(paths.size());
    for (const RV_String& path : paths)
        texts.push_back(path);
    RVi_DragReceiveHandler(wnd, texts.data(), static_cast<int>(texts.size()));
}

// ---------------------------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------------------------

bool RVi_HeadlessBackend::SetClipboardText(const std::u16string& text)
{
    if (!fClipboardAvailable)
        return false;
    // The clipboard holds either text or an image, so setting one discards the other.
    fClipboardImage.Free();
    fClipboardText = text;
    fClipboardHasText = true;
    return true;
}

void RVi_HeadlessBackend::SetClipboardUnits(const std::u16string& units)
{
    // Works without regard to fClipboardAvailable, so content can be put in place even while
    // SetClipboardText would fail.
    fClipboardImage.Free();
    fClipboardText = units;
    fClipboardHasText = true;
}

bool RVi_HeadlessBackend::SetClipboardImage(const RV_image* image)
{
    // Other depths are refused because the copy below assumes 4 bytes a pixel.
    if (!fClipboardAvailable || !image || !image->pixels || image->depth != 32)
        return false;
    // The old text goes before the image is allocated, so a failure in Initialize leaves the
    // clipboard without text.
    fClipboardHasText = false;
    fClipboardText.clear();
    if (fClipboardImage.Initialize(image->width, image->height, 32) != 0)
        return false;
    // Copied row by row because the two images may pad their rows differently: at width 3 and
    // rowBytes 16, 12 bytes are copied and 4 skipped. The ptrdiff_t cast keeps the row offset from
    // overflowing int in large images.
    for (int y = 0; y < image->height; ++y)
        memcpy(fClipboardImage.RowPtr(y), image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes,
               static_cast<size_t>(image->width) * 4);
    return true;
}

bool RVi_HeadlessBackend::GetClipboardText(std::u16string* text)
{
    // The flag, not the length, tells whether there is text, so an empty text that was set still
    // returns true.
    if (!fClipboardAvailable || !fClipboardHasText)
        return false;
    *text = fClipboardText;
    return true;
}
