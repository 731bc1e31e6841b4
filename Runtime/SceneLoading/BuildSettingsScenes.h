#pragma once
// The build settings' two scene lists as scene loading reads them: the scene paths as listed in the
// build and the player data file name of each scene ("level0", "level1" ...), in build-index order.
// The settings layer's installer lets the loading service record reach the lists of the build settings
// manager of the moment (getBuildSettingsScenes).
#include <cstddef>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BuildSettingsScenes
{
    BuildSettingsScenes();

    dynamic_array<core::string> scenePaths;
    dynamic_array<core::string> levelNames;

    size_t GetSceneCount() const { return scenePaths.size(); }
    // The build index of a scene: a name without "/" is compared, ignoring ASCII letter case, with
    // each scene path's last component without its extension; a name with "/" first with the full
    // paths, then with the paths without extension and without a leading "Assets/" component.
    // The first match wins; -1 when none.
    int SceneNameToIndex(const char* name) const;
};
