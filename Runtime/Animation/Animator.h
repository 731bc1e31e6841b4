#pragma once
// The Animator component (class 95): animates its game object and the Transforms below it from the
// animation outputs bound to it. With a controller it owns a graph of its own ("<name>.Animator")
// with one animation output and one controller playable; other graphs may bind more outputs. It
// keeps the avatar binding, the generic property bindings built from its playables' clips, the
// binding context handed to the playables, the controller playables below its outputs, the
// renderers it watches for culling and the root-motion results. The two evaluation passes
// (AnimatorEvaluation.h) read and write its public run-time state.
#include <cstdint>

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationPlayableOutput;
class AnimatorControllerPlayable;
class Playable;
class PlayableOutput;
class Renderer;
class Transform;

namespace jorvane
{
    class AnimationClip;
    class Avatar;
    class RuntimeAnimatorController;
    struct AnimationSetBindings;
    struct AnimatorGenericBindings;
    struct AvatarConstant;
    struct AvatarDataSet;
    struct AvatarMemory;
    struct AvatarOutput;
    struct AvatarWorkspace;
    struct SkeletonBinding;
}

enum AnimatorCullingMode : int32_t
{
    kAnimatorAlwaysAnimate = 0,
    kAnimatorCullUpdateTransforms = 1,
    kAnimatorCullCompletely = 2,
};

enum AnimatorUpdateMode : int32_t
{
    kAnimatorUpdateNormal = 0,
    kAnimatorUpdateAnimatePhysics = 1,
    kAnimatorUpdateUnscaledTime = 2,
};

// Guards of re-entry in Animator::flags.
enum AnimatorFlags : uint32_t
{
    kAnimatorApplyingRootMotion = 0x2,
    kAnimatorFiringEvents = 0x8,
    kAnimatorWritingBack = 0x10,  // clearing and initialising are refused meanwhile
};

// The status a trigger call gives when no output is bound to the Animator (the controller playables'
// statuses are AnimatorParameterStatus, OR-ed over the playables).
constexpr uint32_t kAnimatorParameterNoBoundOutput = 64;

// One output bound to the Animator: the output, its source playable at binding time, and the source
// port (at least 0).
struct AnimatorBoundOutput
{
    HPlayableOutput output;
    HPlayable source;
    int32_t sourcePort = 0;
};

// The avatar's binding: all made with the Animator's allocator.
struct AvatarBindSet
{
    jorvane::AvatarConstant* avatarConstant = nullptr;  // owned when ownsAvatarConstant
    jorvane::AvatarDataSet* dataSet = nullptr;
    jorvane::AvatarOutput* output = nullptr;
    jorvane::AvatarMemory* memory = nullptr;
    jorvane::AvatarWorkspace* workspace = nullptr;
    jorvane::SkeletonBinding* skeletonBindings = nullptr;
    bool ownsAvatarConstant = false;
    bool initialized = false;
};

// The generic bindings of the Animator's properties (the evaluation set) and the clip bindings they
// were built from: borrowed from the controller (no release function) or built from the clips.
struct AnimatorEvaluationSet
{
    jorvane::AnimatorGenericBindings* bindings = nullptr;
    jorvane::AnimationSetBindings* clipBindings = nullptr;
    void (*releaseClipBindings)(jorvane::AnimationSetBindings* bindings, jorvane::memory::Allocator& allocator) = nullptr;
    // The avatar root Transform the set was built from.
    Transform* root = nullptr;
};

// The results of the last first pass.
struct AnimatorRootMotion
{
    Vector3f deltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf deltaRotation = Quaternionf::identity;
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f angularVelocity{0.0f, 0.0f, 0.0f};
    Vector3f pivotPosition{0.0f, 0.0f, 0.0f};
    Vector3f bodyPosition{0.0f, 0.0f, 0.0f};
    Quaternionf bodyRotation = Quaternionf::identity;

    void Reset() { *this = AnimatorRootMotion(); }
};

// What a script receives about a clip with an animation event.
struct AnimatorClipInfo
{
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
};

