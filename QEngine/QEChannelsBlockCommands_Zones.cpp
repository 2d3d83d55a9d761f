// The "zones" block of a deformer channel: one sub-block per sphere, capsule or null zone, its
// writer and its reader. A zone the reader makes is appended to the channel (which owns it) before
// its block is read, so a damaged block leaves it with its initial values.
#include "QEngine/QEChannelsBlockCommands.h"

#include "Base/BFile.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEParser.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

// ==== writing ===========================================================================================

namespace {

// One matrix as four rows of "%g %g %g %g" after the indent; with gap an empty line comes first.
bool WriteMatrixRows(BFile* file, const float m[4][4], const char* indent, bool gap)
{
    // Values go out row by row, the order in which the reader takes them back. "%g" keeps six
    // significant digits, so 0.1234567 is written as 0.123457.
    bool ok = true;
    for (int r = 0; ok && r < 4; ++r)
        ok = file->printf("%s%s%g %g %g %g\n", r == 0 && gap ? "\n" : "", indent, double(m[r][0]),
                          double(m[r][1]), double(m[r][2]), double(m[r][3]));
    return ok;
}

// Leaves the block open: each caller must write the closing brace after its own lines. math is
// false for a null zone, whose reader registers no "math" command.
bool WriteZoneHead(BFile* file, const QEDeformerZone& zone, const char* keyword, bool math)
{
    return file->printf("\t\t\t\t%s\n\t\t\t\t\t{\n", keyword) &&
           file->printf("\t\t\t\t\tactive %d\n", zone.mActive ? 1 : 0) &&
           (!math || file->printf("\t\t\t\t\tmath %d\n", int(zone.mMath)));
}

// The inner matrix comes first, then an empty line and the outer one. shellzoneBlockCmd_matrices
// reads 32 numbers in this order, so the two must change together.
bool WriteShellMatrices(BFile* file, const QEShellZone& zone, const char* keyword)
{
    return file->printf("\t\t\t\t\t%s\n", keyword) &&
           WriteMatrixRows(file, zone.mInner, "\t\t\t\t\t", false) &&
           WriteMatrixRows(file, zone.mOuter, "\t\t\t\t\t", true);
}

}  // namespace

// A zone class without its own writer adds nothing and reports success, so it does not stop the
// zones after it from being written.
bool QEDeformerZone::DoSave(BFile*) const
{
    return true;
}

bool QESphereZone::DoSave(BFile* file) const
{
    return file != nullptr && WriteZoneHead(file, *this, "spherezone", true) &&
           WriteShellMatrices(file, *this, "sphereMatsRaw") && file->printf("\t\t\t\t\t}\n");
}

bool QECapsuleZone::DoSave(BFile* file) const
{
    if (file == nullptr || !WriteZoneHead(file, *this, "capsulezone", true) ||
        !WriteShellMatrices(file, *this, "matrices"))
        return false;
    // These keywords must match those in kShapeKeywords, through which the reader finds the setter
    // for each value. The order is free, because every line carries its keyword.
    const std::pair<const char*, float> values[] = {
        {"inCylRadR", mInnerShape.radiusRight},  {"inCylRadL", mInnerShape.radiusLeft},
        {"inCapRadR", mInnerShape.capRight},     {"inCapRadL", mInnerShape.capLeft},
        {"inLenR", mInnerShape.lengthRight},     {"inLenL", mInnerShape.lengthLeft},
        {"outCylRadR", mOuterShape.radiusRight}, {"outCylRadL", mOuterShape.radiusLeft},
        {"outCapRadR", mOuterShape.capRight},    {"outCapRadL", mOuterShape.capLeft},
        {"outLenR", mOuterShape.lengthRight},    {"outLenL", mOuterShape.lengthLeft},
    };
    for (const auto& v : values) {
        // "%f" writes six decimals, unlike the "%g" of the matrices: a radius of 0.0000004 comes
        // out as 0.000000.
        if (!file->printf("\t\t\t\t\t%s %f\n", v.first, double(v.second)))
            return false;
    }
    return file->printf("\t\t\t\t\t}\n");
}

