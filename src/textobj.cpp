/*
 * Appends contours to a mesh as curves and marks their corners on the way. Iterate cuts a FreeType
 * outline into runs and feeds them to the move, line, Bezier and close steps, which importers can
 * also call directly. The steps share the last point, the contour's start and the directions of
 * its first and latest segments, so a contour has to begin with IterateMoveTo and end with a close
 * or end call.
 */
#include "src/textobj.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "rv_base/rv_math.h"

#include <vector>

namespace {

// A length in outline units, before scaling.
constexpr float kEmptySegment = 1e-6f;
// Cosine of about 2.6 degrees: a larger turn between two segments counts as a corner.
constexpr float kSameDirection = 0.999f;
constexpr int kMaxRun = 64;

// The unit vector of v; a zero vector stays zero.
RV_Vector2 Unit(RV_Vector2 v)
{
    const float length = v.Mag();
    return length > 0 ? v / length : RV_Vector2(0, 0);
}

}  // namespace

// The IDs start at -1, meaning no open contour and no first curve yet. The default simplify angle
// is 12 degrees.
TextObj::TextObj(M_Mesh* mesh, int frame, float scale)
    : fOutlineScale(scale <= 1e-6f ? 1.0f / 4096.0f : scale),
      fSimplify(true),
      fSimplifyAngle(0.20943952f),
      fFewerPoints(false),
      fCurveStartID(-1),
      fFirstCurveID(-1),
      fLastPt(0, 0),
      fPenOffset(0, 0),
      fCurveStartPt(0, 0),
      fNewCurve(false),
      fStartDir(0, 0),
      fLastDir(0, 0),
      fMeshFrame(frame),
      fMesh(mesh)
{}

TextObj::~TextObj() = default;

void TextObj::MakeSharp(int i)
{
    M_Point* point = fMesh->GetPoint(i);
    if (!point || point->GetNumCurves() == 0)
        return;
    int position = 0;
    if (M_Curve* curve = point->GetCurve(0, &position))
        curve->SetCurvature(position, 0.001f, fMeshFrame);
}

void TextObj::AddPoint(RV_Vector2 p, bool connect, bool sharp)
{
    // Kept in outline units, so that later distances and directions compare with incoming points.
    // Only q is in mesh units: with scale 1/4096 and pen offset (0.5, 0), (1024, 2048) becomes
    // (0.75, 0.5).
    fLastPt = p;
    const RV_Vector2 q = p * fOutlineScale + fPenOffset;
    if (connect)
        fMesh->AppendPoint(q, fMeshFrame);
    else
        fMesh->AddLonePoint(q, fMeshFrame);
    // A corner shows only once the segment leaving it is known, so the mark goes to the point
    // before the newest: index 3 of 5.
    if (sharp)
        MakeSharp(fMesh->GetNumPoints() - 2);
}

void TextObj::IterateMoveTo(RV_Vector2 p)
{
    // Finishes a contour still open before the indices below are taken, since welding and
    // simplifying work on the mesh they count.
    IterateCloseCurve();
    fNewCurve = true;
    fCurveStartID = fMesh->GetNumPoints();
    // Kept across several contours until a caller resets it, so that one shape can gather the
    // curves of them all.
    if (fFirstCurveID < 0)
        fFirstCurveID = fMesh->GetNumCurves();
    fCurveStartPt = p;
    AddPoint(p, false, false);
}

void TextObj::IterateLineTo(RV_Vector2 p)
{
    RV_Vector2 d = p - fLastPt;
    if (!fNewCurve && d.Mag() < kEmptySegment)
        return;
    d = Unit(d);
    bool sharp = false;
    if (fNewCurve) {
        // Remembered for FinishCurve, which compares it with the last direction to decide whether
        // the start is a corner.
        fStartDir = Unit(p - fCurveStartPt);
        fNewCurve = false;
    } else {
        sharp = d.Dot(fLastDir) < kSameDirection;
    }
    fLastDir = d;
    AddPoint(p, true, sharp);
}

