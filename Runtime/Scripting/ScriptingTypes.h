#pragma once
// The engine's handles of managed runtime entities: opaque pointers, null meaning "none".
namespace managed
{
    struct Class;
    struct Method;
    struct Field;
    struct Type;
    struct Image;
    struct Domain;
    struct Thread;
    class Object;
    class String;
    class Array;
}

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
