/*
 * Builds the colour shader, materials, prefabs and pool objects the play scenes use, and maps
 * play-test scene names to the functions that describe them. MakeGamePlayAssets comes first: it
 * sets the file-level shader that MakeGamePlayColourMaterial needs, then fills the preload list
 * and the asset set. Pool objects look their prefabs up in that set by name, so they can only be
 * made afterwards. The scene table needs none of this until one of its describe functions is
 * called.
 */
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameContentTutorial.h"

#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Testing/ContentBuilder/Game/GameContentEffects.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentInput.h"
#include "Testing/ContentBuilder/Game/GameContentPresent.h"
#include "Testing/ContentBuilder/Game/GameContentPostMotion.h"
#include "Testing/ContentBuilder/Game/GameContentTrack.h"
#include "Testing/ContentBuilder/Game/GameContentPost.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pm = playmanaged;

        // Set by MakeGamePlayAssets and read in MakeGamePlayColourMaterial; null until the first
        // has run.
        Shader* g_PlayColourShader = nullptr;
        // Script assets go in first, then the same list is handed on to AddGamePrefab and
        // MakeGameTrackAssets. It holds plain pointers and doesn't own the objects here.
        std::vector<Object*> g_PlayPreload;

        // A prefab of one object drawing the mesh in its colour material, with its scripts.
        GameSceneDescription PlayPrefab(const GameAssetSet& assets, const char* name, const char* mesh, std::vector<GameScript> scripts)
        {
            GameSceneDescription prefab;
            prefab.name = name;
            GameSceneObject root;
            root.name = name;
            root.mesh = assets.meshes.at(mesh);
            // The material's key is the prefab's name with "Colour" appended, so "PickupGlow"
            // looks up "PickupGlowColour". That material has to be in the set before the prefab is
            // described.
            root.materials = {assets.materials.at(std::string(name) + "Colour")};
            root.scripts = std::move(scripts);
            prefab.Add(root);
            return prefab;
        }

        // The pool script's list holds managed Transforms, so the native prefab is wrapped first
        // and its transform is read through the wrapper.
        ve::Transform* PlayPrefabTransform(GameObject* prefab)
        {
            auto* wrapper = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(prefab));
            return ve::GameObject_get_transform(wrapper);
        }
    }

    ShaderAssetDescription MakeUnlitColourShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = kUnlitColourShaderName;
        description.platforms = {9, 5};
        ShaderPropertyDescription colour;
        colour.name = "_Color";
        colour.description = "Color";
        colour.type = 0;
        // White in all four channels, for a material that sets no colour itself.
        colour.defaultValue[0] = colour.defaultValue[1] = colour.defaultValue[2] = colour.defaultValue[3] = 1.0f;
        description.properties.push_back(colour);
        ShaderVariantDescription variant;
        // One text serves both stages: the uniforms above the #ifdef blocks are shared, and VERTEX
        // or FRAGMENT selects the main that is compiled. GLSL ES wants #version before anything
        // else, so it stays on the first line. The fragment stage writes alpha 1 whatever _Color
        // carries.
        variant.programText =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform mediump vec4 _Color;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "void main()\n"
            "{\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    out_Color = vec4(_Color.rgb, 1.0);\n"
            "}\n"
            "#endif\n";
        variant.channels = {{0, 0}};
        // The names must match the uniforms in the program text. The second number is a running
        // byte position: a 4x4 float matrix takes 64 bytes, so the matrices stand at 0 and 64 and
        // _Color follows at 128.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_Color", 128, 4, 0}};
        ShaderPassDescription pass;
        pass.name = "FORWARD";
        pass.tags = {{"LIGHTMODE", "Always"}};
        pass.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    Material* MakeGamePlayColourMaterial(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, const char* name, TexelColour colour)
    {
        Material* material = MakeGameMaterial(make, name, g_PlayColourShader, nullptr);
        // A failed material is neither added to the shared file nor entered in the asset set; the
        // null is the only sign the caller gets.
        if (material == nullptr)
            return nullptr;
        FastPropertyName colourName;
        colourName.Init("_Color");
        // Each 8-bit channel is divided by 255, so the exercise cube's 230, 90, 20 becomes about
        // 0.90, 0.35, 0.08. The colour's own alpha is ignored and 1 is stored.
        material->GetSavedProperties().colors[colourName.index] =
            Vector4f(float(colour.r) / 255.0f, float(colour.g) / 255.0f, float(colour.b) / 255.0f, 1.0f);
        shared.Add(*material);
        assets.materials[name] = material;
        return material;
    }

    bool MakeGamePlayAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        // Starts the list afresh, so a second run doesn't keep pointers from the one before.
        g_PlayPreload.clear();
        // Must come before the colour loop, whose materials are all made from this shader.
        g_PlayColourShader = shared.AddShader(MakeUnlitColourShaderDescription());
        if (g_PlayColourShader == nullptr)
        {
            error = "the shader class is not registered";
            return false;
        }
        struct ColourRow
        {
            const char* prefab;
            TexelColour colour;
        };
        // These names have to equal the ones given to PlayPrefab below, which finds its material
        // through them. A new prefab drawn that way needs a row here too.
        const ColourRow colours[] = {{"ExerciseCube", kExerciseCubeColour}, {"NumberPopup", kNumberPopupColour}, {"PickupGlow", kPickupGlowColour}};
        for (const ColourRow& row : colours)
            if (MakeGamePlayColourMaterial(make, shared, assets, (std::string(row.prefab) + "Colour").c_str(), row.colour) == nullptr)
            {
                error = "the material class is not registered";
                return false;
            }

        // The scripts the pool and its prefabs carry are read with them.
        for (const char* script : {"PrefabPool", "SpawnedObject", "NumberPopup", "Follower"})
            g_PlayPreload.push_back(assets.scripts.at(script));
        // The level scenes' input hub is read with them too (no earlier scene keeps its script loaded).
        g_PlayPreload.push_back(assets.scripts.at(kGameInputHubClass));
        for (const char* script : {"PlayerController", "PlayerGlow", "PlayerSkin", "Weapon", "WeaponGun", "BlobShadow"})
            g_PlayPreload.push_back(assets.scripts.at(script));  // the level scenes' player
        // The descriptions are gathered first and added in one loop, which stops at the first
        // failure; prefabs added before it stay in the shared file.
        std::vector<GameSceneDescription> prefabs;
        {
            GameSceneDescription cube = PlayPrefab(assets, "ExerciseCube", "Cube", {GameScriptOf(assets, "SpawnedObject")});
            // The collider goes on the root, the single object PlayPrefab adds. The popup and the
            // glow get none here.
            cube.objects[0].colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
            prefabs.push_back(cube);
        }
        {
            GameScript popup = GameScriptOf(assets, "NumberPopup");
            popup.fields = [](MonoBehaviour& behaviour) {
                auto* number = static_cast<NumberPopup*>(behaviour.GetInstance());
                number->lifetime = 1.0f;
                // Both ends count: ten entries, for the values 1 to 10, each with a null sprite.
                for (int32_t value = 1; value <= 10; ++value)
                    pm::Add<ValueSprite*>(number->valueSprites, NewValueSprite(value, nullptr));
            };
            prefabs.push_back(PlayPrefab(assets, "NumberPopup", "Quad", {popup}));
        }
        // The glow is pooled: its SpawnedObject takes the pool's marks.
        prefabs.push_back(PlayPrefab(assets, "PickupGlow", "Sphere", {GameScriptOf(assets, "Follower"), GameScriptOf(assets, "SpawnedObject")}));
        for (const GameSceneDescription& prefab : prefabs)
        {
            if (!AddGamePrefab(make, shared, assets, prefab, &g_PlayPreload, error))
                return false;
        }
        // The track's segments and pick-ups.
        return MakeGameTrackAssets(make, shared, assets, g_PlayPreload, error);
    }

    // Returns the live list, not a copy: it is empty before MakeGamePlayAssets and changes when
    // that runs again.
    const std::vector<Object*>& GamePlayPreloadObjects() { return g_PlayPreload; }

    void ConfigureGamePlayTags(TagManager& tags)
    {
        // The two tags take consecutive numbers from kFirstUserTag, so another one added here
        // needs a number of its own.
        tags.RegisterTag(kFirstUserTag, core::string(GameNames::kBlockingTag));
        tags.RegisterTag(kFirstUserTag + 1, core::string(GameNames::kCrashTag));
    }

    GameSceneObject MakeGamePrefabPoolObject(const GameAssetSet& assets, const std::vector<GamePooledPrefab>& prefabs)
    {
        GameSceneObject pool;
        pool.name = "PrefabPool";
        GameScript script = GameScriptOf(assets, "PrefabPool");
        // Prefab names are turned into game objects now, so the callback needs neither the asset
        // set nor the caller's vector, which may be gone when it runs.
        std::vector<std::pair<GameObject*, GamePooledPrefab>> rows;
        for (const GamePooledPrefab& prefab : prefabs)
            rows.push_back({assets.prefabs.at(prefab.prefab), prefab});
        // The rows are captured by value because the callback outlives this function's locals.
        script.fields = [rows](MonoBehaviour& behaviour) {
            auto* self = static_cast<PrefabPool*>(behaviour.GetInstance());
            // The seven lists run in parallel: each row appends one entry to every list, so one
            // index describes one prefab throughout. For a level, index 0 is the number popup,
            // with preload count 10 and id 0. Skipping an append for one row would shift all the
            // later ones.
            for (const auto& [object, row] : rows)
            {
                pm::Add<ve::Transform*>(self->prefabs, PlayPrefabTransform(object));
                pm::Add<int32_t>(self->preloadCounts, row.preload);
                pm::Add<managed::String*>(self->keys, managed::StringNew(row.key.c_str()));
                pm::Add<int32_t>(self->ids, row.id);
                pm::Add<bool>(self->useContainer, row.container);
                pm::Add<bool>(self->allowGrowth, row.growth);
                pm::Add<bool>(self->deferPreload, row.deferred);
            }
        };
        pool.scripts.push_back(script);
        return pool;
    }

    std::vector<GamePooledPrefab> GameLevelPooledPrefabs(const std::vector<GamePooledPrefab>& extra)
    {
        std::vector<GamePooledPrefab> prefabs;
        // The values follow GamePooledPrefab's field order: prefab, key, id, preload, container,
        // growth, deferred. Here that means id 0, ten preloaded, container and growth on, deferred
        // off.
        prefabs.push_back({"NumberPopup", GameNames::kPoolPopupKey, 0, 10, true, true, false});
        prefabs.push_back({"PickupGlow", GameNames::kPoolGlowKey, 1, 4, true, true, false});
        AddGameDamagePooledPrefabs(prefabs);
        AddGameEnemyPooledPrefabs(prefabs);
        AddGameEffectPooledPrefabs(prefabs);
        // Extras go last, so they don't move the positions of the rows every level shares.
        prefabs.insert(prefabs.end(), extra.begin(), extra.end());
        return prefabs;
    }

    void AddGamePlayLevelParts(GameSceneDescription& scene, const GameAssetSet& assets, const std::vector<GamePooledPrefab>& extra)
    {
        scene.Add(MakeGamePrefabPoolObject(assets, GameLevelPooledPrefabs(extra)));
    }

    void DescribePoolExerciseScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject camera;
        camera.name = "Main Camera";
        camera.position = Vector3f(0, 0, -10);
        camera.camera = true;
        camera.cameraColour = ColorRGBAf(0.05f, 0.05f, 0.1f, 1.0f);
        scene.Add(camera);
        // The pool gets this single row instead of the level list, so nothing but the exercise's
        // prefab is in it.
        scene.Add(MakeGamePrefabPoolObject(assets, {{"ExerciseCube", GameNames::kPoolExerciseKey, 2, 100, false, true, false}}));
        GameSceneObject exerciser;
        exerciser.name = "PoolExerciser";
        exerciser.scripts.push_back(GameScriptOf(assets, "PoolExerciser"));
        scene.Add(exerciser);
    }

    // The table is built on the first call and kept for the rest of the program, so references and
    // pointers to its entries stay valid. Rows that leave out the trailing flags get false for
    // them.
    const std::vector<GamePlayTestScene>& GamePlayTestScenes()
    {
        // One line per play-test scene.
        static const std::vector<GamePlayTestScene> scenes = {
            {GameNames::kPoolExerciseScene, &DescribePoolExerciseScene},
            {GameNames::kInputPlayTestScene, &DescribeInputPlayTestScene},
            {kGameDamagePlayTestScene, &DescribeDamagePlayTestScene, true},
            {kHudCardPlayTestScene, &DescribeHudCardPlayTestScene, true},
            {GameNames::kTrackPlayTestScene, &DescribeTrackPlayTestScene},
            {kTrackChargePlayTestScene, &DescribeTrackChargePlayTestScene},
            {kTrackPickupPlayTestScene, &DescribeTrackPickupPlayTestScene},
            {kEnemyPlayTestScene, &DescribeEnemyPlayTestScene, true, true},
            {kPresentationTestScene, &DescribePresentationTestScene},
            {GameNames::kLogViewerTestScene, &DescribeLogViewerTestScene},
            {kPostMotionScene, &DescribePostMotionScene},
            {kPostTestScene, &DescribePostTestScene},
        };
        return scenes;
    }

    // Compares whole names, case included, and returns the first match, so a repeated name would
    // hide the later row.
    const GamePlayTestScene* FindGamePlayTestScene(const std::string& name)
    {
        for (const GamePlayTestScene& scene : GamePlayTestScenes())
            if (name == scene.name)
                return &scene;
        return nullptr;
    }
}
