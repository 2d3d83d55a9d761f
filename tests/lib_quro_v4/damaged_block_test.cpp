// Cut and mutated legacy texts: every reader either reads or refuses, a refused mesh or skeleton
// block adds nothing, and whatever was read is written. The sanitizer pass runs this sweep under
// AddressSanitizer and UndefinedBehaviorSanitizer. Mutations come from a fixed seed, printed.
#include "legacy_doc_text.h"
#include "legacy_mesh_text.h"
#include "legacy_text_util.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro_v4/animchannel.h"
#include "lib_quro_v4/m_mesh.h"
#include "lib_quro_v4/m_skeleton.h"
#include "lib_quro_v4/qurodoc.h"
#include "lib_quro_v4/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "tests/common/corpus.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace {

using namespace legacytest;

// What a reader made of a text: whether it accepted it, and the bytes of what it then wrote.
struct Outcome {
    bool accepted;
    size_t written;
};

// Reads the text at the version. Whatever was read is written.
using Reader = std::function<Outcome(const std::string& text, int version)>;

template <class Channel>
Outcome ReadChannel(const std::string& text, int version)
{
    Channel c;
    TextStream s(text, version);
    const bool ok = c.Load(s.get());
    return {ok, Block(c).size()};
}

Outcome ReadLayer(const std::string& text, int version)
{
    quro_v4::QuroLayer layer;
    TextStream s(text, version);
    const bool ok = layer.Open(*s);
    const size_t written = Written([&](RV_MemStream* out) { layer.SaveGenerics(*out); }).size();
    layer.AnimDuration();
    return {ok, written};
}

int Elements(const quro_v4::M_Mesh& m)
{
    return m.GetNumPoints() + m.GetNumCurves() + m.GetNumShapes() + m.GetNumGroups();
}

int Elements(const quro_v4::M_Skeleton& s)
{
    return s.GetNumBones();
}

// A refused first block leaves the model empty; further blocks may follow an accepted one.
template <class Model>
Outcome ReadBlocks(const std::string& text, int version)
{
    Model model;
    TextStream s(text, version);
    const bool ok = model.Load(s.get());
    if (!ok) {
        EXPECT_EQ(Elements(model), 0);
    }
    while (ok && model.Load(s.get())) {}
    return {ok, Written([&](RV_MemStream* out) { model.Save(out, true); }).size()};
}

const Reader ReadMesh = ReadBlocks<quro_v4::M_Mesh>;
const Reader ReadSkeleton = ReadBlocks<quro_v4::M_Skeleton>;

struct Sample {
    const char* name;
    std::string text;
    int version;
    Reader read;
    const char* endWord;  // a strict prefix without this word must be refused; null: no such rule
};

