// Illustrator and EPS import: a line-oriented reader of the file's statements (not a PostScript
// interpreter) that recognises the Illustrator operators and a few PostScript words by their
// endings, skips the prolog and setup, and adds the paths as curves and shapes with their colours.
#include "src/textobj.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_alert.h"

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

struct Colour {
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

}  // namespace

void TextObj::AICmykToRgb(float* cmyk, float* rgb)
{
    rgb[0] = (1 - cmyk[0]) * (1 - cmyk[3]);
    rgb[1] = (1 - cmyk[1]) * (1 - cmyk[3]);
    rgb[2] = (1 - cmyk[2]) * (1 - cmyk[3]);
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

    Colour fill, stroke;
    float lineWidth = 0;
    float widthScale = 1;
    bool inDrawing = true;
    bool cmykMode = false;
    bool blackOnly = false;
    int groupDepth = 0;
    M_Shape* current = nullptr;  // borrows: the mesh owns shapes once added
    const int firstCurve = fMesh->GetNumCurves();
    const int fileSize = stream.FileSize();
    const float divisor = docHeight > 0 ? float(docHeight) : 1.0f;

    auto cmykColour = [&](const std::string& s, Colour* target) {
        float v[4];
        const int n = ReadNumbers(s, v, 4);
        if (n < 3)
            return;
        if (cmykMode) {
            if (n == 4) {
                float rgb[3];
                AICmykToRgb(v, rgb);
                *target = Colour{rgb[0], rgb[1], rgb[2], 1};
            } else {
                *target = Colour{v[0], v[1], v[2], 1};
            }
        } else if (blackOnly) {
            if (n < 4)
                return;
            *target = Colour{1 - v[3], 1 - v[3], 1 - v[3], 1};
        } else {
            *target = Colour{1 - v[0], 1 - v[1], 1 - v[2], 1};
        }
    };
    auto cubic = [&](RV_Vector2 q1, RV_Vector2 q2, RV_Vector2 q3) {
        RV_Vector2 points[3] = {q1, q2, q3};
        char tags[3] = {2, 2, 1};
        const RV_Vector2 a = q1 - fLastPt, b = q3 - q2;
        const float la = a.Mag(), lb = b.Mag();
        const float d = la > 0 && lb > 0 ? (a / la).Dot(b / lb) : 1;
        const int steps = d >= 0.866f ? 1 : d >= 0.5f ? 2 : 4;
        IterateBezierTo(3, points, tags, steps);
    };
    auto paint = [&](const std::string& asRead, const std::string& lower) {
        const rgb_color fillBytes{ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), 255};
        const rgb_color strokeBytes{ToByte(stroke.r), ToByte(stroke.g), ToByte(stroke.b), 255};
        if (fMesh->GetNumPoints() < 2)
            return;
        const bool reuse = groupDepth > 0 && current;
        M_Shape* shape = reuse ? current : new M_Shape(fMeshFrame);
        shape->fMyStyle.fFillCol.SetValue(fMeshFrame, fillBytes);
        shape->fMyStyle.fLineCol.SetValue(fMeshFrame, strokeBytes);
        shape->fMyStyle.fLineWidth = lineWidth / divisor;
        const char letter = asRead[0];
        if (lower == "b") {
            IterateCloseCurve();
            shape->fHasFill = shape->fHasOutline = true;
        } else if (lower == "f" || lower == "fill") {
            IterateCloseCurve();
            shape->fHasFill = true;
            shape->fHasOutline = false;
        } else if (letter == 'p') {
            IterateCloseCurve();
            shape->fHasFill = true;
            shape->fHasOutline = false;
        } else if (letter == 'P') {
            IterateEndCurve();
            shape->fHasFill = false;
            shape->fHasOutline = true;
        } else {
            if (letter == 's')
                IterateCloseCurve();
            else
                IterateEndCurve();
            shape->fHasFill = false;
            shape->fHasOutline = true;
        }
        if (fFirstCurveID >= 0) {
            for (int c = fFirstCurveID; c < fMesh->GetNumCurves(); ++c) {
                const M_Curve* curve = fMesh->GetCurve(c);
                if (!curve || (shape->fHasFill && curve->GetNumPoints() <= 2))
                    continue;
                for (int s = 0; s < curve->GetNumSegments(); ++s) {
                    const M_Point* first = curve->GetPoint(s);
                    shape->AddEdge(c, s, first && first->fDeadEnd ? 1 : 0);
                }
            }
            fFirstCurveID = -1;
            if (!reuse)
                fMesh->AddShape(shape);
            current = groupDepth > 0 ? shape : nullptr;
        } else {
            if (!reuse)
                delete shape;
            current = nullptr;
        }
    };

    RV_String read;
    while (ReadAILine(stream, read)) {
        const std::string asRead = read.Buffer();
        std::string lower = asRead;
        for (char& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (StartsWith(lower, "%pdf")) {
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
        float v[6];
        const size_t n = lower.size();
        if (lower == "%%beginprolog" || lower == "%%endprolog" || lower == "%%beginsetup") {
            inDrawing = false;
        } else if (lower == "%%endsetup") {
            inDrawing = true;
        } else if (lower[0] == '%' && StartsWith(lower, "%%+ procset adobe_cmykcolor")) {
            cmykMode = true;
        } else if (StartsWith(lower, "%%boundingbox:")) {
            int llx = 0, lly = 0, urx = 0, ury = 0;
            if (std::sscanf(asRead.c_str(), "%*s %d %d %d %d", &llx, &lly, &urx, &ury) == 4) {
                // In 64 bits: a damaged box's corners may be any two ints.
                const int64_t height = int64_t(ury) - int64_t(lly) + 1;
                if (height != 0)
                    widthScale = float(docHeight) / float(height);
            }
        } else if ((n >= 2 && std::isspace(static_cast<unsigned char>(lower[n - 2]))) ||
                   (n >= 3 && std::isspace(static_cast<unsigned char>(lower[n - 3])))) {
            // Operands, then a one- or two-letter operator.
            if (EndsWith(lower, " m") || EndsWith(lower, " mo")) {
                if (inDrawing && ReadNumbers(lower, v, 2) == 2)
                    IterateMoveTo(RV_Vector2(v[0], v[1]));
            } else if (EndsWith(lower, " l") || EndsWith(lower, " li")) {
                if (inDrawing && ReadNumbers(lower, v, 2) == 2)
                    IterateLineTo(RV_Vector2(v[0], v[1]));
            } else if (EndsWith(lower, " c") || EndsWith(lower, " cv")) {
                if (inDrawing && ReadNumbers(lower, v, 6) == 6)
                    cubic(RV_Vector2(v[0], v[1]), RV_Vector2(v[2], v[3]), RV_Vector2(v[4], v[5]));
            } else if (EndsWith(lower, " v") || EndsWith(lower, " y")) {
                if (inDrawing && ReadNumbers(lower, v, 4) == 4) {
                    RV_Vector2 points[2] = {RV_Vector2(v[0], v[1]), RV_Vector2(v[2], v[3])};
                    char tags[2] = {0, 1};
                    IterateBezierTo(2, points, tags, 1);
                }
            } else if (EndsWith(lower, " k") || EndsWith(lower, " x")) {
                if (inDrawing)
                    cmykColour(lower, EndsWith(asRead, " K") || EndsWith(asRead, " X") ? &stroke : &fill);
            } else if (EndsWith(lower, " g")) {
                if (inDrawing && ReadNumbers(lower, v, 1) == 1)
                    *(EndsWith(asRead, " G") ? &stroke : &fill) = Colour{v[0], v[0], v[0], 1};
            } else if (EndsWith(lower, " w")) {
                if (ReadNumbers(lower, v, 1) == 1)
                    lineWidth = v[0] * widthScale;
            } else if (EndsWith(lower, " xa")) {
                if (inDrawing) {
                    Colour* target = EndsWith(asRead, "XA") ? &stroke : &fill;
                    if (cmykMode)
                        cmykColour(lower, target);
                    else if (ReadNumbers(lower, v, 3) == 3)
                        *target = Colour{v[0], v[1], v[2], 1};
                }
            } else if (EndsWith(lower, " xx")) {
                if (inDrawing && ReadNumbers(lower, v, 3) == 3)
                    *(EndsWith(asRead, "XX") ? &stroke : &fill) = Colour{v[0], v[1], v[2], 1};
            }
        } else if (lower == "s" || lower == "f" || lower == "b" || lower == "p" || lower == "fill") {
            if (inDrawing)
                paint(asRead, lower);
        } else if (lower == "n") {
            if (inDrawing) {
                if (asRead == "N")
                    IterateEndCurve();
                else
                    IterateCloseCurve();
                // A path ended unpainted (a clipping path) is no part of the next painted shape.
                fFirstCurveID = -1;
            }
        } else if (EndsWith(lower, "ln")) {
            // layer names
        } else if (StartsWith(lower, "%%documentprocesscolors: cyan magenta yellow")) {
            cmykMode = true;
        } else if (lower == "%%documentprocesscolors: black") {
            blackOnly = true;
        } else if (EndsWith(lower, " cmyk")) {
            if (inDrawing) {
                const int count = ReadNumbers(lower, v, 4);
                if (count == 4) {
                    float rgb[3];
                    AICmykToRgb(v, rgb);
                    fill = Colour{rgb[0], rgb[1], rgb[2], 1};
                } else if (count == 3) {
                    fill = Colour{v[0], v[1], v[2], 1};
                }
            }
        } else if (lower == "*u") {
            if (inDrawing) {
                if (asRead == "*U") {
                    if (--groupDepth <= 0) {
                        groupDepth = 0;
                        current = nullptr;
                    }
                } else {
                    ++groupDepth;
                }
            }
        } else if (EndsWith(lower, "moveto")) {
            if (inDrawing && ReadNumbers(lower, v, 2) == 2)
                IterateMoveTo(RV_Vector2(v[0], v[1]));
        } else if (EndsWith(lower, "rlineto")) {
            if (inDrawing && ReadNumbers(lower, v, 2) == 2)
                IterateLineTo(fLastPt + RV_Vector2(v[0], v[1]));
        } else if (EndsWith(lower, "lineto")) {
            // A plain lineto takes an absolute point, as PostScript does.
            if (inDrawing && ReadNumbers(lower, v, 2) == 2)
                IterateLineTo(RV_Vector2(v[0], v[1]));
        } else if (EndsWith(lower, "rcurveto")) {
            if (inDrawing && ReadNumbers(lower, v, 6) == 6) {
                const RV_Vector2 from = fLastPt;
                cubic(from + RV_Vector2(v[0], v[1]), from + RV_Vector2(v[2], v[3]),
                      from + RV_Vector2(v[4], v[5]));
            }
        } else if (EndsWith(lower, "setgray")) {
            if (inDrawing && ReadNumbers(lower, v, 1) == 1)
                fill = Colour{v[0], v[0], v[0], 1};
        }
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
