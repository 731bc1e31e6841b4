/*
 * Backs the managed RectOffset with four plain integers, so that its margins can be created, read
 * and written through internal calls. Init takes a zeroed record from a process-wide pool and
 * stores its address in the object's m_Ptr; the getters and setters go through that pointer until
 * Cleanup clears it. The single public function registers the whole set by name.
 */
#include "Modules/IMGUI/Tests/GUILayoutTestSupport.h"

#include <cstdint>
#include <deque>

#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // The records come from a pool that lives as long as the process: the layout caches keep their
    // groups (and so the groups' margin records) for the whole run, and the leak checker does not
    // see references held in the collected heap. Never destroyed: the check runs after the
    // statics' destructors.
    struct LayoutTestOffsetRecord
    {
        int32_t left, right, top, bottom;
    };
    // A deque, because emplace_back leaves the addresses of existing elements valid; a vector
    // would move its records as it grew and leave earlier m_Ptr values dangling.
    std::deque<LayoutTestOffsetRecord>& LayoutTestOffsetPool()
    {
        static auto* pool = new std::deque<LayoutTestOffsetRecord>();
        return *pool;
    }
    VeltoEngine::RectOffset* LayoutTestOffset(managed::Object* self) { return static_cast<VeltoEngine::RectOffset*>(self); }
    // Valid only between Init and Cleanup: the cast is unchecked, so m_Ptr must hold a record from
    // this pool, not null.
    LayoutTestOffsetRecord& LayoutTestOffsetOf(managed::Object* self) { return *static_cast<LayoutTestOffsetRecord*>(LayoutTestOffset(self)->m_Ptr); }
    void LayoutTestOffsetInit(managed::Object* self) { LayoutTestOffset(self)->m_Ptr = &LayoutTestOffsetPool().emplace_back(LayoutTestOffsetRecord{0, 0, 0, 0}); }
    // Only detaches the record, which stays in the pool and is not reused, so each Init adds one
    // more.
    void LayoutTestOffsetCleanup(managed::Object* self) { LayoutTestOffset(self)->m_Ptr = nullptr; }
    int32_t LayoutTestGetLeft(managed::Object* self) { return LayoutTestOffsetOf(self).left; }
    int32_t LayoutTestGetRight(managed::Object* self) { return LayoutTestOffsetOf(self).right; }
    int32_t LayoutTestGetTop(managed::Object* self) { return LayoutTestOffsetOf(self).top; }
    int32_t LayoutTestGetBottom(managed::Object* self) { return LayoutTestOffsetOf(self).bottom; }
    void LayoutTestSetLeft(managed::Object* self, int32_t value) { LayoutTestOffsetOf(self).left = value; }
    void LayoutTestSetRight(managed::Object* self, int32_t value) { LayoutTestOffsetOf(self).right = value; }
    void LayoutTestSetTop(managed::Object* self, int32_t value) { LayoutTestOffsetOf(self).top = value; }
    void LayoutTestSetBottom(managed::Object* self, int32_t value) { LayoutTestOffsetOf(self).bottom = value; }

    template <class F>
    void LayoutTestAddCall(const char* name, F* function)
    {
        // The cast erases the signature, so the compiler cannot check that a function fits the
        // call it is registered for.
        managed::AddInternalCall(name, reinterpret_cast<const void*>(function));
    }
}

void ProvideLayoutTestRectOffsets()
{
    // One getter answers for the whole set, so these functions never mix with others that may keep
    // a different record behind m_Ptr. It also makes a second call return at once.
    if (managed::LookupInternalCall("VeltoEngine.RectOffset::get_left") != nullptr)
        return;
    LayoutTestAddCall("VeltoEngine.RectOffset::Init", &LayoutTestOffsetInit);
    LayoutTestAddCall("VeltoEngine.RectOffset::Cleanup", &LayoutTestOffsetCleanup);
    LayoutTestAddCall("VeltoEngine.RectOffset::get_left", &LayoutTestGetLeft);
    LayoutTestAddCall("VeltoEngine.RectOffset::get_right", &LayoutTestGetRight);
    LayoutTestAddCall("VeltoEngine.RectOffset::get_top", &LayoutTestGetTop);
    LayoutTestAddCall("VeltoEngine.RectOffset::get_bottom", &LayoutTestGetBottom);
    LayoutTestAddCall("VeltoEngine.RectOffset::set_left", &LayoutTestSetLeft);
    LayoutTestAddCall("VeltoEngine.RectOffset::set_right", &LayoutTestSetRight);
    LayoutTestAddCall("VeltoEngine.RectOffset::set_top", &LayoutTestSetTop);
    LayoutTestAddCall("VeltoEngine.RectOffset::set_bottom", &LayoutTestSetBottom);
}
