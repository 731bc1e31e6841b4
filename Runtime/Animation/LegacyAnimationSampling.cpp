// The legacy Animation component's binding of its clips' curves, and its update: advancing the
// states, the queue, and sampling and blending the states onto the bound targets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/xxHash32.h"

using jorvane::AnimationClip;
using jorvane::AnimationState;

namespace jorvane
{
    namespace
    {
        constexpr uint32_t kLegacyHashSeed = 0x8F37154B;
        // Weights at or below this count as nothing: such a state is not sampled, a layer whose
        // weights add up to no more is not synced, and a weight total that small gives all zeros
        // instead of being scaled up.
        constexpr float kSampleThreshold = 0.0001f;

        // These values live in the low five bits of BoundCurve::bindType, so a new one has to stay
        // below 32. The numbers 1 to 4 also serve as the curve kinds that ForEachClipCurve hands
        // out, and KindMatches compares the two directly.
        enum LegacyBindType : int32_t
        {
            kLegacyPosition = 1,
            kLegacyRotation = 2,
            kLegacyScale = 3,
            kLegacyEuler = 4,
            kLegacyMaterialFloat = 14,
            kLegacyMaterialVector = 15,
            kLegacyMaterialScaleOffset = 16,
        };

        // For materials the bits above the low five hold the property name ID and the component,
        // so a raw bindType must not be compared with the enum. Example: 0x40000C8F & 0x1F gives
        // 15, kLegacyMaterialVector.
        inline int32_t BaseType(int32_t bindType) { return bindType & 0x1F; }
        inline bool IsTransformType(int32_t type) { return type >= kLegacyPosition && type <= kLegacyEuler; }

        // A NaN or infinite end time makes the curve unusable, as does having no keys.
        bool UsableRange(int keyCount, float first, float last) { return keyCount > 0 && std::isfinite(first) && std::isfinite(last); }
        template<class Curve>
        bool UsableCurve(const Curve& curve)
        {
            // Curves that fail here never enter a state's curve table. SampleAdditive relies on
            // that when it reads key 0 as the reference pose without looking at the key count.
            const int n = curve.GetKeyCount();
            return n > 0 && UsableRange(n, curve.GetKey(0).time, curve.GetKey(n - 1).time);
        }

        // The cast is unchecked. KindMatches is what keeps a curve of another class out of a
        // column that is sampled as a vector.
        Vector3f SampleVector(const void* curve, float t) { return static_cast<const AnimationCurveVec3*>(curve)->EvaluateClamped(t); }

        // The factor is pi / 180, so 180 degrees become about 3.14159 radians before the
        // conversion in ZXY order.
        Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees) { return EulerToQuaternion(degrees * 0.017453292f, kOrderZXY); }

        // Euler and quaternion curves are stored as different classes behind the same void
        // pointer, so the type passed in has to be the one the record was bound with. Both come
        // out as quaternions, which lets one blend loop serve both.
        Quaternionf SampleRotation(int32_t type, const void* curve, float t)
        {
            if (type == kLegacyEuler)
                return EulerDegreesToQuaternion(SampleVector(curve, t));
            return static_cast<const AnimationCurveQuat*>(curve)->EvaluateClamped(t);
        }

        float SampleFloat(const void* curve, float t) { return static_cast<const AnimationCurve*>(curve)->Evaluate(t); }

        // A weighted sum of rotations is not of unit length. Below 0.00001 its direction means
        // nothing and the division would blow up, so the identity is returned instead.
        Quaternionf NormalizeOrIdentity(const Quaternionf& q)
        {
            const float length = Magnitude(q);
            return length < 0.00001f ? Quaternionf::identity : q / length;
        }

        // Adds a weighted sample, turned into the running sum's hemisphere.
        inline void AccumulateRotation(Quaternionf& sum, const Quaternionf& q, float w)
        {
            // q and -q are the same rotation, but adding them cancels. With two samples q and -q
            // at weight 0.5 the sum is first 0.5q, the dot product with -q is negative, and
            // subtracting gives q rather than zero. The first sample meets a zero sum, whose dot
            // product is 0, and is added as it is.
            if (Dot(sum, q) < 0.0f)
                sum = sum - q * w;
            else
                sum = sum + q * w;
        }

        // A binding key of one clip curve.
        struct LegacyKey
        {
            // The strings are borrowed from the clip's curves, so a key is valid only while those
            // curves stay in place. RebuildBindings keeps its keys in local maps for this reason.
            int32_t hash;
            const TypeRecord* type;
            const char* path;
            const char* attribute;
            int32_t script;
        };

        // The hash alone cannot decide: LegacyBindingHash maps every negative value to 2, so many
        // unrelated keys share that hash. The integer comparisons come first to spare most string
        // comparisons.
        bool SameKey(const LegacyKey& a, const LegacyKey& b)
        {
            return a.hash == b.hash && a.type == b.type && std::strcmp(a.path, b.path) == 0 && std::strcmp(a.attribute, b.attribute) == 0 && a.script == b.script;
        }

        // An insertion-ordered set of keys. The index it returns is used as the position in
        // m_BoundCurves and as the column in each state's curve table, so keys must not be
        // reordered once indices have been handed out.
        class KeyMap
        {
        public:
            // The key's index, inserting it at the end when new.
            size_t Insert(const LegacyKey& key)
            {
                const size_t found = Find(key);
                if (found != SIZE_MAX)
                    return found;
                // Reads the size before the push, which is the index the new key is about to get.
                m_ByHash.emplace(key.hash, keys.size());
                keys.push_back(key);
                return keys.size() - 1;
            }
            size_t Find(const LegacyKey& key) const
            {
                auto range = m_ByHash.equal_range(key.hash);
                for (auto it = range.first; it != range.second; ++it)
                    if (SameKey(keys[it->second], key))
                        return it->second;
                // SIZE_MAX means not found. It can't collide with a real index.
                return SIZE_MAX;
            }
            std::vector<LegacyKey> keys;

