// The 3D layer's scene exports: its mesh, posed and placed at the export frame, as Wavefront OBJ
// (materials in an MTL file beside it) or as a POV-Ray mesh2 object.
//
// One RV_Message travels through all layers of one export and carries:
//   "mtlPath"                       the MTL file of the export (OBJ only)
//   "ptBase" "normBase" "texBase"   index of this layer's first point, normal and texture point
//                                   (OBJ counts from 1, POV-Ray from 0; both advance them)
#include "lib_quro/mesh3dlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_clocale.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_message.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Where the mesh goes: worldFromLayer (F) places every point; the bone warp runs in the parent's
// space through parentFromLayer (L) and back.
struct ExportPose {
    RV_Matrix worldFromLayer;
    RV_Matrix parentFromLayer;
    RV_Matrix layerFromParent;
    M_Skeleton* skeleton = nullptr;  // borrows; set: no normals are written
    bool warp = false;               // the points follow the skeleton
};

M_Skeleton* Mesh3dlayerExportParentSkeleton(const QuroLayer* layer)
{
    QuroLayer* parent = layer ? layer->Parent() : nullptr;
    return parent && parent->IsBoneType() ? static_cast<BoneLayer*>(parent)->Skeleton() : nullptr;
}

bool Mesh3dlayerExportIsBoneTool(const char* name)
{
    const RV_String tool(name ? name : "");
    return tool == "RV_ManipulateBones" || tool == "RV_OffsetBone" || tool == "RV_BoneStrength";
}

// worldSpace: the full transform of a layer the camera sees begins with the camera's view and
// projection; a scene file that places the camera itself takes the points without them.
ExportPose PoseFor(Mesh3DLayer* layer, QuroDoc* doc, int frame, bool worldSpace)
{
    ExportPose pose;
    QuroLayer* source = layer->SourceLayer();
    QuroLayer* placed = source ? source : layer;
    placed->GetLayerTransform(frame, &pose.parentFromLayer, doc);
    placed->GetFullTransform(frame, &pose.worldFromLayer, doc);
    QuroLayer* top = placed;
    while (top->Parent())
        top = top->Parent();
    if (worldSpace && doc && doc->Allow3D() && !top->IsImmuneToCamera()) {
        RV_Matrix worldFromClip;
        doc->GetCameraMatrix(frame, &worldFromClip);
        worldFromClip.Invert();
        worldFromClip.Multiply(pose.worldFromLayer);
        pose.worldFromLayer = worldFromClip;
    }
    if (source && source->LayerType() == QuroLayer::LT_VECTOR &&
        static_cast<MeshLayer*>(source)->f3DMode == 2)
        pose.skeleton = Mesh3dlayerExportParentSkeleton(source);
    if (M_Skeleton* own = Mesh3dlayerExportParentSkeleton(layer))
        pose.skeleton = own;
    // At the rest frame bones deform nothing unless a bone tool is current.
    if (pose.skeleton && doc && doc->CurFrame() == 0 && !Mesh3dlayerExportIsBoneTool(doc->CurrentTool()))
        pose.skeleton = nullptr;
    pose.warp = pose.skeleton && layer->LayerParentBone() == -3;
    pose.layerFromParent = pose.parentFromLayer;
    pose.layerFromParent.Invert();
    return pose;
}

RV_Vector3 PlacedPoint(const ExportPose& pose, RV_Vector3 p)
{
    if (pose.warp) {
        pose.parentFromLayer.Transform(p);
        RV_Vector2 q(p.x, p.y);
        pose.skeleton->FlexiTransform(q);
        p.x = q.x;
        p.y = q.y;
        pose.layerFromParent.Transform(p);
    }
    pose.worldFromLayer.Transform(p);
    return p;
}

RV_Vector3 PlacedNormal(const ExportPose& pose, RV_Vector3 n)
{
    RV_Vector3 origin(0.0f, 0.0f, 0.0f);
    pose.worldFromLayer.Transform(n);
    pose.worldFromLayer.Transform(origin);
    return (n - origin).Norm();
}

