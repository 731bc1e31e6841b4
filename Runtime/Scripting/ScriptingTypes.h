#pragma once
// The engine's handles of managed runtime entities: opaque pointers, null meaning "none".
#include "Platform/ManagedRuntime/ManagedHandles.h"

typedef managed::Class* ScriptingClassPtr;
typedef managed::Method* ScriptingMethodPtr;
typedef managed::Field* ScriptingFieldPtr;
typedef managed::Type* ScriptingTypePtr;
typedef managed::Image* ScriptingImagePtr;
typedef managed::Domain* ScriptingDomainPtr;
typedef managed::Thread* ScriptingThreadPtr;
typedef managed::Object* ScriptingObjectPtr;
typedef managed::String* ScriptingStringPtr;
typedef managed::Array* ScriptingArrayPtr;
