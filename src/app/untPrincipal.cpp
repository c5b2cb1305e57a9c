#include "app/untPrincipal.h"

#include <memory>

#include "core/Clock.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/untConfigFile.h"
#include "db/dm.h"
#include "sync/untClientesService.h"
#include "sync/untConfigService.h"
#include "sync/untFabricantesService.h"
#include "sync/untNotaFiscalService.h"
#include "sync/untPedidoVendasService.h"
#include "sync/untProdutoService.h"
#include "sync/untStatusPedidoService.h"

namespace orbelo {

namespace {

// The services of one cycle: created together when it starts, released together when it ends, also
// after an error.
struct TServicosCiclo {
    std::unique_ptr<TConfigService> Config = std::make_unique<TConfigService>();
    std::unique_ptr<TFabricantesService> Fabricantes = std::make_unique<TFabricantesService>();
    std::unique_ptr<TClientesService> Clientes = std::make_unique<TClientesService>();
    std::unique_ptr<TStatusPedidoService> StatusPedido = std::make_unique<TStatusPedidoService>();
    std::unique_ptr<TProdutoService> Produto = std::make_unique<TProdutoService>();
    std::unique_ptr<TPedidoVendasService> PedidoVendas = std::make_unique<TPedidoVendasService>();
    std::unique_ptr<TNotaFiscalService> NotaFiscal = std::make_unique<TNotaFiscalService>();
};

// One step of the cycle: the operation that runs it and its console lines. A step without a line for
// false never returns false (it returns true or raises).
struct TPassoCiclo {
    const char* operacao;
    bool (*executa)(TServicosCiclo&);
    const char* linhaSeVerdadeiro;  // nullptr: no line
    const char* linhaSeFalso;       // nullptr: no line
    bool linhaVaziaAntes;           // an empty line before the line for true
    // Set for a step whose failure does not stop the cycle (an import from the store: its failure is
    // one of the store's list or of the connection, and nothing later depends on it): the failure
    // goes to the log, this line to the console, and the next step runs.
    const char* linhaSeFalhar = nullptr;
};

// The steps, in the order in which they run.
const TPassoCiclo kPassos[] = {
    {"TConfigService.doEnviarDados", [](TServicosCiclo& s) { return s.Config->doEnviarDados(); }, nullptr,
     "Erro ao Atualizar senhaSmtp! ", false},
    {"TFabricantesService.doEnviar", [](TServicosCiclo& s) { return s.Fabricantes->doEnviar(); }, nullptr,
     "Erro ao Atualizar Fabricantes! ", false},
    {"TClientesService.doEnviar", [](TServicosCiclo& s) { return s.Clientes->doEnviar(); }, nullptr,
     "Erro ao Atualizar Clientes! ", false},
    {"TClientesService.doGetClientes", [](TServicosCiclo& s) { return s.Clientes->doGetClientes(); },
     "Clientes importados Ok! ", "Erro ao Importar Clientes! ", false, "Erro ao Importar Clientes! "},
    {"TStatusPedidoService.doEnviar", [](TServicosCiclo& s) { return s.StatusPedido->doEnviar(); }, nullptr,
     "Erro ao Atualizar status pedido! ", false},
    {"TProdutoService.doEnviar", [](TServicosCiclo& s) { return s.Produto->doEnviar(); }, nullptr,
     "Erro ao Atualizar Produtos! ", false},
    {"TPedidoVendasService.doGetPedidosVendas",
     [](TServicosCiclo& s) { return s.PedidoVendas->doGetPedidosVendas(); }, "Pedidos baixados Ok! ",
     "Erro ao Baixar Pedidos! ", false, "Erro ao Baixar Pedidos! "},
    {"TPedidoVendasService.doAtualizaStatusPedidosVendas",
     [](TServicosCiclo& s) { return s.PedidoVendas->doAtualizaStatusPedidosVendas(); },
     "Atualiza Status de Pedidos Ok! ", nullptr, true},
    {"TNotaFiscalService.doEnviar", [](TServicosCiclo& s) { return s.NotaFiscal->doEnviar(); }, nullptr,
     "Erro ao Atualizar NotaFiscal! ", false},
};

constexpr const char* kPrimeiraSincronizacao = "PrimeiraSincronizacaoRealizada";

// Writes what the cycle set aside (steps not done, records skipped) to the log once, when the cycle
// ends, also after an error. A log that cannot be written does not hide the cycle's own outcome.
class TResumoNoLog {
public:
    TResumoNoLog() = default;
    TResumoNoLog(const TResumoNoLog&) = delete;
    TResumoNoLog& operator=(const TResumoNoLog&) = delete;
    ~TResumoNoLog() {
        try {
            TResumoExecucao& resumo = DataModule1().Resumo;
            const auto entradas = resumo.entradasDoLog();
            resumo.limpa();
            for (const std::string& entrada : entradas) GravaLog(entrada);
        } catch (...) {
        }
    }
};

}  // namespace

void TPrincipal::doInicia() {
    TResumoNoLog resumo;
    TServicosCiclo servicos;
    for (const TPassoCiclo& passo : kPassos) {
        bool resultado = false;
        try {
            resultado = passo.executa(servicos);
        } catch (const std::exception& erro) {
            if (!passo.linhaSeFalhar) throw;
            GravaLog(DescribeForLog(erro) +
                     " (as outras etapas do ciclo seguiram; a próxima execução retoma esta etapa de onde parou)");
            StatusLine(passo.linhaSeFalhar);
            continue;
        }
        if (resultado) {
            if (passo.linhaSeVerdadeiro) {
                if (passo.linhaVaziaAntes) WriteLine("");
                StatusLine(passo.linhaSeVerdadeiro);
            }
        } else if (passo.linhaSeFalso) {
            StatusLine(passo.linhaSeFalso);
        }
    }

    // After a cycle without error, even when some steps were refused.
    TConfiguracoes& configuracoes = DataModule1().Config();
    if (configuracoes.PrimeiraSincronizacaoRealizada == 0) {
        servicos.Produto->AtualizaBaseCelRavikForcaVenda(kPrimeiraSincronizacao, "1");
        configuracoes.PrimeiraSincronizacaoRealizada = 1;
    }
    TConfigFile::escreverINI("DataUltimaAtualizacao", ShortDateLongTime(Now()));
}

}  // namespace orbelo
