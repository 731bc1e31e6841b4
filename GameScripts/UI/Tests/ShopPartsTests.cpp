// The shop's upgrade entries (their texts from the modifiers, the locked state, expanding) and the
// display models (the blink preview, the information panel's slides, the parts), with the test's
// engine delta.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/UI/Tests/ShopTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // Fixture for the upgrade entries and display models. Tests on the texts alone need just the
    // data store; the others call Open first and then work on the entries and models it leaves in
    // place.
    class ShopPartsTest : public ShopTest
    {
    protected:
        // The shop open at the first character, owned and current or not.
        void Open(bool owned)
        {
            AddStore(0);
            AddRegistry();
            BuildShop();
            // Ownership is recorded before the shop opens, because the entries come up in the
            // state of that moment: Open(false) gives locked entries without another Setup.
            if (owned)
                Own(0, true);
            OpenShop();
            Step();
        }
        // Overwrites all eight stats in the definition's own block, so whatever reads that
        // definition later sees the new values. Texts already on an entry stay old until its Setup
        // runs again. A braced list shorter than eight is filled with zeros.
        static void SetModifiers(UpgradeDefinition* definition, const int32_t (&values)[8])
        {
            StatBlock* block = definition->statBlock;
            // Ties list positions to members: values[0] goes to stat1 and values[4] to stat5, the
            // one the texts leave out.
            int32_t* stats[8] = {&block->stat1, &block->stat2, &block->stat3, &block->stat4, &block->stat5, &block->stat6, &block->stat7, &block->stat8};
            for (int i = 0; i < 8; ++i)
                *stats[i] = values[i];
        }
        static float Height(ShopUpgradeEntry* entry) { return ve::RectTransform_get_sizeDelta(entry->rect).y; }
        // Looks at the first graphic alone, so the array must hold at least one; the others in it
        // go unchecked.
        static float Alpha(managed::Array* graphics) { return ve::UI::Graphic_get_color(graphics->Elements<ve::UI::Graphic*>()[0]).a; }
        static ModelPart* Part(ShopCharacterModel* model, int index) { return model->parts->Elements<ModelPart*>()[index]; }
        // Local position, like the markers it is compared with; the comparison holds only while
        // panel and markers share a parent.
        ve::Vector3 PanelAt(ShopCharacterModel* model) { return ve::Transform_get_localPosition(model->infoPanel); }
    };
}

TEST_F(ShopPartsTest, TheTextsListTheShownModifiersByTheirSign)
{
    AddStore(0);
    UpgradeDefinition* definition = DataStore_FindUpgradeDefinition(Text(GameNames::kUpgradeKeys[0]));
    // Both texts follow the stat order. In the first row stat1 = 5 and stat8 = 1 give "+5 charge,
    // +1 luck", while stat3 = -2 goes to the drawbacks with its minus sign kept.
    const struct
    {
        int32_t modifiers[8];
        const char* benefits;
        const char* drawbacks;
    } cases[] = {
        // The fifth (9) is never shown, 0 in neither text.
        {{5, 0, -2, 0, 9, 0, 0, 1}, "+5 charge, +1 luck", "-2 cruise speed"},
        {{0, 0, 0, 0, 9, 0, 0, 0}, "", ""},
        {{0, -1, 0, 3, 0, -4, 2, 0}, "+3 top speed, +2 armour", "-1 minimum speed, -4 health"},
    };
    for (const auto& c : cases)
    {
        SetModifiers(definition, c.modifiers);
        EXPECT_EQ(c.benefits, Std(ShopUpgradeEntry_BenefitsText(definition))) << c.benefits;
        EXPECT_EQ(c.drawbacks, Std(ShopUpgradeEntry_DrawbacksText(definition))) << c.drawbacks;
    }
    // Without a definition both texts are empty.
    EXPECT_EQ("", Std(ShopUpgradeEntry_BenefitsText(nullptr)));
    EXPECT_EQ("", Std(ShopUpgradeEntry_DrawbacksText(nullptr)));
}

