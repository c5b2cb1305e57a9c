#include "sync/TFluxoEnvio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/Console.h"
#include "core/Format.h"
#include "core/Log.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "db/untIdsLojaPendentes.h"
#include "persistence/RegistroIgnorado.h"
#include "api/RecursoOpcional.h"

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

// "PRODUTOS 101"; an invoice with the store order it goes to: "NOTAFISCAL 7 (pedido 5001 da loja)".
std::string NomeDoRegistro(const TRegistroCriado& registro) {
    std::string nome = registro.tabela + " " + std::to_string(registro.chave);
    if (registro.alvo > 0) nome += " (pedido " + std::to_string(registro.alvo) + " da loja)";
    return nome;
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
    // The counter below which everything is done: the batches of one counter (an invoice covering two
    // store orders) go or fail together, and a record whose create's outcome the next pass must look up
    // in the store keeps the watermark below it.
    int32_t completa = inicial;
    int32_t limite = std::numeric_limits<int32_t>::max();
    bool semRecusa = true;
    bool incertaAnterior = false;
    int32_t contador = 0;
    const auto marcaSegura = [&](int32_t ate) {
        return MarcaDaguaSegura(inicial, std::min(ate, limite), horizonte);
    };
    try {
        TProgresso progresso(p.rotulo, static_cast<int>(totalLotes));
        for (size_t i = 0; proximoLote(contador); ++i) {
            if (contador != ultima) completa = ultima;
            try {
                enviaLote();
                incertaAnterior = false;
            } catch (const ECriacaoIncerta& incerta) {
                // Noted by the send. Two in a row: the store as a whole does not answer; the pass ends.
                if (incerta.procuraPendente()) limite = std::min(limite, contador - 1);
                if (incertaAnterior) throw;
                incertaAnterior = true;
                WriteLine(incerta.what());
                semRecusa = false;
            } catch (const ERegistroIgnorado& ignorado) {
                // Recorded and counted by the send; the pass goes on and the watermark passes it.
                WriteLine(ignorado.what());
                semRecusa = false;
                incertaAnterior = false;
            }
            ultima = contador;
            progresso.mostra(static_cast<int>(i + 1));
        }
        // Rows sent above the horizon stay above the watermark: a transaction older than them may still
        // commit rows below them, which the next pass must read.
        if (p.chavePassada) {
            const int32_t marca = marcaSegura(ultima);
            servico.AtualizaBaseCelRavikForcaVenda(p.chavePassada, std::to_string(marca));
            if (p.tabela) EscritasProprias().esquece(p.tabela, marca);
            EsqueceLotesEnviados(p.rotulo, marca);
        }
        return semRecusa;
    } catch (const std::exception& erro) {
        // A batch that failed after another of its counter went: the counter is not done.
        const int32_t feito = contador == ultima && ultima != completa ? completa : ultima;
        FalhaDaPassada(servico, p, feito, marcaSegura(feito), erro.what());
    }
}

void GuardaIdDaLoja(const TRegistroCriado& criado, int32_t idLoja, const std::function<bool()>& gravaNoRegistro) {
    const std::string registro = NomeDoRegistro(criado);
    bool guardado = false;
    std::string erroDoDiario;
    try {
        TIdsLojaPendentes::registra(criado.tabela, criado.colunaChave, criado.chave, idLoja, criado.alvo);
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
        TIdsLojaPendentes::resolvido(criado.tabela, criado.chave, criado.alvo);
    } catch (const std::exception&) {
        // The row holds the id: the entry left behind is dropped by the next run.
    }
}

