#pragma once
// One playable clip slot of the legacy Animation component: the clip, its own clock (time, speed,
// wrap mode), its blend weight with an optional fade towards a target weight, its layer and blend
// mode, the table of its curves per bound curve of the owner, and the cursor that fires the clip's
// events as playback passes them. The component owns its states; scripts reach one through a managed
// wrapper kept by the state's handle (its first field, so that the wrapper's native pointer is the
// state's address).
#include <cstdint>
#include <map>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/CoreString.h"

class Transform;

namespace jorvane
{
    enum WrapMode : int32_t
    {
        kWrapDefault = 0,
        kWrapOnce = 1,
        kWrapLoop = 2,
        kWrapPingPong = 4,
        kWrapClampForever = 8,
    };

    enum AnimationBlendMode : int32_t
    {
        kBlendModeBlend = 0,
        kBlendModeAdditive = 1,
    };

    class AnimationState
    {
    public:
        enum Flags : uint16_t
        {
            kFading = 1 << 0,
            kEnabled = 1 << 1,
            kStopWhenFaded = 1 << 2,
            kAutoCleanup = 1 << 3,
            kOwnsCurveTable = 1 << 4,
            kAutoFadeOutStarted = 1 << 5,
            kMarkedForDeletion = 1 << 6,
            kHasEvents = 1 << 7,
            kIsClone = 1 << 8,
            kCursorMask = 0x600,
            kCursorValid = 0,
            kCursorReseek = 0x200,
            kCursorExhausted = 0x400,
            kCursorPausedAtEvent = 0x600,
        };
        enum DirtyBits : int32_t
        {
            kDirtyBindings = 1,
            kDirtySort = 2,
        };

        AnimationState();
        ~AnimationState();
        AnimationState(const AnimationState&) = delete;
        AnimationState& operator=(const AnimationState&) = delete;

        void Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime);

        void SetWrapMode(int32_t mode);
        int32_t GetWrapMode() const { return m_WrapMode; }
        void SetTime(float t);
        double GetTime() const { return m_Time; }
        float GetWrappedTime() const { return m_WrappedTime; }
        void SetSpeed(float s);
        float GetSpeed() const { return m_Speed; }
        float GetSyncedSpeed() const { return m_SyncedSpeed; }
        // Speed of a time-synchronised layer (the state's own speed stays).
        void SetSyncedSpeed(float s) { m_SyncedSpeed = s; }
        void SetEnabled(bool on);
        bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
        float GetWeight() const { return m_Weight; }
        void SetWeight(float w) { m_Weight = w; }
        void SetWeightImmediate(float w, bool stopWhenFaded);
        void FadeTo(float target, float length, bool stopWhenFaded);
        void SetFadeOutLength(float length) { m_FadeOutLength = length; }
        float GetFadeOutLength() const { return m_FadeOutLength; }
        float GetTargetWeight() const { return m_TargetWeight; }
        float GetFadeSpeed() const { return m_FadeSpeed; }
        float GetStopTime() const { return m_StopTime; }
        void Stop();
        // Advances the clock, fires the events passed, advances the fade; true when the state stopped.
        bool UpdateTime(Object* owner, double globalTime);
        // Sets time, weight and enabled directly (the network state writes).
        void SetRawTime(double t);

        int32_t GetLayer() const { return m_Layer; }
        void SetLayer(int32_t layer) { m_Layer = layer; }
        int32_t GetBlendMode() const { return m_BlendMode; }
        void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
        double GetLastGlobalTime() const { return m_LastGlobalTime; }
        uint16_t GetFlags() const { return m_Flags; }
        bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
        void SetFlag(uint16_t flag, bool on) { m_Flags = on ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag); }
        uint16_t GetCursorState() const { return uint16_t(m_Flags & kCursorMask); }
        void SetCursorState(uint16_t state) { m_Flags = uint16_t((m_Flags & ~kCursorMask) | state); }
        int32_t GetEventIndex() const { return m_EventIndex; }
        int32_t TakeDirtyMask()
        {
            const int32_t mask = m_DirtyMask;
            m_DirtyMask = 0;
            return mask;
        }
        void SetDirty(int32_t bits) { m_DirtyMask |= bits; }
        float GetClipStartTime() const { return m_ClipStartTime; }
        float GetClipStopTime() const { return m_ClipStopTime; }
        AnimationClip* GetClip() const { return m_Clip; }
        const core::string& GetName() const { return m_Name; }
        const core::string& GetParentName() const { return m_ParentName; }
        void SetParentName(const core::string& name) { m_ParentName = name; }
        ScriptingGCHandle& GetScriptingHandle() { return m_ScriptingHandle; }

        // The time inside the clip that t gives under the wrap mode.
        float WrapTime(float t) const;

        // Per bound curve of the owner: this state's curve of its clip, or null; the bound curve's bind
        // type says which kind (1, 3 and 4 three-float curves, 2 quaternion curves, others float).
        void AllocateCurveTable(size_t count);
        void ReleaseCurveTable();
        void ShareCurveTable(const AnimationState& source);
        const void** GetCurveTable() const { return m_CurveTable; }
        void SetCurve(size_t index, const void* curve) { m_CurveTable[index] = curve; }

        // Transforms the state is restricted to (the bool: and all their descendants).
        std::map<int32_t, bool>& GetMixingTransforms() { return m_MixingTransforms; }
        bool ShouldMixTransform(Transform& transform) const;

        void BeginFinalSample();
        void EndFinalSample();

        // The clip's change hook for every state in its list: the clip woke (clip given) or is going
        // (null; the clip empties its list afterwards).
        static void OnClipChanged(AnimationClip* clip, AnimationStateLink& states);

        // One event pass between the wrapped time and end; false when a callback set the state's time
        // or direction.
        bool FireEvents(Object* owner, bool forward, float end, float wrapBase, double timeBase, bool negate);

    private:
        void UpdateStopTime();
        void RunEventPasses(Object* owner, double oldTime, float provisional, float w);
        bool StepFade(bool complete, float dt);
        bool UpdateFading(float dt);
        void LinkToClip(AnimationClip* clip);
        void UnlinkFromClip();
        int CycleOf(double t) const;

        ScriptingGCHandle m_ScriptingHandle;
        const void** m_CurveTable = nullptr;
        float m_Weight = 0.0f;
        float m_WrappedTime = 0.0f;
        double m_Time = 0.0;
        double m_LastGlobalTime = 0.0;
        int32_t m_Layer = 0;
        float m_Speed = 1.0f;
        float m_SyncedSpeed = 1.0f;
        float m_StopTime = 0.0f;
        float m_FadeOutLength = 0.0f;
        float m_TargetWeight = 0.0f;
        uint16_t m_Flags = 0;
        int32_t m_EventIndex = -1;
        int32_t m_DirtyMask = 0;
        int32_t m_WrapMode = 0;
        int32_t m_BlendMode = 0;
        float m_FadeSpeed = 0.0f;
        float m_SavedWrappedTime = 0.0f;
        float m_SavedWeight = 0.0f;
        float m_ClipStartTime = 0.0f;
        float m_ClipStopTime = 0.0f;
        AnimationClip* m_Clip = nullptr;

    public:
        // Links the state into its clip's list of states (first, so that the list's link maps back).
        struct ClipLink : AnimationStateLink
        {
            AnimationState* owner = nullptr;
        };

    private:
        ClipLink m_ClipLink;
        core::string m_Name;
        core::string m_ParentName;
        std::map<int32_t, bool> m_MixingTransforms;
    };

    // The global time the legacy animation runs on: the time manager's current time (0 without one).
    double LegacyAnimationGlobalTime();
}
