// The liveness walk: every managed object reachable from a root object and from the static fields,
// following only the references the registered field types declare.

#define GC_THREADS
#include <gc/gc.h>

#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <unordered_set>

namespace managed
{
    namespace liveness
    {
        // Whether a value of the type is a reference the walk follows.
        bool IsReferenceType(Type* type)
        {
            if (!type || type->byRef || type->genericParameter >= 0 || !type->klass)
                return false;  // generic parameters only occur in definitions, which have no objects
            Class* klass = type->klass;
            return !klass->primitive && klass->kind != ClassKind::ValueType && klass->kind != ClassKind::Enum;
        }

        bool IsStructType(Type* type)
        {
            return type && !type->byRef && type->genericParameter < 0 && type->klass && !type->klass->primitive &&
                   type->klass->kind == ClassKind::ValueType;
        }

        struct Walk
        {
            LivenessFilter filter;
            LivenessReport report;
            void* state;
            std::unordered_set<Object*> seen;
            std::vector<Object*> pending;

            void Reach(Object* object)
            {
                if (object && seen.insert(object).second)
                    pending.push_back(object);
            }

            // The references in value-type data (unboxed) of the class, fields at offset - 16.
            void ScanStruct(Class* klass, const unsigned char* data)
            {
                for (Class* current = klass; current && current->kind == ClassKind::ValueType; current = current->parent)
                    for (Field* field : current->fields)
                        ScanField(field, data - sizeof(Object));
            }

            // A field of an object (or of a struct whose data starts 16 bytes after base).
            void ScanField(Field* field, const unsigned char* base)
            {
                if (field->flags & (kFieldStatic | kFieldLiteral))
                    return;
                const unsigned char* slot = base + field->offset;
                if (IsReferenceType(field->type))
                    Reach(*reinterpret_cast<Object* const*>(slot));
                else if (IsStructType(field->type))
                    ScanStruct(field->type->klass, slot);
            }

            void ScanObject(Object* object)
            {
                Class* klass = object->m_Class;
                const unsigned char* base = reinterpret_cast<const unsigned char*>(object);
                if (klass->elementClass)
                {
                    Array* array = static_cast<Array*>(object);
                    Class* element = klass->elementClass;
                    if (!element->primitive && element->kind == ClassKind::ValueType)
                    {
                        const size_t size = size_t(ClassArrayElementSize(element));
                        for (size_t i = 0; i < array->Length(); ++i)
                            ScanStruct(element, static_cast<const unsigned char*>(array->Data()) + i * size);
                    }
                    else if (!element->primitive && element->kind != ClassKind::Enum)
                        for (size_t i = 0; i < array->Length(); ++i)
                            Reach(array->Elements<Object*>()[i]);
                    return;
                }
                if (klass->kind == ClassKind::ValueType)
                {
                    ScanStruct(klass, base + sizeof(Object));
                    return;
                }
                for (Class* current = klass; current; current = current->parent)
                    for (Field* field : current->fields)
                        ScanField(field, base);
            }

            void ScanStatics(Class* klass)
            {
                for (Field* field : klass->fields)
                {
                    if (!(field->flags & kFieldStatic) || (field->flags & kFieldLiteral) || !field->staticAddress)
                        continue;
                    if (IsReferenceType(field->type))
                        Reach(*static_cast<Object* const*>(field->staticAddress));
                    else if (IsStructType(field->type))
                        ScanStruct(field->type->klass, static_cast<const unsigned char*>(field->staticAddress));
                }
                for (auto& [arguments, instance] : klass->genericInstances)
                    ScanStatics(instance);
            }

            void Run()
            {
                while (!pending.empty())
                {
                    Object* object = pending.back();
                    pending.pop_back();
                    if (filter(object->m_Class, state))
                        report(object, state);
                    ScanObject(object);
                }
            }
        };
    }

    void LivenessWalk(Object* root, LivenessFilter filter, LivenessReport report, void* state)
    {
        // The walk keeps object addresses in C++ containers the collector does not see: no
        // collection may run until it is done (every object it holds is reachable anyway).
        struct CollectionPause
        {
            CollectionPause() { GC_disable(); }
            ~CollectionPause() { GC_enable(); }
        } pause;
        liveness::Walk walk{filter, report, state, {}, {}};
        {
            std::lock_guard<std::recursive_mutex> lock(MetadataLock());
            for (Image* image : AllImages())
                for (Class* klass : image->classList)
                    walk.ScanStatics(klass);
        }
        walk.Reach(root);
        walk.Run();
    }
}
