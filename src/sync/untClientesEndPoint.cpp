/*
 * Converts ERP times to and from the store's whole-second text, computes list filters and the
 * watermark each listed page leaves, and implements the customers' endpoint. Outbound,
 * doEnviaClientes hands the list to the shared record send described by kEnvioClientes. Inbound,
 * doGetClientesOrbelo asks for one page of the customers list and reads each listed customer's
 * detail through leCliente. PreencheClienteDaLoja maps that detail with the kRegrasCliente table.
 * FechaPaginaDaLista then writes UltimaAlteracaoIntegracao and MeusPedidosLimitouRegistros into
 * the in-memory configuration.
 */
#include "sync/untClientesEndPoint.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "api/untJsonBodies.h"
#include "core/Console.h"
#include "core/Format.h"
#include "core/Log.h"
#include "db/dm.h"
#include "persistence/untClientesDAO.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

using nlohmann::json;

// TDateTime counts days, so this factor turns its fraction into seconds: 0.5 days is 43200
// seconds.
constexpr int64_t kSegundosPorDia = 86400;

int64_t EmSegundos(TDateTime valor) {
    // The 1e-6 keeps a product that lands just under a whole second, such as 43199.9999999, from
    // flooring to the second before.
    return static_cast<int64_t>(std::floor(valor * kSegundosPorDia + 1e-6));
}

TDateTime DeSegundos(int64_t segundos) {
    // Inverse of EmSegundos, so a time that goes through both comes back at its whole second.
    return static_cast<TDateTime>(segundos) / kSegundosPorDia;
}

// The mapping of the store's "Customer" object, in the order in which the members are applied.
struct RegraCliente {
    // The member's name in the store's object; it is read as text and the rule runs only when that
    // text is present.
    const char* membro;
    // Gets the whole object as well as the member's text, so a rule can fall back on another
    // member, as "phone" does.
    void (*aplica)(const json& cliente, const std::string& texto, TClientes& c);
};

const RegraCliente kRegrasCliente[] = {
    {"cnpj",
     [](const json&, const std::string& t, TClientes& c) {
         // An empty CNPJ leaves Cgc as it was rather than formatting an empty text.
         if (!t.empty()) c.Cgc = FormataCNPJ(t);
     }},
    {"created", [](const json&, const std::string& t, TClientes& c) { c.DataCadastro = LeDataHoraLoja(t); }},
    // "name" and "company_name" are the ERP's NOME and RAZAOSOCIAL, the same both ways (the customer
    // body sends them back from there).
    {"name", [](const json&, const std::string& t, TClientes& c) { c.Nome = t; }},
    {"rg", [](const json&, const std::string& t, TClientes& c) { c.Rg = t; }},
    {"cpf",
     [](const json&, const std::string& t, TClientes& c) {
         if (!t.empty()) c.Cpf = FormataCPF(t);
     }},
    {"phone",
     [](const json& cliente, const std::string& t, TClientes& c) {
         // The formatted phone replaces Telefone first; only when formatting leaves it empty is
         // "cellphone" tried. The fallback runs only when "phone" itself is present.
         c.Telefone = FormataTelefone(t);
         if (c.Telefone.empty()) {
             if (const auto celular = LeTexto(cliente, "cellphone")) c.Telefone = FormataTelefone(*celular);
         }
     }},
    {"birth_date",
     [](const json&, const std::string& t, TClientes& c) {
         // An empty date or the "0000-00-00" placeholder leaves DataNasc untouched, and DateOf
         // drops the time part of a real one.
         if (!t.empty() && t != "0000-00-00") c.DataNasc = DateOf(LeDataHoraLoja(t));
     }},
    {"gender", [](const json&, const std::string& t, TClientes& c) { c.Sexo = t; }},
    {"email", [](const json&, const std::string& t, TClientes& c) { c.Email = t; }},
    {"company_name", [](const json&, const std::string& t, TClientes& c) { c.Razaosocial = t; }},
    {"state_inscription", [](const json&, const std::string& t, TClientes& c) { c.InscricaoEstadual = t; }},
    {"address", [](const json&, const std::string& t, TClientes& c) { c.Endereco = t; }},
    {"zip_code", [](const json&, const std::string& t, TClientes& c) { c.Cep = t; }},
    {"number", [](const json&, const std::string& t, TClientes& c) { c.Numeroendereco = t; }},
    {"complement", [](const json&, const std::string& t, TClientes& c) { c.Complementoendereco = t; }},
    {"neighborhood", [](const json&, const std::string& t, TClientes& c) { c.Bairro = t; }},
    {"city", [](const json&, const std::string& t, TClientes& c) { c.Cidade = t; }},
    {"state", [](const json&, const std::string& t, TClientes& c) { c.Estado = t; }},
    {"country", [](const json&, const std::string& t, TClientes& c) { c.Pais = t; }},
    {"type",
     [](const json&, const std::string& t, TClientes& c) {
         // Only the texts "1" and "0" set PessoaFisica, and they set it inverted: "1" gives 0 and
         // "0" gives 1. Any other value leaves the field as it was.
         if (t == "1") c.PessoaFisica = 0;
         if (t == "0") c.PessoaFisica = 1;
     }},
    {"modified",
     [](const json&, const std::string& t, TClientes& c) { c.DataUltimaAtualizacao = LeDataHoraLoja(t); }},
};

