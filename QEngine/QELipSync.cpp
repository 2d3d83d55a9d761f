/*
 * Holds a scene's lip-sync settings and moves them to and from the "talkShaper" text block.
 * WriteBlock prints the settings of a figure that belongs to the current scene, with the
 * transcript split into one "textLine" per line. Reading goes through three nested handlers:
 * tovelDocCmd_talkShaper finds or creates the scene's settings and starts a sub-parser,
 * talkShaper_getParms handles each keyword in it, and talkShaper_textLine rebuilds the transcript.
 * The settings object travels between them as the parser's data pointer, so a keyword must be both
 * written and registered under the same spelling to survive a round trip.
 */
#include "QEngine/QELipSync.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char kQELipSyncSrc[] = "QEngine/QELipSync";
constexpr int kValueSize = 1024;  // a value line holds at most 1,023 characters

// The cast is unchecked: the item must be the QELipSync pointer that was given to the sub-parser's
// SetData.
QELipSync* SettingsOf(void* item)
{
    return static_cast<QELipSync*>(item);
}

// Figures are compared by address and the pointer is not dereferenced, so a borrowed figure can be
// tested before it is used. The list counts from 1, and a null scene gives false.
bool InSceneFigures(const QEScene* scene, const QEFigure* figure)
{
    for (int32_t i = 1; scene != nullptr && i <= scene->mFigureList.Count(); ++i)
        if (scene->mFigureList.NthItem(i) == figure)
            return true;
    return false;
}

}  // namespace

uint32_t QELipSync::msRandomSeed = 0;

QELipSync::QELipSync() : mPhonemeMap(32, 37), mMorphMap(10)
{
    BString language;
    if (gXMLStringRes != nullptr && gXMLStringRes->GetStringResNoAssert(100, 0, language, false, false))
        mLanguage = language;
}

QELipSync::QELipSync(QEFigure* figure, BSound*, const char*) : QELipSync()
{
    mFigure = figure;
    PB_ASSERT(false, kQELipSyncSrc);
}

// The sound, figure, channels, events and key layer are borrowed, so nothing is deleted here.
QELipSync::~QELipSync() = default;

void QELipSync::SetFigureAndSound(QEFigure* figure, BSound* sound)
{
    mFigure = figure;
    mSound = sound;
}

void QELipSync::SetText(const char* text)
{
    mText = text != nullptr ? text : "";
}

void QELipSync::SetLayerName(const char* name)
{
    if (name != nullptr)
        mLayerName = name;
}

void QELipSync::SetBlinkRate(float seconds)
{
    mBlinkRate = seconds < 1.0f ? 1.0f : seconds;
}

int QELipSync::WriteBlock(BFile* file)
{
    QEScene* scene = QEScene::msCurrentScene;
    if (file == nullptr || scene == nullptr)
        return 0;
    // The fallback figure is kept in mFigure even if the membership test below then rejects it and
    // nothing is written.
    if (mFigure == nullptr)
        mFigure = scene->mCurrentFigure;
    if (mFigure == nullptr || !InSceneFigures(scene, mFigure))
        return 0;
    file->printf("\ntalkShaper %s\n\t{\n", "defaultTalk");
    file->printf("\tfigName    %s\n", mFigure->GetName());
    file->printf("\ttalkRange    %d    %d\n", mTalkStart, mTalkEnd);
    file->printf("\tblinkRate     %f\n", double(mBlinkRate));
    file->printf("\theadMotion     %d\n", mHeadMotion ? 1 : 0);
    file->printf("\teyeMotion     %d\n", mEyeMotion ? 1 : 0);
    file->printf("\tanger    %f\n", double(mAnger));
    file->printf("\tdisgust    %f\n", double(mDisgust));
    file->printf("\tfear    %f\n", double(mFear));
    file->printf("\tsurprise    %f\n", double(mSurprise));
    file->printf("\tjoy    %f\n", double(mJoy));
    file->printf("\tsadness    %f\n", double(mSadness));
    file->printf("\tlanguage    %s\n", mLanguage.c_str());
    const std::string text = mText.c_str();
    if (!text.empty()) {
        file->printf("\taudioText    %s\n", "defaultAudio");
        file->printf("\t\t{\n");
        // The part before the first line feed only when not empty; every later line, empty or not.
        // The engine's text is UTF-8 already, so each line is written whole.
        size_t end = text.find('\n');
        // Without a line feed, end is npos and substr returns the whole text, after which the loop
        // does not run.
        if (end != 0)
            file->printf("\t\ttextLine %s\n", text.substr(0, end).c_str());
        // The size test stops a final line feed from producing an extra empty line. "a\n\nb" gives
        // the lines "a", "" and "b", while "a\n" gives only "a".
        while (end != std::string::npos && end + 1 < text.size()) {
            const size_t from = end + 1;
            end = text.find('\n', from);
            file->printf("\t\ttextLine %s\n",
                         text.substr(from, end == std::string::npos ? end : end - from).c_str());
        }
        file->printf("\t\t}\n");
    }
    file->printf("\t}\n");
    return 1;
}

