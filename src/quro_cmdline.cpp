// The command-line render: "velmora -r [options] document.vlmr" writes the document's frames without
// any window. Parsing fills a request; the render then loads the document and ticks a render
// manager until the range is done.
//
// ReadCommandLine ...... "--help", "-h" (PrintUsage) and "--version" anywhere (failing when they
//                        cannot be written), a window's start with an option, "-" or two
//                        documents refused; asked by main first
//
// CmdLineRender
//   ParseRequest ......... options and the one input path (refusals print their reason: a
//                          missing value, a frame that is no number or past the bound, a yes/no
//                          that is neither; an unknown format word keeps the format and warns)
//   OutputPath ........... "-o" as given (a movie's with its extension added to an image's name,
//                          frames' with another format's extension replaced), else the input
//                          with the format's extension
//   InputRefused ......... the input is a regular file, or why not (before the output's checks)
//   OutputRefused ........ the output is no folder and its folder takes new files (FolderRefusal),
//                          or why not
//   BrushHold ............ brushes loaded, released on every way out
//   ReadDocument (a regular file only: a FIFO or a folder is never opened), ApplyRequest
//                          (switches, format, range), MakeTarget (half size)
//   render manager ....... threaded (single-threaded for SWF, one processor or 3D figure
//                          scenes); RunManager ticks until false, "-v" prints each new frame
//   movie output ......... the FFmpeg libraries loaded on a thread of their own while the document
//                          is read; RV_MovieWriter opened in the background on the target image's
//                          size while the workers start; at the end the range's soundtrack
//                          (MixSoundtrack) joins it as it closes, or its refusal is said
//   SWF output ........... PrepForSWF (at most 1024 pixels a side), the export window's movie
//                          (rate, size, frame count, background) and sound (the first MP3 audio
//                          layer that starts at frame 1); saved at zlib level 9 at the end
//   the manager's error .. an output it could not write (the render stops there and fails with
//                          why) or why it stopped; then the movie's own (its trailer, its rename)
#include "src/quro.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/quro_outputformat.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/qurothreadedrendermgr.h"
#include "lib_quro/swf/swf.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_interrupt.h"
#include "rv_base/rv_stopwatch.h"
#include "rv_base/rv_thread.h"
#include "rv_base/rv_writeerror.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviewriter.h"
#include "rv_platform/rv_platformimage.h"
#include "src/animwnd.h"
#include "src/scripting/scriptmanager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Has the brushes loaded when the render first draws one, and releases them on every way out.
class BrushHold {
public:
    explicit BrushHold(Quro* app) : fApp(app) { Quro::ArmBrushes(); }
    ~BrushHold() { fApp->ReleaseBrushes(); }
    BrushHold(const BrushHold&) = delete;
    BrushHold& operator=(const BrushHold&) = delete;

private:
    Quro* fApp;  // borrows
};

// Loads the movie libraries on a thread of its own while the document is read (they take longer
// than most documents); joined on every way out, so that none is loading as the process ends.
class MovieLibraryLoad {
public:
    explicit MovieLibraryLoad(bool movie)
    {
        if (!movie)
            return;
        try {
            fThread = std::thread([] { RV_QuickTimeAvailable(); });
        } catch (const std::system_error&) {
            // No thread: the movie's open loads them.
        }
    }
    ~MovieLibraryLoad()
    {
        if (fThread.joinable())
            fThread.join();
    }
    MovieLibraryLoad(const MovieLibraryLoad&) = delete;
    MovieLibraryLoad& operator=(const MovieLibraryLoad&) = delete;

private:
    std::thread fThread;
};

// "jpeg, png, bmp, tga, psd, qt or swf"
RV_String FormatWordList()
{
    RV_String list;
    for (int i = 0; i < QuroOutputFormat::kWordCount; i++) {
        if (i > 0)
            list += i + 1 < QuroOutputFormat::kWordCount ? ", " : " or ";
        list += QuroOutputFormat::kWords[i];
    }
    return list;
}

// What the arguments after "-r" ask for.
struct Request {
    RV_Path input;
    RV_Path output;  // "-o", empty when not given
    // "-f", else the default once the arguments are read: asking whether movies can be written
    // loads the FFmpeg libraries, which a render to images never needs.
    QuroOutputFormat format = QuroOutputFormat::QuickTime();
    bool formatGiven = false;
    bool verbose = false;
    RV_String unknownFormat;  // the last "-f" word naming no format, lower case
    bool startGiven = false;
    bool endGiven = false;
    int start = 0;
    int end = 0;
    bool antialias = true;
    bool shapeEffects = true;
    bool layerEffects = true;
    bool halfSize = false;
    bool halfFrameRate = false;
    bool fewParticles = false;
    bool extraSmooth = true;
    bool ntscSafe = false;
    bool noPremultiply = false;
    bool variableWidths = false;
};

