// The command-line render: "velmora -r [options] document.vlmr" writes the document's frames without
// any window. Parsing fills a request; the render then loads the document and ticks a render
// manager until the range is done.
//
// AnswerInformationOption "--help", "-h" (PrintUsage) and "--version", asked by main first
//
// CmdLineRender
//   ParseRequest ......... options and the one input path (refusals print their reason; an
//                          unknown format word keeps the format and warns)
//   OutputPath ........... "-o" as given, else the input with the format's extension
//   FolderRefusal ........ the output's folder takes new files, or why not
//   LoadBrushes, read the document, size (half size), target image
//   render manager ....... threaded (single-threaded for SWF, one processor or 3D figure
//                          scenes); Tick until false; "-v" prints each new frame with its timing
//   movie output ......... RV_MovieWriter opened on the target image's size; at the end the
//                          range's soundtrack (MixSoundtrack) joins it as it closes
//   SWF output ........... PrepForSWF (at most 1024 pixels a side), the movie (rate, size, frame
//                          count, background), the first MP3 audio layer that starts at frame 1
//                          as its sound; saved at zlib level 9 at the end
//   UnwrittenFrame ....... every frame file is there, or the render failed (FrameRefusal: why)
//   ReleaseBrushes
#include "src/quro.h"

#include "src/scripting/scriptmanager.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/qurothreadedrendermgr.h"
#include "lib_quro/swf/swf.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_stopwatch.h"
#include "rv_base/rv_thread.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviewriter.h"
#include "rv_platform/rv_platformimage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The movie format indices follow the image write formats; SWF lies beyond every real format.
int QuickTimeFormat()
{
    return RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats() - 1;
}

int SwfFormat()
{
    return RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats() + 100;
}

bool IsMovieFormat(int format)
{
    return format >= RV_ImageIo::CountWriteFormats() && format < RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats();
}

// Any index beyond the image and movie formats stands for SWF; PSD's index lies there too.
bool IsSwfFormat(int format)
{
    return format != RV_ImageIo::Format_PSD &&
           format >= RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats();
}

// The format index of a word "-f" takes (in lower case); false for any other word. The image
// registry numbers its formats at start-up, so the indices are looked up when asked.
bool FormatIndex(const RV_String& word, int* format)
{
    if (word == "jpeg")
        *format = RV_ImageIo::Format_JPEG;
    else if (word == "bmp")
        *format = RV_ImageIo::Format_BMP;
    else if (word == "tga")
        *format = RV_ImageIo::Format_TGA;
    else if (word == "png")
        *format = RV_ImageIo::Format_PNG;
    else if (word == "psd")
        *format = RV_ImageIo::Format_PSD;
    else if (word == "qt")
        *format = QuickTimeFormat();
    else if (word == "swf")
        *format = SwfFormat();
    else
        return false;
    return true;
}

// The "-f" word of a format index ("jpeg" for an index no word names).
const char* FormatWord(int format)
{
    static const char* const kWords[] = {"jpeg", "bmp", "tga", "png", "psd", "qt", "swf"};
    for (const char* word : kWords) {
        int index = -1;
        if (FormatIndex(word, &index) && index == format)
            return word;
    }
    return "jpeg";
}

int DefaultFormat()
{
    return RV_QuickTimeAvailable() ? QuickTimeFormat() : RV_ImageIo::Format_JPEG;
}

// The extension of a format index. PSD's index is larger than the SWF marker, so it is asked first.
const char* FormatExtension(int format)
{
    if (format == RV_ImageIo::Format_PSD)
        return ".psd";
    if (format > RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats() - 1)
        return ".swf";
    if (RV_QuickTimeAvailable() && format == QuickTimeFormat())
        return ".mov";
    if (format == RV_ImageIo::Format_BMP)
        return ".bmp";
    if (format == RV_ImageIo::Format_TGA)
        return ".tga";
    if (format == RV_ImageIo::Format_PNG)
        return ".png";
    return ".jpg";
}

