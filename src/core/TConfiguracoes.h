#pragma once
// The settings and sync-state record of a run, held by the run-time context. Filled from the central
// key/value table, from the ERP database and, during the run, by the transport and the inbound flows.
#include <cstdint>
#include <string>

#include "core/TDateTime.h"

namespace orbelo {

class TConfiguracoes {
public:
    TConfiguracoes() { clear(); }
    void clear();

    std::string ContratoRavikForcaVenda;
    int32_t UltimaAtualizacaoProdutos;
    int32_t PrimeiraSincronizacaoRealizada;
    TDateTime DataInicioSincronizacao;
    TDateTime DataUltimoLogAcesso;
    int32_t UltimaAtualizacaoLinhasProducao;
    int32_t UltimaAtualizacaoFabricantes;
    int32_t UltimaAtualizacaoClientes;
    int32_t UltimaAtualizacaoOpcaoPagamento;
    int32_t UltimaAtualizacaoPedidoVenda;
    TDateTime UltimaAlteracaoPedidoVendas;
    int32_t Id_empresapalm;
    TDateTime UltimaAlteracaoIntegracao;
    int32_t LimiteDeRequisicoes;
    int32_t TempoAtePermitirNovamente;
    int32_t MeusPedidosLimitouRegistros;
    int32_t MeusPedidosQtdeTotalRegistros;
    int32_t UltimaAtualizacaoStatusPedido;
    int32_t UltimaAtualizacaoNotaFiscal;
    int32_t UsarEmpresaCliente;
    TDateTime DataUltimaAtualizacaoConfiguracao;
    TDateTime UltimaAlteracaoOpcaoPagamento;
    TDateTime UltimaAlteracaoInformacaoPag;
    int32_t UltimaAtualizacaoMarcas;
    int32_t UltimaAtualizacaoCategorias;
    TDateTime UltimaAlteracaoClientes;
    // The payments' import: everything the store created up to and including this time was listed (a
    // time the store gave, held below a payment set aside that is still tried again); 0 before the first
    // import.
    TDateTime UltimaAlteracaoPagamentos;
    // The store's clock as the Date header of its latest answer gave it, in this machine's time zone
    // (0 while no answer gave one). Set by the transport.
    TDateTime HoraDaLoja;
    std::string ApplicationToken;
    std::string CompanyToken;
};

}  // namespace orbelo