std::vector<Sample> Samples()
{
    const std::string square = Square("10 20 30 255");
    const std::string grouped = "cMesh\nselection true\nnum_points 3\n" + Point("0 0", {"0 0"}, "true") +
                                Point("1 0", {"0 1"}, "false") + Point("1 1", {"0 2", "1 0"}, "true") +
                                "num_curves 2\n" + Curve({0, 1, 2}, true) + Curve({2, 0}, false) +
                                "num_shapes 2\n" +
                                Shape({"0 0", "0 1", "0 2"}, true, "1 2 3 4", "0.5",
                                      "5 1 3 0 1 1.5 1 0 0 1 255 255 255 255 1 0 0 1 0 0 0 255 true 6 "
                                      "\"t.png\" 1 0 1 0.1 0.1 1 2 3 4 false",
                                      "true") +
                                Shape({"1 0"}, false, "0 0 0 255", "0.1", "-1 -1 2 0.5", "false") +
                                "num_groups 1\n" + Group("g", {0, 2}) + "end_cMesh\n";
    const std::string bones = "cSkeleton\nselection true\nnum_bones 3\n" + Bone("A", -1, 10, "true") +
                              Bone("B", 0, 10, "false", 0, 0, 0) + Bone("C", 1, 10, "true", -1, 1, -1) +
                              "end_cSkeleton\n";
    const std::string oldBones =
        "cSkeleton\nnum_bones 2\n" + Bone("A", -1, 8) + Bone("B", 0, 8, "", 0, 0) + "end_cSkeleton\n";
    const std::string layer =
        "name \"L\" visible true origin 0.5 0.5 parent_bone 1 maskable false\n"
        "translation 2 0 0 0 1 2 20 1 3 4\ndepth 2 0 0 0 0.5 10 2 -2\nscale 2 4 0 1 1 -1 9 3 2 4\n"
        "perspective 1 0 2 2 0.2 0.3\nshear 1 6 0 0 0.1 0.2\nalpha 2 0 0 1 255 8 1 128\n"
        "layer_shadow 1 0 0 1 true 1 0 0 1 5.5 1 0 0 1 0.03 2 0 0 1 0.01 12 1 0.02 1 0 0 1 0 0 0 0 1 0 0 1 0 "
        "0 0 128\n"
        "layer_shading 1 0 0 1 true 1 0 0 1 1 1 0 0 1 0.1 1 0 3 1 0.2 1 0 0 1 0 1 0 0 1 10 20 30 40\n"
        "motion_blur 1 0 0 1 true 1 0 0 1 3 1 0 0 1 2 2 0 0 1 200 10 1 100 1 0 0 1 50 1 0 0 1 0.02\n"
        "hsv_image \"h.png\" # note\nend_layer\n";
    return {
        {"number channel", "4 7 0 4 1 3 1 2.5 6 2 -4 9 0 0.125", 10, ReadChannel<quro_v4::AnimVal>, nullptr},
        {"colour channel", "2 0 0 1 255 0 0 255 10 3 0 128 255 64", 10, ReadChannel<quro_v4::AnimColor>,
         nullptr},
        {"string channel", "2 3 0 3 \"first words\" 4 3 \"\"", 10, ReadChannel<quro_v4::AnimString>, nullptr},
        {"3D channel", "2 8 0 1 1 2 3 4 2 -1 -2 -3", 10, ReadChannel<quro_v4::AnimVec3>, nullptr},
        {"layer, version 10", layer, 10, ReadLayer, nullptr},
        {"layer, version 8", layer, 8, ReadLayer, nullptr},
        {"mesh", square + grouped, 10, ReadMesh, "end_cMesh"},
        {"skeleton", bones + bones, 10, ReadSkeleton, "end_cSkeleton"},
        {"version-8 skeleton", oldBones, 8, ReadSkeleton, "end_cSkeleton"},
    };
}

TEST(LegacyDamage, EveryCutOfTheSamples)
{
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(sample.read(sample.text, sample.version).accepted);
        for (size_t n = 0; n < sample.text.size(); n++) {
            const std::string cut = sample.text.substr(0, n);
            const bool ok = sample.read(cut, sample.version).accepted;
            if (sample.endWord && cut.find(sample.endWord) == std::string::npos) {
                EXPECT_FALSE(ok) << "cut at " << n;
            }
        }
    }
}

// The words of a text.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream split(text);
    for (std::string t; split >> t;)
        tokens.push_back(t);
    return tokens;
}

// One to three edits (a word deleted, repeated or replaced) at `first` or later, the words joined
// by spaces and now and then a line end.
std::string Mutated(std::vector<std::string> t, size_t first, const std::vector<const char*>& replacements,
                    std::mt19937* rng)
{
    const int edits = 1 + static_cast<int>((*rng)() % 3);
    for (int e = 0; e < edits && t.size() > first; e++) {
        const size_t at = first + (*rng)() % (t.size() - first);
        switch ((*rng)() % 4) {
            case 0:
                t.erase(t.begin() + static_cast<long>(at));
                break;
            case 1:
                t.insert(t.begin() + static_cast<long>(at), t[at]);
                break;
            default:
                t[at] = replacements[(*rng)() % replacements.size()];
                break;
        }
    }
    std::string text;
    for (const std::string& token : t)
        text += token + ((*rng)() % 5 == 0 ? "\n" : " ");
    return text;
}

// Mutated samples are read or refused, and whatever is read stays small.
TEST(LegacyDamage, MutatedTokens)
{
    const unsigned seed = 20261217;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::vector<const char*> replacements = {
        "-1", "0", "1",         "-2",         "2147483647", "-2147483648", "3",    "99999999", "x",
        "\"", "#", "end_cMesh", "num_points", "num_bones",  "selection",   "1e30", "-0.5",     "true"};
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        const std::vector<std::string> tokens = Split(sample.text);
        // A damaged count read as it stands would make thousands of elements: what is read stays
        // within a few times the whole sample (2.6 times at most with this seed).
        const size_t bound = 4 * sample.read(sample.text, sample.version).written;
        for (int round = 0; round < 400; round++) {
            const std::string text = Mutated(tokens, 0, replacements, &rng);
            EXPECT_LE(sample.read(text, sample.version).written, bound) << text;
        }
    }
}

