// The graphics settings: stored form, light flags by version, built-in shader entries and their
// materials, platform defines, sprite materials, warm-up and the class's rendering singletons.
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Objects/Core/EngineClasses.h"

namespace
{
    // Settings objects made through Make are owned by the fixture, so a test that stops at a
    // failed ASSERT still has them deleted in TearDown.
    class GraphicsSettingsTest : public SettingsServicesFixture
    {
    protected:
        void TearDown() override
        {
            // The objects go before the base fixture's own teardown, so their deletion runs while
            // whatever the base class set up is still in place.
            for (GraphicsSettings* graphics : m_Created)
                DeleteEngineObject(graphics);
            SettingsServicesFixture::TearDown();
        }
        GraphicsSettings* Make()
        {
            GraphicsSettings* graphics = CreateObjectOfType<GraphicsSettings>();
            // Reset gives every object the class defaults before a test touches it. The read tests
            // rely on this: a value that differs from the default afterwards must have come from
            // the stored data.
            graphics->Reset();
            m_Created.push_back(graphics);
            return graphics;
        }
        std::vector<GraphicsSettings*> m_Created;
    };

    // The light flags as stored by a given version (with the sort mode before them).
    struct GraphicsSettingsLightFlags
    {
        // The tests overwrite the version to move the same three fields to either side of the
        // limit between 10 and 11.
        int version = 10;
        // The sort mode is expected back as 2 at each version, so a flag that reads as false can't
        // be put down to the whole object having failed to read.
        int32_t sortMode = 2;
        bool linearIntensity = true;
        bool colorTemperature = true;

        // The record carries the type name of the real class, so its data and type tree can stand
        // in for a stored GraphicsSettings object.
        static const char* GetTypeString() { return "GraphicsSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            // The names have to equal those of the real class. Only three of its twenty stored
            // fields are present here, so the reader has to find them by name and not by position.
            transfer.Transfer(sortMode, "m_TransparencySortMode");
            transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
            transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
        }
    };

    // Gives the raw byte behind a bool. A plain truth check would pass for a stored byte of 2 as
    // well, whereas this tells a proper 1 from any other non-zero value.
    int ByteOf(bool value)
    {
        uint8_t byte;
        memcpy(&byte, &value, 1);
        return byte;
    }
}

TEST_F(GraphicsSettingsTest, StoresItsFieldsInFileOrder)
{
    // Each entry is a field name and its type, joined by a colon. The order matters as much as the
    // names, because data stored without type trees carries no names to match and is read purely
    // by position.
    const std::vector<std::string> expected = {
        "m_Deferred:BuiltinShaderSettings", "m_DeferredReflections:BuiltinShaderSettings",
        "m_ScreenSpaceShadows:BuiltinShaderSettings", "m_LegacyDeferred:BuiltinShaderSettings",
        "m_DepthNormals:BuiltinShaderSettings", "m_MotionVectors:BuiltinShaderSettings",
        "m_LightHalo:BuiltinShaderSettings", "m_LensFlare:BuiltinShaderSettings", "m_AlwaysIncludedShaders:vector",
        "m_PreloadedShaders:vector", "m_SpritesDefaultMaterial:PPtr<Material>", "m_CustomRenderPipeline:PPtr<MonoBehaviour>",
        "m_TransparencySortMode:int", "m_TransparencySortAxis:Vector3f", "m_TierSettings_Tier1:TierGraphicsSettings",
        "m_TierSettings_Tier2:TierGraphicsSettings", "m_TierSettings_Tier3:TierGraphicsSettings",
        "m_ShaderDefinesPerShaderCompiler:vector", "m_LightsUseLinearIntensity:bool", "m_LightsUseColorTemperature:bool",
    };
    EXPECT_EQ(StoredFieldsOf(*Make()), expected);
}

