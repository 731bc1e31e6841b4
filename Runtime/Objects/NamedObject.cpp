/*
 * Sets and serializes an asset's name, both under the object's own memory label.
 */
#include "Runtime/Objects/NamedObject.h"

#include <cstring>

#include "Runtime/Serialize/ObjectTransfer.h"

void NamedObject::SetName(const char* name)
{
    // Null counts as an empty name, because strcmp below needs a valid string.
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    TransferConstantString(transfer, m_Name, "m_Name", GetMemoryLabel(), kMetaFlagHidden);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(NamedObject)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(NamedObject)
