#pragma once
// The game's characters as skinned figures. Every figure hangs on one rig, "RunnerRig": a generic
// avatar of seven bones below the Animator that drives it ("Hips", "Hips/Spine", "Hips/Spine/Head",
// "Hips/Spine/ArmL", "Hips/Spine/ArmR", "Hips/LegL", "Hips/LegR"), kept in the Animator's skeleton
// (no bone Transforms). "RunnerController" plays one clip per state: "Idle" (the default, a slow
// sway), "Run" (a running loop), "FlipLeft", "FlipRight" (a roll to that side), "Jump" (a tucked
// leap), "React" (a recoil) and "Celebrate" (arms up, two hops); each state but "Idle" is reached by
// the trigger of its name from any state, and the moves go back to "Run" at their clip's end. The
// player's Animator sits on the player's "Body" in the scene, so the character model the player
// spawns below it is driven by it; a shop display model carries an Animator of its own and idles.
// The three characters differ in build and colours: the slim red "Runner", the lean blue "Scout"
// with a visor and a fin, the broad green "Heavy" with shoulder pads and a helmet.
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

class GameObject;
class Material;
class Object;

namespace contentbuilder
{
    // The first character's suit colour and the height of its torso's centre above its feet.
    inline constexpr TexelColour kRunnerSuitColour = {220, 60, 50, 255};
    inline constexpr float kRunnerTorsoCentreY = 1.36f;
    inline constexpr const char* kRunnerRigName = "RunnerRig";
    inline constexpr const char* kRunnerControllerName = "RunnerController";
    inline constexpr const char* kRunnerStateNames[] = {"Idle", "Run", "FlipLeft", "FlipRight", "Jump", "React", "Celebrate"};
    inline constexpr float kRunnerStateLengths[] = {1.6f, 0.6f, 0.7f, 0.7f, 0.7f, 0.4f, 1.2f};
    // The figures' bounds (in the hips' space) hold every pose of the clips, a jump's top included.
    inline constexpr float kRunnerBoundsCentreY = 0.4f;
    inline constexpr float kRunnerBoundsExtent[3] = {1.4f, 2.2f, 1.4f};

    // The rig, the clips, the controller, and per character its figure mesh ("<key>Figure") and its
    // material ("<key>Figure", the lit shader over a 4 x 1 palette: suit, skin, dark, accent).
    [[nodiscard]] bool MakeGameLookAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    // The shared assets the look adds, for the later scenes' preload lists.
    const std::vector<Object*>& GameLookPreloadObjects();

    // A character's model (the prefab's first object is its root, named after the key, tagged
    // "Player" unless it is the display model): "Body", the hit box, and "Figure", the skinned
    // figure. The display model's root carries its own Animator.
    GameSceneDescription DescribeGameCharacter(const GameAssetSet& assets, int character, bool display);
    // The same figure under another name: the character's look, tagged "Player" with its hit box when
    // it is a player's model, else with an Animator of its own.
    // A material, when given, replaces the character's own.
    GameSceneDescription DescribeGameFigure(const GameAssetSet& assets, const std::string& name, int character, bool display, bool hitBox = true,
                                            Material* material = nullptr);
    // A stage figure of the lobby: the character's display figure ("StageFigure<key>") under the
    // parent (a root without one) at the place, turned by the yaw (degrees), idling on its own
    // Animator, shown or hidden; its index in the scene.
    inline constexpr const char* kStageFigurePrefix = "StageFigure";
    int AddGameStageFigure(GameSceneDescription& scene, const GameAssetSet& assets, int character, const Vector3f& position, float yawDegrees,
                           int parent = -1, bool active = true);

    // The launch scene's "LaunchCanvas" (an overlay in the picture's pixels): the game's name
    // ("GameTitleText", in the game's font, kGameTitleColour, centred at kGameTitleY from the top) and
    // the loading indicator below it: a radial "LoadingFill" its FillSpinner fills and empties, and a
    // LoadingAnimator flashing two marks, swaying and spinning two blocks and cycling "LoadingText".
    inline constexpr const char* kGameTitleName = "Velto Runner";
    inline constexpr int kGameTitleColour[3] = {250, 196, 40};
    inline constexpr float kGameTitleY = 330.0f;
    inline constexpr float kGameTitleWidth = 700.0f, kGameTitleHeight = 140.0f;
    void AddGameLaunchTitle(GameSceneDescription& scene, const GameAssetSet& assets);

    // The runner's Animator on the made object: the rig and the controller, no bone Transforms.
    [[nodiscard]] bool AddGameRunnerAnimator(const MakeBuiltObject& make, const GameAssetSet& assets, GameObject& go, std::string& error);
}