namespace {

// A member's value as text: strings as they are, anything else as compact JSON (the store writes some
// kinds with every value as a string).
std::string ComoTexto(const ordered_json& valor) {
    if (valor.is_null()) return "";
    return valor.is_string() ? valor.get<std::string>() : valor.dump();
}

// A body or a list element wrapped in its entity ({"Product": {...}}) unwrapped.
const ordered_json& SemEnvelope(const ordered_json& objeto) {
    if (objeto.is_object() && objeto.size() == 1 && objeto.begin()->is_object()) return *objeto.begin();
    return objeto;
}

// A text that reads whole as a number.
bool ComoNumero(const std::string& texto, double& numero) {
    if (texto.empty()) return false;
    char* fim = nullptr;
    numero = std::strtod(texto.c_str(), &fim);
    return fim && *fim == '\0' && std::isfinite(numero);
}

// Whether the store's record holds every plain member of the body sent (absent counts as empty).
bool Corresponde(const ordered_json& membros, const ordered_json& registro) {
    for (const auto& [nome, valor] : membros.items()) {
        if (valor.is_structured()) continue;
        const auto it = registro.find(nome);
        if (!MesmoValorNaLoja(valor, it == registro.end() ? ordered_json() : *it)) return false;
    }
    return true;
}

// Whether the list element gives every plain member of the body (else its detail is asked for).
bool TemOsMembros(const ordered_json& membros, const ordered_json& registro) {
    for (const auto& [nome, valor] : membros.items())
        if (!valor.is_structured() && !registro.contains(nome)) return false;
    return true;
}

std::string ListaDeIds(const std::vector<int32_t>& ids) {
    std::string texto;
    for (int32_t id : ids) texto += (texto.empty() ? "" : ", ") + std::to_string(id);
    return texto;
}

}  // namespace

bool MesmoValorNaLoja(const ordered_json& enviado, const ordered_json& daLoja) {
    if (daLoja.is_structured()) return false;
    const std::string a = Trim(ComoTexto(enviado));
    const std::string b = Trim(ComoTexto(daLoja));
    double x = 0, y = 0;
    if (ComoNumero(a, x) && ComoNumero(b, y)) return x == y;
    return a == b;
}

TProcuraNaLoja ProcuraCriadoNaLoja(TEndPointBase& endpoint, const std::string& caminho, const std::string& corpo,
                                   TDateTime desde) {
    TProcuraNaLoja procura;
    const ordered_json enviado = ordered_json::parse(corpo, nullptr, false);
    const ordered_json& membros = SemEnvelope(enviado);
    if (!membros.is_object()) {
        procura.falha = "o corpo enviado não é um objeto JSON";
        return procura;
    }
    const std::string token = TEndPointBase::tokenAcesso();
    std::string filtro = DataISO(desde - 1.0) + " 00:00:00";
    std::vector<int32_t> vistos;
    const auto falhou = [&](const std::exception& erro) {
        procura.falha = CortaTexto(erro.what(), 200);
        procura.passageira = !RecursoNaoOferecido(erro) && EhFalhaDoConjunto(erro);
        return procura;
    };
    // The list is cut while more records match: the next request starts at the last record's creation
    // time. A cut that does not move past its own second cannot be read further (pages are not published).
    for (int volta = 0; volta < 1000; ++volta) {
        TConfiguracoes& config = DataModule1().Config();
        config.MeusPedidosLimitouRegistros = 0;
        std::string resposta;
        try {
            resposta = endpoint.get(
                TEndPointBase::urlLoja(caminho + "?access_token=" + token + "&created=" + filtro),
                token);
        } catch (const std::exception& erro) {
            return falhou(erro);
        }
        const bool cortada = config.MeusPedidosLimitouRegistros != 0;
        const ordered_json lista = ordered_json::parse(resposta, nullptr, false);
        const ordered_json* elementos = nullptr;
        if (lista.is_object())
            for (const auto& [nome, valor] : lista.items())
                if (valor.is_array()) {
                    elementos = &valor;
                    break;
                }
        if (!elementos) {
            procura.falha = "a loja não devolveu uma lista: " + CortaTexto(resposta, 200);
            return procura;
        }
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
            if (TemOsMembros(membros, registro)) {
                if (Corresponde(membros, registro)) procura.ids.push_back(id);
                continue;
            }
            // The list gives only part of the record: its detail, a published request too.
            ordered_json detalhe;
            try {
                detalhe = ordered_json::parse(
                    endpoint.get(TEndPointBase::urlLoja(caminho + "/" + std::to_string(id) + "?access_token=" + token),
                                 token),
                    nullptr, false);
            } catch (const std::exception& erro) {
                return falhou(erro);
            }
            const ordered_json& completo = SemEnvelope(detalhe);
            if (!completo.is_object()) {
                procura.falha = "a loja não devolveu o registro " + std::to_string(id);
                return procura;
            }
            if (Corresponde(membros, completo)) procura.ids.push_back(id);
        }
        if (!cortada) {
            procura.completa = true;
            return procura;
        }
        if (!novo || ultimoCriado.empty() || ultimoCriado == filtro) {
            procura.falha = "a loja tem mais registros criados em " + filtro +
                            " do que devolve numa lista, e os seguintes não podem ser pedidos";
            return procura;
        }
        filtro = ultimoCriado;
    }
    procura.falha = "a lista da loja não terminou";
    return procura;
}

