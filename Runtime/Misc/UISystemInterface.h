#pragma once
// What the core sees of the UI module (its slot: GetIUISystem, null without canvases): one hook that
// nothing in the system calls yet.
class IUISystem
{
public:
    virtual void Hook() {}
    virtual ~IUISystem() = default;
};
