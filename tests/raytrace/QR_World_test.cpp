/*
 * These tests pin down how a QR_World is built, cloned for a thread and torn down, and how the
 * records it works with are laid out. A main world owns its object and attribute lists. A clone
 * points at those same lists but gets buffers, a texture cache and mip maps of its own, and only
 * where its parent already has one. Each clone is therefore made after the parent's fields are
 * filled in, and dies before its parent. The teardown and buffer size tests lean on the sanitizers
 * to notice leaks and overruns. The last test compares field names with the program's own debug
 * data.
 */
#include "raytrace/QR_World.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIMipMap.h"
#include "QFImage/QFITextureCache.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiOptions.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_test_support.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using qrtest::NewWorld;

// The reset supplies option values, such as the 640 pixel width and filter 5 that a clone is later
// expected to repeat. A world straight from NewWorld still has numThreads at 0.
std::unique_ptr<QR_World> MainWorld()
{
    auto world = NewWorld();
    QR_RiInitOptions(world.get(), 0);
    return world;
}

TEST(QR_World, AMainWorldStartsEmptyWithItsLists)
{
    auto world = NewWorld();
    ASSERT_NE(world->objects, nullptr);
    ASSERT_NE(world->attributes, nullptr);
    EXPECT_NE(world->objects->lock, nullptr);
    EXPECT_EQ(world->objects->array.world, world.get());
    EXPECT_EQ(world->attributes->array.world, world.get());
    EXPECT_EQ(world->objects->count, 0);
    EXPECT_FALSE(world->isClone);
    EXPECT_EQ(world->threadIndex, 0);
    EXPECT_EQ(world->hzBuffer, nullptr);
    EXPECT_EQ(world->aBuffer.cells, nullptr);
    EXPECT_FALSE(world->privateGlobals.renderStarted);
    EXPECT_EQ(world->numThreads, 0);  // options come with the reset
}

// The parent has options but no buffers, so the clone must leave its own pointers null. The two
// lists are compared by address, because they are shared and not copied.
TEST(QR_World, ACloneOfABareWorldMakesNothing)
{
    auto parent = MainWorld();
    QR_World clone(parent.get(), 3);
    EXPECT_TRUE(clone.isClone);
    EXPECT_EQ(clone.threadIndex, 3);
    EXPECT_EQ(clone.objects, parent->objects);
    EXPECT_EQ(clone.attributes, parent->attributes);
    EXPECT_EQ(clone.hzBuffer, nullptr);
    EXPECT_EQ(clone.textureCache, nullptr);
    EXPECT_EQ(clone.privateGlobals.floatBucket, nullptr);
    for (const QR_ExtraOutput& output : clone.extraOutputs) {
        EXPECT_EQ(output.buffer, nullptr);
    }
    EXPECT_EQ(clone.rasterResolution.x, 640);
    EXPECT_EQ(clone.filter, 5);
}

// The expected sizes follow from the settings: a bucket of 32 pixels plus a filter margin of 2 on
// both sides is 36 pixels, and 3 samples per pixel make 108. The rectangle is the same bucket in
// pixels, so x runs from 64 - 2 = 62 to 64 + 32 + 2 = 98, and y from 94 to 130.
TEST(QR_World, ACloneSizesItsOwnBuffersForOneBucket)
{
    auto parent = MainWorld();
    parent->samplingRate = {3, 3};
    parent->filterWidth = {2, 2};
    parent->bucketSize = {32, 32};
    parent->bucketOrigin[0] = 64;
    parent->bucketOrigin[1] = 96;
    // Slots 0 and 1 in use ("+Z", "+N"), a depth buffer and a float bucket, owned by the parent.
    void* parentZ = QR_platform_malloc(parent.get(), 4);
    snprintf(parent->extraOutputs[0].name, QR_EXTRA_OUTPUT_NAME_SIZE, "+Z");
    snprintf(parent->extraOutputs[1].name, QR_EXTRA_OUTPUT_NAME_SIZE, "+N");
    // Slot 2 gets a name but no buffer. The clone must copy the name and still allocate nothing,
    // since the parent's buffer pointer decides and not the name.
    snprintf(parent->extraOutputs[2].name, QR_EXTRA_OUTPUT_NAME_SIZE, "+objectID");
    parent->extraOutputs[0].buffer = parentZ;
    parent->extraOutputs[1].buffer = QR_platform_malloc(parent.get(), 12);
    parent->hzBuffer = new QR_HierarchicalZBuffer;
    // The parent's blocks hold a single element each. The clone has to size its own from the
    // bucket, and must not take over the size of these.
    parent->privateGlobals.floatBucket = static_cast<float*>(QR_platform_malloc(parent.get(), 16));

    {
        // The block ends the clone's life while the parent still holds its buffers, so a clone
        // that freed the parent's memory would show up as a double free when the parent goes.
        QR_World clone(parent.get(), 1);
        EXPECT_EQ(clone.aBuffer.width, 108);
        EXPECT_EQ(clone.aBuffer.height, 108);
        EXPECT_EQ(clone.aBuffer.owner, &clone);
        EXPECT_EQ(clone.aBuffer.bucketRect.xmin, 62);
        EXPECT_EQ(clone.aBuffer.bucketRect.ymin, 94);
        EXPECT_EQ(clone.aBuffer.bucketRect.xmax, 98);
        EXPECT_EQ(clone.aBuffer.bucketRect.ymax, 130);
        EXPECT_STREQ(clone.extraOutputs[0].name, "+Z");
        EXPECT_STREQ(clone.extraOutputs[2].name, "+objectID");
        ASSERT_NE(clone.extraOutputs[0].buffer, nullptr);
        ASSERT_NE(clone.extraOutputs[1].buffer, nullptr);
        EXPECT_NE(clone.extraOutputs[0].buffer, parentZ);
        EXPECT_EQ(clone.extraOutputs[2].buffer, nullptr);
        // Writing the whole element range of each buffer (AddressSanitizer checks the sizes).
        memset(clone.extraOutputs[0].buffer, 1, 4 * 1024);
        // A bucket has 32 * 32 = 1024 pixels. The elements take 4 bytes for "+Z", 12 for "+N" and
        // 16 in the float bucket, which gives the lengths of the three writes.
        memset(clone.extraOutputs[1].buffer, 1, 12 * 1024);
        ASSERT_NE(clone.hzBuffer, nullptr);
        EXPECT_NE(clone.hzBuffer, parent->hzBuffer);
        EXPECT_EQ(clone.hzBuffer->width, 108);
        EXPECT_EQ(clone.hzBuffer->height, 108);
        ASSERT_NE(clone.privateGlobals.floatBucket, nullptr);
        EXPECT_NE(clone.privateGlobals.floatBucket, parent->privateGlobals.floatBucket);
        memset(clone.privateGlobals.floatBucket, 0, 16 * 1024);
    }
}

