#pragma once
// VeltoEngine.UI.Navigation in "VeltoEngine.UI.dll": the value record each selectable keeps of how
// keyboard and pad navigation leaves it: the axes it may be left along (bit flags) or, in explicit
// mode, the four stored neighbours. Stored with the selectable; data under the fields' former names
// loads into the current fields. The search itself is the selectable's (Selectable.h).
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    class Selectable;

    enum class NavigationMode : int32_t
    {
        None = 0,        // never navigated to; a press does not select it
        Horizontal = 1,  // left and right only
        Vertical = 2,    // up and down only
        Automatic = 3,   // both axes
        Explicit = 4,    // the stored neighbours, no search
    };

    struct Navigation
    {
        NavigationMode m_Mode;
        Selectable* m_SelectOnUp;
        Selectable* m_SelectOnDown;
        Selectable* m_SelectOnLeft;
        Selectable* m_SelectOnRight;
    };

    // Mode Automatic, no neighbours.
    Navigation Navigation_get_defaultNavigation();
    // Equal modes and each neighbour pair equal under engine-object equality (a destroyed selectable
    // equals null).
    bool Navigation_Equals(const Navigation& a, const Navigation& b);
    // The equality SetPropertyUtility's SetStruct uses for the record.
    inline bool RecordEquals(const Navigation& a, const Navigation& b) { return Navigation_Equals(a, b); }

    managed::Class* NavigationClass();
}

// Declares the record and its mode once the selectable's class exists (its neighbour fields refer
// to it).
void DeclareUINavigation(managed::Image* image);
