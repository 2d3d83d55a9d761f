// The "movieInfo" block of the 3D scene text format: the timeline's settings as QEMovie writes
// them and the keyword handlers that read them back into the current timeline gMovie, with the
// nested "flashInfo" block of the flash export parameters and the movie data section of very old
// files. While a file is imported into a scene, most settings of the file are left alone.
#include "QEngine/QEMovieInfoBlock.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

namespace {
// Passed to PB_ASSERT with the checks that a word read from the file is one of those expected.
const char kQEMovieInfoBlockFile[] = "QEngine/QEMovieInfoBlock";
// Equals the length of mColors. The stored colour count can be larger, since it is kept as read,
// so both the writer's loop and the "color" handler test against this limit as well.
constexpr int kMaxColors = 256;

// The next colour slot a "color" line fills while a flash block is read.
int sFlashParser_ColorIndex = 0;

// Gives exactly the two words ReadBool accepts, so a boolean written here reads back as the same
// value.
const char* TrueFalse(bool b)
{
    return b ? "true" : "false";
}

// A word "true" or "false"; any other word is false and reported. False when none can be read.
bool ReadBool(BFile* file, bool* out)
{
    char word[128] = {};
    if (file == nullptr || !file->getword(word, sizeof word))
        return false;
    if (std::strcmp(word, "true") == 0) {
        *out = true;
    } else {
        PB_ASSERT(std::strcmp(word, "false") == 0, kQEMovieInfoBlockFile);
        *out = false;
    }
    // True means that a word was read, whatever its value; the callers leave their setting alone
    // when this is false.
    return true;
}

// A null keyword matches no name, so a handler called with one runs through its whole chain of
// comparisons and changes nothing.
bool QEMovieInfoBlockIs(const char* keyword, const char* name)
{
    return keyword != nullptr && std::strcmp(keyword, name) == 0;
}

// A movie named by a full path: as saved, else a file of the same name beside the scene.
std::string FindMovie(const std::string& saved)
{
    // With an error code the file tests do not throw: a path that cannot be examined counts as not
    // being a file, and the search goes on.
    std::error_code error;
    if (std::filesystem::is_regular_file(saved, error))
        return saved;
    // Only the last part of the path is kept. With a saved "/old/clips/sky.mov" and the scene
    // folder "/work", the second place tried is "/work/sky.mov". A path ending in a slash has no
    // last part, and nothing is tried for it.
    const std::string name = std::filesystem::path(saved).filename().string();
    if (!name.empty() && gSceneFolder[0] != '\0') {
        const std::filesystem::path beside = std::filesystem::path(gSceneFolder) / name;
        if (std::filesystem::is_regular_file(beside, error))
            return beside.string();
    }
    // When neither place has the file, the saved path comes back unchanged, so the scene does not
    // lose the name it was given.
    return saved;
}
}  // namespace

// ---- writing -------------------------------------------------------------------------------------

int QEFlashExportParms::WriteData(BFile* file)
{
    if (file == nullptr)
        return 0;
    bool ok = file->printf("\tflashInfo\n");
    ok = file->printf("\t\t{\n");
    // The count has to come before the colours: when the block is read back, each "color" line is
    // accepted only while its slot lies below the count known by then.
    ok = file->printf("\t\tnumColors %d\n", mNumColors);
    ok = file->printf("\t\tcustomColors %s\n", TrueFalse(mCustomColors));
    // The count above is written as it stands, but at most 256 colours follow: a count of 300
    // gives "numColors 300" and 256 "color" lines. A zero or negative count gives none.
    for (int i = 0; i < std::min(mNumColors, kMaxColors); ++i) {
        const uint32_t c = mColors[i];
        // Each 8-bit channel becomes a fraction of 1, red first: 0x00FF8000 is written as "color 1
        // 0.501961 0".
        ok = file->printf("\t\tcolor %g %g %g\n", ((c >> 16) & 0xffu) / 255.0, ((c >> 8) & 0xffu) / 255.0,
                          (c & 0xffu) / 255.0);
    }
    // Any value other than 2 is written as "one", so such a value comes back as 1.
    ok = file->printf("\t\tquantOptions %s\n", mQuantizeOptions == 2 ? "all" : "one");
    ok = file->printf("\t\tquantFrame %d\n", mQuantizeFrame);
    ok = file->printf("\t\toverlapColors %s\n", TrueFalse(mOverlapColors));
    ok = file->printf("\t\touterLines %s\n", TrueFalse(mOuterLines));
    ok = file->printf("\t\tinnerLines %s\n", TrueFalse(mInnerLines));
    ok = file->printf("\t\tlineWidth %g\n", static_cast<double>(mLineWidth));
    ok = file->printf("\t\tautoPlay %s\n", TrueFalse(mAutoPlay));
    ok = file->printf("\t\t}\n");
    return ok ? 0 : -1;
}

