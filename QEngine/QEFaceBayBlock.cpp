// The "faceBay" block of the 3D scene text format: the face-shaping status record written by the
// scene and read back by the keyword handlers below. Every line the writer emits is read back
// into the same field.
#include "Base/BFile.h"
#include "QEngine/QEFaceBayParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

namespace {

// Counts above this are a damaged block, never a huge allocation.
constexpr int32_t kMaxCount = 1000000;

// Where the reader is: the photograph whose lines are read and the next weight and feature point
// to fill. One block is read at a time on a thread; each thread keeps its own.
thread_local int32_t tCurrentView = 0;
// Rewound by faceBlockCmd_weightsBlock and advanced by faceBlockCmd_weight after each entry it
// stores.
thread_local int32_t tWeightCursor = 0;
// Rewound by faceBlockCmd_featurePointsBlock for each photograph, since both photographs fill
// arrays of their own from slot 0.
thread_local int32_t tFeaturePointCursor = 0;

// The cast is unchecked, so a parser running these handlers must have been given a
// QEFaceBayStatus, or null, through SetData.
QEFaceBayStatus* StatusOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEFaceBayStatus*>(parser->GetData()) : nullptr;
}

// Exact, case-sensitive match; a null keyword matches nothing.
bool QEFaceBayBlockIs(const char* keyword, const char* name)
{
    return keyword != nullptr && std::strcmp(keyword, name) == 0;
}

// A nested block read by a parser of its own with the same scene and record.
void ParseBlock(BFile* file, QEParser* parser,
                std::initializer_list<std::pair<const char*, QEParserHandler>> keywords)
{
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub || file == nullptr)
        return;
    // Nested handlers find the record through their own parser, so the data pointer has to be
    // passed down at each level; without it StatusOf gives null and the handlers store nothing.
    sub->SetScene(parser != nullptr ? parser->GetScene() : nullptr);
    sub->SetData(parser != nullptr ? parser->GetData() : nullptr);
    for (const auto& k : keywords)
        sub->AddCommand(k.first, k.second, 0);
    sub->ParseAsciiStream(file);
}

// The rest of the line without surrounding blanks and one pair of enclosing quotes; false when
// nothing is left.
bool ReadFileName(BFile* file, BString* out)
{
    char line[1024] = {};
    if (file == nullptr || file->readUntilEOL(line, sizeof line, false) < 0)
        return false;
    char* begin = line;
    // The cast to unsigned char is needed because isspace is undefined for negative char values,
    // which bytes above 127 can be.
    while (*begin != '\0' && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    size_t length = std::strlen(begin);
    while (length > 0 && std::isspace(static_cast<unsigned char>(begin[length - 1])))
        --length;
    // Quotes are removed after the outer blanks, so blanks inside them survive: a line holding "my
    // face.jpg" between blanks gives my face.jpg. A single quote character is too short for a pair
    // and stays as text.
    if (length >= 2 && begin[0] == '"' && begin[length - 1] == '"') {
        ++begin;
        length -= 2;
    }
    // The output is assigned just on success, so an empty name, quoted or not, leaves the caller's
    // string as it was.
    if (length == 0)
        return false;
    *out = BString(begin, uint32_t(length));
    return true;
}

// Reads up to count floats into out, each stored as soon as it is read; how many were read.
int QEFaceBayBlockReadFloats(BFile* file, float* out, int count)
{
    int n = 0;
    // The count is tested before the read, so no number beyond the last wanted one is taken from
    // the file. A failed read ends the loop and leaves the remaining slots of out alone.
    for (float f = 0.0f; n < count && file->getfloat(&f); ++n)
        out[n] = f;
    return n;
}

bool ReadCount(BFile* file, int32_t* n)
{
    int v = 0;
    // Accepts 0 to 1000000; for -1 or 1000001 the caller's n stays untouched and the array is not
    // resized.
    if (!file->getint(&v) || v < 0 || v > kMaxCount)
        return false;
    *n = v;
    return true;
}

}  // namespace

// ==== numbers ========================================================================================