// What the arguments after "-r" ask for.
struct Request {
    RV_Path input;
    RV_Path output;                 // "-o", empty when not given
    int format = -1;
    bool verbose = false;
    RV_String unknownFormat;        // the last "-f" word naming no format, lower case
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

void Refuse(const char* format, const char* detail = nullptr)
{
    if (detail)
        fprintf(stderr, format, detail);
    else
        fputs(format, stderr);
    fputc('\n', stderr);
    Quro::gExitStatus = 1;
}

// A refusal that names a path and, in brackets, why.
void RefusePath(const char* message, const char* path, const RV_String& reason)
{
    fprintf(stderr, "%s: %s (%s)\n", message, path, static_cast<const char*>(reason));
    Quro::gExitStatus = 1;
}

// The folder a path names its file in: "." for a bare name, "/" for a file at the root.
RV_Path FolderOf(const RV_Path& path)
{
    if (path.Find('/') < 0)
        return RV_Path(".");
    RV_Path folder = path.Parent();
    return folder.IsEmpty() ? RV_Path("/") : folder;
}

// Why a new file at path cannot be made, or an empty text when its folder takes new files.
RV_String FolderRefusal(const RV_Path& path)
{
    const RV_Path folder = FolderOf(path);
    struct stat info;
    if (stat(folder, &info) != 0) {
        if (errno == ENOENT)
            return RV_String("the folder ") + folder + " does not exist";
        return strerror(errno);
    }
    if (!S_ISDIR(info.st_mode))
        return RV_String(folder) + " is not a folder";
    if (access(folder, W_OK | X_OK) != 0)
        return strerror(errno);
    return RV_String();
}

// Why the frame file at path is not there after the render: the render manager does not say, so
// the file and its folder are asked.
RV_String FrameRefusal(const RV_Path& path)
{
    const RV_String folder = FolderRefusal(path);
    if (!folder.IsEmpty())
        return folder;
    struct stat info;
    if (stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return strerror(EISDIR);
        if (!S_ISREG(info.st_mode))
            return "not a regular file";
        if (access(path, W_OK) != 0)
            return strerror(errno);
        return "the file was not replaced";
    }
    return "the image could not be saved";
}

bool IsYes(const RV_String& value)
{
    RV_String lower = value;
    lower.ToLower();
    return lower == "yes";
}

// Reads a decimal integer; false (and the frame unchanged) when the text does not start with one.
bool ReadFrame(const RV_String& text, int* frame)
{
    int value;
    if (sscanf(text, "%d", &value) != 1)
        return false;
    *frame = value;
    return true;
}

// Consumes every argument; false after a refusal (its message printed).
bool ParseRequest(Quro* app, Request* request)
{
    struct Flag {
        const char* option;
        bool Request::*field;
    };
    static const Flag kFlags[] = {
        {"-aa", &Request::antialias},           {"-shapefx", &Request::shapeEffects},
        {"-layerfx", &Request::layerEffects},   {"-halfsize", &Request::halfSize},
        {"-halffps", &Request::halfFrameRate},  {"-fewparticles", &Request::fewParticles},
        {"-extrasmooth", &Request::extraSmooth}, {"-ntscsafe", &Request::ntscSafe},
        {"-variablewidths", &Request::variableWidths},
    };

    for (RV_String argument = app->NextArgument(); !argument.IsEmpty(); argument = app->NextArgument()) {
        RV_String option = argument;
        option.ToLower();
        const Flag* flag = nullptr;
        for (const Flag& f : kFlags) {
            if (option == f.option)
                flag = &f;
        }
        if (flag) {
            request->*(flag->field) = IsYes(app->NextArgument());
        } else if (option == "-premultiply") {
            request->noPremultiply = !IsYes(app->NextArgument());
        } else if (option == "-v") {
            request->verbose = true;
        } else if (option == "-r") {
            // A repeated "-r" changes nothing.
        } else if (option == "-start") {
            request->startGiven = ReadFrame(app->NextArgument(), &request->start) || request->startGiven;
        } else if (option == "-end") {
            request->endGiven = ReadFrame(app->NextArgument(), &request->end) || request->endGiven;
        } else if (option == "-o") {
            request->output = app->NextArgument();
            if (request->output.IsEmpty()) {
                Refuse("No output path given after -o.");
                return false;
            }
        } else if (option == "-f") {
            RV_String word = app->NextArgument();
            word.ToLower();
            int format = -1;
            if (!FormatIndex(word, &format)) {
                // Not a refusal: the format stays as it is; the warning follows the parse.
                request->unknownFormat = word;
                continue;
            }
            if (word == "qt" && !RV_QuickTimeAvailable()) {
                Refuse("QuickTime output is not available on this system.");
                return false;
            }
            request->format = format;
        } else if (!request->input.IsEmpty()) {
            Refuse("Unrecognized argument: %s", argument);
            return false;
        } else {
            request->input = argument;
            if (request->input.Type() != gProjMimeType) {
                request->input = "";
                Refuse("Unrecognized argument: %s", argument);
                return false;
            }
        }
    }
    if (request->input.IsEmpty()) {
        Refuse("No input file specified.");
        return false;
    }
    if (request->format < 0)
        request->format = DefaultFormat();
    if (!request->unknownFormat.IsEmpty())
        fprintf(stderr,
                "Warning: unknown output format \"%s\", writing %s "
                "(use jpeg, png, bmp, tga, psd, qt or swf).\n",
                static_cast<const char*>(request->unknownFormat), FormatWord(request->format));
    return true;
}

RV_Path OutputPath(const Request& request)
{
    if (!request.output.IsEmpty())
        return request.output;
    return RV_Path(request.input.LeftToLast('.') + FormatExtension(request.format));
}

// The first frame file of the range that this render did not write (missing, not a file, or older
// than the render), or an empty path when all are there. The render manager does not report a file
// it could not save; this is how the command line notices. The slack covers file systems whose
// clock is coarser than the process's.
RV_Path UnwrittenFrame(const QuroRenderOptions& options, time_t started)
{
    const int step = options.fHalfFrameRate ? 2 : 1;
    for (int frame = options.fStartFrame; frame <= options.fEndFrame; frame += step) {
        const RV_Path path =
            QuroRenderMgr::NumberedPath(options.fOutputPath, frame, options.fHalfFrameRate, options.fStartFrame);
        struct stat info;
        if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_mtime + 2 < started)
            return path;
    }
    return RV_Path();
}

