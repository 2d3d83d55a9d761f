// QENameTables: the constant rows of the six legacy name tables (K2, K3, K4 and base name tables,
// base and K4 material tables) and the one look-up that serves both directions of translation.
// Rows are static data; each table borrows the slot array that holds its rows' local texts.
#pragma once

#include "QEngine/QEGlobalNames.h"

#include <cstddef>
#include <cstdint>

struct QENameRow {
    // The form files store; null for a row of legacy content that is not shipped: such a row
    // keeps its place and string id and never matches.
    const char* universalName;
    // A second universal form read (universal to local) but never written; null when none.
    const char* furtherForm;
    int16_t major;  // string id of the local text
    int16_t minor;
    int16_t slot;  // index of the local text in the table's slot array
};

struct QENameTable {
    const QENameRow* rows;
    int32_t count;
    char (*slots)[kQENameSlotSize];  // borrows
};

extern const QENameTable kQEK2NameTable;        // 19 rows, slots in gStrArray
extern const QENameTable kQEK3NameTable;        // 919 rows, gK3StrArray
extern const QENameTable kQEK4NameTable;        // 595 rows, gK4StrArray
extern const QENameTable kQEBaseNameTable;      // 60 rows, gStrArray
extern const QENameTable kQEBaseMaterialTable;  // 56 rows, gK3StrArray
extern const QENameTable kQEK4MaterialTable;    // 211 rows, gK4StrArray

// The name chain (K2, K3, K4, base) and the material chain (base material, K4 material).
extern const QENameTable* const kQENameChain[4];
extern const QENameTable* const kQEMaterialChain[2];

enum class QENameDirection { kToLocal, kToUniversal };

// The first row, in table order, whose key equals the whole of `name` byte for byte: its
// universal name or further form towards local, its local text towards universal. A row whose
// slot is empty, or that has no universal name, matches nothing. -1 when no row matches.
int32_t QEFindNameRow(const QENameTable& table, const char* name, QENameDirection direction);

// Looks `name` up and, when a row matches, writes the row's other form over it, terminator
// included, provided it fits the `size` bytes of the caller's buffer; a form that does not fit
// leaves the name as it was. True when a row matched, whether or not it was written.
bool QETranslateName(const QENameTable& table, char* name, size_t size, QENameDirection direction);

// Translates by the chain's tables from `first` on to its end (`count` tables), stopping at the
// first table that has a matching row.
void QETranslateByChain(const QENameTable* const* first, int count, char* name, size_t size,
                        QENameDirection direction);