// A command-line mistake (an unknown option, a value that cannot be, a range that ends before it
// starts) exits with 2, as shell tools do; a render that could not be done with 1.
constexpr int kUsageStatus = 2;

// "-" as the document: only a regular file is read (its first line names its kind before it is
// read whole), so standard input is never taken for one.
constexpr const char* kNoStandardInput =
    "- would read the document from standard input, which is not read: name the document's file "
    "(./- for a file named -)";

// "velmora: " and the message on standard error; a status other than 0 becomes the exit status.
void Say(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Say(int status, const char* format, ...)
{
    fputs("velmora: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
    if (status != 0)
        Quro::gExitStatus = status;
}

void Refuse(const char* text)
{
    Say(1, "%s", text);
}

// A refusal that names a path and, in brackets, why.
void RefusePath(const char* message, const char* path, const RV_String& reason)
{
    Say(1, "%s: %s (%s)", message, path, static_cast<const char*>(reason));
}

// The value after an option; false after saying that there is none.
bool TakeValue(Quro* app, const RV_String& option, RV_String* value)
{
    *value = app->NextArgument();
    if (!value->IsEmpty())
        return true;
    Say(kUsageStatus, "No value given after %s.", static_cast<const char*>(option));
    return false;
}

// "yes" or "no" in any case; false after saying what else was given.
bool ReadYesNo(const RV_String& option, const RV_String& value, bool* yes)
{
    RV_String lower = value;
    lower.ToLower();
    if (lower == "yes" || lower == "no") {
        *yes = lower == "yes";
        return true;
    }
    Say(kUsageStatus, "%s takes yes or no, not \"%s\".", static_cast<const char*>(option),
        static_cast<const char*>(value));
    return false;
}

// The whole text a decimal frame within the document bound; false after saying what was given.
bool ReadFrame(const RV_String& option, const RV_String& text, int* frame)
{
    const char* digits = text;
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(digits, &end, 10);
    const bool number = end != digits && *end == '\0' && errno == 0;
    if (number && QuroDoc::FrameInBounds(value)) {
        *frame = static_cast<int>(value);
        return true;
    }
    Say(kUsageStatus, "%s takes a frame number from -%d to %d, not \"%s\".", static_cast<const char*>(option),
        QuroDoc::kMaxFrame, QuroDoc::kMaxFrame, digits);
    return false;
}

// The path after "-o"; false after a refusal.
bool TakeOutput(Quro* app, Request* request)
{
    request->output = app->NextArgument();
    if (request->output.IsEmpty()) {
        Say(kUsageStatus, "No output path given after -o.");
        return false;
    }
    // No format here can be written to a pipe: frames are files of their own, and a movie
    // goes back to its start to write its index.
    if (request->output == "-") {
        Say(kUsageStatus, "-o - would write to standard output, which takes no frames or movie: name a file");
        return false;
    }
    return true;
}

// The format word after "-f"; false after a refusal. A word that names no format is no refusal.
bool TakeFormat(Quro* app, const RV_String& option, Request* request)
{
    RV_String word;
    if (!TakeValue(app, option, &word))
        return false;
    word.ToLower();
    QuroOutputFormat format = QuroOutputFormat::QuickTime();
    if (!QuroOutputFormat::FromWord(word, &format)) {
        // Not a refusal: the format stays as it is; the warning follows the parse.
        request->unknownFormat = word;
        return true;
    }
    // Whether movies can be written is asked as the movie opens: asking loads FFmpeg.
    request->format = format;
    request->formatGiven = true;
    return true;
}

// Takes one option and its value into the request; false after a refusal (its message printed).
bool TakeOption(Quro* app, const RV_String& argument, Request* request)
{
    struct Flag {
        const char* option;
        bool Request::*field;
    };
    static const Flag kFlags[] = {
        {"-aa", &Request::antialias},
        {"-shapefx", &Request::shapeEffects},
        {"-layerfx", &Request::layerEffects},
        {"-halfsize", &Request::halfSize},
        {"-halffps", &Request::halfFrameRate},
        {"-fewparticles", &Request::fewParticles},
        {"-extrasmooth", &Request::extraSmooth},
        {"-ntscsafe", &Request::ntscSafe},
        {"-variablewidths", &Request::variableWidths},
    };

    RV_String option = argument;
    option.ToLower();
    const Flag* flag = nullptr;
    for (const Flag& f : kFlags) {
        if (option == f.option)
            flag = &f;
    }
    RV_String value;
    if (flag) {
        if (!TakeValue(app, option, &value) || !ReadYesNo(option, value, &(request->*(flag->field))))
            return false;
    } else if (option == "-premultiply") {
        bool premultiply = true;
        if (!TakeValue(app, option, &value) || !ReadYesNo(option, value, &premultiply))
            return false;
        request->noPremultiply = !premultiply;
    } else if (option == "-v") {
        request->verbose = true;
    } else if (option == "-r") {
        // A repeated "-r" changes nothing.
    } else if (option == "-start") {
        if (!TakeValue(app, option, &value) || !ReadFrame(option, value, &request->start))
            return false;
        request->startGiven = true;
    } else if (option == "-end") {
        if (!TakeValue(app, option, &value) || !ReadFrame(option, value, &request->end))
            return false;
        request->endGiven = true;
    } else if (option == "-o") {
        if (!TakeOutput(app, request))
            return false;
    } else if (option == "-f") {
        if (!TakeFormat(app, option, request))
            return false;
    } else {
        Say(kUsageStatus, "unknown option %s (velmora --help lists the options)",
            static_cast<const char*>(argument));
        return false;
    }
    return true;
}

// What the request lacks once every argument is taken; false after a refusal.
bool EndRequest(Request* request)
{
    if (request->input.IsEmpty()) {
        Say(kUsageStatus, "No input file specified.");
        return false;
    }
    if (!request->formatGiven)
        request->format = QuroOutputFormat::Default();
    if (!request->unknownFormat.IsEmpty())
        Say(0, "warning: unknown output format \"%s\", writing %s (use %s).",
            static_cast<const char*>(request->unknownFormat), request->format.Word(),
            static_cast<const char*>(FormatWordList()));
    return true;
}

// Consumes every argument; false after a refusal (its message printed).
bool ParseRequest(Quro* app, Request* request)
{
    bool optionsEnded = false;  // after "--" every argument is the document
    for (RV_String argument = app->NextArgument(); !argument.IsEmpty(); argument = app->NextArgument()) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-") {
            Say(kUsageStatus, "%s", kNoStandardInput);
            return false;
        }
        if (optionsEnded || argument.GetAt(0) != '-') {
            if (!request->input.IsEmpty()) {
                Say(kUsageStatus, "one document at a time: %s follows %s", static_cast<const char*>(argument),
                    static_cast<const char*>(request->input));
                return false;
            }
            request->input = argument;
            continue;
        }
        if (!TakeOption(app, argument, request))
            return false;
    }
    return EndRequest(request);
}