// The send of a changed customer: a row of the record send shared by the outbound flows.
const TParametrosEnvio<TClientes> kEnvioClientes{
    "TClientesEndPoint.doEnviaClientes",
    [](const TClientes&) { return std::string("/web_api/customers"); },
    &montaJsonCliente,
    true,
    [](TEndPointBase& endpoint, const TClientes& c, int32_t idLoja) {
        // Writes the store's id into ID_INTEGRACAOTERCEIROS of the ERP row whose id_cliente is
        // this customer's.
        return endpoint.daoDoEnvio<TClientesDAO>().updateClientes("id_integracaoterceiros", idLoja,
                                             "id_cliente = " + std::to_string(c.Id_cliente));
    },
    "CLIENTES",
    {"causes"},
    [](const TClientes& c, const nlohmann::ordered_json&) { return c.Id_cliente; },
    [](const TClientes& c, int32_t) { return "Cliente: " + c.Nome; },
    false,
    [](const TClientes& c) { return c.Nome; },
    "ID_CLIENTE",
    [](const TClientes& c) { return c.Id_cliente; },
    false,
    // The store publishes its customers' list and each customer's detail: a create of unknown outcome
    // is looked for there.
    true,
};

}  // namespace

// ---- the store's values -------------------------------------------------------------------------

std::string DataHoraLoja(TDateTime valor) {
    // Splits the time into whole days and the seconds within the day.
    const int64_t segundos = EmSegundos(valor);
    // Floor division, so a time before day zero lands on the previous day: -1 second gives dias -1
    // and noDia 86399, that is 23:59:59.
    const int64_t dias =
        segundos >= 0 ? segundos / kSegundosPorDia : -((-segundos + kSegundosPorDia - 1) / kSegundosPorDia);
    const int64_t noDia = segundos - dias * kSegundosPorDia;
    // DecodeDate gets the day with no time part, so only the calendar date comes from it; the
    // clock fields come from noDia.
    const CalendarDate d = DecodeDate(static_cast<TDateTime>(dias));
    char texto[32];
    // noDia 3661 prints as 01:01:01. The hour never exceeds 23, because noDia stays within 0 to
    // 86399.
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                  static_cast<int>(noDia / 3600), static_cast<int>(noDia / 60 % 60),
                  static_cast<int>(noDia % 60));
    return texto;
}

// ---- paging of the store's lists ------------------------------------------------------------------

std::string FiltroDaLista(TDateTime integracao, TDateTime propria) {
    // Starts from the later of the two times, so neither the integration mark nor the flow's own
    // mark is read twice.
    const TDateTime base = integracao > propria ? integracao : propria;
    // One second is added because the store's filter is inclusive: a time at second S gives the
    // filter text of S + 1.
    return DataHoraLoja(DeSegundos(EmSegundos(base) + 1));
}

TDateTime InicioDoFiltro(const std::string& alteradoApos) {
    // One second before the filter, so a filter of second S gives S - 1, the mark for "everything
    // before S read".
    return DeSegundos(EmSegundos(LeDataHoraLoja(alteradoApos)) - 1);
}

