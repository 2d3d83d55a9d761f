// Illustrator and EPS import: a line-oriented reader of the file's statements (not a PostScript
// interpreter). A tokenizer names each statement's operator by its ending (the Illustrator operators
// and a few PostScript words) and reads its operands; a shape builder keeps the colour and section
// state, skips the prolog and setup, and adds the paths as curves and shapes with their colours.
#include "src/textobj.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_alert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxStatement = 255;
constexpr int kPointLimit = 10000;
// Far beyond any drawing (points, 1/72 inch), yet small enough that the relative moves, midpoints
// and lengths the builder sums from a file's operands stay finite.
constexpr float kMaxOperand = 1e9f;

// Numbers from the start of text, in the "C" format whatever the locale, up to kMaxOperand in size;
// how many were read.
int ReadNumbers(const std::string& text, float* out, int wanted)
{
    int count = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (count < wanted) {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p >= end)
            break;
        if (*p == '+')
            ++p;  // from_chars takes no plus sign
        float value = 0;
        const auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc() ||
            (result.ptr < end && !std::isspace(static_cast<unsigned char>(*result.ptr))) ||
            std::fabs(value) > kMaxOperand)
            break;
        out[count++] = value;
        p = result.ptr;
    }
    return count;
}

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool StartsWith(const std::string& s, const char* head)
{
    return s.compare(0, std::strlen(head), head) == 0;
}

struct AiColour {
    float r = 0, g = 0, b = 0, a = 1;
};

uint8_t ToByte(float v)
{
    const float x = v * 255.0f;
    return x < 0 ? 0 : x > 255 ? 255 : uint8_t(x);
}

