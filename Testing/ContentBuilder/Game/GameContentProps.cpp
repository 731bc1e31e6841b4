/*
 * Builds the meshes of the props and dresses scene objects in them. MakeGamePropAssets turns
 * outlines and profiles held in code into meshes and files each in the shared file, in the preload
 * list and in the asset set under its name. The SetGame functions later look those names up
 * through the kPropModels table, so the meshes and the flat colour materials must be in the asset
 * set before an object is dressed. The preload list is shared state, which each build starts
 * afresh.
 */
#include "Testing/ContentBuilder/Game/GameContentProps.h"

#include <cmath>
#include <functional>

#include "GameScripts/Play/World/Presentation.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Testing/ContentBuilder/Game/GameBundleParts.h"

namespace contentbuilder
{
    namespace
    {
        constexpr float kPropsPi = 3.14159265358979f;

        std::vector<Object*> g_PropPreload;

        // Each model: its owner (whose flat colour, "<owner>Colour", it is drawn in), its mesh and its
        // tilt in degrees about z (a model round about its own axis leans, so that its turn shows).
        struct PropModel
        {
            const char* owner;
            const char* mesh;
            float tilt;
        };
        // The mesh names here must match those in MakeGamePropAssets. The pine has no row, as no
        // owner's colour goes with it.
        const PropModel kPropModels[] = {
            {"HealthPickup", "HealthCross", 0.0f}, {"ChargePickup", "ChargeGem", 0.0f},    {"EffectPickup", "EffectStar", 0.0f},
            {"AmmoPickup", "AmmoShell", 40.0f},    {"ExtraLifePickup", "LifeHeart", 0.0f}, {"ContactHazard", "HazardMine", 0.0f},
        };

        // Matches the whole name exactly. An owner without a row gets the first one, the health
        // cross, and no error is raised.
        const PropModel& PropModelOf(const std::string& owner)
        {
            for (const PropModel& model : kPropModels)
                if (owner == model.owner)
                    return model;
            return kPropModels[0];
        }

        std::string PropMaterialName(const PropModel& model) { return std::string(model.owner) + "Colour"; }

        // A plus whose four arms reach extent from its middle, each 2 * half wide.
        std::vector<SectionPoint> PropCross(float extent, float half)
        {
            return {{half, half},     {extent, half},  {extent, -half},  {half, -half},  {half, -extent},  {-half, -extent},
                    {-half, -half},   {-extent, -half}, {-extent, half}, {-half, half},  {-half, extent},  {half, extent}};
        }

        // A star of the given points, their tips at outer and the notches between at inner, the first tip up.
        std::vector<SectionPoint> PropStar(int points, float outer, float inner)
        {
            std::vector<SectionPoint> outline;
            for (int i = 0; i < 2 * points; ++i)
            {
                const float angle = kPropsPi / 2 - kPropsPi * float(i) / float(points);
                const float r = i % 2 == 0 ? outer : inner;
                outline.push_back({r * std::cos(angle), r * std::sin(angle)});
            }
            return outline;
        }

        // The classic heart curve, scaled to reach about `extent` from the origin.
        std::vector<SectionPoint> PropHeart(float extent, int steps)
        {
            std::vector<SectionPoint> outline;
            // The raw curve runs 16 to either side, down to -17 and up to about 12. Adding 3 to y
            // below evens this out to about -14 and 15, so an extent of 0.5 gives a half width of
            // 0.47.
            const float scale = extent / 17.0f;
            for (int i = 0; i < steps; ++i)
            {
                // The loop stops one step short of the full turn, so the first point is not
                // repeated at the end.
                const float t = -2.0f * kPropsPi * float(i) / float(steps);
                const float s = std::sin(t);
                const float x = 16.0f * s * s * s;
                const float y = 13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
                outline.push_back({x * scale, (y + 3.0f) * scale});
            }
            return outline;
        }

        bool PropAddMesh(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, const char* name,
                         const std::function<bool(Mesh&, const char*)>& build, std::string& error)
        {
            auto* mesh = static_cast<Mesh*>(make(TYPEOF(Mesh)));
            // The null test comes first, since build takes the mesh by reference. A mesh that
            // fails is entered nowhere.
            if (mesh == nullptr || !build(*mesh, name))
            {
                error = std::string("cannot make the mesh ") + name;
                return false;
            }
            shared.Add(*mesh);
            g_PropPreload.push_back(mesh);
            assets.meshes[name] = mesh;
            return true;
        }

