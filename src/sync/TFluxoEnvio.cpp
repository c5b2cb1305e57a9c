#include "sync/TFluxoEnvio.h"

#include <algorithm>
#include <limits>

#include "core/Format.h"
#include "db/dm.h"

namespace orbelo {

namespace {

using ordered_json = nlohmann::ordered_json;

const std::vector<int> kValidacao = {400, 412, 422};

// Writes the key of a failed pass with the last counter sent, then raises the failure with the row's
// prefix. A key that cannot be written does not hide the failure: its error is added to the message.
[[noreturn]] void FalhaDaPassada(TServiceBase& servico, const TParametrosLoop& p, int32_t contador,
                                 const std::string& mensagem) {
    const std::string valor = std::to_string(contador);
    std::string texto = std::string(p.prefixoFalha) + ": " + valor + ": " + mensagem;
    try {
        servico.AtualizaBaseCelRavikForcaVenda(p.chaveFalha, valor);
    } catch (const std::exception& erro) {
        texto += " (a chave " + std::string(p.chaveFalha) + " não foi gravada: " + erro.what() + ")";
    }
    throw Exception(texto);
}

void ConfirmaSeAtiva() {
    TDataModule1& dm = DataModule1();
    if (dm.transacaoAtiva()) dm.confirmaTransacao();
}

}  // namespace

// The loop table. The manufacturers' failure key is not among the sync-state keys, so writing it only
// stamps "DataUltimaSincronizacao": a failed pass of manufacturers is sent again whole by the next run.
const TParametrosLoop kLoopProdutos{
    "Produtos",
    &TConfiguracoes::UltimaAtualizacaoProdutos,
    "UltimaAtualizacaoProdutos",
    kValidacao,
    "UltimaAtualizacaoProduto",
    "UltimaAtualizacaoProdutos",
    "(UltimaAtualizacaoProduto",
    true,
};

const TParametrosLoop kLoopFabricantes{
    "Categorias",
    &TConfiguracoes::UltimaAtualizacaoFabricantes,
    "UltimaAtualizacaoFabricantes",
    kValidacao,
    "UltimaAtualizacaoFabricantes",
    "UltimaAtualizacaoCategorias",
    "(UltimaAtualizacaoCategorias",
    true,
};

const TParametrosLoop kLoopFabricantesAtivos{
    "Fabricantes",
    &TConfiguracoes::UltimaAtualizacaoFabricantes,
    nullptr,
    {412, 422},
    nullptr,
    "UltimaAtualizacaoFabricantes",
    "(UltimaAtualizacaoFabricantes",
    true,
};

const TParametrosLoop kLoopStatusPedido{
    "StatusPedido",
    &TConfiguracoes::UltimaAtualizacaoStatusPedido,
    "UltimaAtualizacaoStatusPedido",
    kValidacao,
    "UltimaAtualizacaoStatusPedido",
    "UltimaAtualizacaoStatusPedido",
    "(UltimaAtualizacaoStatusPedido",
    true,
};

const TParametrosLoop kLoopNotaFiscal{
    "NotaFiscal",
    &TConfiguracoes::UltimaAtualizacaoNotaFiscal,
    "UltimaAtualizacaoNotaFiscal",
    kValidacao,
    "UltimaAtualizacaoNotaFiscal",
    "UltimaAtualizacaoNotaFiscal",
    "(UltimaAtualizacaoNotaFiscal",
    true,
};

bool EhStatusDeValidacao(const std::vector<int>& status, int codigo) {
    return std::find(status.begin(), status.end(), codigo) != status.end();
}

std::string ContratoDoContexto() {
    return DataModule1().Config().ContratoRavikForcaVenda;
}

bool ConfirmandoTransacao(const std::function<bool()>& corpo) {
    bool resultado = true;
    try {
        resultado = corpo();
    } catch (...) {
        try {
            ConfirmaSeAtiva();
        } catch (...) {
            // The flow's own error is the one to report.
        }
        throw;
    }
    ConfirmaSeAtiva();
    return resultado;
}

bool ExecutaLoop(TServiceBase& servico, const TParametrosLoop& p, size_t totalLotes,
                 const std::function<int32_t(size_t)>& enviaLote) {
    int32_t ultima = DataModule1().Config().*p.marcaDagua;
    try {
        TProgresso progresso(p.rotulo, static_cast<int>(totalLotes));
        for (size_t i = 0; i < totalLotes; ++i) {
            ultima = enviaLote(i);
            progresso.mostra(static_cast<int>(i + 1));
        }
        if (p.chavePassada) servico.AtualizaBaseCelRavikForcaVenda(p.chavePassada, std::to_string(ultima));
        return true;
    } catch (const EHttpProtocolError& erro) {
        if (EhStatusDeValidacao(p.statusValidacao, erro.statusCode())) return false;
        if (p.prefixoErroHttp)
            throw Exception(std::string(p.prefixoErroHttp) + ": " + std::to_string(ultima) + ": " +
                            erro.message());
        FalhaDaPassada(servico, p, ultima, erro.message());
    } catch (const std::exception& erro) {
        FalhaDaPassada(servico, p, ultima, erro.what());
    }
}

bool InteiroDoMembro(const ordered_json& objeto, const char* nome, int32_t& valor) {
    if (!objeto.is_object()) return false;
    const auto it = objeto.find(nome);
    if (it == objeto.end()) return false;
    if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
        valor = static_cast<int32_t>(v);
        return true;
    }
    if (it->is_string()) return TryStrToInt(it->get<std::string>(), valor);
    return false;
}

int32_t IdDaResposta(const std::string& resposta, const std::string& caminho) {
    const auto json = ordered_json::parse(resposta, nullptr, false);
    int32_t id = 0;
    if (InteiroDoMembro(json, "id", id) && id > 0) return id;
    throw Exception("A loja não devolveu o id do registro criado em " + caminho +
                    "; nada foi gravado no registro. Resposta: " + CortaTexto(resposta, 500));
}

ordered_json RecusaComoJson(const std::string& textoErro) {
    auto json = ordered_json::parse(textoErro, nullptr, false);
    if (!json.is_object()) return ordered_json::object();
    return json;
}

std::string MensagemDaRecusa(const std::string& textoErro, const std::vector<std::string>& caminho) {
    const auto json = ordered_json::parse(textoErro, nullptr, false);
    if (!json.is_object()) return textoErro;
    const ordered_json* atual = &json;
    for (const std::string& membro : caminho) {
        if (!atual->is_object()) return "";
        const auto it = atual->find(membro);
        if (it == atual->end()) return "";
        atual = &*it;
    }
    if (atual->is_string()) return atual->get<std::string>();
    return atual->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orbelo
