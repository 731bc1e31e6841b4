#pragma once
// What engine code sees of the immediate-mode GUI module (its slot: GetIIMGUI): a script's OnGUI run
// for one event, the script list a script with OnGUI joins when enabled, the displays a script's
// OnGUI draws on, the managed style class, and the serialized members of the native style behind a
// managed style, through which script fields of that class are saved and loaded. Also the control-id
// list each script keeps for its OnGUI (the script behaviour creates it, the module fills it).
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace managed { struct Class; struct Method; }
class Behaviour;
template<class T> class ListNode;

// One control's id, remembered between the events of its OnGUI by the hint it asked with.
struct ControlIDRecord
{
    int32_t hint = 0;
    int32_t id = 0;
    bool keyboardFocusable = false;
    // x, y, width, height; all -1 until the control gives its rectangle.
    float rect[4] = {-1.f, -1.f, -1.f, -1.f};
};

// The control ids of one script's (or one window's) OnGUI and the Tab search over them. The keyboard
// controls are -1 when none was found.
struct ControlIDList
{
    enum TabSearch : int32_t
    {
        kSearchingFocused = 1,
        kFoundFocused = 2,
        kFoundNext = 3,
    };

    explicit ControlIDList(MemLabelId label) : records(label) {}

    // Before each OnGUI: reading starts over, the Tab search too.
    void Reset()
    {
        readIndex = 0;
        firstKeyboardControl = lastKeyboardControl = previousKeyboardControl = nextKeyboardControl = -1;
        hasKeyboardFocus = false;
        tabSearchState = kSearchingFocused;
    }

    int32_t tabSearchState = kSearchingFocused;
    int32_t firstKeyboardControl = -1;
    int32_t lastKeyboardControl = -1;
    int32_t previousKeyboardControl = -1;
    int32_t nextKeyboardControl = -1;
    bool hasKeyboardFocus = false;
    dynamic_array<ControlIDRecord> records;
    uint32_t readIndex = 0;
};
// A script's list is its GUI state.
using ScriptGUIState = ControlIDList;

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
    // Runs one script's OnGUI for the current event of the display, between the managed
    // GUIUtility.BeginGUI and EndGUI; true when the event came back used.
    virtual bool DoOnGUI(int displayIndex, ControlIDList& ids, int layoutType, int skinMode, managed::Method* onGUI, int32_t instanceID) = 0;
    // Appends the script's GUI list node to the end of the GUI's script list (unlinking it first).
    virtual void AddGUIScript(ListNode<Behaviour>& node) = 0;
    // The bit mask of the displays the script class's OnGUI draws on (bit n: display n); 1 when the
    // class or the managed lookup is missing or fails.
    virtual int32_t GetGUITargetDisplayMask(managed::Class* scriptClass) = 0;
    // The managed class VeltoEngine.GUIStyle (of "VeltoEngine.IMGUIModule.dll").
    virtual managed::Class* GetGUIStyleClass() = 0;
    // A managed style keeps its native style behind its first field; these copy the serialized
    // members out of and into that native style.
    virtual void GetGUIStyleData(const void* nativeStyle, GUIStyleData& data) = 0;
    virtual void SetGUIStyleData(void* nativeStyle, const GUIStyleData& data) = 0;
};
