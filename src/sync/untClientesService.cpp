/*
 * Runs the customers' flows and the import steps driven by TParametrosEntrada. doEnviar feeds the
 * changed customers to the endpoint through the shared send loop. doGetClientes builds a
 * TImportacaoClientes, adds the list request and the key written after each pass to its read,
 * prepare and write steps, and hands them to ExecutaPassadasEntrada. A store record that fails is
 * either set aside through IgnoraRegistroDaLoja, or recorded through EncerraRegistroDaLoja as not
 * to be tried again. FalhaDaEntrada reports failures of the import as a whole.
 */
#include "sync/untClientesService.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "db/untEscritasProprias.h"
#include "persistence/TextosLivres.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

// The customers' row of the changed-record loop.
const TParametrosLoop kLoopClientes{
    "Clientes",
    &TConfiguracoes::UltimaAtualizacaoClientes,
    "UltimaAtualizacaoClientes",
    "UltimaAtualizacaoClientes",
    "(UltimaAtualizacaoClientes",
    false,
    "CLIENTES",
};

// A filter time after every record a store can hold: a list that asks for nothing.
constexpr const char* kDepoisDeTudo = "9999-12-31 23:59:59";

}  // namespace

// The customers' settings for the import passes; its texts make up the messages built by
// TrataFalhaDaLoja and EncerraRegistroDaLoja.
const TParametrosEntrada kEntradaClientes{
    "TClientesService.doGetClientes",
    "clientesOrbeloCorpList: ",
    "Clientes",
    "UltimaAlteracaoIntegracao",
    &TConfiguracoes::UltimaAlteracaoClientes,
    false,
    kTabelaClientesDaLoja,
    kRotuloClienteDaLoja,
    "Cliente da loja não importado: ",
    "O cliente ",
    "se for o caso, cadastre-o no ERP à mão (um pedido dele na loja faz com que seja lido de novo)",
    "UltimaAlteracaoClientes",
};

// ---- the import passes ---------------------------------------------------------------------------

void FalhaDaEntrada(const TParametrosEntrada& p, const std::exception& erro) {
    // A transaction left open is rolled back before the error is raised; a failure of that
    // rollback is dropped so the import's error is the one raised.
    TDataModule1& dm = DataModule1();
    if (dm.transacaoAtiva()) {
        try {
            dm.cancelaTransacao();
        } catch (...) {
            // The import's own error is the one to report.
        }
    }
    WriteLine(erro.what());
    // The message reads "TClientesService.doGetClientes: " followed by the original text for the
    // customers' flow.
    throw Exception(std::string(p.operacao) + ": " + erro.what());
}

bool TrataFalhaDaLoja(const TParametrosEntrada& p, int32_t idLoja, const std::exception& erro,
                      TTentativa tentativa) {
    TDataModule1& dm = DataModule1();
    // Any open transaction is rolled back first, so nothing of the failed record remains written.
    if (dm.transacaoAtiva()) dm.cancelaTransacao();
    // A failure of the whole set is not recorded here; the caller gets false.
    if (EhFalhaDoConjunto(erro)) return false;
    const bool ausente = dynamic_cast<const ERegistroAusenteNaLoja*>(&erro) != nullptr;
    // The record is closed only on its last try, or on a retry when the store answered that it no
    // longer has it. A failure met while reading the list only sets the record aside.
    const bool encerra = p.rotuloEncerrado && (tentativa == TTentativa::Ultima ||
                                               (tentativa == TTentativa::DeNovo && ausente));
    if (!encerra) return IgnoraRegistroDaLoja(p.tabelaErro, p.rotuloErro, idLoja, erro);
    const std::string nome = p.nomeRegistro + std::to_string(idLoja);
    // The two messages differ: an absent record cites the store's answer, while a record that kept
    // failing cites the days of tries and the flow's own hint.
    if (ausente)
        EncerraRegistroDaLoja(p, idLoja,
                              nome + " da loja não está mais na loja (" + erro.what() + ") e não será mais tentado.");
    else
        EncerraRegistroDaLoja(p, idLoja,
                              nome + " da loja não pôde ser importado em " +
                                  std::to_string(static_cast<int>(kDiasParaTentarDeNovo)) +
                                  " dias de tentativas e não será mais tentado; " + p.seEncerrado +
                                  ". Último motivo: " + erro.what());
    return true;
}

