/*
 * Implements the helpers behind the memory tests: console capture, a recording heap allocator,
 * temporary allocator registration, a pointer behind an unreadable page, and byte patterns. The
 * classes are scope objects whose destructors undo what was set up, so destruction order matters
 * when one refers to another. RecordingAllocator keeps its live blocks in a set, and that set
 * decides what may be freed, measured or claimed. Fill and Holds share one formula and must change
 * together.
 */
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Memory/MemoryManager.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

ConsoleCapture::ConsoleCapture() : m_Capturing(true)
{
    // Text already buffered must go out first, or it would land in the captured text.
    fflush(stdout);
    ::testing::internal::CaptureStdout();
}

ConsoleCapture::~ConsoleCapture()
{
    Finish();
}

const std::string& ConsoleCapture::Finish()
{
    // Only the first call ends the capture; later calls, and the destructor after them, find the
    // flag cleared and keep the text.
    if (m_Capturing)
    {
        m_Text = ::testing::internal::GetCapturedStdout();
        m_Capturing = false;
    }
    return m_Text;
}

RecordingAllocator::RecordingAllocator(const char* name, bool refuseAll) : BaseAllocator(name), m_RefuseAll(refuseAll)
{
    void* memory = malloc(sizeof(std::set<const void*>));
    m_Blocks = new (memory) std::set<const void*>();
}

RecordingAllocator::~RecordingAllocator()
{
    for (const void* block : *m_Blocks)
        free(const_cast<void*>(block));
    m_Blocks->~set();
    free(m_Blocks);
}

void* RecordingAllocator::Allocate(size_t size, size_t alignment)
{
    ++allocateCalls;
    if (m_RefuseAll)
        return nullptr;
    void* ptr = nullptr;
    // posix_memalign refuses alignments below the pointer size, so with 8-byte pointers a request
    // for 4 becomes 8.
    if (posix_memalign(&ptr, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
        return nullptr;
    m_Blocks->insert(ptr);
    AddAllocationCount(1);
    return ptr;
}

void* RecordingAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    // The new block comes first, so when it is refused the old one stays valid and untouched.
    void* newPtr = Allocate(size, alignment);
    if (newPtr && ptr)
    {
        size_t old = GetPtrSize(ptr);
        memcpy(newPtr, ptr, old < size ? old : size);
        Deallocate(ptr);
    }
    return newPtr;
}

void RecordingAllocator::Deallocate(void* ptr)
{
    ++deallocateCalls;
    // Null, foreign and already freed pointers are not in the set: the call is counted, but
    // nothing is freed.
    if (m_Blocks->erase(ptr))
    {
        AddAllocationCount(-1);
        free(ptr);
    }
}

bool RecordingAllocator::Contains(const void* ptr) const
{
    return m_Blocks->count(ptr) != 0;
}

size_t RecordingAllocator::GetPtrSize(const void* ptr) const
{
    return Contains(ptr) ? malloc_usable_size(const_cast<void*>(ptr)) : 0;
}

ScopedCustomLabel::ScopedCustomLabel(BaseAllocator& allocator) : label(GetMemoryManager().AddCustomAllocator(&allocator))
{
}

ScopedCustomLabel::~ScopedCustomLabel()
{
    GetMemoryManager().RemoveCustomAllocator(label);
}

GuardedForeignPointer::GuardedForeignPointer()
{
    size_t page = static_cast<size_t>(getpagesize());
    m_Mapping = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(m_Mapping, page, PROT_NONE);
    m_Page = m_Mapping + page;
}

GuardedForeignPointer::~GuardedForeignPointer()
{
    munmap(m_Mapping, 2 * static_cast<size_t>(getpagesize()));
}

const char* OwnerName(const void* ptr)
{
    BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(ptr);
    return owner ? owner->GetName() : "(none)";
}

void Fill(void* ptr, size_t size, unsigned seed)
{
    unsigned char* p = static_cast<unsigned char*>(ptr);
    for (size_t i = 0; i < size; ++i)
        p[i] = static_cast<unsigned char>(seed * 13 + i);
}

bool Holds(const void* ptr, size_t size, unsigned seed)
{
    const unsigned char* p = static_cast<const unsigned char*>(ptr);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != static_cast<unsigned char>(seed * 13 + i))
            return false;
    return true;
}

bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}
