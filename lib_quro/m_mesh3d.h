// M_Mesh3D: the polygon model of a 3D layer: points, unit normals, texture points, materials,
// triangles and quadrilaterals indexing them, and the derived unique edges; read from OBJ/MTL files
// and written as OBJ (m_mesh3d_obj.cpp) and as a text block inside documents. The mesh owns every
// element of its lists; a material owns its texture images and movie readers.
//
// Indices: a face's point, normal and texture indices address the mesh's lists (-1: absent); its
// matID addresses the materials, negative meaning the default material 0, which always exists.
// Faces may hold indices outside the lists (from scripts or removals); every operation here skips
// such corners instead of reading outside a list, and the readers reject them.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"
#include "rv_imageio/rv_cachedimage.h"
#include "rv_movieio/rv_moviereader.h"

#include <memory>
#include <vector>

class RV_IoStream;

// One triangle (numP 3, fourth slots -1) or quadrilateral (numP 4).
class M_Face3D {
public:
    M_Face3D();

    // The line "numP p1 p2 p3 p4 n1 n2 n3 n4 t1 t2 t3 t4 matID". Load follows the data version:
    // normal indices from 20, matID one lower below 19. A corner count outside 0 ... 4 fails.
    void Save(RV_IoStream* stream);
    bool Load(RV_IoStream* stream);

    int numP;
    int p1, p2, p3, p4;     // point indices of the corners
    int n1, n2, n3, n4;     // normal index per corner
    int t1, t2, t3, t4;     // texture point index per corner
    int matID;              // material; negative draws with material 0
    RV_Vector3 normal;      // unit face normal, set by RebuildNormals
    RV_Vector3 viewNormal;  // view-space normal of the 3D layer's drawing; never saved
    int groupTag;           // figure-scene group set by the 3D layer, else -1; never saved
};

// An edge between two points, lower index first, with the one or two faces that share it.
class M_Edge3D {
public:
    M_Edge3D() : lowPoint(-1), highPoint(-1), face1(-1), face2(-1) {}

    int lowPoint;
    int highPoint;
    int face1;
    int face2;  // -1 when no second face shares the edge
};

class M_Material3D {
public:
    // White surface, black edges drawn at the new-shape line width (2/243 without new-shape
    // properties), no textures.
    M_Material3D();
    ~M_Material3D();
    M_Material3D(const M_Material3D&) = delete;
    M_Material3D& operator=(const M_Material3D&) = delete;

    // The line: quoted name, selected, colour, drawEdges, edge colour, edge width, texture path,
    // opacity path. Load first drops the loaded textures; fields by data version (selected, edge
    // settings and opacity path from 20).
    void Save(RV_IoStream* stream);
    bool Load(RV_IoStream* stream);

    // Makes the texture images current for a frame and a pixel depth (32, 16, 15 or 8): movies show
    // the frame (the last one past their end), stills load once per depth, at most 1024 pixels wide
    // and high. A material with only an opacity texture gets a colour image filled with its colour.
    void UpdateTextures(int frame, int pixelBits);

    RV_String name;
    bool selected;
    rgb_color color;  // surface colour
    bool drawEdges;
    rgb_color edgeColor;
    float edgeWidth;      // layer units
    RV_Path texturePath;  // colour texture: an image or a movie
    RV_CachedImage textureImage;
    RV_Path opacityPath;
    RV_CachedImage opacityImage;
    bool textureIsMovie;
    int textureFrame;  // movie frame held in textureImage, -1 none
    RV_MovieReader textureMovie;
    bool opacityIsMovie;
    int opacityFrame;
    RV_MovieReader opacityMovie;
};

class M_Mesh3D {
public:
    // One default material coloured from the new-shape properties (or the default fill and line
    // colours), opaque; no current material; counter-clockwise winding.
    M_Mesh3D();
    ~M_Mesh3D();
    M_Mesh3D(const M_Mesh3D&) = delete;
    M_Mesh3D& operator=(const M_Mesh3D&) = delete;

    // Deletes every element, then adds one material with the M_Material3D defaults; the current
    // material and the winding stay.
    void Empty();

    bool Clockwise() const { return fWindingClockwise; }
    void SetClockwise(bool clockwise) { fWindingClockwise = clockwise; }
    // Colour, edge colour and edge width of material 0.
    rgb_color DefaultColor() const;
    void SetDefaultColor(rgb_color color);
    rgb_color DefaultEdgeColor() const;
    void SetDefaultEdgeColor(rgb_color color);
    float DefaultEdgeWidth() const;
    void SetDefaultEdgeWidth(float width);

