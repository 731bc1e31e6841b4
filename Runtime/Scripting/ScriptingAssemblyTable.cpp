/*
 * Opens the named script assemblies and finds classes, names and indices in them. LoadAssemblies
 * fills images in step with assemblyNames and enters each opened assembly in nameMap, so it has to
 * run before a lookup can find a class outside the core library. The class search goes through
 * nameMap, while the name and index getters read the two parallel vectors directly.
 */
#include "Runtime/Scripting/ScriptingAssemblyTable.h"

#include <cstring>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Files/PathNameUtility.h"

void ScriptingAssemblyTable::LoadAssemblies()
{
    images.resize(assemblyNames.size(), nullptr);
    for (size_t i = 0; i < assemblyNames.size(); ++i)
    {
        const core::string& name = assemblyNames[i];
        if (name.empty())
            continue;
        // Images are compiled in: opening an assembly in the root domain is finding its image.
        ScriptingImagePtr image = managed::ImageFromName(name.c_str());
        images[i] = image;
        if (image == nullptr)
            continue;
        // For "Folder/Name.dll" the two keys are "Folder/Name.dll" and "Name"; this entry adds no
        // key for "Name.dll" alone.
        nameMap.emplace(std::string(name.c_str()), int(i));
        nameMap.emplace(std::string(DeletePathNameExtension(GetLastPathNameComponent(name)).c_str()), int(i));
    }
}

ScriptingClassPtr ScriptingAssemblyTable::FindClassInLoadedAssemblies(const char* assembly, const char* nameSpace, const char* name) const
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return managed::ClassFromName(managed::GetCoreImage(), nameSpace, name);
    auto found = nameMap.find(assembly);
    if (found == nameMap.end())
        return nullptr;
    const size_t index = size_t(found->second);
    ScriptingImagePtr image = index < images.size() ? images[index] : nullptr;
    ScriptingClassPtr klass = image != nullptr ? managed::ClassFromName(image, nameSpace, name) : nullptr;
    if (klass != nullptr || index != 0)
        return klass;
    for (size_t i = 1; i < images.size(); ++i)
    {
        // The mask 6 covers bits 1 and 2: kind 4 is searched, kind 1 is skipped, and an assembly
        // with no recorded kind counts as 0 and is skipped too.
        const int32_t kind = i < assemblyTypes.size() ? assemblyTypes[i] : 0;
        if (images[i] == nullptr || (kind & 6) == 0)
            continue;
        if (ScriptingClassPtr hit = managed::ClassFromName(images[i], nameSpace, name))
            return hit;
    }
    return nullptr;
}

core::string ScriptingAssemblyTable::GetAssemblyName(size_t index) const
{
    if (index < assemblyNames.size() && index < images.size() && images[index] != nullptr)
        return assemblyNames[index];
    return core::string();
}

int ScriptingAssemblyTable::GetAssemblyIndex(const char* name) const
{
    // Compares the whole serialized name, so the short key that nameMap accepts does not match
    // here.
    for (size_t i = 0; i < assemblyNames.size() && i < images.size(); ++i)
        if (images[i] != nullptr && std::strcmp(assemblyNames[i].c_str(), name) == 0)
            return int(i);
    return -1;
}
