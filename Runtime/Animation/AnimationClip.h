#pragma once
// The animation clip asset: authored curve sets addressed by transform path and property, the baked
// muscle clip constant (a blob in the clip's own chained allocator), the generic bindings of the
// baked curves, the animation events, bounds, sample rate and wrap mode. Motion is its base: the list
// of objects that use it and the queries the animation runtime asks every motion.
#include <cstdint>
#include <utility>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/MuscleClip.h"
#include "Runtime/Graphics/CompressedAnimationCurve.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct TypeRecord;

// The option of reference-gathering passes: compressed rotation data is left out of them.
constexpr uint32_t kTransferGatherReferences = 0x02000000;

// A rotation curve is stored as its curve and its path.
template<>
struct SerializeTraits<QuaternionCurve>
{
    static const char* GetTypeString(const QuaternionCurve&) { return "QuaternionCurve"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    static void Transfer(QuaternionCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        transfer.Transfer(data.path, "path");
    }
};

namespace jorvane
{
    // A "Type*" field: the persistent class id of a component class, -1 for none. A read looks the
    // id up; an id no class has gives a placeholder record.
    template<class TransferFunction>
    void TransferClassID(TransferFunction& transfer, const TypeRecord*& type, const char* name);

    // A "PPtr<MonoScript>" field.
    struct ScriptReference
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<MonoScript>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField); }
    };

    struct Vector3Curve
    {
        core::string path;
        AnimationCurveVec3 curve;

        static const char* GetTypeString() { return "Vector3Curve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(curve, "curve");
            transfer.Transfer(path, "path");
        }
    };

    struct FloatCurve
    {
        core::string path;
        core::string attribute;
        const TypeRecord* classID = nullptr;
        ScriptReference script;
        AnimationCurve curve;

        static const char* GetTypeString() { return "FloatCurve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(curve, "curve");
            transfer.Transfer(attribute, "attribute");
            transfer.Transfer(path, "path");
            TransferClassID(transfer, classID, "classID");
            transfer.Transfer(script, "script");
        }
    };

    struct PPtrKeyframe
    {
        float time = 0.0f;
        PPtr<Object> value;

        static const char* GetTypeString() { return "PPtrKeyframe"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(time, "time");
            transfer.Transfer(value, "value");
        }
    };

    struct PPtrCurve
    {
        core::string path;
        core::string attribute;
        const TypeRecord* classID = nullptr;
        ScriptReference script;
        dynamic_array<PPtrKeyframe> curve{kMemAnimation};

        static const char* GetTypeString() { return "PPtrCurve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(curve, "curve");
            transfer.Align();
            transfer.Transfer(attribute, "attribute");
            transfer.Transfer(path, "path");
            TransferClassID(transfer, classID, "classID");
            transfer.Transfer(script, "script");
        }
    };

    struct GenericBinding
    {
        uint32_t path = 0;
        uint32_t attribute = 0;
        PPtr<Object> script;
        int32_t typeID = -1;
        uint8_t customType = 0;
        uint8_t isPPtrCurve = 0;
        // Set when bound: the script field holds an enum value (never stored).
        uint8_t isDiscrete = 0;

        static const char* GetTypeString() { return "GenericBinding"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct AnimationClipBindingConstant
    {
        dynamic_array<GenericBinding> genericBindings{kMemAnimation};
        dynamic_array<PPtr<Object>> pptrCurveMapping{kMemAnimation};

        static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(genericBindings, "genericBindings");
            transfer.Align();
            transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
            transfer.Align();
        }
    };

    struct AnimationEvent
    {
        float time = 0.0f;
        core::string functionName;
        core::string data;
        PPtr<Object> objectReferenceParameter;
        float floatParameter = 0.0f;
        int32_t intParameter = 0;
        int32_t messageOptions = 0;
        // Set only while the event is delivered.
        void* stateSender = nullptr;
        void* stateInformation = nullptr;
        void* clipInformation = nullptr;

        static const char* GetTypeString() { return "AnimationEvent"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(time, "time");
            transfer.Transfer(functionName, "functionName");
            transfer.Transfer(data, "data");
            transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
            transfer.Transfer(floatParameter, "floatParameter");
            transfer.Transfer(intParameter, "intParameter");
            transfer.Transfer(messageOptions, "messageOptions");
        }
    };

    class AnimationClip;

    // A playback window the runtime hands to a clip: the clip, the current and previous times, the
    // two records handed on with every event, the speed (only its sign matters) and the loop-start
    // flag.
    struct AnimationEventWindow
    {
        AnimationClip* clip = nullptr;
        float currentTime = 0.0f;
        float previousTime = 0.0f;
        void* stateInformation = nullptr;
        void* clipInformation = nullptr;
        float speed = 1.0f;
        bool loopStart = false;
    };

    // A link of the intrusive list of legacy animation states that play a clip.
    struct AnimationStateLink
    {
        AnimationStateLink* previous = nullptr;
        AnimationStateLink* next = nullptr;
    };

    class Motion : public NamedObject
    {
    public:
        Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this, label) {}

        const TypeRecord* GetType() const override { return TYPEOF(Motion); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Motion); }
        void CleanupBeforeDelete() override;

        virtual float GetCycleDuration() = 0;
        virtual float GetMeanAngularSpeed() = 0;
        virtual Vector3f GetMeanVelocity() = 0;
        virtual float GetPerceivedSpeed() = 0;
        virtual bool UsesHumanoidCurves() = 0;
        virtual bool LoopsTime() = 0;
        virtual dynamic_array<PPtr<AnimationClip>> CollectAnimationClips() = 0;
        virtual bool IsLegacyClip() = 0;
        // Links another object's list mutually with this motion's users.
        virtual void AddUser(ObjectUserList& users) { ObjectUserList::AddMutual(m_Users, users); }

        // Sends the engine message to every user.
        void NotifyUsers(const MessageDescriptor& message) { m_Users.SendMessage(message); }
        ObjectUserList& GetUsers() { return m_Users; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { NamedObject::Transfer(transfer); }

    private:
        ObjectUserList m_Users;
    };

    class AnimationClip : public Motion
    {
    public:
        AnimationClip(MemLabelId label, ObjectCreationMode mode);
        ~AnimationClip() override;

        const TypeRecord* GetType() const override { return TYPEOF(AnimationClip); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(AnimationClip); }
        void CleanupBeforeDelete() override;
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        void CheckConsistency() override {}
        void SetName(const char* name) override;

        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        float GetCycleDuration() override;
        float GetMeanAngularSpeed() override;
        Vector3f GetMeanVelocity() override;
        float GetPerceivedSpeed() override;
        bool UsesHumanoidCurves() override;
        bool LoopsTime() override;
        dynamic_array<PPtr<AnimationClip>> CollectAnimationClips() override;
        bool IsLegacyClip() override { return m_Legacy; }

        // (start, stop) in seconds, computed once after each load and cached.
        std::pair<float, float> GetTimeRange();
        float GetEndTime() { return GetTimeRange().second; }
        bool HasMuscleConstant() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
        ClipMuscleConstant* GetMuscleConstant() const { return HasMuscleConstant() ? m_MuscleClip : nullptr; }
        // Delivers every event the window passes over to the target.
        void FireEventsInWindow(const AnimationEventWindow& window, Object* target);

        // The legacy animation module's hook, called on load (with the clip) and before deletion
        // (with null) with the clip's list of states.

        // Rotation curves in their compressed form, one per curve (posts the negative-time warning
        // once); and back, where a damaged record leaves its curve empty with an error naming the
        // clip, the file, the curve and the field.
        void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& out);
        void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed, const char* file);

        // ---- Fields ----
        dynamic_array<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
        dynamic_array<Vector3Curve>& GetEulerCurves() { return m_EulerCurves; }
        dynamic_array<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
        dynamic_array<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
        dynamic_array<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
        dynamic_array<PPtrCurve>& GetPPtrCurves() { return m_PPtrCurves; }
        dynamic_array<AnimationEvent>& GetEvents() { return m_Events; }
        AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
        AnimationStateLink& GetAnimationStates() { return m_AnimationStates; }
        memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
        float GetSampleRate() const { return m_SampleRate; }
        void SetSampleRate(float rate) { m_SampleRate = rate; }
        bool IsCompressed() const { return m_Compressed; }
        void SetCompressed(bool compressed) { m_Compressed = compressed; }
        bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
        void SetUseHighQualityCurve(bool value) { m_UseHighQualityCurve = value; }
        int32_t GetWrapMode() const { return m_WrapMode; }
        void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
        void SetLegacy(bool legacy) { m_Legacy = legacy; }
        const AABB& GetBounds() const { return m_Bounds; }
        void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
        uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
        // Installs a constant built in the clip allocator with its blob size (content builders).
        void SetMuscleConstant(ClipMuscleConstant* constant, uint32_t size)
        {
            m_MuscleClip = constant;
            m_MuscleClipSize = size;
        }
        // The held constant whatever the size field says (null until read or created).
        ClipMuscleConstant* GetMuscleClipRoot() const { return m_MuscleClip; }

    private:
        template<class TransferFunction>
        void TransferMuscleClip(TransferFunction& transfer);
        template<class TransferFunction>
        void TransferRotationCurves(TransferFunction& transfer);
        // Drops a constant read from outside data that fails its checks, with one error.
        void CheckReadMuscleConstant(const char* file);
        void RenameOldRootMotionCurves();

        memory::ChainedAllocator m_ClipAllocator;
        AnimationStateLink m_AnimationStates;
        float m_SampleRate = 60.0f;
        bool m_Compressed = false;
        bool m_UseHighQualityCurve = true;
        int32_t m_WrapMode = 0;
        dynamic_array<QuaternionCurve> m_RotationCurves{kMemAnimation};
        dynamic_array<Vector3Curve> m_EulerCurves{kMemAnimation};
        dynamic_array<Vector3Curve> m_PositionCurves{kMemAnimation};
        dynamic_array<Vector3Curve> m_ScaleCurves{kMemAnimation};
        dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
        dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
        dynamic_array<AnimationEvent> m_Events{kMemAnimation};
        bool m_Legacy = false;
        ClipMuscleConstant* m_MuscleClip = nullptr;
        uint32_t m_MuscleClipSize = 0;
        AnimationClipBindingConstant m_ClipBindingConstant;
        std::pair<float, float> m_CachedRange{0.0f, 0.0f};
        AABB m_Bounds;
    };
}

// The factories of Motion (abstract), AnimationClip, Avatar, RuntimeAnimatorController (abstract)
// AnimatorController and AnimatorOverrideController, handed to the class registration.
void ProvideAnimationClassImplementations();