// "-o" as given, with the format's extension where the name has none (the frame number goes before
// it, so "out" gives out00001.png, not out00001); else the input's name with the format's extension.
RV_Path OutputPath(const Request& request)
{
    if (!request.output.IsEmpty()) {
        // A folder named as the output is refused as it stands (OutputRefused).
        const RV_String named = request.format.WithExtension(request.output);
        if (named != request.output)
            return RV_Path(named);
        const RV_String path = request.format.OutputPath(request.output);
        if (path == static_cast<const char*>(request.output))
            return RV_Path(path);
        if (request.format.IsMovie())
            Say(0, "warning: \"%s\" names an image; the movie is written to \"%s\".",
                static_cast<const char*>(request.output), static_cast<const char*>(path));
        else
            Say(0, "warning: \"%s\" names another kind of file; the %s frames are written as \"%s\".",
                static_cast<const char*>(request.output), request.format.Word(),
                static_cast<const char*>(path));
        return RV_Path(path);
    }
    // Beside the document, named after it whatever its extension (or none).
    const RV_String input(request.input);
    return RV_Path((QuroOutputFormat::HasExtension(input) ? input.LeftToLast('.') : input) + "." +
                   request.format.Extension());
}

// Every format's output refused or failed in the one wording: "Output could not be written: path
// (why)".
void RefuseOutput(const RV_Path& path, const RV_String& why)
{
    RefusePath("Output could not be written", path, why);
}

}  // namespace

