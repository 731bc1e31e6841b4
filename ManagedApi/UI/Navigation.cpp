/*
 * Decides which control a directional press moves to and declares the navigation record to the
 * managed runtime. A move event enters Selectable_OnMoveBase, which asks the finder of its
 * direction for a target and hands the answer to Selectable_Navigate. The Base finders go through
 * FindAlong, which reads the mode in the control's record and gives back a stored neighbour, the
 * result of Selectable_FindSelectable, or null. That search scores the other selectables from a
 * point on the control's own edge. DeclareUINavigation has to run before NavigationClass returns a
 * class.
 */
#include "ManagedApi/UI/Navigation.h"

#include <cmath>
#include <limits>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Selectable.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Null until DeclareUINavigation has stored the declared class.
        managed::Class* g_Navigation = nullptr;

        // Gives null both for a null transform and for one that is not a RectTransform, so the
        // cast happens only after the type test. Callers read null as "no rect" and use the
        // transform's origin instead.
        RectTransform* RectOf(Transform* transform)
        {
            return transform != nullptr && managed::ObjectIsInstanceOf(transform, managed::ClassOf<RectTransform>()) ? static_cast<RectTransform*>(transform)
                                                                                                                     : nullptr;
        }

        // The query of one direction: the stored neighbour in explicit mode, a search along the
        // control's rotated local direction when the mode has the axis's bit, else nothing.
        Selectable* FindAlong(Selectable* self, Selectable* stored, NavigationMode axis, Vector3 localDirection)
        {
            // Explicit has to be tested before the axis bits: its value 4 shares no bit with
            // Horizontal (1) or Vertical (2), so the test below would turn it into null. The
            // stored neighbour is returned unchecked, even when null or destroyed;
            // Selectable_Navigate does that filtering.
            const NavigationMode mode = self->m_Navigation.m_Mode;
            if (mode == NavigationMode::Explicit)
                return stored;
            // Automatic is 3, so 3 & 2 is non-zero and a vertical press searches, while Horizontal
            // gives 1 & 2 = 0 and ends in null. The direction is turned into world space by the
            // control's rotation: on a control rolled 90 degrees about z, local right (1, 0, 0)
            // searches along world (0, 1, 0).
            if ((int32_t(mode) & int32_t(axis)) != 0)
                return Selectable_FindSelectable(self, Quaternion_op_MultiplyVector(Transform_get_rotation(Component_get_transform(self)), localDirection));
            return nullptr;
        }

        // ---- The record's managed members ----
        NavigationMode Navigation_get_mode(Navigation* self) { return self->m_Mode; }
        // The setters change just the record they are given. FindAlong and the search read the
        // record held in the selectable, so an edited copy has no effect on them until it is
        // stored back there.
        void Navigation_set_mode(Navigation* self, NavigationMode value) { self->m_Mode = value; }
        Selectable* Navigation_get_selectOnUp(Navigation* self) { return self->m_SelectOnUp; }
        void Navigation_set_selectOnUp(Navigation* self, Selectable* value) { self->m_SelectOnUp = value; }
        Selectable* Navigation_get_selectOnDown(Navigation* self) { return self->m_SelectOnDown; }
        void Navigation_set_selectOnDown(Navigation* self, Selectable* value) { self->m_SelectOnDown = value; }
        Selectable* Navigation_get_selectOnLeft(Navigation* self) { return self->m_SelectOnLeft; }
        void Navigation_set_selectOnLeft(Navigation* self, Selectable* value) { self->m_SelectOnLeft = value; }
        Selectable* Navigation_get_selectOnRight(Navigation* self) { return self->m_SelectOnRight; }
        void Navigation_set_selectOnRight(Navigation* self, Selectable* value) { self->m_SelectOnRight = value; }
        // Adapts the comparison for managed Equals: the record itself arrives as a pointer and the
        // other one by value, while Navigation_Equals takes two references.
        bool Navigation_EqualsRecord(Navigation* self, Navigation other) { return Navigation_Equals(*self, other); }
    }

    managed::Class* NavigationClass() { return g_Navigation; }

    Navigation Navigation_get_defaultNavigation()
    {
        // Value initialisation nulls the four neighbours. It also leaves the mode at 0, which is
        // None and would hide the control from searches, so the mode has to be set explicitly.
        Navigation navigation{};
        navigation.m_Mode = NavigationMode::Automatic;
        return navigation;
    }

    bool Navigation_Equals(const Navigation& a, const Navigation& b)
    {
        // The neighbours count in every mode: two Automatic records with different stored
        // neighbours are unequal, although the search reads none of them. Differing modes end the
        // comparison before a neighbour is looked at.
        return a.m_Mode == b.m_Mode && Same(a.m_SelectOnUp, b.m_SelectOnUp) && Same(a.m_SelectOnDown, b.m_SelectOnDown) &&
               Same(a.m_SelectOnLeft, b.m_SelectOnLeft) && Same(a.m_SelectOnRight, b.m_SelectOnRight);
    }

    // ---- The search ----

    Selectable* Selectable_FindSelectable(Selectable* self, Vector3 dir)
    {
        // Takes a world-space direction. With it at unit length the score below equals the cosine
        // of the angle to the candidate divided by its distance.
        dir = Vector3_NormalizeValue(dir);
        Transform* transform = Component_get_transform(self);
        // Undoing the control's rotation brings the direction back to the rect's own axes, which
        // Selectable_GetPointOnRectEdge expects. For a call from FindAlong this recovers the local
        // direction it started with, up to rounding.
        const Vector3 localDir = Quaternion_op_MultiplyVector(Quaternion_Inverse(Transform_get_rotation(transform)), dir);
        // Distances are measured from the edge being left, not from the centre, so a wide control
        // does not make its sideways neighbours look farther away than they are. Without a rect
        // the start is the transform's origin.
        const Vector3 pos = Transform_TransformPoint(transform, Selectable_GetPointOnRectEdge(RectOf(transform), Vector2{localDir.x, localDir.y}));
        Selectable* best = nullptr;
        // Lower than any finite score, so the first candidate that passes the tests is taken. If
        // none passes, best stays null and the caller navigates nowhere.
        float maxScore = -std::numeric_limits<float>::infinity();
        managed::ListObject* all = Selectable_get_allSelectables();
        for (int32_t i = 0; i < all->m_Size; ++i)
        {
            auto* sel = ListItem<Selectable*>(all, i);
            // Filters out the control itself and dead entries before anything on the candidate is
            // read.
            if (sel == self || !Alive(sel))
                continue;
            // Mode None keeps a control from being found by a search. An explicit neighbour does
            // not pass through here, so a stored reference can still lead to such a control.
            if (!Selectable_IsInteractable(sel) || sel->m_Navigation.m_Mode == NavigationMode::None)
                continue;
            Transform* selTransform = Component_get_transform(sel);
            // The candidate is judged by the middle of its rect in its own local space, or by its
            // origin when it has no rect.
            Vector3 centre{0.0f, 0.0f, 0.0f};
            if (RectTransform* rect = RectOf(selTransform))
            {
                Rect bounds = RectTransform_get_rect(rect);
                const Vector2 middle = Rect_get_center(&bounds);
                centre = Vector3{middle.x, middle.y, 0.0f};
            }
            const Vector3 v = Vector3_op_Subtraction(Transform_TransformPoint(selTransform, centre), pos);
            const float dot = Vector3_Dot(dir, v);
            // Drops candidates beside or behind the start point. This also catches a candidate
            // centred exactly on the start, where v is zero and the division below would be 0 / 0.
            if (dot <= 0.0f)
                continue;
            // Favours what is near and straight ahead. For direction (1, 0, 0), a candidate at
            // (100, 0, 0) scores 100 / 10000 = 0.01, and one at (50, 100, 0) scores 50 / 12500 =
            // 0.004, so the first wins although its centre is closer by only a little.
            const float score = dot / Vector3_SqrMagnitude(v);
            // The strict comparison lets the earlier list entry win a tie: offsets (100, 0, 0) and
            // (50, 50, 0) both score 0.01 for direction (1, 0, 0).
            if (score > maxScore)
            {
                maxScore = score;
                best = sel;
            }
        }
        return best;
    }

    // The result is in the rect's local space; Selectable_FindSelectable converts it to world
    // space. A null rect gives the local origin.
    Vector3 Selectable_GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
    {
        if (rect == nullptr)
            return Vector3{0.0f, 0.0f, 0.0f};
        // A zero direction skips the division, which would otherwise be by zero, and the result is
        // then the rect's centre.
        if (Vector2_op_Inequality(dir, Vector2{0.0f, 0.0f}))
        {
            // Scaling the larger component to 1 or -1 puts the point on the border instead of
            // inside. For (0.6, 0.8) the divisor is 0.8, giving (0.75, 1); on a 200 by 100 rect
            // centred at the origin that is (75, 50), a point on the top edge.
            const float larger = std::fmax(std::fabs(dir.x), std::fabs(dir.y));
            dir = Vector2{dir.x / larger, dir.y / larger};
        }
        Rect bounds = RectTransform_get_rect(rect);
        const Vector2 centre = Rect_get_center(&bounds);
        const Vector2 size = Rect_get_size(&bounds);
        return Vector3{centre.x + size.x * dir.x * 0.5f, centre.y + size.y * dir.y * 0.5f, 0.0f};
    }

    void Selectable_Navigate(AxisEventData* eventData, Selectable* sel)
    {
        // A null, destroyed or inactive target leaves the event's selected object as it was. This
        // is the check that covers explicit neighbours, which arrive here straight from the
        // record.
        if (Alive(sel) && UIBehaviour_IsActive(sel))
            BaseEventData_set_selectedObject(eventData, Component_get_gameObject(sel));
    }

    // Left and right share the Horizontal bit, as up and down share Vertical, so only Explicit
    // mode can open one side of an axis and close the other.
    Selectable* Selectable_FindSelectableOnLeftBase(Selectable* self)
    {
        return FindAlong(self, self->m_Navigation.m_SelectOnLeft, NavigationMode::Horizontal, Vector3{-1.0f, 0.0f, 0.0f});
    }
    Selectable* Selectable_FindSelectableOnRightBase(Selectable* self)
    {
        return FindAlong(self, self->m_Navigation.m_SelectOnRight, NavigationMode::Horizontal, Vector3{1.0f, 0.0f, 0.0f});
    }
    Selectable* Selectable_FindSelectableOnUpBase(Selectable* self)
    {
        return FindAlong(self, self->m_Navigation.m_SelectOnUp, NavigationMode::Vertical, Vector3{0.0f, 1.0f, 0.0f});
    }
    Selectable* Selectable_FindSelectableOnDownBase(Selectable* self)
    {
        return FindAlong(self, self->m_Navigation.m_SelectOnDown, NavigationMode::Vertical, Vector3{0.0f, -1.0f, 0.0f});
    }

    void Selectable_OnMoveBase(Selectable* self, AxisEventData* eventData)
    {
        // The event must not be null, since its direction is read at once. The finders called here
        // are the ones without the Base suffix, not the Base bodies above.
        switch (eventData->moveDir)
        {
        case MoveDirection::Left:
            Selectable_Navigate(eventData, Selectable_FindSelectableOnLeft(self));
            break;
        case MoveDirection::Up:
            Selectable_Navigate(eventData, Selectable_FindSelectableOnUp(self));
            break;
        case MoveDirection::Right:
            Selectable_Navigate(eventData, Selectable_FindSelectableOnRight(self));
            break;
        case MoveDirection::Down:
            Selectable_Navigate(eventData, Selectable_FindSelectableOnDown(self));
            break;
        // Any other direction leaves the selection unchanged.
        default:
            break;
        }
    }
}

