#include "lib_quro/swf/swf_movie.h"

#include "lib_quro/swf/swf_bits.h"
#include "lib_quro/swf/swf_internal.h"
#include "lib_quro/swf/swf_timeline.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_result.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kVersion = 8;

// The stream being written and how far it has got.
struct SoundState {
    SWFi_Mp3 mp3;
    int startFrame = 0;    // the movie frame the stream starts in
    size_t nextFrame = 0;  // the next MP3 frame to write
    uint64_t samplesWritten = 0;
};

}  // namespace

struct SWFMovie_s {
    float rate = 12.0f;
    float width = 0.0f, height = 0.0f;  // pixels
    int frameCount = 0;                 // asked for; the header takes at least the frames ended
    int framesEnded = 0;
    unsigned char background[3] = {255, 255, 255};
    SWFi_Bits tags;  // the frames' tags so far, in order
    SWFi_Timeline timeline;
    std::vector<SWFi_Control> controls;  // the current frame's, written when it ends
    // Every block defined here, kept alive so its address stays its key.
    std::unordered_map<const SWFi_Block*, int> ids;
    std::vector<std::shared_ptr<SWFi_Block>> defined;
    bool tooManyDefinitions = false;
    std::unique_ptr<SoundState> sound;
};

namespace {

// Frames per second as the sound stream counts them.
double StreamRate(const SWFMovie_s& movie)
{
    return movie.rate > 0.0f ? movie.rate : 12.0;
}

// The block's id in the movie, encoding it (after what it uses) on its first use; 0 when it cannot
// be defined here.
int Define(SWFMovie_s& movie, const std::shared_ptr<SWFi_Block>& block)
{
    if (!block)
        return 0;
    const auto known = movie.ids.find(block.get());
    if (known != movie.ids.end())
        return known->second;
    if (block->Encoded())
        return 0;  // its data went into another movie
    if (block->shape) {
        for (const auto& fill : block->shape->fills) {
            if (fill->bitmap && !Define(movie, fill->bitmap))
                return 0;
        }
    } else if (block->clip) {
        for (const SWFi_Control& c : block->clip->controls) {
            if (c.kind == SWFi_Control::kPlace && !Define(movie, c.block))
                return 0;
        }
    }
    if (movie.defined.size() >= static_cast<size_t>(kSWFi_MaxId)) {
        movie.tooManyDefinitions = true;
        return 0;
    }
    const int id = static_cast<int>(movie.defined.size()) + 1;
    if (block->shape)
        SWFi_EncodeShape(*block->shape, id, movie.ids, movie.tags);
    else if (block->bitmap)
        SWFi_EncodeBitmap(*block->bitmap, id, movie.tags);
    else
        SWFi_EncodeSprite(*block->clip, id, movie.ids, movie.tags);
    movie.ids.emplace(block.get(), id);
    movie.defined.push_back(block);
    // The movie holds the bytes now; the handles keep only the emptied block.
    block->shape.reset();
    block->bitmap.reset();
    block->clip.reset();
    return id;
}

SWFDisplayItem_s* AddBlock(SWFMovie_s* movie, const std::shared_ptr<SWFi_Block>& block)
{
    if (!movie || !movie->timeline.CanAdd() || !Define(*movie, block))
        return nullptr;
    return movie->timeline.Add(block);
}

// SoundStreamHead2: playback and stream formats (MP3, 16-bit, the file's rate and channels), the
// samples per frame and the latency seek (the samples decoded before the first sound sample, as the
// first block's seek samples say).
void WriteSoundHead(SWFMovie_s& movie, const SWFi_Mp3& mp3)
{
    const uint32_t rateCode = mp3.rate == 44100 ? 3 : (mp3.rate == 22050 ? 2 : 1);
    SWFi_Bits body;
    body.UBits(0, 4);
    body.UBits(rateCode, 2);
    body.UBits(1, 1);
    body.UBits(mp3.stereo, 1);
    body.UBits(2, 4);  // MP3
    body.UBits(rateCode, 2);
    body.UBits(1, 1);
    body.UBits(mp3.stereo, 1);
    const double perFrame = std::round(mp3.rate / StreamRate(movie));
    body.U16(static_cast<uint32_t>(std::min(perFrame, 65535.0)));
    body.U16(static_cast<uint32_t>(std::clamp(mp3.skipSamples, 0, 32767)));
    movie.tags.Tag(kSWFi_SoundStreamHead2, body);
}

// The MP3 frames whose samples end within the frame being ended: k frames after the stream's first,
// the samples up to (k + 1) × rate ÷ fps, counted from the first sound sample (decoded sample
// skipSamples). The block tells how far its first sample lies before the frame's start (seek samples).
void WriteSoundBlock(SWFMovie_s& movie)
{
    SoundState& s = *movie.sound;
    const size_t frames = s.mp3.FrameCount();
    if (s.nextFrame >= frames)
        return;
    const uint64_t k = static_cast<uint64_t>(movie.framesEnded - s.startFrame);
    const double perFrame = s.mp3.rate / StreamRate(movie);
    const uint64_t skip = static_cast<uint64_t>(std::clamp(s.mp3.skipSamples, 0, 32767));
    const auto frameStart = static_cast<uint64_t>(std::floor(static_cast<double>(k) * perFrame)) + skip;
    const auto frameEnd = static_cast<uint64_t>(std::floor(static_cast<double>(k + 1) * perFrame)) + skip;
    const uint64_t before = s.samplesWritten;
    const size_t first = s.nextFrame;
    while (s.nextFrame < frames && s.samplesWritten + s.mp3.samplesPerFrame <= frameEnd) {
        s.nextFrame++;
        s.samplesWritten += s.mp3.samplesPerFrame;
    }
    if (s.nextFrame == first)
        return;
    SWFi_Bits body;
    body.U16(static_cast<uint32_t>(std::min<uint64_t>(s.samplesWritten - before, 0xFFFF)));
    const int64_t seek =
        std::clamp<int64_t>(static_cast<int64_t>(frameStart) - static_cast<int64_t>(before), -32768, 32767);
    body.U16(static_cast<uint32_t>(seek) & 0xFFFFu);
    const uint32_t from = s.mp3.frameStarts[first], to = s.mp3.frameStarts[s.nextFrame];
    body.Bytes(s.mp3.bytes.data() + from, to - from);
    movie.tags.Tag(kSWFi_SoundStreamBlock, body);
}

}  // namespace