void Quro::PrepForSWF(QuroRenderOptions* options, QuroLayer* layer)
{
    if (!options || !options->fDoc)
        return;
    QuroDoc* doc = options->fDoc;
    if (layer) {
        if (layer->LayerType() == QuroLayer::LT_PARTICLE && !options->fFewParticles) {
            auto* particles = static_cast<ParticleLayer*>(layer);
            int count = 0;
            int preview = 0;
            particles->GetNumParticles(&count, &preview);
            particles->SetNumParticles(count, count);
            particles->SetCurFrame(0);
        }
        if (layer->IsGroupType()) {
            auto* group = static_cast<GroupLayer*>(layer);
            for (int i = 0; i < group->CountLayers(); i++)
                PrepForSWF(options, group->Layer(i));
        }
        return;
    }
    int width = 0;
    int height = 0;
    doc->GetShape(&width, &height);
    if (width > 1024 || height > 1024) {
        const int longer = std::max(width, height);
        const double scaled = static_cast<double>(std::min(width, height)) * 1024.0 / longer;
        const int shorter = static_cast<int>(std::floor(scaled + 0.5));
        if (width >= height) {
            width = 1024;
            height = shorter;
        } else {
            width = shorter;
            height = 1024;
        }
        doc->SetShape(width, height);
        if (options->fTarget && options->fTarget->Initialize(width, height, 32) == 0)
            RV_ImageOps::Clear(options->fTarget->Image(), doc->BackCol());
    }
    for (int i = 0; i < doc->CountLayers(); i++)
        PrepForSWF(options, doc->Layer(i));
}

