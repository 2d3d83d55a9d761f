/*
 * Turns a light's name and its token list into one record at the end of the world's light array.
 * QR_RiLightSource gathers its arguments for QR_RiLightSourceV, which appends a record, writes
 * defaults, lets the reader of the named kind overwrite them, and for spot-like kinds finishes
 * with QR_createSpotLight. A successful append moves the whole array, so a light is known by its
 * index and a QR_Light reference dies at the next append. The name "skydome" sends one further
 * "domelight" request per grid cell through the same path. QR_lights_release ends the cycle and
 * leaves an empty list.
 */
#include "raytrace/QR_Lights.h"

#include "Base/BMath.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// ---- reading parameters -------------------------------------------------------------------------

struct Parms {
    // tokens and values run in parallel: tokens[i] names the value that values[i] points at. The
    // arrays stay the caller's, so a Parms must not outlive the call it was made for.
    int n;
    char** tokens;
    void** values;
    const void* Find(const char* name) const { return QR_parse_getParmFromToken(name, n, tokens, values); }
    // Numbers, points and colours are copied bit for bit; false when the token is absent.
    bool Copy(const char* name, void* slot, size_t size) const
    {
        // An absent token leaves the slot untouched, which is how defaults work throughout: write
        // them first, then read. A present value must hold at least `size` bytes, as nothing here
        // checks its type.
        const void* value = Find(name);
        if (value != nullptr) {
            std::memcpy(slot, value, size);
        }
        return value != nullptr;
    }
    bool Float(const char* name, float* slot) const { return Copy(name, slot, sizeof *slot); }
    bool Int(const char* name, int32_t* slot) const { return Copy(name, slot, sizeof *slot); }
    bool Point(const char* name, QR_point3* slot) const { return Copy(name, slot, sizeof *slot); }
    bool Colour(const char* name, QR_rgbColor* slot) const { return Copy(name, slot, sizeof *slot); }
    // A string value points at its first character.
    const char* String(const char* name) const { return static_cast<const char*>(Find(name)); }
    // The first of the shadow-blur spellings present.
    void Blur(float* slot) const
    {
        // The order is a priority. With "shadownsamps" 4 and "shadowblur" 2 both given, the first
        // read succeeds, the condition stops there and the slot holds 4.
        if (!Float("shadownsamps", slot) && !Float("shadowsoftness", slot)) {
            Float("shadowblur", slot);
        }
    }
};

// SetDefaults presets the intensity but neither colour nor position. In a kind that does not run
// AimedDefaults those stay zero when absent, so a "pointlight" without "lightcolor" is black.
void ReadCommonLight(const Parms& p, QR_Light& light)
{
    p.Float("intensity", &light.originalIntensity);
    p.Colour("lightcolor", &light.theColor);
    p.Point("from", &light.from);
}

void ReadAim(const Parms& p, QR_Light& light)
{
    ReadCommonLight(p, light);
    p.Point("to", &light.to);
}

// A texture name into a slot: cut to fit the name buffer, then loaded as a texture file.
void LoadTexture(QR_World* world, const char* name, int32_t* slot)
{
    char buffer[QR_LIGHT_NAME_SIZE];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    // The texture call takes an int pointer, so the slot goes through a local. The local starts
    // from the slot's present value, which therefore survives a call that writes nothing.
    int index = *slot;
    QR_pixMap_readTexture(world, buffer, &index);
    *slot = index;
}

// "raytraced" and "hostshadow" are words; anything else non-empty names a shadow-map file.
void ShadowMap(QR_World* world, const char* name, int32_t* slot)
{
    // Without a name the slot keeps the -1 of the defaults, which stands for no shadow map.
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    // Both words become negative numbers, so QR_lights_release, which looks for slots of 0 and up,
    // does not take them for textures. The match is exact: "Raytraced" would be treated as a file
    // name.
    if (std::strcmp(name, "raytraced") == 0) {
        *slot = QR_SHADOW_RAYTRACED;
    } else if (std::strcmp(name, "hostshadow") == 0) {
        *slot = QR_SHADOW_HOST;
    } else {
        LoadTexture(world, name, slot);
    }
}

