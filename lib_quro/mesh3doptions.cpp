/*
 * Writes the 3D drawing settings as a bracketed block of keyword lines and reads such a block back
 * into the same fields. The two methods are tied only by the keyword spellings, so a keyword
 * changed in one must change in the other. Loading takes keywords in any order and stores each
 * value as it is read: a field whose keyword is absent keeps its value, and a failure leaves the
 * earlier fields already changed.
 */
#include "lib_quro/mesh3doptions.h"

#include "lib_quro/quro_readerror.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_string.h"

namespace {

const char kMesh3doptionsCodeFile[] = "lib_quro/mesh3doptions";

// Puts nothing between keyword and value, so each keyword passed in carries its own trailing
// space.
template <typename T>
void Line(RV_IoStream* s, const char* keyword, const T& value)
{
    s->Indent();
    s->WriteString(keyword);
    s->Write(value);
    s->Newline();
}

}  // namespace

void Mesh3DOptions::Save(RV_IoStream* s) const
{
    if (!s)
        return;
    s->Indent();
    s->WriteString("[");
    s->Newline();
    s->PushIndent();
    Line(s, "3d_shading_mode ", static_cast<int>(fShadingMode));
    Line(s, "3d_shading_density ", static_cast<int>(fShadingDensity));
    Line(s, "3d_shading_color ", fShadingColor);
    Line(s, "3d_silhouette_edges ", fSilhouetteEdges);
    Line(s, "3d_material_edges ", fMaterialEdges);
    Line(s, "3d_crease_edges ", fCreaseEdges);
    Line(s, "3d_crease_angle ", fCreaseAngle);
    Line(s, "3d_edge_extension ", fEdgeExtension);
    Line(s, "3d_backface_removal ", fBackfaceRemoval);
    Line(s, "3d_reset_z ", fResetZ);
    // Popped before the bracket is indented, so that it lines up with the opening one.
    s->PopIndent();
    s->Indent();
    s->WriteString("]");
    s->Newline();
}

bool Mesh3DOptions::Load(RV_IoStream* s)
{
    if (!s)
        return false;
    RV_String word;
    for (;;) {
        if (!s->Read(&word))
            return QuroReadError(s, kMesh3doptionsCodeFile, 1);
        if (word == "[")
            continue;
        // An empty word ends the block as "]" does; testing it here also guarantees the first
        // character looked at below.
        if (word.IsEmpty() || word == "]")
            return true;
        if (word.GetAt(0) == '#') {
            s->SkipLine();
            continue;
        }
        bool ok;
        // Tells the error report which read failed: 1 is the keyword itself, 2 to 11 the values,
        // so a bad 3d_crease_angle gives 8.
        int check;
        if (word == "3d_shading_mode") {
            ok = s->ReadInt(&fShadingMode), check = 2;
        } else if (word == "3d_shading_density") {
            ok = s->ReadInt(&fShadingDensity), check = 3;
        } else if (word == "3d_shading_color") {
            ok = s->ReadColor(&fShadingColor), check = 4;
        } else if (word == "3d_silhouette_edges") {
            ok = s->ReadBool(&fSilhouetteEdges), check = 5;
        } else if (word == "3d_material_edges") {
            ok = s->ReadBool(&fMaterialEdges), check = 6;
        } else if (word == "3d_crease_edges") {
            ok = s->ReadBool(&fCreaseEdges), check = 7;
        } else if (word == "3d_crease_angle") {
            ok = s->ReadFloat(&fCreaseAngle), check = 8;
        } else if (word == "3d_edge_extension") {
            ok = s->ReadFloat(&fEdgeExtension), check = 9;
        } else if (word == "3d_backface_removal") {
            ok = s->ReadBool(&fBackfaceRemoval), check = 10;
        } else if (word == "3d_reset_z") {
            ok = s->ReadBool(&fResetZ), check = 11;
        } else {
            return QuroUnknownKeyword(s, word);
        }
        if (!ok)
            return QuroReadError(s, kMesh3doptionsCodeFile, check);
    }
}
