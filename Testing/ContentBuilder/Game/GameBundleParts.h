#pragma once
// The parts of the game bundle that the content files share (GameBundle.cpp and the
// GameContent<Theme> files): the shared assets file being filled, the set of assets the scenes and
// prefabs draw, play and carry, and the script component of a class the bundle carries.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundle.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameScene.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

class AudioClip;
class GameObject;
class MonoScript;
class Object;
class PreloadData;
class TypeTree;
class Material;
class Mesh;
class Shader;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    // The shared assets being filled: each asset at the next local id, listed for preloading and
    // remembered, so that every scene file maps it.
    class GameSharedFile
    {
    public:
        GameSharedFile(const MakeBuiltObject& make, const TypeTree* shaderTree);
        ~GameSharedFile();
        bool Valid() const { return m_Preload != nullptr; }

        void Add(Object& object);
        // A shader written from its description; the stand-in answers for it in references.
        Shader* AddShader(const ShaderAssetDescription& description);
        // A prefab: its game objects and their components, each at the next local id; all of them are
        // remembered, so that scenes can reference them (the prefab registry's lists, the pool's
        // prefab transforms).
        void AddPrefab(const GameSceneObjects& made);
        // Every asset of the file mapped into a scene file, through one external reference.
        void MapInto(serializedwriter::SerializedFileWriter& scene) const;
        // The stand-in answers in the file's references for the default resources' object at the
        // local id (the default resources are one external reference of the file).
        void MapDefaultResource(const Object& standIn, int64_t localID);
        std::vector<uint8_t> Build();

    private:
        MakeBuiltObject m_Make;
        const TypeTree* m_ShaderTree;
        std::unique_ptr<serializedwriter::SerializedFileWriter> m_File;
        PreloadData* m_Preload = nullptr;
        int64_t m_NextID = 2;
        std::vector<std::pair<int32_t, int64_t>> m_Mapped;
        int32_t m_DefaultResources = 0;  // the external reference, 0 until the first mapping
    };

    // The assets the scenes and prefabs draw and play with.
    struct GameAssetSet
    {
        std::map<std::string, Mesh*> meshes;
        std::map<std::string, Material*> materials;
        std::map<std::string, AudioClip*> clips;
        std::vector<uint8_t> soundBank;
        // The game's script classes the scenes carry, by class name.
        std::map<std::string, MonoScript*> scripts;
        // The animation assets (rigs, controllers) by name (GameContentLook.h).
        std::map<std::string, Object*> looks;
        // The prefabs' root objects, by prefab name.
        std::map<std::string, GameObject*> prefabs;
        // The dynamic font every UI text of the game draws with (GameContentUI.h).
        Object* uiFont = nullptr;
    };

    // The script component of one of the bundle's script classes, its fields left as made.
    inline GameScript GameScriptOf(const GameAssetSet& assets, const char* className) { return GameScript{assets.scripts.at(className), {}}; }

    // Makes the prefab's objects, adds them to the shared file and the prefab to the asset set under
    // its name; with a preload list, its game objects and their components join that list.
    [[nodiscard]] bool AddGamePrefab(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, const GameSceneDescription& prefab,
                                     std::vector<Object*>* preload, std::string& error);

    // A level scene's roots as the bundle makes them (the tutorial and the run modes, and the
    // play-test scenes built on one): the services root, the clock, the registry and the director,
    // camera, sun, track, environments, level end and spawn point, the play's pool, the input hub.
    void DescribeGameLevelScene(GameSceneDescription& level, const GameAssetSet& assets);
    // A shipped level's run: the level scene whose track is the chain of run segments after the
    // start ground, with the kill volume under it, the player's hit zone and the run's pick-ups.
    void DescribeGameRunScene(GameSceneDescription& level, const GameAssetSet& assets, bool tutorial = false);
}
