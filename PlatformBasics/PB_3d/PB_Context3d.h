// IPB_Context3d and CPB_Context3d: the software 3D render context an engine pixel map owns. The
// interface lists every operation in slot order; the context holds the render state, the vertex
// work arrays (in its current cache buffer), the buffers it draws into and one of each span and
// line scanner. It owns its scanners, light map, work arrays, internal offscreen and depth buffer,
// accumulation and shadow storage and (shared by count) its texture manager; it borrows the
// attached buckets' pixels, the bound vertex arrays and the drawing context it hands out.
//
// Reference counted: a new context counts 1; RemoveRef (Release) deletes it when the count goes
// from 1 to 0. One thread at a time; nothing is locked.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"
#include "PlatformBasics/PB_3d/PB_CacheBuffer.h"
#include "PlatformBasics/PB_3d/PB_Decoder.h"
#include "PlatformBasics/PB_3d/PB_EdgeListContext.h"
#include "PlatformBasics/PB_3d/PB_Light3d.h"
#include "PlatformBasics/PB_3d/PB_LightMap.h"
#include "PlatformBasics/PB_3d/PB_LineScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_MaterialTable.h"
#include "PlatformBasics/PB_3d/PB_Matrix3d.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "PlatformBasics/PB_3d/PB_ScannerIntensity.h"
#include "PlatformBasics/PB_3d/PB_ScannerPick.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"
#include "PlatformBasics/PB_Core/PB_BitArray.h"
#include "PlatformBasics/PB_Core/PB_InvSqrt.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_MipMap;
class CPB_TextureManager;

// 1/sqrt(x) for a positive normal x to single precision: the platform's table guess refined by
// one Newton step (the table must be built, as every context's construction does).
inline float PB_RSqrt(float x)
{
    const float y = NV_InvSqrt(x);
    return y * (1.5f - 0.5f * x * y * y);
}

class CPB_Context3d;
// Lighting procedures: light the listed vertices (null indices: 0, 1, 2, ...) into the lit-colour
// or intensity work array, by the light-cache mode.
typedef void (*PB_LightColorProc)(CPB_Context3d* context, const unsigned* indices, unsigned count,
                                  CPB_Point3d* colour);
typedef void (*PB_LightIntensityProc)(CPB_Context3d* context, const unsigned* indices, unsigned count);
void PB_LightVerticesAlways(CPB_Context3d*, const unsigned*, unsigned, CPB_Point3d*);
void PB_LightVerticesVertex(CPB_Context3d*, const unsigned*, unsigned, CPB_Point3d*);
void PB_LightVerticesStrict(CPB_Context3d*, const unsigned*, unsigned, CPB_Point3d*);
void PB_LightVerticesNone(CPB_Context3d*, const unsigned*, unsigned, CPB_Point3d*);
void PB_LightVerticesNULL(CPB_Context3d*, const unsigned*, unsigned, CPB_Point3d*);
void PB_LightVerticesAlwaysI(CPB_Context3d*, const unsigned*, unsigned);
void PB_LightVerticesVertexI(CPB_Context3d*, const unsigned*, unsigned);
void PB_LightVerticesNoneI(CPB_Context3d*, const unsigned*, unsigned);
void PB_LightVerticesNULLI(CPB_Context3d*, const unsigned*, unsigned);

// Installs the platform's 16-bit layout of a bucket's pixel format: 11 gives 5-5-6 bits, 12
// 5-6-5, 10 6-5-5, any other 5-5-5.
void PB_Set16BitLayoutOf(const CPB_PixelBucket& bucket);

// Pick records from the line scanner into the context's pick scanner (context: the
// CPB_Context3d): without and with the pixel; the identifier is id | subId << 32.
void PB_C3D_AddPickProc(int depth, uint32_t id, uint32_t subId, int x, int y, void* context);
void PB_C3D_AddPickProcXY(int depth, uint32_t id, uint32_t subId, int x, int y, void* context);
// Pick records by ascending depth (farthest first), for CPB_ArraySorter.
int CompareZID(const CPB_ScannerPick::sZID& first, const CPB_ScannerPick::sZID& second, void* context);
int CompareZIDXY(const CPB_ScannerPick::sZIDXY& first, const CPB_ScannerPick::sZIDXY& second, void* context);

class IPB_Context3d {
public:
    // Render modes: the decoder pair and scanner that draw (0 Gouraud ... 13 shadow depth).
    enum ERender : int32_t {
        kRenderGouraud = 0,
        kRenderIntensity = 1,
        kRenderSketch = 2,
        kRenderFlat = 3,
        kRenderTexture = 4,
        kRenderGouraudTexture = 5,
        kRenderTextureLit = 6,
        kRenderWireframe = 7,
        kRenderPoints = 8,
        kRenderPick = 9,
        kRenderEnv = 10,
        kRenderEnvTexture = 11,
        kRenderEnvTexture2 = 12,
        kRenderShadow = 13
    };
    // Draw flags: 2 write colour, 4 depth test, 8 depth write, 16 screen door.
    enum EDrawFlags : uint32_t {
        kDrawColor = 0x2,
        kDrawDepthTest = 0x4,
        kDrawDepthWrite = 0x8,
        kDrawScreenDoor = 0x10,
        kDrawDefault = 0xE
    };
    // Light cache: 0 strict, 1 per vertex, 2 none (constant), 4 no lighting; others light always.
    enum ELightCache : uint32_t {
        kLightCacheStrict = 0,
        kLightCacheVertex = 1,
        kLightCacheNone = 2,
        kLightCacheAlways = 3,
        kLightCacheNULL = 4
    };
    // Fog curve; 2 by default.
    enum EFog : uint32_t { kFogDefault = 2 };
    // Texture flags: 1 recompute an existing mip map, 2 keep in the texture manager with a mip map.
    enum ETextureFlag : uint32_t { kTextureRecompute = 0x1, kTextureManaged = 0x2 };
    enum EChannel : uint32_t { kChannelColor = 0, kChannelBump = 1, kChannelEnv = 2 };

