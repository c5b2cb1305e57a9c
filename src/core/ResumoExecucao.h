#pragma once
// What one run set aside, for the log: the records that the store refused or that the ERP could not
// hold (each recorded in ERROVALIDACAO and skipped), the records that the store may hold set aside for
// the operator, the records left for a later run, and the steps
// that did not run because the ERP lacks something. The cycle writes it to the log once, at its end.
#include <string>
#include <utility>
#include <vector>

namespace orbelo {

class TResumoExecucao {
public:
    // One record of `tabela` that the store refused, recorded in ERROVALIDACAO and skipped.
    void contaIgnorado(const std::string& tabela);
    // One record of `tabela` that the store may hold, set aside for the operator (ERROVALIDACAO).
    void contaSeparado(const std::string& tabela);
    // One record of the store that the ERP could not hold, recorded in ERROVALIDACAO and tried again
    // by the next runs.
    void contaNaoImportado(const std::string& tabela);
    // One record of kind `tipo` left for a later run (not an error of the record).
    void contaAguardando(const std::string& tipo);
    // A step that could not be done for a reason the operator must fix in the ERP (its own log entry).
    void anotaAviso(const std::string& aviso);

    int totalIgnorados() const;
    bool vazio() const;
    // The log entries: each notice, then one entry with the counts (none when nothing was counted).
    // They name kinds and counts only, never a record's data.
    std::vector<std::string> entradasDoLog() const;
    void limpa();

private:
    using Contagem = std::vector<std::pair<std::string, int>>;  // in order of first appearance
    static void conta(Contagem& contagem, const std::string& tipo);
    static std::string texto(const Contagem& contagem);
    Contagem FIgnorados;
    Contagem FSeparados;
    Contagem FNaoImportados;
    Contagem FAguardando;
    std::vector<std::string> FAvisos;
};

}  // namespace orbelo