void SeparaCriacao(const TRegistroCriado& registro, const std::string& motivo) {
    const std::string nome = NomeDoRegistro(registro);
    // What to do comes before the reason, which ERROVALIDACAO may cut.
    const std::string mensagem =
        "O registro " + nome + " (" + registro.identificacao +
        ") pode existir na loja e fica separado, sem ser criado de novo. Se a loja tem o registro, grave o id "
        "dela em " + TIdsLojaPendentes::ondeGravar(registro.tabela, registro.alvo) +
        "; se não tem, execute IntegracaoOrbelo --liberar " + registro.tabela + " " + std::to_string(registro.chave) +
        " para que seja criado na próxima execução. Motivo: " + motivo + ".";
    // The journal first: once it holds the note, the record is never created again on its own. Each
    // note on its own: one that fails does not keep the others from being made.
    try {
        TIdsLojaPendentes::registra(registro.tabela, registro.colunaChave, registro.chave, kCriacaoSeparada,
                                    registro.alvo);
    } catch (const std::exception&) {
    }
    WriteLine(mensagem);
    try {
        RegistraSeparado(registro.tabela, registro.chave, registro.identificacao, mensagem);
    } catch (const std::exception&) {
    }
    try {
        GravaLog(mensagem);
    } catch (const std::exception&) {
    }
}

void RegistraCriacaoIncerta(const TRegistroCriado& registro, bool procura, const std::string& motivo) {
    const std::string nome = NomeDoRegistro(registro);
    if (!procura) {
        SeparaCriacao(registro, motivo + ", e a loja não oferece como procurar o registro");
        throw ECriacaoIncerta(nome + ": criação de resultado incerto, registro separado", false);
    }
    const std::string mensagem = "A loja pode ter criado o registro " + nome + " (" + registro.identificacao +
                                 "): " + motivo +
                                 ". A próxima execução procura o registro na loja antes de criá-lo de novo.";
    try {
        TIdsLojaPendentes::registra(registro.tabela, registro.colunaChave, registro.chave, kCriacaoIncerta,
                                    registro.alvo);
    } catch (const std::exception&) {
    }
    try {
        GravaLog(mensagem);
    } catch (const std::exception&) {
    }
    throw ECriacaoIncerta(mensagem, true);
}

namespace {

// Whether two bodies carry the same plain members with the same values (as the store would compare them).
bool MesmoCorpo(const std::string& a, const std::string& b) {
    const ordered_json x = ordered_json::parse(a, nullptr, false);
    const ordered_json y = ordered_json::parse(b, nullptr, false);
    const ordered_json& mx = SemEnvelope(x);
    const ordered_json& my = SemEnvelope(y);
    return mx.is_object() && my.is_object() && Corresponde(mx, my) && Corresponde(my, mx);
}

// A record without a store id and without an entry in the journal, after a restore of the company
// database: its binding, checked against the body sent now, or set aside when it may have been created in
// the store after the backup.
TCriacaoAnterior DepoisDaRestauracao(const TRegistroCriado& registro, const std::string& corpo) {
    TCriacaoAnterior resultado;
    const std::string nome = NomeDoRegistro(registro);
    const std::string separado = nome + " ficou separado: a loja pode ter o registro (veja ERROVALIDACAO).";
    if (const auto vinculo = TIdsLojaPendentes::vinculoAConferir(registro.tabela, registro.chave, registro.alvo)) {
        if (MesmoCorpo(vinculo->corpo, corpo)) {
            TIdsLojaPendentes::vinculoConferido(registro.tabela, registro.chave, registro.alvo, true);
            WriteLine("O id " + std::to_string(vinculo->idLoja) + " da loja para " + nome +
                      " volta para a base restaurada a partir das anotações do programa.");
            resultado.situacao = TCriacaoAnterior::Situacao::IdConhecido;
            resultado.idLoja = vinculo->idLoja;
            return resultado;
        }
        TIdsLojaPendentes::vinculoConferido(registro.tabela, registro.chave, registro.alvo, false);
        SeparaCriacao(registro, "a base foi restaurada de uma cópia, e esta chave era do registro " +
                                    std::to_string(vinculo->idLoja) + " da loja, " +
                                    (vinculo->corpo.empty()
                                         ? std::string("anotado sem os dados com que foi criado: não há como conferir "
                                                       "se é o mesmo registro")
                                         : std::string("criado com outros dados: a chave pode ter sido dada a outro "
                                                       "registro, ou o registro foi alterado depois da restauração")));
        throw ERegistroIgnorado(separado);
    }
    const auto janela = JanelaDeRestauracao();
    if (janela && registro.contador > janela->de && registro.contador <= janela->ate) {
        SeparaCriacao(registro,
                      "a base foi restaurada de uma cópia em que o registro já estava alterado depois do último ciclo "
                      "anotado nela, e não há anotação de criação dele: a loja pode tê-lo criado depois da cópia");
        throw ERegistroIgnorado(separado);
    }
    return resultado;
}

}  // namespace