void QEMovie::WriteMovieData(BFile* file)
{
    if (file == nullptr)
        return;
    // Each line must be written; the first failure marks the disk problem and ends the block.
    bool ok = true;
    // Takes the result of a printf that has already run. After a failure it returns false, which
    // stops the || chains below before their next printf is evaluated, so nothing more is written
    // by them and gSaveDiskProblem is set once.
    auto put = [&](bool written) {
        if (ok && !written) {
            ok = false;
            gSaveDiskProblem = 1;
        }
        return ok;
    };
    // The file gets "true" only with a shell present and a render style other than 3. Just the
    // written word depends on this; mAntiAlias keeps its value.
    const bool antiAlias = gVrelShell != nullptr && mRenderStyle != 3 && mAntiAlias;
    // numFrames must precede currentFrame, because SetCurrentFrame clamps to the count in force: a
    // saved frame 80 read while the count is still 30 would end up as 29. The current frame loses
    // its fraction here, so 12.7 is saved as 12. Each keyword must also be registered in
    // tovelDocCmd_movieInfoBlock to be read back.
    if (!put(file->printf("\nmovieInfo\n\t{\n")) ||
        !put(file->printf("\tnumFrames    %ld\n", long{mNumbFrames})) ||
        !put(file->printf("\tloopStart    %ld\n", long{mLoopStart})) ||
        !put(file->printf("\tloopEnd      %ld\n", long{mLoopEnd})) ||
        !put(file->printf("\tcurrentFrame %ld\n", static_cast<long>(mCurrentFrame))) ||
        !put(file->printf("\tframesPerSec %ld\n", long{mFramesPerSecond})) ||
        !put(file->printf("\toutputWidth %ld\n", long{mOutputWidth})) ||
        !put(file->printf("\toutputHeight %ld\n", long{mOutputHeight})) ||
        !put(file->printf("\toutputFramesPerSec %ld\n", long{mOutputFramesPerSecond})) ||
        !put(file->printf("\toutputStartFrame %ld\n", long{mOutputStartFrame})) ||
        !put(file->printf("\toutputEndFrame %ld\n", long{mOutputEndFrame})) ||
        !put(file->printf("\tuseCustomFramesPerSec %ld\n", long{mUseCustomOutputRate})) ||
        !put(file->printf("\trenderStyle %ld\n", long{mRenderStyle})) ||
        !put(file->printf("\toutputType %ld\n", long{mOutputType})) ||
        !put(file->printf("\tres %g\n", static_cast<double>(mResolution))) ||
        !put(file->printf(mRealTimePlayback ? "\trealTimeMode 1\n" : "\trealTimeMode 0\n")) ||
        !put(file->printf(mLoopMode ? "\tloopMode 1\n" : "\tloopMode 0\n")) ||
        !put(file->printf("\tmovieName %s\n", mMovieName)))
        return;
    // The background movie is kept by name only.
    if (mBGMovieFile[0] != '\0' &&
        (!put(file->printf("\tmovieFile %s\n", mBGMovieFile)) || !put(file->printf("\t\t%ld %ld\n", 0L, 0L))))
        return;
    if (!put(file->printf(mBGMovieOn ? "\tbgMovieOn 1\n" : "\tbgMovieOn 0\n")))
        return;
    // Without a sound none of the sound lines are written, not even when a sound file name is set.
    if (mSound != nullptr) {
        // The sound's own path comes first and the timeline's file name is the fallback. That name
        // may be null, which "%s" must not receive, hence the empty string below. The two zeros on
        // the next line stand where the reader expects a volume and a folder number; without them
        // it would not take the path.
        const char* path = !mSound->mPath.empty() ? mSound->mPath.c_str() : GetSoundFileName();
        if (!put(file->printf("\tsoundFile %s\n", path != nullptr ? path : "")) ||
            !put(file->printf("\t\t%ld %ld\n", 0L, 0L)) ||
            !put(file->printf("\tsoundMute %d\n", mSound->mMute ? 1 : 0)) ||
            !put(file->printf("\tsoundStartEnd  %ld   %ld\n", long{mSound->mStartTime.frame},
                              long{mSound->mEndTime.frame})))
            return;
    }
    if (!put(file->printf("\tantiAlias\t%s\n", TrueFalse(antiAlias))) ||
        !put(file->printf("\tmotionBlur\t%s\n", TrueFalse(mMotionBlur))) ||
        !put(file->printf("\tmBlurAmount\t%f\n", static_cast<double>(mMotionBlurAmount))))
        return;
    mFlashParms.WriteData(file);
    put(file->printf("\t}\n"));
}