        private:
            std::unordered_multimap<int32_t, size_t> m_ByHash;
        };

        // Calls visit(key, curve, kind) for every curve of the clip: kind 1 to 4 the transform curve
        // kinds, 5 a float curve.
        template<class Visit>
        void ForEachClipCurve(AnimationClip& clip, Visit&& visit)
        {
            // The visitor also receives whether the curve is usable, between the curve and its
            // kind. The curve pointer refers to the clip's own storage, so whatever keeps it has
            // to be refreshed when the clip's curves change. RebuildBindings calls this twice,
            // first for the keys and then for the curves.
            for (QuaternionCurve& c : clip.GetRotationCurves())
                visit(LegacyKey{LegacyBindingHash(c.path.c_str(), "m_LocalRotation"), TYPEOF(Transform), c.path.c_str(), "m_LocalRotation", 0},
                      static_cast<const void*>(&c.curve), UsableCurve(c.curve), kLegacyRotation);
            for (Vector3Curve& c : clip.GetEulerCurves())
                visit(LegacyKey{LegacyBindingHash(c.path.c_str(), "m_LocalEuler"), TYPEOF(Transform), c.path.c_str(), "m_LocalEuler", 0},
                      static_cast<const void*>(&c.curve), UsableCurve(c.curve), kLegacyEuler);
            for (Vector3Curve& c : clip.GetPositionCurves())
                visit(LegacyKey{LegacyBindingHash(c.path.c_str(), "m_LocalPosition"), TYPEOF(Transform), c.path.c_str(), "m_LocalPosition", 0},
                      static_cast<const void*>(&c.curve), UsableCurve(c.curve), kLegacyPosition);
            for (Vector3Curve& c : clip.GetScaleCurves())
                visit(LegacyKey{LegacyBindingHash(c.path.c_str(), "m_LocalScale"), TYPEOF(Transform), c.path.c_str(), "m_LocalScale", 0},
                      static_cast<const void*>(&c.curve), UsableCurve(c.curve), kLegacyScale);
            for (FloatCurve& c : clip.GetFloatCurves())
                visit(LegacyKey{LegacyBindingHash(c.path.c_str(), c.attribute.c_str()), c.classID, c.path.c_str(), c.attribute.c_str(), c.script.instanceID},
                      static_cast<const void*>(&c.curve), UsableCurve(c.curve), 5);
        }

        // Whether a curve of that kind writes a value of the bind type.
        bool KindMatches(int kind, int32_t bindType)
        {
            // Guards the void pointer casts of the samplers. A float curve on Transform with the
            // attribute "m_LocalPosition" and no script yields the same key as a position curve
            // and so finds a record of type 1. Its kind 5 does not match, and it is left out
            // instead of being read as a vector curve.
            const int32_t type = BaseType(bindType);
            if (kind == 5)
                return type >= 5;
            if (kind == kLegacyRotation)
                return type == kLegacyRotation;
            return type == kind;
        }

        // Picks the component from the first character after the dot, except that for scale and
        // offset the attribute's last character separates x from y. "scale.x" gives 0, "scale.y"
        // 1, "offset.x" 2 and "offset.y" 3, all in one four-component value.
        bool MaterialComponent(char c, int& type, int& component, char last)
        {
            switch (c)
            {
                case 'r':
                case 'x': component = 0; type = kLegacyMaterialVector; return true;
                case 'g':
                case 'y': component = 1; type = kLegacyMaterialVector; return true;
                case 'b':
                case 'z': component = 2; type = kLegacyMaterialVector; return true;
                case 'a':
                case 'w': component = 3; type = kLegacyMaterialVector; return true;
                case 's': component = last == 'x' ? 0 : 1; type = kLegacyMaterialScaleOffset; return true;
                case 'o': component = last == 'x' ? 2 : 3; type = kLegacyMaterialScaleOffset; return true;
                default: return false;
            }
        }

        // Splits "[index].name.component", where the index and the component are both optional.
        // "[1]._Color.g" gives material 1, name _Color, component 1 and the vector type; a plain
        // "_Cutoff" gives material 0 and the float type. The caller sets targetObject.
        bool ResolveMaterial(const char* attribute, BoundCurve& out)
        {
            const char* rest = attribute;
            intptr_t index = 0;
            if (rest[0] == '[')
            {
                // With an index, the first dot ends the bracket part. Without that dot no property
                // name follows, and the attribute does not bind.
                const char* dot = std::strchr(rest, '.');
                if (dot == nullptr)
                    return false;
                // The index is applied as an int: one past 32 bits would wrap onto another material.
                const long parsed = std::strtol(rest + 1, nullptr, 10);
                if (parsed < long(INT32_MIN) || parsed > long(INT32_MAX))
                    return false;
                // A negative index is accepted here and dropped by the range test in
                // ApplyLegacyFloat when the value is written.
                index = intptr_t(parsed);
                rest = dot + 1;
            }
            const char* dot = std::strchr(rest, '.');
            int type = kLegacyMaterialFloat;
            int component = 0;
            core::string name;
            if (dot == nullptr)
                name = rest;
            else
            {
                name = core::string(rest, size_t(dot - rest));
                const char c = dot[1];
                const size_t length = std::strlen(rest);
                const char last = length > 0 ? rest[length - 1] : 0;
                // A colour component is the attribute's last character.
                if (c == 'r' && dot[2] != 0)
                    return false;
                if (!MaterialComponent(c, type, component, last))
                    return false;
            }
            // Cut to 24 bits to fit between the type and the component; ApplyLegacyFloat masks
            // with the same value when it reads the ID back.
            const int32_t nameID = ShaderPropertyNameToID(name.c_str()) & 0xFFFFFF;
            // Bits 0 to 4 hold the type, 5 to 28 the name ID, 29 and up the component. Type 15,
            // name ID 100 and component 2 give 15 | 0xC80 | 0x40000000 = 0x40000C8F. The shifts
            // are done unsigned and must match the unpacking in ApplyLegacyFloat.
            out.bindType = int32_t(uint32_t(type) | (uint32_t(component) << 29) | (uint32_t(nameID) << 5));
            // Not an address for material records: the field carries the material index as a plain
            // integer and must not be dereferenced.
            out.targetAddress = reinterpret_cast<void*>(index);
            return true;
        }

