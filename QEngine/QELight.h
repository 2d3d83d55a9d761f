// QELight: a light of a 3D scene: an actor whose light channels write its type, colour, spot
// cone, distance attenuation and shadow depth-map settings, read by the renderers. Owns nothing
// beyond the actor's parts.
#pragma once

#include "QEngine/QEActor3D.h"

#include <cstdint>
#include <vector>

class QELight : public QEActor3D {
public:
    // Light types: 0 and 3 are the infinite kinds (no position, parallel rays).
    enum LightType : int32_t { kInfinite = 0, kSpot = 1, kPoint = 2, kImageBased = 3 };

    QELight(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QELight() override;

    bool IsInfinite() const { return mLightType == kInfinite || mLightType == kImageBased; }
    // Red, green, blue and intensity from the light's channels, each found by its localised name,
    // then its internal name ("RED", "GREEN", "BLUE", "INTENSITY"), then its channel code (23,
    // 24, 25, 29); the light's own field for a channel it does not have. Outputs may be null.
    void GetLightColor(float* red, float* green, float* blue, float* intensity);
    // The light casts a depth-map shadow: shadows on and depth-map shadows chosen.
    bool WantsShadow() const;
    // The spot factor (0 .. 1) for the cosine of the angle between the light's axis and the
    // direction to a point: 0 at or below the end cosine, 1 at or above the start cosine, the
    // cube of the linear ramp between.
    float SpotFactor(float cosine) const;
    // The attenuation factor (0 .. 1) at a distance (world units): with an end that is not 0 and
    // not below the start, 0 beyond the end and 1 - (d - start) / (end - start) between; else 1.
    float AttenuationFactor(float distance) const;
    // The light is switched on (the actor's on/off).
    virtual bool IsLightOn() const { return GetOnOff(); }
    // Stores the nine spherical-harmonic colour triples of an image-based light.
    void SetImageCoefficients(float (*coefficients)[3]);

    // ---- shadows and the light reaching a point, world space ----
    // Shadow strength at a point, 1 lit: the ray answer of the shadow registry installed in
    // gShadowCollide (0.2 or 1), else the depth map's. The registry's answer updates its last
    // occluder and hit tables, so queries through it stay on one thread.
    float WorldShadowStrength(VERTEX* point);
    // The depth map's answer: 1 - mDepthMapStrength where a texel holds a surface nearer the light
    // than the point, else 1; 1 without a map, outside it, and behind a spot or point light.
    // The texel is where mShadowMatrix puts the point (after the homogeneous divide); depth is
    // measured from the light's origin along the direction it shines (its -z axis).
    float DepthMapShadowStrength(const VERTEX& point) const;
    // The light reaching a point with unit normal: colour times intensity, the cosine towards the
    // light, the spot cone and the attenuation (spot and point lights, from the light's origin;
    // infinite kinds shine along -z), and, when the light casts shadows, WorldShadowStrength.
    // Black for a light that is off, a surface facing away and a null point; outputs may be null.
    void LightContribution(VERTEX* point, const VERTEX& normal, float* red, float* green, float* blue);
    // Copies a depth map of size x size texels, row 0 at pixel y 0, each the depth (as above) of
    // the surface nearest the light; false, keeping the map, for no texels or a size below 1.
    bool SetDepthMap(const float* depths, int32_t size);
    void FreeDepthMap();

    // Initialises a new light: its "Preview" material and stale image coefficients.
    void ILight();
    // The unit direction the light shines from, towards the light (its +z axis): in world space, or
    // with `cameraSpace` through the scene's camera matrix. Outputs may be null.
    void GetLightDirection(float* x, float* y, float* z, int cameraSpace);
    // Ambient occlusion distance, bias and samples: the scene's values (defaults without a scene).
    float AoDist() const;
    float AoBias() const;
    int32_t AoSamples() const;
    // Renders the light's depth map through the ray renderer when it is the chosen renderer: the
    // scene from the light's depth camera, shadow render on for the duration. 0, or -1 when no
    // render was possible.
    int RenderDepthMap();

    int32_t mLightType;       // LightType; 0
    float mRed;               // diffuse colour, 0 .. 1 by convention; 1
    float mGreen;             // 1
    float mBlue;              // 1
    float mIntensity;         // 1
    float mFalloffStart;      // cosine of half the cone angle where the spot starts to fade; 1
    float mFalloffEnd;        // cosine of half the cone angle where the spot reaches zero; 0
    float mAttenStart;        // distance (world units) where attenuation begins; 0
    float mAttenEnd;          // distance where the light reaches zero; 0: no attenuation
    float mDepthMapStrength;  // shadow strength, 0 .. 1; 1
    int32_t mDepthMapSize;    // shadow depth map, pixels on a side; 256
    uint8_t mDoShadow;        // the light casts shadows; 1
    // Scene-file keys beside the render attributes' shadow settings.
    uint8_t mRayTraceShadows;   // "rayTraceShadows"; 0
    float mAtmosphereStrength;  // "atmosphereStrength"; 0
    uint8_t mDoAmbientOc;       // "doAmbientOc"; 0
    float mAmbientOcStrength;   // "ambientOcStrength"; 0.7
    int32_t mAttenType;         // "attenType"; 0
    // World space to the light's depth-map screen space, written by its depth camera during a
    // depth render; identity until then.
    float mShadowMatrix[4][4];
    std::vector<float> mDepthMap;  // mDepthMapSide squared texels; empty without a depth map
    int32_t mDepthMapSide;         // 0
    // Image-based light: nine spherical-harmonic colour triples (L00 .. L22), zero until computed,
    // and the flag asking for them to be recomputed, set at creation.
    float mImageCoefficients[9][3];
    uint8_t mImageCoefficientsStale;
};

// Enters the light 0x40005 in the object factory's table.
void RegisterLightObjects();

class BFile;
class QEParser;
// The "light" block of the scene text format: the scene's light of that internal name, else a
// new light of that name that joins the scene; its channels are read ("channels"), the rest of
// the block is skipped, but its light keys ("lightType" .. "attenType"; a key that is missing or
// unreadable keeps its value). The light read (the named item); 0 without a scene or when none could be
// made, the block skipped.
long tovelDocCmd_lightBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// Writes the light's own keys ("lightType" .. "attenType") in the file's order; false on a write
// failure.
bool QEWriteLightKeys(BFile* file, const QELight* light);