// ---- Whole documents ----

// Every layer kind, nested, with the keywords of each: the document sample of the sweeps.
std::string DocumentSample(int version)
{
    const std::string bones =
        "cSkeleton\nnum_bones 2\n" + Bone("A", -1, version) + Bone("B", 0, version) + "end_cSkeleton\n";
    return Header(version) + "dimensions 64 48\nfps 24\nback_color 1 2 3 255\nallow_3d true\n" +
           (version <= 8 ? "camera_translation 2 0 0 1 1 2 24 0 3 -4\n"
                         : "camera_translation 1 0 0 1 0.5 0 2\n") +
           "camera_scale 1 0 0 1 1\nsoundtrack \"voice.wav\"\nselected_layer 1\n# note\n" +
           Section(4, "name \"Rig\"\nmask true\n" + bones + Section(1, "parent_bone 1\n" + Square())) +
           Section(5, "switch \"missing.txt\"\nswitch_keys 2 0 0 1 \"A\" 0 1 \"B\"\n" +
                          Section(1, "name \"A\"\n") + Section(1, "name \"B\"\n")) +
           Section(3, "mask true\ninvisible_mask true\n" + Section(3, Section(1, "noise_values 0.1 0.5\n")) +
                          Section(2, "image \"a.png\"\nshape 1 1\n")) +
           Section(6,
                   "num_particles 3\npreview_particles 5\nsource_w 0.5\nparticle_activation 2 4 0 1 true 2 3 "
                   "false\n" +
                       Section(1)) +
           Section(7, "name \"Plain\"\n") + Section(1, Square("10 20 30 255"));
}

// The legacy model alone: read from a file of the folder and, when it converted, written.
bool ConvertLegacy(const TempFolder& folder, const std::string& text)
{
    const std::string path = folder.Write("doc.vlmr", text);
    quro_v4::QuroDoc doc(path.c_str());
    if (doc.IsCorrupt())
        return false;
    Written([&](RV_MemStream* s) { doc.Save(s); });
    doc.AnimDuration();
    return true;
}

TEST(LegacyDamage, EveryCutOfADocument)
{
    TempFolder folder("legacy-cuts");
    for (int version : {8, 10}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string text = DocumentSample(version);
        ASSERT_TRUE(ConvertLegacy(folder, text));
        // Sections may end with the data; every cut either converts or is refused. The blocks'
        // sweep above takes every cut; here a prime step reaches every kind of position.
        for (size_t n = 0; n < text.size(); n += 11)
            ConvertLegacy(folder, text.substr(0, n));
    }
}

// Mutated documents through the whole hand-off: the current reader opens the file, the legacy
// model converts it, and the current reader reads the converted text.
TEST(LegacyDamage, MutatedDocumentsThroughTheCurrentReader)
{
    const unsigned seed = 20261218;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::vector<const char*> replacements = {
        "-1",        "0",     "1", "7",     "2147483647", "-2147483648", "x",    "\"",      "#",
        "end_layer", "layer", "3", "cMesh", "cSkeleton",  "true",        "1e30", "version", "9"};
    TempFolder folder("legacy-mutated");
    const std::vector<std::string> tokens = Split(DocumentSample(10));
    int converted = 0;
    for (int round = 0; round < 200; round++) {
        // The header's three words stay, so the current reader hands every file to the legacy model.
        const std::string path = folder.Write("doc.vlmr", Mutated(tokens, 3, replacements, &rng));
        RV_FileStream stream;
        ASSERT_EQ(stream.Open(path.c_str(), true), 0);
        ::QuroDoc doc(&stream);
        if (!doc.IsCorrupt()) {
            converted++;
            RV_MemStream copy;
            copy.OpenWrite();
            doc.Save(&copy, nullptr);
        } else {
            EXPECT_STRNE(stream.ErrorMessage(), "");
        }
    }
    // Most single edits leave a readable document.
    EXPECT_GT(converted, 0);
}

}  // namespace