TEST_F(GraphicsSettingsTest, ReadsBackWithAndWithoutTypeTrees)
{
    // The two rounds take different read paths: with type trees the file describes its own layout,
    // without them the bytes are taken in the order of the class's own Transfer.
    for (bool typeTrees : { true, false })
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        GraphicsSettings* written = Make();
        // Modes 0 and 2 both differ from the default of 1, which the untouched depth-normals entry
        // must still show after the read.
        written->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).mode = 0;
        written->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).mode = 2;
        written->SetTransparencySortMode(3);
        written->SetTransparencySortAxis(Vector3f(1, 2, 3));
        // The changes are spread over tiers 1 and 2 while tier 0 stays at its defaults, so a read
        // that mixed up the tiers would fail one of the checks below.
        written->GetTierSettings(1).renderingPath = 3;
        written->GetTierSettings(2).useHDR = true;
        PlatformShaderDefines defines;
        defines.shaderPlatform = 14;
        // The value has its highest and lowest bits set, so a loss at either end of the 32 bits
        // would show.
        defines.tiers[0] = 0x80000001u;
        defines.tiers[2] = 7;
        written->GetShaderDefinesPerShaderCompiler().push_back(defines);
        // Only one of the two neighbouring flags is set. If they were swapped on the way, both
        // flag checks at the end would fail.
        written->SetLightsUseLinearIntensity(true);

        GraphicsSettings* read = Make();
        // Clearing the calls after both objects are made and the setters have run leaves only what
        // the read itself causes.
        Double().calls.clear();
        ASSERT_TRUE(WriteAndReadBack(*written, *read, typeTrees));
        EXPECT_EQ(read->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).mode, 0);
        EXPECT_EQ(read->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).mode, 2);
        EXPECT_EQ(read->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals).mode, 1);
        EXPECT_EQ(read->GetTransparencySortMode(), 3);
        EXPECT_EQ(read->GetTransparencySortAxis().z, 3.0f);
        EXPECT_EQ(read->GetTierSettings(1).renderingPath, 3);
        EXPECT_TRUE(read->GetTierSettings(2).useHDR);
        EXPECT_FALSE(read->GetTierSettings(0).useHDR);
        ASSERT_EQ(read->GetShaderDefinesPerShaderCompiler().size(), 1u);
        EXPECT_EQ(read->GetShaderDefinesPerShaderCompiler()[0].tiers[0], 0x80000001u);
        EXPECT_EQ(read->GetShaderDefinesPerShaderCompiler()[0].tiers[2], 7u);
        EXPECT_TRUE(read->LightsUseLinearIntensity());
        EXPECT_FALSE(read->LightsUseColorTemperature());
        // The read makes one call, and its argument follows the linear-intensity flag: 1 here, but
        // 0 in the later test where only the colour-temperature flag is on.
        EXPECT_EQ(Double().calls, std::vector<std::string>{ "recompute-lights 1" });
    }
}

TEST_F(GraphicsSettingsTest, LightFlagsStoredAtVersionTenOrLowerReadAsFalse)
{
    for (int version : { 9, 10, 11, 12 })
    {
        SCOPED_TRACE(version);
        // Both flags are stored as true in every round, so a false result can only come from the
        // version rule and not from the data.
        GraphicsSettingsLightFlags older;
        older.version = version;
        TypeTree tree;
        GraphicsSettings* read = Make();
        ASSERT_TRUE(ReadRawBack(MakeRawObject(older, ClassID::GraphicsSettings, tree), *read));
        EXPECT_EQ(read->GetTransparencySortMode(), 2);
        // Version 10 is the last whose stored flags are ignored: 9 and 10 give false, 11 and 12
        // give the stored true.
        EXPECT_EQ(read->LightsUseLinearIntensity(), version > 10);
        EXPECT_EQ(read->LightsUseColorTemperature(), version > 10);
    }
}