TEST(QR_World, ACloneOpensItsOwnMipMapsAndSharesOtherTextures)
{
    auto parent = MainWorld();
    parent->textureCache = new QFITextureCache(64 << 20);
    TempFolder folder;
    const std::string wood = folder.Path() + "/wood.exr";
    QFImage* image = QFIMemoryBitmap32::Create(8, 8);
    std::unique_ptr<QFIMipMap> made(QFIMipMap::ConvertFromQFImageChar(&image, wood.c_str(), false));
    ASSERT_NE(made, nullptr);
    QFIMipMap& mip = *made;
    QR_pixMap mipRecord{}, plainRecord{};
    // This flag separates the two records. The mip map is opened again for each clone, while the
    // plain record is shared by address and the null slot stays null.
    mipRecord.flags = QR_PIXMAP_MIPMAP;
    mipRecord.pixelData = &mip;
    plainRecord.flags = QR_PIXMAP_COLOR;
    parent->texturePixMaps[0] = &plainRecord;
    parent->texturePixMaps[1] = &mipRecord;
    parent->texturePixMaps[2] = nullptr;
    parent->textureCount = 3;
    {
        QR_World clone(parent.get(), 1);
        ASSERT_NE(clone.textureCache, nullptr);
        EXPECT_NE(clone.textureCache, parent->textureCache);
        EXPECT_EQ(clone.textureCache->Budget(), 64u << 20);
        EXPECT_EQ(clone.texturePixMaps[0], &plainRecord);
        ASSERT_NE(clone.texturePixMaps[1], nullptr);
        EXPECT_NE(clone.texturePixMaps[1], &mipRecord);
        auto* own = static_cast<QFIMipMap*>(clone.texturePixMaps[1]->pixelData);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, &mip);
        // The clone finds the image again through its file name, so the file must still be on disk
        // when a clone is made.
        EXPECT_STREQ(own->FileName(), wood.c_str());
        EXPECT_EQ(clone.texturePixMaps[2], nullptr);
    }
    // The first clone is gone by now, and the parent's record must still lead to the parent's own
    // mip map.
    EXPECT_EQ(parent->texturePixMaps[1]->pixelData, &mip);

    // A file gone since the main world opened it: the clone's texture has no pixels and says why.
    ASSERT_EQ(std::remove(wood.c_str()), 0);
    {
        // The capture has to exist before the clone, because the message is printed while the
        // clone is being constructed.
        qrtest::PrintCapture print;
        QR_World clone(parent.get(), 1);
        ASSERT_NE(clone.texturePixMaps[1], nullptr);
        EXPECT_EQ(clone.texturePixMaps[1]->pixelData, nullptr);
        EXPECT_NE(print.text().find("could not be opened again"), std::string::npos) << print.text();
        EXPECT_NE(print.text().find("wood.exr"), std::string::npos) << print.text();
    }
}

