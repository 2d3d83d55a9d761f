// OBJ and MTL files and material textures: the subset of the Wavefront formats a 3D layer reads
// (points, normals, texture points, polygon faces, material libraries with diffuse colour and colour
// and opacity maps), the bare OBJ writer, and the loading of material textures from still images
// and movie frames.
#include "lib_quro/m_mesh3d.h"

#include "rv_base/rv_clocale.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imagecache.h"
#include "rv_imageio/rv_imageio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Lines are read in pieces of up to 255 bytes and joined: a line of any length is read whole.
constexpr int kLineBuffer = 256;

// A corner index the file gave that addresses nothing (0, or counting back past the first element).
constexpr int kBadIndex = INT_MIN;

// One whole line, however long; false at the end of the file. ReadLine stops short of the line's
// end when its buffer is full, and returns false then with the buffer full.
bool ReadWholeLine(RV_FileStream& file, std::string* text)
{
    char buffer[kLineBuffer];
    text->clear();
    for (;;) {
        const bool ended = file.ReadLine(kLineBuffer, buffer);
        const size_t got = std::strlen(buffer);
        text->append(buffer, got);
        if (ended)
            return true;
        if (got < size_t(kLineBuffer - 1))
            return !text->empty();
    }
}

// The next line, trimmed, with its keyword (the text before its first space; empty when the line
// has no space). False at the end of the file.
bool NextLine(RV_FileStream& file, bool tabsToSpaces, RV_String* line, RV_String* keyword)
{
    std::string text;
    for (;;) {
        if (!ReadWholeLine(file, &text))
            return false;
        *line = text.c_str();
        if (line->Length() < 2)
            continue;
        if (tabsToSpaces) {
            for (int i = 0; i < line->Length(); i++) {
                if (line->GetAt(i) == '\t')
                    line->SetAt(i, ' ');
            }
        }
        line->TrimLeft();
        line->TrimRight();
        *keyword = line->LeftTo(' ');
        return true;
    }
}

// The text after the line's first space, trimmed.
RV_String Argument(const RV_String& line)
{
    RV_String rest = line.RightAfterFirst(' ');
    rest.TrimLeft();
    rest.TrimRight();
    return rest;
}

// A library or map file name: as given when it can be opened, else beside the file naming it.
RV_Path Beside(const char* namingFile, const RV_String& name)
{
    RV_Path direct(name);
    if (direct.FileExists())
        return direct;
    RV_Path beside = RV_Path(namingFile).Parent();
    beside.Append(name);
    return beside;
}

// The leading integer of text as "%ld" reads it, limited to the int range.
bool LeadingInt(const char* text, int* value)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    *value = static_cast<int>(std::clamp<long>(v, INT_MIN + 1L, INT_MAX));
    return true;
}

// A 1-based index as the file gives it, 0-based: a negative one counts back from the last of the
// count elements read so far.
int ResolveIndex(int fileIndex, int countSoFar)
{
    if (fileIndex > 0)
        return fileIndex - 1;
    if (fileIndex < 0 && static_cast<long>(countSoFar) + fileIndex >= 0)
        return countSoFar + fileIndex;
    return kBadIndex;
}

