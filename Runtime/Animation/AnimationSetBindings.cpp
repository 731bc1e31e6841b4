/*
 * Turns the curve bindings of a controller's clips into one shared slot layout plus, per clip,
 * tables saying which curve feeds each slot. A first pass collects the distinct bindings in a hash
 * set and compares their constant values; the sorted result then fixes slot numbers, output arrays
 * and value layout, which agree because they all walk that same order. A second set, filled with
 * the numbered entries, serves the per-clip lookup. Allocation failures are gathered in one flag,
 * and the whole result is torn down if it was cleared.
 */
#include "Runtime/Animation/AnimationSetBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Animation/ValueNames.h"
#include "Runtime/Objects/Core/EngineClasses.h"

namespace jorvane
{
    namespace
    {
        // Moves only upward, from unseen to constant to animated, and EntryBefore sorts the higher
        // value first. Once the clips have been walked, no entry is still unseen.
        enum Constancy
        {
            kUnseen = 0,
            kConstant = 2,
            kAnimated = 3,
        };

        bool IsRotation(uint32_t attribute) { return attribute == kBindRotation || attribute == kBindEulerRotation; }
        // Folds Euler rotation into quaternion rotation, so that a bone turned by Euler curves in
        // one clip and quaternion curves in another still gets a single rotation slot.
        uint32_t RotationAsOne(uint32_t attribute) { return attribute == kBindEulerRotation ? uint32_t(kBindRotation) : attribute; }
        bool IsTransform(const GenericBinding& b) { return b.typeID == ClassID::Transform; }
        // Muscle bindings get no value slot and stay out of the output arrays; here they matter
        // only for a clip's curveCount.
        bool IsMuscle(const GenericBinding& b) { return b.typeID == ClassID::Animator && b.customType == 8; }

        // One distinct binding of the clips.
        struct Entry
        {
            GenericBinding binding;
            int32_t valueType = kLastType;
            int32_t valueIndex = -1;
            int32_t constancy = kUnseen;
            float constants[4] = {0, 0, 0, 0};
        };

        // For two rotations customType is left out of the comparison, because on Euler curves it
        // carries the rotation order, which may differ from clip to clip without making a
        // different target.
        bool SameBinding(const GenericBinding& a, const GenericBinding& b)
        {
            const bool rotations = IsRotation(a.attribute) && IsRotation(b.attribute);
            return a.path == b.path && RotationAsOne(a.attribute) == RotationAsOne(b.attribute) && a.typeID == b.typeID &&
                   (rotations || a.customType == b.customType) && a.isPPtrCurve == b.isPPtrCurve &&
                   a.script.GetInstanceID() == b.script.GetInstanceID();
        }

        // Must give equal hashes for bindings that SameBinding calls equal, so both rotation kinds
        // share one constant. It is what the general formula gives for attribute 2: 2 * 65537 =
        // 0x20002. Fields left out here, such as the type, only cost extra probes.
        uint32_t HashBinding(const GenericBinding& b) { return b.path ^ (IsRotation(b.attribute) ? 0x20002u : b.attribute * 65537u); }

        // An open-addressing set of the bindings over the entry list.
        class BindingSet
        {
        public:
            BindingSet() : m_Slots(kMemTempAlloc), m_Entries(kMemTempAlloc) { m_Slots.resize_initialized(64, -1); }

            // The reference points into the entry array, so it holds only until the next call that
            // adds an entry.
            Entry& FindOrAdd(const GenericBinding& binding)
            {
                // Keeps the table at most half full, which also leaves Probe an empty slot to stop
                // at. With 64 slots the 33rd entry triggers growth: (32 + 1) * 2 = 66 > 64.
                if ((m_Entries.size() + 1) * 2 > m_Slots.size())
                    Grow();
                size_t slot = Probe(binding);
                if (m_Slots[slot] == -1)
                {
                    m_Slots[slot] = int32_t(m_Entries.size());
                    Entry entry;
                    entry.binding = binding;
                    m_Entries.push_back(entry);
                }
                return m_Entries[size_t(m_Slots[slot])];
            }
            const Entry* Find(const GenericBinding& binding) const
            {
                const int32_t index = m_Slots[Probe(binding)];
                return index == -1 ? nullptr : &m_Entries[size_t(index)];
            }
            dynamic_array<Entry>& Entries() { return m_Entries; }

