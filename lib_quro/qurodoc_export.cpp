// The document's whole-file exports and import: the scene export (POV-Ray header, then every layer),
// the soundtrack mix into a WAV file, and Illustrator / EPS artwork brought in as vector shapes.
//
// ExportSoundtrack
//   audio layers gathered -> length N in 44,100 Hz sample frames -> the WAV created (clipping on)
//   -> up to 64 sources: visible, not silent, decoded, placed at the start time
//   -> per output frame: at each new document frame, every source's level, stereo position and
//      time offset (a jump resyncs the source) -> sum of the sources (mono to both sides, stereo
//      position, level) -> positions advance by the rate ratio
//   -> written in blocks, closed
#include "lib_quro/qurodoc.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_epsstatements.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_replacingset.h"
#include "rv_movieio/rv_ffmpeg.h"
#include "rv_movieio/rv_sndfile.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_platform/rv_message.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<QuroDoc::IllustratorImporter> gIllustratorImporter{nullptr};

constexpr int kMixRate = 44100;
constexpr int kMaxMixSources = 64;
// A 16-bit stereo WAV holds at most 4 GB of samples.
constexpr int64_t kMaxMixFrames = (int64_t(1) << 30) - 1;
constexpr int kMixBlockFrames = 4096;

void WriteVector(RV_IoStream* s, const RV_Vector3& v)
{
    s->Write("<");
    s->WriteFloat(v.x);
    s->Write(", ");
    s->WriteFloat(v.y);
    s->Write(", ");
    s->WriteFloat(v.z);
    s->Write(">");
}

void Line(RV_IoStream* s, const char* text)
{
    s->Indent();
    s->Write(text);
    s->Newline();
}

void QurodocExportOpenBlock(RV_IoStream* s, const char* text)
{
    Line(s, text);
    s->PushIndent();
}

void QurodocExportCloseBlock(RV_IoStream* s)
{
    s->PopIndent();
    Line(s, "}");
    s->Newline();
}

// One sound of the mix at 44,100 Hz. Positions are interleaved sample indices, multiples of the
// channel count.
struct MixSource {
    AudioLayer* layer = nullptr;               // borrows
    const RV_SoundExtractor* sound = nullptr;  // borrows the layer's decoded sound
    std::vector<float> resampled;              // the sound at 44,100 Hz when its own rate differs
    const float* samples = nullptr;            // the sound's or resampled's
    int64_t count = 0;                         // floats in samples
    double timeOffset = 0.0;                   // document seconds minus sound seconds
    int64_t position = 0;
    float level = 1.0f;
    float stereo = 0.0f;  // < 0 left, > 0 right
};

void MoveTo(MixSource& s, double soundTime)
{
    s.position = RV_SoundExtractor::SampleAt(soundTime, kMixRate, s.sound->Channels());
}

// The sound at 44,100 Hz through libswresample: soxr's very high quality (28-bit precision), or
// libswresample's own windowed sinc where it is built without soxr. Empty when it cannot convert.
std::vector<float> Resampled(const RV_SoundExtractor& sound)
{
    const int channels = sound.Channels();
    const int frames = sound.NumSamples() / channels;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    std::vector<float> out;
    for (const char* engine : {"soxr", "swr"}) {
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, kMixRate, &layout, AV_SAMPLE_FMT_FLT,
                                sound.SampleRate(), 0, nullptr) < 0)
            continue;
        av_opt_set(swr, "resampler", engine, 0);
        if (engine[1] == 'o')
            av_opt_set_double(swr, "precision", 28.0, 0);
        else
            av_opt_set_int(swr, "filter_size", 64, 0);
        if (swr_init(swr) < 0) {
            swr_free(&swr);
            continue;
        }
        const int room = swr_get_out_samples(swr, frames) + 256;
        out.assign(static_cast<size_t>(room) * channels, 0.0f);
        const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(sound.Buffer())};
        uint8_t* to[] = {reinterpret_cast<uint8_t*>(out.data())};
        const int got = swr_convert(swr, to, room, in, frames);
        int flushed = 0;
        if (got >= 0) {
            uint8_t* rest[] = {reinterpret_cast<uint8_t*>(out.data() + static_cast<size_t>(got) * channels)};
            flushed = std::max(0, swr_convert(swr, rest, room - got, nullptr, 0));
        }
        swr_free(&swr);
        if (got < 0) {
            out.clear();
            continue;
        }
        out.resize(static_cast<size_t>(got + flushed) * channels);
        break;
    }
    av_channel_layout_uninit(&layout);
    return out;
}