bool QENullZone::DoSave(BFile* file) const
{
    return file != nullptr && WriteZoneHead(file, *this, "nullzone", false) &&
           file->printf("\t\t\t\t\tmatrix\n") && WriteMatrixRows(file, mMatrix, "\t\t\t\t\t", false) &&
           file->printf("\t\t\t\t\t}\n");
}

// A channel without zones gets no block at all, and that counts as success. Null entries in the
// list are passed over.
bool QEDeformerParm::WriteZonesBlock(BFile* file)
{
    if (file == nullptr || mZones.empty())
        return true;
    bool ok = file->printf("\t\t\tzones\n\t\t\t\t{\n");
    for (const QEDeformerZone* zone : mZones) {
        if (ok && zone != nullptr)
            ok = zone->DoSave(file);
    }
    return ok && file->printf("\t\t\t\t}\n");
}

// Chooses between two forms. A single sphere zone named "spherezone" whose mMath is not 1 is
// written in the short form, its matrices directly in the channel block; everything else, such as
// two spheres or one capsule, gets a full "zones" block.
bool QEDeformerParm::WriteZoneLines(BFile* file)
{
    if (mZones.empty())
        return true;
    // The cast also gives null when the only entry is null or not a sphere, which sends those
    // cases to the full block.
    const auto* sphere = mZones.size() == 1 ? dynamic_cast<const QESphereZone*>(mZones[0]) : nullptr;
    if (sphere == nullptr || sphere->mName != "spherezone" || sphere->mMath == 1)
        return WriteZonesBlock(file);
    // The short form has no "active" line, so an inactive zone is shown by writing nothing.
    if (!sphere->mActive)
        return true;
    return file->printf("\t\t\tsphereMatsRaw\n") && WriteMatrixRows(file, sphere->mInner, "\t\t\t", false) &&
           WriteMatrixRows(file, sphere->mOuter, "\t\t\t", true);
}

// ==== reading ===========================================================================================