// A stored flag byte of 2 (damaged or foreign data) reads as true, a bool of 1: through the streamed
// read of the class's own layout and through an older stored layout.
TEST_F(GraphicsSettingsTest, AStoredFlagByteOfTwoReadsAsTrue)
{
    // A file without type trees; the flag's byte is the one byte that differs between the file with
    // the flag off and the file with it on.
    std::vector<std::vector<uint8_t>> files;
    for (bool linear : { false, true })
    {
        GraphicsSettings* written = Make();
        written->SetLightsUseLinearIntensity(linear);
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = false;
        // Both files use the same local id and otherwise default objects, so nothing but the flag
        // can make them differ.
        writer.AddObject(*written, 1);
        files.push_back(writer.Build());
    }
    // Equal sizes are needed before the loop below, which indexes both files with the length of
    // the first.
    ASSERT_EQ(files[0].size(), files[1].size());
    std::vector<size_t> differing;
    for (size_t i = 0; i < files[0].size(); ++i)
        if (files[0][i] != files[1][i])
            differing.push_back(i);
    // Exactly one difference proves that the byte found belongs to the flag. With none,
    // differing[0] would read past an empty vector; with several, the wrong byte might be patched.
    ASSERT_EQ(1u, differing.size());
    files[1][differing[0]] = 2;
    GraphicsSettings* streamed = Make();
    Double().calls.clear();
    ASSERT_TRUE(ReadFileBytesBack(files[1], *streamed));
    EXPECT_EQ(1, ByteOf(streamed->LightsUseLinearIntensity()));
    EXPECT_EQ(0, ByteOf(streamed->LightsUseColorTemperature()));
    // The argument is 1 and not 2, so the value handed on to the lights has already been turned
    // into a proper bool.
    EXPECT_EQ(Double().calls, std::vector<std::string>{ "recompute-lights 1" });

    GraphicsSettingsLightFlags older;
    // Version 11 is the lowest at which the stored flags count; at 10 both would read as false
    // whatever their bytes held.
    older.version = 11;
    TypeTree tree;
    serializedwriter::RawObject raw = MakeRawObject(older, ClassID::GraphicsSettings, tree);
    ASSERT_EQ(6u, raw.data.size());  // the sort mode, then one byte per flag
    // The sort mode takes bytes 0 to 3, so the linear flag is byte 4 and the colour-temperature
    // flag byte 5. Values 2 and 0xFF must both come back as 1.
    raw.data[4] = 2;
    raw.data[5] = 0xFF;
    GraphicsSettings* throughTree = Make();
    ASSERT_TRUE(ReadRawBack(raw, *throughTree));
    EXPECT_EQ(1, ByteOf(throughTree->LightsUseLinearIntensity()));
    EXPECT_EQ(1, ByteOf(throughTree->LightsUseColorTemperature()));
}

TEST_F(GraphicsSettingsTest, OnlyAChangedLightFlagRecomputesTheLights)
{
    GraphicsSettings* written = Make();
    written->SetLightsUseColorTemperature(true);
    GraphicsSettings* read = Make();
    Double().calls.clear();
    ASSERT_TRUE(WriteAndReadBack(*written, *read, true));
    // The changed flag is colour temperature, yet the argument is 0 because it reports linear
    // intensity, which is still off.
    EXPECT_EQ(Double().calls, std::vector<std::string>{ "recompute-lights 0" });
    Double().calls.clear();
    // The same data goes into the same object again. The flags already hold these values, so the
    // second read must leave the lights alone.
    ASSERT_TRUE(WriteAndReadBack(*written, *read, true));
    EXPECT_EQ(Double().calls, std::vector<std::string>{});
}

TEST_F(GraphicsSettingsTest, BuiltinShaderTypesOutsideTheTableGiveTheDeferredEntry)
{
    GraphicsSettings* graphics = Make();
    // The addresses are compared, not the contents, since all entries of a new object may hold
    // equal values.
    BuiltinShaderSettings* deferred = &graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading);
    // An index past either end still gives a usable reference, but it is the deferred entry itself
    // and not a copy, so a write through it would change that entry.
    EXPECT_EQ(&graphics->GetBuiltinShaderSettings(9), deferred);
    EXPECT_EQ(&graphics->GetBuiltinShaderSettings(-1), deferred);
    EXPECT_NE(&graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare), deferred);
}

