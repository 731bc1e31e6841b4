#pragma once
// The roots each scene of the game's bundle holds, in order (the "Driver" of a driver bundle aside):
// what the builder's test reads from the scene files and the scene walker's process test from the
// real player's log.
#include <string>
#include <vector>

inline std::vector<std::vector<std::string>> ExpectedGameSceneRoots()
{
    // A level's end lies on its chain's end stretch, no root of its own.
    std::vector<std::string> level = {"Services", "TimeScaler", "Registry", "Director", "Directional Light", "Track", "EnvironmentA", "EnvironmentB", "SpawnPoint"};
    level.push_back("PrefabPool");  // the play's pool and its pooled prefabs
    level.push_back("InputHub");
    level.push_back("CameraRigParent");  // the player's camera rig (with the level's camera) and the player
    level.push_back("Player");
    level.push_back("EnemyAtlas");  // the enemy atlas with the test enemies
    // The run: the start ground's manager, the segment chain, the volume under the track, the
    // power-ups' controller and the in-play items.
    for (const char* run : {"TrackManager", "SegmentChain", "KillVolume", "EffectController", "ActiveItems"})
        level.push_back(run);
    level.push_back("GameUI");  // the screens
    auto with = [&level](std::vector<std::string> more) {
        std::vector<std::string> roots = level;
        roots.insert(roots.end(), more.begin(), more.end());
        return roots;
    };
    return {{"Services", "TimeScaler", "Launcher", "Main Camera", "Directional Light", "Title", "LaunchCanvas"},
            {"Services", "TimeScaler", "Registry", "GameUI", "LevelView", "Main Camera", "Directional Light", "MenuStage", "CharacterStage"},
            with({"Tutorial"}),
            with({"RunClock"}),  // the timed run's clock
            with({"Targets", "TargetRegistry"}),
            with({"WeaponView", "RunClock"}),
            {"Main Camera", "Directional Light", "TransferTest"},
            {"Main Camera", "Directional Light", "SoundTestPanel", "Clips"},
            {"Main Camera", "Directional Light", "LogViewerTest", "LogViewer"}};
}

// The roots as the running player sees each scene: the launch scene's "Services" root lives on across
// scene loads, so once it woke it is no root of the launch scene any more. "GameUI" likewise: the
// first one loaded moves to the objects kept across loads, and every later scene's copy removes
// itself. The tutorial scene's "Tutorial" root (its director) and the log viewer test scene's viewer
// are kept across loads too.
inline std::vector<std::vector<std::string>> ExpectedPlayerSceneRoots()
{
    std::vector<std::vector<std::string>> roots = ExpectedGameSceneRoots();
    roots[0].erase(roots[0].begin());
    for (std::vector<std::string>& scene : roots)
        std::erase(scene, std::string("GameUI"));
    std::erase(roots[2], std::string("Tutorial"));
    std::erase(roots[8], std::string("LogViewer"));
    return roots;
}