// Runs before any parameter is read. Kind -1 is QR_LIGHT_POINT, so the requests that set no kind
// later (a shader file, an unknown name, the skydome placeholder) stay point lights.
void SetDefaults(QR_Light& light)
{
    light.shader = QR_shaderTree{0, 0, nullptr};
    light.params_i[0] = light.params_i[1] = light.params_i[2] = -1;
    light.params_i[5] = 0;
    light.params_i[6] = 19;
    light.originalIntensity = 1;
    light.isOn = 1;
    light.AO = 0;
    light.ao_bias = 0.01f;
    light.ao_max_dist = 4;
    light.ao_samples = 3;
    light.ao_strength = 1;
}

// ---- the kinds ------------------------------------------------------------------------------------

// Spherical-harmonic lighting coefficients of the image light, red, green, blue.
constexpr QR_rgbColor kImageCoefficients[9] = {
    {0.078908f, 0.04371f, 0.054161f},    {0.039499f, 0.034989f, 0.060488f},
    {-0.033974f, -0.018236f, -0.02694f}, {-0.029213f, -0.005562f, 0.000944f},
    {-0.011141f, -0.00509f, -0.012231f}, {-0.02624f, -0.022401f, -0.047479f},
    {-0.01557f, -0.009471f, -0.014733f}, {0.056014f, 0.021444f, 0.013915f},
    {0.021205f, -0.005432f, -0.030374f},
};

void ShadowSpot(QR_World* world, const Parms& p, QR_Light& light)
{
    // Angles are radians, since QR_createSpotLight hands the cone straight to cos and tan. The
    // defaults are a cone of 90 degrees and a delta of 10.
    light.params_f[0] = kMathPiF / 2.0f;
    light.params_f[1] = 0.17453292f;
    light.params_f[2] = 1;
    light.params_f[12] = 0.8f;
    light.params_f[13] = 5;
    light.hostdata = 0;
    ReadAim(p, light);
    p.Float("coneangle", &light.params_f[0]);
    p.Float("conedeltaangle", &light.params_f[1]);
    p.Float("beamdistribution", &light.params_f[2]);
    ShadowMap(world, p.String("shadowfile"), &light.params_i[2]);
    // Copied at the full width of the field, so the token's value must point at a pointer-sized
    // integer, not a 32-bit one.
    p.Copy("hostdata", &light.hostdata, sizeof light.hostdata);
    p.Float("shadowbias", &light.params_f[12]);
    p.Float("shadowsoftness", &light.params_f[13]);
    // The delta becomes a fraction of the cone; a cone of 0 has no fraction and keeps the delta.
    if (light.params_f[0] != 0) {
        // With the defaults, 0.17453292 / 1.5707963 is about 0.111. QR_createSpotLight multiplies
        // by the cone again, so params_f[4] ends as the cosine of cone minus delta: cos(1.396),
        // about 0.17.
        light.params_f[1] /= light.params_f[0];
    }
}

void Spot(const Parms& p, QR_Light& light)
{
    // No kind defaults are written first, so an absent angle or distribution stays 0 from the
    // zeroed record.
    ReadAim(p, light);
    p.Float("coneangle", &light.params_f[0]);
    p.Float("conedeltaangle", &light.params_f[1]);
    p.Float("beamdistribution", &light.params_f[2]);
}

// What the uberlight and the image light start from before their own defaults.
void AimedDefaults(QR_Light& light)
{
    light.originalIntensity = 1;
    light.theColor = {1, 1, 1};
    light.from = {0, 100, 0};
    light.to = {0, 0, 0};
    light.params_i[1] = light.params_i[2] = -1;
    light.hostdata = 0;
}

