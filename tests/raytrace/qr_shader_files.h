// Component records a test registers in a world: the shader-file reader checks nodes against them.
#pragma once

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qrtest {

// Appends a component record to the world's table (made by SMP_loadShaderComponents); its id.
inline int32_t RegisterComponent(QR_World* world, const char* name, SMP_evaluatorFunction evaluator,
                                 const std::vector<int8_t>& types)
{
    auto* record =
        static_cast<SMP_shaderComponent*>(QR_platform_calloc(world, 1, sizeof(SMP_shaderComponent)));
    std::snprintf(record->name, sizeof record->name, "%s", name);
    record->id = world->componentCount;
    record->evaluator = evaluator;
    record->inputCount = static_cast<int32_t>(types.size());
    if (!types.empty()) {
        record->inputTypes =
            static_cast<int8_t*>(QR_platform_malloc(world, static_cast<unsigned long>(types.size())));
        std::memcpy(record->inputTypes, types.data(), types.size());
    }
    world->componentTable[world->componentCount] = record;
    return world->componentCount++;
}

}  // namespace qrtest
