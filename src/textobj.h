// TextObj: a short-lived builder that turns outlines into the points, curves and shapes of a
// vector mesh: FreeType glyph outlines (text in a font) and the paths of Illustrator and EPS files.
// Borrows the mesh. Also keeps the process's table of usable fonts, built once from the font folders.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_vector.h"

struct FT_Outline_;
class M_Mesh;
class RV_Font;
class RV_IoStream;
class RV_String;

class TextObj {
public:
    // scale: mesh units per outline unit; at or below 1e-6 (callers pass -1) it is 1/4096.
    TextObj(M_Mesh* mesh, int frame, float scale);
    ~TextObj();

    // Adds p (outline units): connected to the point added last, or as a pending lone start point;
    // sharp makes the point before the newest one a corner.
    void AddPoint(RV_Vector2 p, bool connect, bool sharp);
    void IterateMoveTo(RV_Vector2 p);
    void IterateLineTo(RV_Vector2 p);
    // points[count - 1] is the end; tags[0] bit 1 set: cubic control points, else conic.
    void IterateBezierTo(int count, RV_Vector2* points, char* tags, int steps);
    // Finish the open contour closed (welded onto its start) or open; the finished curve's index,
    // -1 when none was finished.
    int IterateCloseCurve();
    int IterateEndCurve();
    // One FreeType glyph outline through the primitives (integer font units).
    void Iterate(FT_Outline_* outline);

    // Text in the named font as shapes of the mesh: one filled shape per glyph (or one for all with
    // oneShape), fill and outline as asked, line widths 1 / docHeight; line n sits n line heights
    // below the first; centerH centres the new points horizontally on 0. Progress gets
    // (false, 0), (false, i / n) per glyph and (true, 1).
    void CreateTextObject(const char* fontName, const char* text, int docHeight, bool fill, bool outline,
                          bool oneShape, bool centerH, int line, void (*progress)(bool, float));

    // Lists every font file of the font folders that FreeType opens (once per process).
    static void BuildFontTables();
    // A new font (the caller's) for a font name in the table, exactly as listed; null when none.
    static RV_Font* CreateFontByName(const char* name);

    // Adds the paths of an Illustrator (version 8 or earlier) or EPS file; docHeight divides line
    // widths. Progress gets (false, position / size) after each statement.
    void ImportIllustrator(RV_IoStream& stream, int docHeight, bool fewerPoints,
                           void (*progress)(bool, float), bool noLimit);
    // The next statement of an Illustrator file, trimmed; false at the end when nothing was read.
    static bool ReadAILine(RV_IoStream& stream, RV_String& statement);
    // c, m, y, k in 0..1 to red, green, blue in 0..1.
    static void AICmykToRgb(const float* cmyk, float* rgb);

    float fOutlineScale;
    bool fSimplify;
    float fSimplifyAngle;  // radians
    bool fFewerPoints;
    int fCurveStartID;
    int fFirstCurveID;
    RV_Vector2 fLastPt;
    RV_Vector2 fPenOffset;
    RV_Vector2 fCurveStartPt;
    bool fNewCurve;
    RV_Vector2 fStartDir;
    RV_Vector2 fLastDir;
    int fMeshFrame;
    M_Mesh* fMesh;  // borrows

    // The font table: file names (last path component) and the fonts' own names, owned strings.
    static bool gFontTablesReady;
    static RV_ArrayList gFontFileNames;
    static RV_ArrayList gFontNames;
    static int gNumFonts;

private:
    // Makes point i a sharp corner: its curvature on its first curve keyed to 0.001.
    void MakeSharp(int i);
    int FinishCurve(bool close);
};
