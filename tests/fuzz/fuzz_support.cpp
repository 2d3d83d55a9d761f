/*
 * Turns a fuzzer's bytes into a file with a path, and runs render jobs through the renderer's
 * process-wide file names. InputFile objects share one folder, made on first use, and a path is
 * good only while its object lives. The silencing calls belong before the reader whose messages
 * they drop.
 */
#include "tests/fuzz/fuzz_support.h"

#include "Base/BError.h"
#include "CXML_Tree/CXML_Tree.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_World.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace fuzz {

namespace {

// The folder lives for the process; harness inputs come and go inside it.
std::string& Folder()
{
    static std::string folder;
    static std::once_flag made;
    std::call_once(made, [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/velmora-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
            // Registered after the string is constructed, so it runs before the string is
            // destroyed. rmdir takes only an empty folder, so the input files must be gone by
            // then.
            std::atexit([] { rmdir(Folder().c_str()); });
        }
    });
    return folder;
}

class QuietAlert : public BAlert {
public:
    int Show(BError::TYPE, long, const char*) override { return 0; }
    int Show(BError::TYPE, long, long, long) override { return 0; }
    int SimpleYesNo(long, long) override { return 0; }
    int SimpleOkCancel(long, long) override { return 0; }
    void SimpleOk(long, long) override {}
};

void DropText(const char*) {}

}  // namespace

InputFile::InputFile(const uint8_t* data, size_t size, const char* suffix)
{
    if (Folder().empty()) {
        return;
    }
    std::string pattern = Folder() + "/inXXXXXX" + suffix;
    // The suffix length, 4 for ".bvh", tells mkstemps where the X's end; the chosen name is
    // written back into pattern.
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) {
        return;
    }
    size_t done = 0;
    // One write may take fewer bytes than asked. An empty input skips the loop and still gets a
    // path, to an empty file.
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    close(fd);
    if (done == size) {
        mPath = pattern;
    } else {
        unlink(pattern.c_str());
    }
}

InputFile::~InputFile()
{
    if (!mPath.empty()) {
        unlink(mPath.c_str());
    }
}

void SilenceRenderer()
{
    QR_platform_setPrintSink(&DropText);
}

void LoadRenderJob(const std::string& xml, const std::string& objects,
                   bool (*render)(float width, float height))
{
    // The loader reads the job the process-wide names give.
    std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s", xml.c_str());
    std::snprintf(sObjFilename, sizeof sObjFilename, "%s", objects.c_str());
    QR_World* world = nullptr;
    QR_HostFuncs none{};
    QR_RiBegin(&world, &none);
    if (world == nullptr) {
        return;
    }
    CXML_Tree tree;
    QR_XmlLoadFromFile(world, &tree);
    // Asked after the load, so that the loaded job's resolution decides; a refused frame still
    // reaches both frees below.
    if (render(world->rasterResolution.x, world->rasterResolution.y)) {
        QR_RiFrameEnd(world);
    }
    QR_XmlFreeTree(world);
    QR_RiEnd(world);
}

void SilenceEngineAlerts()
{
    // Static, because the installed pointer has to stay valid after this call returns.
    static QuietAlert alert;
    static std::once_flag installed;
    std::call_once(installed, [] { BError::SetAlertObject(&alert); });
}

}  // namespace fuzz