namespace {

// Reads count floats one by one; false at the first that cannot be read (the rest stay unread).
bool ReadNumbers(BFile* file, float* out, int count)
{
    // Numbers read before a failure stay in out, so callers must test the result before they use
    // the array.
    for (int i = 0; i < count; ++i) {
        if (!file->getfloat(&out[i]))
            return false;
    }
    return true;
}

// The sixteen values fill the matrix row by row: values[6] lands in out[1][2], as 6 / 4 is 1 and 6
// % 4 is 2.
void QEChannelsBlockCommandsZonesAsMatrix(const float* values, float out[4][4])
{
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = values[i];
}

// The parser's data was stored as a QEDeformerZone pointer, so it is cast back to exactly that
// type before the checked cast to T. A zone of another class gives null, which the handlers treat
// as nothing to set.
template <class T>
T* ZoneOf(QEParser* parser)
{
    return parser != nullptr ? dynamic_cast<T*>(static_cast<QEDeformerZone*>(parser->GetData())) : nullptr;
}

long deformerzoneBlockCmd_active(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    // A zone is made active; the file can only confirm that.
    if (auto* zone = ZoneOf<QEDeformerZone>(parser); file->getint(&v) && zone != nullptr && v != 0)
        zone->mActive = true;
    return 0;
}

long deformerzoneBlockCmd_math(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    // The number is read before the zone is tested, so it is consumed from the stream even when
    // there is no zone to take it. A failed read leaves mMath as it was.
    if (auto* zone = ZoneOf<QEDeformerZone>(parser); file->getint(&v) && zone != nullptr)
        zone->mMath = v;
    return 0;
}

// "sphereMatsRaw" of a sphere zone and "matrices" of a capsule zone: inner, then outer.
long shellzoneBlockCmd_matrices(BFile* file, QEParser* parser, char*, char*, void*)
{
    // All 32 numbers are read before either matrix is set, so a list that breaks off, say after
    // 20, changes neither the inner nor the outer matrix.
    float values[32];
    auto* zone = ZoneOf<QEShellZone>(parser);
    if (!ReadNumbers(file, values, 32) || zone == nullptr)
        return 0;
    float inner[4][4], outer[4][4];
    QEChannelsBlockCommandsZonesAsMatrix(values, inner);
    QEChannelsBlockCommandsZonesAsMatrix(values + 16, outer);
    zone->SetInnerMatrix(inner);
    zone->SetOuterMatrix(outer);
    return 0;
}

long nullzoneBlockCmd_matrix(BFile* file, QEParser* parser, char*, char*, void*)
{
    float values[16];
    auto* zone = ZoneOf<QENullZone>(parser);
    // As with the shell matrices, a short list leaves the zone's matrix untouched.
    if (!ReadNumbers(file, values, 16) || zone == nullptr)
        return 0;
    float m[4][4];
    QEChannelsBlockCommandsZonesAsMatrix(values, m);
    zone->SetMatrix(m);
    return 0;
}

// The twelve shape values of a capsule zone, in the order they are registered.
struct ShapeKeyword {
    const char* keyword;
    // The setter called on the zone with the value read.
    void (QECapsuleZone::*set)(float);
};
// Serves both to register the keywords in ReadZone and to find the setter in
// capsulezoneBlockCmd_shapeVal, so an entry added here is read without further changes;
// QECapsuleZone::DoSave keeps its own list for writing.
const ShapeKeyword kShapeKeywords[] = {
    {"inCylRadR", &QECapsuleZone::SetInnerCylRadiusRight},
    {"inCylRadL", &QECapsuleZone::SetInnerCylRadiusLeft},
    {"inCapRadR", &QECapsuleZone::SetInnerCapRadiusRight},
    {"inCapRadL", &QECapsuleZone::SetInnerCapRadiusLeft},
    {"inLenR", &QECapsuleZone::SetInnerCylLengthRight},
    {"inLenL", &QECapsuleZone::SetInnerCylLengthLeft},
    {"outCylRadR", &QECapsuleZone::SetOuterCylRadiusRight},
    {"outCylRadL", &QECapsuleZone::SetOuterCylRadiusLeft},
    {"outCapRadR", &QECapsuleZone::SetOuterCapRadiusRight},
    {"outCapRadL", &QECapsuleZone::SetOuterCapRadiusLeft},
    {"outLenR", &QECapsuleZone::SetOuterCylLengthRight},
    {"outLenL", &QECapsuleZone::SetOuterCylLengthLeft},
};

// One handler serves all the shape keywords; the keyword it was called with tells which value is
// meant.
long capsulezoneBlockCmd_shapeVal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    float v = 0.0f;
    auto* zone = ZoneOf<QECapsuleZone>(parser);
    if (!file->getfloat(&v) || zone == nullptr || keyword == nullptr)
        return 0;
    // The keywords are distinct, so at most one setter runs even though the loop does not stop at
    // a match. An unknown keyword changes nothing.
    for (const ShapeKeyword& k : kShapeKeywords) {
        if (std::strcmp(keyword, k.keyword) == 0)
            (zone->*k.set)(v);
    }
    return 0;
}

// Selects in ReadZone both the class to create and the commands its block accepts.
enum class ZoneKind { kSphere, kCapsule, kNull };

