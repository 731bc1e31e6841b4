// The quality settings: built-in levels, limits, level selection with its effects, and the stored
// form with its older layouts.
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/MathTypeTransfers.h"

namespace
{
    // Tests make several objects, often one per loop pass, and leave them to the fixture: Make
    // records each in m_Created and TearDown deletes them.
    class QualitySettingsTest : public SettingsServicesFixture
    {
    protected:
        void TearDown() override
        {
            for (QualitySettings* quality : m_Created)
                DeleteEngineObject(quality);
            // The base class is torn down last, so the objects are deleted while its part of the
            // fixture is still standing.
            SettingsServicesFixture::TearDown();
        }
        // Passing false skips Reset, so whatever the test finds after a read came from the data or
        // from the reading code, not from an earlier Reset.
        QualitySettings* Make(bool reset = true)
        {
            QualitySettings* quality = CreateObjectOfType<QualitySettings>();
            if (reset)
                quality->Reset();
            m_Created.push_back(quality);
            return quality;
        }
        std::vector<QualitySettings*> m_Created;
    };

    // A level as stored before version 2 of the level record: vSync as the boolean "syncToVBL".
    struct QualityLevelVersion0
    {
        core::string name;
        int32_t pixelLightCount = 0;
        // True is expected to read back as a vSyncCount of 1 and false as 0.
        bool syncToVBL = false;
        int32_t shadowProjection = 1;

        // Reports the current record's type name rather than this struct's own, because the data
        // written here is read back into the current classes.
        static const char* GetTypeString() { return "QualitySetting"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(0);
            transfer.Transfer(name, "name");
            transfer.Transfer(pixelLightCount, "pixelLightCount");
            transfer.Transfer(shadowProjection, "shadowProjection");
            transfer.Transfer(syncToVBL, "syncToVBL");
            transfer.Align();
        }
    };

    // Quality settings as stored before the levels were a list (version 1 or 2): six named fields.
    struct QualitySettingsWithSixFields
    {
        // Versions 1 and 2 share this layout, so the test sets the number. The difference it
        // expects after reading is the shadowProjection of the levels.
        int version = 2;
        int32_t current = 0;
        QualityLevelVersion0 levels[6];
        int32_t mobileDefault = 1;

        static const char* GetTypeString() { return "QualitySettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // These are field names, not level names. The position decides the level: the field
            // "Good" at index 3 ends up as level 3, "High".
            static const char* const kFields[6] = { "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" };
            transfer.SetVersion(version);
            transfer.Transfer(current, "m_CurrentQuality");
            for (int i = 0; i < 6; ++i)
                if (i != 4)  // "Beautiful" is absent: that level keeps its built-in values
                    transfer.Transfer(levels[i], kFields[i]);
            transfer.Transfer(mobileDefault, "m_DefaultMobileQuality");
        }
    };

    // Version 3: a list of levels with names of their own, and the per-platform defaults.
    struct QualitySettingsVersion3
    {
        int32_t current = 0;
        std::vector<QualitySetting> levels;
        // Differs from the mobile default, so a current index of 2 after reading shows which of
        // the two was taken.
        int32_t standaloneDefault = 3;
        int32_t mobileDefault = 2;
        int32_t stripped = 0;

        static const char* GetTypeString() { return "QualitySettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            transfer.Transfer(current, "m_CurrentQuality");
            transfer.Transfer(levels, "m_QualitySettings");
            transfer.Align();
            transfer.Transfer(standaloneDefault, "m_DefaultStandaloneQuality");
            transfer.Transfer(mobileDefault, "m_DefaultMobileQuality");
            transfer.Transfer(stripped, "m_StrippedMaximumLODLevel");
        }
    };
}