long faceBlockCmd_intval(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEFaceBayStatus* status = StatusOf(parser);
    if (status == nullptr || file == nullptr)
        return 0;
    // Matters for numFeaturePoints, loaded and flipped, which exist once per photograph;
    // numWeights, textureType and warped ignore it.
    const int view = tCurrentView;
    if (QEFaceBayBlockIs(keyword, "numWeights")) {
        int32_t n = 0;
        // This gives the array its slots, so numWeights has to precede the weights block:
        // faceBlockCmd_weight fills existing slots and never grows the array.
        if (ReadCount(file, &n))
            status->mWeights.SetSize(n);
        return 0;
    }
    if (QEFaceBayBlockIs(keyword, "numFeaturePoints")) {
        int32_t n = 0;
        // The same order holds here: numFeaturePoints must come before the featurePoints block of
        // the same photograph.
        if (ReadCount(file, &n))
            status->mFeaturePoints[view].SetSize(n);
        return 0;
    }
    int v = 0;
    if (!file->getint(&v))
        return 0;
    if (QEFaceBayBlockIs(keyword, "textureType"))
        status->mTextureType = v;
    else if (QEFaceBayBlockIs(keyword, "loaded"))
        status->mLoaded[view] = v != 0;
    else if (QEFaceBayBlockIs(keyword, "flipped"))
        status->mFlipped[view] = v != 0;
    else if (QEFaceBayBlockIs(keyword, "warped"))
        status->mWarped = v != 0;
    return 0;
}

long faceBlockCmd_floatval(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEFaceBayStatus* status = StatusOf(parser);
    float v = 0.0f;
    // The number is read before the keyword is looked at, so a failed read leaves all three fields
    // unchanged.
    if (status == nullptr || file == nullptr || !file->getfloat(&v))
        return 0;
    if (QEFaceBayBlockIs(keyword, "caricatureFactor"))
        status->mCaricatureFactor = v;
    else if (QEFaceBayBlockIs(keyword, "scaleX"))
        status->mScaleX = v;
    else if (QEFaceBayBlockIs(keyword, "scaleZ"))
        status->mScaleZ = v;
    return 0;
}

long faceBlockCmd_weight(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEFaceBayStatus* status = StatusOf(parser);
    if (status == nullptr || file == nullptr)
        return 0;
    int first = 0, second = 0;
    float weight = 0.0f;
    // All three values must be read before a slot is used, so an incomplete entry neither changes
    // the array nor moves the cursor.
    if (!file->getint(&first) || !file->getint(&second) || !file->getfloat(&weight))
        return 0;
    // Entries beyond the announced count are dropped: after numWeights 2, a third w line finds the
    // cursor at 2 and stores nothing.
    if (tWeightCursor >= 0 && tWeightCursor < status->mWeights.Count())
        status->mWeights[tWeightCursor++] = WeightInfo{first, second, weight};
    return 0;
}

long faceBlockCmd_featurePoint(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEFaceBayStatus* status = StatusOf(parser);
    if (status == nullptr || file == nullptr)
        return 0;
    int id = 0;
    float x = 0.0f, y = 0.0f;
    if (!file->getint(&id) || !file->getfloat(&x) || !file->getfloat(&y))
        return 0;
    // The array belongs to the photograph chosen by ParseImageBlock, and its size was set by
    // numFeaturePoints.
    fm_Array<fm_FeaturePoint>& points = status->mFeaturePoints[tCurrentView];
    // Works like the weights: surplus points are ignored and the cursor moves just when a point is
    // stored.
    if (tFeaturePointCursor >= 0 && tFeaturePointCursor < points.Count())
        points[tFeaturePointCursor++] = fm_FeaturePoint{id, x, y};
    return 0;
}

long faceBlockCmd_croprect(BFile* file, QEParser* parser, char*, char*, void*)
{
    // Reads straight into the record, so if the third number cannot be read, the first two are
    // already replaced and the last two keep their old values.
    if (QEFaceBayStatus* status = StatusOf(parser); status != nullptr && file != nullptr)
        QEFaceBayBlockReadFloats(file, status->mCropRect[tCurrentView], 4);
    return 0;
}

long faceBlockCmd_rotations(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEFaceBayStatus* status = StatusOf(parser);
    if (status == nullptr || file == nullptr)
        return 0;
    // A local buffer is needed because the target slots depend on how many numbers arrive.
    float r[3];
    const int n = QEFaceBayBlockReadFloats(file, r, 3);
    float* rotations = status->mRotations[tCurrentView];
    // For example 10 and 20 alone set the first angle to 10 and the third to 20, and the second
    // keeps its value. With no number at all nothing changes.
    if (n == 3) {
        std::memcpy(rotations, r, sizeof r);
    } else if (n == 2) {  // two numbers are the first and the third
        rotations[0] = r[0];
        rotations[2] = r[1];
    } else if (n == 1) {
        rotations[0] = r[0];
    }
    return 0;
}