TEST_F(ShopPartsTest, AnEntryWithoutImprovementsShowsTheDescription)
{
    Open(true);
    ShopUpgradeEntry* entry = Entries()[0];
    // The only positive value is stat5 = 4, which is not shown, so the improvement list is empty
    // and the benefits line is the description alone, with no trailing comma.
    SetModifiers(entry->definition, {0, -1, 0, 0, 4, 0, 0, 0});
    // Setup writes the texts, so it has to follow the change of modifiers. The two flags are
    // upgrade owned, then character owned.
    ShopUpgradeEntry_Setup(entry, entry->definition->key, entry->definition, false, true, shop);
    EXPECT_EQ(Std(entry->definition->upgradeC), TextOf(entry->benefitsText));
    EXPECT_EQ("-1 minimum speed", TextOf(entry->drawbacksText));
    // Owned character, upgrade not owned: buy button and price, and the title naming it.
    EXPECT_TRUE(Active(entry->buyButton));
    EXPECT_TRUE(Active(entry->priceText));
    EXPECT_TRUE(Active(entry->statusText));
    EXPECT_EQ(Std(entry->definition->upgradeA), TextOf(entry->statusText));
    // Expanded, it still shows its title: the character is owned, nothing asks to buy it first.
    ShopUpgradeEntry_ToggleExpand(entry);
    EXPECT_EQ(Std(entry->definition->upgradeA), TextOf(entry->statusText));
    ShopUpgradeEntry_ToggleExpand(entry);
    EXPECT_EQ(Std(entry->definition->upgradeA), TextOf(entry->statusText));
    // The same entry set up again as bought: the button and price shown a moment ago must be
    // hidden, while the title stays.
    ShopUpgradeEntry_Setup(entry, entry->definition->key, entry->definition, true, true, shop);
    EXPECT_FALSE(Active(entry->buyButton));
    EXPECT_FALSE(Active(entry->priceText));
    EXPECT_TRUE(Active(entry->statusText));
    EXPECT_EQ(Std(entry->definition->upgradeA), TextOf(entry->statusText));
}

// Each shipped upgrade's entry names its own upgrade and what it gives: no two titles and no two
// improvement lines alike, each line the upgrade's description before its stat changes.
TEST_F(ShopPartsTest, EveryShippedUpgradesEntryNamesItsOwnUpgradeAndEffect)
{
    Open(true);
    // One entry serves for every key, so a text that Setup failed to replace would show up as a
    // duplicate of the previous upgrade's.
    ShopUpgradeEntry* entry = Entries()[0];
    std::vector<std::string> titles, benefits;
    for (const char* key : GameNames::kUpgradeKeys)
    {
        UpgradeDefinition* definition = DataStore_FindUpgradeDefinition(Text(key));
        // Stops here on a missing definition, since the lines below dereference it.
        ASSERT_NE(nullptr, definition) << key;
        ShopUpgradeEntry_Setup(entry, definition->key, definition, false, true, shop);
        const std::string title = TextOf(entry->statusText), benefit = TextOf(entry->benefitsText);
        EXPECT_TRUE(Active(entry->statusText)) << key;
        EXPECT_FALSE(title.empty()) << key;
        // The expected line is built from the shipped modifiers rather than fixed text, so changed
        // stats don't break the test; the comma is expected only when there are stats to list.
        const std::string stats = Std(ShopUpgradeEntry_BenefitsText(definition));
        EXPECT_FALSE(Std(definition->upgradeC).empty()) << key;
        EXPECT_EQ(stats.empty() ? Std(definition->upgradeC) : Std(definition->upgradeC) + ", " + stats, benefit) << key;
        // Compared before its own title is added, so an upgrade isn't matched against itself and
        // each pair is checked once.
        for (const std::string& other : titles)
            EXPECT_NE(other, title) << key;
        for (const std::string& other : benefits)
            EXPECT_NE(other, benefit) << key;
        titles.push_back(title);
        benefits.push_back(benefit);
    }
}

TEST_F(ShopPartsTest, ForACharacterNotOwnedTheEntryShowsTheLockedTextExpandedOrNot)
{
    Open(false);
    ShopUpgradeEntry* entry = Entries()[0];
    const std::string locked = Std(entry->definition->upgradeB);
    // The checks come before the tap: rounds 0 and 2 see the entry collapsed, round 1 sees it
    // expanded.
    for (int taps = 0; taps < 3; ++taps)
    {
        EXPECT_FALSE(Active(entry->buyButton)) << taps;
        EXPECT_TRUE(Active(entry->statusText)) << taps;
        EXPECT_EQ(locked, TextOf(entry->statusText)) << taps;
        ShopUpgradeEntry_ToggleExpand(entry);
    }
}

