#pragma once
// The reader object's parameter namespace: parameter name -> access-id text.
//
// The tables that fill it are plain data, one source file per reader type. A builder
// empties the map and inserts its rows; an insert never replaces a name already there.
#include <cstddef>
#include <map>
#include <string>

using ZVDM_ParameterNamespace = std::map<std::string, std::string>;

struct ZVDM_NamespaceRow {
    const char* name;
    const char* accessId;
};

// Inserts rows in order; a name already in the map keeps its first access id.
inline void ZvdmNamespaceInsert(ZVDM_ParameterNamespace& map, const ZVDM_NamespaceRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) map.emplace(rows[i].name, rows[i].accessId);
}

template <size_t N>
inline void ZvdmNamespaceInsert(ZVDM_ParameterNamespace& map, const ZVDM_NamespaceRow (&rows)[N]) {
    ZvdmNamespaceInsert(map, rows, N);
}
