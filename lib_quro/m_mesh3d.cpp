/*
 * Keeps a mesh of triangles and quadrilaterals as index lists, edits it, derives its edges and
 * normals, and writes and reads it as a text block. Faces refer to points, normals, texture points
 * and materials by index, with -1 for none, so removing one of those entries also renumbers the
 * faces. Material 0 doubles as the mesh's default colour, edge colour and edge width. The adding
 * and removing methods leave edges and normals as they were: after a change, call RebuildEdgeList,
 * then JoinSeams if seams are to be closed, and RebuildNormals(true). Load rebuilds the edges
 * itself and drops faces whose indices don't fit the lists.
 */
#include "lib_quro/m_mesh3d.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------------
// Map
//   faces and materials      M_Face3D, M_Material3D: defaults, text lines
//   construction and access  M_Mesh3D(), Empty, default material, Point ... Material
//   adding and removing      AddPoint ... RemoveFace
//   derived data             RebuildEdgeList, RebuildNormals, ScaleToRadius
//   text block               Save, Load
// ---------------------------------------------------------------------------------------------------

namespace {

constexpr float kDefaultEdgeWidth = 2.0f / 243.0f;  // 0.0082304525
// Load uses this width when a block has no edge_width line; a mesh built without a shape style
// takes the wider default above.
constexpr float kLoadEdgeWidth = 1.0f / 243.0f;     // 0.0041152262

// These tables let a loop over j reach p1 to p4 and their partners. Entry j must mean the same
// corner in all three, because RebuildNormals and FaceIndicesValid combine them by j.
int M_Face3D::*const kPointSlot[4] = {&M_Face3D::p1, &M_Face3D::p2, &M_Face3D::p3, &M_Face3D::p4};
int M_Face3D::*const kNormalSlot[4] = {&M_Face3D::n1, &M_Face3D::n2, &M_Face3D::n3, &M_Face3D::n4};
int M_Face3D::*const kTextureSlot[4] = {&M_Face3D::t1, &M_Face3D::t2, &M_Face3D::t3, &M_Face3D::t4};

// Corners a face really has: numP limited to the four slots.
int Corners(const M_Face3D* face)
{
    // Holders of a face pointer can set numP freely. Without the limit, a numP of 6 would make the
    // corner loops read past the four-entry slot tables.
    return std::clamp(face->numP, 0, 4);
}

bool InList(int index, int count)
{
    return index >= 0 && index < count;
}

// InList, saying `error` on the script console when the index is outside.
bool InListOrSay(int index, int count, const char* error)
{
    if (InList(index, count))
        return true;
    RV_ReportError(error);
    return false;
}

// The style of QuroGlobals::NewShapeProperties, whose current fill colour, line colour and line
// width new meshes and materials take; not present without such a shape.
struct NewShapeStyle {
    bool present;
    rgb_color fill;
    rgb_color line;
    float lineWidth;
};

NewShapeStyle NewShapePropertiesStyle()
{
    const M_Shape* shape = QuroGlobals::NewShapeProperties;
    // The fallback values only fill the struct: both constructors that call this test present
    // first and otherwise use defaults of their own.
    if (!shape)
        return NewShapeStyle{false, RV_ColorOps::White, RV_ColorOps::Black, kDefaultEdgeWidth};
    const M_Style& style = shape->fMyStyle;
    return NewShapeStyle{true, style.fFillCol.value, style.fLineCol.value, style.fLineWidth};
}

// Gives a new mesh solid colours whatever alpha the style or the global colour carries.
rgb_color Opaque(rgb_color c)
{
    c.a = 255;
    return c;
}

// Removes entry `removed` of a list the faces index through the given slots (nothing when out of
// range); in every face a reference to it becomes -1 and higher ones move down.
template <class T>
void RemoveAndRenumber(std::vector<T>& list, int removed, std::vector<std::unique_ptr<M_Face3D>>& faces,
                       int M_Face3D::*const* slots)
{
    if (!InList(removed, static_cast<int>(list.size())))
        return;
    list.erase(list.begin() + removed);
    for (auto& face : faces) {
        // All four slots are renumbered, including those beyond numP. Removing entry 2 turns
        // references 1, 2, 3, -1 into 1, -1, 2, -1.
        for (int j = 0; j < 4; j++) {
            int& ref = (*face).*slots[j];
            if (ref == removed)
                ref = -1;
            else if (ref > removed)
                ref--;
        }
    }
}

// A count of elements that each take at least minBytes of the bytes left: anything larger is damage.
bool CountFits(RV_IoStream* stream, int count, int minBytes)
{
    if (count < 0)
        return false;
    // The subtraction is held at 0, so a position past the end leaves room for a count of 0 only.
    // The 64-bit type keeps count * minBytes from overflowing.
    const int64_t remaining =
        std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    return static_cast<int64_t>(count) * minBytes <= remaining;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Faces and materials
// ---------------------------------------------------------------------------------------------------

M_Face3D::M_Face3D()
    : numP(0),
      p1(-1),
      p2(-1),
      p3(-1),
      p4(-1),
      n1(-1),
      n2(-1),
      n3(-1),
      n4(-1),
      t1(-1),
      t2(-1),
      t3(-1),
      t4(-1),
      matID(-1),
      groupTag(-1)
{}

// Writes the newest layout, 14 numbers on one line, in the order Load reads them. groupTag and the
// face normal are not written.
void M_Face3D::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    const int values[14] = {numP, p1, p2, p3, p4, n1, n2, n3, n4, t1, t2, t3, t4, matID};
    for (int i = 0; i < 14; i++) {
        if (i > 0)
            stream->Space();
        stream->Write(values[i]);
    }
}

// Reads straight into the members, so a failed read leaves the face half filled; M_Mesh3D::Load
// deals with that by checking the indices afterwards.
bool M_Face3D::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    const int version = stream->Version();
    if (!stream->Read(&numP) || !stream->Read(&p1) || !stream->Read(&p2) || !stream->Read(&p3) ||
        !stream->Read(&p4))
        return false;
    if (numP < 0 || numP > 4)
        return false;
    // Lines from before version 20 have no normal indices. n1 to n4 then keep the values they had,
    // -1 in a newly made face.
    if (version >= 20 &&
        (!stream->Read(&n1) || !stream->Read(&n2) || !stream->Read(&n3) || !stream->Read(&n4)))
        return false;
    if (!stream->Read(&t1) || !stream->Read(&t2) || !stream->Read(&t3) || !stream->Read(&t4) ||
        !stream->Read(&matID))
        return false;
    // Before version 19 material numbers were one lower: a stored -1 becomes 0 and a stored 0
    // becomes 1. INT32_MAX is left alone because adding 1 would overflow; FaceIndicesValid rejects
    // it later as outside the material list.
    if (version < 19 && matID < INT32_MAX)
        matID++;
    return true;
}