TEST_F(ShopPartsTest, ExpandingSizesTheEntryByItsDrawbacksPreviewsThePartAndResizesTheList)
{
    Open(true);
    std::vector<ShopUpgradeEntry*> entries = Entries();
    ShopUpgradeEntry* plain = entries[0];
    ShopUpgradeEntry* withDrawbacks = entries[1];
    // A single negative shown stat (stat2 = -1) is enough to make this entry take the taller
    // expanded height.
    SetModifiers(withDrawbacks->definition, {1, -1, 0, 0, 0, 0, 0, 0});
    ShopUpgradeEntry_Setup(withDrawbacks, withDrawbacks->definition->key, withDrawbacks->definition, false, true, shop);
    // Reads the height anew at each call. No frame is stepped between a tap and its checks, so the
    // toggle itself has to resize both entry and list.
    auto listHeight = [&] { return ve::RectTransform_get_sizeDelta(static_cast<ve::RectTransform*>(shop->upgradeListContent)).y; };

    ShopUpgradeEntry_ToggleExpand(plain);
    EXPECT_EQ(160.0f, Height(plain));
    EXPECT_TRUE(Active(plain->benefitsText));
    EXPECT_TRUE(Active(plain->drawbacksText));
    // Three entries, one expanded without drawbacks: 160 + 100 + 100.
    EXPECT_EQ(360.0f, listHeight());
    ShopCharacterModel* model = ModelOf(0);
    ASSERT_NE(nullptr, model->previewedPart);
    EXPECT_EQ(Std(plain->definition->upgradeD), Std(model->previewedPart->name));

    ShopUpgradeEntry_ToggleExpand(withDrawbacks);
    EXPECT_EQ(200.0f, Height(withDrawbacks));
    // Expanding the second leaves the first open: 160 + 200 + 100. The preview moves to the part
    // of the entry expanded last.
    EXPECT_EQ(460.0f, listHeight());
    EXPECT_EQ(Std(withDrawbacks->definition->upgradeD), Std(model->previewedPart->name));

    // Collapsing goes back to the collapsed height and hides both texts.
    ShopUpgradeEntry_ToggleExpand(plain);
    EXPECT_EQ(100.0f, Height(plain));
    EXPECT_FALSE(Active(plain->benefitsText));
    EXPECT_FALSE(Active(plain->drawbacksText));
    // Only the first was collapsed: 100 + 200 + 100.
    EXPECT_EQ(400.0f, listHeight());
    // The preview's blinks run on for seconds; their stopped routine goes when the collector frees
    // its iterator, which a conservative scan may keep past the test.
    ve::MonoBehaviour_StopAllCoroutines(model);
    expectAllCoroutinesFreed = false;
}

TEST_F(ShopPartsTest, ThreeBlinksOfEightTenthsLastFourPointEightSecondsAndEndTransparent)
{
    Open(true);
    ShopCharacterModel* model = ModelOf(0);
    ModelPart* part = Part(model, 0);
    // The preview takes its first step when it is started, with the delta of the frame before.
    // This frame fixes that at 0.1, so 0.1 + 0.7 below completes the 0.8 fade in.
    Step(0.1f);
    ShopCharacterModel_PreviewUpgrade(model, part->name);
    ASSERT_NE(nullptr, model->previewRoutine);
    StepFor(0.7f);
    EXPECT_NEAR(1.0f, Alpha(part->blinkGraphics), 1e-5f);  // the first fade in done
    // Now at 4.5 of 3 x (0.8 + 0.8) = 4.8 seconds: the third blink is fading out but still
    // visible. The 0.4 after that passes the end, where the routine field is cleared.
    StepFor(3.7f);
    EXPECT_NE(nullptr, model->previewRoutine);
    EXPECT_GT(Alpha(part->blinkGraphics), 0.0f);
    StepFor(0.4f);
    EXPECT_EQ(nullptr, model->previewRoutine);
    EXPECT_EQ(0.0f, Alpha(part->blinkGraphics));
}