struct Corner {
    int point = -1;
    int texture = -1;
    int normal = -1;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// OBJ reading
// ---------------------------------------------------------------------------------------------------

// Face lines: corners "p", "p/t", "p//n" or "p/t/n"; a polygon of more than four corners becomes a
// fan of quadrilaterals (1 2 3 4), (1 4 5 6), ... sharing its first corner, ending in a triangle when
// one corner is left over. Indices are checked once the whole file is read, since a face may name
// points that come later.
int M_Mesh3D::ImportOBJ(const char* path)
{
    RV_FileStream file;
    if (!path || file.Open(path, true) != 0)
        return RVi_Error(RV_ERR_FILE_NOT_OPENED);
    RV_CNumbers cNumbers;
    Empty();
    int currentMaterial = -1;
    bool damaged = false;

    auto finishFace = [&](const Corner* corners, int count) {
        if (count < 3)
            return;
        M_Face3D* face = new M_Face3D;
        face->numP = count;
        int* points[4] = {&face->p1, &face->p2, &face->p3, &face->p4};
        int* textures[4] = {&face->t1, &face->t2, &face->t3, &face->t4};
        int* normals[4] = {&face->n1, &face->n2, &face->n3, &face->n4};
        for (int j = 0; j < count; j++) {
            *points[j] = corners[j].point;
            *textures[j] = corners[j].texture;
            *normals[j] = corners[j].normal;
        }
        face->matID = currentMaterial;
        fFaces.emplace_back(face);
    };

    auto readFace = [&](const RV_String& line) {
        RV_String rest = line.Slice(1, line.Length());
        rest.TrimLeft();
        rest.TrimRight();
        Corner corners[4];
        int count = 0;
        while (!rest.IsEmpty()) {
            const char separator = rest.Find(' ') >= 0 ? ' ' : '\t';
            RV_String token = rest.Find(separator) >= 0 ? rest.LeftTo(separator) : rest;
            rest = rest.Find(separator) >= 0 ? rest.RightAfterFirst(separator) : RV_String();
            rest.TrimLeft();

            int value;
            if (!LeadingInt(token, &value))
                break;
            Corner& c = corners[count];
            c = Corner();
            c.point = ResolveIndex(value, CountPoints());
            if (token.Find('/') >= 0) {
                const RV_String afterFirst = token.RightAfterFirst('/');
                if (LeadingInt(afterFirst, &value))
                    c.texture = ResolveIndex(value, CountTexturePoints());
                if (afterFirst.Find('/') >= 0 && LeadingInt(afterFirst.RightAfterFirst('/'), &value))
                    c.normal = ResolveIndex(value, CountNormals());
            }
            if (++count == 4) {
                finishFace(corners, 4);
                corners[1] = corners[3];
                count = 2;
            }
        }
        finishFace(corners, count);
    };

    RV_String line;
    RV_String keyword;
    while (NextLine(file, true, &line, &keyword)) {
        float x, y, z;
        if (keyword == "v") {
            if (std::sscanf(line, "%*c %f %f %f", &x, &y, &z) == 3)
                AddPoint(RV_Vector3(x, y, z));
        } else if (keyword == "vn") {
            if (std::sscanf(line, "%*s %f %f %f", &x, &y, &z) == 3)
                AddNormal(RV_Vector3(x, y, z));
        } else if (keyword == "vt") {
            if (std::sscanf(line, "%*s %f %f", &x, &y) == 2)
                AddTexturePoint(RV_Vector2(x, 1.0f - y));
        } else if (keyword == "f") {
            readFace(line);
        } else if (keyword == "mtllib") {
            ImportOBJMaterials(Beside(path, Argument(line)));
        } else if (keyword == "usemtl") {
            const RV_String name = Argument(line);
            currentMaterial = -1;
            for (int i = 0; i < CountMaterials(); i++) {
                if (fMaterials[i]->name == name) {
                    currentMaterial = i;
                    break;
                }
            }
        }
    }

    // A face without all its points is dropped; a missing texture point or normal is left out.
    const int points = CountPoints();
    auto bad = [&](const std::unique_ptr<M_Face3D>& face) {
        int* corners[4] = {&face->p1, &face->p2, &face->p3, &face->p4};
        int* textures[4] = {&face->t1, &face->t2, &face->t3, &face->t4};
        int* normals[4] = {&face->n1, &face->n2, &face->n3, &face->n4};
        for (int j = 0; j < face->numP; j++) {
            if (*textures[j] != -1 && (*textures[j] < 0 || *textures[j] >= CountTexturePoints())) {
                *textures[j] = -1;
                damaged = true;
            }
            if (*normals[j] != -1 && (*normals[j] < 0 || *normals[j] >= CountNormals())) {
                *normals[j] = -1;
                damaged = true;
            }
        }
        for (int j = 0; j < face->numP; j++) {
            if (*corners[j] < 0 || *corners[j] >= points) {
                damaged = true;
                return true;
            }
        }
        return false;
    };
    fFaces.erase(std::remove_if(fFaces.begin(), fFaces.end(), bad), fFaces.end());

    RebuildEdgeList();
    RebuildNormals(false);
    return damaged ? RVi_Error(RV_ERR_UNREADABLE_FILE) : RV_OK;
}

void M_Mesh3D::ImportOBJMaterials(const char* path)
{
    // Only a regular file: a model naming a device or a pipe (mtllib /dev/stdin) would block the read.
    std::error_code notRegular;
    if (!path || !std::filesystem::is_regular_file(path, notRegular))
        return;
    RV_FileStream file;
    if (file.Open(path, true) != 0)
        return;
    RV_CNumbers cNumbers;
    M_Material3D* current = nullptr;
    RV_String line;
    RV_String keyword;
    while (NextLine(file, false, &line, &keyword)) {
        if (keyword == "newmtl") {
            current = new M_Material3D;
            current->name = Argument(line);
            AddMaterial(current);
        } else if (!current) {
            continue;
        } else if (keyword == "Kd") {
            float r, g, b;
            if (std::sscanf(line, "%*s %f %f %f", &r, &g, &b) == 3) {
                // Components above 1 (or below 0) are clamped, never wrapped.
                current->color = RV_ColorOps::RgbColor(RVi_ColorByte(r * 255.0f), RVi_ColorByte(g * 255.0f),
                                                       RVi_ColorByte(b * 255.0f), 255);
            }
        } else if (keyword == "map_Kd") {
            current->texturePath = Beside(path, Argument(line));
        } else if (keyword == "map_D") {
            current->opacityPath = Beside(path, Argument(line));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// OBJ writing
// ---------------------------------------------------------------------------------------------------

//   v x y z          per point
//                    one empty line
//   f a b c [d]      per face, 1-based, each index followed by a space
// A face with a corner outside the point list cannot be written and is left out.
void M_Mesh3D::ExportOBJ(const char* path)
{
    // An older file of the name is replaced only by a whole one.
    RV_ReplacingFile replacing(path);
    RV_FileStream file;
    if (!path || !replacing.IsMade() || file.Open(replacing.TempPath(), false) != 0)
        return;
    for (const RV_Vector3& p : fPoints) {
        file.Write("v ");
        file.Write(p);
        file.Newline();
    }
    file.Newline();
    const int points = CountPoints();
    for (const auto& face : fFaces) {
        if (face->numP < 3)
            continue;
        const int corners = face->numP >= 4 ? 4 : 3;
        const int indices[4] = {face->p1, face->p2, face->p3, face->p4};
        bool valid = true;
        for (int j = 0; j < corners; j++)
            valid = valid && indices[j] >= 0 && indices[j] < points;
        if (!valid)
            continue;
        file.Write("f ");
        for (int j = 0; j < corners; j++) {
            file.Write(indices[j] + 1);
            file.Space();
        }
        file.Newline();
    }
    FILE* raw = file.RawFile();
    const bool written = raw && std::fflush(raw) == 0 && !std::ferror(raw);
    file.Close();
    if (written)
        replacing.Commit();
}

// ---------------------------------------------------------------------------------------------------
// Material textures
// ---------------------------------------------------------------------------------------------------

namespace {

// One texture of a material: a movie opened once and then stepped to the frame (past its end the
// last frame), or a still image loaded once per pixel depth: through a 32-bit image dithered down
// for 16, 15 and 8 bits, else shared through the image cache.
void UpdateTexture(const RV_Path& path, RV_CachedImage& image, bool& isMovie, int& heldFrame,
                   RV_MovieReader& movie, int frame, int pixelBits)
{
    if (!isMovie && path.Supertype() == "video" && movie.Open(path)) {
        isMovie = true;
        image.Initialize(movie.GetWidth(), movie.GetHeight(), 32);
    }
    const int f = frame < 0 ? 0 : frame;
    if (isMovie) {
        const int g = std::min(f, std::max(0, movie.GetNumFrames() - 1));
        if (g != heldFrame && image.IsValid()) {
            heldFrame = g;
            RV_image target;
            image.FillImage(&target);
            movie.ReadFrame(g, &target);
        }
        return;
    }
    if (path.IsEmpty() || (image.IsValid() && image.PixelBits() == pixelBits))
        return;

    image.Free();
    if (pixelBits == 16 || pixelBits == 15 || pixelBits == 8) {
        RV_BaseImage full;
        if (RV_ImageIo::LoadImage(path, &full, 1024, true) != 0 || !full.IsValid())
            return;
        if (image.Initialize(full.Width(), full.Height(), pixelBits) != 0) {
            image.Free();
            return;
        }
        if (pixelBits == 16)
            RV_ImageOps::Dither32To16(full.Image(), image.Image(), true);
        else if (pixelBits == 15)
            RV_ImageOps::Dither32To15(full.Image(), image.Image(), true);
        else
            RV_ImageOps::Dither32To8(full.Image(), image.Image(), true, nullptr);
    } else {
        RV_ImageCache::Instance()->LoadImage(path, &image, 1024, true);
    }
}

}  // namespace

void M_Material3D::UpdateTextures(int frame, int pixelBits)
{
    UpdateTexture(texturePath, textureImage, textureIsMovie, textureFrame, textureMovie, frame, pixelBits);
    UpdateTexture(opacityPath, opacityImage, opacityIsMovie, opacityFrame, opacityMovie, frame, pixelBits);
    if (opacityImage.IsValid() && !textureImage.IsValid()) {
        if (textureImage.Initialize(opacityImage.Width(), opacityImage.Height(), opacityImage.PixelBits()) ==
            0)
            RV_ImageOps::Clear(textureImage.Image(),
                               color.a != 0 ? color : RV_ColorOps::RgbColor(0, 0, 0, 255));
    }
}