        Transform* AnimationRootOf(Animation& animation)
        {
            GameObject* gameObject = animation.GetGameObjectPtr();
            return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
        }

        // Stops descending at a marked transform, so no transform in out lies below another one
        // and Sample queues each moved hierarchy once. A transform that is marked several times,
        // once per bound curve, is still added once because the walk meets it once.
        void CollectTopmostMarked(Transform& t, const std::vector<Transform*>& marked, std::vector<Transform*>& out)
        {
            if (std::find(marked.begin(), marked.end(), &t) != marked.end())
            {
                out.push_back(&t);
                return;
            }
            for (size_t i = 0; i < t.GetChildCount(); ++i)
                CollectTopmostMarked(t.GetChild(i), marked, out);
        }

        // Blend weights over a run of states (one per state; states outside the include list get 0):
        // higher layers take weight first, a layer's weights are scaled down to sum 1, and the result
        // is normalised.
        void ComputeWeights(AnimationState* const* states, int count, const uint8_t* include, float* out)
        {
            // One sum per run of equal layers, which can be as many as there are states. The stack
            // array covers the masked path; SamplePerCurve may pass more states than that and gets
            // the heap array.
            float groupSumsLocal[Animation::kMaxActiveStates + 1];
            dynamic_array<float> groupSumsHeap(kMemTempAlloc);
            float* groupSums = groupSumsLocal;
            if (count > Animation::kMaxActiveStates)
            {
                groupSumsHeap.resize_initialized(size_t(count) + 1, 0.0f);
                groupSums = groupSumsHeap.data();
            }
            int group = 0;
            groupSums[0] = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                // A new group starts when the layer differs from the previous state's, so states
                // of one layer must lie side by side, highest layer first. SortsBefore provides
                // that order.
                if (i > 0 && states[i]->GetLayer() != states[i - 1]->GetLayer())
                    groupSums[++group] = 0.0f;
                if (include[i])
                    groupSums[group] += states[i]->GetWeight();
            }
            float remaining = 1.0f;
            for (int g = 0; g <= group; ++g)
            {
                const float sum = groupSums[g];
                // Dividing by at least 1 scales a layer down but never up. Layer 1 with weight 0.3
                // over layer 0 with weight 1 leaves 0.7 for layer 0, so the weights are 0.3 and
                // 0.7. Two states of weight 1 in one layer get 0.5 each and leave nothing below.
                groupSums[g] = remaining / std::max(sum, 1.0f);
                remaining = remaining - sum * remaining;
                // A layer sum above 1 drives the remainder negative. The negated test also turns a
                // NaN into 0.
                if (!(remaining > 0.0f))
                    remaining = 0.0f;
            }
            group = 0;
            float total = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                if (i > 0 && states[i]->GetLayer() != states[i - 1]->GetLayer())
                    ++group;
                out[i] = include[i] ? groupSums[group] * states[i]->GetWeight() : 0.0f;
                total += out[i];
            }
            // A lone state of weight 0.25 comes out as 1, because the legacy blend has no base
            // pose to fill the rest with. States that have no curve for the target are excluded
            // before this, so they don't dilute the others.
            const float scale = total > kSampleThreshold ? 1.0f / total : 0.0f;
            for (int i = 0; i < count; ++i)
                out[i] *= scale;
        }

        // Comparator for m_States. Putting higher layers first and keeping a layer together is
        // what ComputeWeights depends on; the name makes the order within a layer independent of
        // the order in which states were added.
        bool SortsBefore(const AnimationState* a, const AnimationState* b)
        {
            if (a->GetLayer() != b->GetLayer())
                return a->GetLayer() > b->GetLayer();
            // The name that compares greater first; of a name and its prefix the longer first.
            return a->GetName().compare(b->GetName()) > 0;
        }

        // Wakes each object written directly once, when the written target changes and at the end.
        struct AwakeTracker
        {
            // The object written last and not yet woken. Records of one target usually follow each
            // other, so a run of writes ends in a single wake; a target that returns after another
            // one is woken again.
            Object* last = nullptr;
            void Wrote(const BoundCurve& bound)
            {
                const int32_t type = BaseType(bound.bindType);
                // Writes of other types, and those through a custom binding, need no wake from
                // here and leave the pending object as it is.
                if (bound.customBinding != nullptr || !(type == 5 || type == 6 || type == 10 || type == 11))
                    return;
                if (bound.targetObject != last)
                    Flush();
                last = bound.targetObject;
            }
            // Must also be called after the last curve, since Wrote wakes an object only when a
            // different one follows.
            void Flush()
            {
                if (last != nullptr)
                    last->AwakeAfterLoad(AwakeFromLoadMode(16));
                last = nullptr;
            }
        };

        // The blend of one bound curve over the states with their weights. The states' curve tables
        // and wrapped times are read once per sample into tables and times.
        struct Blender
        {
            // Handed to the transform setters with each write; see SystemMaskOf for its value.
            uint64_t systemMask;
            AwakeTracker awake;
            // tables[k][j] is state k's curve for bound curve j, or null when the state does not
            // animate it. Both arrays belong to the sampling method and have to outlive the Blend
            // calls.
            const void* const* const* tables = nullptr;
            const float* times = nullptr;

            void Blend(size_t curveIndex, const BoundCurve& bound, const float* weights, int count)
            {
                const int32_t type = BaseType(bound.bindType);
                switch (type)
                {
                    case kLegacyPosition:
                    case kLegacyScale:
                    {
                        Vector3f sum(0.0f, 0.0f, 0.0f);
                        bool any = false;
                        // The weight is tested before the table is touched: a state without a
                        // curve table has a null entry here, and its weight is 0 because it was
                        // not included.
                        for (int k = 0; k < count; ++k)
                            if (weights[k] > 0.0f)
                                if (const void* curve = tables[k][curveIndex])
                                {
                                    sum += SampleVector(curve, times[k]) * weights[k];
                                    any = true;
                                }
                        // When no state contributes, the target keeps its value instead of being
                        // set to zero.
                        if (!any)
                            return;
                        Transform* t = static_cast<Transform*>(bound.targetObject);
                        if (type == kLegacyPosition)
                            t->SetLocalPositionWithoutNotification(sum, systemMask);
                        else
                            t->SetLocalScaleWithoutNotification(sum, systemMask);
                        return;
                    }
                    case kLegacyRotation:
                    case kLegacyEuler:
                    {
                        // Starts at zero, not at the identity, which would act as an extra sample.
                        // NormalizeOrIdentity brings the weighted sum back to unit length.
                        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
                        bool any = false;
                        for (int k = 0; k < count; ++k)
                            if (weights[k] > 0.0f)
                                if (const void* curve = tables[k][curveIndex])
                                {
                                    AccumulateRotation(sum, SampleRotation(type, curve, times[k]), weights[k]);
                                    any = true;
                                }
                        if (any)
                            static_cast<Transform*>(bound.targetObject)->SetLocalRotationWithoutNotification(NormalizeOrIdentity(sum), systemMask);
                        return;
                    }
                    default:
                    {
                        float value = 0.0f;
                        bool any = false;
                        float best = kSampleThreshold;
                        for (int k = 0; k < count; ++k)
                            if (weights[k] > 0.0f)
                                if (const void* curve = tables[k][curveIndex])
                                {
                                    const float sample = SampleFloat(curve, times[k]);
                                    // Enum values can't be averaged, so the state with the largest
                                    // weight decides. With values 1 and 3 at weights 0.4 and 0.6
                                    // the result is 3, not 2.2. On equal weights the state earlier
                                    // in the list wins, as the comparison is strict.
                                    if (type == kBoundEnum)
                                    {
                                        if (weights[k] > best)
                                        {
                                            best = weights[k];
                                            value = sample;
                                            any = true;
                                        }
                                    }
                                    else
                                    {
                                        value += sample * weights[k];
                                        any = true;
                                    }
                                }
                        if (!any)
                            return;
                        ApplyLegacyFloat(bound, value);
                        awake.Wrote(bound);
                        return;
                    }
                }
            }
        };
    }

    int32_t LegacyBindingHash(const char* path, const char* attribute)
    {
        // The XOR is symmetric, so swapping path and attribute gives the same hash, and equal
        // strings give 4. KeyMap compares the full key for that reason.
        const uint32_t hash = ComputeXXHash32(path, std::strlen(path), kLegacyHashSeed) ^ 4u ^ ComputeXXHash32(attribute, std::strlen(attribute), kLegacyHashSeed);
        // The cast comes before the maximum: a hash with the top bit set is negative and becomes
        // 2, so about half of all keys end up there.
        return std::max<int32_t>(2, int32_t(hash));
    }

    bool ResolveLegacyBinding(const TypeRecord* type, const char* attribute, Object& target, BoundCurve& out)
    {
        // An attribute that is none of the four names falls through to the field tables below.
        if (type != nullptr && type->IsDerivedFrom(TYPEOF(Transform)))
        {
            const struct
            {
                const char* name;
                int32_t type;
            } kParts[] = {{"m_LocalPosition", kLegacyPosition}, {"m_LocalScale", kLegacyScale}, {"m_LocalRotation", kLegacyRotation}, {"m_LocalEuler", kLegacyEuler}};
            for (const auto& part : kParts)
                if (std::strcmp(attribute, part.name) == 0)
                {
                    out.bindType = part.type;
                    out.targetAddress = &target;
                    out.targetObject = &target;
                    return true;
                }
        }
        else if (type == TYPEOF(Material))
        {
            // A material attribute that fails to parse ends the search here. The target has to be
            // the Renderer, because ApplyLegacyFloat casts targetObject back to one.
            if (!ResolveMaterial(attribute, out))
                return false;
            out.targetObject = &target;
            return true;
        }
        else if (type == TYPEOF(GameObject) && std::strcmp(attribute, "m_IsActive") == 0)
        {
            out.bindType = kBoundGameObjectActive;
            out.targetAddress = &target;
            out.targetObject = &target;
            return true;
        }
        // Any other field of the target: the binding cache's field tables.
        GenericBindingCache* cache = GetGenericBindingCache();
        // The cache binds relative to a transform, so a game object is replaced by its transform.
        // Any other kind of target leaves this null and does not bind.
        Transform* transform = nullptr;
        if (Transform* t = dynamic_engine_cast<Transform>(&target))
            transform = t;
        else if (GameObject* go = dynamic_engine_cast<GameObject>(&target))
            transform = static_cast<Transform*>(go->GetTransformComponent());
        if (cache == nullptr || transform == nullptr)
            return false;
        const GenericBinding binding = cache->CreateGenericBinding("", type, 0, attribute, false);
        cache->Bind(binding, *transform, out);
        return out.bindType != kUnbound;
    }

    void ApplyLegacyFloat(const BoundCurve& bound, float value)
    {
        const int32_t type = BaseType(bound.bindType);
        // Non-material types and custom bindings go through the generic setter. The custom binding
        // is tested as well because the bits of its bindType need not follow the material layout.
        if (type < kLegacyMaterialFloat || bound.customBinding != nullptr)
        {
            if (type == 12 || type == 13)
                return;
            (void)SetBoundFloatValue(bound, value);
            return;
        }
        Renderer* renderer = static_cast<Renderer*>(bound.targetObject);
        const int index = int(reinterpret_cast<intptr_t>(bound.targetAddress));
        // Checked at each write, since the renderer's material count can change after the binding
        // was made.
        if (index < 0 || index >= renderer->GetMaterialCount())
            return;
        Material* material = PPtr<Material>(renderer->GetMaterialInstance(index)).Resolve();
        if (material == nullptr)
            return;
        // Shifted as unsigned so that a set top bit is not smeared into the ID or the component.
        const int32_t nameID = int32_t((uint32_t(bound.bindType) >> 5) & 0xFFFFFF);
        const int component = int(uint32_t(bound.bindType) >> 29);
        switch (type)
        {
            case kLegacyMaterialFloat: material->SetFloatFromScript(nameID, value); break;
            case kLegacyMaterialVector: material->SetColorIndexed(nameID, component, value); break;
            case kLegacyMaterialScaleOffset: material->SetTextureScaleAndOffsetIndexed(nameID, component, value); break;
            default: break;
        }
    }
}