    int CountPoints() const { return static_cast<int>(fPoints.size()); }
    int CountNormals() const { return static_cast<int>(fNormals.size()); }
    int CountTexturePoints() const { return static_cast<int>(fTexturePoints.size()); }
    int CountMaterials() const { return static_cast<int>(fMaterials.size()); }
    int CountFaces() const { return static_cast<int>(fFaces.size()); }
    int CountEdges() const { return static_cast<int>(fEdges.size()); }

    // ---- Element access: out of range prints "M_Mesh3D::<Method> - out of range" (not
    // TexturePoint) and gives the empty value; setters then change nothing ----

    RV_Vector3 Point(int i) const;
    void SetPoint(int i, const RV_Vector3& p);
    RV_Vector3 Normal(int i) const;
    void SetNormal(int i, const RV_Vector3& n);  // stored as given, not normalised
    RV_Vector2 TexturePoint(int i) const;        // (0, 0) out of range, no message
    M_Face3D* Face(int i) const;
    M_Edge3D* Edge(int i) const;
    // A negative index gives material 0.
    M_Material3D* Material(int i) const;

    // ---- Adding and removing ----

    int AddPoint(const RV_Vector3& p);  // returns the new index
    // The highest index of a point within 1e-6 on every axis, else a new point.
    int AddUniquePoint(const RV_Vector3& p);
    void AddNormal(const RV_Vector3& n);  // stored normalised
    void AddTexturePoint(const RV_Vector2& t);
    // Point indices clamped into the list, the current material, no normals or texture points;
    // nothing while the mesh has no points.
    void AddFace(int a, int b, int c);
    void AddFace(int a, int b, int c, int d);
    void AddFace(M_Face3D* face);              // takes ownership
    void AddMaterial(M_Material3D* material);  // takes ownership
    // A material named name (null: the number of materials before it) with material 0's colours
    // and edge width, appended as the current material.
    M_Material3D* CreateNewMaterial(const char* name);
    void SetCurMaterial(int i);  // only a valid index is taken
    int CurMaterial() const { return fCurMaterial; }
    // Delete the element; in every face a reference to it becomes -1 and higher ones move down.
    void RemovePoint(int i);
    void RemoveNormal(int i);
    void RemoveTexturePoint(int i);
    void RemoveMaterial(int i);
    void RemoveFace(int i);  // other indices stay

    // ---- Derived data and transforms ----

    // Unique edges sorted by lowPoint (equal lowPoints newest first); face2 is the last face after
    // the first that shares the edge.
    void RebuildEdgeList();
    // Pairs up edges of one face each whose end points lie within `tolerance` of each other's on
    // every axis: parts meshed apart and welded where they meet (a figure's limbs at its body)
    // share such a seam. The first edge takes the second's face as its face2; the second goes.
    // Gives the number of seams joined.
    int JoinSeams(float tolerance);
    // One smooth unit normal per point, the average of the unit normals of its faces; each face's
    // normal indices become its point indices. Without force nothing happens when normals exist.
    void RebuildNormals(bool force);
    // Centres the points on the origin and scales them so the largest extent is 2 * radius;
    // nothing without points or without extent.
    void ScaleToRadius(float radius);

    // ---- Text block and files ----

    void Save(RV_IoStream* stream, bool withGeometry);
    // Replaces the mesh by the block. False at the first fault (one message on the stream); what was
    // read so far stays, with at least one material.
    bool Load(RV_IoStream* stream);

    // Replaces the mesh by the OBJ model (nothing when the file cannot be opened: -6). Faces with a
    // point index outside the file's points are dropped, texture and normal indices outside their
    // lists become -1, negative indices count back from the last element read; any of these makes
    // the result -5 with everything else read. 0 on success.
    int ImportOBJ(const char* path);
    // Appends the materials of an MTL library (nothing when it cannot be opened).
    void ImportOBJMaterials(const char* path);
    // Writes the points and faces as OBJ; nothing when the file cannot be made.
    void ExportOBJ(const char* path);

protected:
    // Whether a face has 3 or 4 corners that all address existing points (and its other indices
    // are -1 or address their lists).
    bool FaceIndicesValid(const M_Face3D* face) const;

    int fCurMaterial;
    bool fWindingClockwise;
    std::vector<RV_Vector3> fPoints;
    std::vector<RV_Vector3> fNormals;
    std::vector<RV_Vector2> fTexturePoints;
    std::vector<std::unique_ptr<M_Material3D>> fMaterials;  // owns; 0 is the default material
    std::vector<std::unique_ptr<M_Face3D>> fFaces;          // owns
    std::vector<std::unique_ptr<M_Edge3D>> fEdges;          // owns; derived from the faces
};
