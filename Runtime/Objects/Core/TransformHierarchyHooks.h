#pragma once
// The seam between game objects and the transform hierarchy. The transform layer installs its
// implementation in the object service record (transformHierarchy); without one, transforms have no
// parent and no children and merging moves nothing.
#include <cstddef>

class Component;

class TransformHierarchyInterface
{
public:
    virtual ~TransformHierarchyInterface() = default;

    virtual Component* GetParent(Component* transform) = 0;
    virtual size_t GetChildCount(Component* transform) = 0;
    virtual Component* GetChild(Component* transform, size_t index) = 0;

    // Moves the other transform's parent link, children and scene-root entry to the survivor.
    virtual void MergeInto(Component* survivor, Component* other) = 0;
    // As MergeInto, and the rect transform also takes the other's local position, rotation and
    // scale, with the local x and y as its anchored position.
    virtual void MergeIntoRectTransform(Component* rectSurvivor, Component* other) = 0;
    // The new transform takes the old one's place: parent link (or root entry), children and its
    // slot in the hierarchy storage; a new rect transform takes the local x and y as anchored position.
    virtual void ReplaceTransform(Component* newTransform, Component* oldTransform) = 0;
};
