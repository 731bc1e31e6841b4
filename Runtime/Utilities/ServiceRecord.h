#pragma once
// Defines one layer's service record where the layer's header declares it: the constant-initialised
// storage s_<Record> (valid for providers that install during static initialisation) and
// Get<Record>, Install<Record> (replaces the whole record) and Reset<Record> (back to the defaults).
#define VELTO_DEFINE_SERVICE_RECORD(Record)                                       \
    namespace                                                                     \
    {                                                                             \
        constinit Record s_##Record{};                                            \
    }                                                                             \
    const Record& Get##Record() { return s_##Record; }                            \
    void Install##Record(const Record& services) { s_##Record = services; }       \
    void Reset##Record() { s_##Record = Record(); }