SWFMovie_s* newSWFMovie()
{
    return new SWFMovie_s();
}

void destroySWFMovie(SWFMovie_s* movie)
{
    delete movie;
}

void SWFMovie_setRate(SWFMovie_s* movie, float rate)
{
    if (movie)
        movie->rate = std::isfinite(rate) ? std::clamp(rate, 0.0f, 255.99f) : 12.0f;
}

void SWFMovie_setDimension(SWFMovie_s* movie, float width, float height)
{
    if (!movie)
        return;
    movie->width = std::isfinite(width) ? std::max(width, 0.0f) : 0.0f;
    movie->height = std::isfinite(height) ? std::max(height, 0.0f) : 0.0f;
}

void SWFMovie_setNumberOfFrames(SWFMovie_s* movie, int frames)
{
    if (movie)
        movie->frameCount = std::max(frames, 0);
}

void SWFMovie_setBackground(SWFMovie_s* movie, unsigned char r, unsigned char g, unsigned char b)
{
    if (!movie)
        return;
    movie->background[0] = r;
    movie->background[1] = g;
    movie->background[2] = b;
}

SWFDisplayItem_s* SWFMovie_add(SWFMovie_s* movie, SWFShape_s* shape)
{
    return shape ? AddBlock(movie, shape->block) : nullptr;
}

SWFDisplayItem_s* SWFMovie_add(SWFMovie_s* movie, SWFMovieClip_s* clip)
{
    return clip ? AddBlock(movie, clip->block) : nullptr;
}

void SWFMovie_remove(SWFMovie_s* movie, SWFDisplayItem_s* item)
{
    if (movie)
        movie->timeline.Remove(item, movie->controls);
}

void SWFMovie_setSoundStream(SWFMovie_s* movie, SWFSoundStream_s* stream)
{
    if (!movie || !stream || movie->sound)
        return;
    auto sound = std::make_unique<SoundState>();
    if (!SWFi_ReadMp3(stream->path.c_str(), sound->mp3))
        return;
    sound->startFrame = movie->framesEnded;
    WriteSoundHead(*movie, sound->mp3);
    movie->sound = std::move(sound);
}

int SWFMovie_nextFrame(SWFMovie_s* movie)
{
    if (!movie)
        return 0;
    if (movie->sound)
        WriteSoundBlock(*movie);
    movie->timeline.EndFrame(movie->controls);
    SWFi_EncodeControls(movie->controls, movie->ids, movie->tags);
    movie->controls.clear();
    return ++movie->framesEnded;
}

