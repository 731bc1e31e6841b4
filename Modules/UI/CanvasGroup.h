#pragma once
// UI::CanvasGroup: fades a whole subtree of UI and switches its input behaviour at once. Its alpha
// is multiplied into the alpha of everything drawn below it; its interactable, blocks-raycasts and
// ignore-parent-groups settings are read by the managed UI toolkit. Any change is announced to the
// subtree with the engine message "OnCanvasGroupChanged". Main thread only.
#include "Runtime/Objects/Behaviour.h"

class Transform;

namespace UI
{
    class CanvasGroup : public Behaviour
    {
    public:
        CanvasGroup(MemLabelId label, ObjectCreationMode mode);
        ~CanvasGroup() override;

        const TypeRecord* GetType() const override { return TYPEOF(CanvasGroup); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(CanvasGroup); }

        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        // Clamps the alpha to [0, 1].
        void CheckConsistency() override;
        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
        void AddToManager() override;
        void RemoveFromManager() override;

        float GetAlpha() const { return m_Alpha; }
        bool GetInteractable() const { return m_Interactable; }
        bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
        bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }

        // A value equal to the current alpha (before clamping) does nothing; otherwise the value
        // clamped to [0, 1] is kept and an enabled group notifies its subtree.
        void SetAlpha(float alpha);
        // An equal value does nothing; otherwise it is kept and an enabled group notifies.
        void SetInteractable(bool value);
        void SetBlocksRaycasts(bool value);

        // Sends "OnCanvasGroupChanged" to the group's transform and all below it when the game
        // object is active in the hierarchy.
        void NotifyChanged();

        static void InitializeClass();
        static void CleanupClass();

    private:
        float m_Alpha;
        bool m_Interactable;
        bool m_BlocksRaycasts;
        bool m_IgnoreParentGroups;
    };

    // The alpha of the enabled canvas groups from t up to (not including) stop, or to the topmost
    // ancestor when stop is none, times parentAlpha. A group that ignores parent groups ends the walk
    // at once and the product so far is returned without parentAlpha.
    float GetCanvasGroupAlpha(Transform& t, const Transform* stop, float parentAlpha);

    // Hands the group's factory and class callbacks to the class registration.
    void ProvideCanvasGroupClassImplementation();
}
