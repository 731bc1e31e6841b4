#pragma once
// The tables of the streamed kinds (the swapped read shares the read's table contents) and of the
// reference remapping.
struct TransferCallbackTable;

void FillStreamWriteCallbackTable(TransferCallbackTable& table);
void FillStreamReadCallbackTable(TransferCallbackTable& table);
void FillPPtrRemapCallbackTable(TransferCallbackTable& table);
// The safe read through a stored type tree.
void FillTypeTreeReadCallbackTable(TransferCallbackTable& table);
