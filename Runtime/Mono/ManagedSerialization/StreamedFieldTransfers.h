#pragma once
// The tables of the streamed kinds (the swapped read shares the read's table contents) and of the
// reference remapping.
struct TransferCallbackTable;

void FillStreamWriteCallbackTable(TransferCallbackTable& table);
void FillStreamReadCallbackTable(TransferCallbackTable& table);
void FillPPtrRemapCallbackTable(TransferCallbackTable& table);
// The safe read through a stored type tree.
void FillTypeTreeReadCallbackTable(TransferCallbackTable& table);
// The GUI module's style class as the table's last row (only when the module is present), with the
// kind's callbacks; and the kind's callbacks set on a table that already has the row.
void AppendGUIStyleRow(TransferCallbackTable& table, int kind);
void SetGUIStyleRowCallbacks(TransferCallbackTable& table, int kind);
