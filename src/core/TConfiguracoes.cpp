/*
 * Resets the run's settings and sync-state record so that every field holds its empty value: the
 * strings are emptied and the counters and dates set to 0, which for a date means "no date".
 */
#include "core/TConfiguracoes.h"

namespace orbelo {

// The constructor calls this because the integer and date fields have no initialisers. A field
// added to the class must also be reset here, or a new record leaves it uninitialised.
void TConfiguracoes::clear() {
    ContratoRavikForcaVenda.clear();
    UltimaAtualizacaoProdutos = 0;
    PrimeiraSincronizacaoRealizada = 0;
    DataInicioSincronizacao = 0;
    DataUltimoLogAcesso = 0;
    UltimaAtualizacaoLinhasProducao = 0;
    UltimaAtualizacaoFabricantes = 0;
    UltimaAtualizacaoClientes = 0;
    UltimaAtualizacaoOpcaoPagamento = 0;
    UltimaAtualizacaoPedidoVenda = 0;
    UltimaAlteracaoPedidoVendas = 0;
    Id_empresapalm = 0;
    UltimaAlteracaoIntegracao = 0;
    LimiteDeRequisicoes = 0;
    TempoAtePermitirNovamente = 0;
    MeusPedidosLimitouRegistros = 0;
    MeusPedidosQtdeTotalRegistros = 0;
    UltimaAtualizacaoStatusPedido = 0;
    UltimaAtualizacaoNotaFiscal = 0;
    UsarEmpresaCliente = 0;
    DataUltimaAtualizacaoConfiguracao = 0;
    UltimaAlteracaoOpcaoPagamento = 0;
    UltimaAlteracaoInformacaoPag = 0;
    UltimaAtualizacaoMarcas = 0;
    UltimaAtualizacaoCategorias = 0;
    UltimaAlteracaoClientes = 0;
    UltimaAlteracaoPagamentos = 0;
    HoraDaLoja = 0;
    ApplicationToken.clear();
    CompanyToken.clear();
}

}  // namespace orbelo
