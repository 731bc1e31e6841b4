#pragma once
// The engine objects a sample writer makes, deleted when it goes in the reverse of their making
// (components before their game objects).
#include <vector>

class Object;

namespace contentbuilder
{
    class SampleObjects
    {
    public:
        SampleObjects() = default;
        ~SampleObjects();
        SampleObjects(const SampleObjects&) = delete;
        SampleObjects& operator=(const SampleObjects&) = delete;

        // An object of the registered class; null when the class is unknown.
        Object* Make(const char* className);

    private:
        std::vector<Object*> m_Objects;
    };
}