        private:
            // Linear probing: returns the slot that holds the binding, or the empty one where it
            // belongs. The mask works as a modulo only because the slot count is a power of two.
            size_t Probe(const GenericBinding& binding) const
            {
                const size_t mask = m_Slots.size() - 1;
                for (size_t slot = HashBinding(binding) & mask;; slot = (slot + 1) & mask)
                    if (m_Slots[slot] == -1 || SameBinding(m_Entries[size_t(m_Slots[slot])].binding, binding))
                        return slot;
            }
            // Rebuilds the slots at four times the entry count, rounded up to a power of two and
            // at least 64; 32 entries give 128 slots. Entries keep their indices, only the slots
            // pointing at them move.
            void Grow()
            {
                m_Slots.clear();
                m_Slots.resize_initialized(m_Entries.size() * 4 + 64 > 64 ? NextPowerOfTwo(m_Entries.size() * 4) : 64, -1);
                for (size_t i = 0; i < m_Entries.size(); ++i)
                    m_Slots[Probe(m_Entries[i].binding)] = int32_t(i);
            }
            static size_t NextPowerOfTwo(size_t n)
            {
                size_t p = 64;
                while (p < n)
                    p *= 2;
                return p;
            }

            dynamic_array<int32_t> m_Slots;
            dynamic_array<Entry> m_Entries;
        };

        // Decides the slot numbers. Constancy comes first, and since only transforms can be
        // constant, the order is animated transforms, all other bindings, constant transforms.
        // Within each run, transforms go by kind and then by path.
        bool EntryBefore(const Entry& x, const Entry& y)
        {
            if (x.constancy != y.constancy)
                return x.constancy > y.constancy;
            const GenericBinding& a = x.binding;
            const GenericBinding& b = y.binding;
            const bool at = IsTransform(a), bt = IsTransform(b);
            if (at && bt)
            {
                if (RotationAsOne(a.attribute) != RotationAsOne(b.attribute))
                    return RotationAsOne(a.attribute) < RotationAsOne(b.attribute);
                return a.path < b.path;
            }
            if (at != bt)
                return at;
            if (a.typeID != b.typeID)
                return a.typeID < b.typeID;
            if (a.isPPtrCurve != b.isPPtrCurve)
                return a.isPPtrCurve < b.isPPtrCurve;
            if (a.customType != b.customType)
                return a.customType < b.customType;
            if (a.path != b.path)
                return a.path < b.path;
            if (a.script.GetInstanceID() != b.script.GetInstanceID())
                return a.script.GetInstanceID() < b.script.GetInstanceID();
            return RotationAsOne(a.attribute) < RotationAsOne(b.attribute);
        }

        // Copies a temporary array into allocator memory. An empty source gives null without
        // touching ok, so null alone does not mean failure; callers must look at ok.
        template<class T>
        T* CopyOut(const dynamic_array<T>& source, memory::Allocator& allocator, bool& ok)
        {
            if (source.empty())
                return nullptr;
            T* out = static_cast<T*>(allocator.Allocate(uint64_t(source.size()) * sizeof(T), alignof(T) < 16 ? alignof(T) : 16));
            if (out == nullptr)
            {
                ok = false;
                return nullptr;
            }
            for (size_t i = 0; i < source.size(); ++i)
                new (&out[i]) T(source[i]);
            return out;
        }

        int16_t* NewIndexTable(uint32_t count, int16_t initial, memory::Allocator& allocator, bool& ok)
        {
            if (count == 0)
                return nullptr;
            int16_t* table = static_cast<int16_t*>(allocator.Allocate(uint64_t(count) * sizeof(int16_t), 2));
            if (table == nullptr)
            {
                ok = false;
                return nullptr;
            }
            for (uint32_t i = 0; i < count; ++i)
                table[i] = initial;
            return table;
        }

        // The clip's curve layout, when it has one to bind.
        const Clip* ClipData(AnimationClip* clip)
        {
            const ClipMuscleConstant* constant = clip != nullptr ? clip->GetMuscleConstant() : nullptr;
            return constant != nullptr ? constant->m_Clip.Get() : nullptr;
        }

        struct SlotCounts
        {
            uint32_t positions = 0, rotations = 0, scales = 0, floats = 0, discretes = 0, pptrs = 0;
        };
    }