// ---- reading -------------------------------------------------------------------------------------

long movieInfoCmd_getLong(BFile* file, QEParser*, char* keyword, char*, void*)
{
    // Shared by the keywords that carry one whole number. The number is read before the tests for
    // a timeline or an import, so a value that is then ignored has still been taken from the
    // stream and is not met as the next keyword.
    long n = 0;
    if (file == nullptr || !file->getlong(&n) || gMovie == nullptr)
        return 0;
    QEMovie* movie = gMovie;
    // A long can be wider than the 32-bit settings, so the value is held to their range first:
    // 5000000000 becomes 2147483647 instead of wrapping.
    const int v = static_cast<int>(std::max<long>(std::min<long>(n, INT32_MAX), INT32_MIN));
    if (QEMovieInfoBlockIs(keyword, "numFrames")) {
        // An import can lengthen the timeline but not shorten it: with 100 frames in the scene, a
        // file of 60 leaves 100 and a file of 150 gives 150. An unchanged count makes
        // SetNumbFrames return -1, which is no error here.
        movie->SetNumbFrames(gImportingFile ? std::max(v, movie->GetNumbFrames()) : v, kFrameCountQuiet);
        return 0;
    }
    // From here on an import changes nothing. "endFrame" is dropped in every case, since
    // GetEndFrame works the last frame out from the count.
    if (gImportingFile || QEMovieInfoBlockIs(keyword, "endFrame"))
        return 0;
    // Most of these are plain stores. The current frame goes through SetCurrentFrame to be
    // clamped, with its three switches off so that loading neither marks the frame changed nor
    // interpolates channels or updates materials.
    if (QEMovieInfoBlockIs(keyword, "loopStart"))
        movie->SetLoopStart(v);
    else if (QEMovieInfoBlockIs(keyword, "loopEnd"))
        movie->SetLoopEnd(v);
    else if (QEMovieInfoBlockIs(keyword, "currentFrame"))
        movie->SetCurrentFrame(static_cast<float>(v), kFrameUnchanged, kFrameNoInterpolation,
                               kFrameKeepMaterials);
    else if (QEMovieInfoBlockIs(keyword, "realTimeMode"))
        movie->mRealTimePlayback = v != 0;
    else if (QEMovieInfoBlockIs(keyword, "loopMode"))
        movie->mLoopMode = v != 0;
    else if (QEMovieInfoBlockIs(keyword, "framesPerSec"))
        movie->mFramesPerSecond = v;
    else if (QEMovieInfoBlockIs(keyword, "outputWidth"))
        movie->mOutputWidth = v;
    else if (QEMovieInfoBlockIs(keyword, "outputHeight"))
        movie->mOutputHeight = v;
    else if (QEMovieInfoBlockIs(keyword, "outputFramesPerSec"))
        movie->mOutputFramesPerSecond = v;
    else if (QEMovieInfoBlockIs(keyword, "outputStartFrame"))
        movie->mOutputStartFrame = v;
    else if (QEMovieInfoBlockIs(keyword, "outputEndFrame"))
        movie->mOutputEndFrame = v;
    else if (QEMovieInfoBlockIs(keyword, "useCustomFramesPerSec"))
        movie->mUseCustomOutputRate = static_cast<uint8_t>(n & 0xff);
    else if (QEMovieInfoBlockIs(keyword, "renderStyle"))
        movie->mRenderStyle = v;
    else if (QEMovieInfoBlockIs(keyword, "outputType"))
        movie->mOutputType = v;
    return 0;
}