long faceBlockCmd_rotationsOffset(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEFaceBayStatus* status = StatusOf(parser);
    float r[3];
    // All or nothing, unlike faceBlockCmd_rotations: fewer than three numbers leave the stored
    // offsets alone.
    if (status != nullptr && file != nullptr && QEFaceBayBlockReadFloats(file, r, 3) == 3)
        std::memcpy(status->mRotationsOffset[tCurrentView], r, sizeof r);
    return 0;
}

long faceBlockCmd_filename(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (QEFaceBayStatus* status = StatusOf(parser))
        ReadFileName(file, &status->mFile[tCurrentView]);
    return 0;
}

// Separate from faceBlockCmd_filename because the keyword is file in both blocks; the block that
// registers the handler decides which field receives the name.
long textureFileCmd_filename(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (QEFaceBayStatus* status = StatusOf(parser))
        ReadFileName(file, &status->mTextureFile);
    return 0;
}

// ==== blocks ==========================================================================================

long faceBlockCmd_weightsBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    // Must happen before the entries are read; otherwise a second block on this thread would go on
    // where the last one ended and drop its entries.
    tWeightCursor = 0;
    ParseBlock(file, parser, {{"w", faceBlockCmd_weight}});
    return 0;
}

long faceBlockCmd_featurePointsBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    tFeaturePointCursor = 0;
    ParseBlock(file, parser, {{"fp", faceBlockCmd_featurePoint}});
    return 0;
}

namespace {

// Sets the photograph index before any nested line is read, since the handlers it registers pick
// their array element by tCurrentView. The value must be 0 or 1, the range of the per-photograph
// arrays.
void ParseImageBlock(BFile* file, QEParser* parser, int view)
{
    tCurrentView = view;
    ParseBlock(file, parser,
               {{"loaded", faceBlockCmd_intval},
                {"file", faceBlockCmd_filename},
                {"flipped", faceBlockCmd_intval},
                {"cropRect", faceBlockCmd_croprect},
                {"numFeaturePoints", faceBlockCmd_intval},
                {"featurePoints", faceBlockCmd_featurePointsBlock},
                {"rotations", faceBlockCmd_rotations},
                {"rotationsOffset", faceBlockCmd_rotationsOffset}});
}

}  // namespace

long faceBlockCmd_frontImageBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    ParseImageBlock(file, parser, 0);
    return 0;
}

long faceBlockCmd_sideImageBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    ParseImageBlock(file, parser, 1);
    return 0;
}

// Both images may appear in either order, because each block handler selects its own index.
long faceBlockCmd_texturePhotoLineupBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    ParseBlock(file, parser,
               {{"frontImage", faceBlockCmd_frontImageBlock}, {"sideImage", faceBlockCmd_sideImageBlock}});
    return 0;
}

// The warped keyword goes through the shared integer handler, which stores it once for the record
// and not per photograph.
long faceBlockCmd_textureFileBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    ParseBlock(file, parser, {{"file", textureFileCmd_filename}, {"warped", faceBlockCmd_intval}});
    return 0;
}

long faceBlockCmd_morphInfoBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    ParseBlock(file, parser,
               {{"numWeights", faceBlockCmd_intval},
                {"weights", faceBlockCmd_weightsBlock},
                {"caricatureFactor", faceBlockCmd_floatval},
                {"scaleX", faceBlockCmd_floatval},
                {"scaleZ", faceBlockCmd_floatval}});
    return 0;
}

long faceBlockCmd_textureInfoBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    ParseBlock(file, parser,
               {{"textureType", faceBlockCmd_intval},
                {"texturePhotoLineup", faceBlockCmd_texturePhotoLineupBlock},
                {"textureFile", faceBlockCmd_textureFileBlock}});
    return 0;
}