TEST_F(ShopPartsTest, PreviewingAnotherPartStopsAndClearsTheFirst)
{
    Open(true);
    ShopCharacterModel* model = ModelOf(0);
    ModelPart* first = Part(model, 0);
    ModelPart* second = Part(model, 1);
    Step(0.1f);
    ShopCharacterModel_PreviewUpgrade(model, first->name);
    StepFor(0.3f);
    // The first part must be visibly blinking here, or the zero alpha checked next would prove
    // nothing.
    ASSERT_GT(Alpha(first->blinkGraphics), 0.0f);

    ShopCharacterModel_PreviewUpgrade(model, second->name);
    // Cleared within the call, before any frame. The check after another 0.3 seconds shows that
    // the first part's routine no longer writes to it.
    EXPECT_EQ(0.0f, Alpha(first->blinkGraphics));
    EXPECT_EQ(second, model->previewedPart);
    StepFor(0.3f);
    EXPECT_EQ(0.0f, Alpha(first->blinkGraphics));
    EXPECT_GT(Alpha(second->blinkGraphics), 0.0f);

    // An unknown name leaves the running preview and every part's graphics as they are.
    const float blinking = Alpha(second->blinkGraphics);
    const float owned = Alpha(second->ownedGraphics);
    ShopCharacterModel_PreviewUpgrade(model, Text("NoSuchPart"));
    ShopCharacterModel_ShowUpgradePart(model, Text("NoSuchPart"), true);
    EXPECT_EQ(second, model->previewedPart);
    EXPECT_EQ(blinking, Alpha(second->blinkGraphics));
    EXPECT_EQ(owned, Alpha(second->ownedGraphics));
    EXPECT_EQ(0.0f, Alpha(first->ownedGraphics));
    // One more frame must change the alpha: the preview is still running, not merely left at its
    // last value.
    Step(0.1f);
    EXPECT_NE(blinking, Alpha(second->blinkGraphics));
    // Longer than the 4.8 seconds of a preview, so the routine ends by itself and none is left
    // running at the end of the test.
    StepFor(5.0f);
    EXPECT_EQ(nullptr, model->previewRoutine);
}

TEST_F(ShopPartsTest, TheInformationPanelSlidesBetweenItsMarkers)
{
    Open(true);
    ShopCharacterModel* model = ModelOf(0);
    const ve::Vector3 hidden = ve::Transform_get_localPosition(model->infoHiddenMarker);
    const ve::Vector3 shown = ve::Transform_get_localPosition(model->infoShownMarker);
    // The frame counts below rest on this duration: four frames of 0.125 make one slide.
    ASSERT_EQ(0.5f, model->infoDuration);
    // Sets the delta that the slide's first step takes. With it, the two frames after the start
    // reach 0.375 of 0.5 seconds, strictly between the markers, and two more complete the slide.
    Step(0.125f);

    ShopCharacterModel_PlayInfoIn(model);
    EXPECT_TRUE(Active(model->infoPanel));
    StepFor(0.25f, 0.125f);
    EXPECT_GT(PanelAt(model).y, hidden.y);
    EXPECT_LT(PanelAt(model).y, shown.y);
    StepFor(0.25f, 0.125f);
    EXPECT_EQ(shown.y, PanelAt(model).y);

    // Out: still active on the way, inactive at the hidden marker. Sliding in meanwhile does nothing.
    ShopCharacterModel_PlayInfoOut(model);
    StepFor(0.25f, 0.125f);
    ShopCharacterModel_PlayInfoIn(model);
    EXPECT_TRUE(Active(model->infoPanel));
    StepFor(0.25f, 0.125f);
    EXPECT_FALSE(Active(model->infoPanel));
    EXPECT_EQ(hidden.y, PanelAt(model).y);
    // Waits a full slide longer, so a slide in that had been queued during the slide out, instead
    // of dropped, would show here.
    StepFor(0.5f, 0.125f);
    EXPECT_FALSE(Active(model->infoPanel));
    EXPECT_EQ(hidden.y, PanelAt(model).y);
}

TEST_F(ShopPartsTest, TheShopsInformationButtonsSlideTheSelectedModelsPanel)
{
    Open(true);
    ShopCharacterModel* model = ModelOf(0);
    ShopScreen_ShowInfo(shop);
    EXPECT_TRUE(Active(shop->infoPanel));
    EXPECT_FALSE(Active(shop->detailsPanel));
    // The shop's own panels switch at once, but the model's panel slides for 0.5 seconds; 0.6
    // outlasts it.
    StepFor(0.6f);
    EXPECT_TRUE(Active(model->infoPanel));
    ShopScreen_HideInfo(shop);
    EXPECT_FALSE(Active(shop->infoPanel));
    EXPECT_TRUE(Active(shop->detailsPanel));
    // The model's panel turns inactive only at the end of its slide out, so the check has to wait
    // for it.
    StepFor(0.6f);
    EXPECT_FALSE(Active(model->infoPanel));
}