// A source's value on output channel c (0 left, 1 right) at its position.
float SourceSample(const MixSource& s, int c)
{
    const int channels = s.sound->Channels();
    float v = s.samples[s.position + (channels == 2 ? c : 0)];
    const float p = s.stereo;
    if (std::fabs(p) > 1e-6f) {
        if (c == 1 && p < 0.0f)
            v *= p < -2.0f ? 0.0f : 1.0f + p / 2.0f;
        else if (c == 0 && p > 0.0f)
            v *= p > 2.0f ? 0.0f : 1.0f - p / 2.0f;
    }
    return v * s.level;
}

RV_String QurodocExportFileNameOf(const char* path)
{
    const RV_String text(path ? path : "");
    const int slash = text.ReverseFind('/');
    return slash < 0 ? text : text.Slice(slash + 1, text.Length());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Scene export
// ---------------------------------------------------------------------------------------------------

void QuroDoc::Export(RV_IoStream* stream, QuroExportType type)
{
    RV_Message message;
    ExportWith(stream, type, message);
}

void QuroDoc::ExportWith(RV_IoStream* stream, QuroExportType type, RV_Message& message)
{
    if (!stream)
        return;
    if (type == QURO_EXPORT_POVRAY) {
        RV_IoStream* s = stream;
        const int w = fWidth, h = fHeight;
        const float aspect = h != 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
        s->Write("// -w");
        s->Write(w / 2);
        s->Write(" -h");
        s->Write(h / 2);
        s->Newline();
        s->Write("// -w");
        s->Write(w);
        s->Write(" -h");
        s->Write(h);
        s->Write(" +a0.3");
        s->Newline();
        s->Newline();

        QurodocExportOpenBlock(s, "global_settings {");
        Line(s, "charset ascii");
        Line(s, "ambient_light rgb <3, 3, 3>");
        QurodocExportCloseBlock(s);

        s->Write("background { color ");
        WriteVector(s, RV_Vector3(fBackCol.r / 255.0f, fBackCol.g / 255.0f, fBackCol.b / 255.0f));
        s->Write(" }");
        s->Newline();
        s->Newline();

        const RV_Vector3 eye = fCameraTrack.value;
        const RV_Vector2 panTilt = fCameraPanTilt.value;
        RV_Vector3 lookAt(0.0f, 0.0f, -5.0f);
        lookAt.Rotate(0, panTilt.x);
        lookAt.Rotate(1, panTilt.y);
        lookAt = lookAt + eye;
        // The view's field of view, held to 0.25 ... 160 degrees as the camera holds it.
        float fov = gDefaultFieldOfView / fCameraZoom.value;
        fov = fov >= gMinFieldOfView ? std::min(fov, gMaxFieldOfView) : gMinFieldOfView;
        QurodocExportOpenBlock(s, "camera {");
        s->Indent();
        s->Write("location ");
        WriteVector(s, eye);
        s->Newline();
        s->Indent();
        s->Write("look_at ");
        WriteVector(s, lookAt);
        s->Newline();
        s->Indent();
        s->Write("right <");
        s->WriteFloat(-aspect);
        s->Write(", 0, 0>");
        s->Newline();
        s->Indent();
        // POV-Ray's angle spans the picture's width; our field of view spans its height.
        s->Write("angle ");
        s->WriteFloat(
            static_cast<float>(2.0 * std::atan(std::tan(fov / 2.0) * aspect) * (180.0 / 3.14159265358979)));
        s->Newline();
        QurodocExportCloseBlock(s);

        RV_Vector3 light(-1.0f, 1.0f, 2.0f);
        light.Rotate(0, panTilt.x);
        light.Rotate(1, panTilt.y);
        light.NormMe();
        QurodocExportOpenBlock(s, "light_source {");
        s->Indent();
        WriteVector(s, light);
        s->Newline();
        Line(s, "color rgb <1, 1, 1>");
        Line(s, "parallel");
        Line(s, "point_at <0, 0, 0>");
        QurodocExportCloseBlock(s);
    }
    for (int i = 0; i < fLayers.Count(); ++i)
        static_cast<QuroLayer*>(fLayers[i])->Export(stream, type, message);
}

namespace {

// A new file of the export beside the file target leads to, under a hidden name the set renames,
// locked while written; removed unless handed to the set. A target that is a device, pipe or socket
// is written as it is.
class ExportTemporary {
public:
    explicit ExportTemporary(const std::string& target) : fTarget(RV_ReplacedPath(target))
    {
        struct stat old;
        const bool exists = stat(fTarget.c_str(), &old) == 0;
        if (exists && S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return;
        }
        if (exists && !S_ISREG(old.st_mode)) {
            fPath = fTarget;
            fDirect = true;
            return;
        }
        std::string made = RV_HiddenPrefix(fTarget, "tmp") + "XXXXXX";
        fFd = mkostemp(&made[0], O_CLOEXEC);
        if (fFd < 0)
            return;
        flock(fFd, LOCK_EX | LOCK_NB);
        // The older file's permissions, else those a new file gets through the umask.
        fchmod(fFd, exists ? old.st_mode & 07777 : 0666 & ~RV_CurrentUmask());
        fPath = made;
    }
    ~ExportTemporary()
    {
        const int error = errno;
        if (!fHanded && !fDirect && !fPath.empty())
            unlink(fPath.c_str());
        if (fFd >= 0)
            close(fFd);
        errno = error;
    }
    ExportTemporary(const ExportTemporary&) = delete;
    ExportTemporary& operator=(const ExportTemporary&) = delete;

    bool IsMade() const { return !fPath.empty(); }
    const std::string& Path() const { return fPath; }
    // What a power cut must not take once the name is the new file's.
    bool Sync() const { return fFd < 0 || fsync(fFd) == 0; }
    // Joins set (nothing for a file written in place), which then owns the temporary.
    void HandTo(RV_ReplacingSet* set)
    {
        if (fDirect)
            return;
        set->Add(fPath, fTarget);
        fHanded = true;
    }
    void RemoveStale() const { RV_RemoveStaleTemporaries(fTarget); }

private:
    std::string fTarget;  // the file replaced
    std::string fPath;
    int fFd = -1;  // owns: the temporary, locked while ours
    bool fDirect = false;
    bool fHanded = false;
};

}  // namespace

int QuroDoc::ExportFile(const char* path, QuroExportType type)
{
    fExportError = "";
    if (type == QURO_EXPORT_OBJ)
        return ExportObjFiles(path);
    RV_ReplacingFile file(path);
    RV_WriteError error = file.Error();
    if (file.IsMade()) {
        RV_Message message;
        RV_FileStream stream;
        if (stream.Open(file.TempPath(), false) == 0) {
            ExportWith(&stream, type, message);
            stream.Finish();
        }
        error = stream.WriteError();
        if (!error.IsSet() && !file.Commit())
            error = file.Error();
    }
    if (!error.IsSet())
        return 0;
    fExportError = RV_String(error.Message(path ? path : "", RV_WriteError::kOutputNotWritten).c_str());
    errno = error.error;
    return -7;
}

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Whether the OBJ at obj (an older export) names mtlName in one of its "mtllib" lines.
bool ObjNamesMtl(const std::string& obj, const std::string& mtlName)
{
    FILE* file = std::fopen(obj.c_str(), "r");
    if (!file)
        return false;
    bool named = false;
    char line[4096];
    while (!named && std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "mtllib", 6) != 0 || (line[6] != ' ' && line[6] != '\t'))
            continue;
        for (char* word = std::strtok(line + 6, " \t\r\n"); word && !named;
             word = std::strtok(nullptr, " \t\r\n"))
            named = mtlName == word;
    }
    std::fclose(file);
    return named;
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The MTL beside obj (the file the OBJ's name leads to): MtlPathFor's name unless that is obj
// itself or a file the older OBJ at obj does not name, which is another OBJ's; then the first
// such name free with "_2", "_3", ... before ".mtl". Empty when none of a hundred is free.
std::string MtlPathBeside(const std::string& obj)
{
    const std::string mapped = static_cast<const char*>(Mesh3DLayer::MtlPathFor(obj.c_str()));
    const std::string stem = mapped.substr(0, mapped.size() - 4);
    for (int n = 1; n <= 100; n++) {
        const std::string candidate = n == 1 ? mapped : stem + "_" + std::to_string(n) + ".mtl";
        if (candidate != obj && (!Exists(candidate) || ObjNamesMtl(obj, NameOf(candidate))))
            return candidate;
    }
    return std::string();
}

// The folder path's name lies in, in its own form ("" when it cannot be resolved).
std::string RealFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// The first failure of an OBJ export once its files are written: the OBJ's own write or sync,
// then the MTL write the layers told through the message, then the MTL's sync.
RV_WriteError ObjExportError(const RV_FileStream& stream, ExportTemporary& objFile, ExportTemporary& mtlFile,
                             const RV_Message& message)
{
    RV_WriteError error = stream.WriteError();
    if (!error.IsSet() && !objFile.Sync())
        error.Take("fsync", objFile.Path());
    bool mtlFailed = false;
    bool mtlStarted = false;
    message.Get("mtlFailed", &mtlFailed);
    message.Get("mtlStarted", &mtlStarted);
    if (!error.IsSet() && mtlFailed) {
        int mtlErrno = EIO;
        RV_String mtlCall("write");
        message.Get("mtlErrno", &mtlErrno);
        message.Get("mtlCall", &mtlCall);
        // On the temporary the call was made on, not the name it was to take.
        error.Set(mtlErrno, mtlCall, mtlFile.Path());
    }
    if (!error.IsSet() && mtlStarted && !mtlFile.Sync())
        error.Take("fsync", mtlFile.Path());
    return error;
}

// A reader finds the MTL beside the name it opened: from a link in another folder it could not.
// The message that refuses such an export, or empty.
std::string ObjLinkError(const std::string& given, const std::string& obj)
{
    if (obj == given || RealFolderOf(given) == RealFolderOf(obj))
        return std::string();
    return "The OBJ was not exported: " + given + " is a link into another folder (" + FolderOf(obj) +
           "), where its materials file would lie out of its readers' sight; export to " + obj + " instead";
}

}  // namespace