TEST_F(QualitySettingsTest, ResetMakesTheSixBuiltInLevelsWithUltraCurrent)
{
    QualitySettings* quality = Make();
    ASSERT_EQ(quality->GetLevelCount(), 6);
    EXPECT_EQ(quality->GetCurrentIndex(), 5);
    // The floats are compared exactly below, so a row must hold the same float literal as the
    // built-in level. A value that is merely close fails.
    const struct { const char* name; int pixelLights, shadows, cascades; float distance; int blendWeights, aniso, antiAliasing, vSync; bool softParticles; float lodBias; int budget; } rows[] = {
        { "Very Low", 0, 0, 1, 15, 1, 0, 0, 0, false, 0.3f, 4 },
        { "Low", 0, 0, 1, 20, 2, 0, 0, 0, false, 0.4f, 16 },
        { "Medium", 1, 1, 1, 20, 2, 1, 0, 1, false, 0.7f, 64 },
        { "High", 2, 2, 2, 40, 2, 1, 0, 1, false, 1.0f, 256 },
        { "Very High", 3, 2, 2, 70, 4, 2, 2, 1, true, 1.5f, 1024 },
        { "Ultra", 4, 2, 4, 150, 4, 2, 2, 1, true, 2.0f, 4096 },
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        const QualitySetting& level = quality->GetLevel(i);
        EXPECT_STREQ(level.name.c_str(), rows[i].name);
        EXPECT_EQ(level.pixelLightCount, rows[i].pixelLights);
        EXPECT_EQ(level.shadows, rows[i].shadows);
        EXPECT_EQ(level.shadowCascades, rows[i].cascades);
        EXPECT_EQ(level.shadowDistance, rows[i].distance);
        EXPECT_EQ(level.blendWeights, rows[i].blendWeights);
        EXPECT_EQ(level.anisotropicTextures, rows[i].aniso);
        EXPECT_EQ(level.antiAliasing, rows[i].antiAliasing);
        EXPECT_EQ(level.vSyncCount, rows[i].vSync);
        EXPECT_EQ(level.softParticles, rows[i].softParticles);
        EXPECT_EQ(level.lodBias, rows[i].lodBias);
        EXPECT_EQ(level.particleRaycastBudget, rows[i].budget);
        // The lowest level alone has a textureQuality of 1; the other five have 0.
        EXPECT_EQ(level.textureQuality, i == 0 ? 1 : 0);
        // Kept from the defaults by every level.
        EXPECT_EQ(level.shadowProjection, 1);
        EXPECT_EQ(level.asyncUploadBufferSize, 4);
        EXPECT_EQ(level.resolutionScalingFixedDPIFactor, 1.0f);
    }
    // The split defaults, bit for bit.
    const QualitySetting defaults;
    // The four-cascade splits are 1, 3 and 7 fifteenths. Taken as positions along the shadow
    // distance they give cascades of 1, 2, 4 and 8 fifteenths, each twice as long as the one
    // before. The two-cascade split at one third gives parts in the ratio 1 to 2.
    const float expected[4] = { 1.0f / 3.0f, 1.0f / 15.0f, 0.2f, 7.0f / 15.0f };
    const uint32_t bits[4] = { 0x3EAAAAABu, 0x3D888889u, 0x3E4CCCCDu, 0x3EEEEEEFu };
    const float values[4] = { defaults.shadowCascade2Split, defaults.shadowCascade4Split.x, defaults.shadowCascade4Split.y,
                              defaults.shadowCascade4Split.z };
    for (int i = 0; i < 4; ++i)
    {
        uint32_t stored;
        // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a
        // pointer cast would.
        memcpy(&stored, &values[i], 4);
        EXPECT_EQ(stored, bits[i]) << i;
        EXPECT_EQ(values[i], expected[i]);
    }
}