void EncerraRegistroDaLoja(const TParametrosEntrada& p, int32_t idLoja, const std::string& mensagem) {
    TDataModule1& dm = DataModule1();
    if (dm.transacaoAtiva()) dm.cancelaTransacao();
    // The identification combines the flow's label with the store id, and the duplicate check and
    // the recorded row both use it.
    const std::string identificacao = p.rotuloEncerrado + std::to_string(idLoja);
    try {
        // An identical row already recorded ends the call with only a console line, so repeated
        // passes add no second row.
        if (JaRegistrado(p.tabelaErro, idLoja, identificacao, mensagem)) {
            WriteLine(identificacao + ": " + mensagem + " (já registrado em ERROVALIDACAO)");
            return;
        }
    } catch (const std::exception&) {
        // Recorded once more rather than not at all.
    }
    WriteLine(mensagem);
    try {
        // NaoConta is passed for this row, so it is recorded without being counted.
        RegistraIgnorado(p.tabelaErro, idLoja, identificacao, mensagem, TContagemIgnorado::NaoConta);
    } catch (const std::exception& falha) {
        // A failure to record raises the closing message itself, so the record's state is not lost
        // silently.
        throw Exception(mensagem + " (não foi possível registrá-lo em ERROVALIDACAO: " + falha.what() + ")");
    }
    // Written to the log only once the row is recorded.
    GravaLog(mensagem);
}

TDateTime InicioDaPrimeiraLeitura(TEndPointBase& endpoint, const std::string& caminhoLista, const char* campo) {
    TConfiguracoes& config = DataModule1().Config();
    // A configured start date wins, and its time part is dropped.
    if (config.DataInicioSincronizacao != 0) return DateOf(config.DataInicioSincronizacao);
    // With no store time yet known, a list request is made whose filter lies after every record,
    // so it lists nothing. Its answer is not used here, and the value returned is
    // config.HoraDaLoja as it stands after the request.
    if (config.HoraDaLoja == 0) {
        const std::string token = TEndPointBase::tokenAcesso();
        endpoint.get(TEndPointBase::urlLoja(caminhoLista + "?access_token=" + token + "&" + campo + "=" +
                                            kDepoisDeTudo),
                     token);
    }
    return config.HoraDaLoja;
}

// ---- the customers' import -----------------------------------------------------------------------

TImportacaoClientes::TImportacaoClientes(TClientesEndPoint& endpoint, TClientesDAO& dao)
    : FEndpoint(endpoint), FDao(dao), FTextos("CLIENTES") {
    // Reads with a fresh token per call, through doGetCliente.
    FPassada.le = [this](int32_t idLoja) { return FEndpoint.doGetCliente(idLoja); };
    FPassada.prepara = [this](TClientes& c) {
        WriteLine("Service Clientes: " + std::to_string(c.Id_integracaoterceiros));
        FTextos.levaNumeroAoComplemento("NUMEROENDERECO", c.Numeroendereco, c.Complementoendereco);
        // Each text is paired with its CLIENTES column name.
        FTextos.corta({{"NOME", &c.Nome},
                       {"RAZAOSOCIAL", &c.Razaosocial},
                       {"ENDERECO", &c.Endereco},
                       {"COMPLEMENTOENDERECO", &c.Complementoendereco},
                       {"BAIRRO", &c.Bairro},
                       {"CIDADE", &c.Cidade}});
    };
    FPassada.grava = [this](TClientes& c) {
        TClientesDAO& dao = FDao;
        // Listed again: the ERP has it already.
        if (dao.ExisteCadastro("CLIENTES", "ID_INTEGRACAOTERCEIROS", "ID_CLIENTE", c.Id_integracaoterceiros))
            return;
        // A person is known by the CPF alone, a company by the CNPJ alone. An ERP customer with the same
        // document and no store id is this shopper: it is linked (its store id written), nothing else of
        // it changed. One that is linked to another store customer is a conflict for the operator: never
        // a second customer with that document, never a silent relink.
        const bool pessoa = c.PessoaFisica == 1;
        // The document used is the CPF for a person and the CNPJ otherwise.
        const std::string& documento = pessoa ? c.Cpf : c.Cgc;
        // A customer without the document goes straight to being saved, with no matching.
        if (!documento.empty()) {
            const auto mesmos = dao.clientesComDocumento(pessoa ? "CPF" : "CGC", documento);
            // The first ERP customer with this document and no store id is linked and ends the
            // write. Those already linked are passed over.
            for (const auto& [idCliente, idLoja] : mesmos) {
                if (idLoja > 0) continue;
                dao.updateClientes("id_integracaoterceiros", c.Id_integracaoterceiros,
                                   "id_cliente = " + std::to_string(idCliente));
                WriteLine(": ligado ao cliente " + std::to_string(idCliente) + " do ERP, de mesmo " +
                          (pessoa ? "CPF" : "CNPJ") + ".");
                return;
            }
            // Every match is linked to some store customer: the error names only the first of
            // them.
            if (!mesmos.empty())
                throw Exception(std::string(pessoa ? "O CPF " : "O CNPJ ") + documento + " já é do cliente " +
                                std::to_string(mesmos.front().first) + " do ERP, ligado ao cliente " +
                                std::to_string(mesmos.front().second) +
                                " da loja: este cliente da loja não foi importado nem ligado.");
        }
        dao.salvar(c);
        // Imported, not changed in the ERP: not sent back to the store.
        EscritasProprias().anotaLinha("CLIENTES", "ID_CLIENTE", c.Id_cliente);
    };
}