using namespace jorvane;

// Keeps dead pointers out of the sampling code: m_BoundCurves stores raw targets, and an object
// may be destroyed between two samples. The removal count makes the usual case a single
// comparison. A stored 0 that equals a count of 0 is harmless, as nothing has left the table yet.
void Animation::ValidateBindings()
{
    // No object has left the id table since every target was last found: they all still are.
    const uint64_t removals = GetInstanceIDTableRemovalCount();
    if (m_BindingsCheckedAt == removals)
        return;
    // Records of one target lie together (the bindings are ordered by path): each target is looked
    // up once.
    const Object* checked = nullptr;
    for (const BoundCurve& bound : m_BoundCurves)
    {
        if (bound.targetObject == nullptr || bound.targetObject == checked)
            continue;
        // Comparing the pointer catches both an ID that no longer resolves and one that now
        // resolves to another object.
        if (ResolveInstanceID(bound.targetInstanceID) != bound.targetObject)
        {
            // Returns at once, because releasing the bindings ends the list this loop walks
            // through.
            ReleaseBindings();
            return;
        }
        checked = bound.targetObject;
    }
    m_BindingsCheckedAt = removals;
}

// Rebuilds in three steps: collect the distinct keys of all states' clips, bind each key to an
// object below the root, then fill each state's curve table with pointers to the clip's curves.
// The same index means the same target in m_BoundCurves and in all the tables.
void Animation::RebuildBindings()
{
    m_BoundCurves.clear_dealloc();
    m_BindingsCheckedAt = 0;
    m_AnimatedTransforms.clear();
    m_DirtyFlags &= ~uint32_t(kRebuildBindings);
    // Makes BuildActiveStates see a changed set and write the activeStateMask of the new records,
    // which start at 0.
    m_ActiveStateCount = 0;
    for (AnimationState* state : m_States)
        state->ReleaseCurveTable();
    Transform* root = AnimationRootOf(*this);
    // Without a root the component is left with no bound curves and no curve tables, and Sample
    // returns early.
    if (root == nullptr)
        return;

    KeyMap collected;
    for (AnimationState* state : m_States)
        if (AnimationClip* clip = state->GetClip())
            ForEachClipCurve(*clip, [&](const LegacyKey& key, const void*, bool, int) { collected.Insert(key); });
    // Ordered by path, so that the records of one target lie together.
    std::vector<LegacyKey> ordered = collected.keys;
    std::stable_sort(ordered.begin(), ordered.end(), [](const LegacyKey& a, const LegacyKey& b) { return std::strcmp(a.path, b.path) < 0; });
    // Sorting invalidates the indices of the first map, so a second one is filled in the final
    // order. The stable sort keeps the collected order among keys of the same path.
    KeyMap keys;
    for (const LegacyKey& key : ordered)
        keys.Insert(key);

    // Keys that fail to bind keep their default record, so the indices of the others stay in line
    // with the key map.
    m_BoundCurves.resize_initialized(keys.keys.size(), BoundCurve());
    std::vector<Transform*> marked;
    GenericBindingCache* cache = GetGenericBindingCache();
    for (size_t i = 0; i < keys.keys.size(); ++i)
    {
        const LegacyKey& key = keys.keys[i];
        // An empty path means the component's own transform.
        Transform* transform = key.path[0] == 0 ? root : FindTransformByRelativePath(*root, key.path, false);
        if (transform == nullptr || key.type == nullptr)
            continue;
        BoundCurve bound;
        bool bound_ok = false;
        // Curves on the game object, its transform and its materials have legacy bindings. Curves
        // on an Animator are left unbound, and any other type goes to the generic cache together
        // with its script.
        if (key.type == TYPEOF(GameObject))
            bound_ok = ResolveLegacyBinding(key.type, key.attribute, transform->GetGameObject(), bound);
        else if (key.type == TYPEOF(Animator))
            bound_ok = false;
        else if (key.type->IsDerivedFrom(TYPEOF(Transform)))
            bound_ok = ResolveLegacyBinding(key.type, key.attribute, *transform, bound);
        else if (key.type == TYPEOF(Material))
        {
            if (Renderer* renderer = transform->GetGameObject().QueryComponent<Renderer>())
                bound_ok = ResolveLegacyBinding(key.type, key.attribute, *renderer, bound);
        }
        else if (cache != nullptr)
        {
            const GenericBinding binding = cache->CreateGenericBinding(key.path, key.type, key.script, key.attribute, false);
            cache->Bind(binding, *transform, bound);
            bound_ok = bound.bindType != kUnbound && bound.targetObject != nullptr;
        }
        if (!bound_ok)
            continue;
        // ValidateBindings looks the target up by this ID, so the raw pointer need not be
        // dereferenced to learn whether it is still alive.
        bound.targetInstanceID = bound.targetObject != nullptr ? bound.targetObject->GetInstanceID() : 0;
        bound.activeStateMask = 0;
        m_BoundCurves[i] = bound;
        if (key.type->IsDerivedFrom(TYPEOF(Transform)) && IsTransformType(BaseType(bound.bindType)))
            marked.push_back(static_cast<Transform*>(bound.targetObject));
    }
    if (!marked.empty())
        CollectTopmostMarked(*root, marked, m_AnimatedTransforms);

    for (AnimationState* state : m_States)
    {
        // Done even when nothing was bound, so that each table has one column per record.
        state->AllocateCurveTable(m_BoundCurves.size());
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || m_BoundCurves.empty())
            continue;
        ForEachClipCurve(*clip, [&](const LegacyKey& key, const void* curve, bool usable, int kind) {
            if (!usable)
                return;
            const size_t index = keys.Find(key);
            if (index == SIZE_MAX)
                return;
            const BoundCurve& bound = m_BoundCurves[index];
            if (bound.bindType == kUnbound || !KindMatches(kind, bound.bindType))
                return;
            // A state whose mixing leaves out this transform gets no curve in the column. It then
            // takes no share of the weight there, and the other states fill the blend alone.
            if (IsTransformType(BaseType(bound.bindType)) && !state->ShouldMixTransform(*static_cast<Transform*>(bound.targetObject)))
                return;
            state->SetCurve(index, curve);
        });
    }
}