TDateTime MarcaDaLista(TDateTime ultimoListado, const std::string& alteradoApos) {
    const int64_t filtro = EmSegundos(LeDataHoraLoja(alteradoApos));
    // 0 means the page listed nothing, so only the filter counts then.
    const int64_t ultimo = ultimoListado > 0 ? EmSegundos(ultimoListado) : 0;
    // A filter at second S with a last listed record at S + 10 gives S + 9; with nothing listed it
    // gives S - 1, the same as InicioDoFiltro.
    return DeSegundos(std::max(filtro, ultimo) - 1);
}

std::string ParametrosDaLista(const char* campo, const std::string& alteradoApos, int pagina) {
    std::string parametros = std::string("&") + campo + "=" + alteradoApos;
    // The first page carries no page number: page 1 gives "&created=<filtro>", and page 3 adds
    // "&page=3".
    if (pagina > 1) parametros += "&page=" + std::to_string(pagina);
    return parametros;
}

void FechaPaginaDaLista(const json& documento, int pagina, TDateTime ultimoListado, const std::string& alteradoApos,
                        int32_t limitou) {
    TConfiguracoes& config = DataModule1().Config();
    if (pagina > 1) {
        const json* paginacao = documento.is_object() ? MembroPresente(documento, "paging") : nullptr;
        // A missing or non-object "paging", or a missing "page", counts as page 0, which never
        // equals a requested page above 1.
        const auto dada = paginacao && paginacao->is_object() ? LeInteiro(*paginacao, "page") : std::nullopt;
        if (dada.value_or(0) != pagina) {
            // Pages are not among the store's published requests: a store without them gave the list's
            // first cut again (its records are recognised as read). What it gave is imported, the second
            // counts as read, and the import goes on from the next one.
            std::string lista = "a lista";
            // The warning names the first array member of the answer, or falls back to "a lista"
            // when there is none.
            if (documento.is_object())
                for (const auto& [nome, valor] : documento.items())
                    if (valor.is_array()) {
                        lista = "a lista " + nome;
                        break;
                    }
            const std::string aviso = "A loja não pagina " + lista + " (não devolveu a página " +
                                      std::to_string(pagina) + " pedida): os registros do horário " +
                                      alteradoApos + " além dos que ela devolveu podem não ter sido lidos; " +
                                      "a sincronização segue a partir do segundo seguinte. Confira na loja os " +
                                      "registros desse horário.";
            WriteLine(aviso);
            // A failure to write the log is swallowed, so the console warning stands and the marks
            // below are still set.
            try {
                GravaLog(aviso);
            } catch (const std::exception&) {
            }
            // The mark is set to the filter's own second, so FiltroDaLista asks next time from the
            // second after it.
            config.UltimaAlteracaoIntegracao = LeDataHoraLoja(alteradoApos);
            config.MeusPedidosLimitouRegistros = limitou;
            return;
        }
    }
    // The normal end of a page: the mark from MarcaDaLista, and `limitou` as the caller captured
    // it.
    config.UltimaAlteracaoIntegracao = MarcaDaLista(ultimoListado, alteradoApos);
    config.MeusPedidosLimitouRegistros = limitou;
}

// ---- the endpoint --------------------------------------------------------------------------------

TClientesEndPoint::TClientesEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TClientesEndPoint::doEnviaClientes(const TObjectList<TClientes>& cliente) {
    // The send itself, with its POST or PUT choice, retry and refusal handling, lives in
    // EnviaRegistro, driven by kEnvioClientes.
    EnviaRegistro(*this, kEnvioClientes, cliente);
}

void PreencheClienteDaLoja(const json& cliente, TClientes& destino) {
    const json& objeto = ComoObjeto(cliente, "o objeto Customer");
    // Rules run in the table's order, so "phone" sees the object as given and "type" runs after
    // the documents are read.
    for (const RegraCliente& regra : kRegrasCliente) {
        if (const auto texto = LeTexto(objeto, regra.membro)) regra.aplica(objeto, *texto, destino);
    }
    // A store customer without a name is known in the ERP by its company name.
    if (destino.Nome.empty()) destino.Nome = destino.Razaosocial;
}