long movieInfoCmd_res(BFile* file, QEParser*, char*, char*, void*)
{
    float f = 0.0f;
    // The order of the tests matters: the number is read first and only then refused for want of a
    // timeline or during an import. If no number can be read, the resolution keeps its earlier
    // value.
    if (file != nullptr && file->getfloat(&f) && gMovie != nullptr && !gImportingFile)
        gMovie->mResolution = f;
    return 0;
}

long movieInfoCmd_movieName(BFile* file, QEParser*, char*, char*, void*)
{
    char name[256] = {};
    if (file == nullptr)
        return 0;
    // The name is the rest of the line and may contain spaces. It is read even during an import,
    // to move the stream past it.
    file->readUntilEOL(name, sizeof name, false);
    if (gMovie != nullptr && !gImportingFile) {
        std::snprintf(gMovie->mMovieName, sizeof gMovie->mMovieName, "%s", name);
    }
    return 0;
}

long movieInfoCmd_movieFile(BFile* file, QEParser*, char*, char*, void*)
{
    char path[1024] = {};
    if (file == nullptr)
        return 0;
    file->readUntilEOL(path, sizeof path, true);
    // The volume and folder numbers of the saved form name no folder here and are ignored.
    long volume = 0, folder = 0;
    // Both numbers must be read before the import test, or the parser would find them where it
    // expects a keyword. If either is missing, the path is dropped too.
    if (!file->getlong(&volume) || !file->getlong(&folder) || gMovie == nullptr || gImportingFile)
        return 0;
    const std::string found = FindMovie(path);
    if (!gMovie->LoadBGMovieFromFullPath(found.c_str())) {
        bWarning(XMLStringResGetLocStr(1031, 26, "The background movie was not found.").c_str());
        return 0;
    }
    // The path that was found is stored, not the one in the file, so a movie discovered beside the
    // scene is saved with its new place next time.
    std::snprintf(gMovie->mBGMovieFile, sizeof gMovie->mBGMovieFile, "%s", found.c_str());
    return 0;
}

long movieInfoCmd_bgMovieOn(BFile* file, QEParser*, char*, char*, void*)
{
    long n = 0;
    // Only 1 switches the background movie on; any other number switches it off.
    if (file != nullptr && file->getlong(&n) && gMovie != nullptr && !gImportingFile)
        gMovie->mBGMovieOn = n == 1;
    return 0;
}

long movieInfoCmd_soundFile(BFile* file, QEParser*, char*, char*, void*)
{
    char path[1024] = {};
    if (file == nullptr)
        return 0;
    file->readUntilEOL(path, sizeof path, true);
    long volume = 0, folder = 0;
    // As with the background movie, path and numbers are consumed before anything is refused.
    // Besides an import, the kIOKeepSound flag also leaves the timeline's sound name as it is.
    if (!file->getlong(&volume) || !file->getlong(&folder) || gMovie == nullptr || gImportingFile ||
        (gIOFlags & kIOKeepSound))
        return 0;
    // The writer saves the POSIX path; only a colon-separated path of an old file is converted.
    if (path[0] == '/') {
        gMovie->SetSoundFileName(path);
        return 0;
    }
    char posix[1024] = {};
    // A zero volume or folder number means none was saved, and the current default takes its
    // place; the two are replaced independently of each other.
    MacFilePathToDarwinPath(path, posix, static_cast<short>(volume != 0 ? volume : gDefaultVolumeRefNum),
                            folder != 0 ? folder : static_cast<long>(gDefaultDirID));
    gMovie->SetSoundFileName(posix);
    return 0;
}