        GameScript PropSpin(const GameAssetSet& assets)
        {
            GameScript spin = GameScriptOf(assets, "EulerRotator");
            // The speed is set on the script's instance by this callback, which captures nothing
            // and so does not depend on the asset set's lifetime. At 120 degrees per second a full
            // turn takes 3 seconds.
            spin.fields = [](MonoBehaviour& behaviour) {
                auto* rotator = static_cast<EulerRotator*>(behaviour.GetInstance());
                rotator->eulerSpeed = VeltoEngine::Vector3{0.0f, kPickupSpinDegreesPerSecond, 0.0f};
                rotator->rotateLocally = false;  // about the world's upright, whatever the model's tilt
            };
            return spin;
        }
    }

    // Stops at the first mesh that fails, with error naming it; the meshes made before it stay
    // registered.
    bool MakeGamePropAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        g_PropPreload.clear();
        // Each profile pairs a distance from the axis with a height, going from the bottom up.
        const std::vector<SectionPoint> gem = {{0.0f, -0.5f}, {0.42f, 0.08f}, {0.3f, 0.3f}, {0.0f, 0.3f}};
        const std::vector<SectionPoint> shell = {{0.0f, -0.5f}, {0.2f, -0.5f}, {0.2f, -0.42f}, {0.17f, -0.42f},
                                                 {0.17f, 0.12f}, {0.15f, 0.2f}, {0.1f, 0.4f}, {0.0f, 0.5f}};
        // Three tiers, each stepping out at one height (0.14 to 0.4 at height 0.4) and narrowing
        // to the next. It starts at height 0, so a tree stands on its object's origin, while the
        // gem and the shell reach below theirs.
        const std::vector<SectionPoint> pine = {{0.0f, 0.0f},   {0.08f, 0.0f},  {0.08f, 0.16f}, {0.5f, 0.16f}, {0.14f, 0.4f},
                                                {0.4f, 0.4f},   {0.1f, 0.62f},  {0.28f, 0.62f}, {0.0f, 0.8f}};
        const struct
        {
            const char* name;
            std::function<bool(Mesh&, const char*)> build;
        } meshes[] = {
            {"HealthCross", [](Mesh& m, const char* n) { return BuildGamePlate(m, n, PropCross(0.5f, 0.17f), 0.2f); }},
            {"ChargeGem", [gem](Mesh& m, const char* n) { return BuildGameLathe(m, n, gem, 5); }},
            {"EffectStar", [](Mesh& m, const char* n) { return BuildGamePlate(m, n, PropStar(5, 0.55f, 0.23f), 0.2f); }},
            {"AmmoShell", [shell](Mesh& m, const char* n) { return BuildGameLathe(m, n, shell, 10); }},
            {"LifeHeart", [](Mesh& m, const char* n) { return BuildGamePlate(m, n, PropHeart(0.5f, 32), 0.2f); }},
            {"HazardMine", [](Mesh& m, const char* n) { return BuildGameSpikedBall(m, n, 0.32f, 0.22f, 0.08f); }},
            {kGameRoadsideMesh, [pine](Mesh& m, const char* n) { return BuildGameLathe(m, n, pine, 8); }},
        };
        for (const auto& row : meshes)
            if (!PropAddMesh(make, shared, assets, row.name, row.build, error))
                return false;

        return true;
    }

    // Hands out the list itself, not a copy: it is empty before the first build, and a later build
    // changes what the reference shows.
    const std::vector<Object*>& GamePropPreloadObjects() { return g_PropPreload; }

    // Replaces the object's mesh, materials and rotation but appends the spin script, so a second
    // call on one object would leave it with two. The at() lookups throw when a mesh or material
    // is missing.
    void SetGamePickupModel(GameSceneObject& object, const GameAssetSet& assets, const std::string& pickup)
    {
        const PropModel& model = PropModelOf(pickup);
        object.mesh = assets.meshes.at(model.mesh);
        object.materials = {assets.materials.at(PropMaterialName(model))};
        // The table's degrees become radians here: the ammo shell's 40 are about 0.7.
        object.rotation = EulerToQuaternion(Vector3f(0, 0, model.tilt * kPropsPi / 180.0f));
        object.scripts.push_back(PropSpin(assets));
    }

    GameSceneObject GamePickupModel(const GameAssetSet& assets, const std::string& pickup, int parent)
    {
        GameSceneObject model;
        model.name = "Model";
        model.parent = parent;
        SetGamePickupModel(model, assets, pickup);
        return model;
    }

    // Leaves the object's rotation and scripts as they are, so unlike a pick-up the mine gets no
    // spin from here.
    void SetGameHazardModel(GameSceneObject& object, const GameAssetSet& assets)
    {
        const PropModel& model = PropModelOf("ContactHazard");
        object.mesh = assets.meshes.at(model.mesh);
        object.materials = {assets.materials.at(PropMaterialName(model))};
    }
}
