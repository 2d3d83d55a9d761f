// Fuzzes the render-job loader: the input read as a job's XML file into a fresh world. The frame
// it begins is not rendered (a job may ask for a 32768-pixel frame); the world's end frees it.
#include "CXML_Tree/CXML_Tree.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_World.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <string>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceRenderer();
    fuzz::InputFile input(data, size, ".xml");
    if (input.Path().empty()) {
        return 0;
    }
    // The loader reads the job the process-wide names give; its side file is absent.
    const std::string& path = input.Path();
    std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s", path.c_str());
    std::snprintf(sObjFilename, sizeof sObjFilename, "%s.objs", path.substr(0, path.size() - 4).c_str());
    QR_World* world = nullptr;
    QR_HostFuncs none{};
    QR_RiBegin(&world, &none);
    if (world != nullptr) {
        CXML_Tree tree;
        QR_XmlLoadFromFile(world, &tree);
        QR_XmlFreeTree(world);
        QR_RiEnd(world);
    }
    return 0;
}