void Uber(QR_World* world, const Parms& p, QR_Light& light)
{
    // Must come before the assignments below and before ReadAim, or it would wipe what they store.
    AimedDefaults(light);
    light.params_i[3] = light.params_i[4] = 0;
    light.params_p[1] = {0, 0, 0};
    light.params_c[0] = {0, 0, 0};
    float* f = light.params_f;
    // Slots 3 and 4 are placeholders that QR_createSpotLight overwrites. A blur of 1 is the whole
    // cone as a fraction, so the default 0.48 leads to f[3] = cos(0.48), about 0.887, and f[4] =
    // cos(0) = 1.
    f[0] = 0.48f, f[1] = 1, f[2] = 3, f[3] = f[4] = 0, f[5] = 0, f[6] = 1e9f, f[7] = 0, f[8] = 0, f[9] = 0;
    f[10] = 1, f[11] = 0.2f, f[12] = 0.2f, f[13] = 3, f[14] = 1, f[15] = 0, f[16] = 1e9f, f[17] = 1e9f,
    f[18] = 1;
    ReadAim(p, light);
    const char* gel = p.String("gelmap");
    // An empty name counts as absent: nothing is loaded and the gel slot stays -1.
    if (gel != nullptr && gel[0] != '\0') {
        LoadTexture(world, gel, &light.params_i[1]);
    }
    ShadowMap(world, p.String("shadowmap"), &light.params_i[2]);
    float parallel;
    // The flag arrives as a float and is cut towards zero, so 1 gives 1 and 0.5 gives 0.
    // `parallel` has no initial value and may be read only after Float has returned true.
    if (p.Float("parallelrays", &parallel)) {
        light.params_i[3] = static_cast<int32_t>(parallel);
    }
    if (const char* type = p.String("lighttype")) {
        // "spot" gives 0, as does an absent token through the default above; any other word gives
        // 1.
        light.params_i[4] = std::strcmp(type, "spot") == 0 ? 0 : 1;
    }
    // Slots 0 to 18 by name; 3 and 4 are the cone cosines, 13 the blur read below.
    static const char* const kNumbers[] = {
        "coneangle",   "penumbrablur", "beamdistribution", nullptr,      nullptr,
        "cuton",       "cutoff",       "maxintensity",     "nearedge",   "faredge",
        "falloffdist", "shadowgain",   "shadowbias",       nullptr,      "shadowstrength",
        "falloff",     "falloffstart", "falloffend",       "atmosphere",
    };
    // An entry's position in the table is its slot: "shadowgain" is entry 11 and lands in f[11].
    // Inserting a name in the middle would shift all the later ones onto wrong slots.
    for (int i = 0; i < static_cast<int>(sizeof kNumbers / sizeof kNumbers[0]); ++i) {
        if (kNumbers[i] != nullptr) {
            p.Float(kNumbers[i], &f[i]);
        }
    }
    p.Blur(&f[13]);
    // Goes to point 1 because point 0 is where QR_createSpotLight writes the light's direction.
    p.Point("noiseoffset", &light.params_p[1]);
    p.Copy("hostdata", &light.hostdata, sizeof light.hostdata);
    p.Colour("shadowcolor", &light.params_c[0]);
}

void Dome(const Parms& p, QR_Light& light)
{
    // The tokens read here are the ones SkyDome sends, so grid lights and a directly requested
    // "domelight" share this reader; a token added to one side needs the other.
    light.params_f[0] = light.params_f[1] = 0;
    light.params_f[2] = 1;
    light.params_f[3] = 32;
    ReadCommonLight(p, light);
    p.Float("xjitter", &light.params_f[0]);
    p.Float("yjitter", &light.params_f[1]);
    p.Float("shadows", &light.params_f[2]);
    p.Float("maxdist", &light.params_f[3]);
}

void Image(QR_World* world, const Parms& p, QR_Light& light)
{
    AimedDefaults(light);
    float* f = light.params_f;
    f[0] = 1, f[11] = 0.2f, f[12] = 0.2f, f[13] = 3, f[14] = 1, f[15] = 0, f[16] = 1e9f, f[17] = 1e9f,
    f[18] = 1;
    // The built-in set goes in first, so a request can replace one coefficient by name in the loop
    // below and keep the other eight.
    for (int i = 0; i < 9; ++i) {
        light.params_c[i] = kImageCoefficients[i];
    }
    ReadAim(p, light);
    p.Float("saturation", &f[0]);
    // The value is a texture slot number here; in Uber the same token holds a file name to load.
    p.Int("gelmap", &light.params_i[1]);
    ShadowMap(world, p.String("shadowmap"), &light.params_i[2]);
    for (int i = 0; i < 9; ++i) {
        // Builds "co0" to "co8". One digit is enough because i stays below 10.
        char name[4] = {'c', 'o', static_cast<char>('0' + i), '\0'};
        p.Colour(name, &light.params_c[i]);
    }
    p.Float("shadowgain", &f[11]);
    p.Float("shadowbias", &f[12]);
    p.Blur(&f[13]);
    p.Float("shadowstrength", &f[14]);
    p.Float("atmosphere", &f[18]);
    p.Copy("hostdata", &light.hostdata, sizeof light.hostdata);
}