namespace {

// Whether a path, followed through its links, lies in /dev.
bool InDeviceFolder(const char* path)
{
    char real[PATH_MAX];
    if (!realpath(path, real))
        return false;
    return strncmp(real, "/dev", 4) == 0 && (real[4] == '\0' || real[4] == '/');
}

// Why the output would land on a device, empty when it would not: /dev holds devices (as root,
// frames there would become regular files beside them), and a movie or SWF named after a device,
// a FIFO or a socket (or a link to one) would be written into it.
RV_String DeviceRefusal(const Request& request, const RV_Path& output)
{
    const RV_String path(output);
    const int slash = path.ReverseFind('/');
    const RV_String folder = slash < 0 ? RV_String(".") : slash == 0 ? RV_String("/") : path.Left(slash);
    if (InDeviceFolder(folder))
        return RV_String("/dev holds devices, not files: name a file in another folder");
    // Frames go to numbered names beside the output's: only one file takes the output's own name.
    if (!request.format.IsMovie() && !request.format.IsSwf())
        return RV_String();
    struct stat info;
    if (stat(output, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return RV_String("a device, FIFO or socket, not a file");
    if (InDeviceFolder(output))
        return RV_String("a link into /dev, not a file");
    return RV_String();
}

// Whether the output's folder refuses new files, said as the output's kind says it. A movie writer
// says itself when it cannot create its file.
bool OutputRefused(const Request& request, const RV_Path& output)
{
    const RV_String device = DeviceRefusal(request, output);
    if (!device.IsEmpty()) {
        RefuseOutput(output, device);
        return true;
    }
    // A folder named as the output would get numbered files beside it, or a movie renamed over it.
    struct stat info;
    if (stat(output, &info) == 0 && S_ISDIR(info.st_mode)) {
        RefuseOutput(output, strerror(EISDIR));
        return true;
    }
    const RV_String refusal = request.format.IsMovie() ? RV_String() : QuroRenderMgr::FolderRefusal(output);
    if (refusal.IsEmpty())
        return false;
    RefuseOutput(output, refusal);
    return true;
}

// The frame image at the document's size (half of it with "-halfsize", the document shrunk too),
// cleared to the background; false after saying why there is none.
bool MakeTarget(const Request& request, QuroDoc* doc, RV_PlatformImage* target)
{
    int width = 0;
    int height = 0;
    doc->GetShape(&width, &height);
    if (request.halfSize) {
        width /= 2;
        height /= 2;
        doc->SetShape(width, height);
    }
    if (width < 1 || height < 1) {
        Say(1, "Error loading document: the frame size %d x %d cannot be rendered", width, height);
        return false;
    }
    // A frame of any size the document may have is refused only for want of memory: the document
    // is not at fault.
    if (target->Initialize(width, height, 32) != 0) {
        Say(1, "Render failed: out of memory for a frame of %d x %d", width, height);
        return false;
    }
    RV_ImageOps::Clear(target->Image(), doc->BackCol());
    return true;
}

// Whether the regular file's first line is the document header, whatever its name.
bool BeginsAsDocument(const char* path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path, "rb"), fclose);
    if (!file)
        return false;
    const size_t length = strlen(gProjMimeType);
    char line[64] = {};
    if (length + 1 > sizeof(line))
        return false;
    const size_t got = fread(line, 1, length + 1, file.get());
    return got == length + 1 && memcmp(line, gProjMimeType, length) == 0 &&
           (line[length] == '\n' || line[length] == '\r');
}

// Whether the request's input is no regular file, after saying so.
bool InputRefused(const Request& request)
{
    // Opening a FIFO would wait for a writer for ever; a folder reads as nothing.
    struct stat info;
    if (stat(request.input, &info) != 0) {
        RefusePath("File could not be opened", request.input, strerror(errno));
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        RefusePath("File could not be opened", request.input,
                   S_ISDIR(info.st_mode) ? strerror(EISDIR) : "not a regular file");
        return true;
    }
    return false;
}

// The document at the request's input, made ready for rendering (baked physics, its path); null
// after saying why it cannot be read.
std::unique_ptr<QuroDoc> ReadDocument(const Request& request)
{
    if (InputRefused(request))
        return nullptr;
    if (request.input.Type() != gProjMimeType && !BeginsAsDocument(request.input)) {
        Say(1, "%s is not a Velmora document (its first line is not \"%s\")",
            static_cast<const char*>(request.input), gProjMimeType);
        return nullptr;
    }
    RV_FileStream stream;
    if (stream.Open(request.input, true) != 0) {
        RefusePath("File could not be opened", request.input, strerror(errno));
        return nullptr;
    }
    std::unique_ptr<QuroDoc> doc(new QuroDoc(&stream));
    if (doc->IsCorrupt()) {
        Say(1, "Error loading document: %s", stream.ErrorMessage());
        return nullptr;
    }
    stream.Close();
    // A cut-short save left the document and the files it names from two different saves.
    if (!doc->UnfinishedSave().IsEmpty()) {
        Say(1, "Error loading document: %s", static_cast<const char*>(doc->UnfinishedSave()));
        return nullptr;
    }
    // What the document names but the render goes without (a missing scene file) is said, and the
    // render goes on.
    for (const RV_String& notice : stream.Notices())
        Say(0, "warning: %s", static_cast<const char*>(notice));
    doc->UseBakedPhysics(true, nullptr);
    doc->SetPath(request.input);
    return doc;
}

// The request's switches, format and frame range; false after saying that the range passes the
// frame bound (a document's last key far out, when its range names no end).
bool ApplyRequest(const Request& request, QuroDoc& doc, QuroRenderOptions* options)
{
    QuroRenderMgr::InitRenderOptions(options);
    options->fAntialias = request.antialias;
    options->fShapeEffects = request.shapeEffects;
    options->fLayerEffects = request.layerEffects;
    options->fHalfSize = request.halfSize;
    options->fHalfFrameRate = request.halfFrameRate;
    options->fFewParticles = request.fewParticles;
    options->fExtraSmooth = request.extraSmooth;
    options->fNtscSafe = request.ntscSafe;
    options->fTransparentBackground = request.noPremultiply;
    options->fVariableLineWidths = request.variableWidths;
    options->fOutputFormat = request.format.Index();
    // Without a range on the command line, or with a frame below 0, the document's range holds.
    options->fStartFrame = request.startGiven && request.start >= 0 ? request.start : doc.StartFrame();
    options->fEndFrame = request.endGiven && request.end >= 0 ? request.end : doc.EndFrame();
    if (!QuroDoc::FrameInBounds(options->fStartFrame) || !QuroDoc::FrameInBounds(options->fEndFrame)) {
        Say(1, "Error loading document: the frames %d to %d pass the limit of %d frames either side of 0",
            options->fStartFrame, options->fEndFrame, QuroDoc::kMaxFrame);
        return false;
    }
    // A range that ends before it starts is a mistake on the command line (or a start past the
    // document's end): said, never quietly rendered as some other range.
    if (options->fEndFrame < options->fStartFrame) {
        const bool startOwn = options->fStartFrame == request.start && request.startGiven;
        const bool endOwn = options->fEndFrame == request.end && request.endGiven;
        Say(kUsageStatus,
            "the range starts at frame %d (%s) after it ends at frame %d (%s): no frame to render",
            options->fStartFrame, startOwn ? "-start" : "the document's start", options->fEndFrame,
            endOwn ? "-end" : "the document's end");
        return false;
    }
    return true;
}

// Ticks the manager until the range is done; verbose prints each frame once the manager has
// reached it, with the time per frame and the time left.
void RunManager(QuroRenderMgrBase* manager, const QuroRenderOptions& options, bool verbose)
{
    const int first = options.fStartFrame;
    const int64_t count = int64_t(options.fEndFrame) - first + 1;
    RV_Stopwatch watch;
    watch.Start();
    bool printedAny = false;
    int printedFrame = first;
    int64_t done = 0;
    // The threaded manager's Tick itself waits up to a second for its workers: no further sleep.
    // Progress is read after every call, the last one too (a quick threaded render ends in its
    // first), so a frame shows only once the manager has reached it.
    for (bool more = true; more && RV_Interrupted() == 0;) {
        more = manager->Tick();
        // A worker that has finished stands one step past its last frame: the range's end.
        const int frame = std::min(manager->CurFrame(), options.fEndFrame);
        if (!verbose || frame < first || (printedAny && frame == printedFrame))
            continue;
        if (frame > first)
            done = int64_t(frame) - first;
        printf("Frame %d (%lld/%lld)", frame, static_cast<long long>(done + 1),
               static_cast<long long>(count));
        if (done > 0) {
            const float seconds = watch.ElapsedTime();
            printf("\t%0.2f secs/frame\t%0.2f secs remaining", seconds / done,
                   (count - done) * seconds / done);
        }
        printf("\n");
        fflush(stdout);
        printedFrame = frame;
        printedAny = true;
    }
}

}  // namespace