TEST_F(GraphicsSettingsTest, ResetKeepsShadersIncludedShadersAndDefinesAndClearsTheRest)
{
    GraphicsSettings* graphics = Make();
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).mode = 0;
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).shader.instanceID = 44;
    graphics->GetAlwaysIncludedShaders().push_back(ShaderRef{ 5 });
    graphics->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{ 6 });
    graphics->GetShaderDefinesPerShaderCompiler().resize(1);
    graphics->SetSpritesDefaultMaterial(7);
    graphics->GetTierSettings(0).hdrMode = 2;
    graphics->SetLightsUseColorTemperature(true);
    graphics->SetTransparencySortAxis(Vector3f(1, 0, 0));
    // One entry shows both sides of the rule: its mode goes from 0 back to 1 while its shader id
    // stays 44. The sprite material survives too, whereas the preloaded collections are emptied.
    graphics->Reset();
    EXPECT_EQ(graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).mode, 1);
    EXPECT_EQ(graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).shader.instanceID, 44);
    EXPECT_EQ(graphics->GetAlwaysIncludedShaders().size(), 1u);
    EXPECT_TRUE(graphics->GetPreloadedShaders().empty());
    EXPECT_EQ(graphics->GetShaderDefinesPerShaderCompiler().size(), 1u);
    EXPECT_EQ(graphics->GetSpritesDefaultMaterial(0), 7);
    EXPECT_EQ(graphics->GetTierSettings(0).hdrMode, 0);
    EXPECT_FALSE(graphics->LightsUseColorTemperature());
    EXPECT_EQ(graphics->GetTransparencySortAxis().z, 1.0f);
}

TEST_F(GraphicsSettingsTest, EffectMaterialsFollowTheShaderWhenItHasEnoughPasses)
{
    GraphicsSettings* graphics = Make();
    BuiltinShaderSettings& flare = graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare);
    // Maps a shader id to its number of passes. Id 99, used below, is left out so that it stands
    // for a shader that can't be resolved.
    Double().shaderPasses = { { 10, 0 }, { 11, 2 }, { 12, 1 } };
    int32_t material = 0;

    // A shader with no passes: the error on every attempt, no material.
    flare.shader.instanceID = 10;
    {
        SettingsLogRecorder log;
        flare.CreateMaterialIfNeeded(material, 1);
        flare.CreateMaterialIfNeeded(material, 1);
        EXPECT_EQ(log.Count("This custom render path shader needs to have at least 1 passes."), 2u);
    }
    EXPECT_EQ(material, 0);

    // An unresolved shader leaves the slot alone without a message.
    flare.shader.instanceID = 99;
    flare.CreateMaterialIfNeeded(material, 1);
    EXPECT_EQ(material, 0);

    flare.shader.instanceID = 11;
    // The shader has exactly the 2 passes asked for, which is enough: the limit is inclusive.
    flare.CreateMaterialIfNeeded(material, 2);
    EXPECT_EQ(material, 500);
    // The slot now holds a material with the same shader, so the second call neither creates
    // another nor sets the shader again.
    flare.CreateMaterialIfNeeded(material, 2);
    EXPECT_EQ(Double().Count("create-material 11 61"), 1u);
    EXPECT_EQ(Double().Count("set-material-shader"), 0u);

    // Too few passes for the caller: the material keeps its old shader.
    flare.shader.instanceID = 12;
    {
        SettingsLogRecorder log;
        // Shader 12 has 1 pass and 2 are asked for, so the call only logs and material 500 stays
        // on shader 11.
        flare.CreateMaterialIfNeeded(material, 2);
        EXPECT_EQ(log.Count("at least 2 passes"), 1u);
    }
    EXPECT_EQ(Double().Count("set-material-shader"), 0u);
    // With 1 pass asked for, the same shader is good enough. The existing material 500 is switched
    // to shader 12 instead of a new one being created.
    flare.CreateMaterialIfNeeded(material, 1);
    EXPECT_EQ(Double().calls.back(), "set-material-shader 500 12");
}

