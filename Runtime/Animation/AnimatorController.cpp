/*
 * Loads, stores and tears down an animator controller whose compiled constant sits in the object's
 * own chained allocator. A read takes the constant first and the clip list later, then validates
 * the one against the other and drops the constant whole when it fails. Waking links the clips
 * that resolve and builds shared bindings in the same allocator, so every path that frees the
 * allocator must also clear both pointers. A linked clip that changes or goes away reaches the
 * registered handler, which passes the news to the controller's users.
 */
#include "Runtime/Animation/AnimatorController.h"

#include <type_traits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/NameTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace jorvane
{
    // ---- The base ----

    void RuntimeAnimatorController::CleanupBeforeDelete()
    {
        // The users hear of the change while they are still linked; with m_Users cleared first
        // nobody would be left to tell.
        NotifyUsers(kOnDidModifyAnimatorControllerMessage);
        m_Dependencies.Clear();
        m_Users.Clear();
        NamedObject::CleanupBeforeDelete();
    }

    void RuntimeAnimatorController::UpdateDependencies()
    {
        const dynamic_array<PPtr<AnimationClip>> clips = GetDependencyClips();
        // The old links go first, so a repeated call replaces the set instead of adding to it.
        m_Dependencies.Clear();
        // Growing one entry at a time is what is left when the reserve is refused.
        (void)m_Dependencies.Reserve(clips.size());
        for (const PPtr<AnimationClip>& reference : clips)
        {
            // A reference that resolves to nothing is skipped, so positions in m_Dependencies need
            // not match positions in the clip list.
            AnimationClip* clip = reference.Resolve();
            if (clip == nullptr)
                continue;
            // A clip listed twice is linked once, so that its change is told once.
            bool linked = false;
            // For the clips A, B, A the third entry meets A at index 0, the scan stops there and
            // two links remain. Each clip scans the links made so far, so the cost grows with the
            // square of the clip count.
            for (size_t i = 0; i < m_Dependencies.size() && !linked; ++i)
                linked = m_Dependencies.GetPartnerOwner(i) == clip;
            if (!linked)
                clip->AddUser(m_Dependencies);
        }
    }

    // ---- The controller ----

    namespace
    {
        // A clip the controller lists changed or is going away: its users learn the controller changed.
        void OnMotionChanged(Object* receiver, int, MessageData&)
        {
            // The unchecked cast holds because the handler is registered for the
            // AnimatorController type alone.
            static_cast<AnimatorController*>(receiver)->NotifyUsers(kOnDidModifyAnimatorControllerMessage);
        }

        // The root structures a read creates for parts its stored data lacks.
        constexpr uint64_t kControllerRootBytes = sizeof(ControllerConstant) + sizeof(ValueArrayConstant) + sizeof(ValueArray);
    }

    AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode), m_Allocator(4096, label) {}

    AnimatorController::~AnimatorController()
    {
        // Neither pointer is deleted by itself, because the memory of both belongs to the
        // allocator and goes back with FreeAll.
        m_Controller = nullptr;
        m_AnimationSetBindings = nullptr;
        m_Allocator.FreeAll();
    }

    // Links and binds once: with bindings already built, or without a constant, it stops after the
    // base step. If no bindings factory is installed the pointer stays null, so a later wake links
    // the clips again, which UpdateDependencies allows.
    void AnimatorController::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        RuntimeAnimatorController::AwakeAfterLoad(mode);
        if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
            return;
        UpdateDependencies();
        if (GetAnimationServices().createAnimationSetBindings != nullptr)
            m_AnimationSetBindings = GetAnimationServices().createAnimationSetBindings(GetAnimationClips(), m_Allocator);
    }

    void AnimatorController::CleanupBeforeDelete()
    {
        // Both live in the allocator, which releases them as a whole.
        m_AnimationSetBindings = nullptr;
        m_Controller = nullptr;
        m_TOS.clear();
        m_Allocator.FreeAll();
        m_AnimationClips.clear_dealloc();
        m_StateMachineBehaviours.clear_dealloc();
        m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear_dealloc();
        m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear_dealloc();
        m_MultiThreadedStateMachine = true;
        // The base step comes last and notifies the users, who by then find a controller without
        // constant, clips or bindings.
        RuntimeAnimatorController::CleanupBeforeDelete();
    }

    const dynamic_array<PPtr<AnimationClip>>& AnimatorController::GetAnimationClips()
    {
        (void)GetControllerConstant(true);
        return m_AnimationClips;
    }

    // An unknown id gives an empty string and no error, so a caller cannot tell it from an id
    // stored with an empty name.
    core::string AnimatorController::StringFromID(uint32_t id) const
    {
        const auto found = m_TOS.find(id);
        return found != m_TOS.end() ? found->second : core::string();
    }

    dynamic_array<PPtr<AnimationClip>> AnimatorController::GetDependencyClips()
    {
        const dynamic_array<PPtr<AnimationClip>>& clips = GetAnimationClips();
        dynamic_array<PPtr<AnimationClip>> copy(kMemAnimation);
        copy.assign(clips.begin(), clips.end());
        return copy;
    }

    // A constant that passes is left untouched. One that fails loses its pointer, size, bindings
    // and memory together, and the null m_Controller then makes AwakeAfterLoad return before it
    // links or binds anything.
    void AnimatorController::CheckReadConstant(const char* file)
    {
        if (m_Controller == nullptr)
            return;
        core::string problem;
        if (ValidateControllerConstant(*m_Controller, uint32_t(m_AnimationClips.size()), problem))
            return;
        PostLogMessageFormat(file, 0, kLogModeError, GetInstanceID(), "Animator controller '%s' in '%s': %s; the controller has no constant",
                             GetName(), file, problem.c_str());
        m_Controller = nullptr;
        m_ControllerSize = 0;
        m_AnimationSetBindings = nullptr;  // it lived in the allocator too
        m_Allocator.FreeAll();
    }

    // The transfer type picks the branch at compile time: type tree generation describes a
    // temporary, writing emits the present constant or an empty one, reference remapping does
    // nothing here, and the remaining transfers read into the controller's allocator.
    template<class TransferFunction>
    void AnimatorController::TransferConstant(TransferFunction& transfer)
    {
        if constexpr (IsTypeTreeGeneration<TransferFunction>())
        {
            // A temporary root: the controller's allocator and blob stay as they are.
            uint32_t size = m_ControllerSize;
            transfer.Transfer(size, "m_ControllerSize");
            ControllerConstant temporary;
            transfer.Transfer(temporary, "m_Controller");
        }
        else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        {
            transfer.Transfer(m_ControllerSize, "m_ControllerSize");
            // Without a blob an empty constant is written, built aside so that writing changes nothing.
            memory::ChainedAllocator scratch(4096, kMemTempAlloc);
            ControllerConstant* constant = m_Controller != nullptr ? m_Controller : NewBlobObject<ControllerConstant>(&scratch, 8);
            // The allocator handed on must be the one the constant came from: m_Allocator for the
            // real one, scratch for the empty one.
            memory::Allocator* allocator = m_Controller != nullptr ? static_cast<memory::Allocator*>(&m_Allocator) : &scratch;
            void* userData = transfer.GetUserData();
            // The allocator travels in the transfer's user data only while the constant is
            // transferred; the earlier value is put back for the fields that follow.
            transfer.SetUserData(allocator);
            if (constant != nullptr)
                transfer.Transfer(*constant, "m_Controller");
            transfer.SetUserData(userData);
        }
        else if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            transfer.Transfer(m_ControllerSize, "m_ControllerSize");
            // An existing root is reused, so reading into a live controller fills the same
            // structure in place.
            if (m_Controller == nullptr)
            {
                // The size was just read from stored data, so it passes through CapBlobReserve and
                // is not reserved as it stands. This happens before the first allocation, which is
                // when a reserve can still help.
                m_Allocator.Reserve(CapBlobReserve(transfer, m_ControllerSize, kControllerRootBytes));
                m_Controller = NewBlobObject<ControllerConstant>(&m_Allocator, 8);
                if (m_Controller == nullptr)
                    return;
            }
            void* userData = transfer.GetUserData();
            transfer.SetUserData(static_cast<memory::Allocator*>(&m_Allocator));
            transfer.Transfer(*m_Controller, "m_Controller");
            transfer.SetUserData(userData);
        }
    }

    // All transfer kinds walk the same sequence, so moving a field or dropping an Align changes
    // the stored layout for writers and readers alike.
    template<class TransferFunction>
    void AnimatorController::Transfer(TransferFunction& transfer)
    {
        RuntimeAnimatorController::Transfer(transfer);
        transfer.SetVersion(5);
        transfer.Align();
        TransferConstant(transfer);
        TransferNameTable(transfer, m_TOS, "m_TOS");
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Align();
        transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        transfer.Align();
        transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kMetaFlagHidden);
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // The clip count the blob's leaves are checked against comes after the blob.
            const core::string file = transfer.GetStream().GetPath();
            // Reading past the end of the stream counts as damage for both readers; the type tree
            // reader can also report corruption of its own.
            bool damaged = transfer.GetStream().IsOutOfBounds();
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                damaged = damaged || transfer.IsCorrupted();
            if (damaged && m_Controller != nullptr)
            {
                PostLogMessageFormat(file.c_str(), 0, kLogModeError, GetInstanceID(),
                                     "Animator controller '%s' in '%s': the stored data runs past its end; the controller has no constant", GetName(),
                                     file.c_str());
                // After this reset m_Controller is null, so CheckReadConstant returns at once and
                // a damaged read logs one error, not two.
                m_Controller = nullptr;
                m_ControllerSize = 0;
                m_AnimationSetBindings = nullptr;
                m_Allocator.FreeAll();
            }
            CheckReadConstant(file.c_str());
        }
    }

    // The template's body is in this source alone, so these instantiations let other units link
    // against Transfer with the five listed types.
    template void AnimatorController::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
    template void AnimatorController::Transfer<StreamReadTransfer>(StreamReadTransfer&);
    template void AnimatorController::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
    template void AnimatorController::Transfer<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&);
    template void AnimatorController::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

    void InitializeAnimatorControllerClass()
    {
        // Change and deletion share one handler, since users are only told that the controller
        // changed and not what happened to the clip.
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterObjectHandler(TYPEOF(AnimatorController), kOnDidModifyMotionMessage, &OnMotionChanged);
        table.RegisterObjectHandler(TYPEOF(AnimatorController), kOnDidDeleteMotionMessage, &OnMotionChanged);
    }
}

void jorvane::AnimatorController::TransferStreamedWrite(StreamWriteTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorController::TransferStreamedRead(StreamReadTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorController::TransferRemapPPtrs(PPtrRemapTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorController::TransferTypeTree(TypeTreeGenerateTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorController::TransferSafeRead(TypeTreeReadTransfer& transfer) { TransferRoot(transfer, *this); }