long movieInfoCmd_soundMute(BFile* file, QEParser*, char*, char*, void*)
{
    long n = 0;
    if (file == nullptr || !file->getlong(&n) || gMovie == nullptr || gImportingFile)
        return 0;
    // The mute state lives in the sound, so without one the number is read and dropped. Unlike
    // bgMovieOn, any nonzero number counts as on.
    if (BSound* sound = gMovie->GetSound())
        sound->mMute = n != 0;
    return 0;
}

long movieInfoCmd_soundStartEnd(BFile* file, QEParser*, char*, char*, void*)
{
    long s = 0, e = 0;
    if (file == nullptr || !file->getlong(&s) || !file->getlong(&e) || gMovie == nullptr || gImportingFile ||
        (gIOFlags & kIOKeepSound))
        return 0;
    BSound* sound = gMovie->GetSound();
    if (sound == nullptr)
        return 0;
    // The existing time code is copied and only its frame replaced, so its other fields survive.
    // mStartFrame repeats the same frame and has to be set along with it.
    BTimeCode start = sound->mStartTime;
    start.frame = static_cast<int32_t>(s);
    sound->mStartTime = start;
    sound->mStartFrame = start.frame;
    sound->mChanged = true;
    BTimeCode end = start;
    // The end cannot pass the sound's last frame, counted from the new start. With start 10 and a
    // length of 100 frames the limit is 109: a saved 200 becomes 109, a saved 50 stays. The start
    // must therefore be settled first.
    end.frame = static_cast<int32_t>(std::min<long>(e, long{start.frame} + sound->mLengthInFrames - 1));
    sound->mEndTime = end;
    sound->mChanged = true;
    return 0;
}

long movieInfoCmd_getBool(BFile* file, QEParser*, char* keyword, char*, void*)
{
    bool b = false;
    // There is no import test here, so unlike the numeric settings these two are taken over from
    // an imported file as well. ReadBool deals with a null file itself.
    if (!ReadBool(file, &b) || gMovie == nullptr)
        return 0;
    if (QEMovieInfoBlockIs(keyword, "antiAlias"))
        gMovie->mAntiAlias = b;
    else if (QEMovieInfoBlockIs(keyword, "motionBlur"))
        gMovie->mMotionBlur = b;
    return 0;
}

long movieInfoCmd_getMBlur(BFile* file, QEParser*, char*, char*, void*)
{
    float f = 0.0f;
    // Taken over during an import too, like the motionBlur switch it belongs with.
    if (file != nullptr && file->getfloat(&f) && gMovie != nullptr)
        gMovie->mMotionBlurAmount = f;
    return 0;
}

long flashInfoCmd_intval(BFile* file, QEParser* parser, char* keyword, char*, void* data)
{
    int n = 0;
    // The target is the data argument or, when that is null, the object movieInfoCmd_flashBlock
    // attached to the parser. In the second case the parser must not be null.
    QEFlashExportParms* parms = static_cast<QEFlashExportParms*>(data != nullptr ? data : parser->GetData());
    if (file == nullptr || !file->getint(&n) || parms == nullptr)
        return 0;
    // The count is stored unchecked, so code that walks mColors must also stop at kMaxColors.
    if (QEMovieInfoBlockIs(keyword, "numColors"))
        parms->mNumColors = n;
    else if (QEMovieInfoBlockIs(keyword, "quantFrame"))
        parms->mQuantizeFrame = n;
    return 0;
}