TEST_F(QualitySettingsTest, ConsistencyBringsEveryValueIntoRange)
{
    // Each input stands beside the value expected after CheckConsistency.
    struct Case
    {
        int antiAliasing, expectAntiAliasing, cascades, expectCascades, blendWeights, expectBlendWeights;
        float lodBias, expectLodBias;
    };
    // Anti-aliasing goes down to the nearest of 0, 2, 4 and 8: 3 gives 2, 6 gives 4, 16 gives 8,
    // and 1 or -5 gives 0. Cascades and blend weights go down to 1, 2 or 4, with 0 raised to 1.
    // The LOD bias has a floor of 0.01, and values at or above it stay as they are.
    const Case cases[] = {
        { 3, 2, 3, 2, 3, 2, 0.0f, 0.01f },
        { 6, 4, 0, 1, 0, 1, -2.0f, 0.01f },
        { 16, 8, 9, 4, 9, 4, 0.01f, 0.01f },
        { 1, 0, 2, 2, 2, 2, 0.02f, 0.02f },
        { 8, 8, 4, 4, 4, 4, 1.5f, 1.5f },
        { -5, 0, 1, 1, 1, 1, 1.0f, 1.0f },
    };
    QualitySettings* quality = Make();
    // Without the built-in levels, the index of a level equals the index of its case.
    quality->GetLevels().clear();
    for (const Case& c : cases)
    {
        QualitySetting level;
        level.antiAliasing = c.antiAliasing;
        level.shadowCascades = c.cascades;
        level.blendWeights = c.blendWeights;
        level.lodBias = c.lodBias;
        quality->GetLevels().push_back(level);
    }
    // Taken after the last push_back, since growing the vector could move the levels. The checks
    // at the end still read through this reference, so the test depends on CheckConsistency
    // leaving the list's storage in place.
    QualitySetting& wild = quality->GetLevels()[0];
    wild.pixelLightCount = -1;
    wild.shadows = 5;
    wild.shadowResolution = -1;
    wild.shadowProjection = 2;
    wild.shadowDistance = -3;
    wild.shadowNearPlaneOffset = -1;
    // Just past the upper limit of 10, as 8 is past 7 for the maximum LOD level. Each field set
    // here is tried at one end of its range, not at both.
    wild.textureQuality = 11;
    wild.anisotropicTextures = 3;
    wild.vSyncCount = 5;
    wild.maximumLODLevel = 8;
    // Far past the six levels; CheckConsistency has to bring it back to the last one, 5.
    quality->SetCurrentIndexUnchecked(40);
    quality->CheckConsistency();

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const QualitySetting& level = quality->GetLevel(int(i));
        EXPECT_EQ(level.antiAliasing, cases[i].expectAntiAliasing);
        EXPECT_EQ(level.shadowCascades, cases[i].expectCascades);
        EXPECT_EQ(level.blendWeights, cases[i].expectBlendWeights);
        EXPECT_EQ(level.lodBias, cases[i].expectLodBias);
    }
    EXPECT_EQ(wild.pixelLightCount, 0);
    EXPECT_EQ(wild.shadows, 2);
    EXPECT_EQ(wild.shadowResolution, 0);
    EXPECT_EQ(wild.shadowProjection, 1);
    EXPECT_EQ(wild.shadowDistance, 0.0f);
    EXPECT_EQ(wild.shadowNearPlaneOffset, 0.0f);
    EXPECT_EQ(wild.textureQuality, 10);
    EXPECT_EQ(wild.anisotropicTextures, 2);
    EXPECT_EQ(wild.vSyncCount, 4);
    EXPECT_EQ(wild.maximumLODLevel, 7);
    EXPECT_EQ(quality->GetCurrentIndex(), int(std::size(cases)) - 1);
}

// An empty list must not survive a read, because the current index needs a level to point at. The
// level put in has the name and pixel light count of built-in level 3, but it stands at index 0,
// so the stored index 3 is brought down to 0.
TEST_F(QualitySettingsTest, EmptyDataEndsWithOneHighLevelAtIndexZero)
{
    QualitySettings* written = Make();
    written->GetLevels().clear();
    written->SetCurrentIndexUnchecked(3);
    QualitySettings* read = Make(false);
    ASSERT_TRUE(WriteAndReadBack(*written, *read, true));
    ASSERT_EQ(read->GetLevelCount(), 1);
    EXPECT_STREQ(read->GetLevel(0).name.c_str(), "High");
    EXPECT_EQ(read->GetLevel(0).pixelLightCount, 2);
    EXPECT_EQ(read->GetCurrentIndex(), 0);
}

TEST_F(QualitySettingsTest, LevelsReadBackWithAndWithoutTypeTrees)
{
    for (bool typeTrees : { true, false })
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        // Both objects are new in each pass, so the second pass cannot succeed on values left by
        // the first.
        QualitySettings* written = Make();
        written->SetCurrentIndexUnchecked(2);
        written->SetStrippedMaximumLODLevel(3);
        QualitySetting& level = written->GetLevels()[2];
        level.name = core::string("Custom");
        // Unlike the default splits, so a match after reading must come from the data. The other
        // values set on this level likewise differ from those of Medium.
        level.shadowCascade4Split = Vector3f(0.1f, 0.3f, 0.6f);
        level.softVegetation = true;
        level.vSyncCount = 2;
        level.resolutionScalingFixedDPIFactor = 1.5f;
        // Growing from six to seven may move the levels, so the reference taken above must not be
        // used past this line.
        written->GetLevels().resize(7);

        QualitySettings* read = Make(false);
        ASSERT_TRUE(WriteAndReadBack(*written, *read, typeTrees));
        ASSERT_EQ(read->GetLevelCount(), 7);
        EXPECT_EQ(read->GetCurrentIndex(), 2);
        EXPECT_EQ(read->GetStrippedMaximumLODLevel(), 3);
        const QualitySetting& back = read->GetLevel(2);
        EXPECT_STREQ(back.name.c_str(), "Custom");
        EXPECT_EQ(back.shadowCascade4Split.z, 0.6f);
        EXPECT_TRUE(back.softVegetation);
        EXPECT_EQ(back.vSyncCount, 2);
        EXPECT_EQ(back.resolutionScalingFixedDPIFactor, 1.5f);
        EXPECT_EQ(read->GetLevel(6).lodBias, 0.3f);  // a level added by the resize has the defaults
        EXPECT_STREQ(read->GetLevel(6).name.c_str(), "Very Low");
    }
}

