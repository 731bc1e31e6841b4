/*
 * Stores a group's alpha and its interaction flags, and tells the hierarchy when they may have
 * changed. Setters, loading, manager registration and transform changes all lead to NotifyChanged,
 * which broadcasts one message from the group's transform. The message carries no values: the
 * combined alpha is worked out on demand by GetCanvasGroupAlpha, which walks up the parents.
 */
#include "Modules/UI/CanvasGroup.h"

#include <algorithm>

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
    namespace
    {
        // [0, 1]; NaN and negative values give 0.
        float ClampAlpha(float alpha)
        {
            // Written as a negated comparison because NaN fails every comparison and so ends up
            // here as well.
            if (!(alpha > 0.0f))
                return 0.0f;
            return std::min(alpha, 1.0f);
        }

        // Moving a transform changes which groups apply to which objects, so a parent or child
        // change is announced like a changed setting. A disabled group has no effect and stays
        // silent.
        void NotifyWhenEnabled(Component* receiver, int, MessageData&)
        {
            CanvasGroup* group = static_cast<CanvasGroup*>(receiver);
            if (group->GetEnabled())
                group->NotifyChanged();
        }
    }

    CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
    {
    }

    CanvasGroup::~CanvasGroup() = default;

    void CanvasGroup::InitializeClass()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(CanvasGroup), kOnTransformParentChangedMessage, &NotifyWhenEnabled, nullptr);
        table.RegisterHandler(TYPEOF(CanvasGroup), kOnTransformChildrenChangedMessage, &NotifyWhenEnabled, nullptr);
    }

    void CanvasGroup::CleanupClass() {}

    void ProvideCanvasGroupClassImplementation()
    {
        ProvideEngineClassImplementation(ClassID::CanvasGroup,
                                         ConcreteClassImplementation<CanvasGroup>(&CanvasGroup::InitializeClass, &CanvasGroup::CleanupClass));
    }

    template<class TransferFunction>
    void CanvasGroup::Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Transfer(m_Alpha, "m_Alpha");
        transfer.Transfer(m_Interactable, "m_Interactable");
        transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
        transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
        transfer.Align();
    }

    VELTO_INSTANTIATE_TRANSFER_FUNCTION(CanvasGroup)
    VELTO_IMPLEMENT_OBJECT_TRANSFERS(CanvasGroup)

    void CanvasGroup::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        Behaviour::AwakeAfterLoad(mode);
        // The broadcast is skipped only when both bits of 5 are set in mode; either bit alone
        // still sends it.
        if ((mode & 5) != 5)
            NotifyChanged();
    }

    void CanvasGroup::CheckConsistency()
    {
        Behaviour::CheckConsistency();
        // Loaded data reaches m_Alpha without passing through SetAlpha, so the range is enforced
        // here too.
        m_Alpha = ClampAlpha(m_Alpha);
    }

    void CanvasGroup::AddToManager() { NotifyChanged(); }
    // Leaving matters as much as joining, since the group's alpha stops counting. NotifyChanged
    // therefore doesn't test GetEnabled itself; callers that need the test make it.
    void CanvasGroup::RemoveFromManager() { NotifyChanged(); }

    void CanvasGroup::SetAlpha(float alpha)
    {
        if (alpha == m_Alpha)
            return;
        m_Alpha = ClampAlpha(alpha);
        // The value is stored even while the group is disabled; AddToManager sends the message
        // later.
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::SetInteractable(bool value)
    {
        if (value == m_Interactable)
            return;
        m_Interactable = value;
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::SetBlocksRaycasts(bool value)
    {
        if (value == m_BlocksRaycasts)
            return;
        m_BlocksRaycasts = value;
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::NotifyChanged()
    {
        GameObject* go = GetGameObjectPtr();
        if (go == nullptr || !go->IsActiveInHierarchy())
            return;
        if (Transform* transform = static_cast<Transform*>(go->GetTransformComponent()))
            transform->BroadcastEngineMessage(kOnCanvasGroupChangedMessage);
    }

    float GetCanvasGroupAlpha(Transform& t, const Transform* stop, float parentAlpha)
    {
        float result = 1.0f;
        // stop is excluded, and a null stop walks to the root. With alpha 0.5 on t, 0.8 on its
        // parent and parentAlpha 0.5 the result is 0.2.
        for (Transform* current = &t; current != nullptr && current != stop; current = current->GetParent())
        {
            GameObject* go = current->GetGameObjectPtr();
            if (go == nullptr)
                continue;
            const CanvasGroup* group = go->QueryComponent<CanvasGroup>();
            if (group == nullptr || !group->GetEnabled())
                continue;
            result *= group->GetAlpha();
            // The group's own alpha has already been multiplied in; only what lies above it is
            // dropped, parentAlpha included. In the example above, the parent ignoring its parent
            // groups would give 0.4.
            if (group->GetIgnoreParentGroups())
                return result;
        }
        return result * parentAlpha;
    }
}