namespace {

// The files a render writes besides its frames: the movie, or the SWF movie and its sound.
struct RenderOutputs {
    RV_MovieWriter movie;
    std::unique_ptr<SWFMovie_s, void (*)(SWFMovie_s*)> swf{nullptr, destroySWFMovie};
    std::unique_ptr<SWFSoundStream_s, void (*)(SWFSoundStream_s*)> sound{nullptr, destroySWFSoundStream};
    bool toMovie = false;
    bool toSwf = false;
};

// The movie takes the target's size: it opens on a thread of its own (the libraries, the encoder,
// the file) while the workers set up and render their first frames, which wait for it; a movie
// that cannot open ends the render and is said at the end. The SWF movie: one, at most 1024
// pixels a side, with the sound the export window would give it when the range starts the
// document.
void OpenOutputs(const Request& request, QuroDoc* doc, QuroRenderOptions* options, RV_PlatformImage* target,
                 RenderOutputs* outputs)
{
    float rate = 0.0f;
    int frames = 0;
    ExportRateAndFrames(*options, doc->Fps(), &rate, &frames);
    if (outputs->toMovie) {
        outputs->movie.OpenInBackground(options->fOutputPath, rate, target, request.format.WriterIndex());
        options->fMovieWriter = &outputs->movie;
    }
    if (!outputs->toSwf)
        return;
    Quro::PrepForSWF(options, nullptr);
    outputs->swf.reset(NewExportSwfMovie(rate, frames, *target, doc->BackCol()));
    options->fSwfMovie = outputs->swf.get();
    if (options->fStartFrame == doc->StartFrame())
        outputs->sound.reset(AttachExportSwfSound(doc, options->fStartFrame, outputs->swf.get()));
}

// Worker threads unless the output is SWF (one movie takes the frames in order), the machine has
// one processor or the document shows a 3D figure scene (the figure engine renders on one thread).
std::unique_ptr<QuroRenderMgrBase> MakeManager(bool toSwf, QuroDoc* doc)
{
    if (!toSwf && RV_ProcessorCount() >= 2 && !doc->UsesKorvu(nullptr))
        return std::unique_ptr<QuroRenderMgrBase>(new QuroThreadedRenderMgr);
    return std::unique_ptr<QuroRenderMgrBase>(new QuroRenderMgr);
}

// An interrupted render: the workers stop after the frame each is writing (a frame takes its name
// only whole), the movie fails and drops its temporary, the SWF movie is never saved.
void AbandonOutputs(QuroRenderMgrBase* manager, RenderOutputs* outputs)
{
    manager->EndRendering();
    RV_WriteError interrupted;
    interrupted.Set(EINTR, "render", "");
    outputs->movie.FailWith(interrupted);
    outputs->movie.Close();
}

// The movie's soundtrack and close, the SWF movie's save, then the one outcome said: the first
// failure (the movie not opened, the manager's error, the movie's, the SWF movie's), else "Done!"
// with "-v".
void FinishOutputs(const Request& request, QuroDoc* doc, QuroRenderOptions* options,
                   QuroRenderMgrBase* manager, RenderOutputs* outputs)
{
    const RV_Path& output = options->fOutputPath;
    // The movie takes the range's soundtrack when it closes; the mixed file goes after that.
    const bool movieOpened = !outputs->toMovie || outputs->movie.OpenResult() == 0;
    // A soundtrack that could not be mixed fails the movie: a silent one would pass for it.
    RV_WriteError mixError;
    const RV_String soundtrack =
        outputs->toMovie && movieOpened
            ? Quro::MixSoundtrack(doc, options->fStartFrame, options->fEndFrame, &mixError)
            : RV_String();
    if (mixError.IsSet())
        outputs->movie.FailWith(mixError);
    outputs->movie.AddSoundtrack(soundtrack);
    // A movie that failed, here or while the frames went in, leaves what was at its name before.
    const bool movieWritten = outputs->movie.Close() == 0;
    if (!soundtrack.IsEmpty())
        std::remove(soundtrack);
    options->fMovieWriter = nullptr;
    const char* error = manager->ErrorMessage();
    RV_WriteError swfError;
    const int swfSaved =
        outputs->toSwf && !(error && *error) ? SWFMovie_save(outputs->swf.get(), output, 9, &swfError) : 0;
    options->fSwfMovie = nullptr;
    outputs->swf.reset();
    outputs->sound.reset();
    if (!movieOpened && !RV_QuickTimeAvailable())
        Refuse("QuickTime output is not available on this system.");
    else if (!movieOpened)
        Say(1, "%s", outputs->movie.FailureMessage(output.Buffer()).c_str());
    else if (error && *error)
        Say(1, manager->SaveFailed() ? "%s" : "Render failed: %s", error);
    else if (!movieWritten)
        Say(1, "%s", outputs->movie.FailureMessage(output.Buffer()).c_str());
    else if (swfSaved < 0 && swfError.IsSet())
        Say(1, "%s", swfError.Message(output.Buffer(), RV_WriteError::kOutputNotWritten).c_str());
    else if (swfSaved < 0)
        RefuseOutput(output, SWFi_SaveFailureText(swfSaved, swfError.error).c_str());
    else if (request.verbose)
        printf("Done!\n");
}

}  // namespace

