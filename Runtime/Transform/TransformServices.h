#pragma once
// What the transform library needs from the layers above it: the scene manager's root lists, the rect
// transform's services (sprites, driven properties, animation bindings) and its world-pose hooks for
// re-parenting, and a job bridge. Each provider fills its members once at start-up (copy the current
// record, set the members, install it); tests install doubles the same way.
class Component;
class RectTransform;
class IAnimationBinding;
class RuntimeScene;
class Transform;
struct RectTransformSpriteInfo;
struct TransformJobBridge;
struct TypeRecord;
struct Vector3f;

// The scene manager keeps each scene's list of root transforms. Every null member means no scene
// exists: roots join no list. The filled hooks answer the same while the scene manager does not exist.
struct TransformSceneHooks
{
    // The scene on top of the scene manager's activation stack, else the active scene; null for none.
    RuntimeScene* (*getSceneForNewRoot)() = nullptr;
    // The active scene; null for none.
    RuntimeScene* (*getActiveScene)() = nullptr;
    // Links the transform's scene-root link into the scene's root list (the transform records the scene).
    void (*addRoot)(RuntimeScene* scene, Transform& root) = nullptr;
    // Unlinks it from the list its link is in.
    void (*removeRoot)(Transform& root) = nullptr;
};

// Sprite renderers: the sprite's size and bounds for the "set native size" operations.
typedef void (*RectTransformSpriteQuery)(Component& spriteRenderer, RectTransformSpriteInfo& out);
// Scripting: invokes the managed "SendReapplyDrivenProperties" with the object's wrapper.
typedef void (*RectTransformReapplyDrivenProperties)(RectTransform& rect);
// Animation: registers a binding handler for the type under a binding number with the animation
// module (reached only when GetIAnimation() is not null).
typedef void (*RegisterAnimationBindingFunction)(const TypeRecord* type, int bindingType, IAnimationBinding* binding);

// Other modules' services to rect transforms; each null member is skipped.
struct RectTransformServiceHooks
{
    // Filled by VeltoSprites.
    RectTransformSpriteQuery querySprite = nullptr;
    // Filled by VeltoScriptingClasses.
    RectTransformReapplyDrivenProperties reapplyDrivenProperties = nullptr;
    // Filled by VeltoAnimation.
    RegisterAnimationBindingFunction registerAnimationBinding = nullptr;
};

// The rect transform's world pose, taken before and restored after a re-parenting with the world
// pose kept, for a transform of exactly the RectTransform class. The RectTransform class installs
// them when it is registered; without them rect transforms re-parent like plain ones.
struct RectTransformReparentHooks
{
    void (*getWorldPivotAndSize)(Transform& rect, Vector3f& position, float& width, float& height) = nullptr;
    void (*restoreWorldPivotAndSize)(Transform& rect, const Vector3f& position, float width, float height) = nullptr;
    // Writes the anchored position without any update (used when a transform is replaced by a rect transform).
    void (*setAnchoredPositionRaw)(Transform& rect, float x, float y) = nullptr;
};

struct TransformServices
{
    // The scene manager of the moment, filled by the scene-loading layer's installer.
    // Filled by VeltoSceneLoading.
    TransformSceneHooks scene;
    // Sprite, scripting and animation modules.
    RectTransformServiceHooks rectTransform;
    // The RectTransform class's own registration.
    // Filled by VeltoTransform.
    RectTransformReparentHooks rectTransformReparent;
    // Fences and worker jobs for the hierarchy updates. Null: the engine's job system (jobs run on the
    // calling thread while no job queue exists).
    // Empty in the player: the engine's job system is the player's.
    const TransformJobBridge* jobBridge = nullptr;
};

const TransformServices& GetTransformServices();
// Replaces the whole record.
void InstallTransformServices(const TransformServices& services);
// Back to the defaults (all null).
void ResetTransformServices();

// The transform layer's wiring of the object model below it: installs the transform implementation of
// the object service record's transform hierarchy. Called once at start-up (the Transform class's
// registration calls it).
void InstallTransformLayer();
// What InstallTransformLayer writes into the records of the layers below (TransformLayer.cpp writes them).
struct ObjectServices;
void FillTransformLayer(ObjectServices& services);