// Brings the enabled states of a layer to one common phase. Speed and time are averaged by weight
// as fractions of the clip length, then scaled back. With clips of 1 s and 2 s, speed 1 and weight
// 0.5 each, the mean speed is 0.75 lengths per second, so the synced speeds are 0.75 and 1.5.
// Times 0.2 and 1.0 average to 0.35 and become 0.35 and 0.7.
void Animation::SyncLayer(int layer)
{
    float sumSpeed = 0.0f;
    float sumTime = 0.0f;
    float total = 0.0f;
    for (AnimationState* s : m_States)
    {
        if (!s->IsEnabled() || s->GetLayer() != layer)
            continue;
        // A negative weight counts as 0. Such a state has no say in the average but is still moved
        // to it below.
        const float w = std::max(s->GetWeight(), 0.0f);
        sumSpeed += w * (s->GetSpeed() / s->GetClipStopTime());
        sumTime += w * float(s->GetTime() / double(s->GetClipStopTime()));
        total += w;
    }
    if (!(total > kSampleThreshold))
        return;
    for (AnimationState* s : m_States)
        if (s->IsEnabled() && s->GetLayer() == layer)
        {
            s->SetSyncedSpeed((sumSpeed / total) * s->GetClipStopTime());
            s->SetTime((sumTime / total) * s->GetClipStopTime());
        }
}