    // Numbers the slots only after every clip has been seen, since one clip can turn a binding
    // that is constant elsewhere into an animated one. Null clips keep their place, so
    // set->clips[c] belongs to clips[c].
    AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t clipCount, memory::Allocator& allocator)
    {
        void* block = allocator.Allocate(sizeof(AnimationSetBindings), 8);
        if (block == nullptr)
            return nullptr;
        AnimationSetBindings* result = new (block) AnimationSetBindings();
        AnimationSet* set = CreateAnimationSet(clipCount, allocator);
        if (set == nullptr)
        {
            allocator.Deallocate(block);
            return nullptr;
        }
        result->animationSet = set;
        set->layerCount = 4;

        // 1. The clip entries.
        for (uint32_t c = 0; c < clipCount; ++c)
        {
            AnimationClip* clip = clips[c];
            if (clip == nullptr)
                continue;
            set->clips[c].clip = clip;
            // Stores an address inside the clip, not a copy, so the clip has to outlive the set.
            set->clips[c].pptrCurveMapping = &clip->GetBindingConstant().pptrCurveMapping;
            if (const ClipMuscleConstant* constant = clip->GetMuscleConstant())
                set->hasRootMotion = set->hasRootMotion || ClipHasRootCurves(*constant) || ClipHasMotionCurves(*constant);
        }

        // 2. Every distinct binding, with whether its transform values are the same in every clip.
        BindingSet bindings;
        for (uint32_t c = 0; c < clipCount; ++c)
        {
            const Clip* data = ClipData(clips[c]);
            if (data == nullptr)
                continue;
            // Curves are numbered streamed first, then dense, then constant, and i is the number
            // of the binding's first curve. With 10 streamed and 5 dense curves the constants
            // start at 15, so a position at i = 18 reads constant values 3 to 5.
            const uint32_t constantStart = data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount;
            uint32_t i = 0;
            for (const GenericBinding& binding : clips[c]->GetBindingConstant().genericBindings)
            {
                Entry& entry = bindings.FindOrAdd(binding);
                const uint32_t n = CurveValueCount(binding.attribute);
                // A binding counts as constant only if it is a transform and its values lie wholly
                // within the constant data; otherwise it is animated for good, whatever other
                // clips hold.
                if (i < constantStart || !IsTransform(binding) || i - constantStart + n > data->m_ConstantClip.dataSize)
                    entry.constancy = kAnimated;
                else if (entry.constancy != kAnimated)
                {
                    const float* values = data->m_ConstantClip.data.Get() + (i - constantStart);
                    if (entry.constancy == kUnseen)
                    {
                        entry.constancy = kConstant;
                        std::memcpy(entry.constants, values, n * sizeof(float));
                    }
                    else
                        for (uint32_t k = 0; k < n; ++k)
                            if (std::fabs(values[k] - entry.constants[k]) > 0.000001f)
                                entry.constancy = kAnimated;
                }
                // Advances for every binding, muscles included, or the later bindings would be
                // matched to the wrong curves.
                i += n;
            }
        }

        // 3. Animated first, transforms before the rest, each group in a fixed order.
        dynamic_array<Entry> sorted(bindings.Entries());
        // Stable, so bindings the order does not tell apart stay as the clips brought them.
        std::stable_sort(sorted.begin(), sorted.end(), EntryBefore);

        // 4. Slots. Integer slots list every enum binding before the object-reference ones, as the
        // value layout does.
        SlotCounts counts;
        // Counted up front because the sort mixes enum and object-reference bindings by type,
        // while object-reference slots start after the last enum slot. With three enums and two
        // references the slots are 0 to 2 and 3 to 4.
        uint32_t discreteTotal = 0;
        for (const Entry& entry : sorted)
            discreteTotal += !IsTransform(entry.binding) && entry.binding.isDiscrete ? 1 : 0;
        for (Entry& entry : sorted)
        {
            const GenericBinding& b = entry.binding;
            if (IsTransform(b))
            {
                if (b.attribute == kBindPosition)
                    entry.valueType = kPositionType, entry.valueIndex = int32_t(counts.positions++);
                else if (IsRotation(b.attribute))
                    entry.valueType = kQuaternionType, entry.valueIndex = int32_t(counts.rotations++);
                else if (b.attribute == kBindScale)
                    entry.valueType = kScaleType, entry.valueIndex = int32_t(counts.scales++);
            }
            else if (b.isDiscrete)
                entry.valueType = kIntType, entry.valueIndex = int32_t(counts.discretes++);
            else if (b.isPPtrCurve)
                entry.valueType = kIntType, entry.valueIndex = int32_t(discreteTotal + counts.pptrs++);
            else if (!IsMuscle(b))
                entry.valueType = kFloatType, entry.valueIndex = int32_t(counts.floats++);
        }

        // 5. The output arrays.
        dynamic_array<TransformBinding> transforms(kMemTempAlloc);
        // Holds the values of the constant transforms back to back in transform order, three or
        // four per binding and without an index; a reader has to add up the counts from
        // animatedTransformCount on.
        dynamic_array<float> constants(kMemTempAlloc);
        dynamic_array<GenericBinding> floats(kMemTempAlloc), discretes(kMemTempAlloc), pptrs(kMemTempAlloc);
        for (const Entry& entry : sorted)
        {
            const GenericBinding& b = entry.binding;
            if (IsTransform(b))
            {
                transforms.push_back(TransformBinding{b.path, b.attribute});
                // The sort puts animated transforms first, so the last assignment leaves the
                // length of the animated run. Five animated and two constant positions give a
                // count of 5 and 6 constant floats.
                if (entry.constancy == kAnimated)
                    result->animatedTransformCount = int32_t(transforms.size());
                else
                    for (uint32_t k = 0; k < CurveValueCount(b.attribute); ++k)
                        constants.push_back(entry.constants[k]);
            }
            else if (b.isPPtrCurve)
                pptrs.push_back(b);
            else if (b.isDiscrete)
                discretes.push_back(b);
            else if (!IsMuscle(b))
                floats.push_back(b);
        }
        // The entries as the per-clip tables find them.
        BindingSet classified;
        // The first set cannot serve here: sorted is a copy, so the entries in bindings have no
        // slot numbers.
        for (const Entry& entry : sorted)
        {
            Entry& slot = classified.FindOrAdd(entry.binding);
            slot = entry;
        }

        // 6. Per clip: which curve feeds each slot.
        bool ok = true;
        const uint32_t ints = counts.discretes + counts.pptrs;
        for (uint32_t c = 0; c < clipCount && ok; ++c)
        {
            const Clip* data = ClipData(clips[c]);
            if (data == nullptr)
                continue;
            AnimationSetClip& entry = set->clips[c];
            // -1 marks a slot the clip has no curve for. Rotations get two index tables because a
            // slot may be fed by a quaternion or an Euler curve, depending on the clip.
            entry.positionIndex = NewIndexTable(counts.positions, -1, allocator, ok);
            entry.quaternionIndex = NewIndexTable(counts.rotations, -1, allocator, ok);
            entry.eulerIndex = NewIndexTable(counts.rotations, -1, allocator, ok);
            entry.eulerOrder = NewIndexTable(counts.rotations, 0, allocator, ok);
            entry.scaleIndex = NewIndexTable(counts.scales, -1, allocator, ok);
            entry.floatIndex = NewIndexTable(counts.floats, -1, allocator, ok);
            entry.intIndex = NewIndexTable(ints, -1, allocator, ok);
            entry.pptrMark = NewIndexTable(ints, 0, allocator, ok);
            if (!ok)
                break;
            uint32_t i = 0;
            int32_t curveCount = 0;
            for (const GenericBinding& binding : clips[c]->GetBindingConstant().genericBindings)
            {
                const uint32_t n = CurveValueCount(binding.attribute);
                const Entry* found = classified.Find(binding);
                if (found != nullptr && found->valueIndex >= 0)
                {
                    const int16_t curve = int16_t(i);
                    const int32_t slot = found->valueIndex;
                    switch (found->valueType)
                    {
                        case kFloatType: entry.floatIndex[slot] = curve; break;
                        case kIntType:
                            entry.intIndex[slot] = curve;
                            entry.pptrMark[slot] = binding.isPPtrCurve ? 1 : 0;
                            break;
                        case kPositionType: entry.positionIndex[slot] = curve; break;
                        case kQuaternionType:
                            // The other table keeps its -1 in this slot, which tells the two kinds
                            // apart; for Euler curves customType is the rotation order.
                            if (binding.attribute == kBindRotation)
                                entry.quaternionIndex[slot] = curve;
                            else
                            {
                                entry.eulerIndex[slot] = curve;
                                entry.eulerOrder[slot] = int16_t(binding.customType);
                            }
                            break;
                        case kScaleType: entry.scaleIndex[slot] = curve; break;
                        default: break;
                    }
                }
                // curveCount ends after the last animated curve, so trailing constant transforms
                // do not raise it. An animated position at 0 to 2, a muscle at 3 and a constant
                // scale at 4 to 6 give 4, but 7 if another clip animates that scale.
                if (found != nullptr && found->constancy == kAnimated)
                    curveCount = int32_t(i + n);
                i += n;
            }
            // Not null here, since ClipData reached the curve data through it. Curves named in its
            // index array must be covered too; an index of -1 adds nothing, as -1 + 1 is 0.
            const ClipMuscleConstant& muscle = *clips[c]->GetMuscleConstant();
            for (int32_t index : muscle.m_IndexArray)
                curveCount = std::max(curveCount, index + 1);
            entry.curveCount = curveCount;
        }

        // 7. The value layout: floats, enums, object references, then the transforms.
        const uint32_t layoutCount = uint32_t(floats.size() + discretes.size() + pptrs.size() + transforms.size());
        set->valueArrayConstant = CreateValueArrayConstant(layoutCount, kLastType, allocator);
        if (set->valueArrayConstant == nullptr)
            ok = false;
        else
        {
            ValueConstant* layout = set->valueArrayConstant->m_ValueArray.Get();
            uint32_t at = 0;
            // Floats and integers are identified by attribute, transforms by path. The position in
            // each array matches the slot number given earlier, because the arrays were filled in
            // the sorted order.
            for (size_t k = 0; k < floats.size(); ++k)
                layout[at++] = ValueConstant{floats[k].attribute, kFloatType, uint32_t(k)};
            for (size_t k = 0; k < discretes.size(); ++k)
                layout[at++] = ValueConstant{discretes[k].attribute, kIntType, uint32_t(k)};
            for (size_t k = 0; k < pptrs.size(); ++k)
                layout[at++] = ValueConstant{pptrs[k].attribute, kIntType, uint32_t(discretes.size() + k)};
            // Counted anew per kind, but over the same order as the slot numbering, so the indices
            // come out equal.
            uint32_t positions = 0, rotations = 0, scales = 0;
            for (const TransformBinding& t : transforms)
            {
                ValueConstant v{t.path, kLastType, 0};
                if (t.attribute == kBindPosition)
                    v.m_Type = kPositionType, v.m_Index = positions++;
                else if (t.attribute == kBindScale)
                    v.m_Type = kScaleType, v.m_Index = scales++;
                else if (IsRotation(t.attribute))
                    v.m_Type = kQuaternionType, v.m_Index = rotations++;
                layout[at++] = v;
            }
            set->gravityWeightIndex = FindValueIndex(*set->valueArrayConstant, GetValueNameID(kGravityWeightValueName));
        }

        // 8. The arrays in the allocator's memory.
        result->genericCount = floats.size();
        result->genericBindings = CopyOut(floats, allocator, ok);
        result->discreteCount = discretes.size();
        result->discreteBindings = CopyOut(discretes, allocator, ok);
        result->pptrCount = pptrs.size();
        result->pptrBindings = CopyOut(pptrs, allocator, ok);
        result->transformCount = transforms.size();
        result->transformBindings = CopyOut(transforms, allocator, ok);
        result->constantValueCount = constants.size();
        result->constantValues = CopyOut(constants, allocator, ok);
        if (!ok)
        {
            DestroyAnimationSetBindings(result, allocator);
            return nullptr;
        }
        return result;
    }

    // A reference that does not resolve stays in the list as null, so later clips keep their
    // index.
    AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator)
    {
        dynamic_array<AnimationClip*> resolved(kMemTempAlloc);
        for (const PPtr<AnimationClip>& clip : clips)
            resolved.push_back(static_cast<AnimationClip*>(clip));
        return CreateAnimationSetBindings(resolved.data(), uint32_t(resolved.size()), allocator);
    }

    // Needs the allocator the bindings were made with. Also cleans up half-built results, where
    // some arrays are still null. The record goes last because the pointers are read from it.
    void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator)
    {
        if (bindings == nullptr)
            return;
        DeallocateIfNotNull(bindings->genericBindings, allocator);
        DeallocateIfNotNull(bindings->pptrBindings, allocator);
        DeallocateIfNotNull(bindings->discreteBindings, allocator);
        DeallocateIfNotNull(bindings->transformBindings, allocator);
        DeallocateIfNotNull(bindings->constantValues, allocator);
        DestroyAnimationSet(bindings->animationSet, allocator);
        allocator.Deallocate(bindings);
    }
}