TEST_F(GraphicsSettingsTest, TheFirstDefinesEntryOfThePlatformIsSelected)
{
    GraphicsSettings* graphics = Make();
    graphics->GetShaderDefinesPerShaderCompiler().resize(3);
    graphics->GetShaderDefinesPerShaderCompiler()[0] = PlatformShaderDefines{ 4, { 1, 1, 1 } };
    // Two entries share platform 9 with different values, so the result tells which was taken:
    // tier 1 is 3 from the first and would be 5 from the second.
    graphics->GetShaderDefinesPerShaderCompiler()[1] = PlatformShaderDefines{ 9, { 2, 3, 4 } };
    graphics->GetShaderDefinesPerShaderCompiler()[2] = PlatformShaderDefines{ 9, { 5, 5, 5 } };
    graphics->SelectPlatformShaderDefines();  // platform -1: no entry
    EXPECT_EQ(graphics->GetCurrentPlatformShaderDefines().tiers[0], 0u);
    Double().shaderPlatform = 7;
    // Without a matching entry the selected defines read as 0, and the entry of some other
    // platform is not used in its place.
    graphics->SelectPlatformShaderDefines();  // no entry for it
    EXPECT_EQ(graphics->GetCurrentPlatformShaderDefines().tiers[1], 0u);
    Double().shaderPlatform = 9;
    graphics->SelectPlatformShaderDefines();
    EXPECT_EQ(graphics->GetCurrentPlatformShaderDefines().shaderPlatform, 9);
    EXPECT_EQ(graphics->GetCurrentPlatformShaderDefines().tiers[1], 3u);
}

TEST_F(GraphicsSettingsTest, SpritesTakeThePipelinesDefaultMaterialWhenItHasOne)
{
    GraphicsSettings* graphics = Make();
    graphics->SetSpritesDefaultMaterial(30);
    EXPECT_EQ(graphics->GetSpritesDefaultMaterial(0), 30);
    EXPECT_EQ(Double().Count("pipeline-material"), 0u);  // no pipeline
    graphics->SetRenderPipeline(40);
    EXPECT_EQ(graphics->GetRenderPipeline(), 40);
    EXPECT_EQ(graphics->GetSpritesDefaultMaterial(0), 30);  // the pipeline has none
    Double().pipelineMaterial = 41;
    // Once the pipeline offers a material it wins over the one set on the settings: 41 is returned
    // although 30 is still stored.
    EXPECT_EQ(graphics->GetSpritesDefaultMaterial(0), 41);
    EXPECT_EQ(Double().calls.back(), "pipeline-material 40 7");
    // Type 1 gives no material even though both the pipeline and the settings have one to offer,
    // so neither serves as a fallback for it.
    EXPECT_EQ(graphics->GetSpritesDefaultMaterial(1), 0);
}

TEST_F(GraphicsSettingsTest, PreloadedCollectionsWarmUpInOrder)
{
    GraphicsSettings* graphics = Make();
    // Id 0 is an empty reference in the middle of the list. It has to be skipped without ending
    // the loop, so that 8 is still warmed up after 3.
    for (int id : { 3, 0, 8 })
        graphics->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{ id });
    graphics->WarmUpPreloadedShaders();
    EXPECT_EQ(Double().calls, (std::vector<std::string>{ "warm-up 3", "warm-up 8" }));
}

TEST_F(GraphicsSettingsTest, TheClassCreatesAndDestroysTheRenderingSingletonsInOrder)
{
    GraphicsSettings::InitializeClass();
    GraphicsSettings::CleanupClass();
    // Cleanup is the mirror of setup: the light halos are created after the render manager and
    // destroyed before it, so they exist only while the manager does.
    const std::vector<std::string> expected = { "create-render-manager", "create-light-halos", "destroy-light-halos",
                                                "destroy-render-manager" };
    EXPECT_EQ(Double().calls, expected);
}
