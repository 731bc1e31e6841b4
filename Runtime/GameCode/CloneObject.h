#pragma once
// Run-time copies of objects. A game object is copied with its whole transform subtree, every game
// object in it and every component of those; a component is copied the same way through its game
// object (the copy of the component is answered); any other object is copied alone. References among
// the copied objects are redirected to the copies, references to anything else stay as they are.
// The copies are then woken together, as if loaded.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform;

// One copied object: (source instance id, clone instance id).
struct CloneRemapPair
{
    int32_t source;
    int32_t clone;
};

// The copied objects of one clone (label "TempAlloc"); after collection sorted by source id.
typedef dynamic_array<CloneRemapPair> CloneRemapTable;

// The clone id of a source id in a sorted table; 0 when the table does not hold it.
int32_t FindCloneInstanceID(const CloneRemapTable& table, int32_t sourceInstanceID);

// Redirects the ids the table holds to their clones and leaves every other id unchanged.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const CloneRemapTable& table) : m_Table(table) {}
    int32_t operator()(int32_t instanceID, uint32_t metaFlags) override;

private:
    const CloneRemapTable& m_Table;
};

// Copies, appends "(Clone)" to the copy's name and wakes the copies; null when the source's class
// cannot be produced.
[[nodiscard]] Object* CloneObject(Object& source);
// The same with the copy's transform (if any) placed at a world position and rotation.
[[nodiscard]] Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// Copies, renames and sets the pose without waking; the caller wakes with AwakeClonedObjects.
[[nodiscard]] Object* InstantiateWithPose(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                                          CloneRemapTable& table);
// Collects and produces the copies (under the object-table lock), sorts the table and copies the
// data of every copied object except game objects and plain transforms, redirecting references
// through the table. With a parent the copied subtree becomes the parent's last child. Answers the
// copy of the source.
Object* CopyObjectGraph(Object& source, Transform* parent, CloneRemapTable& table);
// Clears the copies' hide flags and wakes them (mode 4). When the copy handed in is a transform it is
// replaced by the transform its game object has afterwards; a copy destroyed while waking becomes null.
void AwakeClonedObjects(Object*& clone, const CloneRemapTable& table);

// What cloning needs from the scripting layer is in the game-code service record
// (Runtime/GameCode/GameCodeServices.h).