// The last component of a path (the whole text when it has no "/").
RV_String FileNameOf(const char* path)
{
    const RV_String text(path ? path : "");
    const int slash = text.ReverseFind('/');
    return slash < 0 ? text : text.Slice(slash + 1, text.Length());
}

int BaseFrom(const RV_Message& message, const char* key, int fallback)
{
    int value = fallback;
    message.Get(key, &value);
    return value;
}

// One formatted item in the "C" number format.
template <typename... Args>
void WriteFormatted(RV_IoStream* stream, const char* format, Args... args)
{
    char text[160];
    RV_CNumbers numbers;
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (n > 0)
        stream->Write(text);
}

// POV-Ray blocks: "X {" indented, then its entries one level deeper; "}" back at the outer level.
void OpenBlock(RV_IoStream* s, const char* name)
{
    s->Indent();
    s->Write(name);
    s->Write(" {");
    s->Newline();
    s->PushIndent();
}

void CloseBlock(RV_IoStream* s, bool comma = false)
{
    s->PopIndent();
    s->Indent();
    s->Write(comma ? "}," : "}");
    s->Newline();
}

// A list's count line, "n,".
void CountLine(RV_IoStream* s, int count)
{
    s->Indent();
    s->Write(count);
    s->Comma();
    s->Newline();
}

// Ends a list entry: "," unless it is the list's last, then the line break.
void EndEntry(RV_IoStream* s, int index, int count)
{
    if (index < count - 1)
        s->Comma();
    s->Newline();
}

bool Mesh3dlayerExportInList(int index, int count)
{
    return index >= 0 && index < count;
}

int CornerCount(const M_Face3D* face)
{
    return face->numP == 3 || face->numP == 4 ? face->numP : 0;
}

// Whether every corner of a three- or four-sided face names an existing point.
bool FacePointsValid(const M_Face3D* face, int points)
{
    const int corners = CornerCount(face);
    const int p[4] = {face->p1, face->p2, face->p3, face->p4};
    for (int j = 0; j < corners; ++j) {
        if (!Mesh3dlayerExportInList(p[j], points))
            return false;
    }
    return corners > 0;
}

