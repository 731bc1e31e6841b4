#pragma once
// The physics module's side of scripting: the managed Collision a collision message hands to a
// script, and the module object in the physics slot that gives it to the script component.
namespace managed { class Object; }
struct CollisionReport;

// The managed Collision for the side of the report that receives the message (report.side: 0 the
// first object, 1 the second): the other body and collider, the impulse, the relative velocity
// (negated for side 0) and the contacts (normals negated for side 1). Null when the physics
// module's managed classes are not loaded.
managed::Object* CreateScriptingCollision(const CollisionReport& report);

// The module's start-up: makes the physics module object and puts it in its slot. The clean-up
// takes it out and frees it.
void CreatePhysicsModule();
void DestroyPhysicsModule();
