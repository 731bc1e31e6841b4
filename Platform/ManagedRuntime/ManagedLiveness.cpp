// The liveness walk: every managed object reachable from a root object and from the static fields,
// following only the references the registered field types declare.

#define GC_THREADS
#include <gc/gc.h>

#include "Platform/ManagedRuntime/ManagedIterators.h"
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

        void CollectClasses(Class* klass, std::unordered_set<Class*>& classes)
        {
            if (!classes.insert(klass).second)
                return;
            for (auto& [arguments, instance] : klass->genericInstances)
                CollectClasses(instance, classes);
            for (auto& [rank, arrayClass] : klass->arrayClasses)
                CollectClasses(arrayClass, classes);
        }

        struct Walk
        {
            LivenessFilter filter = nullptr;
            LivenessReport report = nullptr;
            void* state = nullptr;
            std::unordered_set<Object*> seen;
            std::vector<Object*> pending;
            std::unordered_set<Class*> classes;  // every class, to recognise objects in iterator frames
            Class* iteratorClass = nullptr;

            // A suspended iterator's frame has no declared layout: its words are taken for references
            // when they point at the start of a heap block that holds a managed object (its class
            // word is a known class). Such an object is really referenced by the frame (or by a
            // stale slot of it), so what a running coroutine still uses is never reported unused.
            void ScanIteratorFrame(void* frame)
            {
                void* block = frame ? GC_base(frame) : nullptr;
                if (!block)
                    return;
                const size_t words = GC_size(block) / sizeof(void*);
                void* const* slots = static_cast<void* const*>(block);
                for (size_t i = 0; i < words; ++i)
                {
                    void* candidate = slots[i];
                    if (!candidate || GC_base(candidate) != candidate || GC_size(candidate) < sizeof(Object))
                        continue;
                    if (classes.count(static_cast<Object*>(candidate)->m_Class))
                        Reach(static_cast<Object*>(candidate));
                }
            }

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
                if (klass == iteratorClass)
                    ScanIteratorFrame(static_cast<IteratorObject*>(object)->m_Frame);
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

    // One walk over several roots: the statics are scanned once, at the first root, and an object
    // reached from an earlier root is neither reported nor scanned again. The walk keeps object
    // addresses in C++ containers the collector does not see, so no collection runs from its start
    // to its end (every object it holds is reachable anyway).
    struct LivenessWalker
    {
        liveness::Walk walk;
        bool staticsScanned = false;

        void ScanStaticsOnce()
        {
            if (staticsScanned)
                return;
            staticsScanned = true;
            std::lock_guard<std::recursive_mutex> lock(MetadataLock());
            for (Image* image : AllImages())
                for (Class* klass : image->classList)
                {
                    walk.ScanStatics(klass);
                    liveness::CollectClasses(klass, walk.classes);
                }
            walk.iteratorClass = ClassFromName(GetCoreImage(), "System.Runtime.CompilerServices", "CoroutineIterator");
        }
    };

    LivenessWalker* BeginLivenessWalk(LivenessFilter filter, LivenessReport report, void* state)
    {
        GC_disable();
        LivenessWalker* walker = new LivenessWalker;
        walker->walk.filter = filter;
        walker->walk.report = report;
        walker->walk.state = state;
        return walker;
    }

    void LivenessWalkFrom(LivenessWalker* walker, Object* root)
    {
        walker->ScanStaticsOnce();
        walker->walk.Reach(root);
        walker->walk.Run();
    }

    void EndLivenessWalk(LivenessWalker* walker)
    {
        delete walker;
        GC_enable();
    }

    void LivenessWalk(Object* root, LivenessFilter filter, LivenessReport report, void* state)
    {
        LivenessWalker* walker = BeginLivenessWalk(filter, report, state);
        LivenessWalkFrom(walker, root);
        EndLivenessWalk(walker);
    }
}
