#pragma once
// The table of the type-tree generation kind.
struct TransferCallbackTable;

void FillTypeTreeGenerateCallbackTable(TransferCallbackTable& table);
