// Text in a font becomes vector shapes: FreeType glyph outlines in unscaled font units, kerned,
// one shape per glyph or one for the whole text.
#include "src/textobj.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "rv_base/ConvertUTF.h"
#include "rv_base/rv_font.h"
#include "src/scripting/rv_pkg_quro.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The callback may be null, so callers need not test it before reporting.
void Report(void (*progress)(bool, float), bool done, float fraction)
{
    if (progress)
        progress(done, fraction);
}

// Leaves exactly the points from first to the mesh's end selected. When first equals the point
// count, as after a space, nothing is selected.
void SelectOnly(M_Mesh* mesh, int first)
{
    mesh->SelectNone();
    for (int i = first; i < mesh->GetNumPoints(); ++i)
        mesh->GetPoint(i)->fSelected = true;
}

}  // namespace

// New points are appended to fMesh, so those from firstPoint on belong to this text. Each exit
// reports done, the early ones too.
void TextObj::CreateTextObject(const char* fontName, const char* text, int docHeight, bool fill, bool outline,
                               bool oneShape, bool centerH, int line, void (*progress)(bool, float))
{
    std::unique_ptr<RV_Font> font(CreateFontByName(fontName));
    if (!font || !text) {
        Report(progress, true, 1);
        return;
    }
    // Strict UTF-8 first: text that is not changes nothing, the selection included.
    const size_t length = std::strlen(text);
    // UTF-8 never decodes to more code points than it has bytes, so length entries are enough; the
    // extra one keeps the buffer non-empty for empty text.
    std::vector<UTF32> codes(length + 1);
    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    UTF32* target = codes.data();
    if (ConvertUTF8toUTF32(&source, source + length, &target, codes.data() + codes.size(),
                           strictConversion) != conversionOK) {
        Report(progress, true, 1);
        return;
    }
    const int count = int(target - codes.data());
    Report(progress, false, 0);
    const int firstPoint = fMesh->GetNumPoints();
    for (int i = 0; i < fMesh->GetNumPoints(); ++i)
        fMesh->GetPoint(i)->fSelected = false;
    FT_Face face = font->FreeTypeFace();
    if (!face) {
        Report(progress, true, 1);
        return;
    }
    const long baseline = line > 0 ? -long(line) * face->height : 0;
    const bool kerning = FT_HAS_KERNING(face);
    // Turns the points from a given index on into one shape through the selection. A negative
    // index from CreateShape leaves fill and outline unset.
    auto makeShape = [&](int from) {
        SelectOnly(fMesh, from);
        const int index = ScriptInterface::CreateShape(true, nullptr, fMesh, false, fMeshFrame, docHeight, 0);
        if (M_Shape* shape = index >= 0 ? fMesh->GetShape(index) : nullptr) {
            shape->fHasFill = fill;
            shape->fHasOutline = outline;
        }
    };

    long pen = 0;  // font units
    FT_UInt previous = 0;
    int glyphFirst = firstPoint;
    for (int i = 0; i < count; ++i) {
        const FT_UInt glyph = FT_Get_Char_Index(face, codes[size_t(i)]);
        // Glyph 0 means the face lacks the character, so no pair is kerned on either side of it,
        // nor before the first glyph.
        if (previous && kerning && glyph) {
            // The glyphs are unscaled, so the kerning is asked in font units too.
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &delta) == 0)
                pen += delta.x;
        }
        // A glyph that fails to load adds no advance, and the next one is kerned against the last
        // that loaded.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_Glyph copy = nullptr;
        if (FT_Get_Glyph(face->glyph, &copy) == 0) {
            if (copy->format == FT_GLYPH_FORMAT_OUTLINE) {
                fPenOffset = RV_Vector2(float(pen) * fOutlineScale, float(baseline) * fOutlineScale);
                FT_Outline* glyphOutline = &reinterpret_cast<FT_OutlineGlyph>(copy)->outline;
                // A glyph without an outline, such as a space, adds no points but still advances
                // the pen below.
                if (glyphOutline->n_points >= 2) {
                    Iterate(glyphOutline);
                    IterateCloseCurve();
                }
            }
            FT_Done_Glyph(copy);
        }
        pen += face->glyph->advance.x;
        if (!oneShape) {
            makeShape(glyphFirst);
            glyphFirst = fMesh->GetNumPoints();
        }
        Report(progress, false, float(i + 1) / float(count));
        previous = glyph;
    }
    font.reset();
    if (oneShape)
        makeShape(firstPoint);

    // Centring moves x alone, over the whole text: points from 2 to 10 have centre 6 and end up
    // from -4 to 4.
    RV_Vector2 centre(0, 0);
    if (centerH && fMesh->GetNumPoints() > firstPoint) {
        float minX = fMesh->GetPoint(firstPoint)->fPos.x, maxX = minX;
        for (int i = firstPoint; i < fMesh->GetNumPoints(); ++i) {
            minX = std::min(minX, fMesh->GetPoint(i)->fPos.x);
            maxX = std::max(maxX, fMesh->GetPoint(i)->fPos.x);
        }
        centre.x = (minX + maxX) / 2;
    }
    // makeShape may have left just the last glyph selected, so the whole text is selected again.
    // The moved position is also written to the animated value at fMeshFrame, or the two would
    // differ after centring.
    for (int i = firstPoint; i < fMesh->GetNumPoints(); ++i) {
        M_Point* point = fMesh->GetPoint(i);
        point->fSelected = true;
        point->fPos -= centre;
        point->fAnimPos.SetValue(fMeshFrame, point->fPos);
    }
    Report(progress, true, 1);
}