void TextObj::IterateBezierTo(int count, RV_Vector2* points, char* tags, int steps)
{
    if (count < 1)
        return;
    // Only the three-point cubic case below uses the step count.
    const int effective = fFewerPoints && steps > 2 ? 2 : steps;
    // Copied because each add() moves fLastPt, while the formulas below still need the original
    // start.
    const RV_Vector2 start = fLastPt;
    const RV_Vector2 d0 = Unit(points[0] - start);
    bool sharp = false;
    if (fNewCurve) {
        fStartDir = Unit(points[0] - fCurveStartPt);
        fNewCurve = false;
    } else {
        sharp = d0.Dot(fLastDir) < kSameDirection;
    }
    bool first = true;
    auto add = [&](RV_Vector2 q) {
        // Only the first new point passes the corner flag on, because it marks the junction with
        // the previous segment.
        AddPoint(q, true, first && sharp);
        first = false;
    };
    const bool cubic = (tags[0] & 2) != 0;
    if (count == 1) {
        fLastDir = Unit(points[0] - start);
        add(points[0]);
    } else if (cubic && count == 3) {
        fLastDir = Unit(points[2] - points[1]);
        const RV_Vector2 polygon[4] = {start, points[0], points[1], points[2]};
        // Inner points at even parameters, the end being added separately: two steps give t = 1/3
        // and 2/3, one step gives 1/2.
        for (int i = 1; i <= effective; ++i)
            add(RV_Math::BezierPoint(float(i) / float(effective + 1), polygon));
        add(points[2]);
    } else if (cubic && count == 2) {
        fLastDir = Unit(points[1] - points[0]);
        add(((start + points[1]) * 0.5f + points[0]) * 0.5f);
        add(points[1]);
    } else if (cubic) {
        fLastDir = Unit(points[count - 1] - points[count - 2]);
        for (int b = 1; b <= count - 3; b += 2)
            add(points[b]);
        add(points[count - 1]);
    } else {
        fLastDir = Unit(points[count - 1] - points[count - 2]);
        for (int k = 0; k <= count - 2; ++k) {
            const RV_Vector2 before = k == 0 ? start : points[k - 1];
            // One point per control point, weighing it by half and its neighbours by a quarter
            // each. Start (0, 0), control (4, 8) and end (8, 0) give (4, 4), the midpoint of that
            // conic.
            add(((before + points[k]) * 0.5f + (points[k] + points[k + 1]) * 0.5f) * 0.5f);
        }
        add(points[count - 1]);
    }
}

int TextObj::FinishCurve(bool close)
{
    if (fCurveStartID < 0 || fMesh->GetNumPoints() == 0)
        return -1;
    if (fCurveStartID == fMesh->GetNumPoints()) {
        fCurveStartID = -1;  // only the pending start point: no segment was added
        return -1;
    }
    if (close) {
        // The closing line also updates fLastDir, which the corner test below relies on.
        if ((fLastPt - fCurveStartPt).Mag() > kEmptySegment)
            IterateLineTo(fCurveStartPt);
        fMesh->WeldPoints(fMesh->GetNumPoints() - 1, fCurveStartID, fMeshFrame);
        // The start had no incoming direction when it was added, so its corner can be judged only
        // now.
        if (fStartDir.Dot(fLastDir) < kSameDirection)
            MakeSharp(fCurveStartID);
    }
    const int curve = fMesh->GetNumCurves() - 1;
    if (fSimplify && curve >= 0)
        fMesh->SimplifyCurve(curve, fSimplifyAngle);
    // Makes a second finish return -1, so the close at the head of IterateMoveTo does nothing
    // after a finished contour.
    fCurveStartID = -1;
    return curve;
}

int TextObj::IterateCloseCurve()
{
    return FinishCurve(true);
}

int TextObj::IterateEndCurve()
{
    return FinishCurve(false);
}

void TextObj::Iterate(FT_Outline_* outline)
{
    if (!outline)
        return;
    fMesh->EnableCleanup(false);
    int start = 0;
    for (int c = 0; c < outline->n_contours; ++c) {
        const int end = outline->contours[c];
        // Leaves by break rather than return, so that cleanup is switched on again at the end.
        if (end < start || end >= outline->n_points)
            break;  // a damaged outline: its contour ends must rise within the points
        const int n = end - start + 1;
        auto point = [&](int i) {
            return RV_Vector2(float(outline->points[i].x), float(outline->points[i].y));
        };
        // One or two points enclose no area; such a contour is skipped, but start still advances
        // past it.
        if (n >= 3) {
            const bool firstOn = (outline->tags[start] & 1) != 0;
            const bool lastOn = (outline->tags[end] & 1) != 0;
            int from, to;
            if (firstOn || !lastOn) {
                IterateMoveTo(point(start));
                from = start + 1;
                to = end;
            } else {
                // The first point is a control point and the last lies on the curve, so the
                // contour starts at the last and the loop stops before it: points 0 to 7 start at
                // 7 and run from 0 to 6.
                IterateMoveTo(point(end));
                from = start;
                to = end - 1;
            }
            // The extra slot holds the start point when a full run of kMaxRun control points ends
            // the contour.
            RV_Vector2 run[kMaxRun + 1];
            char runTags[kMaxRun + 1];
            int length = 0;
            auto flush = [&] {
                if (length == 1)
                    IterateLineTo(run[0]);
                else if (length > 1)
                    IterateBezierTo(length, run, runTags, (runTags[0] & 2) ? 2 : 1);
                length = 0;
            };
            for (int i = from; i <= to; ++i) {
                run[length] = point(i);
                runTags[length] = char(outline->tags[i]);
                ++length;
                const bool on = (outline->tags[i] & 1) != 0;
                if (on) {
                    flush();
                } else if (i == to) {
                    // The contour ends on a control point, so its last curve must run back to the
                    // start, appended with tag 1 as an on-curve point unless the two coincide.
                    if ((run[length - 1] - fCurveStartPt).Mag() > kEmptySegment) {
                        run[length] = fCurveStartPt;
                        runTags[length] = 1;
                        ++length;
                    }
                    flush();
                } else if (length == kMaxRun) {
                    // A long run of control points goes as one Bezier run; the next continues from its end.
                    flush();
                }
            }
            flush();
            IterateCloseCurve();
        }
        start = end + 1;
    }
    fMesh->EnableCleanup(true);
}