TEST_F(QualitySettingsTest, SelectingALevelClampsStoresAndAppliesIt)
{
    QualitySettings* quality = Make();
    const struct { int requested, selected; } cases[] = { { 99, 5 }, { -3, 0 }, { 2, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        // Calls recorded by Make or by the pass before would otherwise stand in front of the one
        // checked at index 0.
        Double().calls.clear();
        // Expensive changes are allowed for 99 and 2 but not for -3; the preference must be
        // written either way.
        quality->SetQualityLevel(c.requested, c.requested > 0);
        EXPECT_EQ(quality->GetCurrentIndex(), c.selected);
        ASSERT_FALSE(Double().calls.empty());
        // The preference is written before any other recorded call, and it holds the clamped
        // index: a request for 99 stores 5.
        EXPECT_EQ(Double().calls[0], "pref-set VeltoGraphicsQuality " + std::to_string(c.selected));
    }
    // Medium: the texture, anisotropy and LOD settings are pushed, the maximum LOD raised to the
    // stripped level while playing.
    quality->SetStrippedMaximumLODLevel(2);
    Double().calls.clear();
    quality->SetQualityLevel(2, false);
    // The whole list is compared, so the order counts, and so does the absence of a resolution
    // request. The loop above left level 2 current, which means that selecting the same level
    // again still pushes its settings.
    const std::vector<std::string> expected = { "pref-set VeltoGraphicsQuality 2", "aniso 1", "texture-limit 0",
                                                "lod-bias 0.700000", "max-lod 2" };
    EXPECT_EQ(Double().calls, expected);
}

TEST_F(QualitySettingsTest, TheResolutionIsRequestedAgainOnlyWhenAntiAliasingOrVSyncChange)
{
    QualitySettings* quality = Make();
    const struct { int from, to; bool expensive; size_t requests; } cases[] = {
        { 2, 3, true, 0 },   // Medium to High: same anti-aliasing and vSync
        { 2, 4, true, 1 },   // to Very High: anti-aliasing 2
        { 2, 4, false, 0 },  // not without expensive changes
        { 0, 1, true, 0 },
        { 1, 2, true, 1 },   // vSync 0 to 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // Sets the starting level. Its calls are cleared next, so the count covers the second
        // selection alone.
        quality->SetQualityLevel(c.from, false);
        Double().calls.clear();
        quality->SetQualityLevel(c.to, c.expensive);
        EXPECT_EQ(Double().Count("request-resolution"), c.requests);
    }
}

TEST_F(QualitySettingsTest, AwakeTakesTheStoredPreferenceClampedToTheLevels)
{
    // With no stored preference the index set below, 1, stays. A stored 3 is taken as it is, while
    // 12 becomes 5 and -1 becomes 0.
    const struct { bool stored; int value, expected; } cases[] = { { false, 0, 1 }, { true, 3, 3 }, { true, 12, 5 }, { true, -1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Double().preferences.clear();
        if (c.stored)
            Double().preferences.emplace_back("VeltoGraphicsQuality", c.value);
        QualitySettings* quality = Make();
        // Neither the index Reset leaves, 5, nor any result expected from a stored preference, so
        // each outcome can be told apart from the starting state.
        quality->SetCurrentIndexUnchecked(1);
        Double().calls.clear();
        quality->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(quality->GetCurrentIndex(), c.expected);
        EXPECT_EQ(Double().Count("aniso"), 1u);
        // Loading applies the level once but writes nothing back, even when the preference was
        // clamped: a stored 12 selects level 5 without a new pref-set.
        EXPECT_EQ(Double().Count("pref-set"), 0u);
        EXPECT_EQ(Double().Count("request-resolution"), 0u);
    }
}

TEST_F(QualitySettingsTest, ShadowDistanceAndPixelLightsWriteTheCurrentLevel)
{
    QualitySettings* quality = Make();
    // Makes Low the current level, so the setters below must change index 1 and leave index 0 at
    // its built-in 15.
    quality->SetQualityLevel(1, false);
    quality->SetShadowDistance(-4.0f);
    EXPECT_EQ(quality->GetShadowDistance(), 0.0f);
    quality->SetShadowDistance(33.0f);
    quality->SetPixelLightCount(6);
    EXPECT_EQ(quality->GetLevel(1).shadowDistance, 33.0f);
    EXPECT_EQ(quality->GetLevel(1).pixelLightCount, 6);
    EXPECT_EQ(quality->GetLevel(0).shadowDistance, 15.0f);
    // The free function does not find the object made here, whose distance is 33, and returns 0
    // instead.
    EXPECT_EQ(GetQualityShadowDistance(), 0.0f);  // no manager in slot 11
}

TEST_F(QualitySettingsTest, DataWithSixFixedFieldsBecomesTheSixLevels)
{
    for (int version : { 1, 2 })
    {
        SCOPED_TRACE(version);
        QualitySettingsWithSixFields older;
        older.version = version;
        // Unlike the mobile default, so the index found after reading shows which of the two was
        // used.
        older.current = 4;
        older.mobileDefault = 1;
        older.levels[0].pixelLightCount = 7;
        older.levels[0].syncToVBL = true;
        older.levels[3].name = core::string("Good");
        TypeTree tree;
        QualitySettings* read = Make();
        // The object starts with fewer levels than the data describes, so the read has to bring
        // the list back to six, including level 4, for which the data has no field.
        read->GetLevels().resize(2);
        ASSERT_TRUE(ReadRawBack(MakeRawObject(older, ClassID::QualitySettings, tree), *read));
        ASSERT_EQ(read->GetLevelCount(), 6);
        // Below version 4 the current level is the mobile default, and six levels get the names.
        EXPECT_EQ(read->GetCurrentIndex(), 1);
        // The stored name "Good" is replaced by the built-in name for index 3.
        EXPECT_STREQ(read->GetLevel(3).name.c_str(), "High");
        EXPECT_STREQ(read->GetLevel(4).name.c_str(), "Very High");
        EXPECT_EQ(read->GetLevel(0).pixelLightCount, 7);
        EXPECT_EQ(read->GetLevel(0).vSyncCount, 1);
        EXPECT_EQ(read->GetLevel(1).vSyncCount, 0);
        // Levels stored before version 2 project shadows the old way; the absent level too.
        EXPECT_EQ(read->GetLevel(0).shadowProjection, version < 2 ? 0 : 1);
        EXPECT_EQ(read->GetLevel(4).shadowProjection, version < 2 ? 0 : 1);
        // The built-in count of Very High. The unwritten entry in the older struct holds 0, so the
        // 3 cannot come from there.
        EXPECT_EQ(read->GetLevel(4).pixelLightCount, 3);
    }
}

TEST_F(QualitySettingsTest, VersionThreeDataTakesTheMobileDefaultAndTheBuiltInNames)
{
    QualitySettingsVersion3 older;
    older.current = 5;
    older.mobileDefault = 2;
    older.stripped = 1;
    for (int i = 0; i < 6; ++i)
    {
        older.levels.push_back(QualitySettings::GetBuiltinLevel(i));
        // All six get the same name, so the built-in names found after reading must have replaced
        // the stored ones.
        older.levels.back().name = core::string("renamed");
    }
    TypeTree tree;
    QualitySettings* read = Make();
    ASSERT_TRUE(ReadRawBack(MakeRawObject(older, ClassID::QualitySettings, tree), *read));
    EXPECT_EQ(read->GetCurrentIndex(), 2);
    EXPECT_STREQ(read->GetLevel(0).name.c_str(), "Very Low");
    EXPECT_STREQ(read->GetLevel(5).name.c_str(), "Ultra");
    EXPECT_EQ(read->GetStrippedMaximumLODLevel(), 1);

    // With other than six levels the stored names stay.
    older.levels.resize(2);
    TypeTree smaller;
    QualitySettings* two = Make();
    ASSERT_TRUE(ReadRawBack(MakeRawObject(older, ClassID::QualitySettings, smaller), *two));
    ASSERT_EQ(two->GetLevelCount(), 2);
    EXPECT_STREQ(two->GetLevel(0).name.c_str(), "renamed");
    EXPECT_EQ(two->GetCurrentIndex(), 1);  // the mobile default 2, limited to the two levels
}