// The OBJ and its MTL file, the OBJ's set beside the file its name leads to, take their names
// together or both keep the older ones (RV_ReplacingSet, the OBJ its commit point); an export
// killed in between is put back by the next.
int QuroDoc::ExportObjFiles(const char* path)
{
    RV_WriteError error;
    const std::string given = path ? path : "";
    const auto failed = [&]() {
        fExportError = RV_String(error.Message(given, RV_WriteError::kOutputNotWritten).c_str());
        errno = error.error;
        return -7;
    };
    if (given.empty()) {
        error.Set(ENOENT, "open", given);
        return failed();
    }
    const std::string obj = RV_ReplacedPath(given);
    if (obj.empty()) {
        error.Set(ELOOP, "readlink", given);
        return failed();
    }
    RV_ReplacingSet::Recover(obj, nullptr);
    if (!RV_MayReplace(obj, &error))
        return failed();
    const std::string mtlPath = MtlPathBeside(obj);
    if (mtlPath.empty()) {
        error.Set(EEXIST, "open", static_cast<const char*>(Mesh3DLayer::MtlPathFor(obj.c_str())));
        return failed();
    }
    ExportTemporary objFile(obj);
    if (!objFile.IsMade()) {
        error.Take("open", obj);
        return failed();
    }
    ExportTemporary mtlFile(mtlPath);
    if (!mtlFile.IsMade()) {
        error.Take("open", mtlPath);
        return failed();
    }
    RV_Message message;
    message.Set("mtlPath", mtlPath.c_str());
    message.Set("mtlFile", mtlFile.Path().c_str());
    RV_FileStream stream;
    if (stream.Open(objFile.Path().c_str(), false) == 0) {
        ExportWith(&stream, QURO_EXPORT_OBJ, message);
        stream.Finish();
    }
    error = ObjExportError(stream, objFile, mtlFile, message);
    bool mtlStarted = false;
    message.Get("mtlStarted", &mtlStarted);
    const std::string linkError = !error.IsSet() && mtlStarted ? ObjLinkError(given, obj) : std::string();
    if (!linkError.empty()) {
        fExportError = RV_String(linkError.c_str());
        errno = EXDEV;
        return -7;
    }
    if (error.IsSet())
        return failed();
    RV_ReplacingSet set;
    // An OBJ without materials names no MTL file: an older one is left as it is.
    if (mtlStarted)
        mtlFile.HandTo(&set);
    objFile.HandTo(&set);
    if (!set.Commit()) {
        error = set.Error();
        return failed();
    }
    objFile.RemoveStale();
    mtlFile.RemoveStale();
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Soundtrack
// ---------------------------------------------------------------------------------------------------

namespace {

// The layers' sounds that play, at most kMaxMixSources of them, each at 44,100 Hz and placed at
// the document time t0 (seconds); a sound that cannot be resampled is left out.
std::vector<MixSource> MixSources(RV_ArrayList& layers, double t0, double fps)
{
    std::vector<MixSource> sources;
    for (int i = 0; i < layers.Count() && static_cast<int>(sources.size()) < kMaxMixSources; ++i) {
        auto* layer = static_cast<AudioLayer*>(layers[i]);
        const RV_SoundExtractor* sound = layer->AudioData();
        if (!layer->IsFullyVisible() || layer->IsSilent() || !sound || !sound->IsValid())
            continue;
        MixSource s;
        s.layer = layer;
        s.sound = sound;
        s.timeOffset = -static_cast<double>(layer->TotalTimingOffset()) / fps;
        s.samples = sound->Buffer();
        s.count = sound->NumSamples();
        if (sound->SampleRate() != kMixRate) {
            s.resampled = Resampled(*sound);
            if (s.resampled.empty())
                continue;
            s.samples = s.resampled.data();
            s.count = static_cast<int64_t>(s.resampled.size());
        }
        MoveTo(s, t0 - s.timeOffset);
        sources.push_back(std::move(s));
    }
    return sources;
}

// Output frames first to first + count - 1 mixed into block as stereo pairs. The document frame f
// plays from (f - 1) / fps on, as in playback; the first output frame of a document frame reads
// every source's level and position before it is mixed (*lastFrame: the frame read last).
void MixBlock(std::vector<MixSource>& sources, double t0, double fps, int64_t first, int64_t count,
              int64_t* lastFrame, float* block)
{
    for (int64_t k = 0; k < count; ++k) {
        const double t = t0 + static_cast<double>(first + k) / kMixRate;
        const int64_t f = static_cast<int64_t>(std::floor(t * fps + 1e-6)) + 1;
        if (f != *lastFrame) {
            const int frame = static_cast<int>(std::clamp<int64_t>(f, INT32_MIN, INT32_MAX));
            for (MixSource& s : sources) {
                s.level = s.layer->GetAudioLevel(frame);
                s.stereo = s.layer->GetStereoPosition(frame);
                const double d = t - s.layer->FrameToAudioTime(frame, static_cast<float>(1.0 / fps));
                if (std::fabs(d - s.timeOffset) > 0.0001) {
                    s.timeOffset = d;
                    MoveTo(s, t - d);
                }
            }
            *lastFrame = f;
        }
        float mix[2] = {0.0f, 0.0f};
        for (MixSource& s : sources) {
            if (s.position >= 0 && s.position < s.count) {
                mix[0] += SourceSample(s, 0);
                mix[1] += SourceSample(s, 1);
            }
            s.position += s.sound->Channels();
        }
        block[2 * k] = mix[0];
        block[2 * k + 1] = mix[1];
    }
}

}  // namespace

bool QuroDoc::ExportSoundtrack(const char* path, int start, int end, RV_WriteError* error)
{
    RV_ArrayList layers;
    GatherAudioLayers(layers);
    if (layers.Count() == 0 || !path || !*path || !(fFps > 0.0f))
        return false;
    const double fps = fFps;
    const double frames = std::round((static_cast<double>(end) - start + 1.0) / fps * kMixRate);
    if (!(frames > 0.0))
        return false;
    // A range too long for one file is a soundtrack that cannot be written, not a silent one.
    if (frames > static_cast<double>(kMaxMixFrames)) {
        if (error)
            error->Set(EFBIG, "write", path);
        return false;
    }
    const int64_t n = static_cast<int64_t>(frames);

    SF_INFO info = {};
    info.samplerate = kMixRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    errno = 0;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        if (error)
            error->Take("open", path);
        return false;
    }
    // Louder than full scale clips instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const double t0 = (static_cast<double>(start) - 1.0) / fps;
    std::vector<MixSource> sources = MixSources(layers, t0, fps);

    std::vector<float> block(static_cast<size_t>(kMixBlockFrames) * 2);
    int64_t lastFrame = INT64_MIN;
    bool written = true;
    for (int64_t first = 0; first < n && written; first += kMixBlockFrames) {
        const int64_t count = std::min<int64_t>(kMixBlockFrames, n - first);
        MixBlock(sources, t0, fps, first, count, &lastFrame, block.data());
        errno = 0;
        written = sf_write_float(file, block.data(), 2 * count) == 2 * count;
        if (!written && error)
            error->Take("write", path);
    }
    errno = 0;
    if (sf_close(file) != 0 && written) {
        written = false;
        if (error)
            error->Take("close", path);
    }
    return written;
}