bool TImportacaoClientes::noErp(int32_t idLoja) {
    // A non-positive id answers false without a query.
    return idLoja > 0 && !FDao.BuscaValor("CLIENTES", "ID_INTEGRACAOTERCEIROS", "ID_CLIENTE", idLoja).empty();
}

std::string TImportacaoClientes::importaPorId(int32_t idLoja) {
    // Each store id is tried once per object: a later call returns the same reason, or empty after
    // a success.
    if (const auto tentado = FTentados.find(idLoja); tentado != FTentados.end()) return tentado->second;
    WriteLine("Cliente " + std::to_string(idLoja) + " da loja não está no ERP: lendo-o da loja.");
    std::string motivo;
    // Run as a list attempt, so a failure sets the customer aside rather than closing it.
    if (!ImportaRegistroDaLoja(kEntradaClientes, FPassada, idLoja, TTentativa::Lista, &motivo) && motivo.empty())
        motivo = "não foi lido";
    // A read reported as successful that still left no row with this store id counts as not
    // written.
    if (motivo.empty() && !noErp(idLoja)) motivo = "não foi gravado";
    FTentados[idLoja] = motivo;
    return motivo;
}

// ---- the customers flow --------------------------------------------------------------------------

TClientesService::TClientesService(TransportOptions opcoes)
    : FClientesDao(std::make_unique<TClientesDAO>()), FOpcoes(opcoes) {}

TClientesService::~TClientesService() = default;

bool TClientesService::doEnviar() {
    TClientesEndPoint endpoint(FOpcoes);
    // Each batch the loop reads from abreAlterados is handed to the endpoint, whose send goes out
    // as described in its header.
    return ExecutaLoopEnvio<TClientes>(
        *this, kLoopClientes, [&] { return FClientesDao->abreAlterados(); },
        [&](const TObjectList<TClientes>& lote) { endpoint.doEnviaClientes(lote); });
}

bool TClientesService::doGetClientes() {
    TClientesEndPoint endpoint(FOpcoes);
    TImportacaoClientes importacao(endpoint, *FClientesDao);
    TPassadaEntrada<TClientes> passada = importacao.passada();
    // Each page of the pass comes from the endpoint, filtered and numbered by the pass.
    passada.lista = [&](const std::string& alteradoApos, int pagina) {
        // A customer whose store id the ERP holds is never imported again: its detail is not read.
        return endpoint.doGetClientesOrbelo(alteradoApos, pagina, [&](int32_t idLoja, const std::string&) {
            return importacao.noErp(idLoja);
        });
    };
    passada.chavesDaPassada = [&](const TObjectList<TClientes>& clientes, const std::string&,
                                  TDateTime marca) {
        if (clientes.empty()) return;
        // The first customer's modification time, but never past what the pass has read.
        const TDateTime alteracao = std::min(clientes.front()->DataUltimaAtualizacao, marca);
        AtualizaBaseCelRavikForcaVenda("UltimaAlteracaoClientes", ShortDateLongTime(alteracao));
    };
    // The start is computed lazily, so the store is asked for its time only when the pass calls
    // for a first reading.
    return ExecutaPassadasEntrada(*this, kEntradaClientes, passada, [&] {
        return InicioDaPrimeiraLeitura(endpoint, "/web_api/customers", "created");
    });
}

void TClientesService::doEnviarClientesExcluidos() {
    // The customers' deletions go through the shared deleted-records send, with the customers'
    // settings.
    enviarExcluidosDoTipo(kExcluidosClientes);
}

}  // namespace orbelo
