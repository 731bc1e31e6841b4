/*
 * Drives a TagManager through its default tables, duplicate registrations, stored data and sorting
 * layers, then checks how a NamedObject replaces its name. The fixture makes a fresh manager for
 * each test, so registrations from one test do not reach the next. Tags and layers are looked up
 * both from number to name and from name to number, because the two directions can disagree after
 * a duplicate registration.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

namespace
{
    class TagManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            tags = CreateObjectOfType<TagManager>();
        }
        void TearDown() override { DeleteEngineObject(tags); }
        TagManager* tags = nullptr;
    };

    SortingLayerEntry Layer(const char* name, uint32_t id)
    {
        SortingLayerEntry entry;
        entry.name = name;
        entry.uniqueID = id;
        return entry;
    }
}

TEST_F(TagManagerTest, DefaultsResolveBothWays)
{
    struct TagRow
    {
        int value;
        const char* name;
    };
    const TagRow tagRows[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"},
                              {5, "MainCamera"}, {6, "Player"}, {7, "GameController"}};
    for (const TagRow& row : tagRows)
    {
        EXPECT_EQ(tags->StringToTag(row.name), row.value) << row.name;
        EXPECT_EQ(tags->TagToString(row.value), row.name);
    }
    // Number 4 is a gap in the default tags: a missing number gives an empty name, and a missing
    // name gives -1.
    EXPECT_EQ(tags->TagToString(4), "");
    EXPECT_EQ(tags->StringToTag("Enemy"), -1);

    struct LayerRow
    {
        int index;
        const char* name;
    };
    const LayerRow layerRows[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};
    for (const LayerRow& row : layerRows)
    {
        EXPECT_EQ(tags->LayerFromName(row.name), row.index) << row.name;
        EXPECT_EQ(tags->LayerToName(row.index), row.name);
    }
    for (int unnamed : {3, 6, 7, 8, 31})
        EXPECT_EQ(tags->LayerToName(unnamed), "") << unnamed;
    EXPECT_EQ(tags->LayerFromName("Ground"), -1);
    {
        // Index 32 is one past the last layer, 31; the lookup logs this and still returns an empty
        // name.
        LogCapture log;
        EXPECT_EQ(tags->LayerToName(32), "");
        EXPECT_TRUE(log.Contains("Layer index out of bounds"));
    }

    EXPECT_EQ(tags->GetSortingLayers().size(), 1u);
    EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(tags->GetSortingLayerIDFromValue(0), 0u);
    // No layer stands at value 1 yet, so the answer falls back to 0, the id of the default layer.
    EXPECT_EQ(tags->GetSortingLayerIDFromValue(1), 0u);
    EXPECT_TRUE(tags->AnswersBaseQuery());
    EXPECT_STREQ(tags->GetName(), "TagManager");
    EXPECT_EQ(tags->GetMapLabel(), kMemResource);
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstEntry)
{
    LogCapture log;
    // The name is taken but number 9 is free: "Player" keeps resolving to 6, while 9 now also
    // gives "Player".
    tags->RegisterTag(9, "Player");
    // Here the number is taken, so 6 keeps "Player". The two layer calls below repeat both cases
    // for indices 4 and 9.
    tags->RegisterTag(6, "Hero");
    tags->RegisterLayer(4, "Lava");
    tags->RegisterLayer(9, "Water");
    EXPECT_TRUE(log.Contains("Default GameObject Tag: Player already registered"));
    EXPECT_TRUE(log.Contains("Default GameObject Tag for name: Hero already registered"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask for name: Lava already registered"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: Water already registered"));
    // Parentheses, not braces, make this a vector of four equal modes, one for each rejected
    // registration.
    EXPECT_EQ(log.Modes(), (std::vector<int>(4, kLogModeLog)));  // plain log messages
    EXPECT_EQ(tags->StringToTag("Player"), 6);
    EXPECT_EQ(tags->TagToString(6), "Player");
    EXPECT_EQ(tags->TagToString(9), "Player");
    EXPECT_EQ(tags->LayerToName(4), "Water");
    EXPECT_EQ(tags->LayerFromName("Water"), 4);
    EXPECT_EQ(tags->LayerToName(9), "Water");
}

TEST_F(TagManagerTest, StoredTagsAndLayersRegisterAfterTheDefaults)
{
    TagManagerStoredData data;
    // Stored tags are numbered from 20000 by position, so "Enemy" becomes 20000 and "Coin" 20001.
    data.tags = std::vector<core::string>{"Enemy", "Coin"};
    std::vector<core::string> layers(32);
    // Index 3 has no default name, yet a stored name for it is ignored; index 9 is accepted.
    layers[3] = "Hidden";
    layers[9] = "Ground";
    data.layers = layers;
    data.sortingLayers = {Layer("Default", 0)};
    tags->ApplyStoredData(data);

    EXPECT_EQ(tags->StringToTag("Coin"), 20001);
    EXPECT_EQ(tags->TagToString(20000), "Enemy");
    EXPECT_EQ(tags->StringToTag("Player"), 6);
    EXPECT_EQ(tags->LayerToName(3), "");
    EXPECT_EQ(tags->LayerFromName("Hidden"), -1);
    EXPECT_EQ(tags->LayerFromName("Ground"), 9);
    EXPECT_EQ(tags->LayerToName(4), "Water");
    EXPECT_EQ(tags->GetStoredTags(true), (std::vector<core::string>{"Enemy", "Coin"}));

    // Version 1 data names its user layers by field; the built-in ones stay.
    TagManagerStoredData v1;
    v1.isVersion1 = true;
    v1.version1Layers[4] = "Lava";
    v1.version1Layers[12] = "Enemies";
    tags->ApplyStoredData(v1);
    EXPECT_EQ(tags->LayerToName(4), "Water");
    EXPECT_EQ(tags->LayerFromName("Enemies"), 12);
    // Applying new data drops the tags of the earlier data, which also leaves 20000 and 20001 free
    // for the registrations below.
    EXPECT_EQ(tags->StringToTag("Coin"), -1);

    // Written tags leave out empty names in persistent-file mode only.
    tags->RegisterTag(20000, "");
    tags->RegisterTag(20001, "Gem");
    EXPECT_EQ(tags->GetStoredTags(true), (std::vector<core::string>{"Gem"}));
    EXPECT_EQ(tags->GetStoredTags(false), (std::vector<core::string>{"", "Gem"}));
}

TEST_F(TagManagerTest, SortingLayersCountFromTheDefaultLayer)
{
    TagManagerStoredData data;
    // A layer's value is its position minus that of "Default". With "Default" at position 1, id 7
    // gives 0 - 1 = -1 and id 9 gives 2 - 1 = 1.
    data.sortingLayers = {Layer("Background", 7), Layer("Default", 0), Layer("Front", 9)};
    tags->ApplyStoredData(data);
    EXPECT_EQ(tags->GetDefaultSortingLayerPosition(), 1);
    EXPECT_EQ(tags->GetSortingLayerValueFromID(7), -1);
    EXPECT_EQ(tags->GetSortingLayerValueFromID(9), 1);
    EXPECT_EQ(tags->GetSortingLayerValueFromID(0), 0);
    // An unknown id gives value 0, the same as the default layer, so IsValidSortingLayerID is
    // needed to tell them apart.
    EXPECT_EQ(tags->GetSortingLayerValueFromID(8), 0);
    EXPECT_EQ(tags->GetSortingLayerIDFromValue(1), 9u);
    EXPECT_EQ(tags->GetSortingLayerIDFromValue(-1), 7u);
    EXPECT_EQ(tags->GetSortingLayerIDFromValue(2), 0u);
    EXPECT_TRUE(tags->IsValidSortingLayerID(0));
    EXPECT_TRUE(tags->IsValidSortingLayerID(9));
    EXPECT_FALSE(tags->IsValidSortingLayerID(8));

    // Without a "Default" entry the manager puts one in front: two stored layers become three, and
    // "Background" moves to position 1.
    data.sortingLayers = {Layer("Background", 7), Layer("Front", 9)};
    tags->ApplyStoredData(data);
    ASSERT_EQ(tags->GetSortingLayers().size(), 3u);
    EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(tags->GetDefaultSortingLayerPosition(), 0);
    EXPECT_EQ(tags->GetSortingLayerIDFromValue(1), 7u);
}

namespace
{
    class NamedObjectDouble : public NamedObject
    {
    public:
        NamedObjectDouble() : NamedObject(kMemBaseObject, kCreateObjectDefault) {}
    };
}

TEST(NamedObject, SetNameKeepsTheStoredNameWhenTheTextIsEqual)
{
    NamedObjectDouble named;
    EXPECT_STREQ(named.GetName(), "");
    named.SetName("Rock");
    const char* stored = named.GetName();
    // The temporary string holds equal text at another address. The next line compares pointers,
    // so it fails if SetName copies the text again.
    named.SetName(core::string("Rock").c_str());
    EXPECT_EQ(named.GetName(), stored);
    named.SetName("Stone");
    EXPECT_STREQ(named.GetName(), "Stone");
}