// Layers are synced first so that the states advance from a common phase. Then each state
// advances, the queue may start further ones, and a sample is taken if an enabled state has
// weight, a queued play started or a state has just stopped.
void Animation::UpdateAnimation(double globalTime)
{
    for (int layer : m_SyncedLayers)
        SyncLayer(layer);
    bool needsSample = false;
    AnimationState* stoppedLocal[kMaxActiveStates];
    std::vector<AnimationState*> stoppedHeap;
    int stoppedCount = 0;
    // The index moves on only when the state is still in its place: after a deletion or a change
    // made by a callback, another state may sit at i.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->IsEnabled() && state->UpdateTime(this, globalTime) && !state->HasFlag(AnimationState::kMarkedForDeletion))
        {
            if (stoppedCount < kMaxActiveStates)
                stoppedLocal[stoppedCount] = state;
            else
                stoppedHeap.push_back(state);
            ++stoppedCount;
        }
        // An event callback may have changed the list.
        if (i >= m_States.size() || m_States[i] != state)
            continue;
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > kSampleThreshold)
            needsSample = true;
        // Collected here and acted on in Sample, which rebuilds the bindings or sorts the states
        // before it blends.
        m_DirtyFlags |= uint32_t(state->TakeDirtyMask());
        if (state->HasFlag(AnimationState::kMarkedForDeletion))
        {
            // The queue holds plain pointers to states, so its entries go before the state is
            // deleted.
            for (size_t q = 0; q < m_Queue.size();)
                if (m_Queue[q].state == state)
                    m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(q));
                else
                    ++q;
            for (int k = 0; k < stoppedCount && k < kMaxActiveStates; ++k)
                if (stoppedLocal[k] == state)
                    stoppedLocal[k] = nullptr;
            m_States.erase(m_States.begin() + std::ptrdiff_t(i));
            VELTO_DELETE(state, kMemAnimation);
            m_DirtyFlags |= kResortStates;
            // m_ActiveStates may still hold the deleted pointer. With the count at 0 it is not
            // compared, so a new state at the same address can't pass for the old one.
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }
    // Runs after the states have advanced. A play started now is sampled in this same update.
    if (ProcessQueue())
        needsSample = true;
    auto forStopped = [&](auto&& f) {
        for (int k = 0; k < stoppedCount; ++k)
        {
            AnimationState* s = k < kMaxActiveStates ? stoppedLocal[k] : stoppedHeap[size_t(k - kMaxActiveStates)];
            if (s != nullptr)
                f(*s);
        }
    };
    if (stoppedCount > 0)
    {
        // States that stopped in this update are sampled once more, so the targets receive their
        // last pose. EndFinalSample must follow the sample to close what BeginFinalSample opened.
        forStopped([](AnimationState& s) { s.BeginFinalSample(); });
        needsSample = true;
    }
    else if (!needsSample)
        return;
    Sample();
    forStopped([](AnimationState& s) { s.EndFinalSample(); });
}

