// Shader files for tests: a mkdtemp folder that goes with its files, and component records a test
// registers in a world (the reader checks nodes against them).
#pragma once

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace qrtest {

class ShaderFolder {
public:
    ShaderFolder()
    {
        char pattern[] = "/tmp/velmora_shaders_XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~ShaderFolder()
    {
        for (const std::string& f : files_) {
            unlink(f.c_str());
        }
        if (!path_.empty()) {
            rmdir(path_.c_str());
        }
    }
    ShaderFolder(const ShaderFolder&) = delete;
    ShaderFolder& operator=(const ShaderFolder&) = delete;

    const std::string& path() const { return path_; }
    // Writes `text` as file `name` of the folder; its path.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string file = path_ + "/" + name;
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        files_.push_back(file);
        return file;
    }
    void Forget(const std::string& file) { files_.push_back(file); }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Appends a component record to the world's table (made by SMP_loadShaderComponents); its id.
inline int32_t RegisterComponent(QR_World* world, const char* name, SMP_evaluatorFunction evaluator,
                                 const std::vector<int8_t>& types)
{
    auto* record = static_cast<SMP_shaderComponent*>(QR_platform_calloc(world, 1, sizeof(SMP_shaderComponent)));
    std::snprintf(record->name, sizeof record->name, "%s", name);
    record->id = world->componentCount;
    record->evaluator = evaluator;
    record->inputCount = static_cast<int32_t>(types.size());
    if (!types.empty()) {
        record->inputTypes = static_cast<int8_t*>(QR_platform_malloc(world, static_cast<unsigned long>(types.size())));
        std::memcpy(record->inputTypes, types.data(), types.size());
    }
    world->componentTable[world->componentCount] = record;
    return world->componentCount++;
}

}  // namespace qrtest