void Alert(const char* title, const char* line1, const char* line2)
{
    RV_App* app = RV_App::gApp;
    auto text = [app](const char* keyAndDefault) -> std::string {
        if (app)
            return app->AppString(keyAndDefault);
        const char* equals = std::strchr(keyAndDefault, '=');
        return equals ? equals + 1 : keyAndDefault;
    };
    const std::string t = text(title), l1 = text(line1), l2 = text(line2), ok = text("/Strings/OK=OK");
    RV_Alert(nullptr, 1, t.c_str(), l1.c_str(), l2.c_str(), ok.c_str(), nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Tokenizer
// ---------------------------------------------------------------------------------------------------

// What a statement does. PostScript words share the operators that do the same.
enum class AIOp : uint8_t {
    kNone,           // unknown, layer names, text, comments
    kPdfFile,        // a PDF-based file, too new to import
    kSkipSection,    // the prolog or setup begins (or the prolog ends)
    kDrawSection,    // the setup ends: what follows draws
    kCmykFile,       // the file's colours are CMYK
    kBlackOnlyFile,  // the file's only process colour is black
    kBoundingBox,
    kMoveTo,
    kLineTo,
    kRelLineTo,  // relative to the last point
    kCurveTo,    // three control points
    kRelCurveTo,
    kShortCurveTo,  // two control points (v, y)
    kCmykColour,    // k, x: by the file's colour mode
    kGray,
    kLineWidth,
    kCustomColour,  // Xa: CMYK in CMYK files, else RGB
    kRgbColour,     // Xx
    kFillCmyk,      // the PostScript word cmyk: the fill, four values or RGB's three
    kPaint,
    kEndPath,  // n: a path ended unpainted
    kGroup,    // *u, *U: a compound path begins or ends
};

// One statement: its operator, the form (`stroke` for the capital colour operators, `second` for the
// open end N and the group end *U), how a paint operator paints, and up to six operands.
struct AIStatement {
    std::string asRead;
    std::string lower;
    AIOp op = AIOp::kNone;
    bool stroke = false;
    bool second = false;
    bool close = false, fill = false, outline = false;  // paint: closes the path, fills, strokes
    int count = 0;                                      // operands read from the start
    float v[6] = {};

    // At least n operands were read.
    bool Has(int n) const { return count >= n; }
};

// The one- or two-letter Illustrator operators that follow their operands.
AIOp OperatorOf(AIStatement* s)
{
    const std::string& lower = s->lower;
    const std::string& asRead = s->asRead;
    if (EndsWith(lower, " m") || EndsWith(lower, " mo"))
        return AIOp::kMoveTo;
    if (EndsWith(lower, " l") || EndsWith(lower, " li"))
        return AIOp::kLineTo;
    if (EndsWith(lower, " c") || EndsWith(lower, " cv"))
        return AIOp::kCurveTo;
    if (EndsWith(lower, " v") || EndsWith(lower, " y"))
        return AIOp::kShortCurveTo;
    if (EndsWith(lower, " k") || EndsWith(lower, " x")) {
        s->stroke = EndsWith(asRead, " K") || EndsWith(asRead, " X");
        return AIOp::kCmykColour;
    }
    if (EndsWith(lower, " g")) {
        s->stroke = EndsWith(asRead, " G");
        return AIOp::kGray;
    }
    if (EndsWith(lower, " w"))
        return AIOp::kLineWidth;
    if (EndsWith(lower, " xa")) {
        s->stroke = EndsWith(asRead, "XA");
        return AIOp::kCustomColour;
    }
    if (EndsWith(lower, " xx")) {
        s->stroke = EndsWith(asRead, "XX");
        return AIOp::kRgbColour;
    }
    return AIOp::kNone;
}

// The paint operators: b fills and strokes closed; f, fill and p fill closed; s strokes closed;
// S and P stroke open.
AIOp PaintOf(AIStatement* s)
{
    const char letter = s->asRead[0];
    s->close = s->lower == "b" || s->lower == "f" || s->lower == "fill" || letter == 'p' || letter == 's';
    s->fill = s->lower == "b" || s->lower == "f" || s->lower == "fill" || letter == 'p';
    s->outline = !s->fill || s->lower == "b";
    return AIOp::kPaint;
}

// The statements that are not operands and an operator: comments, paints and PostScript words.
AIOp WordOf(AIStatement* s)
{
    const std::string& lower = s->lower;
    if (lower == "s" || lower == "f" || lower == "b" || lower == "p" || lower == "fill")
        return PaintOf(s);
    if (lower == "n") {
        s->second = s->asRead == "N";
        return AIOp::kEndPath;
    }
    if (EndsWith(lower, "ln"))
        return AIOp::kNone;  // layer names
    if (StartsWith(lower, "%%documentprocesscolors: cyan magenta yellow"))
        return AIOp::kCmykFile;
    if (lower == "%%documentprocesscolors: black")
        return AIOp::kBlackOnlyFile;
    if (EndsWith(lower, " cmyk"))
        return AIOp::kFillCmyk;
    if (lower == "*u") {
        s->second = s->asRead == "*U";
        return AIOp::kGroup;
    }
    if (EndsWith(lower, "moveto"))
        return AIOp::kMoveTo;
    if (EndsWith(lower, "rlineto"))
        return AIOp::kRelLineTo;
    if (EndsWith(lower, "lineto"))
        return AIOp::kLineTo;  // absolute, as PostScript's
    if (EndsWith(lower, "rcurveto"))
        return AIOp::kRelCurveTo;
    if (EndsWith(lower, "setgray"))
        return AIOp::kGray;  // the fill's
    return AIOp::kNone;
}

// Names the statement's operator and reads its operands into `s`, reusing its buffers.
void ParseAIStatement(const char* text, AIStatement* s)
{
    s->asRead = text;
    s->lower = s->asRead;
    for (char& ch : s->lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    s->stroke = s->second = s->close = s->fill = s->outline = false;
    const std::string& lower = s->lower;
    const size_t n = lower.size();
    if (StartsWith(lower, "%pdf"))
        s->op = AIOp::kPdfFile;
    else if (lower == "%%beginprolog" || lower == "%%endprolog" || lower == "%%beginsetup")
        s->op = AIOp::kSkipSection;
    else if (lower == "%%endsetup")
        s->op = AIOp::kDrawSection;
    else if (StartsWith(lower, "%%+ procset adobe_cmykcolor"))
        s->op = AIOp::kCmykFile;
    else if (StartsWith(lower, "%%boundingbox:"))
        s->op = AIOp::kBoundingBox;
    else if ((n >= 2 && std::isspace(static_cast<unsigned char>(lower[n - 2]))) ||
             (n >= 3 && std::isspace(static_cast<unsigned char>(lower[n - 3]))))
        s->op = OperatorOf(s);
    else
        s->op = WordOf(s);
    s->count = s->op == AIOp::kNone ? 0 : ReadNumbers(lower, s->v, 6);
}

// ---------------------------------------------------------------------------------------------------
// Shape builder
// ---------------------------------------------------------------------------------------------------

// Turns statements into the text object's curves and shapes; keeps the colours, the line width, the
// section and colour modes and the open compound path.
class AIShapeBuilder {
public:
    AIShapeBuilder(TextObj& text, int docHeight)
        : fText(text), fDocHeight(docHeight), fDivisor(docHeight > 0 ? float(docHeight) : 1.0f)
    {}
    void Apply(const AIStatement& s);

private:
    void Draw(const AIStatement& s);
    void SetColour(const AIStatement& s);
    void SetBoundingBox(const std::string& asRead);
    // k and x operands by the file's colour mode; fewer than three change nothing.
    void CmykColour(const AIStatement& s, AiColour* target) const;
    // A cubic segment from the last point, in more steps the more it turns.
    void Cubic(RV_Vector2 q1, RV_Vector2 q2, RV_Vector2 q3);
    void Paint(const AIStatement& s);
    // The curves since the path began become the shape's edges.
    void AddPathEdges(M_Shape* shape);
    void Group(bool end);

    TextObj& fText;
    const int fDocHeight;
    const float fDivisor;  // line widths are divided by the document height
    AiColour fFill, fStroke;
    float fLineWidth = 0;
    float fWidthScale = 1;  // document pixels per bounding-box point
    bool fInDrawing = true;
    bool fCmykMode = false;
    bool fBlackOnly = false;
    int fGroupDepth = 0;
    M_Shape* fCurrent = nullptr;  // borrows: the compound path's shape, the mesh owns it
};

void AIShapeBuilder::Apply(const AIStatement& s)
{
    switch (s.op) {
        case AIOp::kSkipSection:
            fInDrawing = false;
            break;
        case AIOp::kDrawSection:
            fInDrawing = true;
            break;
        case AIOp::kCmykFile:
            fCmykMode = true;
            break;
        case AIOp::kBlackOnlyFile:
            fBlackOnly = true;
            break;
        case AIOp::kBoundingBox:
            SetBoundingBox(s.asRead);
            break;
        case AIOp::kLineWidth:  // also in the prolog and setup
            if (s.Has(1))
                fLineWidth = s.v[0] * fWidthScale;
            break;
        default:
            if (fInDrawing)
                Draw(s);
            break;
    }
}

void AIShapeBuilder::Draw(const AIStatement& s)
{
    const float* v = s.v;
    switch (s.op) {
        case AIOp::kMoveTo:
            if (s.Has(2))
                fText.IterateMoveTo(RV_Vector2(v[0], v[1]));
            break;
        case AIOp::kLineTo:
            if (s.Has(2))
                fText.IterateLineTo(RV_Vector2(v[0], v[1]));
            break;
        case AIOp::kRelLineTo:
            if (s.Has(2))
                fText.IterateLineTo(fText.fLastPt + RV_Vector2(v[0], v[1]));
            break;
        case AIOp::kCurveTo:
            if (s.Has(6))
                Cubic(RV_Vector2(v[0], v[1]), RV_Vector2(v[2], v[3]), RV_Vector2(v[4], v[5]));
            break;
        case AIOp::kRelCurveTo:
            if (s.Has(6)) {
                const RV_Vector2 from = fText.fLastPt;
                Cubic(from + RV_Vector2(v[0], v[1]), from + RV_Vector2(v[2], v[3]),
                      from + RV_Vector2(v[4], v[5]));
            }
            break;
        case AIOp::kShortCurveTo:
            if (s.Has(4)) {
                RV_Vector2 points[2] = {RV_Vector2(v[0], v[1]), RV_Vector2(v[2], v[3])};
                char tags[2] = {0, 1};
                fText.IterateBezierTo(2, points, tags, 1);
            }
            break;
        case AIOp::kPaint:
            Paint(s);
            break;
        case AIOp::kEndPath:
            if (s.second)
                fText.IterateEndCurve();
            else
                fText.IterateCloseCurve();
            // A path ended unpainted (a clipping path) is no part of the next painted shape.
            fText.fFirstCurveID = -1;
            break;
        case AIOp::kGroup:
            Group(s.second);
            break;
        default:
            SetColour(s);
            break;
    }
}

void AIShapeBuilder::SetColour(const AIStatement& s)
{
    const float* v = s.v;
    AiColour* target = s.stroke ? &fStroke : &fFill;
    switch (s.op) {
        case AIOp::kCmykColour:
            CmykColour(s, target);
            break;
        case AIOp::kGray:
            if (s.Has(1))
                *target = AiColour{v[0], v[0], v[0], 1};
            break;
        case AIOp::kCustomColour:
            if (fCmykMode)
                CmykColour(s, target);
            else if (s.Has(3))
                *target = AiColour{v[0], v[1], v[2], 1};
            break;
        case AIOp::kRgbColour:
            if (s.Has(3))
                *target = AiColour{v[0], v[1], v[2], 1};
            break;
        case AIOp::kFillCmyk:
            if (s.Has(4)) {
                float rgb[3];
                TextObj::AICmykToRgb(v, rgb);
                fFill = AiColour{rgb[0], rgb[1], rgb[2], 1};
            } else if (s.Has(3)) {
                fFill = AiColour{v[0], v[1], v[2], 1};
            }
            break;
        default:
            break;
    }
}

void AIShapeBuilder::SetBoundingBox(const std::string& asRead)
{
    int llx = 0, lly = 0, urx = 0, ury = 0;
    if (std::sscanf(asRead.c_str(), "%*s %d %d %d %d", &llx, &lly, &urx, &ury) != 4)
        return;
    // In 64 bits: a damaged box's corners may be any two ints.
    const int64_t height = int64_t(ury) - int64_t(lly) + 1;
    if (height != 0)
        fWidthScale = float(fDocHeight) / float(height);
}

void AIShapeBuilder::CmykColour(const AIStatement& s, AiColour* target) const
{
    const float* v = s.v;
    const int n = std::min(s.count, 4);
    if (n < 3)
        return;
    if (fCmykMode) {
        if (n == 4) {
            float rgb[3];
            TextObj::AICmykToRgb(v, rgb);
            *target = AiColour{rgb[0], rgb[1], rgb[2], 1};
        } else {
            *target = AiColour{v[0], v[1], v[2], 1};
        }
    } else if (fBlackOnly) {
        if (n < 4)
            return;
        *target = AiColour{1 - v[3], 1 - v[3], 1 - v[3], 1};
    } else {
        *target = AiColour{1 - v[0], 1 - v[1], 1 - v[2], 1};
    }
}

void AIShapeBuilder::Cubic(RV_Vector2 q1, RV_Vector2 q2, RV_Vector2 q3)
{
    RV_Vector2 points[3] = {q1, q2, q3};
    char tags[3] = {2, 2, 1};
    const RV_Vector2 a = q1 - fText.fLastPt, b = q3 - q2;
    const float la = a.Mag(), lb = b.Mag();
    const float d = la > 0 && lb > 0 ? (a / la).Dot(b / lb) : 1;
    const int steps = d >= 0.866f ? 1 : d >= 0.5f ? 2 : 4;
    fText.IterateBezierTo(3, points, tags, steps);
}

void AIShapeBuilder::Paint(const AIStatement& s)
{
    M_Mesh* mesh = fText.fMesh;
    const int frame = fText.fMeshFrame;
    if (mesh->GetNumPoints() < 2)
        return;
    // Inside a compound path every painted part joins its first shape.
    const bool reuse = fGroupDepth > 0 && fCurrent;
    M_Shape* shape = reuse ? fCurrent : new M_Shape(frame);
    shape->fMyStyle.fFillCol.SetValue(frame,
                                      rgb_color{ToByte(fFill.r), ToByte(fFill.g), ToByte(fFill.b), 255});
    shape->fMyStyle.fLineCol.SetValue(
        frame, rgb_color{ToByte(fStroke.r), ToByte(fStroke.g), ToByte(fStroke.b), 255});
    shape->fMyStyle.fLineWidth = fLineWidth / fDivisor;
    if (s.close)
        fText.IterateCloseCurve();
    else
        fText.IterateEndCurve();
    shape->fHasFill = s.fill;
    shape->fHasOutline = s.outline;
    if (fText.fFirstCurveID >= 0) {
        AddPathEdges(shape);
        if (!reuse)
            mesh->AddShape(shape);
        fCurrent = fGroupDepth > 0 ? shape : nullptr;
    } else {
        if (!reuse)
            delete shape;
        fCurrent = nullptr;
    }
}

void AIShapeBuilder::AddPathEdges(M_Shape* shape)
{
    M_Mesh* mesh = fText.fMesh;
    for (int c = fText.fFirstCurveID; c < mesh->GetNumCurves(); ++c) {
        const M_Curve* curve = mesh->GetCurve(c);
        if (!curve || (shape->fHasFill && curve->GetNumPoints() <= 2))
            continue;
        for (int s = 0; s < curve->GetNumSegments(); ++s) {
            const M_Point* first = curve->GetPoint(s);
            shape->AddEdge(c, s, first && first->fDeadEnd ? 1 : 0);
        }
    }
    fText.fFirstCurveID = -1;
}

void AIShapeBuilder::Group(bool end)
{
    if (!end) {
        ++fGroupDepth;
    } else if (--fGroupDepth <= 0) {
        fGroupDepth = 0;
        fCurrent = nullptr;
    }
}

}  // namespace

// The document's conversion: an imported text's colours match the document's own.
void TextObj::AICmykToRgb(const float* cmyk, float* rgb)
{
    QuroDoc::AICmykToRgb(cmyk, rgb);
}

bool TextObj::ReadAILine(RV_IoStream& stream, RV_String& statement)
{
    std::string text;
    bool comment = false, inString = false, beforeWord = true;
    char c = 0;
    bool readAny = false;
    while (int(text.size()) < kMaxStatement && stream.ReadChar(&c)) {
        readAny = true;
        text += c;
        if (c == '%')
            comment = true;
        if (comment) {
            if (c == '\n' || c == '\r')
                break;
            continue;
        }
        if (c == '(')
            inString = true;
        else if (c == ')')
            inString = false;
        if (inString)
            continue;
        if (beforeWord) {
            if (std::isalpha(static_cast<unsigned char>(c)))
                beforeWord = false;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            break;
        }
    }
    if (!readAny)
        return false;
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    statement = text.substr(first, last - first).c_str();
    return true;
}

void TextObj::ImportIllustrator(RV_IoStream& stream, int docHeight, bool fewerPoints,
                                void (*progress)(bool, float), bool noLimit)
{
    fSimplifyAngle = 0.034906585f;  // 2 degrees
    fFewerPoints = fewerPoints;
    fMesh->EnableCleanup(false);
    const int firstCurve = fMesh->GetNumCurves();
    const int fileSize = stream.FileSize();

    AIShapeBuilder builder(*this, docHeight);
    AIStatement statement;
    RV_String read;
    while (ReadAILine(stream, read)) {
        ParseAIStatement(read.Buffer(), &statement);
        if (statement.op == AIOp::kPdfFile) {
            Alert(
                "/File/ImportIllustrator/TooNew1=This file can't be imported.",
                "/File/ImportIllustrator/TooNew2=(It is in a format that Velmora does not support.)",
                "/File/ImportIllustrator/TooNew3=Please save the file in Illustrator 8 (or earlier) format.");
            break;
        }
        if (fMesh->GetNumPoints() > kPointLimit && !noLimit) {
            Alert("/File/ImportIllustrator/TooBig1=There are too many curves and points in this file.",
                  "/File/ImportIllustrator/TooBig2=Only part of the file has been imported.",
                  "/File/ImportIllustrator/TooBig3=Consider converting this file to a PNG image and import "
                  "that instead.");
            break;
        }
        builder.Apply(statement);
        if (progress && fileSize > 0)
            progress(false, float(stream.FilePos()) / float(fileSize));
    }

    // A closed curve of two points (a filled path of two points) keeps one.
    for (int c = fMesh->GetNumCurves() - 1; c >= firstCurve; --c) {
        const M_Curve* curve = fMesh->GetCurve(c);
        if (curve && curve->fClosed && curve->GetNumPoints() == 2)
            fMesh->DeletePoint(fMesh->GetPointID(curve->GetPoint(0)));
    }
    fMesh->EnableCleanup(true);
}