// Makes the zone, appends it to the channel and reads its block into it.
long ReadZone(BFile* file, QEParser* parser, ZoneKind kind)
{
    // The unchecked cast relies on parmBlockCmd_zones having stored a QEDeformerParm pointer as
    // the data of this parser.
    auto* channel = parser != nullptr ? static_cast<QEDeformerParm*>(parser->GetData()) : nullptr;
    if (channel == nullptr)
        return 0;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetItemName(parser->GetItemName());
    QEDeformerZone* zone = nullptr;
    switch (kind) {
        case ZoneKind::kSphere:
            zone = new (std::nothrow) QESphereZone();
            break;
        case ZoneKind::kCapsule:
            zone = new (std::nothrow) QECapsuleZone();
            break;
        case ZoneKind::kNull:
            zone = new (std::nothrow) QENullZone();
            break;
    }
    // Without memory nothing is appended, and the block is skipped so that its lines are not read
    // as further zones.
    if (zone == nullptr) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    channel->AddZone(zone);
    // Stored as the base type because ZoneOf casts the data back to QEDeformerZone before it looks
    // for the actual class.
    sub.SetData(static_cast<QEDeformerZone*>(zone));
    // Spheres and capsules share one matrix handler under different keywords. The null zone has a
    // single matrix and neither "math" nor shape values.
    switch (kind) {
        case ZoneKind::kSphere:
            sub.AddCommand("sphereMatsRaw", shellzoneBlockCmd_matrices, 0);
            sub.AddCommand("active", deformerzoneBlockCmd_active, 0);
            sub.AddCommand("math", deformerzoneBlockCmd_math, 0);
            break;
        case ZoneKind::kCapsule:
            sub.AddCommand("matrices", shellzoneBlockCmd_matrices, 0);
            sub.AddCommand("active", deformerzoneBlockCmd_active, 0);
            sub.AddCommand("math", deformerzoneBlockCmd_math, 0);
            for (const ShapeKeyword& k : kShapeKeywords)
                sub.AddCommand(k.keyword, capsulezoneBlockCmd_shapeVal, 0);
            break;
        case ZoneKind::kNull:
            sub.AddCommand("matrix", nullzoneBlockCmd_matrix, 0);
            sub.AddCommand("active", deformerzoneBlockCmd_active, 0);
            break;
    }
    sub.ParseAsciiStream(file);
    return 0;
}

long zonesBlockCmd_spherezone(BFile* file, QEParser* parser, char*, char*, void*)
{
    return ReadZone(file, parser, ZoneKind::kSphere);
}

long zonesBlockCmd_capsulezone(BFile* file, QEParser* parser, char*, char*, void*)
{
    return ReadZone(file, parser, ZoneKind::kCapsule);
}

long zonesBlockCmd_nullzone(BFile* file, QEParser* parser, char*, char*, void*)
{
    return ReadZone(file, parser, ZoneKind::kNull);
}

}  // namespace

// Nothing here clears the channel's zones, so those it already has stay and the ones read come
// after them.
long parmBlockCmd_zones(BFile* file, QEParser* parser, char*, char*, void*)
{
    auto* channel = parser != nullptr ? static_cast<QEParm*>(parser->GetData()) : nullptr;
    auto* deformer = dynamic_cast<QEDeformerParm*>(channel);
    // Another channel's block is left to the dispatching parser, which skips it.
    if (deformer == nullptr || !QEIsDeformerParm(channel))
        return 0;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetItemName(parser->GetItemName());
    // Stores the deformer pointer, not the QEParm one, since ReadZone casts the data straight to
    // QEDeformerParm.
    sub.SetData(deformer);
    sub.AddCommand("spherezone", zonesBlockCmd_spherezone, 1);
    // The older name leads to the same handler; the writer uses only "capsulezone", so such a zone
    // changes keyword when it is saved in a zones block.
    sub.AddCommand("eliptoidzone", zonesBlockCmd_capsulezone, 1);
    sub.AddCommand("capsulezone", zonesBlockCmd_capsulezone, 1);
    sub.AddCommand("nullzone", zonesBlockCmd_nullzone, 1);
    sub.ParseAsciiStream(file);
    return 0;
}
