/*
 * Tallies, for one run, what was set aside per table or kind in four name/count lists plus a list
 * of free-text notices, and turns them into log entries. Each list keeps its kinds in order of
 * first appearance, because conta searches linearly and appends new kinds. entradasDoLog gives the
 * notices first and then one combined entry built from every non-empty list. limpa empties
 * everything so the next cycle starts from zero.
 */
#include "core/ResumoExecucao.h"

namespace orbelo {

// A kind seen before gets one more; a new kind is appended with 1. For example, "PRODUTO",
// "CLIENTE", "PRODUTO" gives [PRODUTO 2, CLIENTE 1].
void TResumoExecucao::conta(Contagem& contagem, const std::string& tipo) {
    for (auto& [nome, n] : contagem) {
        if (nome == tipo) {
            ++n;
            return;
        }
    }
    contagem.emplace_back(tipo, 1);
}

// Pairs become "nome: n" joined by ", ", as in "PRODUTO: 2, CLIENTE: 1"; an empty list gives "".
std::string TResumoExecucao::texto(const Contagem& contagem) {
    std::string t;
    for (const auto& [nome, n] : contagem) {
        if (!t.empty()) t += ", ";
        t += nome + ": " + std::to_string(n);
    }
    return t;
}

void TResumoExecucao::contaIgnorado(const std::string& tabela) {
    conta(FIgnorados, tabela);
}

void TResumoExecucao::contaSeparado(const std::string& tabela) {
    conta(FSeparados, tabela);
}

void TResumoExecucao::contaNaoImportado(const std::string& tabela) {
    conta(FNaoImportados, tabela);
}

void TResumoExecucao::contaAguardando(const std::string& tipo) {
    conta(FAguardando, tipo);
}

void TResumoExecucao::anotaAviso(const std::string& aviso) {
    FAvisos.push_back(aviso);
}

// Counts both records refused by the store and store records not written to the ERP; separated and
// waiting records are not included.
int TResumoExecucao::totalIgnorados() const {
    int total = 0;
    for (const auto& par : FIgnorados) total += par.second;
    for (const auto& par : FNaoImportados) total += par.second;
    return total;
}

// True only when all five lists are empty, notices included.
bool TResumoExecucao::vazio() const {
    return FIgnorados.empty() && FNaoImportados.empty() && FSeparados.empty() && FAguardando.empty() &&
           FAvisos.empty();
}

// Each notice is its own entry. The sentences of the non-empty lists are joined by single spaces
// into one final entry, which is added only when at least one list had counts.
std::vector<std::string> TResumoExecucao::entradasDoLog() const {
    std::vector<std::string> entradas = FAvisos;
    const auto soma = [](const Contagem& contagem) {
        int total = 0;
        for (const auto& par : contagem) total += par.second;
        return total;
    };
    std::string contagem;
    if (!FIgnorados.empty())
        contagem = std::to_string(soma(FIgnorados)) +
                   " registro(s) do ERP não foram enviados à loja nesta execução (" + texto(FIgnorados) +
                   "); o motivo de cada um está na tabela ERROVALIDACAO, e cada um volta a ser enviado "
                   "quando for alterado no ERP.";
    if (!FNaoImportados.empty()) {
        if (!contagem.empty()) contagem += " ";
        contagem += std::to_string(soma(FNaoImportados)) +
                    " registro(s) da loja não foram gravados no ERP nesta execução (" + texto(FNaoImportados) +
                    "); o motivo de cada um está na tabela ERROVALIDACAO, e as próximas execuções os tentam "
                    "de novo por 30 dias.";
    }
    if (!FSeparados.empty()) {
        if (!contagem.empty()) contagem += " ";
        contagem += std::to_string(soma(FSeparados)) +
                    " registro(s) que a loja pode ter criado sem o programa saber ficaram separados nesta "
                    "execução (" +
                    texto(FSeparados) +
                    "): nenhum é criado de novo, nem quando for alterado, até que o id da loja seja gravado em "
                    "ID_INTEGRACAOTERCEIROS ou que seja liberado com IntegracaoOrbelo --liberar TABELA CHAVE; "
                    "IntegracaoOrbelo --status lista os separados.";
    }
    if (!FAguardando.empty()) {
        if (!contagem.empty()) contagem += " ";
        contagem += "Aguardando uma próxima execução: " + texto(FAguardando) + ".";
    }
    if (!contagem.empty()) entradas.push_back(contagem);
    return entradas;
}

// Needed between cycles, since every conta call only adds to what is already there.
void TResumoExecucao::limpa() {
    FIgnorados.clear();
    FSeparados.clear();
    FNaoImportados.clear();
    FAguardando.clear();
    FAvisos.clear();
}

}  // namespace orbelo