class Animator : public Behaviour
{
public:
    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    const TypeRecord* GetType() const override { return TYPEOF(Animator); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Animator); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Object life ----
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    void Reset() override;
    void Deactivate(int operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Keeps the own graph's director row in line with the update mode.
    virtual void SetGraphRow();
    // The behaviour instance ids of the own controller playable; nothing without one.
    virtual void GetControllerBehaviourInstanceIDs(dynamic_array<int32_t>& ids);
    // Always false.
    virtual bool IsPreviewing() const { return false; }

    // ---- Serialized settings ----
    jorvane::Avatar* GetAvatar() const;
    void SetAvatar(jorvane::Avatar* avatar);
    int32_t GetAvatarInstanceID() const { return m_Avatar.GetInstanceID(); }
    jorvane::RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(jorvane::RuntimeAnimatorController* controller);
    int32_t GetControllerInstanceID() const { return m_Controller.GetInstanceID(); }
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode) { m_CullingMode = mode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blend) { m_LinearVelocityBlending = blend; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }
    bool GetKeepAnimatorControllerStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable; }
    void SetKeepAnimatorControllerStateOnDisable(bool keep) { m_KeepAnimatorControllerStateOnDisable = keep; }

    // ---- Binding ----
    // With writeDefaults the defaults are written and the controller playable destroyed first; then
    // (unless the write-back runs) Initialize and SetupCulling.
    void Rebind(bool writeDefaults);
    // Initializes unless initialized and pushes the speed into the own controller playable; true
    // when the Animator is initialized.
    [[nodiscard]] bool EnsureInitialized();
    // The bind set is initialized and an evaluation set exists.
    bool IsInitialized() const { return avatarBindSet.initialized && evaluationSet.bindings != nullptr; }
    void Initialize();
    void BindAvatar();
    void BindGenericProperties();
    void BindPlayables();
    void ClearBindings();
    void ClearObject();
    void DestroyControllerPlayable();
    void WriteDefaultValues();
    void RefreshBindingContext();

    // ---- Own graph ----
    void CreatePlayableGraph();
    void CreateControllerPlayable();
    HPlayableGraph GetGraphHandle() const { return graph; }
    HPlayableOutput GetOutputHandle() const { return output; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return controllerPlayable; }

    // ---- Bound outputs (called by AnimationPlayableOutput) ----
    void AddBoundOutput(AnimationPlayableOutput& boundOutput);
    void RemoveBoundOutput(AnimationPlayableOutput& boundOutput);
    void OnOutputSourceChanged(Playable* source, int port);
    // The animation playable below the source through pass-through playables, following the port;
    // null when the walk leaves the inputs.
    static AnimationPlayable* FindAnimationPlayable(Playable* source, int port);
    static AnimationPlayable* FindAnimationPlayable(const AnimatorBoundOutput& record);
    void CollectControllerPlayables();

    // ---- Renderers and culling ----
    void CollectAnimatedRenderers();
    void ClearAnimatedRenderers();
    void SetupCulling();
    void SetVisible(bool visible);
    void ApplyCullingToPlayables();
    static void OnRendererEvent(void* userData, Object* renderer, int event);

    // ---- Scripts ----
    void ConvertClipInfo(const AnimatorClipInfo& info, AnimatorClipInfo& out) const;
    // Negative values, 0 and NaN give 0.
    void SetSpeed(float value);
    float GetSpeed() const { return speed; }
    bool HasBoundPlayables() const { return !boundOutputs.empty(); }
    [[nodiscard]] uint32_t SetTrigger(uint32_t id);
    [[nodiscard]] uint32_t ResetTrigger(uint32_t id);

    // The allocator of everything the Animator builds.
    jorvane::memory::JorvaneAllocator& GetAllocator() { return allocator; }

    // ---- Run-time state (read and written by the evaluation passes) ----
    AnimationEvaluationBinding bindingContext;
    dynamic_array<AnimatorBoundOutput> boundOutputs;  // the own output, when bound, first
    bool visible = true;
    uint32_t flags = 0;
    AvatarBindSet avatarBindSet;
    JobFence skinningFence;
    AnimatorEvaluationSet evaluationSet;
    AnimatorRootMotion rootMotion;
    float speed = 1.0f;
    bool hasStateMachineBehaviours = false;
    dynamic_array<AnimatorControllerPlayable*> controllerPlayables;
    int32_t maxLayerCount = 0;  // a running maximum, never lowered
    dynamic_array<int32_t> observedRenderers;
    dynamic_array<int32_t> animatedRenderers;
    ObjectUserNode avatarUserNode;
    ObjectUserList clipUsers;
    ObjectUserList controllerUsers;
    dynamic_array<jorvane::AnimationClip*> clips;
    AnimatorControllerPlayable* controllerPlayable = nullptr;
    HPlayableGraph graph;
    HPlayableOutput output;
    // The animation event ranges the first pass collected, consumed by the event firing.
    dynamic_array<AnimationEventRange> animationEvents;

private:
    void StopObservingRenderers();
    bool AnyObservedRendererVisible() const;
    void ReleaseEvaluationSet();
    void ReleaseAvatarBindSet();
    // 64 without bound outputs, else the OR of every controller playable's status.
    uint32_t SetTriggerOnPlayables(uint32_t id, bool set);
    PlayableGraph* ResolveGraph() const;
    AnimationPlayableOutput* ResolveOwnOutput() const;

    jorvane::memory::JorvaneAllocator allocator;
    PPtr<jorvane::Avatar> m_Avatar;
    PPtr<jorvane::RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kAnimatorAlwaysAnimate;
    int32_t m_UpdateMode = kAnimatorUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_KeepAnimatorControllerStateOnDisable = false;
};

namespace jorvane
{
    // The CRC-32 of the UTF-8 text; null gives 0.
    uint32_t AnimatorStringToHash(const char* text);
    // The class's start-up (message handlers, state machine behaviour messages, runtime tables) and
    // shutdown.
    void InitializeAnimatorClass();
    void CleanupAnimatorClass();
}

// The factory of Animator with its class start-up and shutdown, handed to the class registration.
void ProvideAnimatorClassImplementation();
