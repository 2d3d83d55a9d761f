// Fuzzes the shader-file reader: the input read as a text shader file into a tree, against a
// world whose component table holds a few of the renderer's standard nodes.
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/raytrace/qr_shader_files.h"

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceRenderer();
    fuzz::InputFile input(data, size, ".shd");
    if (input.Path().empty()) {
        return 0;
    }
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    if (world == nullptr) {
        return 0;
    }
    // Input types as the standard nodes declare them: colour, colour, float, float for the
    // material root; one colour; none; a texture name and a float.
    qrtest::RegisterComponent(world, "object", SMP_standardEvaluator("object"),
                              {SMP_INPUT_COLOR, SMP_INPUT_COLOR, SMP_INPUT_FLOAT, SMP_INPUT_FLOAT});
    qrtest::RegisterComponent(world, "simple_color", SMP_standardEvaluator("simple_color"),
                              {SMP_INPUT_COLOR});
    qrtest::RegisterComponent(world, "t", SMP_standardEvaluator("t"), {});
    qrtest::RegisterComponent(world, "image", SMP_standardEvaluator("image"),
                              {SMP_INPUT_STRING, SMP_INPUT_FLOAT});
    QR_shaderTree tree{};
    SMP_loadShader(world, input.Path().c_str(), &tree, nullptr);
    SMP_disposeShader2(world, &tree);
    QR_RiEnd(world);
    return 0;
}
