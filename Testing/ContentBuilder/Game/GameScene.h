#pragma once
// The game bundle's small scene description and its writer: game objects with their pose, parent,
// tag, layer and active flag, and what they carry (a camera, a directional light, a mesh with its
// materials, box and sphere colliders or triggers, audio sources, script components with their
// fields). A scene and a prefab are the same list of objects; the writer makes the engine's objects
// from it and adds them to a serialized file. Later game content adds its objects to these lists.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"

namespace managed
{
    class Object;
}
class AudioClip;
class GameObject;
class Material;
class Mesh;
class MonoBehaviour;
class Object;
class MonoScript;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct GameCollider
    {
        enum Shape
        {
            kBox,
            kSphere,
        };
        Shape shape = kBox;
        bool trigger = false;
        Vector3f center = Vector3f(0, 0, 0);
        Vector3f size = Vector3f(1, 1, 1);  // the box's
        float radius = 0.5f;                 // the sphere's
    };

    // A script component: its script (an asset the file references) and what sets its fields on
    // the made instance (run only when the script's class is loaded, that is when its assembly is
    // compiled into the builder).
    struct GameScript
    {
        MonoScript* script = nullptr;
        std::function<void(MonoBehaviour&)> fields;
    };

    // A UI object's rect transform laid out in the canvas's units (isRect below): anchors, pivot,
    // size and anchored position; a drawing one carries a canvas renderer too.
    struct GameUIRect
    {
        Vector2f anchorMin = Vector2f(0.5f, 0.5f);
        Vector2f anchorMax = Vector2f(0.5f, 0.5f);
        Vector2f pivot = Vector2f(0.5f, 0.5f);
        Vector2f size = Vector2f(100, 100);
        Vector2f position = Vector2f(0, 0);
        bool draws = false;
    };

    // A rect transform's placing in its parent's rect (rectPlaced below): anchors, pivot, size and
    // anchored position.
    struct GameRect
    {
        Vector2f anchorMin = Vector2f(0, 0);
        Vector2f anchorMax = Vector2f(1, 1);
        Vector2f pivot = Vector2f(0.5f, 0.5f);
        Vector2f size = Vector2f(0, 0);
        Vector2f position = Vector2f(0, 0);
    };

    struct GameSceneObjects;

    // A skinned renderer without bone transforms: it takes its bones' matrices from the nearest
    // Animator above it, by the mesh's bone name hashes (the paths of the bones below that Animator).
    // Its bounds lie in its own space.
    struct GameSkin
    {
        Mesh* mesh = nullptr;
        std::vector<Material*> materials;
        Vector3f boundsCentre = Vector3f(0, 1, 0);
        Vector3f boundsExtent = Vector3f(1, 1, 1);
    };

    class StoredParticleSystem;
    // A particle system with its renderer: `configure` sets its playback settings and modules (at
    // their defaults before), the renderer draws billboards with the materials (a second one draws
    // the trails).
    struct GameParticles
    {
        std::function<void(StoredParticleSystem&)> configure;
        std::vector<Material*> materials;
    };

    struct GameSceneObject
    {
        std::string name;
        int parent = -1;  // index of the parent in the same list; -1: a root
        Vector3f position = Vector3f(0, 0, 0);
        Quaternionf rotation = Quaternionf::identity;
        Vector3f scale = Vector3f(1, 1, 1);
        uint16_t tag = 0;  // the tag manager's number (0: untagged); a camera is always the main camera
        int32_t layer = 0;
        bool active = true;
        bool rect = false;    // a rect transform (a UI object) in place of the plain transform
        bool camera = false;  // a main camera clearing to cameraColour, with the audio listener
        ColorRGBAf cameraColour = ColorRGBAf(0.1f, 0.1f, 0.2f, 1.0f);
        bool cameraSkybox = false;  // the camera clears with the scene's sky box instead
        bool light = false;   // a white directional light shining along the object's forward axis
        int32_t lightShadows = 0;          // its shadows: 0 none, 1 hard, 2 soft
        float lightShadowStrength = 1.0f;
        Mesh* mesh = nullptr;
        std::vector<Material*> materials;
        GameSkin skin;  // a skinned renderer when its mesh is set (with no mesh above)
        GameParticles particles;  // a particle system when it has a configuration
        std::vector<GameCollider> colliders;
        AudioClip* audioClip = nullptr;  // an audio source with the clip, not played on awake
        std::vector<GameScript> scripts;
        // Set: the object is a UI object on the "UI" layer with a rect transform laid out by uiRect in
        // place of the transform (its position, rotation and scale are the rect's local pose).
        bool isRect = false;
        GameUIRect uiRect;
        // A UI object: a rect transform (`rect`) placed by `rectPlace` when `rectPlaced`, then on the
        // "UI" layer (5); with a canvas renderer for a graphic; a screen-space overlay canvas of scale
        // factor 1 (before the scripts).
        bool rectPlaced = false;
        GameRect rectPlace;
        bool canvasRenderer = false;
        bool overlayCanvas = false;
        // The overlay canvas's sorting order: a higher one draws over the others and takes the pointer first.
        int16_t canvasSortingOrder = 0;
        // A canvas group (alpha 1, interactable, blocking raycasts) over the object and its children:
        // a screen's fades and input switch go through it.
        bool canvasGroup = false;
        // Run once every object of the list is made, on this object's game object: fields that
        // reference objects further down the list (its children) and components the description has
        // no flag for. False with the reason stops the writing.
        std::function<bool(const MakeBuiltObject& make, GameObject& made, std::string& error)> finish;
        // Run after every finish, with the whole made list: fields that reference any other object
        // of the same list (found by name). False with the reason stops the writing.
        std::function<bool(const GameSceneObjects& scene, GameObject& made, std::string& error)> link;
    };

    struct GameSceneDescription
    {
        std::string name;
        std::vector<GameSceneObject> objects;
        // The names of the roots, in list order.
        std::vector<std::string> RootNames() const;
        // Adds an object and answers its index.
        int Add(GameSceneObject object);
    };

    // The engine objects made from a description: each game object with its components in order.
    struct GameSceneObjects
    {
        std::vector<GameObject*> gameObjects;
        // The first made game object of that name, null when there is none.
        GameObject* Named(const std::string& name) const;
    };

    // Makes the game objects, their transforms (parented as described) and components. False with
    // the reason when a class is missing or a parent index is out of range.
    // Adds a kinematic rigid body without gravity to the made object (so its triggers report their
    // contacts and it moves only where it is put); false with the error when the class is missing.
    [[nodiscard]] bool AddKinematicBody(const MakeBuiltObject& make, GameObject& made, std::string& error);

    [[nodiscard]] bool MakeGameSceneObjects(const MakeBuiltObject& make, const GameSceneDescription& description, GameSceneObjects& made,
                                            std::string& error);
    // Adds one made component to the file under localID: a skinned renderer in its stored form,
    // anything else as it is.
    void AddGameSceneComponent(serializedwriter::SerializedFileWriter& file, Object& component, int64_t localID);
    // Adds every made game object and its components to the file from localID on, in list order.
    void AddGameSceneObjects(serializedwriter::SerializedFileWriter& file, const GameSceneObjects& made, int64_t& localID);

    // The script instance of the class (its name without the namespace) on the made game object;
    // null when it has none or the class is not compiled into this builder.
    managed::Object* GameScriptInstanceOn(GameObject* go, const char* className);
}
