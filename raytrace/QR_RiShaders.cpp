/*
 * Fills shader slots from a file name or from a tree made by the host, and binds request
 * parameters to node inputs. Surface and displacement requests find their slot in the current
 * attribute record and do nothing without one; background and atmosphere use slots of the world.
 * Both ways of filling release the slot's old tree first and then register the new one with
 * QR_shaders_install, which keeps the ownership count in step. Loading by name ends with
 * QR_RiShader_getParms, while a host's tree is installed without binding.
 */
#include "raytrace/QR_RiShaders.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_ShaderOwnership.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Picks the slot in the attribute record and the wording of the warning. Background and atmosphere
// pass Surface, so their warning also speaks of the default surface.
enum class Family { Surface, Displacement };

// Loads `name` into the slot, which lets go of what it held first; binds the list when it loaded.
void LoadByName(QR_World* world, QR_shaderTree* slot, Family family, const char* name, int n, char** tokens,
                void** values)
{
    // Releasing before loading means that a failed load does not bring the former shader back: the
    // slot ends up empty.
    QR_shaders_release(world, *slot);
    const int32_t code = SMP_loadShader(world, name, slot, nullptr);
    if (code != 0) {
        // What the loader read before it failed is not a shader: it goes, and the slot is empty.
        SMP_disposeShader2(world, slot);
        // An empty slot is marked by both fields; QR_RiShader_getParms, for one, tests them before
        // it touches a node.
        slot->nodes = nullptr;
        slot->numNodes = 0;
        char text[1200];
        // snprintf cuts a long name to fit the buffer, and a null name is printed as an empty one.
        std::snprintf(text, sizeof text,
                      family == Family::Displacement
                          ? "The shader \"%s\" was not found."
                          : "The shader \"%s\" was not found. Default surface will be used instead.",
                      name != nullptr ? name : "");
        QR_RiErrorPrint(world, kRiFault, kRiWarning, text);
        return;
    }
    // Reached only after a successful load, so a failed one is never registered as a holder of
    // nodes.
    QR_shaders_install(world, *slot);
    QR_RiShader_getParms(world, slot, nullptr, n, tokens, values);
}

// The slot lets go of its tree and takes the host's.
void Install(QR_World* world, QR_shaderTree* slot, const QR_shaderTree& tree)
{
    // Must come before the assignment, which overwrites the slot's record of its old nodes.
    QR_shaders_release(world, *slot);
    *slot = tree;
    QR_shaders_install(world, *slot);
}

QR_shaderTree* CurrentSlot(QR_World* world, Family family)
{
    // Without a current attribute record there is no slot, and the callers skip the request
    // without a message.
    QR_Attribute* record = QR_currentAttribute(world);
    if (record == nullptr) {
        return nullptr;
    }
    return family == Family::Surface ? &record->surface : &record->displacement;
}

}  // namespace

void QR_RiShader_getParms(QR_World*, QR_shaderTree* tree, char*, int n, char** tokens, void** values)
{
    if (tree == nullptr || n <= 0 || tree->numNodes <= 0 || tree->nodes == nullptr) {
        return;
    }
    // The search goes through all nodes and does not stop at a match, so one token sets each input
    // of that name across the tree. A "Kd" value reaches two nodes if both have an input "Kd".
    for (int32_t i = 0; i < tree->numNodes; ++i) {
        SMP_node& node = tree->nodes[i];
        for (int32_t k = 0; k < node.inputSize && node.inputs != nullptr; ++k) {
            SMP_input& input = node.inputs[k];
            if (input.inputName == nullptr) {
                continue;
            }
            const void* value = QR_parse_getParmFromToken(input.inputName, n, tokens, values);
            // An input not named in the list keeps the value it was loaded with.
            if (value == nullptr) {
                continue;
            }
            float f;
            // The input's type alone decides how the untyped pointer is read, so the caller's
            // value must have that layout. A float 0.5 becomes {0.5, 0.5, 0.5}.
            switch (input.inputType) {
                case SMP_INPUT_FLOAT:
                    f = *static_cast<const float*>(value);
                    input.theColor = {f, f, f};
                    break;
                case SMP_INPUT_COLOR:
                case SMP_INPUT_VECTOR: {
                    const auto* c = static_cast<const float*>(value);
                    // Reads three floats; a pointer to a single one would be read past its end.
                    input.theColor = {c[0], c[1], c[2]};
                    break;
                }
                case SMP_INPUT_BOOLEAN:
                    // Read as 16 bits, so the caller has to pass the address of a 16-bit integer
                    // and not of an int or a bool.
                    f = static_cast<float>(*static_cast<const int16_t*>(value));
                    input.theColor = {f, f, f};
                    break;
                case SMP_INPUT_LONG:
                    // A float holds whole numbers exactly up to 16777216; 16777217 is stored as
                    // 16777216.
                    f = static_cast<float>(*static_cast<const int32_t*>(value));
                    input.theColor = {f, f, f};
                    break;
                default:
                    break;  // strings, menus and unknown types are not bound
            }
        }
    }
}

void QR_RiSurfaceV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    if (QR_shaderTree* slot = CurrentSlot(world, Family::Surface)) {
        LoadByName(world, slot, Family::Surface, name, n, tokens, values);
    }
}

void QR_RiDisplacementV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    if (QR_shaderTree* slot = CurrentSlot(world, Family::Displacement)) {
        LoadByName(world, slot, Family::Displacement, name, n, tokens, values);
    }
}

void QR_RiBackgroundV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    if (world != nullptr) {
        LoadByName(world, &world->backGround, Family::Surface, name, n, tokens, values);
    }
}

void QR_RiAtmosphereV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    if (world != nullptr) {
        LoadByName(world, &world->atmosphere, Family::Surface, name, n, tokens, values);
    }
}

// Defines a variadic request that gathers its pairs and calls the list form. va_start and va_end
// stay in the generated function, with the list form run between them.
#define QR_FORWARD_BY_NAME(request, listForm)                                     \
    void request(QR_World* world, const char* name, ...)                          \
    {                                                                             \
        va_list args;                                                             \
        va_start(args, name);                                                     \
        QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) { \
            listForm(world, name, n, tokens, values);                             \
        });                                                                       \
        va_end(args);                                                             \
    }

QR_FORWARD_BY_NAME(QR_RiSurface, QR_RiSurfaceV)
QR_FORWARD_BY_NAME(QR_RiDisplacement, QR_RiDisplacementV)
QR_FORWARD_BY_NAME(QR_RiBackground, QR_RiBackgroundV)
QR_FORWARD_BY_NAME(QR_RiAtmosphere, QR_RiAtmosphereV)

#undef QR_FORWARD_BY_NAME

void QR_RiSurfaceShader(QR_World* world, QR_shaderTree* tree)
{
    QR_shaderTree* slot = CurrentSlot(world, Family::Surface);
    if (slot != nullptr && tree != nullptr) {
        Install(world, slot, *tree);
    }
}

void QR_RiBackgroundShader(QR_World* world, QR_shaderTree* tree)
{
    if (world == nullptr) {
        return;
    }
    // Only the background treats a null tree as a request to remove: its slot is released and
    // nothing is installed in its place.
    if (tree == nullptr) {
        QR_shaders_release(world, world->backGround);
        return;
    }
    Install(world, &world->backGround, *tree);
}

void QR_RiAtmosphereShader(QR_World* world, QR_shaderTree* tree)
{
    if (world != nullptr && tree != nullptr) {
        Install(world, &world->atmosphere, *tree);
    }
}