void DeclareUINavigation(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* flags = GetCoreClass("System", "FlagsAttribute");

    auto navigation = DeclareValueType<Navigation>(image, ns, "Navigation", kClassPublic | kClassSealed | kClassSerializable);
    // Stored before the enum is declared, because Mode is nested in this class and takes it as its
    // enclosing type.
    g_Navigation = navigation.Get();
    auto mode = DeclareEnum<NavigationMode>(image, ns, "Mode", kClassPublic | kClassSealed, g_Navigation);
    // The enum is declared even when the core library has no FlagsAttribute; it then just lacks
    // the attribute.
    if (flags != nullptr)
        mode.Attribute(flags);
    // A name's position is its numeric value, so index 3 makes "Automatic" = 3. The order has to
    // match NavigationMode, and the loop bound has to match the number of names.
    const char* modes[] = {"None", "Horizontal", "Vertical", "Automatic", "Explicit"};
    for (int32_t i = 0; i < 5; ++i)
        mode.Constant(modes[i], NavigationMode(i), mode.Get());
    navigation.Field("m_Mode", &Navigation::m_Mode, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"mode"});
    navigation.Field("m_SelectOnUp", &Navigation::m_SelectOnUp, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"selectOnUp"});
    navigation.Field("m_SelectOnDown", &Navigation::m_SelectOnDown, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"selectOnDown"});
    navigation.Field("m_SelectOnLeft", &Navigation::m_SelectOnLeft, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"selectOnLeft"});
    navigation.Field("m_SelectOnRight", &Navigation::m_SelectOnRight, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"selectOnRight"});
    navigation.InstanceMethod<&Navigation_get_mode>("get_mode");
    navigation.InstanceMethod<&Navigation_set_mode>("set_mode");
    navigation.InstanceMethod<&Navigation_get_selectOnUp>("get_selectOnUp");
    navigation.InstanceMethod<&Navigation_set_selectOnUp>("set_selectOnUp");
    navigation.InstanceMethod<&Navigation_get_selectOnDown>("get_selectOnDown");
    navigation.InstanceMethod<&Navigation_set_selectOnDown>("set_selectOnDown");
    navigation.InstanceMethod<&Navigation_get_selectOnLeft>("get_selectOnLeft");
    navigation.InstanceMethod<&Navigation_set_selectOnLeft>("set_selectOnLeft");
    navigation.InstanceMethod<&Navigation_get_selectOnRight>("get_selectOnRight");
    navigation.InstanceMethod<&Navigation_set_selectOnRight>("set_selectOnRight");
    // Registered with Method, not InstanceMethod, because the function takes no record to work on.
    navigation.Method<&Navigation_get_defaultNavigation>("get_defaultNavigation");
    navigation.InstanceMethod<&Navigation_EqualsRecord>("Equals");
}