// ---- the skydome ----------------------------------------------------------------------------------

// A grid of dome lights over the image in texture slot "skyimage", rows of elevation from the
// nadir up, azimuth from behind (+z) round; the placeholder record stays black.
void SkyDome(QR_World* world, const Parms& p)
{
    // The two jitter names get their type before the requests at the end of this function use them
    // in their token lists.
    QR_RiDeclare(world, "xjitter", "float");
    QR_RiDeclare(world, "yjitter", "float");
    int32_t slot;
    // Without "skyimage", or with a slot that yields no image, the call ends with just the
    // placeholder its caller has already appended.
    if (!p.Int("skyimage", &slot)) {
        return;
    }
    QR_pixMap* image = QR_pixMap_getTexturePixMap(world, slot);
    if (image == nullptr) {
        return;
    }
    float numLights = 16, exposure = 1, shadows = 1, maxDist = 32;
    p.Float("numlights", &numLights);
    p.Float("exposure", &exposure);
    p.Float("shadows", &shadows);
    p.Float("maxdist", &maxDist);
    float r = std::sqrt(static_cast<float>(static_cast<int32_t>(numLights)));
    // Written as a negated test so that NaN, the root of a negative count, also becomes 1. The
    // smallest grid is then step 0.5, two rows of two.
    if (!(r >= 1)) {
        r = 1;
    }
    // The grid gets r + 1 cells a side, so the count asked for is a guide: 16 gives r = 4, step
    // 0.2 and 5 x 5 = 25 lights.
    const float step = 1 / (r + 1);
    // Counts by the same float additions as the loops that create the lights. Rounding can then
    // add or drop a step only in both places alike, and the share computed below matches the
    // lights made.
    int32_t count = 0;
    for (float v = 0; v < 1; v += step) {
        for (float u = 0; u < 1; u += step) {
            ++count;
        }
    }
    // The exposure is split evenly over the grid: 1 over 25 lights is 0.04 each.
    float intensity = exposure / static_cast<float>(count);
    // Jitter follows the cell size, so finer grids jitter less: step 0.2 gives 2.25 and 4.5.
    float xJitter = step * 45 * 0.25f;
    float yJitter = step * 90 * 0.25f;
    const float k = step * 0.025f;
    const float width = (image->bounds.xmax - 1) * k, height = (image->bounds.ymax - 1) * k;
    QR_rgbColor colour = {1, 1, 1};
    for (float v = 0; v < 1; v += step) {
        for (float u = 0; u < 1; u += step) {
            // v = 0 is -90 degrees and u = 0 is 180. u stops short of 1, where the azimuth of -180
            // would repeat the first column; with step 0.2 the top row lies at 54 degrees.
            const float elevation = v * 180 - 90, azimuth = 180 - 360 * u;
            // The elevation has to be applied first. The azimuth then swings the tilted direction
            // round, and a row keeps one height.
            QR_point3 from = rotatePoint(rotatePoint({0, 0, 1}, elevation, 0, 0), 0, azimuth, 0);
            // At this distance the direction to the light hardly changes across a scene of
            // ordinary size, so the position acts as a direction.
            from = {from.x * 1e10f, from.y * 1e10f, from.z * 1e10f};
            float alpha;
            QR_pixMap_sampleRegion(&colour, &alpha, u, v, width, height, 0, 0, 0, 0, image, QR_point2{0, 0},
                                   1, world->textureCache);
            // This request appends to world->lights and so replaces the array; the caller's
            // reference to the placeholder is dead from here on. Passing addresses of locals works
            // because the dome reader copies the values before it returns. The null pointer ends
            // the list.
            QR_RiLightSource(world, "domelight", "intensity", &intensity, "lightcolor", &colour, "from",
                             &from, "shadows", &shadows, "maxdist", &maxDist, "xjitter", &xJitter, "yjitter",
                             &yJitter, static_cast<char*>(nullptr));
        }
    }
}

