// The real player on a game bundle whose launch scene carries the shop's driver
// (PlayerTests.ShopProbe on "Driver"), on a fresh home, headless and in a window under xvfb-run. The
// driver plays by the mouse alone: it skips the tutorial the first start opens by a click on its skip
// button; in the lobby (a development bundle's, which carries the developer's coin button) it clicks
// that button, which adds 5000 coins to the starter's 700, and the shop button; a 300 pixel drag to the
// left across the drag area steps to the second character and a click on the buy panel buys it; the
// shop's back button and the lobby's "Run setup" button open the inventory, where a click on the first
// slot buys a pack of the first item and equips it. The frame saved in the shop shows the owned panel's
// green at its place and the character's name drawn in the game's font and its upgrades' generated
// pictures, and the preferences file's progress holds the character and the equipped key.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"

namespace
{
    // The frame saved in the shop, after the purchase and before the driver opens the inventory.
    constexpr int kShopSavedFrame = 590;

    // The player preferences file under the home ("" when there is none), from its progress entry
    // on.
    std::string ShopStoredProgress(const std::filesystem::path& home)
    {
        const std::string text = StoredPreferences(home);
        const size_t at = text.find(GameNames::kProgressKey);
        return at != std::string::npos ? text.substr(at) : "";
    }
}

TEST(ShopProcessTest, TheDriverBuysTheNextCharacterAndEquipsTheFirstItem)
{
    const std::string second = GameNames::kCharacterKeys[1];
    // The shipped price of the second character, and the balance the driver shops with: what the
    // starter character's grant leaves and the developer's coins.
    const int secondPrice = 1500;
    const int balance = 700 + 5000;
    for (bool inWindow : {false, true})
    {
        SCOPED_TRACE(inWindow ? "window" : "headless");
        const std::filesystem::path folder =
            std::filesystem::path(::testing::TempDir()) / ("velto-shop-" + std::string(inWindow ? "window-" : "") + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "home");
        const std::string file = (folder / "shop.png").string();
        const PlayerRun run = RunShellCommand(PlayerShellPrefix((folder / "home").string(), inWindow) + " --bundle '" + VELTO_GAME_SHOP_BUNDLE +
                                              "' --frames 3000 --save-frame " + std::to_string(kShopSavedFrame) + " '" + file + "'");
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "ShopProbe: skipping the tutorial")) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "Shop: selected 1")) << run.output;
        const std::string bought = "Shop: owned and current " + second + ", coins " + std::to_string(balance - secondPrice) + " at frame ";
        EXPECT_EQ(1u, Occurrences(run.output, bought)) << run.output;
        const size_t at = run.output.find(bought);
        if (at != std::string::npos)
            EXPECT_LT(std::stoi(run.output.substr(at + bought.size())), kShopSavedFrame) << "the purchase came after the saved frame";
        EXPECT_EQ(1u, Occurrences(run.output, std::string("Inventory: equipped ") + GameNames::kItemKeys[0] + "\n")) << run.output;
        EXPECT_EQ(0u, Occurrences(run.output, "ShopProbe: gave up")) << run.output;

        // The owned panel's green where the panel stands (pixels from the bottom left), beside its
        // words.
        SavedFrame frame;
        frame.read = ReadSavedPNG(file, frame.width, frame.height, frame.pixels);
        ASSERT_TRUE(frame.read) << run.output;
        using namespace contentbuilder;
        const int column = int(kShopOwnedX + kShopPanelWidth * 0.08f), row = int(kShopOwnedY + kShopPanelHeight / 2);
        ASSERT_LT(column, frame.width);
        ASSERT_LT(row, frame.height);
        EXPECT_LE(SavedFrameDeviation(frame, column, row, 0, 255, 0), 2);
        // The character's name (white, the toolkit's default colour) over the menu camera's clear
        // colour at the top left: its text's rect (kShopNameText*, placed in the 750 x 1334 screen the
        // canvas scales from) holds light glyph pixels (every channel 140 or more, well above the
        // clear colour's); without a font it held none.
        const float scale = std::sqrt(float(frame.width) / 750.0f * float(frame.height) / 1334.0f);
        EXPECT_GE(SavedFrameBrightTexels(frame, int(kShopNameTextX * scale), int(kShopNameTextY * scale), int((kShopNameTextX + kShopNameTextWidth) * scale),
                                         int((kShopNameTextY + kShopNameTextHeight) * scale), 140),
                  20u);
        // The owned panel's state ("Current"), in dark words centred in the panel, large enough to
        // read: glyph texels in the panel's middle (a small text at the panel's corner left only
        // green there).
        size_t stateTexels = 0;
        for (int y = int((kShopOwnedY + kShopPanelHeight * 0.35f) * scale); y < int((kShopOwnedY + kShopPanelHeight * 0.65f) * scale); ++y)
            for (int x = int((kShopOwnedX + kShopPanelWidth * 0.3f) * scale); x < int((kShopOwnedX + kShopPanelWidth * 0.7f) * scale); ++x)
                stateTexels += frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)].g < 120 ? 1 : 0;
        EXPECT_GE(stateTexels, size_t(40 * scale * scale));

        // The bought character's upgrade list: each entry's icon is its upgrade's generated picture,
        // a gun on a square whose colour nothing else in the shop has (a plain white square before).
        size_t backdrop = 0;
        for (const ColorRGBA32& p : frame.pixels)
            backdrop += NearColour(p, kGameUpgradePictureBackdrop[0], kGameUpgradePictureBackdrop[1], kGameUpgradePictureBackdrop[2]) ? 1 : 0;
        EXPECT_GE(backdrop, size_t(400 * scale * scale)) << run.output;

        const std::string progress = ShopStoredProgress(folder / "home");
        ASSERT_FALSE(progress.empty()) << "no progress in the preferences file";
        // The lobby's shop grants the starter character to the new save; the bought one follows it
        // and is the current one.
        EXPECT_NE(std::string::npos, progress.find(std::string("\"characters\":[{\"key\":\"") + GameNames::kCharacterKeys[0] + "\"")) << progress;
        EXPECT_NE(std::string::npos, progress.find("{\"key\":\"" + second + "\"")) << progress;
        EXPECT_NE(std::string::npos, progress.find("\"currentCharacter\":1")) << progress;
        EXPECT_NE(std::string::npos, progress.find(std::string("\"equippedItems\":[\"") + GameNames::kItemKeys[0] + "\"]")) << progress;
        std::filesystem::remove_all(folder);
    }
}
