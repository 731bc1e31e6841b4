#pragma once
// Connects an engine class's templated transfer function to the object model's transfer entry
// points: each entry point runs the class's fields under the root "Base" whose type is the class name.
// Put VELTO_DECLARE_OBJECT_TRANSFERS (Runtime/Objects/BaseObject.h) in the class and
// VELTO_IMPLEMENT_OBJECT_TRANSFERS(Class) in its source file (which includes this header).
//
// A class whose fields derived classes (in other libraries) run first declares its transfer function
// in its header, `template<class TransferFunction> void Transfer(TransferFunction& transfer);`,
// defines it in its source file and instantiates it there for every transfer kind with
// VELTO_INSTANTIATE_TRANSFER_FUNCTION(Class).
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

#define VELTO_IMPLEMENT_OBJECT_TRANSFERS(Class)                                                           \
    void Class::TransferStreamedWrite(StreamWriteTransfer& transfer) { TransferRoot(transfer, *this); } \
    void Class::TransferStreamedRead(StreamReadTransfer& transfer) { TransferRoot(transfer, *this); }   \
    void Class::TransferRemapPPtrs(PPtrRemapTransfer& transfer) { TransferRoot(transfer, *this); }      \
    void Class::TransferTypeTree(TypeTreeGenerateTransfer& transfer) { TransferRoot(transfer, *this); } \
    void Class::TransferSafeRead(TypeTreeReadTransfer& transfer) { TransferRoot(transfer, *this); }

#define VELTO_INSTANTIATE_TRANSFER_FUNCTION(Class)                                    \
    template void Class::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);           \
    template void Class::Transfer<StreamReadTransfer>(StreamReadTransfer&);             \
    template void Class::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);               \
    template void Class::Transfer<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&); \
    template void Class::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