long flashInfoCmd_boolval(BFile* file, QEParser* parser, char* keyword, char*, void* data)
{
    bool b = false;
    QEFlashExportParms* parms = static_cast<QEFlashExportParms*>(data != nullptr ? data : parser->GetData());
    if (!ReadBool(file, &b) || parms == nullptr)
        return 0;
    if (QEMovieInfoBlockIs(keyword, "customColors"))
        parms->mCustomColors = b;
    else if (QEMovieInfoBlockIs(keyword, "overlapColors"))
        parms->mOverlapColors = b;
    else if (QEMovieInfoBlockIs(keyword, "outerLines"))
        parms->mOuterLines = b;
    else if (QEMovieInfoBlockIs(keyword, "innerLines"))
        parms->mInnerLines = b;
    else if (QEMovieInfoBlockIs(keyword, "autoPlay"))
        parms->mAutoPlay = b;
    return 0;
}

long flashInfoCmd_colorval(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    QEFlashExportParms* parms = static_cast<QEFlashExportParms*>(data != nullptr ? data : parser->GetData());
    // All three channels are needed; a line cut short stores nothing and does not use up a slot.
    if (file == nullptr || !file->getfloat(&r) || !file->getfloat(&g) || !file->getfloat(&b) ||
        parms == nullptr)
        return 0;
    // Channels are scaled to 0 .. 255, cut to whole numbers and packed as 0x00RRGGBB: "1 0.5 0"
    // gives 0x00FF7F00.
    const uint32_t packed = (static_cast<uint32_t>(static_cast<int>(r * 255.0f)) << 16) |
                            (static_cast<uint32_t>(static_cast<int>(g * 255.0f)) << 8) |
                            static_cast<uint32_t>(static_cast<int>(b * 255.0f));
    parms->mColorsUnset = false;
    const int i = sFlashParser_ColorIndex;
    // A colour beyond the count or the array is read but dropped, and the index then stays put.
    // Without a preceding numColors line the limit is the count the parameters already had, 4 in a
    // fresh object.
    if (i >= 0 && i < parms->mNumColors && i < kMaxColors) {
        parms->mColors[i] = packed;
        ++sFlashParser_ColorIndex;
    }
    return 0;
}

long flashInfoCmd_quantOptions(BFile* file, QEParser* parser, char*, char*, void* data)
{
    char word[128] = {};
    QEFlashExportParms* parms = static_cast<QEFlashExportParms*>(data != nullptr ? data : parser->GetData());
    if (file == nullptr || !file->getword(word, sizeof word) || parms == nullptr)
        return 0;
    // Set before the word is looked at, so an unknown word, which is reported below, still leaves
    // a valid choice: one frame.
    parms->mQuantizeOptions = 1;
    if (std::strcmp(word, "all") == 0)
        parms->mQuantizeOptions = 2;
    else
        PB_ASSERT(std::strcmp(word, "one") == 0, kQEMovieInfoBlockFile);
    return 0;
}

long flashInfoCmd_floatval(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float f = 0.0f;
    QEFlashExportParms* parms = static_cast<QEFlashExportParms*>(data != nullptr ? data : parser->GetData());
    // The keyword is not compared because lineWidth is the only one registered with this handler.
    if (file != nullptr && file->getfloat(&f) && parms != nullptr)
        parms->mLineWidth = f;
    return 0;
}

long movieInfoCmd_flashBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr || gMovie == nullptr)
        return 0;
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    sub->SetScene(parser != nullptr ? parser->GetScene() : nullptr);
    // The handlers registered below write into this object, so it must be attached before parsing
    // starts.
    sub->SetData(gMovie->GetFlashParms(nullptr));
    // The index outlives a block, so it has to go back to 0 here; otherwise the colours of a
    // second scene file would continue after those of the first.
    sFlashParser_ColorIndex = 0;
    sub->AddCommand("numColors", flashInfoCmd_intval, 0);
    sub->AddCommand("customColors", flashInfoCmd_boolval, 0);
    sub->AddCommand("color", flashInfoCmd_colorval, 0);
    sub->AddCommand("quantOptions", flashInfoCmd_quantOptions, 0);
    sub->AddCommand("quantFrame", flashInfoCmd_intval, 0);
    sub->AddCommand("overlapColors", flashInfoCmd_boolval, 0);
    sub->AddCommand("outerLines", flashInfoCmd_boolval, 0);
    sub->AddCommand("innerLines", flashInfoCmd_boolval, 0);
    sub->AddCommand("lineWidth", flashInfoCmd_floatval, 0);
    sub->AddCommand("autoPlay", flashInfoCmd_boolval, 0);
    sub->ParseAsciiStream(file);
    return 0;
}

