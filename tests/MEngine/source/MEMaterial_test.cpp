/*
 * Checks a material's defaults, its display-mode setters, its link to a supervisor, where its
 * names come from and what Material_Clone carries over. The setters swap one group of bits in
 * mMatFlags and take their line and surface colours from the current scene, if there is one. Two
 * globals steer the results, gXMLStringRes for the external name and korvuSDKOnly for cloning map
 * placements, so the tests put them back after use.
 */
#include "MEngine/source/MEMaterial.h"

#include "Base/BaseEnviorment.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEScene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

void ExpectColor(const MEMaterialColor4& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

}  // namespace

TEST(MEMaterial, NewMaterialHasTheDefaults)
{
    MEMaterial m(1, nullptr);
    EXPECT_STREQ(m.mInternalName.c_str(), "Default");
    EXPECT_STREQ(m.mExternalName.c_str(), "Default");  // no string table loaded
    EXPECT_EQ(m.mMatFlags, 0x40010u);
    EXPECT_EQ(m.mTextureMap, 1);
    EXPECT_EQ(m.mBumpMap, 1);
    ExpectColor(m.mKd, 0.5f, 0.5f, 0.5f, 1.0f);
    ExpectColor(m.mKs, 0.15f, 0.15f, 0.15f, 0.0f);
    ExpectColor(m.mKa, 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColor(m.mTextureColor, 1.0f, 1.0f, 1.0f, 1.0f);
    ExpectColor(m.mModeSurfaceColor, 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColor(m.mModeLineColor, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(m.mNsExponent, 50.0f);
    EXPECT_FLOAT_EQ(m.mTExpo, 0.6f);
    EXPECT_EQ(m.Supervisor(), nullptr);

    // Passing 0 in place of 1 makes the map fields start at -1.
    MEMaterial noMaps(0, nullptr);
    EXPECT_EQ(noMaps.mTextureMap, -1);
    EXPECT_EQ(noMaps.mReflectionMap, -1);
    EXPECT_EQ(noMaps.mTransparencyMap, -1);
}

TEST(MEMaterial, ModeSettersReplaceOnlyTheModeGroup)
{
    // A current scene would replace the mode colours, and the colour checks in the loop rely on
    // them staying at their defaults.
    ASSERT_EQ(MEScene::CurrentScene(), nullptr);
    struct Row {
        const char* name;
        // A member pointer lets one loop run each setter against its expected bits.
        void (MEMaterial::*setter)();
        uint32_t bits;
    };
    const Row rows[] = {
        {"wire", &MEMaterial::SetWireMode, 0x8},
        {"hidden line", &MEMaterial::SetHidLineMode, 0x20001E},
        {"lit wire", &MEMaterial::SetLitWireMode, 0x20003F},
        {"flat", &MEMaterial::SetFlatMode, 0x14},
        {"flat lined", &MEMaterial::SetFlatLinedMode, 0x1C},
        {"smooth", &MEMaterial::SetSmoothMode, 0x15},
        {"smooth lined", &MEMaterial::SetSmoothLinedMode, 0x1D},
        {"smooth textured", &MEMaterial::SetSmoothTexturedMode, 0x55},
        {"smooth outlined", &MEMaterial::SetSmoothOutlinedMode, 0x115},
        {"toon", &MEMaterial::SetToonShadedMode, 0x95},
        {"toon outlined", &MEMaterial::SetToonShadedOutlinedMode, 0x195},
        {"outline", &MEMaterial::SetOutlineMode, 0x112},
        {"silhouette", &MEMaterial::SetSilhouetteMode, 0x200016},
        {"depth", &MEMaterial::SetDepthMode, 0x1200015},
        {"normals", &MEMaterial::SetNormalsMode, 0x2200015},
    };
    // These bits lie outside the mode group and have to survive each setter.
    const uint32_t kept = 0x100000 | 0x1000 | 0x2000 | 0x4000 | 0x40000;
    for (const Row& row : rows) {
        MEMaterial m(1, nullptr);
        // Each mode bit is set beforehand, so a setter that only added its own bits would fail.
        // For wire mode the whole group must shrink to 0x8.
        m.mMatFlags = kept | 0x3FF | 0x200000 | 0x1000000 | 0x2000000;
        (m.*row.setter)();
        EXPECT_EQ(m.mMatFlags, kept | row.bits) << row.name;
        // Without a current scene the colours stay as they were.
        ExpectColor(m.mModeLineColor, 1.0f, 1.0f, 1.0f, 1.0f);
        ExpectColor(m.mModeSurfaceColor, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

TEST(MEMaterial, WithASceneTheModesTakeItsColours)
{
    // The scene becomes current on construction. Its two colours differ in each channel, so a
    // mix-up between background and foreground shows.
    MEScene scene;
    scene.mBackgroundColor = MEMaterialColor4(0.2f, 0.3f, 0.4f, 1.0f);
    scene.mForegroundColor = MEMaterialColor4(0.9f, 0.8f, 0.7f, 0.5f);
    MEMaterial m(1, nullptr);
    m.SetFlatLinedMode();
    // Flat lined mode draws black lines over surfaces in the background colour and raises this
    // extra bit; plain flat mode drops the bit and takes the foreground colour for lines.
    EXPECT_EQ(m.mMatFlags & 0x800000u, 0x800000u);
    ExpectColor(m.mModeLineColor, 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColor(m.mModeSurfaceColor, 0.2f, 0.3f, 0.4f, 1.0f);
    m.SetFlatMode();
    EXPECT_EQ(m.mMatFlags & 0x800000u, 0u);
    ExpectColor(m.mModeLineColor, 0.9f, 0.8f, 0.7f, 0.5f);
    m.SetSilhouetteMode();
    // A silhouette is filled with the foreground colour, not with the background as above.
    ExpectColor(m.mModeSurfaceColor, 0.9f, 0.8f, 0.7f, 0.5f);
}

TEST(MEMaterial, SupervisorIsForgottenWhenItIsDeleted)
{
    MEMaterial m(1, nullptr);
    {
        // The supervisor dies first while the material still refers to it. The material must hear
        // of this, or it would keep a dangling pointer.
        BDependentProvider owner;
        m.SetSupervisor(&owner);
        EXPECT_EQ(m.Supervisor(), &owner);
    }
    EXPECT_EQ(m.Supervisor(), nullptr);
    // Here the order is reversed: the link is cleared by hand and the material goes before its
    // supervisor.
    auto* owner = new BDependentProvider;
    auto* made = new MEMaterial(0, owner);
    EXPECT_EQ(made->Supervisor(), owner);
    made->SetSupervisor(nullptr);
    EXPECT_EQ(made->Supervisor(), nullptr);
    delete made;  // unlinks itself from the owner it still depends on
    delete owner;
}

TEST(MEMaterial, ExternalNameComesFromTheStringTable)
{
    // mkstemp writes the final name into this array, so it cannot be a string literal pointer.
    char path[] = "/tmp/velmora-strings-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The external name is looked up as string 1 of table 3026, and the internal name stays
    // "Default".
    const std::string xml =
        "<StringTables><Language name=\"English\"><Table id=\"3026\"><String id=\"1\">Surface</String>"
        "</Table></Language></StringTables>";
    ASSERT_EQ(write(fd, xml.data(), xml.size()), static_cast<ssize_t>(xml.size()));
    close(fd);
    XMLStringRes table(path, false);
    ASSERT_TRUE(table.IsOpen());
    // The global is swapped only round the constructor. The table is a local object, so leaving
    // its address behind would dangle, and the name has been fetched by the time the old value
    // returns.
    XMLStringRes* saved = gXMLStringRes;
    gXMLStringRes = &table;
    MEMaterial m(1, nullptr);
    gXMLStringRes = saved;
    std::remove(path);
    EXPECT_STREQ(m.mExternalName.c_str(), "Surface");
    EXPECT_STREQ(m.mInternalName.c_str(), "Default");
}

TEST(Material_Clone, CopiesTheSettings)
{
    for (bool sdkOnly : {false, true}) {
        MEMaterial src(1, nullptr), dest(0, nullptr);
        src.SetInternalName("Skin");
        src.SetExternalName("Skin colour");
        src.mKd = MEMaterialColor4(0.9f, 0.7f, 0.6f, 1.0f);
        src.mTExpo = 0.25f;
        src.mMatFlags = 0x40015 | 0x1000;
        src.mText1 = strdup("notes");
        src.mMapPlacements[2] = new MEMaterialTMapInfo();
        src.mMapPlacements[2]->uScale = 3.0f;
        // The source has no second text, so this one must survive the clone.
        dest.mText2 = strdup("kept");
        // The source has no such buffer, so after the clone the destination's pointer must be
        // null.
        dest.mBuffer1 = std::malloc(16);
        dest.mMapPlacements[0] = new MEMaterialTMapInfo();
        dest.mModeLineColor = MEMaterialColor4(0.1f, 0.2f, 0.3f, 1.0f);
        int extraCalls = 0;
        // The callback is a plain function pointer, so the lambda cannot capture the counter. A
        // static pointer reaches it and is set again on each pass because extraCalls is new each
        // time.
        static int* calls;
        calls = &extraCalls;
        // The setting is global, so it is turned off again straight after the clone.
        BaseEnviorment::korvuSDKOnly = sdkOnly;
        Material_Clone(&dest, &src, [](MEMaterial*, MEMaterial*) { ++*calls; });
        BaseEnviorment::korvuSDKOnly = false;
        EXPECT_EQ(extraCalls, 1);
        EXPECT_STREQ(dest.mInternalName.c_str(), "Skin");
        EXPECT_STREQ(dest.mExternalName.c_str(), "Skin colour");
        EXPECT_FLOAT_EQ(dest.mKd.g, 0.7f);
        EXPECT_FLOAT_EQ(dest.mTExpo, 0.25f);
        EXPECT_EQ(dest.mMatFlags, src.mMatFlags);
        EXPECT_EQ(dest.mTextureMap, 1);
        ASSERT_NE(dest.mText1, nullptr);
        // Same text at another address: each material holds its own string, and freeing one leaves
        // the other intact.
        EXPECT_NE(dest.mText1, src.mText1);
        EXPECT_STREQ(dest.mText1, "notes");
        EXPECT_STREQ(dest.mText2, "kept");
        EXPECT_EQ(dest.mBuffer1, nullptr);
        EXPECT_FLOAT_EQ(dest.mModeLineColor.r, 0.1f);  // display-mode colours are not copied
        // With the setting on, the placements become those of the source: slot 0 is emptied and
        // slot 2 gets its own duplicate. With it off, the destination's placements are left alone.
        if (sdkOnly) {
            EXPECT_EQ(dest.mMapPlacements[0], nullptr);
            ASSERT_NE(dest.mMapPlacements[2], nullptr);
            EXPECT_NE(dest.mMapPlacements[2], src.mMapPlacements[2]);
            EXPECT_FLOAT_EQ(dest.mMapPlacements[2]->uScale, 3.0f);
        } else {
            EXPECT_NE(dest.mMapPlacements[0], nullptr);
            EXPECT_EQ(dest.mMapPlacements[2], nullptr);
        }
    }
    Material_Clone(nullptr, nullptr, nullptr);  // reported, nothing done
}
