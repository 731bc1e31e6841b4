#pragma once
// What engine code sees of the immediate-mode GUI module (its slot: GetIIMGUI): the managed style
// class, and the serialized members of the native style behind a managed style, through which script
// fields of that class are saved and loaded.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

namespace managed { struct Class; }

// One of a style's eight states: its background texture (an instance id, 0 for none) and text colour.
struct GUIStyleStateData
{
    int32_t background = 0;
    float textColor[4] = {0.f, 0.f, 0.f, 1.f};
};

// Left, right, top, bottom.
struct GUIStyleOffsetData
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// The serialized members of a style, in their serialized order; the defaults are a new style's.
struct GUIStyleData
{
    core::string name;
    // normal, hover, active, focused, onNormal, onHover, onActive, onFocused
    GUIStyleStateData states[8];
    GUIStyleOffsetData border;
    GUIStyleOffsetData margin;
    GUIStyleOffsetData padding;
    GUIStyleOffsetData overflow;
    int32_t font = 0;  // instance id, 0 for none
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    int32_t textClipping = 0;
    int32_t imagePosition = 0;
    float contentOffset[2] = {0.f, 0.f};
    float fixedWidth = 0.f;
    float fixedHeight = 0.f;
    bool stretchWidth = true;
    bool stretchHeight = false;
};

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // The managed class VeltoEngine.GUIStyle (of "VeltoEngine.IMGUIModule.dll").
    virtual managed::Class* GetGUIStyleClass() = 0;
    // A managed style keeps its native style behind its first field; these copy the serialized
    // members out of and into that native style.
    virtual void GetGUIStyleData(const void* nativeStyle, GUIStyleData& data) = 0;
    virtual void SetGUIStyleData(void* nativeStyle, const GUIStyleData& data) = 0;
};
