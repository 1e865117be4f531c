#include "models/ModelBankTable.h"

#include <cstring>

// The bank's operations are not built yet: both builders hand out an empty table, and a processor
// with an empty table runs on its own model objects.
ModelBankTable* fillModelBankTable (ModelBankTable& table)
{
    std::memset (&table, 0, sizeof (table));
    return &table;
}

namespace avx512
{
    ModelBankTable* fillModelBankTable (ModelBankTable& table)
    {
        return ::fillModelBankTable (table);
    }
}