// Entry point of the block. It fills the one shared status record in place, so a field whose
// keyword is absent keeps the value it had before.
long tovelDocCmd_faceBayBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr)
        return 0;
    QEFaceBayStatus* status = QEFaceBayStatus::Inst();
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    sub->SetScene(scene);
    sub->SetData(status);
    sub->AddCommand("morphInfo", faceBlockCmd_morphInfoBlock, 0);
    sub->AddCommand("textureInfo", faceBlockCmd_textureInfoBlock, 0);
    sub->ParseAsciiStream(file);
    // Set before the notification, so a handler that looks at the record during the event sees the
    // finished read.
    status->mBlockRead = true;
    if (scene != nullptr)
        scene->NotifyHandler(kEventFaceBayRead);
    return 0;
}

// ==== writing ==========================================================================================

int QEScene::WriteFaceBayBlock(BFile* file)
{
    if (file == nullptr)
        return 0;
    const QEFaceBayStatus& s = *QEFaceBayStatus::Inst();
    file->printf("\nfaceBay\n\t{\n");
    file->printf("\tmorphInfo\n\t\t{\n");
    // The count goes ahead of the entries because the reader sizes its array from it.
    file->printf("\t\tnumWeights %d\n", int(s.mWeights.Count()));
    file->printf("\t\tweights\n\t\t\t{\n");
    for (int32_t i = 0; i < s.mWeights.Count(); ++i)
        file->printf("\t\t\tw %d %d %f\n", int(s.mWeights[i].first), int(s.mWeights[i].second),
                     double(s.mWeights[i].weight));
    file->printf("\t\t\t}\n");
    file->printf("\t\tcaricatureFactor %f\n", double(s.mCaricatureFactor));
    file->printf("\t\tscaleX %f\n", double(s.mScaleX));
    file->printf("\t\tscaleZ %f\n", double(s.mScaleZ));
    file->printf("\t\t}\n");
    file->printf("\ttextureInfo\n\t\t\t{\n");
    file->printf("\t\ttextureType %d\n", int(s.mTextureType));
    file->printf("\t\ttexturePhotoLineup\n\t\t\t{\n");
    // Index 0 is the front image and 1 the side image, matching the values passed to
    // ParseImageBlock.
    for (int view = 0; view < 2; ++view) {
        file->printf(view == 0 ? "\t\t\tfrontImage\n\t\t\t\t{\n" : "\t\t\tsideImage\n\t\t\t\t{\n");
        file->printf("\t\t\t\tloaded %d\n", s.mLoaded[view] ? 1 : 0);
        // The quotes keep blanks at either end of the name, which ReadFileName would otherwise
        // trim.
        file->printf("\t\t\t\tfile \"%s\"\n", s.mFile[view].c_str());
        file->printf("\t\t\t\tflipped %d\n", s.mFlipped[view] ? 1 : 0);
        const float* crop = s.mCropRect[view];
        file->printf("\t\t\t\tcropRect %f %f %f %f\n", double(crop[0]), double(crop[1]), double(crop[2]),
                     double(crop[3]));
        const fm_Array<fm_FeaturePoint>& points = s.mFeaturePoints[view];
        // Written for an empty list as well, so reading 0 shrinks an array that held points
        // before.
        file->printf("\t\t\t\tnumFeaturePoints %d\n", int(points.Count()));
        file->printf("\t\t\t\tfeaturePoints\n\t\t\t\t\t{\n");
        for (int32_t i = 0; i < points.Count(); ++i)
            file->printf("\t\t\t\t\tfp %d %f %f\n", int(points[i].id), double(points[i].x),
                         double(points[i].y));
        file->printf("\t\t\t\t\t}\n");
        const float* r = s.mRotations[view];
        const float* o = s.mRotationsOffset[view];
        // All three angles are written, so reading takes the full copy and not the two-number
        // form.
        file->printf("\t\t\t\trotations %f %f %f\n", double(r[0]), double(r[1]), double(r[2]));
        file->printf("\t\t\t\trotationsOffset %f %f %f\n", double(o[0]), double(o[1]), double(o[2]));
        file->printf("\t\t\t\t}\n");
    }
    file->printf("\t\t\t}\n");
    file->printf("\t\ttextureFile\n\t\t\t{\n");
    file->printf("\t\t\tfile \"%s\"\n", s.mTextureFile.c_str());
    file->printf("\t\t\twarped %d\n", s.mWarped ? 1 : 0);
    file->printf("\t\t\t}\n");
    file->printf("\t\t\t}\n");
    file->printf("\t}\n");
    return 0;
}
