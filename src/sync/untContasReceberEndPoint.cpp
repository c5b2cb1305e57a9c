/*
 * Reads one page of the store's payments into TContasreceber records, and writes payments as JSON
 * on the console. A list request carries the token, the "created" filter and the page number. Its
 * answer must hold a "Payments" array whose elements wrap a "Payment" object. The latest creation
 * time read, together with the limit flag the request left, goes to FechaPaginaDaLista, which
 * decides how the page closes.
 */
#include "sync/untContasReceberEndPoint.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "api/untEndPointBase.h"
#include "api/untJsonBodies.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "db/dm.h"
#include "api/untLeituraLoja.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {

namespace {

using nlohmann::json;

// A date member; absent, an empty text or a zero date means none.
TDateTime Data(const json& objeto, const char* nome) {
    const auto texto = LeTexto(objeto, nome);
    // The rfind at position 0 is a prefix test, so "0000-00-00 00:00:00" gives 0 just as an absent
    // or blank member does.
    if (!texto || Trim(*texto).empty() || texto->rfind("0000-00-00", 0) == 0) return 0;
    return LeDataHoraLoja(Trim(*texto));
}

}  // namespace

TContasReceberEndPoint::TContasReceberEndPoint(TransportOptions opcoes) : TComunicacao(opcoes) {}

TObjectList<TContasreceber> TContasReceberEndPoint::doGetContasReceber(const std::string& AlteradoApos, int pagina) {
    try {
        TConfiguracoes& config = DataModule1().Config();
        const std::string token = TEndPointBase::tokenAcesso();
        const std::string resposta =
            get(TEndPointBase::urlLoja("/web_api/payments/?access_token=" + token +
                                       ParametrosDaLista("created", AlteradoApos, pagina)),
                token);
        // Taken right after the request and before the answer is read, then handed to
        // FechaPaginaDaLista.
        const int32_t limitou = config.MeusPedidosLimitouRegistros;
        WriteLine(resposta);
        const json documento = LeRespostaDaLoja(resposta);
        const json* lista = MembroPresente(ComoObjeto(documento, "a resposta da loja"), "Payments");
        if (!lista || !lista->is_array()) throw Exception("Value 'Payments' not found");
        WriteLine("jsArr.Size: " + std::to_string(lista->size()));

        TObjectList<TContasreceber> contas;
        // Stays 0 when no payment on the page has a readable creation time.
        TDateTime ultimoCriado = 0;
        for (size_t i = 0; i < lista->size(); ++i) {
            const json* pagamento = ObjetoDoMembro((*lista)[i], "Payment");
            const int32_t id = pagamento ? IdDaLoja(*pagamento) : 0;
            if (id < 1) {
                // Its time still counts for where the list stands, when it reads.
                try {
                    // A time that does not read is left out; the element is skipped either way.
                    if (pagamento) ultimoCriado = std::max(ultimoCriado, Data(*pagamento, "created"));
                } catch (const std::exception&) {
                }
                WriteLine("O elemento " + std::to_string(i) + " da lista de pagamentos da loja não tem id: ignorado.");
                continue;
            }
            auto conta = std::make_unique<TContasreceber>();
            conta->Id_integracaoterceiros = id;
            try {
                conta->Dataemissao = Data(*pagamento, "created");
                conta->Id_pvintegracaoterceiros = LeInteiro(*pagamento, "order_id").value_or(0);
                conta->Id_opintegracaoterceiros = LeInteiro(*pagamento, "payment_method_id").value_or(0);
                conta->Observacao = LeTexto(*pagamento, "payment_place").value_or("");
                conta->Valorrecebido = LeValor(*pagamento, "value").value_or(Currency());
                conta->Dataquitacaoparcela = Data(*pagamento, "date");
            } catch (const std::exception& erro) {
                // One payment that does not read is set aside; the others are read.
                if (!IgnoraRegistroDaLoja(kTabelaPagamentosDaLoja, kRotuloPagamentoDaLoja, id, erro)) throw;
                continue;
            }
            // Only payments that read in full, plus id-less elements above, move the page's latest
            // time.
            ultimoCriado = std::max(ultimoCriado, conta->Dataemissao);
            contas.push_back(std::move(conta));
        }
        FechaPaginaDaLista(documento, pagina, ultimoCriado, AlteradoApos, limitou);
        return contas;
    } catch (const std::exception& e) {
        // Every failure, HTTP protocol errors included, leaves as a plain Exception with this
        // prefix.
        throw Exception(std::string("TContasReceberEndPoint.doGetContasReceber: ") + e.what());
    }
}

void TContasReceberEndPoint::doEnviaContasReceber(const TObjectList<TContasreceber>& contas) {
    std::string texto = "[";
    // Joined with commas: two payments give "[a,b]".
    for (size_t i = 0; i < contas.size(); ++i) texto += (i ? "," : "") + serializaObjeto(*contas[i]);
    WriteLine(texto + "]");
}

}  // namespace orbelo