namespace {

// The movie's file after its first 8 bytes: the rest of the header, then the tags. A frame not
// ended yet keeps its placements, without a ShowFrame.
SWFi_Bits MovieBody(SWFMovie_s& movie)
{
    SWFi_Bits body;
    const auto twips = [](float pixels) {
        return static_cast<int32_t>(std::lround(std::min(std::max(pixels, 0.0f), 5.0e7f) * kSWFi_Twips));
    };
    body.Rect(0, twips(movie.width), 0, twips(movie.height));
    body.U16(static_cast<uint32_t>(std::lround(movie.rate * 256.0f)) & 0xFFFFu);
    body.U16(static_cast<uint32_t>(std::min(std::max(movie.frameCount, movie.framesEnded), 0xFFFF)));
    SWFi_Bits background;
    background.Bytes(movie.background, 3);
    body.Tag(kSWFi_SetBackgroundColor, background);
    body.Append(movie.tags);
    // The pending frame's removals are dropped: after the last ShowFrame they would only blank the
    // movie when a player ends or loops there.
    std::vector<SWFi_Control> pending;
    for (const SWFi_Control& control : movie.controls) {
        if (control.kind != SWFi_Control::kRemove)
            pending.push_back(control);
    }
    movie.timeline.PendingControls(pending);
    SWFi_EncodeControls(pending, movie.ids, body);
    body.TagHeader(kSWFi_End, 0);
    return body;
}

// The movie goes to a new file beside the old one, which it replaces only once whole: a failed
// write keeps the older movie of that name. errno and *error tell the caller why.
int WriteMovieFile(const char* path, const SWFi_Bits& header, const std::vector<uint8_t>& payload,
                   RV_WriteError* error)
{
    RV_ReplacingFile replacing(path);
    FILE* file = replacing.IsMade() ? std::fopen(replacing.TempPath(), "wb") : nullptr;
    if (!file) {
        if (replacing.IsMade())
            error->Take("open", path);
        else
            *error = replacing.Error();
        errno = error->error;
        return RVi_Error(RV_ERR_FILE_NOT_OPENED);
    }
    const bool written = std::fwrite(header.Data().data(), 1, header.Size(), file) == header.Size() &&
                         std::fwrite(payload.data(), 1, payload.size(), file) == payload.size();
    if (!written)
        error->Take("write", replacing.WrittenPath());
    // A small movie reaches the disk only when its buffer is flushed: told as the write it is.
    if (!RV_CloseWrittenStream(file, replacing.WrittenPath(), error) || !written) {
        errno = error->error;
        return RVi_Error(RV_ERR_FILE_NOT_WRITTEN);
    }
    if (!replacing.Commit()) {
        *error = replacing.Error();
        errno = error->error;
        return RVi_Error(RV_ERR_FILE_NOT_WRITTEN);
    }
    return static_cast<int>(std::min<uint64_t>(header.Size() + payload.size(), 0x7FFFFFFF));
}

}  // namespace

int SWFMovie_save(SWFMovie_s* movie, const char* path, int level, RV_WriteError* error)
{
    RV_WriteError unused;
    if (!error)
        error = &unused;
    error->Clear();
    if (!movie || !path || !*path)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    if (movie->tooManyDefinitions)
        return RVi_Error(SWF_ERR_TOO_MANY_DEFINITIONS);
    // The header could not count them: a player would stop at the count and drop the rest.
    if (std::max(movie->frameCount, movie->framesEnded) > kSWFMaxFrames)
        return RVi_Error(SWF_ERR_TOO_MANY_FRAMES);
    const SWFi_Bits body = MovieBody(*movie);

    const uint64_t fileLength = 8 + static_cast<uint64_t>(body.Size());
    if (fileLength > 0xFFFFFFFFu)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    std::vector<uint8_t> payload;
    const bool compressed = level > 0;
    if (compressed) {
        uLongf size = compressBound(static_cast<uLong>(body.Size()));
        payload.resize(size);
        if (compress2(payload.data(), &size, body.Data().data(), static_cast<uLong>(body.Size()),
                      std::min(level, 9)) != Z_OK)
            return RVi_Error(RV_ERR_NO_MEMORY);
        payload.resize(size);
    } else {
        payload = body.Data();
    }
    SWFi_Bits header;
    header.Bytes(compressed ? "CWS" : "FWS", 3);
    header.U8(kVersion);
    header.U32(static_cast<uint32_t>(fileLength));
    return WriteMovieFile(path, header, payload, error);
}

const char* SWFi_SaveErrorText(int code)
{
    switch (code) {
        case SWF_ERR_TOO_MANY_DEFINITIONS:
            return "the movie needs more than 65,535 shapes, bitmaps and clips";
        case SWF_ERR_TOO_MANY_FRAMES:
            return "an SWF movie holds at most 65,535 frames";
        case RV_ERR_BAD_ARGUMENT:
            return "no movie or file name, or the movie is larger than 4 GiB";
        case RV_ERR_NO_MEMORY:
            return "out of memory while compressing";
        case RV_ERR_FILE_NOT_OPENED:
            return "the file could not be created";
        case RV_ERR_FILE_NOT_WRITTEN:
            return "the file could not be written completely";
        default:
            return "unknown error";
    }
}

std::string SWFi_FrameCountRefusal(int64_t frames)
{
    if (frames <= kSWFMaxFrames)
        return std::string();
    return std::string(SWFi_SaveErrorText(SWF_ERR_TOO_MANY_FRAMES)) + "; this one would have " +
           std::to_string(frames);
}

std::string SWFi_SaveFailureText(int code, int error)
{
    std::string why = SWFi_SaveErrorText(code);
    if ((code == RV_ERR_FILE_NOT_OPENED || code == RV_ERR_FILE_NOT_WRITTEN) && error != 0)
        why = why + ": " + std::strerror(error);
    return why;
}