// Gathers the blended states in m_States order and, when the set has changed, rewrites each
// record's mask. False means there are more than 32, too many for the mask bits; the members are
// untouched then, and Sample uses SamplePerCurve.
bool Animation::BuildActiveStates()
{
    AnimationState* candidates[kMaxActiveStates];
    int count = 0;
    for (AnimationState* s : m_States)
    {
        if (s->GetClip() == nullptr || !s->IsEnabled() || !(s->GetWeight() > kSampleThreshold) || s->GetBlendMode() != kBlendModeBlend)
            continue;
        if (count == kMaxActiveStates)
            return false;
        candidates[count++] = s;
    }
    // Same states in the same order: the masks still hold. Code that changes bindings, order or
    // the list of states resets m_ActiveStateCount to defeat this shortcut.
    if (count == m_ActiveStateCount && std::equal(candidates, candidates + count, m_ActiveStates))
        return true;
    std::copy(candidates, candidates + count, m_ActiveStates);
    m_ActiveStateCount = count;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        // Bit k stands for m_ActiveStates[k]. If states 0 and 2 have a curve for this record, the
        // mask is 5.
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
            if (candidates[k]->GetCurveTable() != nullptr && candidates[k]->GetCurveTable()[j] != nullptr)
                mask |= 1u << k;
        m_BoundCurves[j].activeStateMask = mask;
    }
    return true;
}

// The order matters: dead targets are dropped first, bindings and state order are brought up to
// date next, then the blended states are written, and the additive ones are applied on top of that
// result.
void Animation::Sample()
{
    ValidateBindings();
    if ((m_DirtyFlags & kRebuildBindings) != 0)
        RebuildBindings();
    if ((m_DirtyFlags & kResortStates) != 0)
    {
        std::stable_sort(m_States.begin(), m_States.end(), &SortsBefore);
        m_DirtyFlags &= ~uint32_t(kResortStates);
        // The mask bits follow the state order, so sorting makes them stale. The curve tables
        // belong to the states and stay valid.
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    if (!BuildActiveStates())
        SamplePerCurve();
    else if (m_ActiveStateCount > 0)
        SampleMasked();
    SampleAdditive();
    // The setters used while sampling skip the change notification, so the moved hierarchies are
    // queued here, once per topmost animated transform.
    for (Transform* t : m_AnimatedTransforms)
        QueueHierarchyOf(*t);
}

namespace
{
    uint64_t SystemMaskOf(const Animation& animation)
    {
        // Gives 0 unless the component animates physics and the change dispatch exists.
        if (!animation.GetAnimatePhysics())
            return 0;
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        return dispatch != nullptr ? dispatch->GetSystemMaskForInterests(64) : 0;
    }
}

void Animation::SampleMasked()
{
    Blender blender{SystemMaskOf(*this), {}};
    const void* const* tables[kMaxActiveStates];
    float times[kMaxActiveStates];
    for (int k = 0; k < m_ActiveStateCount; ++k)
    {
        tables[k] = m_ActiveStates[k]->GetCurveTable();
        times[k] = m_ActiveStates[k]->GetWrappedTime();
    }
    blender.tables = tables;
    blender.times = times;
    float weights[kMaxActiveStates];
    uint8_t include[kMaxActiveStates];
    // Records with mask 0 are skipped, so the first one that is sampled differs from this value
    // and computes the weights.
    uint32_t previousMask = 0;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const BoundCurve& bound = m_BoundCurves[j];
        const uint32_t mask = bound.activeStateMask;
        if (mask == 0 || bound.bindType == kUnbound)
            continue;
        // Weights depend on the mask alone during one sample, so neighbouring records animated by
        // the same states share one computation.
        if (mask != previousMask)
        {
            for (int k = 0; k < m_ActiveStateCount; ++k)
                include[k] = uint8_t((mask >> k) & 1u);
            ComputeWeights(m_ActiveStates, m_ActiveStateCount, include, weights);
            previousMask = mask;
        }
        blender.Blend(j, bound, weights, m_ActiveStateCount);
    }
    blender.awake.Flush();
}