M_Material3D::M_Material3D()
    : selected(false),
      color(RV_ColorOps::White),
      drawEdges(true),
      edgeColor(RV_ColorOps::Black),
      edgeWidth(kDefaultEdgeWidth),
      textureIsMovie(false),
      textureFrame(-1),
      opacityIsMovie(false),
      opacityFrame(-1)
{
    // Only the width comes from the shape style here. The colours stay white and black until
    // M_Mesh3D() or CreateNewMaterial sets them.
    const NewShapeStyle style = NewShapePropertiesStyle();
    if (style.present)
        edgeWidth = style.lineWidth;
}

M_Material3D::~M_Material3D() {}

// The field order must match the version 20 branch of Load. Of the texture and opacity only the
// paths are written, not the images, movies or frame numbers.
void M_Material3D::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->WriteQuoteString(name);
    stream->Space();
    stream->Write(selected);
    stream->Space();
    stream->Write(color);
    stream->Space();
    stream->Write(drawEdges);
    stream->Space();
    stream->Write(edgeColor);
    stream->Space();
    stream->Write(edgeWidth);
    stream->Space();
    stream->WritePath(texturePath);
    stream->Space();
    stream->WritePath(opacityPath);
}

// Drops the images and movies first, even for a null stream, so media belonging to the previous
// paths can't stay with new ones. Only the paths are read here; nothing is opened.
bool M_Material3D::Load(RV_IoStream* stream)
{
    textureIsMovie = false;
    textureFrame = -1;
    opacityIsMovie = false;
    opacityFrame = -1;
    textureImage.Free();
    opacityImage.Free();
    textureMovie.Close();
    opacityMovie.Close();
    if (!stream)
        return false;
    const int version = stream->Version();

    RV_String text;
    if (!stream->ReadQuoteString(&text))
        return false;
    name = text;
    // Below version 20 a line holds just name, colour and texture path. The selection flag, edge
    // settings and opacity path then keep the values the object already had.
    if (version >= 20 && !stream->Read(&selected))
        return false;
    if (!stream->Read(&color))
        return false;
    if (version >= 20 &&
        (!stream->Read(&drawEdges) || !stream->Read(&edgeColor) || !stream->Read(&edgeWidth)))
        return false;
    RV_String path;
    if (!stream->ReadPath(&path))
        return false;
    texturePath = path;
    if (version >= 20) {
        if (!stream->ReadPath(&path))
            return false;
        opacityPath = path;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Construction and access
// ---------------------------------------------------------------------------------------------------

M_Mesh3D::M_Mesh3D() : fCurMaterial(-1), fWindingClockwise(false)
{
    // Empty has to run first, since it creates the material 0 that the lines below fill in.
    Empty();
    M_Material3D* base = fMaterials[0].get();
    const NewShapeStyle style = NewShapePropertiesStyle();
    if (style.present) {
        base->color = Opaque(style.fill);
        base->edgeColor = Opaque(style.line);
        base->edgeWidth = style.lineWidth;
    } else {
        base->color = Opaque(QuroGlobals::FillCol);
        base->edgeColor = Opaque(QuroGlobals::LineCol);
        base->edgeWidth = kDefaultEdgeWidth;
    }
}

M_Mesh3D::~M_Mesh3D() {}

// Clears the lists but leaves one new material, so material 0 exists again right away. Pointers
// obtained earlier from Face, Edge or Material are dead after this.
void M_Mesh3D::Empty()
{
    fPoints.clear();
    fNormals.clear();
    fTexturePoints.clear();
    fMaterials.clear();
    fFaces.clear();
    fEdges.clear();
    fMaterials.emplace_back(new M_Material3D);
}

// The default getters and setters work on material 0 itself, so faces using material 0 change with
// them. With no material, the getters return fixed values and the setters do nothing.
rgb_color M_Mesh3D::DefaultColor() const
{
    return fMaterials.empty() ? RV_ColorOps::White : fMaterials[0]->color;
}

void M_Mesh3D::SetDefaultColor(rgb_color color)
{
    if (!fMaterials.empty())
        fMaterials[0]->color = color;
}

rgb_color M_Mesh3D::DefaultEdgeColor() const
{
    return fMaterials.empty() ? RV_ColorOps::Black : fMaterials[0]->edgeColor;
}

void M_Mesh3D::SetDefaultEdgeColor(rgb_color color)
{
    if (!fMaterials.empty())
        fMaterials[0]->edgeColor = color;
}

float M_Mesh3D::DefaultEdgeWidth() const
{
    return fMaterials.empty() ? kDefaultEdgeWidth : fMaterials[0]->edgeWidth;
}

void M_Mesh3D::SetDefaultEdgeWidth(float width)
{
    if (!fMaterials.empty())
        fMaterials[0]->edgeWidth = width;
}

RV_Vector3 M_Mesh3D::Point(int i) const
{
    return InListOrSay(i, CountPoints(), "M_Mesh3D::Point - out of range") ? fPoints[i] : RV_Vector3();
}

// Edges refer to points by index and stay usable after a move, but the normals don't follow.
// RebuildNormals(false) would keep the filled list, so pass true.
void M_Mesh3D::SetPoint(int i, const RV_Vector3& p)
{
    if (InListOrSay(i, CountPoints(), "M_Mesh3D::SetPoint - out of range"))
        fPoints[i] = p;
}

RV_Vector3 M_Mesh3D::Normal(int i) const
{
    return InListOrSay(i, CountNormals(), "M_Mesh3D::Normal - out of range") ? fNormals[i] : RV_Vector3();
}

void M_Mesh3D::SetNormal(int i, const RV_Vector3& n)
{
    if (InListOrSay(i, CountNormals(), "M_Mesh3D::SetNormal - out of range"))
        fNormals[i] = n;
}

// Unlike Point and Normal, an index outside the list gives a default vector without a console
// message. A face may validly hold -1 here.
RV_Vector2 M_Mesh3D::TexturePoint(int i) const
{
    return InList(i, CountTexturePoints()) ? fTexturePoints[i] : RV_Vector2();
}

// The mesh keeps ownership. The pointer survives growth of the list, since the list stores
// pointers to the faces, but not removal of the face.
M_Face3D* M_Mesh3D::Face(int i) const
{
    return InListOrSay(i, CountFaces(), "M_Mesh3D::Face - out of range") ? fFaces[i].get() : nullptr;
}

M_Edge3D* M_Mesh3D::Edge(int i) const
{
    return InListOrSay(i, CountEdges(), "M_Mesh3D::Edge - out of range") ? fEdges[i].get() : nullptr;
}

M_Material3D* M_Mesh3D::Material(int i) const
{
    // A face without a material has matID -1 and so gets material 0. Only indices past the end are
    // reported and give null.
    if (i < 0)
        i = 0;
    if (i >= CountMaterials()) {
        RV_ReportError("M_Mesh3D::Material - out of range");
        return nullptr;
    }
    return fMaterials[i].get();
}

// ---------------------------------------------------------------------------------------------------
// Adding and removing
// ---------------------------------------------------------------------------------------------------

int M_Mesh3D::AddPoint(const RV_Vector3& p)
{
    fPoints.push_back(p);
    return CountPoints() - 1;
}

// Searches from the newest point back, so the latest match wins. The tolerance applies to each
// axis separately, not to the distance. Each call may scan the whole list, so the cost of building
// a mesh this way grows with the square of its points.
int M_Mesh3D::AddUniquePoint(const RV_Vector3& p)
{
    for (int i = CountPoints() - 1; i >= 0; i--) {
        const RV_Vector3& q = fPoints[i];
        if (std::fabs(q.x - p.x) <= 0.000001f && std::fabs(q.y - p.y) <= 0.000001f &&
            std::fabs(q.z - p.z) <= 0.000001f)
            return i;
    }
    return AddPoint(p);
}

// Stores the result of Norm(), while SetNormal stores its vector as given. Load comes through here
// too.
void M_Mesh3D::AddNormal(const RV_Vector3& n)
{
    fNormals.push_back(n.Norm());
}

void M_Mesh3D::AddTexturePoint(const RV_Vector2& t)
{
    fTexturePoints.push_back(t);
}

// An index outside the list is moved to the nearest valid one instead of being refused: with 8
// points, 9 becomes 7 and -1 becomes 0. With no points there is nothing to clamp to, so no face is
// added. The fourth corner and all normal and texture indices stay -1.
void M_Mesh3D::AddFace(int a, int b, int c)
{
    if (fPoints.empty())
        return;
    const int last = CountPoints() - 1;
    M_Face3D* face = new M_Face3D;
    face->numP = 3;
    face->p1 = std::clamp(a, 0, last);
    face->p2 = std::clamp(b, 0, last);
    face->p3 = std::clamp(c, 0, last);
    face->matID = fCurMaterial;
    fFaces.emplace_back(face);
}

void M_Mesh3D::AddFace(int a, int b, int c, int d)
{
    if (fPoints.empty())
        return;
    const int last = CountPoints() - 1;
    M_Face3D* face = new M_Face3D;
    face->numP = 4;
    face->p1 = std::clamp(a, 0, last);
    face->p2 = std::clamp(b, 0, last);
    face->p3 = std::clamp(c, 0, last);
    face->p4 = std::clamp(d, 0, last);
    face->matID = fCurMaterial;
    fFaces.emplace_back(face);
}

// Takes ownership of the face. Its indices and matID are stored unchecked and the current material
// is not applied, so the caller must supply values that fit the lists.
void M_Mesh3D::AddFace(M_Face3D* face)
{
    if (face)
        fFaces.emplace_back(face);
}

// Takes ownership but leaves the current material alone, unlike CreateNewMaterial, which also
// selects what it adds.
void M_Mesh3D::AddMaterial(M_Material3D* material)
{
    if (material)
        fMaterials.emplace_back(material);
}

// The new material inherits the look of material 0 and becomes current, so faces added by index
// from now on use it. The returned pointer still belongs to the mesh.
M_Material3D* M_Mesh3D::CreateNewMaterial(const char* name)
{
    M_Material3D* material = new M_Material3D;
    if (name) {
        material->name = name;
    } else {
        material->name = "";
        // Uses the count before the new material is added, which is also the index it will get.
        material->name += CountMaterials();
    }
    if (!fMaterials.empty()) {
        material->color = fMaterials[0]->color;
        material->edgeColor = fMaterials[0]->edgeColor;
        material->edgeWidth = fMaterials[0]->edgeWidth;
    }
    fMaterials.emplace_back(material);
    fCurMaterial = CountMaterials() - 1;
    return material;
}

void M_Mesh3D::SetCurMaterial(int i)
{
    if (InList(i, CountMaterials()))
        fCurMaterial = i;
}

// A face that used the point stays, with -1 in that corner, and no longer passes FaceIndicesValid.
// The edge list keeps the old point numbers until RebuildEdgeList runs.
void M_Mesh3D::RemovePoint(int i)
{
    RemoveAndRenumber(fPoints, i, fFaces, kPointSlot);
}

void M_Mesh3D::RemoveNormal(int i)
{
    RemoveAndRenumber(fNormals, i, fFaces, kNormalSlot);
}

void M_Mesh3D::RemoveTexturePoint(int i)
{
    RemoveAndRenumber(fTexturePoints, i, fFaces, kTextureSlot);
}

// The last material is kept: every reader of the mesh expects material 0.
void M_Mesh3D::RemoveMaterial(int i)
{
    if (!InList(i, CountMaterials()) || CountMaterials() == 1)
        return;
    // If material 0 is removed, the former material 1 becomes the mesh default. Faces that used
    // the removed entry get -1, which Material() resolves to whatever is now material 0.
    fMaterials.erase(fMaterials.begin() + i);
    for (auto& face : fFaces) {
        if (face->matID == i)
            face->matID = -1;
        else if (face->matID > i)
            face->matID--;
    }
    if (fCurMaterial == i)
        fCurMaterial = -1;
    else if (fCurMaterial > i)
        fCurMaterial--;
}

// Later faces move down by one, while edges store face indices, so the edge list has to be rebuilt
// before it is used again. The face's points remain.
void M_Mesh3D::RemoveFace(int i)
{
    if (InList(i, CountFaces()))
        fFaces.erase(fFaces.begin() + i);
}

// ---------------------------------------------------------------------------------------------------
// Derived data
// ---------------------------------------------------------------------------------------------------

// The list an insertion search gives (kept sorted by lowPoint, a new edge placed first among the
// edges of its lowPoint, a repeated edge taking the face as face2), built with a hash of the point
// pairs and one sort instead of a search per corner. Corners outside the point list make no edge.
void M_Mesh3D::RebuildEdgeList()
{
    struct Entry {
        int lo, hi, face1, face2, order;
    };
    std::vector<Entry> entries;
    std::unordered_map<uint64_t, int> byPair;
    entries.reserve(fFaces.size() * 2);
    byPair.reserve(fFaces.size() * 2);
    const int points = CountPoints();
    for (int f = 0; f < CountFaces(); f++) {
        const M_Face3D* face = fFaces[f].get();
        if (face->numP < 3)
            continue;
        const int n = Corners(face);
        for (int j = 0; j < n; j++) {
            const int a = face->*kPointSlot[j];
            const int b = face->*kPointSlot[(j + 1) % n];
            if (!InList(a, points) || !InList(b, points))
                continue;
            const int lo = std::min(a, b);
            const int hi = std::max(a, b);
            // The lower point fills the upper 32 bits, so 1-2 and 2-1 give the same key and
            // neighbouring faces meet on one entry. Both indices were checked to be non-negative.
            const uint64_t key = (static_cast<uint64_t>(lo) << 32) | static_cast<uint32_t>(hi);
            auto found = byPair.find(key);
            if (found != byPair.end()) {
                // A third face on the same edge replaces the second one: face1 is the first face
                // seen and face2 the last. An edge with a single face keeps face2 at -1.
                entries[found->second].face2 = f;
            } else {
                byPair.emplace(key, static_cast<int>(entries.size()));
                entries.push_back(Entry{lo, hi, f, -1, static_cast<int>(entries.size())});
            }
        }
    }
    // Descending order puts the newest edge first within a lowPoint. Quadrilateral 0 1 2 3 and
    // triangle 2 1 4 give 0-3, 0-1, 1-4, 1-2, 2-4, 2-3, and edge 1-2 has both faces. No two
    // entries compare equal, so the result doesn't depend on the sort being stable.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return x.lo != y.lo ? x.lo < y.lo : x.order > y.order; });
    fEdges.clear();
    fEdges.reserve(entries.size());
    for (const Entry& e : entries) {
        M_Edge3D* edge = new M_Edge3D;
        edge->lowPoint = e.lo;
        edge->highPoint = e.hi;
        edge->face1 = e.face1;
        edge->face2 = e.face2;
        fEdges.emplace_back(edge);
    }
}

// Pairs open edges that lie in the same place but use different points, and returns the number of
// pairs joined. It works on the current edge list and reads the points unchecked, so run
// RebuildEdgeList first; running it again later undoes the joins.
int M_Mesh3D::JoinSeams(float tolerance)
{
    // An edge is found by its end points' cells of the tolerance's size, the lower cell first;
    // a point near a cell's border may miss its twin, which then stays an open edge as before.
    using Cell = std::array<int64_t, 3>;
    auto cellOf = [&](int point) {
        // With a tolerance of 0.01, x values 0.998 and 1.004 both round to cell 100 and match,
        // while 1.006 goes to cell 101 and doesn't match 1.004 although it is closer.
        const RV_Vector3 p = fPoints[static_cast<size_t>(point)];
        const double size = static_cast<double>(tolerance);
        return Cell{static_cast<int64_t>(std::llround(p.x / size)),
                    static_cast<int64_t>(std::llround(p.y / size)),
                    static_cast<int64_t>(std::llround(p.z / size))};
    };
    // Written as a negation so that NaN is refused along with zero and negative values, before
    // cellOf divides by it.
    if (!(tolerance > 0.0f))
        return 0;
    std::map<std::pair<Cell, Cell>, size_t> open;
    std::vector<bool> joined(fEdges.size(), false);
    int seams = 0;
    for (size_t e = 0; e < fEdges.size(); ++e) {
        M_Edge3D* edge = fEdges[e].get();
        // Edges that already have two faces, or none, take no part.
        if (edge->face2 >= 0 || edge->face1 < 0)
            continue;
        Cell a = cellOf(edge->lowPoint), b = cellOf(edge->highPoint);
        if (b < a)
            std::swap(a, b);
        const auto found = open.find({a, b});
        if (found == open.end()) {
            open.emplace(std::make_pair(a, b), e);
            continue;
        }
        // The first edge of the pair survives with its own point numbers and takes over the
        // other's face; the points themselves are not merged. Erasing the entry lets a third edge
        // at the same place start a new pair.
        fEdges[found->second]->face2 = edge->face1;
        joined[e] = true;
        open.erase(found);
        ++seams;
    }
    // Closes the gaps while keeping the sorted order. Until the first gap, an edge is moved onto
    // itself, which unique_ptr allows; resize then cuts off the emptied tail.
    size_t kept = 0;
    for (size_t e = 0; e < fEdges.size(); ++e) {
        if (!joined[e])
            fEdges[kept++] = std::move(fEdges[e]);
    }
    fEdges.resize(kept);
    return seams;
}

// Face normal (R - Q) x (P - Q) of the first three corners. A corner outside the point list gets no
// normal index and takes no share; a face without three valid corners keeps a zero normal.
void M_Mesh3D::RebuildNormals(bool force)
{
    // Without force, existing normals are kept, whether loaded or set by hand.
    if (!force && !fNormals.empty())
        return;
    const int points = CountPoints();
    fNormals.assign(fPoints.size(), RV_Vector3(0.0f, 0.0f, 0.0f));
    for (auto& facePtr : fFaces) {
        M_Face3D* face = facePtr.get();
        for (int j = 0; j < 4; j++) {
            const int p = face->*kPointSlot[j];
            // From here on normal i belongs to point i, so the old normal indices are replaced by
            // the point indices. The unused fourth slot of a triangle stays -1.
            face->*kNormalSlot[j] = InList(p, points) ? p : -1;
        }
        if (Corners(face) < 3 || !InList(face->p1, points) || !InList(face->p2, points) ||
            !InList(face->p3, points)) {
            face->normal = RV_Vector3(0.0f, 0.0f, 0.0f);
            continue;
        }
        const RV_Vector3& P = fPoints[face->p1];
        const RV_Vector3& Q = fPoints[face->p2];
        const RV_Vector3& R = fPoints[face->p3];
        // Corners (0,0,0), (1,0,0), (1,1,0) give (0,0,1): the normal points to the side from which
        // the corners run counterclockwise. A quadrilateral's fourth corner has no influence, and
        // fWindingClockwise is not consulted.
        face->normal = (R - Q).Cross(P - Q).Norm();
        const int n = Corners(face);
        for (int j = 0; j < n; j++) {
            const int p = face->*kPointSlot[j];
            // Adds unit normals, so a small face counts as much as a large one at a shared point.
            if (InList(p, points))
                fNormals[p] += face->normal;
        }
    }
    for (RV_Vector3& normal : fNormals)
        normal.NormMe();
}

// Centres the bounding box on the origin and makes its longest side 2 * radius. A box from (0,0,0)
// to (4,2,1) with radius 10 gives a scale of 5 and half sides 10, 5 and 2.5, so a box corner can
// lie farther out than the radius.
void M_Mesh3D::ScaleToRadius(float radius)
{
    if (fPoints.empty())
        return;
    // The box starts at the first point (RV_BBox's sentinels would cap coordinates beyond 1e6).
    RV_Vector3 lo = fPoints[0];
    RV_Vector3 hi = fPoints[0];
    for (const RV_Vector3& p : fPoints) {
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // A single point, or points that all coincide, have no extent to divide by and stay where they
    // are. The negated test also catches NaN.
    if (!(extent > 0.0f) || !std::isfinite(extent))
        return;
    const float s = 2.0f * radius / extent;
    // A tiny extent can still overflow the quotient, so the scale is checked before any point is
    // changed.
    if (!std::isfinite(s))
        return;
    const RV_Vector3 centre = (lo + hi) * 0.5f;
    for (RV_Vector3& p : fPoints)
        p = (p - centre) * s;
}

// ---------------------------------------------------------------------------------------------------
// Text block
// ---------------------------------------------------------------------------------------------------

bool M_Mesh3D::FaceIndicesValid(const M_Face3D* face) const
{
    // Drawing takes every corner's point: a triangle or quadrilateral with all of them present.
    if (face->numP < 3 || face->numP > 4)
        return false;
    // Only corners in use are checked; the fourth slot of a triangle may hold anything. Every
    // corner needs a point, while a normal or texture index may be -1.
    const int n = Corners(face);
    for (int j = 0; j < n; j++) {
        const int p = face->*kPointSlot[j];
        const int nn = face->*kNormalSlot[j];
        const int t = face->*kTextureSlot[j];
        if (!InList(p, CountPoints()) || (nn != -1 && !InList(nn, CountNormals())) ||
            (t != -1 && !InList(t, CountTexturePoints())))
            return false;
    }
    // There is no lower bound because Material() maps negative numbers to material 0.
    return face->matID < CountMaterials();
}

//   [
//       default_color r g b a
//       edge_color r g b a
//       edge_width w
//       clockwise true|false
//       points n            then n lines "x y z", one level deeper; likewise:
//       normals n           "x y z"
//       texture_points n    "u v"
//       materials n         material lines
//       faces n             face lines
//   ]
void M_Mesh3D::Save(RV_IoStream* stream, bool withGeometry)
{
    if (!stream)
        return;
    stream->Indent();
    stream->Write("[");
    stream->Newline();
    stream->PushIndent();

    // The three defaults come from material 0 and are written even without geometry, so a short
    // block still carries the mesh's look.
    stream->Indent();
    stream->Write("default_color ");
    stream->Write(DefaultColor());
    stream->Newline();
    stream->Indent();
    stream->Write("edge_color ");
    stream->Write(DefaultEdgeColor());
    stream->Newline();
    stream->Indent();
    stream->Write("edge_width ");
    stream->Write(DefaultEdgeWidth());
    stream->Newline();
    stream->Indent();
    stream->Write("clockwise ");
    stream->Write(fWindingClockwise);
    stream->Newline();

    if (withGeometry) {
        // Writes one counted section: the keyword, which brings its own trailing space, then the
        // count and one item per line. Load relies on the count to know how many items follow.
        auto list = [&](const char* keyword, int count, auto&& writeItem) {
            stream->Indent();
            stream->Write(keyword);
            stream->Write(count);
            stream->Newline();
            stream->PushIndent();
            for (int i = 0; i < count; i++) {
                stream->Indent();
                writeItem(i);
                stream->Newline();
            }
            stream->PopIndent();
        };
        list("points ", CountPoints(), [&](int i) { stream->Write(fPoints[i]); });
        list("normals ", CountNormals(), [&](int i) { stream->Write(fNormals[i]); });
        list("texture_points ", CountTexturePoints(), [&](int i) { stream->Write(fTexturePoints[i]); });
        list("materials ", CountMaterials(), [&](int i) { fMaterials[i]->Save(stream); });
        list("faces ", CountFaces(), [&](int i) { fFaces[i]->Save(stream); });
    }

    stream->PopIndent();
    stream->Indent();
    stream->Write("]");
    stream->Newline();
}

bool M_Mesh3D::Load(RV_IoStream* stream)
{
    Empty();
    // Empty left a default material behind. If it stayed, the block's materials would start at
    // index 1 and each face would use the one before its own.
    fMaterials.clear();
    if (!stream) {
        fMaterials.emplace_back(new M_Material3D);
        return false;
    }
    // The header values wait in locals because sections may come in any order and material 0 may
    // not exist yet.
    rgb_color defaultColor = RV_ColorOps::White;
    rgb_color edgeColor = RV_ColorOps::Black;
    float edgeWidth = kLoadEdgeWidth;

    // On a fault the mesh keeps what was read, with a material 0 and no face indexing outside it.
    auto fail = [&](bool) {
        // This must come before the filter: with an empty material list, a face with matID 0 would
        // count as invalid and be lost. The edges come last because they store indices into the
        // filtered face list. The argument is unused, but the error call passed in runs before
        // this clean-up.
        if (fMaterials.empty())
            fMaterials.emplace_back(new M_Material3D);
        fFaces.erase(
            std::remove_if(fFaces.begin(), fFaces.end(),
                           [&](const std::unique_ptr<M_Face3D>& f) { return !FaceIndicesValid(f.get()); }),
            fFaces.end());
        RebuildEdgeList();
        return false;
    };

    for (RV_String word; QuroNextSectionWord(stream, &word);) {
        if (word == "default_color") {
            if (!stream->Read(&defaultColor))
                return fail(QURO_READ_ERROR(stream));
        } else if (word == "edge_color") {
            if (!stream->Read(&edgeColor))
                return fail(QURO_READ_ERROR(stream));
        } else if (word == "edge_width") {
            if (!stream->Read(&edgeWidth))
                return fail(QURO_READ_ERROR(stream));
        } else if (word == "clockwise") {
            if (!stream->Read(&fWindingClockwise))
                return fail(QURO_READ_ERROR(stream));
        } else if (word == "points" || word == "normals") {
            const bool points = word == "points";
            int count;
            // The shortest item is three one-character numbers and two separators, 5 bytes. A
            // damaged count is thus refused before the loop adds anything.
            if (!stream->Read(&count) || !CountFits(stream, count, 5))
                return fail(QURO_READ_ERROR(stream));
            for (int i = 0; i < count; i++) {
                RV_Vector3 v;
                if (!stream->Read(&v))
                    return fail(QURO_READ_ERROR(stream));
                if (points)
                    AddPoint(v);
                else
                    AddNormal(v);
            }
        } else if (word == "texture_points") {
            int count;
            if (!stream->Read(&count) || !CountFits(stream, count, 3))
                return fail(QURO_READ_ERROR(stream));
            for (int i = 0; i < count; i++) {
                RV_Vector2 v;
                if (!stream->Read(&v))
                    return fail(QURO_READ_ERROR(stream));
                AddTexturePoint(v);
            }
        } else if (word == "materials") {
            int count;
            if (!stream->Read(&count) || !CountFits(stream, count, 12))
                return fail(QURO_READ_ERROR(stream));
            for (int i = 0; i < count; i++) {
                M_Material3D* material = new M_Material3D;
                // The mesh owns the material before it is read, so a failed read doesn't leak it.
                // Faces below are handled the same way.
                fMaterials.emplace_back(material);
                if (!material->Load(stream))
                    return fail(QURO_READ_ERROR(stream));
            }
        } else if (word == "faces") {
            int count;
            // The shortest face line, from before version 20, has 10 one-character numbers and 9
            // separators, 19 bytes.
            if (!stream->Read(&count) || !CountFits(stream, count, 19))
                return fail(QURO_READ_ERROR(stream));
            for (int i = 0; i < count; i++) {
                M_Face3D* face = new M_Face3D;
                fFaces.emplace_back(face);
                if (!face->Load(stream))
                    return fail(QURO_READ_ERROR(stream));
            }
        } else {
            return fail(QuroUnknownKeyword(stream, word));
        }
    }

    // A block saved without geometry has no materials section.
    if (fMaterials.empty())
        fMaterials.emplace_back(new M_Material3D);
    // The header wins over what the materials section gave material 0. If a header line is absent,
    // the default set at the start of this method is applied.
    fMaterials[0]->color = defaultColor;
    fMaterials[0]->edgeColor = edgeColor;
    fMaterials[0]->edgeWidth = edgeWidth;
    // Runs after all sections are read, since faces may precede the lists they refer to. One bad
    // face makes the whole load report failure, and fail then removes just the bad faces.
    for (const auto& face : fFaces) {
        if (!FaceIndicesValid(face.get()))
            return fail(QURO_READ_ERROR(stream));
    }
    RebuildEdgeList();
    // Older face lines carry no normal indices, so normals are computed here unless the block
    // listed some.
    if (stream->Version() < 20)
        RebuildNormals(false);
    return true;
}