bool CornersInList(int corners, const int* indices, int count)
{
    for (int j = 0; j < corners; ++j) {
        if (!Mesh3dlayerExportInList(indices[j], count))
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// OBJ
// ---------------------------------------------------------------------------------------------------

RV_String Mesh3DLayer::MtlPathFor(const char* path)
{
    RV_String text(path ? path : "");
    const int slash = text.ReverseFind('/');
    const int dot = text.ReverseFind('.');
    if (dot > slash)
        text = text.Left(dot);
    text += ".mtl";
    // "mtllib" takes names apart at white space and ends at the line's end.
    std::string name(text.Buffer());
    for (size_t i = static_cast<size_t>(slash + 1); i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == ' ' || c < 0x20 || c == 0x7f)
            name[i] = '_';
    }
    return RV_String(name.c_str());
}

namespace {

// A material's name in the files: the layer's name, "_" and the material's, trimmed of blanks.
RV_String ObjMaterialName(const RV_String& layerName, const M_Material3D* material)
{
    RV_String name(layerName);
    name += "_";
    name += material->name;
    name.Trim(' ');
    return name;
}

// The MTL entries of every material of the mesh.
std::string ObjMaterialsText(M_Mesh3D& mesh, const RV_String& layerName)
{
    RV_CNumbers numbers;
    std::string text;
    char line[256];
    for (int i = 0; i < mesh.CountMaterials(); ++i) {
        const M_Material3D* m = mesh.Material(i);
        std::snprintf(line, sizeof line, "Ns 100\nKa 0 0 0\nKs 1 1 1\nKd %f %f %f\n", m->color.r / 255.0,
                      m->color.g / 255.0, m->color.b / 255.0);
        text += std::string("newmtl ") + ObjMaterialName(layerName, m).Buffer() + "\n" + line;
        if (!m->texturePath.IsEmpty())
            text += std::string("map_Kd ") + FileNameOf(m->texturePath).Buffer() + "\n";
        if (!m->opacityPath.IsEmpty())
            text += std::string("map_D ") + FileNameOf(m->opacityPath).Buffer() + "\n";
    }
    return text;
}

// Materials: the first layer of an export creates the MTL file, later ones append to it. The
// exporter may name it ("mtlPath") and have it written elsewhere until whole ("mtlFile"); a
// write that fails is told through "mtlFailed" with the failed call's errno and name.
void ExportObjMaterials(RV_IoStream* stream, RV_Message& message, M_Mesh3D& mesh, const RV_String& layerName)
{
    RV_String mtlPath;
    if (!message.Get("mtlPath", &mtlPath) && stream->IsDiskFile()) {
        mtlPath = Mesh3DLayer::MtlPathFor(static_cast<RV_FileStream*>(stream)->Pathname());
        message.Set("mtlPath", mtlPath);
    }
    RV_String mtlFile = mtlPath;
    message.Get("mtlFile", &mtlFile);
    bool started = false;
    message.Get("mtlStarted", &started);
    FILE* mtl = nullptr;
    int openError = 0;
    if (!mtlPath.IsEmpty()) {
        mtl = std::fopen(mtlFile, started ? "a" : "w");
        openError = mtl ? 0 : errno;
        if (!started) {
            message.Set("mtlStarted", true);
            stream->Write("mtllib ");
            stream->Write(FileNameOf(mtlPath));
            stream->Newline();
        }
    }
    // The materials' text is handed to the file in one write, so that a failure is taken at the
    // call that failed ("mtlErrno", "mtlCall").
    const auto failed = [&message](const char* call) {
        message.Set("mtlFailed", true);
        message.Set("mtlErrno", errno != 0 ? errno : EIO);
        message.Set("mtlCall", call);
    };
    if (mtl) {
        const std::string text = ObjMaterialsText(mesh, layerName);
        const bool written = (text.empty() || std::fwrite(text.data(), 1, text.size(), mtl) == text.size()) &&
                             std::fflush(mtl) == 0;
        if (!written)
            failed("write");
        if (std::fclose(mtl) != 0 && written)
            failed("close");
    } else if (!mtlPath.IsEmpty()) {
        errno = openError;
        failed("open");
    }
}

// The placed points, their normals (none under a bone warp) and the texture points.
void ExportObjVertices(RV_IoStream* stream, const ExportPose& pose, M_Mesh3D& mesh)
{
    for (int i = 0; i < mesh.CountPoints(); ++i) {
        stream->Write("v ");
        stream->Write(PlacedPoint(pose, mesh.Point(i)));
        stream->Newline();
    }
    if (!pose.skeleton) {
        for (int i = 0; i < mesh.CountNormals(); ++i) {
            stream->Write("vn ");
            stream->Write(PlacedNormal(pose, mesh.Normal(i)));
            stream->Newline();
        }
    }
    // The mesh keeps v flipped from the file it was read from: 1 - v gives the file's value back.
    for (int i = 0; i < mesh.CountTexturePoints(); ++i) {
        const RV_Vector2 t = mesh.TexturePoint(i);
        stream->Write("vt ");
        stream->Write(RV_Vector2(t.x, 1.0f - t.y));
        stream->Newline();
    }
}

// The faces, each after a "usemtl" where its material changes; indices counted from the bases the
// message carries.
void ExportObjFaces(RV_IoStream* stream, const RV_Message& message, M_Mesh3D& mesh,
                    const RV_String& layerName, bool withNormals)
{
    const int points = mesh.CountPoints();
    const int normals = mesh.CountNormals();
    const int texturePoints = mesh.CountTexturePoints();
    const int ptBase = BaseFrom(message, "ptBase", 1);
    const int normBase = BaseFrom(message, "normBase", 1);
    const int texBase = BaseFrom(message, "texBase", 1);
    bool firstFace = true;
    int previousMaterial = 0;
    for (int f = 0; f < mesh.CountFaces(); ++f) {
        const M_Face3D* face = mesh.Face(f);
        if (firstFace || face->matID != previousMaterial) {
            if (Mesh3dlayerExportInList(face->matID, mesh.CountMaterials())) {
                stream->Write("usemtl ");
                stream->Write(ObjMaterialName(layerName, mesh.Material(face->matID)));
                stream->Newline();
            }
        }
        firstFace = false;
        previousMaterial = face->matID;
        if (!FacePointsValid(face, points))
            continue;
        const int corners = CornerCount(face);
        const int p[4] = {face->p1, face->p2, face->p3, face->p4};
        const int n[4] = {face->n1, face->n2, face->n3, face->n4};
        const int t[4] = {face->t1, face->t2, face->t3, face->t4};
        // A corner names only what was written, so the file stays valid: no normals under a bone
        // warp, no texture points the face does not have.
        const bool faceTexture = face->t1 >= 0 && CornersInList(corners, t, texturePoints);
        const bool faceNormals = withNormals && CornersInList(corners, n, normals);
        stream->Write("f");
        for (int j = 0; j < corners; ++j) {
            if (faceTexture && faceNormals)
                WriteFormatted(stream, " %d/%d/%d", ptBase + p[j], texBase + t[j], normBase + n[j]);
            else if (faceNormals)
                WriteFormatted(stream, " %d//%d", ptBase + p[j], normBase + n[j]);
            else if (faceTexture)
                WriteFormatted(stream, " %d/%d", ptBase + p[j], texBase + t[j]);
            else
                WriteFormatted(stream, " %d", ptBase + p[j]);
        }
        stream->Newline();
    }
}

}  // namespace

void Mesh3DLayer::ExportOBJ(RV_IoStream* stream, RV_Message& message)
{
    if (!stream)
        return;
    const int frame = fDoc ? fDoc->CurFrame() : fCurFrame - TotalTimingOffset();
    const ExportPose pose = PoseFor(this, fDoc, frame, false);
    const RV_String layerName(fSourceLayer ? fSourceLayer->Name() : Name());
    ExportObjMaterials(stream, message, fMesh, layerName);

    stream->Write("g ");
    stream->Write(layerName);
    stream->Newline();
    ExportObjVertices(stream, pose, fMesh);
    ExportObjFaces(stream, message, fMesh, layerName, !pose.skeleton);

    message.Set("ptBase", BaseFrom(message, "ptBase", 1) + fMesh.CountPoints());
    message.Set("normBase", BaseFrom(message, "normBase", 1) + fMesh.CountNormals());
    message.Set("texBase", BaseFrom(message, "texBase", 1) + fMesh.CountTexturePoints());
}

// ---------------------------------------------------------------------------------------------------
// POV-Ray
// ---------------------------------------------------------------------------------------------------

void Mesh3DLayer::ExportPOV(RV_IoStream* stream, RV_Message& message)
{
    if (!stream)
        return;
    const int frame = fDoc ? fDoc->CurFrame() : fCurFrame - TotalTimingOffset();
    const ExportPose pose = PoseFor(this, fDoc, frame, true);
    const int points = fMesh.CountPoints();
    const int normals = fMesh.CountNormals();
    const int texturePoints = fMesh.CountTexturePoints();
    const int materials = fMesh.CountMaterials();
    const int faces = fMesh.CountFaces();
    // Normal indices need normals to point at: a mesh without them writes neither list.
    const bool withNormals = !pose.skeleton && normals > 0;

    OpenBlock(stream, "mesh2");

    OpenBlock(stream, "vertex_vectors");
    CountLine(stream, points);
    for (int i = 0; i < points; ++i) {
        const RV_Vector3 p = PlacedPoint(pose, fMesh.Point(i));
        stream->Indent();
        WriteFormatted(stream, "<%f, %f, %f>", p.x, p.y, p.z);
        EndEntry(stream, i, points);
    }
    CloseBlock(stream);

    if (withNormals) {
        OpenBlock(stream, "normal_vectors");
        CountLine(stream, normals);
        for (int i = 0; i < normals; ++i) {
            const RV_Vector3 n = PlacedNormal(pose, fMesh.Normal(i));
            stream->Indent();
            WriteFormatted(stream, "<%f, %f, %f>", n.x, n.y, n.z);
            EndEntry(stream, i, normals);
        }
        CloseBlock(stream);
    }

    if (texturePoints > 0) {
        OpenBlock(stream, "uv_vectors");
        CountLine(stream, texturePoints);
        for (int i = 0; i < texturePoints; ++i) {
            const RV_Vector2 t = fMesh.TexturePoint(i);
            stream->Indent();
            WriteFormatted(stream, "<%f, %f>", t.x, 1.0f - t.y);
            EndEntry(stream, i, texturePoints);
        }
        CloseBlock(stream);
    }

    OpenBlock(stream, "texture_list");
    CountLine(stream, materials);
    for (int i = 0; i < materials; ++i) {
        const M_Material3D* m = fMesh.Material(i);
        OpenBlock(stream, "texture");
        stream->Indent();
        if (m->texturePath.IsEmpty()) {
            WriteFormatted(stream, "pigment { color rgb <%f, %f, %f> }", m->color.r / 255.0,
                           m->color.g / 255.0, m->color.b / 255.0);
        } else {
            stream->Write("pigment { image_map { \"");
            stream->Write(FileNameOf(m->texturePath));
            stream->Write("\" } }");
        }
        stream->Newline();
        CloseBlock(stream, i < materials - 1);
    }
    CloseBlock(stream);

    // Faces with a corner outside the points cannot be written; they count as no triangles.
    int triangles = 0;
    for (int f = 0; f < faces; ++f) {
        const M_Face3D* face = fMesh.Face(f);
        if (FacePointsValid(face, points))
            triangles += face->numP == 4 ? 2 : 1;
    }
    // Each list writes the face's triangle (1, 2, 3), for a quad also (1, 3, 4); entries of one face
    // are joined by ",", and the face's own comma follows the face index against the face count.
    auto writeFaceList = [&](const char* name, auto corners) {
        OpenBlock(stream, name);
        CountLine(stream, triangles);
        for (int f = 0; f < faces; ++f) {
            const M_Face3D* face = fMesh.Face(f);
            if (!FacePointsValid(face, points))
                continue;
            stream->Indent();
            corners(face, false);
            if (face->numP == 4) {
                stream->Comma();
                stream->Newline();
                stream->Indent();
                corners(face, true);
            }
            EndEntry(stream, f, faces);
        }
        CloseBlock(stream);
    };
    // The default material (a negative index) is texture 0; other indices are written unchanged.
    writeFaceList("face_indices", [&](const M_Face3D* face, bool second) {
        const int material = face->matID < 0 ? 0 : face->matID;
        if (second)
            WriteFormatted(stream, "<%d %d %d>, %d", face->p1, face->p3, face->p4, material);
        else
            WriteFormatted(stream, "<%d %d %d>, %d", face->p1, face->p2, face->p3, material);
    });
    if (withNormals) {
        writeFaceList("normal_indices", [&](const M_Face3D* face, bool second) {
            auto n = [&](int index) { return Mesh3dlayerExportInList(index, normals) ? index : 0; };
            if (second)
                WriteFormatted(stream, "<%d %d %d>", n(face->n1), n(face->n3), n(face->n4));
            else
                WriteFormatted(stream, "<%d %d %d>", n(face->n1), n(face->n2), n(face->n3));
        });
    }
    if (texturePoints > 0) {
        writeFaceList("uv_indices", [&](const M_Face3D* face, bool second) {
            auto t = [&](int index) { return Mesh3dlayerExportInList(index, texturePoints) ? index : 0; };
            if (face->t1 < 0)
                stream->Write("<0 0 0>");
            else if (second)
                WriteFormatted(stream, "<%d %d %d>", t(face->t1), t(face->t3), t(face->t4));
            else
                WriteFormatted(stream, "<%d %d %d>", t(face->t1), t(face->t2), t(face->t3));
        });
        stream->Indent();
        stream->Write("uv_mapping");
        stream->Newline();
    }

    CloseBlock(stream);

    message.Set("ptBase", BaseFrom(message, "ptBase", 0) + points);
    message.Set("normBase", BaseFrom(message, "normBase", 0) + normals);
    message.Set("texBase", BaseFrom(message, "texBase", 0) + texturePoints);
}
