#pragma once
// Connects an engine class's templated transfer function to the object model's transfer entry
// points: each entry point runs the class's fields under the root "Base" whose type is the class name.
// Put VELTO_DECLARE_OBJECT_TRANSFERS in the class and VELTO_IMPLEMENT_OBJECT_TRANSFERS(Class) in its
// source file (which includes the transfer headers).
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

#define VELTO_DECLARE_OBJECT_TRANSFERS()                                    \
    void TransferStreamedWrite(StreamedBinaryWrite& transfer) override;     \
    void TransferStreamedRead(StreamedBinaryRead& transfer) override;       \
    void TransferRemapPPtrs(RemapPPtrTransfer& transfer) override;          \
    void TransferTypeTree(GenerateTypeTreeTransfer& transfer) override;     \
    void TransferSafeRead(SafeBinaryRead& transfer) override;

#define VELTO_IMPLEMENT_OBJECT_TRANSFERS(Class)                                                           \
    void Class::TransferStreamedWrite(StreamedBinaryWrite& transfer) { TransferRoot(transfer, *this); } \
    void Class::TransferStreamedRead(StreamedBinaryRead& transfer) { TransferRoot(transfer, *this); }   \
    void Class::TransferRemapPPtrs(RemapPPtrTransfer& transfer) { TransferRoot(transfer, *this); }      \
    void Class::TransferTypeTree(GenerateTypeTreeTransfer& transfer) { TransferRoot(transfer, *this); } \
    void Class::TransferSafeRead(SafeBinaryRead& transfer) { TransferRoot(transfer, *this); }