// ---- the spot frame -------------------------------------------------------------------------------

void SetFirst(QR_Transform& transform, const float* m)
{
    // One sample goes with one matrix: only matrices[0] is written.
    transform.samples = 1;
    std::memcpy(transform.matrices[0], m, sizeof transform.matrices[0]);
}

}  // namespace

// ---- the list -------------------------------------------------------------------------------------

int QR_lights_add(QR_World* world)
{
    QR_RiAttributeForChange(world);
    const int32_t count = world->lightCount;
    auto* grown = static_cast<QR_Light*>(
        QR_platform_calloc(world, static_cast<unsigned long>(count) + 1, sizeof(QR_Light)));
    if (grown == nullptr) {
        return -1;  // the allocator has said so; the old records stay
    }
    if (count > 0) {
        // The bytewise copy hands the shader node pointers to the new array, so the old array is
        // freed below without disposing its shaders. The count test keeps memcpy from being given
        // the null pointer of an empty list.
        std::memcpy(grown, world->lights, sizeof(QR_Light) * static_cast<size_t>(count));
    }
    QR_platform_free(world, world->lights);
    world->lights = grown;
    world->lightCount = count + 1;
    return count;
}

// Loads the shader file into the light's tree; what a failed load read goes again.
bool QR_lights_loadShader(QR_World* world, QR_Light& light, const char* name)
{
    // Disposing first allows a second load into the same light, which happens when "shader" is
    // given with a name that is not built in.
    SMP_disposeShader2(world, &light.shader);
    if (SMP_loadShader(world, name, &light.shader, nullptr) == 0) {
        return true;
    }
    SMP_disposeShader2(world, &light.shader);
    // Emptied by hand so that a later disposal, on a reload or in QR_lights_release, finds no
    // nodes.
    light.shader = QR_shaderTree{0, 0, nullptr};
    return false;
}

int QR_RiLightSourceV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    if (world == nullptr) {
        return -1;
    }
    // The record is appended before the name is looked at, so even an unknown name occupies an
    // index, and that index is returned.
    const int index = QR_lights_add(world);
    if (index < 0) {
        return -1;
    }
    if (name == nullptr) {
        name = "";
    }
    const Parms p{n, tokens, values};
    // Valid until the next QR_lights_add. Of the branches below only SkyDome adds lights, and the
    // code after the branches goes by index.
    QR_Light& light = world->lights[index];
    SetDefaults(light);
    char text[QR_LIGHT_NAME_SIZE + 96];
    // Only the presence of "shader" counts; the file loaded is the light's own name. A failure
    // just warns, and the built-in kind of that name is still set up below.
    if (p.Find("shader") != nullptr && !QR_lights_loadShader(world, light, name)) {
        std::snprintf(text, sizeof text,
                      "The shader \"%s\" was not found. Default light shader will be used instead.", name);
        QR_RiErrorPrint(world, kRiFault, kRiWarning, text);
    }
    const char* ao = p.String("ao");
    // An absent or empty "ao" skips the four numbers too, so they keep their defaults. Any word
    // other than "on" leaves AO at 0 but still reads them.
    if (ao != nullptr && ao[0] != '\0') {
        light.AO = std::strcmp(ao, "on") == 0 ? 1 : 0;
        p.Float("ao_bias", &light.ao_bias);
        p.Float("ao_max_dist", &light.ao_max_dist);
        p.Float("ao_samples", &light.ao_samples);
        p.Float("ao_strength", &light.ao_strength);
    }
    // Read for all kinds alike. The kind readers below do not write slots 5 and 6, so these values
    // stand.
    p.Int("attentype", &light.params_i[5]);
    p.Int("shadowsamples", &light.params_i[6]);

    // The frame is computed after the branches because it is derived from the stored aim points,
    // cone and shadow map, which must all have been read by then.
    bool spotFrame = false;
    if (std::strcmp(name, "pointlight") == 0 || std::strcmp(name, "pointnofalloff") == 0 ||
        std::strcmp(name, "indirect") == 0) {
        // One letter tells the three names apart: 'i' starts "indirect", and the sixth letter is
        // 'n' in "pointnofalloff" but 'l' in "pointlight".
        light.params_i[0] = name[0] == 'i'   ? QR_LIGHT_INDIRECT
                            : name[5] == 'n' ? QR_LIGHT_POINT_NO_FALLOFF
                                             : QR_LIGHT_POINT;
        ReadCommonLight(p, light);
    } else if (std::strcmp(name, "shadowspot") == 0) {
        light.params_i[0] = QR_LIGHT_SHADOW_SPOT;
        ShadowSpot(world, p, light);
        spotFrame = true;
    } else if (std::strcmp(name, "spotlight") == 0) {
        light.params_i[0] = QR_LIGHT_SPOT;
        Spot(p, light);
        spotFrame = true;
    } else if (std::strcmp(name, "uberlight") == 0) {
        light.params_i[0] = QR_LIGHT_UBER;
        Uber(world, p, light);
        spotFrame = true;
    } else if (std::strcmp(name, "skydome") == 0) {
        // The index returned is the placeholder's. The grid lights follow it in the list, so
        // switching this handle leaves them as they are.
        SkyDome(world, p);  // adds lights: `light` may have moved
    } else if (std::strcmp(name, "arealight") == 0) {
        light.params_i[0] = QR_LIGHT_AREA;
        ReadCommonLight(p, light);
        p.Float("size", &light.params_f[0]);
    } else if (std::strcmp(name, "domelight") == 0) {
        light.params_i[0] = QR_LIGHT_DOME;
        Dome(p, light);
    } else if (std::strcmp(name, "imagelight") == 0) {
        light.params_i[0] = QR_LIGHT_IMAGE;
        Image(world, p, light);
        spotFrame = true;
    } else if (QR_lights_loadShader(world, light, name)) {
        // The whole token list is offered to the loaded shader, since this branch reads none of
        // the common light fields itself.
        QR_RiShader_getParms(world, &light.shader, nullptr, n, tokens, values);
    } else {
        std::snprintf(text, sizeof text,
                      "The light source \"%s\" was not found. This light will not be used.", name);
        // The record stays in the list with a black colour, so indices already given out and those
        // to come do not shift.
        QR_RiErrorPrint(world, kRiFault, kRiWarning, text);
    }
    if (spotFrame) {
        QR_createSpotLight(world, index);
    }
    return index;
}