void RefuseSwf(const RV_Path& path, const char* why)
{
    fprintf(stderr, "SWF output could not be written: %s (%s)\n", why, static_cast<const char*>(path));
    Quro::gExitStatus = 1;
}

// The sound the export window would give the movie: when the render starts at the document's start
// frame, the first audio layer whose MP3 file starts at frame 1 and makes a stream. The caller owns
// the stream; null when there is none.
SWFSoundStream_s* AttachSwfSound(QuroDoc* doc, SWFMovie_s* movie, int first)
{
    if (first != doc->StartFrame())
        return nullptr;
    RV_ArrayList layers;
    doc->GatherAudioLayers(layers, nullptr);
    for (int i = 0; i < layers.Count(); i++) {
        auto* layer = static_cast<AudioLayer*>(layers[i]);
        if (!layer || RV_Path(layer->AudioFile()).Type() != "audio/mpeg" ||
            first + layer->TotalTimingOffset() != 1)
            continue;
        if (SWFSoundStream_s* stream = newSWFSoundStreamFromPath(layer->AudioFile())) {
            SWFMovie_setSoundStream(movie, stream);
            return stream;
        }
    }
    return nullptr;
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

void Quro::CmdLineRender()
{
    Request request;
    if (!ParseRequest(this, &request))
        return;

    const RV_Path output = OutputPath(request);
    // A movie writer says itself when it cannot create its file.
    const RV_String folderRefusal = IsMovieFormat(request.format) ? RV_String() : FolderRefusal(output);
    if (!folderRefusal.IsEmpty()) {
        if (IsSwfFormat(request.format))
            RefuseSwf(output, folderRefusal);
        else
            RefusePath("Output could not be written", output, folderRefusal);
        return;
    }

    // A layer script may call what a utility script defines, as in the document window.
    if (fScriptManager)
        fScriptManager->ReloadUtilityScripts();
    LoadBrushes();
    std::unique_ptr<QuroDoc> doc;
    {
        RV_FileStream stream;
        if (stream.Open(request.input, true) != 0) {
            RefusePath("File could not be opened", request.input, strerror(errno));
            ReleaseBrushes();
            return;
        }
        doc.reset(new QuroDoc(&stream));
        if (doc->IsCorrupt()) {
            Refuse("Error loading document: %s", stream.ErrorMessage());
            ReleaseBrushes();
            return;
        }
        stream.Close();
    }
    doc->UseBakedPhysics(true, nullptr);
    doc->SetPath(request.input);

    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fAntialias = request.antialias;
    options.fShapeEffects = request.shapeEffects;
    options.fLayerEffects = request.layerEffects;
    options.fHalfSize = request.halfSize;
    options.fHalfFrameRate = request.halfFrameRate;
    options.fFewParticles = request.fewParticles;
    options.fExtraSmooth = request.extraSmooth;
    options.fNtscSafe = request.ntscSafe;
    options.fTransparentBackground = request.noPremultiply;
    options.fVariableLineWidths = request.variableWidths;
    options.fOutputFormat = request.format;
    // Without a range on the command line, or with a frame below 0, the document's range holds.
    options.fStartFrame = request.startGiven && request.start >= 0 ? request.start : doc->StartFrame();
    options.fEndFrame = request.endGiven && request.end >= 0 ? request.end : doc->EndFrame();
    // A range that ends before it starts is its start frame alone, as for every render.
    if (options.fEndFrame < options.fStartFrame)
        options.fEndFrame = options.fStartFrame;

    int width = 0;
    int height = 0;
    doc->GetShape(&width, &height);
    if (request.halfSize) {
        width /= 2;
        height /= 2;
        doc->SetShape(width, height);
    }
    RV_PlatformImage target;
    RV_BaseImage scratch;
    if (width < 1 || height < 1 || target.Initialize(width, height, 32) != 0) {
        fprintf(stderr, "Error loading document: the frame size %d x %d cannot be rendered\n", width, height);
        Quro::gExitStatus = 1;
        ReleaseBrushes();
        return;
    }
    RV_ImageOps::Clear(target.Image(), doc->BackCol());

    options.fDoc = doc.get();
    options.fRenderStyle = doc->GlobalRenderStyle();
    options.fOutputPath = output;
    options.fTarget = &target;
    options.fScratchImage = &scratch;

    const int first = options.fStartFrame;
    const int count = options.fEndFrame - first + 1;

    // Movie output: the writer takes the target's size; at half frame rate every second frame.
    RV_MovieWriter movie;
    const bool toMovie = IsMovieFormat(request.format);
    if (toMovie) {
        float rate = doc->Fps();
        int frames = count;
        if (request.halfFrameRate) {
            rate *= 0.5f;
            frames /= 2;
        }
        if (movie.Open(output, rate, frames, &target, request.format - RV_ImageIo::CountWriteFormats(), nullptr,
                       true) != 0) {
            Refuse("Error creating output movie.");
            ReleaseBrushes();
            return;
        }
        options.fMovieWriter = &movie;
    }
    // SWF output: one movie at the document's rate, at most 1024 pixels a side.
    const bool toSwf = IsSwfFormat(request.format);
    std::unique_ptr<SWFMovie_s, void (*)(SWFMovie_s*)> swf(nullptr, destroySWFMovie);
    std::unique_ptr<SWFSoundStream_s, void (*)(SWFSoundStream_s*)> sound(nullptr, destroySWFSoundStream);
    if (toSwf) {
        float rate = doc->Fps();
        int frames = count;
        if (request.halfFrameRate) {
            rate *= 0.5f;
            frames /= 2;
        }
        PrepForSWF(&options, nullptr);
        swf.reset(newSWFMovie());
        SWFMovie_setRate(swf.get(), rate);
        SWFMovie_setDimension(swf.get(), static_cast<float>(target.Width()),
                              static_cast<float>(target.Height()));
        SWFMovie_setNumberOfFrames(swf.get(), frames);
        const rgb_color back = doc->BackCol();
        SWFMovie_setBackground(swf.get(), back.r, back.g, back.b);
        options.fSwfMovie = swf.get();
        sound.reset(AttachSwfSound(doc.get(), swf.get(), first));
    }
    // Worker threads unless the output is SWF (one movie takes the frames in order), the machine has
    // one processor or the document shows a 3D figure scene (the figure engine renders on one
    // thread).
    std::unique_ptr<QuroRenderMgrBase> manager;
    const bool threaded = !toSwf && RV_ProcessorCount() >= 2 && !doc->UsesKorvu(nullptr);
    if (threaded)
        manager.reset(new QuroThreadedRenderMgr);
    else
        manager.reset(new QuroRenderMgr);
    manager->SetOptions(&options);
    const time_t started = time(nullptr);
    RV_Stopwatch watch;
    watch.Start();
    bool printedAny = false;
    int printedFrame = first;
    int done = 0;
    // The threaded manager's Tick itself waits up to a second for its workers: no further sleep.
    // Progress is read after every call, the last one too (a quick threaded render ends in its
    // first), so a frame shows only once the manager has reached it.
    for (bool more = true; more;) {
        more = manager->Tick();
        // A worker that has finished stands one step past its last frame: the range's end.
        const int frame = std::min(manager->CurFrame(), options.fEndFrame);
        if (!request.verbose || frame < first || (printedAny && frame == printedFrame))
            continue;
        if (frame > first)
            done = frame - first;
        printf("Frame %d (%d/%d)", frame, done + 1, count);
        if (done > 0) {
            const float seconds = watch.ElapsedTime();
            printf("\t%0.2f secs/frame\t%0.2f secs remaining", seconds / done, (count - done) * seconds / done);
        }
        printf("\n");
        fflush(stdout);
        printedFrame = frame;
        printedAny = true;
    }

    // The movie takes the range's soundtrack when it closes; the mixed file goes after that.
    const RV_String soundtrack = toMovie ? MixSoundtrack(doc.get(), first, options.fEndFrame) : RV_String();
    movie.AddSoundtrack(soundtrack);
    movie.Close();
    if (!soundtrack.IsEmpty())
        std::remove(soundtrack);
    options.fMovieWriter = nullptr;
    const char* error = manager->ErrorMessage();
    const RV_Path unwritten = toMovie || toSwf ? RV_Path() : UnwrittenFrame(options, started);
    const int swfSaved = toSwf && !(error && *error) ? SWFMovie_save(swf.get(), output, 9) : 0;
    options.fSwfMovie = nullptr;
    swf.reset();
    sound.reset();
    if (error && *error)
        Refuse("Render failed: %s", error);
    else if (swfSaved < 0)
        RefuseSwf(output, SWFi_SaveErrorText(swfSaved));
    else if (!unwritten.IsEmpty())
        RefusePath("Output could not be written", unwritten, FrameRefusal(unwritten));
    else if (request.verbose)
        printf("Done!\n");
    manager.reset();
    options.fDoc = nullptr;
    doc.reset();
    ReleaseBrushes();
}

RV_String Quro::MixSoundtrack(QuroDoc* doc, int first, int last)
{
    if (!doc)
        return RV_String();
    std::string path = std::string(RV_TempFolder()) + "/velmora-soundtrack-XXXXXX.wav";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0)
        return RV_String();
    close(fd);
    if (!doc->ExportSoundtrack(path.c_str(), first, last)) {
        std::remove(path.c_str());
        return RV_String();
    }
    return RV_String(path.c_str());
}

void Quro::PrintUsage()
{
    static const char* const kLines[] = {
        "Usage: velmora -r [options] document.vlmr",
        "Renders the document's frames to files without a window.",
        "  -r                       render (the first argument; a further -r is ignored)",
        "  -f FORMAT                output format: jpeg (the default), png, bmp, tga, psd or swf",
        "  -o PATH                  output path, numbered per frame (default: beside the document)",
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
    };
    for (const char* line : kLines)
        printf("%s\n", line);
    fflush(stdout);
}

bool Quro::AnswerInformationOption(const char* argument)
{
    if (!argument)
        return false;
    const RV_String option(argument);
    if (option == "-h" || option == "--help") {
        PrintUsage();
        return true;
    }
    if (option == "--version") {
        printf("%s %s\n", kAppName, kAppVersion);
        fflush(stdout);
        return true;
    }
    return false;
}