long tovelDocCmd_movieInfoBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr)
        return 0;
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    sub->SetScene(parser != nullptr ? parser->GetScene() : nullptr);
    // These share one handler that tells them apart by name, so a new numeric setting needs an
    // entry here and a branch in movieInfoCmd_getLong. The writer does not produce endFrame; it is
    // listed so that files containing it have its number consumed.
    for (const char* keyword :
         {"numFrames", "endFrame", "loopStart", "loopEnd", "currentFrame", "realTimeMode", "loopMode",
          "framesPerSec", "outputWidth", "outputHeight", "outputFramesPerSec", "outputStartFrame",
          "outputEndFrame", "useCustomFramesPerSec", "renderStyle"})
        sub->AddCommand(keyword, movieInfoCmd_getLong, 0);
    sub->AddCommand("res", movieInfoCmd_res, 0);
    sub->AddCommand("movieName", movieInfoCmd_movieName, 0);
    sub->AddCommand("outputType", movieInfoCmd_getLong, 0);
    sub->AddCommand("movieFile", movieInfoCmd_movieFile, 0);
    sub->AddCommand("bgMovieOn", movieInfoCmd_bgMovieOn, 0);
    sub->AddCommand("soundFile", movieInfoCmd_soundFile, 0);
    sub->AddCommand("soundMute", movieInfoCmd_soundMute, 0);
    sub->AddCommand("soundStartEnd", movieInfoCmd_soundStartEnd, 0);
    sub->AddCommand("antiAlias", movieInfoCmd_getBool, 0);
    sub->AddCommand("motionBlur", movieInfoCmd_getBool, 0);
    // The nested block gets a parser of its own, so its keywords are known only inside it.
    sub->AddCommand("flashInfo", movieInfoCmd_flashBlock, 0);
    sub->AddCommand("mBlurAmount", movieInfoCmd_getMBlur, 0);
    sub->ParseAsciiStream(file);
    return 0;
}

void QEMovie::ReadMovieData(BFile* file)
{
    // Later versions keep these settings in the "movieInfo" block, so for them the stream is not
    // touched.
    if (file == nullptr || gFileVersion >= 2)
        return;
    char word[32];
    // Reads word by word up to END_MOVIE_DATA or until no word is left. Words other than the five
    // known ones are skipped singly, and so are any values after them.
    while (file->getword(word, sizeof word)) {
        if (std::strcmp(word, "END_MOVIE_DATA") == 0)
            return;
        const bool frames = std::strcmp(word, "FRAMES") == 0;
        if (!frames && std::strcmp(word, "LOOP_START") != 0 && std::strcmp(word, "LOOP_END") != 0 &&
            std::strcmp(word, "CURRENT_FRAME") != 0 && std::strcmp(word, "END_FRAME") != 0)
            continue;
        long n = 0;
        if (!file->getlong(&n)) {
            // A known keyword without a number closes the file, which ends reading for the whole
            // file and not just for this section.
            file->Close();
            return;
        }
        const int count = static_cast<int>(std::max<long>(std::min<long>(n, INT32_MAX), INT32_MIN));
        // Only FRAMES has an effect; the numbers of the other keywords are read to get past them.
        // As in the newer block, an import may raise the count but not lower it.
        if (frames && (!gImportingFile || count > mNumbFrames))
            SetNumbFrames(count, kFrameCountQuiet);
    }
}