int QR_RiLightSource(QR_World* world, const char* name, ...)
{
    va_list args;
    va_start(args, name);
    int index = -1;
    // The callback's result reaches the caller through `index`, which stays -1 if the callback is
    // not run.
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        index = QR_RiLightSourceV(world, name, n, tokens, values);
    });
    va_end(args);
    return index;
}

void QR_RiIlluminate(QR_World* world, void* handle, int16_t on)
{
    // The handle is the index itself in pointer form, so the first light's handle is a null
    // pointer and still valid.
    const intptr_t index = reinterpret_cast<intptr_t>(handle);
    if (world == nullptr || index < 0 || index >= world->lightCount) {
        return;
    }
    // 1 stores 1, while 256 stores 0 because its low byte is empty.
    world->lights[index].isOn = static_cast<uint8_t>(on & 0xff);
}

void QR_createSpotLight(QR_World* world, int index)
{
    if (world == nullptr || index < 0 || index >= world->lightCount) {
        return;
    }
    QR_Light& L = world->lights[index];
    // Whether a map comes back decides at the end of the function between the map's camera and the
    // light's own frame.
    const QR_pixMap* pix = QR_pixMap_getTexturePixMap(world, L.params_i[2]);

    const QR_point3 d = {L.from.x - L.to.x, L.from.y - L.to.y, L.from.z - L.to.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // When `from` and `to` coincide there is no direction; a zero vector is stored instead of
    // dividing by 0.
    if (d2 != 0) {
        const float length = std::sqrt(d2);
        L.params_p[0] = {d.x / length, d.y / length, d.z / length};
    } else {
        L.params_p[0] = {0, 0, 0};
    }
    const float cone = L.params_f[0];
    // params_f[1] is a fraction of the cone. A cone of 0.8 with fraction 0.25 has its inner edge
    // at 0.6, giving cosines of about 0.697 and 0.825.
    L.params_f[3] = std::cos(cone);
    L.params_f[4] = std::cos(cone - cone * L.params_f[1]);

    // The projection: f = cot(cone); depth to 1 at the far plane c from the near plane 1.
    const float t = std::tan(cone);
    // A cone of pi / 4 gives 1. A tangent of 0.0001 or less, as from a cone of 0, takes 10000
    // instead of dividing by something near 0.
    const float f = t > 0.0001f ? 1 / t : 10000;
    const float c = world->farClipping;
    // A far plane at 1 or nearer would make the divisor zero or negative, so it is held at 0.0001.
    const float m = c - 1 > 0.0001f ? c - 1 : 0.0001f;
    const float projection[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, c / m, 0, 0, 0, -c / m, 0};
    SetFirst(L.lightToParam, projection);

    // Yaw about y and pitch about x that turn the light's axis onto its z; zero components are
    // nudged so that the angles stay finite.
    const float dx = d.x == 0 ? 0.001f : d.x;
    const float dy = d.y;
    const float dz = d.z == 0 ? 0.001f : d.z;
    double yaw = std::atan(dx / dz) * 57.2957;
    // The arctangent of a quotient cannot tell d from -d; the half turn for dz >= 0 settles it, so
    // that light-space z runs from the light to its target. A light at (0, 0, 5) aimed at the
    // origin gets a yaw of about 180.
    if (dz >= 0) {
        yaw += 180;
    }
    const float h = std::sqrt(dx * dx + dz * dz);
    const double pitch = h != 0 ? std::atan(dy / h) * 57.2957 : 0;
    const double toRadians = 0.017453292519943295;
    const float y = static_cast<float>((yaw + 0.000001) * toRadians);
    const float p = static_cast<float>((pitch + 0.000001) * toRadians);
    const float roll = 0.00001f;
    const float dist = std::sqrt(dy * dy + dx * dx + dz * dz);
    const float cy = std::cos(y), sy = std::sin(y), cp = std::cos(p), sp = std::sin(p);
    const float cr = std::cos(roll), sr = std::sin(roll);
    // The same element layout as QR_matrix_build4x4RotationMatrix with pitch, yaw and roll as x, y
    // and z, plus `dist` as the shift along z.
    const float rotation[16] = {
        cy * cr + sy * sp * sr,
        cp * sr,
        -sy * cr + cy * sp * sr,
        0,  //
        -cy * sr + sy * sp * cr,
        cp * cr,
        sy * sr + cy * sp * cr,
        0,  //
        sy * cp,
        -sp,
        cy * cp,
        dist,  //
        0,
        0,
        0,
        1,
    };
    const float translation[16] = {1, 0, 0, -L.to.x, 0, 1, 0, -L.to.y, 0, 0, 1, -L.to.z, 0, 0, 0, 1};
    float worldToLight[16];
    // The right-hand factor acts first: the aim point moves to the origin, the axes turn, then z
    // is shifted by `dist`. The aim point lands at (0, 0, dist) and the light itself close to the
    // origin.
    QR_matrix_mult4x4(rotation, translation, worldToLight);
    // Must be stored before the two shadow matrices below, which copy this frame and the
    // projection when there is no map.
    SetFirst(L.worldToLight, worldToLight);

    // A shadow map brings the camera it was rendered from; otherwise the light's own frame.
    SetFirst(L.worldToShadow, pix != nullptr ? pix->worldToLocal : L.worldToLight.matrices[0]);
    SetFirst(L.shadowToParam, pix != nullptr ? pix->localToParam : L.lightToParam.matrices[0]);
}

void QR_lights_release(QR_World* world)
{
    if (world == nullptr) {
        return;
    }
    for (int32_t i = 0; i < world->lightCount && world->lights != nullptr; ++i) {
        QR_Light& light = world->lights[i];
        // Texture slots start at 0; -1, QR_SHADOW_RAYTRACED and QR_SHADOW_HOST hold no texture to
        // release.
        if (light.params_i[2] >= 0) {
            QR_pixMap_releaseTexture(world, light.params_i[2]);
            light.params_i[2] = -1;
        }
        // The nodes have to go before the array, which holds the only pointers to them that this
        // code keeps.
        SMP_disposeShader2(world, &light.shader);
    }
    QR_platform_free(world, world->lights);
    // Pointer and count are reset together, so the next QR_lights_add starts again from index 0.
    world->lights = nullptr;
    world->lightCount = 0;
}
