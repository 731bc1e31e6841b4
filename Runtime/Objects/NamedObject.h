#pragma once
// NamedObject: the base of every asset class that carries a name.
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/ConstantString.h"

class NamedObject : public EditorExtension
{
public:
    explicit NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const TypeRecord* GetType() const override { return TYPEOF(NamedObject); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(NamedObject); }

    const char* GetName() const override { return m_Name.c_str(); }
    // Unless the text equals the current name, the name becomes the text.
    void SetName(const char* name) override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // "m_Name"; every named asset class runs it first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    ConstantString m_Name;  // under the object's label
};
