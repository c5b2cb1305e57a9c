#include "sync/untPedidoVendasService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "core/Clock.h"
#include "core/Console.h"
#include "core/Format.h"
#include "core/Log.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "persistence/RegistroIgnorado.h"
#include "persistence/TextosLivres.h"
#include "persistence/untOpcaopagamento.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untClientesService.h"
#include "sync/untPedidoVendasEndPoint.h"

namespace orbelo {

namespace {

// The orders' import row. Its first list starts from the orders' own time alone: the in-memory
// UltimaAlteracaoIntegracao and its key belong to the customers' import until this flow moves them.
const TParametrosEntrada kEntradaPedidos{
    "TPedidoVendasService.doGetPedidosVendas",
    "pedidoOrbeloCorpList: ",
    "Pedido",
    "UltimaAlteracaoPedidoVendas",
    &TConfiguracoes::UltimaAlteracaoPedidoVendas,
    true,
    kTabelaPedidosDaLoja,
    kRotuloPedidoDaLoja,
    "Pedido da loja não importado: ",
    "O pedido ",
    "se for o caso, lance-o no ERP à mão (uma alteração do pedido na loja faz com que seja lido de novo)",
};

// The ERP keys of what the order names by store ids: the customer (which the customers' import brings
// first, or the order's own look-up: `semCliente` is why it could not), each item's product and the
// payment option. A customer or a product that the ERP does not know (or a store id of 0) fails the
// order: it is set aside, tried again by later runs, and never written with a missing or unrelated
// link. A payment option the ERP does not know leaves the order without one.
void ResolveLigacoes(TGenericDao& dao, TPedidovendas& pedido, const std::string& semCliente) {
    const auto chave = [&](const char* tabela, const char* coluna, int32_t idLoja, int32_t& valor) {
        return idLoja > 0 &&
               TryStrToInt(Trim(dao.BuscaValor(tabela, "ID_INTEGRACAOTERCEIROS", coluna, idLoja)), valor) &&
               valor > 0;
    };
    int32_t id = 0;
    if (!chave("CLIENTES", "ID_CLIENTE", pedido.Id_cliente, id))
        throw Exception("o cliente " + std::to_string(pedido.Id_cliente) + " da loja não está no ERP" +
                        (semCliente.empty() ? "" : " e não pôde ser importado (" + semCliente + ")") +
                        "; o pedido será tentado de novo nas próximas execuções.");
    for (auto& item : pedido.ColecaoListapedidovenda) {
        if (!chave("PRODUTOS", "ID_PRODUTO", item->Id_integracaoterceiros, id))
            throw Exception(
                "o produto " + std::to_string(item->Id_integracaoterceiros) +
                " da loja não está no ERP; o pedido será tentado de novo nas próximas execuções.");
        item->Id_item = id;
    }
    const int32_t forma = pedido.Id_opcaopagamento;
    pedido.Id_opcaopagamento = 0;
    if (forma > 0) {
        // By the store's payment method (not the store payment the option may have been sent as).
        if (TryStrToInt(Trim(dao.BuscaValor("OPCAOPAGAMENTO", kColunaFormaPagamentoLoja, "ID_OPCAO", forma)), id) &&
            id > 0)
            pedido.Id_opcaopagamento = id;
        else
            WriteLine(
                ": a forma de pagamento " + std::to_string(forma) +
                " da loja não está nas opções de pagamento do ERP; o pedido fica sem forma de pagamento.");
    }
}

bool MesmoTexto(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An order the ERP holds, listed again by the store with a status other than the one last read there
// (and than the ERP's own, which the status updates send): the store changed it, for instance a
// cancellation by the shopper or the payment provider. One log entry and one ERROVALIDACAO row for the
// operator, once per change; the ERP's order is not changed.
void AvisaStatusMudadoNaLoja(TPedidovendasDAO& dao, const TPedidovendas& pedido) {
    std::string guardado;
    std::string doErp;
    if (pedido.StatusLoja.empty() ||
        !dao.statusDoPedidoDaLoja(pedido.Id_integracaoterceiros, guardado, doErp))
        return;
    if (guardado.empty() || MesmoTexto(guardado, pedido.StatusLoja) || MesmoTexto(doErp, pedido.StatusLoja))
        return;
    const std::string id = std::to_string(pedido.Id_integracaoterceiros);
    const std::string identificacao = kRotuloPedidoDaLoja + id;
    const std::string mensagem = "O pedido " + id + " da loja está agora com o status " + pedido.StatusLoja +
                                 " na loja (era " + guardado + "); o pedido do ERP não foi alterado.";
    if (JaRegistrado(kTabelaPedidosDaLoja, pedido.Id_integracaoterceiros, identificacao, mensagem)) return;
    WriteLine(mensagem);
    GravaLog(mensagem);
    RegistraIgnorado(kTabelaPedidosDaLoja, pedido.Id_integracaoterceiros, identificacao, mensagem,
                     TContagemIgnorado::NaoConta);
}

constexpr const char* kAguardandoStatus = "pedidos cujo status ainda não está na loja";

constexpr const char* kSemIdDaLoja =
    "Não é permitido o envio de novos pedidos de venda para a API de integração Orbelo.";

}  // namespace

TPedidoVendasService::TPedidoVendasService(TransportOptions opcoes)
    : FPedidoVendasDao(std::make_unique<TPedidovendasDAO>()),
      FClientesDao(std::make_unique<TClientesDAO>()),
      FDados3Dao(std::make_unique<TDados3DAO>()),
      FOpcoes(opcoes) {}

TPedidoVendasService::~TPedidoVendasService() = default;

bool TPedidoVendasService::doGetPedidosVendas() {
    TPedidovendasEndPoint endpoint(FOpcoes);
    TConfiguracoes& config = DataModule1().Config();
    std::unique_ptr<TObjectList<TDados3>> dados3;
    try {
        dados3 = FDados3Dao->carregaDados3Integradas();
        if (!dados3 || dados3->empty())
            throw Exception(
                "a tabela DADOS3 não tem registro: faltam o vendedor, a rota e a transportadora "
                "dos pedidos da loja.");
    } catch (const std::exception& erro) {
        FalhaDaEntrada(kEntradaPedidos, erro);
    }
    const TDados3& padrao = *dados3->front();

    // A customer that an order names and the ERP lacks (one the customers' list did not give) is read
    // from the store and imported first.
    TClientesEndPoint clientes(FOpcoes);
    TImportacaoClientes importacaoClientes(clientes, *FClientesDao);
    std::string semCliente;

    TPassadaEntrada<TPedidovendas> passada;
    passada.le = [&](int32_t idLoja) {
        return endpoint.doGetPedidoVenda(idLoja, DataHoraLoja(config.UltimaAlteracaoPedidoVendas));
    };
    passada.lista = [&](const std::string& alteradoApos, int pagina) {
        // An order already imported whose store time has not moved since it was read in full: its
        // detail is not read again.
        return endpoint.doGetPedidosVendas(alteradoApos, pagina, [&](int32_t idLoja, const std::string& alteracao) {
            return FPedidoVendasDao->pedidoDaLojaSemAlteracao(idLoja, alteracao);
        });
    };
    TTextosLivres textosPedido("PEDIDOVENDAS");
    TTextosLivres textosItem("LISTAPEDIDOVENDA");
    passada.prepara = [&](TPedidovendas& pedido) {
        WriteLine("Service Pedido: " + pedido.Numpedidocliente);
        AvisaStatusMudadoNaLoja(*FPedidoVendasDao, pedido);
        semCliente.clear();
        if (pedido.Id_cliente > 0 && !importacaoClientes.noErp(pedido.Id_cliente))
            semCliente = importacaoClientes.importaPorId(pedido.Id_cliente);
        textosPedido.levaNumeroAoComplemento("NUMERO", pedido.Numero, pedido.Complemento);
        textosPedido.corta({{"LOGRADOURO", &pedido.Logradouro},
                            {"COMPLEMENTO", &pedido.Complemento},
                            {"BAIRRO", &pedido.Bairro},
                            {"CIDADE", &pedido.Cidade}});
        for (auto& item : pedido.ColecaoListapedidovenda)
            if (item) textosItem.corta({{"INFORMACAOADICIONAL", &item->Informacaoadicional}});
        if (config.UsarEmpresaCliente != 1) {
            pedido.Id_empresa = config.Id_empresapalm;
        } else {
            // The company of the order's customer (found by its store id), else the integration's.
            int32_t empresa = 0;
            int32_t idCliente = 0;
            if (TryStrToInt(FClientesDao->BuscaValor("CLIENTES", "ID_INTEGRACAOTERCEIROS", "ID_CLIENTE",
                                                     pedido.Id_cliente),
                            idCliente)) {
                if (auto clientes = FClientesDao->getClientesId(idCliente); clientes && !clientes->empty())
                    empresa = clientes->front()->Id_empresa;
            }
            pedido.Id_empresa = empresa > 0 ? empresa : config.Id_empresapalm;
        }
        pedido.Id_vendedor = padrao.Id_vendedormagento;
        if (pedido.Id_rota == 0) pedido.Id_rota = padrao.Id_rotamagento;
        if (pedido.Id_transportador == 0) pedido.Id_transportador = padrao.Id_transportadoramagento;
    };
    passada.grava = [&](TPedidovendas& pedido) {
        // An order the store lists again (its modification time moved) is already here.
        if (FPedidoVendasDao->existePedidoDaLoja(pedido.Id_integracaoterceiros)) {
            WriteLine(": pedido " + pedido.Numpedidocliente + " da loja já importado, ignorado.");
        } else {
            ResolveLigacoes(*FPedidoVendasDao, pedido, semCliente);
            FPedidoVendasDao->salvar(pedido);
            // Imported, not changed in the ERP: its default status does not go back to the store.
            EscritasProprias().anotaLinha("PEDIDOVENDAS", "ID_PEDIDOVENDA", pedido.Id_pedidovenda);
        }
        // In the order's transaction: the store time read, so that the same listing is not read again.
        FPedidoVendasDao->gravaAlteracaoDaLoja(pedido.Id_integracaoterceiros, pedido.AlteracaoLoja,
                                               pedido.StatusLoja);
    };
    passada.chavesDaPassada = [&](const TObjectList<TPedidovendas>& pedidos, const std::string& alteradoApos,
                                  TDateTime) {
        if (pedidos.empty()) return;
        // The latest change time of the pass's orders after the filter time. The store's data gives
        // orders none, so the text stays empty.
        TDateTime mudanca = LeDataHoraLoja(alteradoApos);
        std::string texto;
        for (const auto& pedido : pedidos) {
            if (pedido->UltimaAlteracaoIntegracao > mudanca) {
                mudanca = pedido->UltimaAlteracaoIntegracao;
                texto = ShortDateLongTime(mudanca);
            }
        }
        // The orders' own time is never written empty: a run ended right after would read the store as
        // if for the first time. The pass writes it next.
        if (!texto.empty()) AtualizaBaseCelRavikForcaVenda("UltimaAlteracaoPedidoVendas", texto);
        AtualizaBaseCelRavikForcaVenda("UltimaAlteracaoIntegracao", texto);
    };
    return ExecutaPassadasEntrada(*this, kEntradaPedidos, passada, [&] {
        return InicioDaPrimeiraLeitura(endpoint, "/web_api/orders/", "modified");
    });
}

bool TPedidoVendasService::doAtualizaStatusPedidosVendas() {
    TPedidovendasEndPoint endpoint(FOpcoes);
    TDataModule1& dm = DataModule1();
    TConfiguracoes& config = dm.Config();
    const int32_t inicial = config.UltimaAtualizacaoPedidoVenda;
    int32_t ultima = inicial;
    const TDateTime inicio = Now();
    size_t i = 0;
    std::optional<int32_t> pendente;  // just below the first order left for a later run
    try {
        // Taken before the rows are read: a change that an open ERP transaction commits later below
        // it is read by a later pass.
        const int32_t horizonte = HorizonteDosContadores();
        const auto alterados = FPedidoVendasDao->carregaListaObjComStatusId();
        // The orders set aside by earlier runs because the store did not have their status yet: each
        // goes on its own once it has, after the changed ones (an order changed again goes with them).
        const auto aguardando = FPedidoVendasDao->carregaStatusAguardando();
        std::set<int32_t> naLista;
        std::vector<const TPedidovendas*> pedidos;
        if (alterados)
            for (const auto& pedido : *alterados) pedidos.push_back(pedido.get());
        const size_t nAlterados = pedidos.size();
        if (aguardando) {
            std::set<int32_t> alteradosIds;
            for (const TPedidovendas* pedido : pedidos) alteradosIds.insert(pedido->Id_pedidovenda);
            for (const auto& pedido : *aguardando) {
                naLista.insert(pedido->Id_pedidovenda);
                if (!alteradosIds.count(pedido->Id_pedidovenda)) pedidos.push_back(pedido.get());
            }
        }
        if (pedidos.empty()) return true;
        const size_t total = pedidos.size();
        const size_t n =
            config.LimiteDeRequisicoes > 0 && static_cast<size_t>(config.LimiteDeRequisicoes) < total
                ? static_cast<size_t>(config.LimiteDeRequisicoes)
                : total;
        for (i = 0; i < n; ++i) {
            const TPedidovendas& pedido = *pedidos[i];
            const bool alterado = i < nAlterados;
            if (i > 0 && config.TempoAtePermitirNovamente > 0) {
                // The store gives this wait in seconds; here it counts as milliseconds.
                Sleep(config.TempoAtePermitirNovamente);
                config.TempoAtePermitirNovamente = 0;
            }
            if (alterado && EscritasProprias().contem(pedido.Ultimaatualizacao)) {
                // Only the import wrote it: the store already has what it would be sent.
                ultima = pedido.Ultimaatualizacao;
                continue;
            }
            if (pedido.Id_integracaoterceiros < 1) {
                // Not an order of the store: recorded, and the others go; the watermark passes it, so
                // that it is recorded again only when the ERP changes it.
                WriteLine("Pedido " + pedido.Numpedidocliente + ": " + kSemIdDaLoja);
                if (!JaRegistrado(kTabelaPedidosDaLoja, pedido.Id_pedidovenda, "Pedido: " + pedido.Numpedidocliente,
                                  kSemIdDaLoja))
                    RegistraIgnorado(kTabelaPedidosDaLoja, pedido.Id_pedidovenda,
                                     "Pedido: " + pedido.Numpedidocliente, kSemIdDaLoja);
                ultima = pedido.Ultimaatualizacao;
                continue;
            }
            if (pedido.StatusPedido_id_integracao < 1) {
                // The store does not know this status yet (the order statuses' step has not published
                // it): this order waits on the list of its own, the others go and the watermark moves on.
                // Where that list cannot be kept, the watermark stays below the order instead.
                WriteLine("Pedido " + pedido.Numpedidocliente + ": o status " + pedido.Status +
                          " ainda não está na loja; este pedido fica para a próxima execução.");
                dm.Resumo.contaAguardando(kAguardandoStatus);
                if (!alterado) continue;
                if (naLista.count(pedido.Id_pedidovenda) ||
                    FPedidoVendasDao->guardaStatusAguardando(pedido.Id_pedidovenda, pedido.Ultimaatualizacao))
                    ultima = pedido.Ultimaatualizacao;
                else if (!pendente)
                    pendente = pedido.Ultimaatualizacao - 1;
                continue;
            }
            try {
                if (pedido.Status != "C") {
                    WriteLine("id status: " + std::to_string(pedido.StatusPedido_id_integracao));
                    endpoint.doAtualizaStatusPedidoVendas(pedido);
                } else {
                    endpoint.doAtualizaStatusPedidoVendasCancelado(pedido);
                }
            } catch (const std::exception& erro) {
                // An order the store refuses (or no longer has) is recorded and the others go on.
                std::string recusa;
                if (!CorpoDaRecusa(erro, true, recusa)) throw;
                const std::string mensagem = erro.what();
                WriteLine(mensagem);
                RegistraIgnorado(kTabelaPedidosDaLoja, pedido.Id_pedidovenda,
                                 "Pedido: " + pedido.Numpedidocliente, mensagem);
            }
            if (naLista.count(pedido.Id_pedidovenda)) FPedidoVendasDao->esqueceStatusAguardando(pedido.Id_pedidovenda);
            if (alterado) ultima = pedido.Ultimaatualizacao;
            MostraProgresso("Status de Pedido de Venda atualizado com sucesso", static_cast<int>(i + 1),
                            static_cast<int>(total));
        }
        if (pendente && *pendente < ultima) ultima = *pendente;
        // The list of waiting orders is in the company database before the watermark passes them.
        if (dm.transacaoAtiva()) dm.confirmaTransacao();
        const int32_t marca = MarcaDaguaSegura(inicial, ultima, horizonte);
        AtualizaBaseCelRavikForcaVenda("UltimaAtualizacaoPedidoVenda", std::to_string(marca));
        EscritasProprias().esquece("PEDIDOVENDAS", marca);
        return true;
    } catch (const std::exception& erro) {
        const long long segundos = static_cast<long long>(std::floor((Now() - inicio) * 86400.0 + 1e-6));
        throw Exception(
            std::string(erro.what()) + " (UltimaAtualizacaoPedidoVenda: " + std::to_string(ultima) + " | " +
            std::to_string(i) + " (PedidoVendas enviado em " + std::to_string(segundos) + " segundos)");
    }
}

void TPedidoVendasService::doEnviarExcluidos(const std::string& url, const std::string& tabela) {
    enviarExcluidosDoTipo({"TPedidoVendasEndPoint.doEnviarExcluidos(url,tabela: String)", tabela, url});
}

}  // namespace orbelo