// The path for more than 32 blended states. It walks all of m_States and works out the weights
// anew for each record, which costs more but has no upper limit on states.
void Animation::SamplePerCurve()
{
    Blender blender{SystemMaskOf(*this), {}};
    const int count = int(m_States.size());
    dynamic_array<float> weights(kMemTempAlloc);
    dynamic_array<uint8_t> include(kMemTempAlloc);
    dynamic_array<const void* const*> tables(kMemTempAlloc);
    dynamic_array<float> times(kMemTempAlloc);
    weights.resize_initialized(size_t(count), 0.0f);
    include.resize_initialized(size_t(count), 0);
    tables.resize_uninitialized(size_t(count));
    times.resize_uninitialized(size_t(count));
    for (int k = 0; k < count; ++k)
    {
        tables[size_t(k)] = m_States[size_t(k)]->GetCurveTable();
        times[size_t(k)] = m_States[size_t(k)]->GetWrappedTime();
    }
    blender.tables = tables.data();
    blender.times = times.data();
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const BoundCurve& bound = m_BoundCurves[j];
        if (bound.bindType == kUnbound)
            continue;
        for (int k = 0; k < count; ++k)
        {
            const AnimationState* s = m_States[size_t(k)];
            // Repeats the conditions of BuildActiveStates, plus the test for a curve in this
            // column.
            include[size_t(k)] = uint8_t(s->GetClip() != nullptr && s->IsEnabled() && s->GetWeight() > kSampleThreshold && s->GetBlendMode() == kBlendModeBlend &&
                                         s->GetCurveTable() != nullptr && s->GetCurveTable()[j] != nullptr);
        }
        ComputeWeights(m_States.data(), count, include.data(), weights.data());
        // Drops negligible shares after the normalisation, so Blend skips their curves.
        for (int k = 0; k < count; ++k)
            if (!(weights[size_t(k)] > kSampleThreshold))
                weights[size_t(k)] = 0.0f;
        blender.Blend(j, bound, weights.data(), count);
    }
    blender.awake.Flush();
}

// Adds each additive state's change since its first key to the current local value, which is why
// it runs after the blended pass. Bound float values are not touched here, so an additive state
// affects transforms only.
void Animation::SampleAdditive()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* s : m_States)
        if (s->GetBlendMode() == kBlendModeAdditive && s->GetClip() != nullptr && s->IsEnabled() && s->GetWeight() > kSampleThreshold && s->GetCurveTable() != nullptr)
            additive.push_back(s);
    if (additive.empty())
        return;
    const uint64_t systemMask = SystemMaskOf(*this);
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const BoundCurve& bound = m_BoundCurves[j];
        const int32_t type = BaseType(bound.bindType);
        if (!IsTransformType(type))
            continue;
        Transform* t = static_cast<Transform*>(bound.targetObject);
        bool any = false;
        if (type == kLegacyPosition || type == kLegacyScale)
        {
            Vector3f value = type == kLegacyPosition ? t->GetLocalPosition() : t->GetLocalScale();
            for (AnimationState* s : additive)
                if (const void* curve = s->GetCurveTable()[j])
                {
                    // Additive weights are clamped one by one and not normalised against each
                    // other, so several states add up in full.
                    const float w = std::min(std::max(s->GetWeight(), 0.0f), 1.0f);
                    const Vector3f first = static_cast<const AnimationCurveVec3*>(curve)->GetKey(0).value;
                    // With a first key of 1, a sample of 1.5 and weight 0.5, the value grows by
                    // 0.25. At the first key's pose nothing is added.
                    value += (SampleVector(curve, s->GetWrappedTime()) - first) * w;
                    any = true;
                }
            if (!any)
                continue;
            if (type == kLegacyPosition)
                t->SetLocalPositionWithoutNotification(value, systemMask);
            else
                t->SetLocalScaleWithoutNotification(value, systemMask);
            continue;
        }
        Quaternionf q = t->GetLocalRotation();
        for (AnimationState* s : additive)
            if (const void* curve = s->GetCurveTable()[j])
            {
                const float w = std::min(std::max(s->GetWeight(), 0.0f), 1.0f);
                const Quaternionf sample = SampleRotation(type, curve, s->GetWrappedTime());
                const Quaternionf reference = type == kLegacyEuler ? EulerDegreesToQuaternion(static_cast<const AnimationCurveVec3*>(curve)->GetKey(0).value)
                                                                  : static_cast<const AnimationCurveQuat*>(curve)->GetKey(0).value;
                // The rotation that leads from the first key to the sample. Flipping it to a
                // non-negative w picks the shorter way round, so the scaling below doesn't take
                // the long arc.
                Quaternionf d = Conjugate(reference) * sample;
                if (d.w < 0.0f)
                    d = -d;
                // Interpolates from the identity by w, then normalises. A 90 degree turn about z,
                // (0, 0, 0.707, 0.707), at weight 0.5 becomes (0, 0, 0.354, 0.854) and normalises
                // to (0, 0, 0.383, 0.924), which is 45 degrees. Weight 0 gives the identity.
                const Quaternionf scaled = NormalizeOrIdentity(Quaternionf(w * d.x, w * d.y, w * d.z, w * (d.w - 1.0f) + 1.0f));
                // Multiplied on the right, so the change applies in the frame of the rotation
                // reached so far, and the order of the additive states matters.
                q = q * scaled;
                any = true;
            }
        if (any)
            t->SetLocalRotationWithoutNotification(NormalizeOrIdentity(q), systemMask);
    }
}