void Quro::CmdLineRender()
{
    Request request;
    if (!ParseRequest(this, &request))
        return;
    // A missing input is told as such, before the output its folder may refuse.
    if (InputRefused(request))
        return;
    const RV_Path output = OutputPath(request);
    if (OutputRefused(request, output))
        return;
    // From here an interruption ends the render through the writers' own abandon paths.
    RV_CatchInterrupts();

    RenderOutputs outputs;
    outputs.toMovie = request.format.IsMovie();
    outputs.toSwf = request.format.IsSwf();
    const MovieLibraryLoad movieLibraries(outputs.toMovie);
    // A layer script may call what a utility script defines, as in the document window.
    if (fScriptManager)
        fScriptManager->ReloadUtilityScripts();
    const BrushHold brushes(this);
    std::unique_ptr<QuroDoc> doc = ReadDocument(request);
    if (!doc)
        return;
    QuroRenderOptions options;
    if (!ApplyRequest(request, *doc, &options))
        return;
    // A range the SWF format cannot hold is refused before a frame is rendered.
    if (outputs.toSwf) {
        const RV_String refusal = ExportSwfRangeRefusal(options);
        if (!refusal.IsEmpty()) {
            RefuseOutput(output, refusal);
            return;
        }
    }
    RV_PlatformImage target;
    RV_BaseImage scratch;
    if (!MakeTarget(request, doc.get(), &target))
        return;
    options.fDoc = doc.get();
    options.fRenderStyle = doc->GlobalRenderStyle();
    options.fOutputPath = output;
    options.fTarget = &target;
    options.fScratchImage = &scratch;
    OpenOutputs(request, doc.get(), &options, &target, &outputs);
    std::unique_ptr<QuroRenderMgrBase> manager = MakeManager(outputs.toSwf, doc.get());
    manager->SetOptions(&options);
    RunManager(manager.get(), options, request.verbose);
    if (RV_Interrupted() != 0)
        AbandonOutputs(manager.get(), &outputs);
    else
        FinishOutputs(request, doc.get(), &options, manager.get(), &outputs);
    options.fMovieWriter = nullptr;
    options.fSwfMovie = nullptr;
    manager.reset();
    options.fDoc = nullptr;
}

