#pragma once
// The requests already answered of a record that goes to the store in several requests under one counter
// (an invoice that covers the sales of several store orders, one request per order). The watermark stays
// below such a record until every request of it went; the next pass then sends only the ones still
// missing, and the notes go once the watermark passes their counter. Kept in the program's own state
// (db/untEstadoPrograma.h, table lotes_enviados), per company database and flow.
#include <cstdint>
#include <string>

namespace orbelo {

// Whether the request `lote` of the record of counter `contador` of the flow `fluxo` was answered.
bool LoteJaEnviado(const std::string& fluxo, int32_t contador, int64_t lote);
// Notes it (a note that cannot be written only costs that request once more).
void AnotaLoteEnviado(const std::string& fluxo, int32_t contador, int64_t lote) noexcept;
// Drops the notes of the flow at or below the watermark `marca`.
void EsqueceLotesEnviados(const std::string& fluxo, int32_t marca) noexcept;

}  // namespace orbelo
