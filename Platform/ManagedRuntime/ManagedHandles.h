#pragma once
// The opaque handles of the managed runtime's entities, for headers that only pass them around.
namespace managed
{
    struct Class;
    struct Method;
    struct Field;
    struct Type;
    struct Image;
    struct Domain;
    struct Thread;
    struct Attribute;
    class Object;
    class String;
    class Array;
}
