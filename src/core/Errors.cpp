/*
 * Builds the outer handler's log text and re-raises errors with a prefix; dynamic_cast tells the
 * program's own kinds apart from other exceptions.
 */
#include "core/Errors.h"

namespace orbelo {

std::string DescribeForLog(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Exception*>(&e)) {
        return std::string(ours->kindName()) + ": " + ours->message() + ". " + ours->qualifiedKindName();
    }
    return std::string("Exception: ") + e.what() + ". std.exception";
}

void RelancaComPrefixo(const std::string& prefixo, const std::exception& e) {
    // Only this kind survives; a class derived from it also becomes a plain
    // ESemRegistrosVinculados.
    if (dynamic_cast<const ESemRegistrosVinculados*>(&e)) throw ESemRegistrosVinculados(prefixo + e.what());
    throw Exception(prefixo + e.what());
}

}  // namespace orbelo
