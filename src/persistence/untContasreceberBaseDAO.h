#pragma once
// Table access of CONTASRECEBER: the shared loads and deletar, the writer of payments that come from
// the store (a receivable of a store order, settled when the amount received equals the order's
// total) and the update of the receivable's instalments.
#include <cstdint>

#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untContasreceber.h"

namespace orbelo {

class TContasreceberBaseDAO : public TTableAccess<TContasreceber> {
public:
    // Sets the instalments of the receivable to its settlement date and shares the amount received
    // among them in instalment order, none above its own amount due; needs the context's transaction.
    virtual bool salvarParcela(TContasreceber& obj);

    // The statements, for a receivable whose key, lookups and settlement are already resolved;
    // referenciaVenda is the sale the receivable refers to.
    static void montaSalvar(const TContasreceber& obj, int32_t referenciaVenda, db::SqlLines& sql);
    static void montaSalvarParcela(const TContasreceber& obj, db::SqlLines& sql);

protected:
    // Resolves the order, the sale, the payment option, the customer and the order's total from the
    // store ids, settles the receivable when the total was received, and builds the statement. A lookup
    // that finds nothing fails the write.
    void escreve(TContasreceber& obj) override;
    bool aposEscrever(TContasreceber& obj) override { return salvarParcela(obj); }
};

}  // namespace orbelo
