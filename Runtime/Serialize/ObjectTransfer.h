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
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

#define VELTO_IMPLEMENT_OBJECT_TRANSFERS(Class)                                                           \
    void Class::TransferStreamedWrite(StreamedBinaryWrite& transfer) { TransferRoot(transfer, *this); } \
    void Class::TransferStreamedRead(StreamedBinaryRead& transfer) { TransferRoot(transfer, *this); }   \
    void Class::TransferRemapPPtrs(RemapPPtrTransfer& transfer) { TransferRoot(transfer, *this); }      \
    void Class::TransferTypeTree(GenerateTypeTreeTransfer& transfer) { TransferRoot(transfer, *this); } \
    void Class::TransferSafeRead(SafeBinaryRead& transfer) { TransferRoot(transfer, *this); }

#define VELTO_INSTANTIATE_TRANSFER_FUNCTION(Class)                                    \
    template void Class::Transfer<StreamedBinaryWrite>(StreamedBinaryWrite&);           \
    template void Class::Transfer<StreamedBinaryRead>(StreamedBinaryRead&);             \
    template void Class::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);               \
    template void Class::Transfer<GenerateTypeTreeTransfer>(GenerateTypeTreeTransfer&); \
    template void Class::Transfer<SafeBinaryRead>(SafeBinaryRead&);
