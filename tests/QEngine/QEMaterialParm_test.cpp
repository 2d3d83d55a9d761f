// Material channels: the material found lazily on the owner or its figure, the field each class
// drives, the clamp at 0 and the switched-off state.
#include "QEngine/QEMaterialParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Builds a channel through the scene's class factory, so the test also covers the mapping from ID
// to class. The steps are create, initialise with the owner, attach to the owner, then name the
// material; no material is looked up yet. A wrong class is recorded as a failure and gives null.
QEMaterialParm* Make(LayerScene& s, QESceneObject::ID id, QEActor3D* owner, const char* material)
{
    auto* p = dynamic_cast<QEMaterialParm*>(QEScene::CreateObject(id, &s.scene, nullptr));
    EXPECT_NE(p, nullptr) << std::hex << id;
    if (p == nullptr)
        return nullptr;
    // The third argument follows the class ID: 0x280061 gives 69, and 0x280064 gives 72.
    p->IParm("mtl", 1, static_cast<int>(id - 0x280061 + 69), owner, 0);
    owner->AddParm(p);
    p->SetMtlName(material);
    return p;
}

// Puts the new material at the head of the given list. Taking the address of the head lets the
// same helper fill an actor's list or a figure's.
MEMaterial* NewMaterial(const char* name, MEMaterial** list)
{
    MEMaterial* m = new MEMaterial(1, nullptr);
    m->SetInternalName(name);
    m->mNext = *list;
    *list = m;
    return m;
}

TEST(QEMaterialParm, EachClassDrivesItsField)
{
    LayerScene s;
    // With this flag the channel searches the actor's own materials; without it, a body part uses
    // its figure's.
    s.actor->mFlags |= kActorCustomMaterial;
    MEMaterial* skin = NewMaterial("skin", &s.actor->mMaterials);
    const std::pair<QESceneObject::ID, float*> fields[] = {
        {0x280061, &skin->mKd.r},
        {0x280062, &skin->mKd.g},
        {0x280063, &skin->mKd.b},
        {0x280064, &skin->mKs.r},
        {0x280065, &skin->mKs.g},
        {0x280066, &skin->mKs.b},
        {0x280067, &skin->mKa.r},
        {0x280068, &skin->mKa.g},
        {0x280069, &skin->mKa.b},
        {0x28006a, &skin->mTextureColor.r},
        {0x28006b, &skin->mTextureColor.g},
        {0x28006c, &skin->mTextureColor.b},
        {0x28006d, &skin->mReflectionColor.r},
        {0x28006e, &skin->mReflectionColor.g},
        {0x28006f, &skin->mReflectionColor.b},
        {0x280070, &skin->mNsExponent},
        {0x280071, &skin->mBumpStrength},
        {0x280072, &skin->mReflectionStrength},
        {0x280073, &skin->mTMin},
        {0x280074, &skin->mTMax},
        {0x280075, &skin->mTExpo},
    };
    // Each channel gets its own value, from 0.08 up to 0.68, so a channel that wrote to a wrong
    // field would leave its own field at another number. All values are positive, which keeps the
    // clamp at 0 out of this test.
    float value = 0.05f;
    for (const auto& [id, field] : fields) {
        QEMaterialParm* p = Make(s, id, s.actor, "skin");
        value += 0.03f;
        p->SetValue(value);
        p->DoFunction(1.0f);
        EXPECT_FLOAT_EQ(*field, value) << std::hex << id;
        EXPECT_EQ(p->mMaterial, skin);
    }
    // Every colour's weight became 1.
    for (const MEMaterialColor4* c :
         {&skin->mKd, &skin->mKs, &skin->mKa, &skin->mTextureColor, &skin->mReflectionColor})
        EXPECT_EQ(c->a, 1.0f);
}

TEST(QEMaterialParm, ColoursAndClamps)
{
    LayerScene s;
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    s.actor->mFigure = &figure;
    MEMaterial* skin = NewMaterial("skin", &figure.mMaterials);
    // The weight starts at 0.25 to show that driving red sets it to 1 without scaling the other
    // components: green stays 0.3 and does not become 0.075.
    skin->mKd = MEMaterialColor4(0.2f, 0.3f, 0.4f, 0.25f);

    QEMaterialParm* red = Make(s, 0x280061, s.actor, "skin");  // a body part: the figure's material
    red->SetValue(0.7f);
    red->DoFunction(1.0f);
    EXPECT_FLOAT_EQ(skin->mKd.r, 0.7f);
    EXPECT_FLOAT_EQ(skin->mKd.g, 0.3f);
    EXPECT_FLOAT_EQ(skin->mKd.b, 0.4f);
    EXPECT_EQ(skin->mKd.a, 1.0f);

    skin->mKd = MEMaterialColor4(0.8f, 0.5f, 0.5f, 0.5f);
    red->UpdateValue();
    // Reading back multiplies the component by its weight: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(red->GetValue(), 0.4f);

    QEMaterialParm* ks = Make(s, 0x280064, s.actor, "skin");
    ks->SetValue(-1.0f);
    EXPECT_EQ(ks->GetValue(), 0.0f);
    QEMaterialParm* bump = Make(s, 0x280071, s.actor, "skin");
    bump->SetValue(-1.0f);
    // The clamp at 0 belongs to the colour channel tested above; bump strength may go negative.
    EXPECT_EQ(bump->GetValue(), -1.0f);

    // Switched off: the material stays as it is.
    red->mFlags |= kParmAnimOff;
    red->SetValue(0.1f);
    red->DoFunction(1.0f);
    EXPECT_FLOAT_EQ(skin->mKd.r, 0.8f);
    // The test deletes the material itself, so the figure's list is emptied first. The actor's
    // link is cleared as well, because the figure is a local declared after the scene and is
    // destroyed before it.
    figure.mMaterials = nullptr;
    delete skin;
    s.actor->mFigure = nullptr;
}

TEST(QEMaterialParm, AMissingMaterialIsLookedForAgain)
{
    LayerScene s;
    s.actor->mFlags |= kActorCustomMaterial;
    QEMaterialParm* p = Make(s, 0x280070, s.actor, "cloth");
    p->SetValue(12.0f);
    p->DoFunction(1.0f);  // nothing to drive yet
    EXPECT_FALSE(p->VerifyMtl());
    MEMaterial* skin = NewMaterial("skin", &s.actor->mMaterials);
    EXPECT_FALSE(p->VerifyMtl());  // another name
    MEMaterial* cloth = NewMaterial("cloth", &s.actor->mMaterials);
    p->DoFunction(1.0f);
    // The value set while no material existed was kept, and the first successful lookup applies
    // it.
    EXPECT_EQ(cloth->mNsExponent, 12.0f);
    EXPECT_NE(skin->mNsExponent, 12.0f);
    // The found material stays the channel's.
    cloth->SetInternalName("renamed");
    // Once found, the material is held by pointer and its name is not compared again, so renaming
    // it does not break the channel.
    EXPECT_TRUE(p->VerifyMtl());

    // A body part without figure, and a channel without owner, find nothing.
    QEActor3D* part = s.NewActor("part");
    EXPECT_FALSE(Make(s, 0x280061, part, "skin")->VerifyMtl());
    QEMaterialParm loose(0x280061, &s.scene, nullptr,
                         QEMaterialParm::Field{&MEMaterial::mKd, 0, nullptr, false});
    EXPECT_FALSE(loose.VerifyMtl());
}

}  // namespace
