#include "Runtime/Objects/NamedObject.h"

#include <cstring>

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}