TCriacaoAnterior CriacaoAnterior(TEndPointBase& endpoint, const TRegistroCriado& registro, bool procura,
                                 const std::string& caminho, const std::string& corpo) {
    TCriacaoAnterior resultado;
    const auto pendente = TIdsLojaPendentes::pendente(registro.tabela, registro.chave, registro.alvo);
    if (!pendente) return DepoisDaRestauracao(registro, corpo);
    if (pendente->idLoja > 0) {
        resultado.situacao = TCriacaoAnterior::Situacao::IdConhecido;
        resultado.idLoja = pendente->idLoja;
        return resultado;
    }
    const std::string nome = NomeDoRegistro(registro);
    resultado.situacao = TCriacaoAnterior::Situacao::Separada;
    if (pendente->idLoja == kCriacaoSeparada) {
        WriteLine(nome + " continua separado (veja ERROVALIDACAO): grave o id da loja em " +
                  TIdsLojaPendentes::ondeGravar(registro.tabela, registro.alvo) + " ou execute IntegracaoOrbelo --liberar " +
                  registro.tabela + " " + std::to_string(registro.chave) + ".");
        return resultado;
    }
    const std::string separado = nome + " ficou separado: a loja pode ter o registro (veja ERROVALIDACAO).";
    if (!procura) {
        SeparaCriacao(registro,
                      "uma criação anterior foi enviada sem resposta completa, e a loja não oferece como procurar "
                      "o registro");
        throw ERegistroIgnorado(separado);
    }
    const TProcuraNaLoja achados = ProcuraCriadoNaLoja(endpoint, caminho, corpo, pendente->quando);
    if (achados.passageira)
        // The store or the connection as a whole: the record waits below the watermark for the next run.
        throw ECriacaoIncerta("A procura na loja da criação incerta de " + nome + " falhou (" + achados.falha +
                                  "): o registro não é enviado nesta execução e é procurado de novo na próxima.",
                              true);
    if (achados.ids.size() == 1) {
        WriteLine("A criação incerta de " + nome + " chegou à loja: id " + std::to_string(achados.ids[0]) + ".");
        resultado.situacao = TCriacaoAnterior::Situacao::IdConhecido;
        resultado.idLoja = achados.ids[0];
        return resultado;
    }
    if (achados.ids.empty() && achados.completa) {
        WriteLine("A criação incerta de " + nome + " não chegou à loja: o registro é criado agora.");
        TIdsLojaPendentes::remove(registro.tabela, registro.chave, registro.alvo);
        resultado.situacao = TCriacaoAnterior::Situacao::Nenhuma;
        return resultado;
    }
    SeparaCriacao(registro,
                  achados.ids.size() > 1
                      ? "mais de um registro da loja corresponde a ele (ids " + ListaDeIds(achados.ids) + ")"
                      : "a procura na loja não pôde ser concluída (" + achados.falha + ")");
    throw ERegistroIgnorado(separado);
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
    return "a loja respondeu à criação em " + caminho + " sem um id utilizável (resposta: " +
           CortaTexto(resposta, 200) + ")";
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
