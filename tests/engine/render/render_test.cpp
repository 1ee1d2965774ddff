/*
 * Loads small scenes and checks the state that render components take from level data and from
 * later calls, without drawing anything. SetUp registers the types and writes a red Skin and a
 * blue Cloth material, which scenes name by an "@materials/" reference. The tests cover overrides
 * for single material slots, particle playback and force fields, light settings, and the messages
 * of loads that must fail.
 */
#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "engine/render/render_types.h"
#include "engine/render/renderers.h"
#include "tests/support/test_world.h"

namespace {

using engine::Color;
using engine::Material;

class RenderTest : public test::WorldTest {
protected:
    void SetUp() override {
        // Comes before any scene is loaded, because the loads below name these component types in
        // their data.
        engine::RegisterRenderTypes();
        WriteData("materials/Skin.json", R"({"format": 1, "type": "Material", "shader": "Lit",
            "colors": {"_Color": [1, 0, 0]}, "floats": {"_Gloss": 0.5}})");
        WriteData("materials/Cloth.json", R"({"format": 1, "type": "Material",
            "colors": {"_Color": "#0000FF"}})");
    }
};

TEST_F(RenderTest, OverrideBlocksChangeOneRendererSlotAndLeaveTheSharedMaterial) {
    LoadScene(R"([
      {"name": "A", "components": [{"type": "SkinnedMeshRenderer",
        "materials": ["@materials/Skin", "@materials/Cloth"]}]},
      {"name": "B", "components": [{"type": "MeshRenderer", "shape": "Sphere",
        "materials": ["@materials/Skin"]}]}])");
    auto* a = world().FindByName("A")->GetComponent<engine::SkinnedMeshRenderer>();
    auto* b = world().FindByName("B")->GetComponent<engine::MeshRenderer>();
    static const int kColor = Material::PropertyToID("_Color");
    static const int kGloss = Material::PropertyToID("_Gloss");
    // Compares pointers: both renderers hold the very same Skin object, which is why the colour
    // set through A at the end shows on B.
    EXPECT_EQ(a->sharedMaterial(), b->sharedMaterial()) << "one asset, shared";

    // Read, add, write back: what was already overridden stays.
    engine::MaterialPropertyBlock block;
    // Slots count from 0 in the order of the materials list, so slot 1 is Cloth.
    a->GetPropertyBlock(block, 1);
    block.SetFloat(kGloss, 0.9f);
    a->SetPropertyBlock(block, 1);
    a->GetPropertyBlock(block, 1);
    block.SetColor(kColor, Color(0, 1, 0));
    a->SetPropertyBlock(block, 1);

    EXPECT_EQ(a->EffectiveColor(kColor, 1), Color(0, 1, 0));
    // Cloth's data has no _Gloss, so 0.9 can only come from the block. It was set in the first
    // round and has to survive the second, which added the colour.
    EXPECT_FLOAT_EQ(a->EffectiveFloat(kGloss, 1), 0.9f);
    EXPECT_EQ(a->EffectiveColor(kColor, 0), Color(1, 0, 0)) << "slot 0 untouched";
    EXPECT_EQ(a->materials[1]->GetColor(kColor), Color(0, 0, 1)) << "shared material untouched";
    EXPECT_FALSE(b->HasPropertyBlock());
    // Two materials give slots 0 and 1, so 2 is the first index past the end, and the next line
    // tries the one before the start.
    EXPECT_THROW(a->SetPropertyBlock(block, 2), engine::IndexOutOfRangeError);
    EXPECT_THROW(a->GetPropertyBlock(block, -1), engine::IndexOutOfRangeError);

    // Changing the shared material shows on every renderer that has no override.
    a->materials[0]->SetColor("_Color", Color(1, 1, 0));
    EXPECT_EQ(b->EffectiveColor(kColor), Color(1, 1, 0));
}

TEST_F(RenderTest, ParticleEffectKeepsItsForceFieldsAndPlaysWhileActive) {
    LoadScene(R"([
      {"name": "Field", "id": "field", "components": [
        {"type": "ParticleSystemForceField", "endRange": 3, "gravity": 1}]},
      {"name": "Fx", "components": [{"type": "ParticleSystem",
        "main": {"startColor": [1, 0, 1, 0.5]}}]}])");
    auto* fx = world().FindByName("Fx")->GetComponent<engine::ParticleSystem>();
    auto* field = world().FindByName("Field")->GetComponent<engine::ParticleSystemForceField>();
    // Stops here if either lookup failed, as both pointers are used below.
    ASSERT_TRUE(fx && field);
    // Nothing here asks the effect to play; being loaded on an active object is enough.
    EXPECT_TRUE(fx->isPlaying());
    fx->gameObject().SetActive(false);
    EXPECT_FALSE(fx->isPlaying());
    fx->gameObject().SetActive(true);
    EXPECT_TRUE(fx->isPlaying()) << "shown again, it plays again";
    fx->externalForces().AddInfluence(field);
    // Adding the same field again changes nothing: the count stays 1, so index 1 is already out of
    // range.
    fx->externalForces().AddInfluence(field);
    EXPECT_EQ(fx->externalForces().influenceCount(), 1);
    EXPECT_EQ(fx->externalForces().GetInfluence(0), field);
    EXPECT_THROW(fx->externalForces().GetInfluence(1), engine::IndexOutOfRangeError);
    EXPECT_EQ(fx->main().startColor, Color(1, 0, 1, 0.5f));
}

TEST_F(RenderTest, LevelDataChoosesTheKindOfLight) {
    // The data key is lightType because "type" already names the component, while the value ends
    // up in the light's type member.
    LoadScene(R"([{"name": "Lamp", "components": [
        {"type": "Light", "lightType": "Point", "range": 5}]}])");
    auto* light = world().FindFirstComponent<engine::Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, engine::LightType::Point);
    EXPECT_EQ(light->range, 5);
}

TEST_F(RenderTest, BadRenderDataFailsTheLoad) {
    // Here colors is a plain list where names with colours are needed. The file is only refused
    // once a renderer refers to it, as the first case does.
    WriteData("materials/Bad.json", R"({"format": 1, "type": "Material", "colors": [1, 0, 0]})");
    // Pairs each broken component with a piece of text its error must contain. The last case sits
    // on the limit itself: a range of 0 is refused because it must be above 0.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type": "MeshRenderer", "materials": ["@materials/Bad"]})", "property names"},
        {R"({"type": "MeshRenderer", "shape": "Torus"})", "Torus"},
        {R"({"type": "ParticleSystemForceField", "startRange": 2, "endRange": 1})", "ranges"},
        {R"({"type": "Light", "range": 0})", "field 'range': must be above 0, got 0"},
    };
    for (auto [component, expected] : cases) {
        SCOPED_TRACE(component);
        try {
            LoadScene(std::string(R"([{"name": "X", "components": [)") + component + "]}]");
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            // Only a DataError is caught, so an exception of another type also fails the test.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
