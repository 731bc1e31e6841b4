#pragma once
// NamedObject: the base of every asset class that carries a name.
#include <string>

#include "Runtime/Objects/BaseObject.h"

class NamedObject : public EditorExtension
{
public:
    explicit NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const TypeRecord* GetType() const override { return TYPEOF(NamedObject); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(NamedObject); }

    const char* GetName() const override { return m_Name.c_str(); }
    // Unless the text equals the current name, the name becomes the text.
    void SetName(const char* name) override;

private:
    std::string m_Name;
};