std::unique_ptr<TClientes> TClientesEndPoint::leCliente(int32_t idLoja, const std::string& token) {
    auto registro = std::make_unique<TClientes>();
    // The store id is set from the argument before the read, so the record carries it whatever the
    // detail contains.
    registro->Id_integracaoterceiros = idLoja;
    const json dados =
        LeDetalheDaLoja(*this, urlLoja("/web_api/customers/" + std::to_string(idLoja) + "?access_token=" + token),
                        token, "Customer", "o cliente " + std::to_string(idLoja));
    PreencheClienteDaLoja(dados, *registro);
    return registro;
}

std::unique_ptr<TClientes> TClientesEndPoint::doGetCliente(int32_t idLoja) {
    // Fetches a fresh token on each call, whereas the list loop reuses one token for every detail
    // of a page.
    return leCliente(idLoja, tokenAcesso());
}

TObjectList<TClientes> TClientesEndPoint::doGetClientesOrbelo(const std::string& AlteradoApos, int pagina,
                                                              const TJaImportado& jaImportado) {
    try {
        TConfiguracoes& config = DataModule1().Config();
        const std::string token = tokenAcesso();
        const std::string resposta = get(
            urlLoja("/web_api/customers?access_token=" + token + ParametrosDaLista("created", AlteradoApos, pagina)),
            token);
        // Only the list's answer says whether another page follows.
        const int32_t limitou = config.MeusPedidosLimitouRegistros;
        const json documento = LeRespostaDaLoja(resposta);
        const auto lista = ComoObjeto(documento, "a lista de clientes da loja").find("Customers");
        // An answer whose "Customers" is missing or is not an array fails the whole page.
        if (lista == documento.end() || !lista->is_array()) throw Exception("Value 'Customers' not found");
        WriteLine("jsArr.Size: " + std::to_string(lista->size()));

        TObjectList<TClientes> clientes;
        // 0 stands for "nothing listed", which MarcaDaLista treats as using only the filter.
        TDateTime ultimoCriado = 0;
        for (size_t i = 0; i < lista->size(); ++i) {
            WriteLine("Cliente: " + std::to_string(i));
            const json& elemento = (*lista)[i];
            const json* resumo = ObjetoDoMembro(elemento, "Customer");
            const int32_t idLoja = resumo ? IdDaLoja(*resumo) : 0;
            // An element without a positive id is skipped before the try, so its "created" does
            // not move the page's mark.
            if (idLoja < 1) {
                WriteLine("O elemento " + std::to_string(i) +
                          " da lista de clientes da loja não tem id: ignorado.");
                continue;
            }
            // What fails here belongs to this customer alone: it is set aside and the list goes on.
            try {
                // "created" is read before the jaImportado check, so customers already in the ERP
                // still move the mark forward.
                if (const auto criado = LeTexto(*resumo, "created"))
                    ultimoCriado = std::max(ultimoCriado, LeDataHoraLoja(*criado));
                if (jaImportado && jaImportado(idLoja, "")) {
                    WriteLine("Cliente " + std::to_string(idLoja) + " da loja já está no ERP: ignorado.");
                    continue;
                }
                auto registro = leCliente(idLoja, token);
                WriteLine("End point Clientes: " + std::to_string(registro->Id_integracaoterceiros));
                clientes.push_back(std::move(registro));
            } catch (const std::exception& erro) {
                // When IgnoraRegistroDaLoja declines the failure, it ends the page; the outer
                // catch adds the prefix, and the watermark is left unmoved.
                if (!IgnoraRegistroDaLoja(kTabelaClientesDaLoja, kRotuloClienteDaLoja, idLoja, erro)) throw;
            }
        }
        // Reached only when every element has been handled, so a page that throws leaves the marks
        // as they were.
        FechaPaginaDaLista(documento, pagina, ultimoCriado, AlteradoApos, limitou);
        return clientes;
    } catch (const std::exception& e) {
        throw Exception(std::string("TClientesEndPoint.doGetClientesOrbelo: ") + e.what());
    }
}

}  // namespace orbelo
