#pragma once
// Internal to the class library: the parts DeclareClassLibrary runs, one per source file.

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace managed
{
    struct LibraryInterfaces
    {
        Class* enumerator = nullptr;   // System.Collections.IEnumerator
        Class* enumerable = nullptr;   // System.Collections.IEnumerable
        Class* disposable = nullptr;   // System.IDisposable
        Class* collection = nullptr;   // System.Collections.ICollection
        Class* list = nullptr;         // System.Collections.IList
        Class* dictionary = nullptr;   // System.Collections.IDictionary
    };

    void DeclareLibraryCollections(Image* image, const LibraryInterfaces& interfaces);
    void DeclareLibraryDelegates(Image* image);
    void DeclareLibraryText(Image* image);
    void DeclareLibraryConsole(Image* image);
    void DeclareLibrarySystem(Image* image);
    void DeclareLibraryGuidAndStreams(Image* image);
    void DeclareLibraryThreading(Image* image);
    void DeclareLibraryFiles(Image* image);
}