// There is no expectation after the reset: the test passes if the destructor runs through and the
// leak check finds nothing. Every kind of memory filled in here must therefore be released by the
// world.
TEST(QR_World, WorldsFreeTheirListsAndBuffers)
{
    auto world = MainWorld();
    ASSERT_EQ(world->objects->array.ReAlloc(10), 0);
    ASSERT_EQ(world->attributes->array.ReAlloc(10), 0);
    world->attributes->array.lock = new QR_CriticalRegion;
    world->aBuffer.owner = world.get();
    world->aBuffer.bucketRect = {0, 0, 8, 8};
    ASSERT_EQ(aB_initABuffer(&world->aBuffer), 0);
    world->hzBuffer = new QR_HierarchicalZBuffer;
    // Only the buffer of slot 3 is set here, with no name given, so the release has to go by the
    // buffer pointer and must look beyond the first slots.
    world->extraOutputs[3].buffer = QR_platform_malloc(world.get(), 12);
    world.reset();  // LeakSanitizer checks nothing stays behind
}

// Field names of a record, in order, as pahole reads them from this test program's debug data.
std::vector<std::string> PaholeFields(const char* record)
{
    char self[PATH_MAX];
    // readlink does not terminate the text it writes. One byte is held back for the zero that is
    // added below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    self[n] = 0;
    testtools::ToolResult run = testtools::RunTool({"pahole", "-C", record, self}, 60);
    std::vector<std::string> fields;
    std::vector<std::string> nested;  // members of an open anonymous union
    bool inNested = false;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The column of the first character matters: the record's own opening line starts at
        // column 0, while a union inside it is indented.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            continue;
        }
        if (first > 0 && line.compare(first, 7, "union {") == 0) {
            inNested = true;
            nested.clear();
            continue;
        }
        // A union's closing line with an offset is a member; without one it ended a type
        // definition that pahole lists ahead of the members.
        if (inNested && line[first] == '}') {
            if (line.find("/*") != std::string::npos) {
                fields.insert(fields.end(), nested.begin(), nested.end());
            }
            inNested = false;
            continue;
        }
        // Member lines end in "/* offset size */"; the name is the last word before ';'.
        size_t semicolon = line.find(';');
        // This drops opening lines, closing braces and the size summary, none of which is a
        // member.
        if (semicolon == std::string::npos || line.find("/*") == std::string::npos || line[first] == '}') {
            continue;
        }
        std::string name;
        std::string declaration = line.substr(0, semicolon);
        // An array's bounds go first, so that "char name[32]" ends in its name like any other
        // declaration.
        size_t bracket = declaration.find('[');
        if (bracket != std::string::npos) {
            declaration = declaration.substr(0, bracket);
        }
        size_t paren = declaration.find(")(");
        if (paren != std::string::npos) {  // function pointer: "int (*bound)(...)"
            size_t star = declaration.find("(*");
            name = declaration.substr(star + 2, declaration.find(')', star) - star - 2);
        } else {
            // The name starts after the last blank or star, so "struct aB_pixel * next" gives
            // "next". If neither is found, start + 1 wraps round to 0 and the whole text is taken.
            size_t end = declaration.find_last_not_of(" \t");
            size_t start = declaration.find_last_of(" \t*", end);
            name = declaration.substr(start + 1, end - start);
        }
        (inNested ? nested : fields).push_back(name);
    }
    return fields;
}

TEST(QR_World, RecordsKeepTheirFieldOrder)
{
    if (!testtools::HaveTool("pahole")) {
        // The skip leaves the test at once, so the offset check at its end does not run either.
        GTEST_SKIP() << "pahole (dwarves) is not installed";
    }
    struct Row {
        const char* record;
        std::vector<std::string> fields;
    };
    const Row rows[] = {
        {"QR_CV",
         {"P", "displacement", "Pref", "N", "Ng", "NgUndisplaced", "raster", "s", "t", "surfaceTag",
          "objectId", "Ci", "Oi", "customOutputs", "shaded"}},
        {"aB_pixel", {"z", "next", "u", "v", "object", "index"}},
        {"QR_Object",
         {"flags",     "primitiveData", "grids",      "hasStref",   "stref",         "screenRect",
          "nearestZ",  "attribute",     "objectId",   "splitCount", "motionSamples", "screenMoveFactor",
          "cocFactor", "owner",         "bucketRefs", "bound",      "split",         "dice",
          "free",      "area",          "lineage",    "derived",    "root",          "pieces"}},
        {"SMP_node",
         {"numNodes", "nodes", "inputSize", "inputs", "evaluator", "componentName", "data", "dataSize",
          "freeFn", "cachedColor", "cachedOi", "cacheValid"}},
        {"SMP_input",
         {"inputName", "inputType", "nodeIndex", "nodeOutputIndex", "nodeOutputComponentIndex", "theColor",
          "theString"}},
        {"SMP_data", {"name", "locX", "locY", "extra", "handle", "status"}},
        {"QR_shaderTree", {"numNodes", "ownsNodes", "nodes"}},
    };
    // Complete records here, so that this program's debug data describes them.
    const SMP_node node{};
    const SMP_data data{};
    EXPECT_EQ(node.inputs, nullptr);
    EXPECT_EQ(data.handle, 0);
    for (const Row& row : rows) {
        EXPECT_EQ(PaholeFields(row.record), row.fields) << row.record;
    }
    // Thirty four-byte values, the nine of the custom outputs and the flag: 157 bytes of fields.
    EXPECT_EQ(offsetof(QR_CV, shaded), 156u);
}

}  // namespace
