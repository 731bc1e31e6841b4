#pragma once
// The immediate-mode GUI module: the object behind the engine's IIMGUI (a script's OnGUI run, the
// script list, a script's target displays, the style class and its serialized members), published
// between the module registry's initialise and clean-up passes together with the GUI manager.
#include <cstdint>

#include "Runtime/Misc/IMGUIModuleInterface.h"

class IMGUIModule final : public IIMGUI
{
public:
    bool DoOnGUI(int displayIndex, ControlIDList& ids, int layoutType, int skinMode, managed::Method* onGUI, int32_t instanceID) override;
    void AddGUIScript(ListNode<::Behaviour>& node) override;
    int32_t GetGUITargetDisplayMask(managed::Class* scriptClass) override;
    managed::Class* GetGUIStyleClass() override;
    void GetGUIStyleData(const void* nativeStyle, GUIStyleData& data) override;
    void SetGUIStyleData(void* nativeStyle, const GUIStyleData& data) override;
};

// The module's initialise and clean-up (its module-registry hooks): the module object and
// SetIIMGUI, then the GUI manager.
void IMGUIModuleInitialize();
void IMGUIModuleCleanup();
bool IsIMGUIModuleRunning();