// ==== the block's reader =========================================================================

long tovelDocCmd_talkShaper(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || scene == nullptr)
        return 0;
    // Settings the scene already has are updated in place, so a key absent from the block keeps
    // its current value.
    if (scene->LipSync() == nullptr) {
        QELipSync* settings = new (std::nothrow) QELipSync();
        if (settings == nullptr) {
            // Skipping the block keeps its contents from being taken for top-level keywords.
            parser->IgnoreNextBlock(file);
            return 0;
        }
        scene->SetLipSync(settings);
    }
    char name[kValueSize];
    // This also moves the file past the keyword's line, so the sub-parser starts at the opening
    // brace.
    file->readUntilEOL(name, kValueSize, false);  // the block's name is not kept
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(scene);
    sub.SetData(scene->LipSync());
    // One handler serves all the keywords and tells them apart by string comparison. A new key
    // needs an entry here and a branch in talkShaper_getParms.
    for (const char* keyword : {"figName", "talkRange", "blinkRate", "headMotion", "eyeMotion", "anger",
                                "disgust", "fear", "surprise", "joy", "sadness", "audioText", "language"})
        sub.AddCommand(keyword, talkShaper_getParms, 0);
    sub.ParseAsciiStream(file);
    return 0;
}

long talkShaper_getParms(BFile* file, QEParser* parser, char* keyword, char*, void* item)
{
    QELipSync* s = SettingsOf(item);
    if (file == nullptr || s == nullptr || keyword == nullptr)
        return 0;
    char value[kValueSize];
    // The rest of the line is read before the keyword is examined, which for "audioText" takes the
    // name off the line ahead of its sub-block. A failed read leaves an empty string, so the
    // numeric scans below fail and the fields keep their values.
    if (file->readUntilEOL(value, kValueSize, false) <= 0)
        value[0] = '\0';
    const auto is = [keyword](const char* word) { return std::strcmp(keyword, word) == 0; };
    bool parsed = true;
    if (is("figName")) {
        // The speaking figure is not restored from the file.
    } else if (is("talkRange")) {
        long start = 0, end = 0;
        // Both numbers must be present before either is stored: "10 50" sets the range to 10
        // through 50, while "10" alone changes nothing and counts as a parse failure.
        if ((parsed = std::sscanf(value, " %ld %ld", &start, &end) == 2)) {
            s->mTalkStart = static_cast<int32_t>(start);
            s->mTalkEnd = static_cast<int32_t>(end);
        }
    } else if (is("blinkRate")) {
        float rate = 0.0f;
        if ((parsed = std::sscanf(value, " %f ", &rate) == 1))
            s->mBlinkRate = rate;  // as read: no minimum
    } else if (is("headMotion") || is("eyeMotion")) {
        int on = 0;
        if ((parsed = std::sscanf(value, " %d ", &on) == 1))
            (is("headMotion") ? s->mHeadMotion : s->mEyeMotion) = on != 0;
    } else if (is("language")) {
        char word[256];
        // The width of 255 leaves room for the terminating zero in the 256-byte buffer.
        if ((parsed = std::sscanf(value, " %255s ", word) == 1))
            s->mLanguage = word;
    } else if (is("audioText")) {
        // The nested parser gets the same settings as its data, so each "textLine" adds to this
        // object's text.
        QEParser sub;
        sub.SetOuter(parser);
        sub.SetScene(parser != nullptr ? parser->GetScene() : nullptr);
        sub.SetData(s);
        sub.AddCommand("textLine", talkShaper_textLine, 0);
        sub.ParseAsciiStream(file);
    } else {
        // A keyword that matches no emotion leaves the pointer null. The scan is then skipped and
        // parsed stays true, so it is not reported as a failure.
        float* emotion = is("anger")      ? &s->mAnger
                         : is("disgust")  ? &s->mDisgust
                         : is("fear")     ? &s->mFear
                         : is("surprise") ? &s->mSurprise
                         : is("joy")      ? &s->mJoy
                         : is("sadness")  ? &s->mSadness
                                          : nullptr;
        float v = 0.0f;
        if (emotion != nullptr && (parsed = std::sscanf(value, " %f ", &v) == 1))
            *emotion = v;
    }
    // A malformed value is only reported to the assertion hook; the handler returns 0 either way.
    PB_ASSERT(parsed, kQELipSyncSrc);
    return 0;
}

long talkShaper_textLine(BFile* file, QEParser*, char*, char*, void* item)
{
    QELipSync* s = SettingsOf(item);
    if (file == nullptr || s == nullptr)
        return 0;
    char line[kValueSize];
    if (file->readUntilEOL(line, kValueSize, false) <= 0)
        line[0] = '\0';
    // The line feed goes in front of a line, and only when text is already there, so "Hello" and
    // "World" become "Hello\nWorld" with no feed at the end. An empty line after the first text
    // still adds its feed, which preserves blank lines inside the transcript.
    if (s->mText.c_str()[0] != '\0')
        s->mText += "\n";
    s->mText += line;
    return 0;
}
