/*
 * Moves an animation clip and its records through whichever transfer object it is given, so one
 * list of fields serves reading, writing, type tree generation and reference walks.
 * AnimationClip::Transfer fixes the field order and leaves the rotation curves and the muscle clip
 * to two helpers, because the first may be packed when stored and the second lives in the clip's
 * own allocator. The helpers pick their path from the transfer's type at compile time and from its
 * flags at run time. m_Compressed has to be transferred before the rotation curves, and
 * m_MuscleClipSize before the blob is reserved.
 */
#pragma once
// The transfer functions of the clip and its records (included by AnimationClip.cpp only).
#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

// A compressed rotation curve: its path, then the times (integers), values (quaternions) and slopes
// (floats), then the wrap modes.
template<>
struct SerializeTraits<CompressedAnimationCurve>
{
    static const char* GetTypeString(const CompressedAnimationCurve&) { return "CompressedAnimationCurve"; }
    static constexpr bool kIsBasicType = false;
    // None of the fields below is an object reference, which is also why TransferRotationCurves
    // can stop early when references are gathered.
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    static void Transfer(CompressedAnimationCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Path, "m_Path");
        TransferPackedBitVector<PackedBitVectorShape::kInts>(data.m_Times, transfer, "m_Times");
        TransferPackedBitVector<PackedBitVectorShape::kQuaternions>(data.m_Values, transfer, "m_Values");
        TransferPackedBitVector<PackedBitVectorShape::kFloats>(data.m_Slopes, transfer, "m_Slopes");
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity");
    }
};

namespace jorvane
{
    template<class TransferFunction>
    void TransferClassID(TransferFunction& transfer, const TypeRecord*& type, const char* name)
    {
        // A null type is stored as -1. While reading, the id also starts at -1, so a field the
        // transfer does not fill in ends as a null type.
        int32_t id = !transfer.IsReading() && type != nullptr ? type->GetPersistentTypeID() : -1;
        transfer.TransferWithTypeString(id, name, "Type*");
        if (transfer.IsReading())
        {
            // -1 means no type and is not looked up. GetTypeByPersistentID is asked only for an id
            // that FindTypeByPersistentID did not find.
            type = id == -1 ? nullptr : FindTypeByPersistentID(id);
            if (type == nullptr && id != -1)
                type = GetTypeByPersistentID(id);
        }
    }

    template<class TransferFunction>
    void GenericBinding::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        if (transfer.IsOldVersion(1))
        {
            // Version 1 stored the class id in place of the type id.
            const TypeRecord* type = nullptr;
            // The id goes through a type record and back, so an old id that neither lookup
            // resolves ends as -1 instead of being kept.
            TransferClassID(transfer, type, "classID");
            typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
        }
        else
            transfer.Transfer(typeID, "typeID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
        // Aligns after the last field, so the next record starts at an aligned position.
        transfer.Align();
    }

    template<class TransferFunction>
    void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
    {
        if constexpr (IsTypeTreeGeneration<TransferFunction>())
        {
            // A temporary root: the clip's allocator and blob stay as they are.
            uint32_t size = m_MuscleClipSize;
            transfer.Transfer(size, "m_MuscleClipSize");
            ClipMuscleConstant temporary;
            transfer.Transfer(temporary, "m_MuscleClip");
        }
        else if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // The size comes first because the reservation below depends on it. A
            // PPtrRemapTransfer matches neither branch and passes over the muscle clip.
            transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
            // The root is created only once. A clip that already has one is transferred in place,
            // as when writing.
            if (m_MuscleClip == nullptr)
            {
                // The stored size passes through CapBlobReserve together with the size of the
                // fixed records, and is not handed to the allocator as read.
                m_ClipAllocator.Reserve(CapBlobReserve(transfer, m_MuscleClipSize, sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant)));
                m_MuscleClip = NewBlobObject<ClipMuscleConstant>(&m_ClipAllocator, 16);
                // Without a root there is nothing to transfer into, so m_MuscleClip stays null and
                // its field is skipped.
                if (m_MuscleClip == nullptr)
                    return;
            }
            void* userData = transfer.GetUserData();
            // Nested transfers find the blob's allocator in the user data. The cast to the base
            // class comes before the conversion to void*, so a reader must cast back to
            // memory::Allocator*. The caller's value is put back afterwards.
            transfer.SetUserData(static_cast<memory::Allocator*>(&m_ClipAllocator));
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
            transfer.SetUserData(userData);
            if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                CheckReadMuscleConstant(transfer.GetStream().GetPath().c_str());
        }
    }

    template<class TransferFunction>
    void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
    {
        // Both branches transfer m_RotationCurves and then m_CompressedRotationCurves, so the
        // stored layout is the same whatever m_Compressed says; the list not in use is empty when
        // written.
        if (!m_Compressed)
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaFlagHidden);
            transfer.Align();
            dynamic_array<CompressedAnimationCurve> none(kMemTempAlloc);
            transfer.Transfer(none, "m_CompressedRotationCurves", kMetaFlagHidden);
            transfer.Align();
            return;
        }
        // For a compressed clip the plain list is written empty, and plain curves met while
        // reading land in this temporary and are discarded.
        dynamic_array<QuaternionCurve> dropped(kMemTempAlloc);
        transfer.Transfer(dropped, "m_RotationCurves", kMetaFlagHidden);
        transfer.Align();
        if ((transfer.GetFlags() & kTransferGatherReferences) != 0)
            return;
        dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
        // m_RotationCurves stays the form used in memory. The packed form exists only during the
        // transfer: built here when writing, unpacked below when reading.
        if (transfer.IsWriting())
            CompressRotationCurves(compressed);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaFlagHidden);
        // Asked straight after the transfer, since the answer concerns the last property only.
        const bool found = transfer.DidReadLastProperty();
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            if (found)
                DecompressRotationCurves(compressed, transfer.GetStream().GetPath().c_str());
    }

    template<class TransferFunction>
    void AnimationClip::Transfer(TransferFunction& transfer)
    {
        Motion::Transfer(transfer);
        transfer.SetVersion(6);
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_Compressed, "m_Compressed", 0x10);
        transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 0x10);
        transfer.Align();
        // Must follow m_Compressed, which decides the branch taken inside.
        TransferRotationCurves(transfer);
        transfer.Transfer(m_EulerCurves, "m_EulerCurves", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_Bounds, "m_Bounds");
        if (transfer.IsSafeRead())
        {
            if (transfer.IsOldVersion(5))
            {
                int32_t animationType = 0;
                transfer.Transfer(animationType, "m_AnimationType");
                // Replaces the m_Legacy value transferred above. A stored type of 1 gives true, 2
                // gives false, and a missing field gives true.
                m_Legacy = transfer.DidReadLastProperty() ? animationType == 1 : true;
            }
            // Placed after the curve lists, so the curves are already loaded when they are
            // renamed.
            if (transfer.IsOldVersion(4) && !UsesHumanoidCurves())
                RenameOldRootMotionCurves();
        }
        TransferMuscleClip(transfer);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        transfer.Transfer(m_Events, "m_Events", kMetaFlagHidden);
        transfer.Align();
    }
}
