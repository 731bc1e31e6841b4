#pragma once
// The tables of the streamed kinds (the swapped read shares the read's table contents).
struct TransferCallbackTable;

void FillStreamWriteCallbackTable(TransferCallbackTable& table);
void FillStreamReadCallbackTable(TransferCallbackTable& table);
