#include "sync/TFluxoEnvio.h"

#include <algorithm>
#include <limits>

#include "core/Console.h"
#include "core/Format.h"
#include "core/Log.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "db/untIdsLojaPendentes.h"
#include "persistence/RegistroIgnorado.h"

namespace orbelo {

namespace {

using ordered_json = nlohmann::ordered_json;

// Writes the key of a failed pass with the last counter sent, then raises the failure with the row's
// prefix. A key that cannot be written does not hide the failure: its error is added to the message.
[[noreturn]] void FalhaDaPassada(TServiceBase& servico, const TParametrosLoop& p, int32_t contador,
                                 int32_t marcaSegura, const std::string& mensagem) {
    const std::string valor = std::to_string(marcaSegura);
    std::string texto = std::string(p.prefixoFalha) + ": " + std::to_string(contador) + ": " + mensagem;
    if (!p.chaveFalha) throw Exception(texto);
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
    "UltimaAtualizacaoProdutos",
    "(UltimaAtualizacaoProduto",
    true,
    "PRODUTOS",
};

const TParametrosLoop kLoopFabricantes{
    "Categorias",
    &TConfiguracoes::UltimaAtualizacaoFabricantes,
    "UltimaAtualizacaoFabricantes",
    "UltimaAtualizacaoCategorias",
    "(UltimaAtualizacaoCategorias",
    true,
    "FABRICANTES",
};

// Every active manufacturer, in no particular order: its counters say nothing about what was sent, so
// it writes no key at all.
const TParametrosLoop kLoopFabricantesAtivos{
    "Fabricantes",
    &TConfiguracoes::UltimaAtualizacaoFabricantes,
    nullptr,
    nullptr,
    "(UltimaAtualizacaoFabricantes",
    true,
};

const TParametrosLoop kLoopMarcas{
    "Marcas",
    &TConfiguracoes::UltimaAtualizacaoMarcas,
    "UltimaAtualizacaoMarcas",
    "UltimaAtualizacaoMarcas",
    "(UltimaAtualizacaoMarca",
    true,
};

const TParametrosLoop kLoopStatusPedido{
    "StatusPedido",
    &TConfiguracoes::UltimaAtualizacaoStatusPedido,
    "UltimaAtualizacaoStatusPedido",
    "UltimaAtualizacaoStatusPedido",
    "(UltimaAtualizacaoStatusPedido",
    true,
    "STATUSPEDIDO",
};

const TParametrosLoop kLoopNotaFiscal{
    "NotaFiscal",
    &TConfiguracoes::UltimaAtualizacaoNotaFiscal,
    "UltimaAtualizacaoNotaFiscal",
    "UltimaAtualizacaoNotaFiscal",
    "(UltimaAtualizacaoNotaFiscal",
    true,
};

bool EhRecusaDoRegistro(int status, bool atualizacao) {
    return status == 400 || status == 412 || status == 422 || (atualizacao && status == 404);
}

bool CorpoDaRecusa(const std::exception& erro, bool atualizacao, std::string& corpo) {
    if (const auto* protocolo = dynamic_cast<const EHttpProtocolError*>(&erro)) {
        if (!EhRecusaDoRegistro(protocolo->statusCode(), atualizacao)) return false;
        corpo = protocolo->errorText();
        return true;
    }
    if (const auto* transporte = dynamic_cast<const ETransportError*>(&erro)) {
        if (!EhRecusaDoRegistro(transporte->statusCode(), atualizacao)) return false;
        corpo = transporte->body();
        return true;
    }
    return false;
}

void AvisaPassoNaoExecutado(const std::string& mensagem) {
    WriteLine(mensagem);
    DataModule1().Resumo.anotaAviso(mensagem);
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

bool ExecutaLoop(TServiceBase& servico, const TParametrosLoop& p, size_t totalLotes, int32_t horizonte,
                 const std::function<bool(int32_t& contador)>& proximoLote,
                 const std::function<void()>& enviaLote) {
    const int32_t inicial = DataModule1().Config().*p.marcaDagua;
    int32_t ultima = inicial;
    bool semRecusa = true;
    try {
        TProgresso progresso(p.rotulo, static_cast<int>(totalLotes));
        int32_t contador = 0;
        for (size_t i = 0; proximoLote(contador); ++i) {
            try {
                enviaLote();
            } catch (const ERegistroIgnorado& ignorado) {
                // Recorded and counted by the send; the pass goes on and the watermark passes it.
                WriteLine(ignorado.what());
                semRecusa = false;
            }
            ultima = contador;
            progresso.mostra(static_cast<int>(i + 1));
        }
        // Rows sent above the horizon stay above the watermark: a transaction older than them may still
        // commit rows below them, which the next pass must read.
        if (p.chavePassada) {
            const int32_t marca = MarcaDaguaSegura(inicial, ultima, horizonte);
            servico.AtualizaBaseCelRavikForcaVenda(p.chavePassada, std::to_string(marca));
            if (p.tabela) EscritasProprias().esquece(p.tabela, marca);
        }
        return semRecusa;
    } catch (const std::exception& erro) {
        FalhaDaPassada(servico, p, ultima, MarcaDaguaSegura(inicial, ultima, horizonte), erro.what());
    }
}

void GuardaIdDaLoja(const std::string& tabela, const char* colunaChave, int32_t chave, int32_t idLoja,
                    const std::function<bool()>& gravaNoRegistro) {
    const std::string registro = tabela + " " + std::to_string(chave);
    bool guardado = false;
    std::string erroDoDiario;
    try {
        TIdsLojaPendentes::registra(tabela, colunaChave, chave, idLoja);
        guardado = true;
    } catch (const std::exception& erro) {
        erroDoDiario = erro.what();
    }
    try {
        gravaNoRegistro();
    } catch (const std::exception& erro) {
        if (!guardado)
            throw Exception("O id " + std::to_string(idLoja) + " da loja para " + registro +
                            " não foi gravado no ERP (" + erro.what() + ") nem guardado (" + erroDoDiario + ")");
        WriteLine("O id " + std::to_string(idLoja) + " da loja para " + registro +
                  " fica guardado e será gravado no ERP na próxima execução: " + erro.what());
        return;
    }
    if (!guardado) return;
    try {
        TIdsLojaPendentes::remove(tabela, chave);
    } catch (const std::exception&) {
        // The row holds the id: the entry left behind is dropped by the next run.
    }
}

namespace {

// A member's value as text: strings as they are, anything else as compact JSON (the store writes some
// kinds with every value as a string).
std::string ComoTexto(const ordered_json& valor) {
    return valor.is_string() ? valor.get<std::string>() : valor.dump();
}

// A body or a list element wrapped in its entity ({"Product": {...}}) unwrapped.
const ordered_json& SemEnvelope(const ordered_json& objeto) {
    if (objeto.is_object() && objeto.size() == 1 && objeto.begin()->is_object()) return *objeto.begin();
    return objeto;
}

}  // namespace

std::vector<int32_t> ProcuraCriadoNaLoja(TEndPointBase& endpoint, const std::string& caminho,
                                         const std::string& corpo, TDateTime desde) {
    const ordered_json enviado = ordered_json::parse(corpo, nullptr, false);
    const ordered_json& membros = SemEnvelope(enviado);
    std::vector<int32_t> achados;
    if (!membros.is_object()) return achados;
    const std::string token = TEndPointBase::tokenAcesso();
    std::string filtro = DataISO(desde - 1.0);
    std::vector<int32_t> vistos;
    // The list has no page parameter: the next page starts at the last record's creation time.
    for (int pagina = 0; pagina < 100; ++pagina) {
        TConfiguracoes& config = DataModule1().Config();
        config.MeusPedidosLimitouRegistros = 0;
        const ordered_json lista = ordered_json::parse(
            endpoint.get(TEndPointBase::urlLoja(caminho + "?access_token=" + token + "&created=" + filtro), token),
            nullptr, false);
        const ordered_json* elementos = nullptr;
        if (lista.is_object())
            for (const auto& [nome, valor] : lista.items())
                if (valor.is_array()) {
                    elementos = &valor;
                    break;
                }
        if (!elementos) break;
        bool novo = false;
        std::string ultimoCriado;
        for (const ordered_json& elemento : *elementos) {
            const ordered_json& registro = SemEnvelope(elemento);
            int32_t id = 0;
            if (!InteiroDoMembro(registro, "id", id) || id < 1) continue;
            if (registro.contains("created")) ultimoCriado = ComoTexto(registro["created"]);
            if (std::find(vistos.begin(), vistos.end(), id) != vistos.end()) continue;
            vistos.push_back(id);
            novo = true;
            bool igual = true;
            for (const auto& [nome, valor] : membros.items()) {
                if (valor.is_structured() || valor.is_null()) continue;
                const auto it = registro.find(nome);
                if (it == registro.end() || ComoTexto(*it) != ComoTexto(valor)) {
                    igual = false;
                    break;
                }
            }
            if (igual) achados.push_back(id);
        }
        if (!novo || config.MeusPedidosLimitouRegistros == 0 || ultimoCriado.empty()) break;
        filtro = ultimoCriado;
    }
    return achados;
}

TCriacaoAnterior CriacaoAnterior(TEndPointBase& endpoint, const std::string& tabela, int32_t chave,
                                 const std::string& caminho, const std::string& corpo) {
    TCriacaoAnterior resultado;
    const auto pendente = TIdsLojaPendentes::pendente(tabela, chave);
    if (!pendente) return resultado;
    if (pendente->idLoja > 0) {
        resultado.situacao = TCriacaoAnterior::Situacao::IdConhecido;
        resultado.idLoja = pendente->idLoja;
        return resultado;
    }
    const std::string registro = tabela + " " + std::to_string(chave);
    const std::vector<int32_t> achados = ProcuraCriadoNaLoja(endpoint, caminho, corpo, pendente->quando);
    if (achados.empty()) {
        WriteLine("A criação incerta de " + registro + " não chegou à loja: o registro é criado agora.");
        TIdsLojaPendentes::remove(tabela, chave);
        return resultado;
    }
    if (achados.size() == 1) {
        WriteLine("A criação incerta de " + registro + " chegou à loja: id " + std::to_string(achados[0]) + ".");
        resultado.situacao = TCriacaoAnterior::Situacao::IdConhecido;
        resultado.idLoja = achados[0];
        return resultado;
    }
    std::string ids;
    for (int32_t id : achados) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    WriteLine("Mais de um registro da loja corresponde a " + registro + " (ids " + ids +
              "): não enviado até que o id certo seja gravado em ID_INTEGRACAOTERCEIROS.");
    resultado.situacao = TCriacaoAnterior::Situacao::Ambigua;
    return resultado;
}

void RegistraCriacaoIncerta(TEndPointBase& endpoint, const std::string& tabela, const char* colunaChave,
                            int32_t chave, const std::string& identificacao, const std::string& erro) {
    const std::string mensagem =
        "A loja pode ter criado o registro " + tabela + " " + std::to_string(chave) + " (" + identificacao +
        "): a requisição foi enviada e a resposta não chegou completa (" + erro +
        "). A próxima execução procura o registro na loja antes de criá-lo de novo.";
    // Each note on its own: one that fails does not keep the others from being made.
    try {
        TIdsLojaPendentes::registra(tabela, colunaChave, chave, 0);
    } catch (const std::exception&) {
    }
    try {
        endpoint.gravaErroValidacao(tabela, chave, identificacao, mensagem);
    } catch (const std::exception&) {
    }
    try {
        GravaLog(mensagem);
    } catch (const std::exception&) {
    }
}

bool EhFalhaDoConjunto(const std::exception& erro) {
    return dynamic_cast<const ETransportError*>(&erro) || dynamic_cast<const EHttpProtocolError*>(&erro) ||
           dynamic_cast<const TExceptionComunicacao*>(&erro) || EhFalhaPassageiraDoBanco(erro);
}

bool IgnoraRegistroDaLoja(const char* tabela, const char* rotulo, int32_t idLoja,
                          const std::exception& erro) {
    TDataModule1& dm = DataModule1();
    if (dm.transacaoAtiva()) dm.cancelaTransacao();
    if (EhFalhaDoConjunto(erro)) return false;
    const std::string mensagem = erro.what();
    const std::string identificacao = rotulo + std::to_string(idLoja);
    try {
        // Sent again unchanged (an order tried again on a later run, one given up on for this very
        // reason listed again): recorded once.
        if (JaRegistrado(tabela, idLoja, identificacao, mensagem) ||
            JaEncerradoPeloMesmoMotivo(tabela, idLoja, mensagem)) {
            WriteLine(identificacao + ": " + mensagem + " (já registrado em ERROVALIDACAO)");
            return true;
        }
    } catch (const std::exception&) {
        // Recorded once more rather than not at all.
    }
    WriteLine(identificacao + ": " + mensagem);
    try {
        RegistraIgnorado(tabela, idLoja, rotulo + std::to_string(idLoja), mensagem, TContagemIgnorado::Importacao);
    } catch (const std::exception& falha) {
        throw Exception(mensagem + " (não foi possível registrá-lo em ERROVALIDACAO: " + falha.what() + ")");
    }
    return true;
}

nlohmann::json LeDetalheDaLoja(TEndPointBase& endpoint, const std::string& url, const std::string& token,
                               const char* entidade, const std::string& oQue) {
    std::string resposta;
    try {
        resposta = endpoint.get(url, token);
    } catch (const ETransportError& erro) {
        if (erro.statusCode() == 404)
            throw ERegistroAusenteNaLoja("a loja respondeu 404 ao pedir " + oQue);
        throw;
    }
    nlohmann::json documento = LeRespostaDaLoja(resposta);
    const nlohmann::json* dados = MembroPresente(ComoObjeto(documento, "a resposta da loja para " + oQue), entidade);
    if (!dados) throw ERespostaMalformada("a loja não devolveu o objeto " + std::string(entidade) + " de " + oQue);
    return *dados;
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

int32_t IdDaResposta(const std::string& resposta) {
    const auto json = ordered_json::parse(resposta, nullptr, false);
    int32_t id = 0;
    if (InteiroDoMembro(json, "id", id) && id > 0) return id;
    return 0;
}

std::string MensagemSemId(const std::string& caminho, const std::string& resposta) {
    return "A loja não devolveu o id do registro criado em " + caminho +
           "; nada foi gravado no registro, que só é enviado de novo quando for alterado (se a loja o "
           "criou, grave o id da loja em ID_INTEGRACAOTERCEIROS para não duplicá-lo). Resposta: " +
           CortaTexto(resposta, 200);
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