    virtual ~IPB_Context3d() = default;
    virtual IPB_Context3d* AddRef() = 0;
    virtual int RemoveRef() = 0;
    virtual int Release() = 0;
    virtual int CountRef() = 0;
    virtual bool IsValid() = 0;
    virtual uint32_t Type() = 0;
    virtual bool BeginRender() = 0;
    virtual void EndRender() = 0;
    virtual CPB_PlatformContext* BeginPlatformDrawing() = 0;
    virtual void EndPlatformDrawing() = 0;
    virtual bool BeginBucket() = 0;
    virtual void EndBucket() = 0;
    virtual bool ValidateSettings() = 0;
    virtual ERender GetRenderMode() = 0;
    virtual void SetRenderMode(ERender mode) = 0;
    virtual Decoder_Base* GetDecoder(int mode) = 0;
    virtual Decoder_Base* GetDecoderClipped(int mode) = 0;
    virtual Decoder_Base* GetDecoderBase(int mode) = 0;
    virtual float GetNearPlane() = 0;
    virtual float GetFarPlane() = 0;
    virtual void SetNearPlane(float nearPlane) = 0;
    virtual void SetFarPlane(float farPlane) = 0;
    virtual float GetClipZ() = 0;
    virtual void Project(CPB_Point3d* in, CPB_Point3d* out) = 0;
    virtual void ProjectTranslate(CPB_Point3d* in, float dx, float dy, CPB_Point3d* out) = 0;
    virtual bool TransformVertices(CPB_Matrix3d const& matrix, CPB_Point3d scale, CPB_Point3d translate,
                                   unsigned char project) = 0;
    virtual bool TransformVertices(float* matrix, CPB_Point3d scale, CPB_Point3d translate,
                                   unsigned char project) = 0;
    virtual CPB_Point3d* TransformedVertices() = 0;
    virtual CPB_Point3d* ProjectedVertices() = 0;
    virtual unsigned char GetOrthographic() = 0;
    virtual void SetOrthographic(unsigned char on) = 0;
    virtual void TransformLights(CPB_Matrix3d* matrix) = 0;
    virtual void TransformLights(float* matrix) = 0;
    virtual void TransformView(CPB_Matrix3d* matrix, unsigned char normalize) = 0;
    virtual void TransformView(float* matrix, unsigned char normalize) = 0;
    virtual void SetVPScale(CPB_Point3d scale) = 0;
    virtual void SetVPTranslate(CPB_Point3d translate) = 0;
    virtual CPB_Point3d GetVPScale() = 0;
    virtual CPB_Point3d GetVPTranslate() = 0;
    virtual void SetPortScale(float scale) = 0;
    virtual float GetPortScale() = 0;
    virtual bool TransformUV() = 0;
    virtual bool TransformEnv(CPB_Matrix3d* matrix) = 0;
    virtual bool TransformEnv(float* matrix) = 0;
    virtual bool GenerateEnvMap() = 0;
    virtual unsigned char HasEnvMap() = 0;
    virtual CPB_PixelBucket* GetEnvMap() = 0;
    virtual void FreeEnvMap() = 0;
    virtual void SetClearColor(CPB_Point3d colour) = 0;
    virtual void SetZTranslation(int translation) = 0;
    virtual CPB_Point3d GetClearColor() = 0;
    virtual int GetZTranslation() = 0;
    virtual bool ClearBucket(CPB_Rect* rect) = 0;
    virtual bool ClearZBuffer(CPB_Rect* rect) = 0;
    virtual bool ClearColorAndZ(CPB_Rect* rect) = 0;
    virtual bool AttachBucket(CPB_PixelBucket&) { return false; }
    virtual bool AttachZBuffer(CPB_PixelBucket&) { return false; }
    virtual bool AttachZBuffer(CPB_PixelBucket*) { return false; }
    virtual bool AllocInternalOffscreen(unsigned int, unsigned int, unsigned int, void*, int)
    {
        return false;
    }
    virtual bool AllocInternalZBuffer() { return false; }
    virtual void FreeInternalOffscreen() {}
    virtual void FreeInternalZBuffer() {}
    virtual CPB_PixelBucket* GetBucket() { return nullptr; }
    virtual CPB_PixelBucket* GetZBuffer() { return nullptr; }
    virtual bool HWAccelerated() { return false; }
    virtual int Width() { return 0; }
    virtual int Height() { return 0; }
    virtual int Depth() { return 0; }
    virtual CPB_Rect Rect() { return CPB_Rect{0, 0, Width(), Height()}; }
    virtual unsigned char GetDitherBlit() = 0;
    virtual bool SetDitherBlit(unsigned char on) = 0;
    virtual void SetBlitOffset(int x, int y) = 0;
    virtual bool BlitDC(CPB_PlatformContext* context) = 0;
    virtual void SetAntiAlias(unsigned char on) = 0;
    virtual unsigned char GetAntiAlias() = 0;
    virtual void SetZBufferActive(unsigned char on) = 0;
    virtual unsigned char GetZBufferActive() = 0;
    virtual void SetRenderHint(unsigned int hint, unsigned int value) = 0;
    virtual unsigned int GetRenderHint(unsigned int hint) = 0;
    virtual void SetRenderHintf(unsigned int hint, float value) = 0;
    virtual float GetRenderHintf(unsigned int hint) = 0;
    virtual void SetRenderHint2f(unsigned int hint, CPB_Point2d value) = 0;
    virtual CPB_Point2d GetRenderHint2f(unsigned int hint) = 0;
    virtual void SetRenderHint3f(unsigned int hint, CPB_Point3d value) = 0;
    virtual CPB_Point3d GetRenderHint3f(unsigned int hint) = 0;
    virtual void SetDrawFlags(EDrawFlags flags) = 0;
    virtual EDrawFlags GetDrawFlags() = 0;
    virtual void SetDrawFlag(EDrawFlags bits, unsigned char on) = 0;
    virtual unsigned char GetDrawFlag(EDrawFlags bits) = 0;
    virtual void SetClipRect(CPB_Rect* rect) = 0;
    virtual void SetClipRect(CPB_Rect rect) = 0;
    virtual CPB_Rect GetClipRect() = 0;
    virtual unsigned char ZClipped() = 0;
    virtual void SetZClipped(unsigned char on) = 0;
    virtual bool SetLightCount(unsigned int count) = 0;
    virtual void DefaultLight(unsigned int light) = 0;
    virtual void SetLightType(unsigned int light, unsigned int type) = 0;
    virtual void SetLightActive(unsigned int light, unsigned char on) = 0;
    virtual void SetLightDirection(unsigned int light, CPB_Point3d const& direction) = 0;
    virtual void SetLightDiffuse(unsigned int light, CPB_Point3d const& colour) = 0;
    virtual void SetLightSpecular(unsigned int light, CPB_Point3d const& colour) = 0;
    virtual void SetLightPosition(unsigned int light, CPB_Point3d const& position) = 0;
    virtual void SetLightAttenuation(unsigned int light, unsigned int attenuation) = 0;
    virtual void SetLightMinMax(unsigned int light, float minimum, float maximum) = 0;
    virtual void SetLightRange(unsigned int light, float start, float end) = 0;
    virtual void UpdateScanners(unsigned int level) = 0;
    virtual void UpdateDecoders(CPB_Point3d point, unsigned int level) = 0;
    virtual int GetScannerLines() = 0;
    virtual bool SetArraySpace(unsigned int vertices, unsigned int normals, unsigned int colours,
                               unsigned int textureCoords) = 0;
    virtual void GetCachedArray(CPB_CacheBuffer** slot) = 0;
    virtual void SetCachedArray(CPB_CacheBuffer* buffer) = 0;
    virtual void FreeCachedArray(CPB_CacheBuffer** slot) = 0;
    virtual void ClearLightCache() = 0;
    virtual void SetVerticesArray(CPB_Point3d* points, unsigned int stride, unsigned int count) = 0;
    virtual void SetNormalsArray(CPB_Point3d* normals, unsigned int stride, unsigned int count) = 0;
    virtual void SetViewDirection(CPB_Point3d direction) = 0;
    virtual void SetColorsArray(CPB_Point3d* colours, unsigned int stride, unsigned int count) = 0;
    virtual void SetTextureCoordsArray(CPB_Point2d* coords, unsigned int stride, unsigned int count) = 0;
    virtual void SetTextureScale(float u, float v) = 0;
    virtual void SetTextureTranslate(float u, float v) = 0;
    virtual CPB_PixelBucket* GetTexture() const = 0;
    virtual bool SetTexture(CPB_PixelBucket* bucket, unsigned long id, ETextureFlag flags,
                            EChannel channel) = 0;
    virtual bool SetTexture(unsigned long id, ETextureFlag flags, EChannel channel) = 0;
    virtual unsigned long GetTextureID() const = 0;
    virtual bool IsTextureResident(unsigned long id) const = 0;
    virtual bool DeleteTexture(unsigned long id) = 0;
    virtual bool DeleteAllTextures() = 0;
    virtual void SetTextureClamping(unsigned char on) = 0;
    virtual unsigned char GetTextureClamping() = 0;
    virtual void SetTextureFiltering(unsigned char on) = 0;
    virtual unsigned char GetTextureFiltering() = 0;
    virtual void SetPerspectiveCorrect(unsigned char on) = 0;
    virtual unsigned char GetPerspectiveCorrect() = 0;
    virtual void SetOpacity(float alpha) = 0;
    virtual void SetBlendSource(CPB_PixelBucket* bucket) = 0;
    virtual void SetBackFaceDirection(unsigned char direction) = 0;
    virtual void SetBackFaceCulling(unsigned char on) = 0;
    virtual void SetLineBias(float bias) = 0;
    virtual void SetLightCache(ELightCache mode) = 0;
    virtual void SetTwoSidedLighting(unsigned char on) = 0;
    virtual void SetAmbientLight(CPB_Point3d colour) = 0;
    virtual void SetDiffuseColor(CPB_Point3d colour) = 0;
    virtual void SetAmbientColor(CPB_Point3d colour) = 0;
    virtual void SetEmissiveColor(CPB_Point3d colour) = 0;
    virtual void SetSpecularColor(CPB_Point3d colour) = 0;
    virtual void SetSpecularParams(float exponent, float strength) = 0;
    virtual void SetFogType(EFog type) = 0;
    virtual void SetFogEnabled(unsigned char on) = 0;
    virtual void SetFogColor(CPB_Point3d colour) = 0;
    virtual void SetFogScatter(CPB_Point3d scatter) = 0;
    virtual void SetFogAmount(float amount) = 0;
    virtual void SetFogRange(float start, float end) = 0;
    virtual float GetAlpha() = 0;
    virtual unsigned int GetVertexCount() = 0;
    virtual ELightCache GetLightCache() = 0;
    virtual unsigned char GetTwoSidedLighting() = 0;
    virtual unsigned char GetBackFaceDirection() = 0;
    virtual unsigned char GetBackFaceCulling() = 0;
    virtual float GetLineBias() = 0;
    virtual void GetSpecularParams(float& exponent, float& strength) = 0;
    virtual unsigned char GetFogEnabled() = 0;
    virtual CPB_Point3d GetFogColor() = 0;
    virtual CPB_Point3d GetFogScatter() = 0;
    virtual float GetFogAmount() = 0;
    virtual CPB_Point3d GetAmbientLight() = 0;
    virtual CPB_Point3d GetAmbientColor() = 0;
    virtual CPB_Point3d GetEmissiveColor() = 0;
    virtual CPB_Point3d GetSpecularColor() = 0;
    virtual CPB_Point3d GetViewDirection() = 0;
    virtual unsigned long long GetPickID() = 0;
    virtual void SetPickID(unsigned long long id) = 0;
    virtual void ClearPickArray() = 0;
    virtual unsigned int GetPickCount() = 0;
    virtual void* GetPickArray(unsigned char sort) = 0;
    virtual void SetBackFaceArrayOffset(unsigned int offset) = 0;
    virtual unsigned int GetBackFaceArrayOffset() = 0;
    virtual bool ResetBackFaceArray(unsigned int count) = 0;
    virtual SPB_BitArrayInfo GetBackFaceArray() = 0;
    virtual bool BackFaceTriangles(unsigned int const* indices, unsigned int count) = 0;
    virtual int ZVisible(CPB_Rect* rect, float depth, unsigned char test, int level) = 0;
    virtual float ProjectZ(float z) = 0;
    virtual bool ProjectBBox(float* matrix, CPB_Point3d const& scale, CPB_Point3d const& translate,
                             CPB_Point3d const& minimum, CPB_Point3d const& maximum, CPB_Rect3d* result) = 0;
    virtual bool ProjectBBox(CPB_Matrix3d const& matrix, CPB_Point3d const& scale,
                             CPB_Point3d const& translate, CPB_Point3d const& minimum,
                             CPB_Point3d const& maximum, CPB_Rect3d* result) = 0;
    virtual bool AllocAccum() = 0;
    virtual bool ClearAccum() = 0;
    virtual void FreeAccum() = 0;
    virtual bool Accum(float weight) = 0;
    virtual bool AccumToColorBuffer(float scale) = 0;
    virtual CPB_Point3d GetBestOffset(int index) = 0;
    virtual float GetBestWeight(int index) = 0;
    virtual CPB_Point3d GetAccumOffset() = 0;
    virtual void SetAccumOffset(CPB_Point3d const& offset) = 0;
    virtual void SetAccumType(unsigned int type) = 0;
    virtual unsigned int GetAccumType() = 0;
    virtual bool AllocShadowBuffer() = 0;
    virtual bool ClearShadowBuffer() = 0;
    virtual void FreeShadowBuffer() = 0;
    virtual CPB_PixelBucket* GetShadowBucket() = 0;
    virtual bool RenderPolygon(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderTriangles(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderQuads(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderTriStrip(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderQuadStrip(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderTriFan(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderPointCloud(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderLineStrip(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderLines(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderPolygon(unsigned int const* indices, unsigned int const* normalIndices,
                               unsigned int const* textureIndices, unsigned int count,
                               CPB_Point3d* colour) = 0;
    virtual bool RenderTriangles(unsigned int const* indices, unsigned int const* normalIndices,
                                 unsigned int const* textureIndices, unsigned int count,
                                 CPB_Point3d* colour) = 0;
    virtual bool RenderQuads(unsigned int const* indices, unsigned int const* normalIndices,
                             unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual bool RenderTriStrip(unsigned int const* indices, unsigned int const* normalIndices,
                                unsigned int const* textureIndices, unsigned int count,
                                CPB_Point3d* colour) = 0;
    virtual bool RenderQuadStrip(unsigned int const* indices, unsigned int const* normalIndices,
                                 unsigned int const* textureIndices, unsigned int count,
                                 CPB_Point3d* colour) = 0;
    virtual bool RenderTriFan(unsigned int const* indices, unsigned int const* normalIndices,
                              unsigned int const* textureIndices, unsigned int count,
                              CPB_Point3d* colour) = 0;
    virtual bool RenderPointCloud(unsigned int const* indices, unsigned int const* normalIndices,
                                  unsigned int const* textureIndices, unsigned int count,
                                  CPB_Point3d* colour) = 0;
    virtual bool RenderLineStrip(unsigned int const* indices, unsigned int const* normalIndices,
                                 unsigned int const* textureIndices, unsigned int count,
                                 CPB_Point3d* colour) = 0;
    virtual bool RenderLines(unsigned int const* indices, unsigned int const* normalIndices,
                             unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) = 0;
    virtual void SetPolyNormals(CPB_Point3d* normals) = 0;
    virtual void SetTextureIndices(unsigned int const* indices) = 0;
    virtual void SetNormalIndices(unsigned int const* indices) = 0;
    virtual bool RenderLine(float x0, float y0, float x1, float y1, CPB_Point3d* colour, float alpha) = 0;
    virtual bool RenderLine(float x0, float y0, float x1, float y1, unsigned int colour, float alpha) = 0;
    virtual bool RenderPoint(float x, float y, CPB_Point3d* colour, float alpha) = 0;
    virtual bool RenderPoint(float x, float y, unsigned int colour, float alpha) = 0;
    virtual CPB_Offscreen* GetInternalOffscreen() = 0;
    virtual void GetInternalCacheBuffer(CPB_CacheBuffer& buffer) = 0;
    virtual CPB_Point3d* OriginalVertices() = 0;
    virtual int32_t* GetInternalZBuffer() = 0;
    virtual unsigned int PurgeTextures(unsigned int frame) = 0;
    virtual CPB_TextureManager* GetTextureManager() = 0;
    virtual bool AttachTextureManager(CPB_TextureManager* manager) = 0;
    virtual void DetachTextureManager() = 0;
};

// Also the context of the edge list's strokes (IPB_EdgeListContext): its flat scanner and plain
// line scanner draw them.
class CPB_Context3d : public IPB_Context3d, public IPB_EdgeListContext {
public:
    enum : uint32_t { kTypeSoft = 0x736F6674 };  // 'soft'

    CPB_Context3d();
    ~CPB_Context3d() override;
    CPB_Context3d(const CPB_Context3d&) = delete;
    CPB_Context3d& operator=(const CPB_Context3d&) = delete;

    IPB_Context3d* AddRef() override;
    int RemoveRef() override;
    int Release() override;
    int CountRef() override;
    bool IsValid() override;
    uint32_t Type() override;
    bool BeginRender() override;
    void EndRender() override;
    CPB_PlatformContext* BeginPlatformDrawing() override;
    void EndPlatformDrawing() override;
    bool BeginBucket() override;
    void EndBucket() override;
    bool ValidateSettings() override;
    ERender GetRenderMode() override;
    void SetRenderMode(ERender mode) override;
    Decoder_Base* GetDecoder(int mode) override;
    Decoder_Base* GetDecoderClipped(int mode) override;
    Decoder_Base* GetDecoderBase(int mode) override;
    float GetNearPlane() override;
    float GetFarPlane() override;
    void SetNearPlane(float nearPlane) override;
    void SetFarPlane(float farPlane) override;
    float GetClipZ() override;
    void Project(CPB_Point3d* in, CPB_Point3d* out) override;
    void ProjectTranslate(CPB_Point3d* in, float dx, float dy, CPB_Point3d* out) override;
    bool TransformVertices(CPB_Matrix3d const& matrix, CPB_Point3d scale, CPB_Point3d translate,
                           unsigned char project) override;
    bool TransformVertices(float* matrix, CPB_Point3d scale, CPB_Point3d translate,
                           unsigned char project) override;
    CPB_Point3d* TransformedVertices() override;
    CPB_Point3d* ProjectedVertices() override;
    unsigned char GetOrthographic() override;
    void SetOrthographic(unsigned char on) override;
    void TransformLights(CPB_Matrix3d* matrix) override;
    void TransformLights(float* matrix) override;
    void TransformView(CPB_Matrix3d* matrix, unsigned char normalize) override;
    void TransformView(float* matrix, unsigned char normalize) override;
    void SetVPScale(CPB_Point3d scale) override;
    void SetVPTranslate(CPB_Point3d translate) override;
    CPB_Point3d GetVPScale() override;
    CPB_Point3d GetVPTranslate() override;
    void SetPortScale(float scale) override;
    float GetPortScale() override;
    bool TransformUV() override;
    bool TransformEnv(CPB_Matrix3d* matrix) override;
    bool TransformEnv(float* matrix) override;
    bool GenerateEnvMap() override;
    unsigned char HasEnvMap() override;
    CPB_PixelBucket* GetEnvMap() override;
    void FreeEnvMap() override;
    void SetClearColor(CPB_Point3d colour) override;
    void SetZTranslation(int translation) override;
    CPB_Point3d GetClearColor() override;
    int GetZTranslation() override;
    bool ClearBucket(CPB_Rect* rect) override;
    bool ClearZBuffer(CPB_Rect* rect) override;
    bool ClearColorAndZ(CPB_Rect* rect) override;
    bool AttachBucket(CPB_PixelBucket& bucket) override;
    bool AttachZBuffer(CPB_PixelBucket& bucket) override;
    bool AttachZBuffer(CPB_PixelBucket* bucket) override;
    bool AllocInternalOffscreen(unsigned int width, unsigned int height, unsigned int depth, void* window,
                                int flags) override;
    bool AllocInternalZBuffer() override;
    void FreeInternalOffscreen() override;
    void FreeInternalZBuffer() override;
    CPB_PixelBucket* GetBucket() override;
    CPB_PixelBucket* GetZBuffer() override;
    bool HWAccelerated() override;
    int Width() override;
    int Height() override;
    int Depth() override;
    CPB_Rect Rect() override;
    unsigned char GetDitherBlit() override;
    bool SetDitherBlit(unsigned char on) override;
    void SetBlitOffset(int x, int y) override;
    bool BlitDC(CPB_PlatformContext* context) override;
    void SetAntiAlias(unsigned char on) override;
    unsigned char GetAntiAlias() override;
    void SetZBufferActive(unsigned char on) override;
    unsigned char GetZBufferActive() override;
    void SetRenderHint(unsigned int hint, unsigned int value) override;
    unsigned int GetRenderHint(unsigned int hint) override;
    void SetRenderHintf(unsigned int hint, float value) override;
    float GetRenderHintf(unsigned int hint) override;
    void SetRenderHint2f(unsigned int hint, CPB_Point2d value) override;
    CPB_Point2d GetRenderHint2f(unsigned int hint) override;
    void SetRenderHint3f(unsigned int hint, CPB_Point3d value) override;
    CPB_Point3d GetRenderHint3f(unsigned int hint) override;
    void SetDrawFlags(EDrawFlags flags) override;
    EDrawFlags GetDrawFlags() override;
    void SetDrawFlag(EDrawFlags bits, unsigned char on) override;
    unsigned char GetDrawFlag(EDrawFlags bits) override;
    void SetClipRect(CPB_Rect* rect) override;
    void SetClipRect(CPB_Rect rect) override;
    CPB_Rect GetClipRect() override;
    unsigned char ZClipped() override;
    void SetZClipped(unsigned char on) override;
    bool SetLightCount(unsigned int count) override;
    void DefaultLight(unsigned int light) override;
    void SetLightType(unsigned int light, unsigned int type) override;
    void SetLightActive(unsigned int light, unsigned char on) override;
    void SetLightDirection(unsigned int light, CPB_Point3d const& direction) override;
    void SetLightDiffuse(unsigned int light, CPB_Point3d const& colour) override;
    void SetLightSpecular(unsigned int light, CPB_Point3d const& colour) override;
    void SetLightPosition(unsigned int light, CPB_Point3d const& position) override;
    void SetLightAttenuation(unsigned int light, unsigned int attenuation) override;
    void SetLightMinMax(unsigned int light, float minimum, float maximum) override;
    void SetLightRange(unsigned int light, float start, float end) override;
    void UpdateScanners(unsigned int level) override;
    void UpdateDecoders(CPB_Point3d point, unsigned int level) override;
    int GetScannerLines() override;
    CPB_Scanner* EdgeListScanner() override { return &mScanner; }
    CPB_LineScanner* EdgeListLineScanner() override { return &mLineScanner; }
    bool SetArraySpace(unsigned int vertices, unsigned int normals, unsigned int colours,
                       unsigned int textureCoords) override;
    void GetCachedArray(CPB_CacheBuffer** slot) override;
    void SetCachedArray(CPB_CacheBuffer* buffer) override;
    void FreeCachedArray(CPB_CacheBuffer** slot) override;
    void ClearLightCache() override;
    void SetVerticesArray(CPB_Point3d* points, unsigned int stride, unsigned int count) override;
    void SetNormalsArray(CPB_Point3d* normals, unsigned int stride, unsigned int count) override;
    void SetViewDirection(CPB_Point3d direction) override;
    void SetColorsArray(CPB_Point3d* colours, unsigned int stride, unsigned int count) override;
    void SetTextureCoordsArray(CPB_Point2d* coords, unsigned int stride, unsigned int count) override;
    void SetTextureScale(float u, float v) override;
    void SetTextureTranslate(float u, float v) override;
    CPB_PixelBucket* GetTexture() const override;
    bool SetTexture(CPB_PixelBucket* bucket, unsigned long id, ETextureFlag flags, EChannel channel) override;
    bool SetTexture(unsigned long id, ETextureFlag flags, EChannel channel) override;
    unsigned long GetTextureID() const override;
    bool IsTextureResident(unsigned long id) const override;
    bool DeleteTexture(unsigned long id) override;
    bool DeleteAllTextures() override;
    void SetTextureClamping(unsigned char on) override;
    unsigned char GetTextureClamping() override;
    void SetTextureFiltering(unsigned char on) override;
    unsigned char GetTextureFiltering() override;
    void SetPerspectiveCorrect(unsigned char on) override;
    unsigned char GetPerspectiveCorrect() override;
    void SetOpacity(float alpha) override;
    void SetBlendSource(CPB_PixelBucket* bucket) override;
    void SetBackFaceDirection(unsigned char direction) override;
    void SetBackFaceCulling(unsigned char on) override;
    void SetLineBias(float bias) override;
    void SetLightCache(ELightCache mode) override;
    void SetTwoSidedLighting(unsigned char on) override;
    void SetAmbientLight(CPB_Point3d colour) override;
    void SetDiffuseColor(CPB_Point3d colour) override;
    void SetAmbientColor(CPB_Point3d colour) override;
    void SetEmissiveColor(CPB_Point3d colour) override;
    void SetSpecularColor(CPB_Point3d colour) override;
    void SetSpecularParams(float exponent, float strength) override;
    void SetFogType(EFog type) override;
    void SetFogEnabled(unsigned char on) override;
    void SetFogColor(CPB_Point3d colour) override;
    void SetFogScatter(CPB_Point3d scatter) override;
    void SetFogAmount(float amount) override;
    void SetFogRange(float start, float end) override;
    float GetAlpha() override;
    unsigned int GetVertexCount() override;
    ELightCache GetLightCache() override;
    unsigned char GetTwoSidedLighting() override;
    unsigned char GetBackFaceDirection() override;
    unsigned char GetBackFaceCulling() override;
    float GetLineBias() override;
    void GetSpecularParams(float& exponent, float& strength) override;
    unsigned char GetFogEnabled() override;
    CPB_Point3d GetFogColor() override;
    CPB_Point3d GetFogScatter() override;
    float GetFogAmount() override;
    CPB_Point3d GetAmbientLight() override;
    CPB_Point3d GetAmbientColor() override;
    CPB_Point3d GetEmissiveColor() override;
    CPB_Point3d GetSpecularColor() override;
    CPB_Point3d GetViewDirection() override;
    unsigned long long GetPickID() override;
    void SetPickID(unsigned long long id) override;
    void ClearPickArray() override;
    unsigned int GetPickCount() override;
    void* GetPickArray(unsigned char sort) override;
    void SetBackFaceArrayOffset(unsigned int offset) override;
    unsigned int GetBackFaceArrayOffset() override;
    bool ResetBackFaceArray(unsigned int count) override;
    SPB_BitArrayInfo GetBackFaceArray() override;
    bool BackFaceTriangles(unsigned int const* indices, unsigned int count) override;
    int ZVisible(CPB_Rect* rect, float depth, unsigned char test, int level) override;
    float ProjectZ(float z) override;
    bool ProjectBBox(float* matrix, CPB_Point3d const& scale, CPB_Point3d const& translate,
                     CPB_Point3d const& minimum, CPB_Point3d const& maximum, CPB_Rect3d* result) override;
    bool ProjectBBox(CPB_Matrix3d const& matrix, CPB_Point3d const& scale, CPB_Point3d const& translate,
                     CPB_Point3d const& minimum, CPB_Point3d const& maximum, CPB_Rect3d* result) override;
    bool AllocAccum() override;
    bool ClearAccum() override;
    void FreeAccum() override;
    bool Accum(float weight) override;
    bool AccumToColorBuffer(float scale) override;
    CPB_Point3d GetBestOffset(int index) override;
    float GetBestWeight(int index) override;
    CPB_Point3d GetAccumOffset() override;
    void SetAccumOffset(CPB_Point3d const& offset) override;
    void SetAccumType(unsigned int type) override;
    unsigned int GetAccumType() override;
    bool AllocShadowBuffer() override;
    bool ClearShadowBuffer() override;
    void FreeShadowBuffer() override;
    CPB_PixelBucket* GetShadowBucket() override;
    bool RenderPolygon(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderTriangles(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderQuads(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderTriStrip(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderQuadStrip(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderTriFan(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderPointCloud(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderLineStrip(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderLines(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderPolygon(unsigned int const* indices, unsigned int const* normalIndices,
                       unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderTriangles(unsigned int const* indices, unsigned int const* normalIndices,
                         unsigned int const* textureIndices, unsigned int count,
                         CPB_Point3d* colour) override;
    bool RenderQuads(unsigned int const* indices, unsigned int const* normalIndices,
                     unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderTriStrip(unsigned int const* indices, unsigned int const* normalIndices,
                        unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderQuadStrip(unsigned int const* indices, unsigned int const* normalIndices,
                         unsigned int const* textureIndices, unsigned int count,
                         CPB_Point3d* colour) override;
    bool RenderTriFan(unsigned int const* indices, unsigned int const* normalIndices,
                      unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) override;
    bool RenderPointCloud(unsigned int const* indices, unsigned int const* normalIndices,
                          unsigned int const* textureIndices, unsigned int count,
                          CPB_Point3d* colour) override;
    bool RenderLineStrip(unsigned int const* indices, unsigned int const* normalIndices,
                         unsigned int const* textureIndices, unsigned int count,
                         CPB_Point3d* colour) override;
    bool RenderLines(unsigned int const* indices, unsigned int const* normalIndices,
                     unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) override;
    void SetPolyNormals(CPB_Point3d* normals) override;
    void SetTextureIndices(unsigned int const* indices) override;
    void SetNormalIndices(unsigned int const* indices) override;
    bool RenderLine(float x0, float y0, float x1, float y1, CPB_Point3d* colour, float alpha) override;
    bool RenderLine(float x0, float y0, float x1, float y1, unsigned int colour, float alpha) override;
    bool RenderPoint(float x, float y, CPB_Point3d* colour, float alpha) override;
    bool RenderPoint(float x, float y, unsigned int colour, float alpha) override;
    CPB_Offscreen* GetInternalOffscreen() override;
    void GetInternalCacheBuffer(CPB_CacheBuffer& buffer) override;
    CPB_Point3d* OriginalVertices() override;
    int32_t* GetInternalZBuffer() override;
    unsigned int PurgeTextures(unsigned int frame) override;
    CPB_TextureManager* GetTextureManager() override;
    bool AttachTextureManager(CPB_TextureManager* manager) override;
    void DetachTextureManager() override;

    // Depth translation into every polygon scanner; plus the line depth offset into both line
    // scanners.
    void UpdateZTranslate();
    // Each polygon scanner re-selects its span procedures; nothing without a valid colour bucket.
    void UpdateScannerProcs();
    // Base colour = ambient light x ambient colour + emissive colour, per channel.
    void ComputeBaseColor();
    // The scalar intensity of a vertex with a normal (0.0078125 .. 0.96484375; 0.5 the full
    // material colour, above it the highlight).
    float ColorLight(unsigned int vertex, CPB_Point3d const* normal);
    // The lit colour of a vertex with a normal and material colour, fogged; each channel in
    // 0.01953125 .. 0.96484375.
    void ColorLight(CPB_Point3d& out, unsigned int vertex, CPB_Point3d const* normal,
                    CPB_Point3d const* colour);
    // The lit colour packed 0x00RRGGBB from 8-bit material levels (0 in mode 6), without fog.
    uint32_t ColorLight(unsigned int vertex, CPB_Point3d const* normal, CPB_Color3d const* colour);
    // The texture state of the mode: the environment scanners' mode-12 switches, the Gouraud
    // scanner's texture (kept in mode 5 only) and the line scanners' texture.
    void SetTextureMode();
    // The eye's position in object space from the last vertex transform (zero for a singular
    // matrix); computed once per transform.
    void ComputeOrigin();
    // Sets (value) or clears every bit of `bits` from `start` on: single bits up to the next byte,
    // then whole bytes to the end of the storage.
    static void PartialBits(CPB_BitArray& bits, unsigned int start, unsigned char value);
    // Embosses an 8-bit grey image in place: per pixel a vertical and a horizontal 4-bit slope of
    // the vertically flipped image (0x77 flat; row 0 and column 0 always 0x77).
    static void BumpEmboss(CPB_PixelBucket* bucket, int strength);
    // Normalises the three columns of the rotation part in place.
    static void PB_NormalizeMatrix(CPB_Matrix3d& m);

    // ---- identity and modes
    int32_t mRefCount{0};
    ERender mRenderMode{kRenderGouraud};
    EDrawFlags mDrawFlags{kDrawDefault};
    uint8_t mZClipped{0};  // the last transform had a vertex nearer than the clip depth
    uint8_t mAntiAlias{1};
    uint8_t mZBufferActive{1};
    uint8_t mOrthographic{0};
    ELightCache mLightCache{kLightCacheStrict};
    uint8_t mHint1{0};   // explicit depth clearing
    uint8_t mHint12{0};  // alpha tables inverted (1 after construction)
    int32_t mHint14{12};
    float mBumpStrength{1.0f};      // float hint 10
    float mEnvLightStrength{0.0f};  // float hint 8
    // The engine's preview drawing: its foreground colour (0x00RRGGBB, also the line scanner's
    // colour while a preview line draws) and its line mode (4 while a mode-4 preview line draws).
    uint32_t mForeColor{0};
    uint32_t mLineMode{0};

    // ---- buckets and clipping (descriptor copies; the pixels are borrowed)
    CPB_PixelBucket mBucket{};
    CPB_PixelBucket mZBucket{};
    int32_t* mZPixels{};  // borrows: first depth value, null without depth
    CPB_PixelBucket mBlendSource{};
    CPB_Rect mClip{};  // left and right in port-scaled pixels
    int32_t mClipArea{0};

    // ---- clearing and depth
    CPB_Point3d mClearColor{0.75f, 0.75f, 0.75f};
    uint32_t mFrameCount{0};
    int32_t mZTranslation{0};
    int32_t mZBandStep{0x08000000};
    int32_t mZBandLimit{0x40000000};
    float mLineBias{0.0f};
    int32_t mLineZOffset{0};  // line bias x 32768

    // ---- projection
    float mNearPlane{0.125f}, mNearReciprocal{8.0f}, mFarPlane{16.0f};
    float mClipZ{1.0f};
    CPB_Point3d mVPScale{1.0f, 1.0f, 1.0f}, mVPTranslate{0.0f, 0.0f, 0.0f};
    float mPortScale{1.0f};
    CPB_Point3d mViewDirection{};
    CPB_Matrix3d mObjectToEye{};
    CPB_Point3d mNegTranslation{}, mRecipScale{1.0f, 1.0f, 1.0f}, mEyeOrigin{};
    uint8_t mEyeOriginValid{0};
    CPB_Point3d mScaleLengths{1.0f, 1.0f, 1.0f}, mScaleRecips{1.0f, 1.0f, 1.0f};
    uint8_t mNonUniformScale{0};

    // ---- lighting and fog
    CPB_Array<CPB_Light3d> mLights;
    CPB_Point3d mAmbientLight{0.1f, 0.1f, 0.1f};
    CPB_Point3d mAmbientColor{1.0f, 1.0f, 1.0f};
    CPB_Point3d mEmissiveColor{0.0f, 0.0f, 0.0f};
    CPB_Point3d mDiffuseColor{0.5f, 0.5f, 0.5f};
    CPB_Point3d mSpecularColor{1.8f, 1.8f, 1.8f};
    float mSpecularExponent{10.0f}, mSpecularStrength{1.0f};
    uint8_t mTwoSided{0};
    CPB_Point3d mBaseColor{};
    float mOpacity{1.0f};
    uint8_t mFogEnabled{0};
    EFog mFogType{kFogDefault};
    CPB_Point3d mFogColor{0.0f, 0.0f, 0.0f};
    CPB_Point3d mFogScatter{0.0f, 0.5f, 0.99609375f};
    float mFogAmount{2.0f};
    float mFogStart{0.25f}, mFogReciprocalRange{1.0f / 15.75f};

    PB_LightColorProc mLightColorProc{};
    PB_LightIntensityProc mLightIntensityProc{};
    CPB_MaterialList mMaterials;

    // ---- picking
    uint64_t mPickID{0};

    // ---- bound arrays (borrowed) and the work arrays of the current cache buffer
    CPB_Point3d* mVertices{};
    uint32_t mVertexStride{3}, mVertexCount{0};
    CPB_Point3d* mNormals{};
    uint32_t mNormalStride{3}, mNormalCount{0};
    CPB_Point3d* mColors{};
    uint32_t mColorStride{3}, mColorCount{0};
    CPB_Point2d* mTextureCoords{};
    uint32_t mTextureStride{3}, mTextureCount{0};
    const unsigned int* mNormalIndices{};
    const unsigned int* mTextureIndices{};
    CPB_Point3d* mPolyNormals{};
    CPB_CacheBuffer mInternalCache;
    CPB_CacheBuffer* mCache{&mInternalCache};  // borrows: the embedded buffer
    CPB_Point3d* mTransformed{};
    CPB_Point3d* mProjected{};
    CPB_Point3d* mLitColors{};
    CPB_Point2d* mTexCoordsOut{};
    CPB_Point2d* mEnvCoords{};
    float* mIntensities{};  // -88: not lit since the last transform
    CPB_Point3d mProjectOffset{};

    // ---- textures
    CPB_Point2d mTextureScale{1.0f, 1.0f}, mTextureTranslate{0.0f, 0.0f};
    CPB_PixelBucket mTexture{};
    CPB_PixelBucket* mTexturePtr{};  // &mTexture while a texture is current
    CPB_MipMap* mMipMap{};           // borrows the texture manager's
    unsigned long mTextureID{0};
    int32_t mTextureDepth{-2};
    CPB_PixelBucket mBumpMap{};
    CPB_PixelBucket* mEnvMap{};             // borrows mEnvOffscreen's bucket
    CPB_Offscreen* mEnvOffscreen{};         // owns
    CPB_TextureManager* mTextureManager{};  // shared by its owner count

    // ---- back faces
    uint8_t mBackFaceDirection{1};
    uint8_t mDrawBackFaces{0};
    CPB_BitArray mBackFaces;
    uint32_t mBackFaceOffset{0};

    // ---- buffers
    CPB_Offscreen* mInternalOffscreen{};  // owns
    int32_t* mInternalZBuffer{};          // owns (PB_PtrAlloc)
    uint32_t mInternalZCount{0};
    CPB_Array<short> mAccum;
    CPB_Offscreen* mAccumOffscreen{};  // owns
    uint32_t mAccumType{0};
    CPB_Point3d mAccumOffset{};
    float mAccumWeight{0.0f};
    CPB_Array<int32_t> mShadow;
    CPB_PixelBucket mShadowBucket{};

    // ---- platform drawing
    int32_t mBlitX{0}, mBlitY{0};
    int32_t mRenderNesting{0};
    int32_t mPlatformNesting{0};
    CPB_PlatformContext* mPlatformContext{};  // borrows the internal offscreen's
    int32_t mLastDepth{-1};

    // ---- embedded scanners
    CPB_Scanner mScanner;
    CPB_ScannerGouraud mScannerG;
    CPB_ScannerIntensity mScannerI;
    CPB_ScannerSketch mScannerS;
    CPB_ScannerTextureRGB mScannerTRGB;
    CPB_ScannerTexture mScannerT;
    CPB_ScannerEnv mScannerE;
    CPB_ScannerPick mScannerPick;
    CPB_LineScanner mLineScanner;
    CPB_LineScannerEnv mLineScannerEnv;
    CPB_LightMap mLightMap;

    // ---- decoder pairs (wired to the scanners above) and the current pair
    DecoderF mDecoderF;
    DecoderFC mDecoderFC;
    DecoderG mDecoderG;
    DecoderGC mDecoderGC;
    DecoderI mDecoderI;
    DecoderIC mDecoderIC;
    DecoderS mDecoderS;
    DecoderSC mDecoderSC;
    DecoderW mDecoderW;
    DecoderWC mDecoderWC;
    DecoderP mDecoderP;
    DecoderPC mDecoderPC;
    DecoderT mDecoderT;
    DecoderTC mDecoderTC;
    DecoderE mDecoderE;
    DecoderEC mDecoderEC;
    DecoderET mDecoderET;
    DecoderETC mDecoderETC;
    DecoderF mDecoderPick;  // drives the pick scanner with the fixed value
    DecoderFC mDecoderPickC;
    Decoder_Base* mDecoder{};         // borrows one of the above
    Decoder_Base* mDecoderClipped{};  // borrows one of the above

private:
    // The eight polygon scanners in update order: flat, Gouraud, intensity, sketch, texture,
    // environment, pick, RGB texture.
    template <class Fn>
    void ForEachPolygonScanner(Fn&& fn)
    {
        fn(static_cast<CPB_Scanner&>(mScanner));
        fn(static_cast<CPB_Scanner&>(mScannerG));
        fn(static_cast<CPB_Scanner&>(mScannerI));
        fn(static_cast<CPB_Scanner&>(mScannerS));
        fn(static_cast<CPB_Scanner&>(mScannerT));
        fn(static_cast<CPB_Scanner&>(mScannerE));
        fn(static_cast<CPB_Scanner&>(mScannerPick));
        fn(static_cast<CPB_Scanner&>(mScannerTRGB));
    }
    // Calls fn on each of the twenty decoders.
    template <class Fn>
    void ForEachDecoder(Fn&& fn)
    {
        Decoder_Base* all[] = {&mDecoderF,  &mDecoderFC, &mDecoderG,   &mDecoderGC,   &mDecoderI,
                               &mDecoderIC, &mDecoderS,  &mDecoderSC,  &mDecoderW,    &mDecoderWC,
                               &mDecoderP,  &mDecoderPC, &mDecoderT,   &mDecoderTC,   &mDecoderE,
                               &mDecoderEC, &mDecoderET, &mDecoderETC, &mDecoderPick, &mDecoderPickC};
        for (Decoder_Base* d : all)
            fn(*d);
    }
    // Gives each decoder its context and scanners.
    void WireDecoders();

public:
    // A light transform with its scale taken out: rotation rows, translation, the three lengths.
    struct LightFrame {
        CPB_Point3d row[3];
        CPB_Point3d t;
        CPB_Point3d lengths;
    };

private:
    // Runs a draw call with the two index arrays, leaving both null afterwards.
    template <class Call>
    bool WithIndices(unsigned int const* normalIndices, unsigned int const* textureIndices, Call&& call);
    // Left and right multiplied by the port scale (truncated) when it is not 1.
    CPB_Rect PortScaled(CPB_Rect rect) const;
    // The three texture channels of SetTexture.
    bool SetColorTexture(CPB_PixelBucket* bucket, unsigned long id, ETextureFlag flags);
    bool SetBumpTexture(CPB_PixelBucket* bucket, unsigned long id, ETextureFlag flags);
    bool SetEnvTexture(CPB_PixelBucket* bucket);
    // Embosses every level l of a bump mip map with strength 256 >> l.
    void EmbossLevels(CPB_MipMap* mip);
    // Records the scale and brings every light into the object's space.
    void ApplyLightTransform(const LightFrame& n);
    // The normal with the light transform's scale put back (renormalised) when it was not uniform.
    CPB_Point3d LightingNormal(CPB_Point3d n) const;
    // Highlights are computed: a specular strength and a specular colour that is not black.
    bool SpecularOn() const;
    // The highlight factor of one light (strength included) for unit normal n, light vector L and
    // nl = n . L.
    float Highlight(const CPB_Point3d& n, const CPB_Point3d& L, float nl) const;
    // Diffuse and specular sums of the lights at a vertex with a unit normal (scaled back first when
    // the last light transform was not uniform); the specular sum starts at the base colour.
    void SumLights(unsigned int vertex, CPB_Point3d n, CPB_Point3d& diffuse, CPB_Point3d& specular);
    // What accumulation reads: the colour bucket itself (direct, inside BeginBucket) when it is
    // 16, 24 or 32 bits deep, else the accumulation offscreen (made when missing); null without.
    CPB_PixelBucket* AccumSource(bool& direct);
    // The work-array pointers of the current cache buffer, mirrored; true when any changed.
    bool MirrorWorkArrays();
};