RV_String Quro::MixSoundtrack(QuroDoc* doc, int first, int last, RV_WriteError* error)
{
    if (!doc)
        return RV_String();
    RV_ArrayList sounds;
    doc->GatherAudioLayers(sounds);
    if (sounds.Count() == 0)
        return RV_String();
    std::string path = std::string(RV_TempFolder()) + "/velmora-soundtrack-XXXXXX.wav";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) {
        error->Take("open", path);
        return RV_String();
    }
    close(fd);
    if (!doc->ExportSoundtrack(path.c_str(), first, last, error)) {
        std::remove(path.c_str());
        return RV_String();
    }
    return RV_String(path.c_str());
}

void Quro::PrintUsage()
{
    static const char* const kLines[] = {
        "Usage: velmora [document.vlmr]",
        "       velmora -r [options] [--] document.vlmr",
        "Opens the document in the editing window, or with -r renders its frames to files without a",
        "window. A document is known by its first line, whatever its extension.",
        "  -r                       render (the first argument; a further -r is ignored)",
        "  -f FORMAT                output format: qt (the default), jpeg, png, bmp, tga, psd or swf;",
        "                           jpeg is the default where movies cannot be written",
        "  -o PATH                  output path, numbered per frame (default: beside the document);",
        "                           the format's extension is added to a name without one",
        "  -start FRAME             first frame (default: the document's start frame)",
        "  -end FRAME               last frame (default: the document's end frame)",
        "  -v                       print each frame's progress and \"Done!\"",
        "  -aa yes|no               anti-aliased edges (default yes)",
        "  -shapefx yes|no          shape effects (default yes)",
        "  -layerfx yes|no          layer effects (default yes)",
        "  -halfsize yes|no         half width and height (default no)",
        "  -halffps yes|no          half frame rate (default no)",
        "  -fewparticles yes|no     fewer particles (default no)",
        "  -extrasmooth yes|no      extra-smooth images (default yes)",
        "  -ntscsafe yes|no         NTSC-safe colours (default no)",
        "  -premultiply yes|no      premultiplied alpha (default yes)",
        "  -variablewidths yes|no   variable line widths (default no)",
        "  -h, --help               print this help and exit",
        "  --version                print the version and exit",
        "  --                       ends the options: the next argument is the document",
        "Exit status: 0 done, 1 the render failed, 2 a mistake on the command line.",
    };
    for (const char* line : kLines)
        printf("%s\n", line);
    fflush(stdout);
}

// The exit status once the help or the version is printed: a write that failed (standard output
// closed, or a full disk) fails, and says so on standard error.
static int AnswerStatus(const char* answer)
{
    const bool written = fflush(stdout) == 0 && !ferror(stdout);
    if (written)
        return 0;
    fprintf(stderr, "velmora: the %s could not be written to standard output (%s)\n", answer,
            strerror(errno ? errno : EIO));
    return 1;
}

int Quro::ReadCommandLine(int argc, const char* const* argv, std::vector<std::string>* passOn)
{
    passOn->assign(argv, argv + argc);
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            errno = 0;
            PrintUsage();
            return AnswerStatus("help");
        }
        if (strcmp(argv[i], "--version") == 0) {
            errno = 0;
            printf("%s %s\n", kAppName, kAppVersion);
            return AnswerStatus("version");
        }
    }
    if (argc > 1 && strcmp(argv[1], "-r") == 0)
        return -1;  // the render reads its own options
    // The window takes no option and one document.
    passOn->resize(1);
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnded && strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (strcmp(argument, "-") == 0) {
            fprintf(stderr, "velmora: %s\n", kNoStandardInput);
            return kUsageStatus;
        }
        if (!optionsEnded && argument[0] == '-') {
            fprintf(stderr, "velmora: unknown option %s (velmora --help lists the options)\n", argument);
            return kUsageStatus;
        }
        if (passOn->size() > 1) {
            // Nothing starts and nothing is handed over to a running window.
            fprintf(stderr, "velmora: one document at a time: %s follows %s; none was opened\n", argument,
                    passOn->back().c_str());
            return kUsageStatus;
        }
        // The framework reads a first argument with "-" as an option.
        passOn->push_back(argument[0] == '-' ? std::string("./") + argument : std::string(argument));
    }
    return -1;
}
