#pragma once
// The tables of the streamed kinds (the swapped read shares the read's table contents) and of the
// reference remapping.
struct TransferCallbackTable;

void FillStreamWriteCallbackTable(TransferCallbackTable& table);
void FillStreamReadCallbackTable(TransferCallbackTable& table);
void FillPPtrRemapCallbackTable(TransferCallbackTable& table);
// The safe read through a stored type tree.
void FillTypeTreeReadCallbackTable(TransferCallbackTable& table);
// The GUI module's style class as a row with the kind's callbacks (only when the module is present):
// appended as the table's last row, or given the kind's callbacks where a table filled from another
// kind's already has it.
void FillGUIStyleRow(TransferCallbackTable& table, int kind);