// ---------------------------------------------------------------------------------------------------
// Illustrator and EPS import
// ---------------------------------------------------------------------------------------------------

void QuroDoc::SetIllustratorImporter(IllustratorImporter importer)
{
    gIllustratorImporter.store(importer);
}

int QuroDoc::ImportIllustrator(const char* path, bool newLayer, rgb_color* fillColour, bool fewerPoints,
                               bool normalise, void (*progress)(bool, float), bool noPointLimit)
{
    QuroEpsStatements statements;
    RV_FileStream stream;
    if (!path || stream.Open(statements.Prepare(path).c_str(), true) != 0) {
        if (progress)
            progress(true, 0.0f);
        return 0;
    }

    QuroLayer* selected = fSelLayer;
    MeshLayer* target = nullptr;
    std::unique_ptr<MeshLayer> created;
    if (selected && selected->LayerType() == QuroLayer::LT_VECTOR && !newLayer) {
        target = static_cast<MeshLayer*>(selected);
    } else {
        created = std::make_unique<MeshLayer>();
        target = created.get();
        target->fVisibility.SetValue(0, false);
        target->fVisibility.SetValue(fCurFrame, true);
        const float h = static_cast<float>(fHeight > 0 ? fHeight : 1);
        target->fNoiseAmp = 6.0f / h;
        target->fNoiseScale = 48.0f / h;
        target->SetName(QurodocExportFileNameOf(path));
    }

    M_Mesh* mesh = target->Mesh();
    const int shapesBefore = mesh->GetNumShapes();
    if (IllustratorImporter importer = gIllustratorImporter.load())
        importer(mesh, stream, fHeight, fewerPoints, progress, noPointLimit);
    stream.Close();
    const int added = mesh->GetNumShapes() - shapesBefore;

    // A new layer that received nothing is dropped (unique_ptr); a selected one stays as it was.
    if (mesh->GetNumPoints() > 0) {
        if (fillColour) {
            for (int i = shapesBefore; i < mesh->GetNumShapes(); ++i) {
                if (M_Shape* shape = mesh->GetShape(i))
                    shape->fMyStyle.fFillCol.SetValue(0, *fillColour);
            }
        }
        if (normalise) {
            RV_Vector2 lo(1000000.0f, 1000000.0f), hi(-1000000.0f, -1000000.0f);
            for (int i = 0; i < mesh->GetNumPoints(); ++i) {
                const RV_Vector2 p = mesh->GetPoint(i)->fAnimPos.GetValue(0);
                lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y));
                hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y));
            }
            const RV_Vector2 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
            const float side = std::max(hi.x - lo.x, hi.y - lo.y);
            // All points in one place have no size to fit; they are only centred.
            const float scale = side > 0.0f ? 2.0f / side : 1.0f;
            for (int i = 0; i < mesh->GetNumPoints(); ++i) {
                M_Point* point = mesh->GetPoint(i);
                const RV_Vector2 p = point->fAnimPos.GetValue(0);
                point->fSelected = false;
                point->SetPos(RV_Vector2((p.x - centre.x) * scale, (p.y - centre.y) * scale), 0);
            }
        }
        if (created) {
            MeshLayer* layer = created.release();
            QuroLayer* group = selected ? selected->Parent() : nullptr;
            if (group && group->IsGroupType())
                static_cast<GroupLayer*>(group)->InsertLayer(layer, selected, true, true);
            else
                InsertLayer(layer, selected, true, true);
            layer->ShowConstructionCurves(false);
            SetSelLayer(layer);
        }
        SetDirty(true);
    }
    if (progress)
        progress(true, 1.0f);
    return added;
}
