#include "sync/untClientesEndPoint.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "api/untJsonBodies.h"
#include "core/Console.h"
#include "core/Format.h"
#include "db/dm.h"
#include "persistence/untClientesDAO.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

using nlohmann::json;

constexpr int64_t kSegundosPorDia = 86400;

int64_t EmSegundos(TDateTime valor) {
    return static_cast<int64_t>(std::floor(valor * kSegundosPorDia + 1e-6));
}

TDateTime DeSegundos(int64_t segundos) {
    return static_cast<TDateTime>(segundos) / kSegundosPorDia;
}

bool SoDigitos(const std::string& texto, size_t inicio, size_t tamanho) {
    if (inicio + tamanho > texto.size()) return false;
    for (size_t i = inicio; i < inicio + tamanho; ++i)
        if (texto[i] < '0' || texto[i] > '9') return false;
    return true;
}

int Numero(const std::string& texto, size_t inicio, size_t tamanho) {
    return std::stoi(texto.substr(inicio, tamanho));
}

// The store's text of a member, or nothing when the member is absent or null.
const json* Membro(const json& objeto, const char* nome) {
    const auto it = objeto.find(nome);
    if (it == objeto.end() || it->is_null()) return nullptr;
    return &*it;
}

// The mapping of the store's "Customer" object, in the order in which the members are applied.
struct RegraCliente {
    const char* membro;
    void (*aplica)(const json& cliente, const std::string& texto, TClientes& c);
};

const RegraCliente kRegrasCliente[] = {
    {"cnpj",
     [](const json&, const std::string& t, TClientes& c) {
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
         c.Telefone = FormataTelefone(t);
         if (c.Telefone.empty()) {
             if (const json* celular = Membro(cliente, "cellphone"))
                 c.Telefone = FormataTelefone(TextoDoMembro(*celular));
         }
     }},
    {"birth_date",
     [](const json&, const std::string& t, TClientes& c) {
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
    [](const TClientes& c, int32_t idLoja) {
        return TClientesDAO().updateClientes("id_integracaoterceiros", idLoja,
                                             "id_cliente = " + std::to_string(c.Id_cliente));
    },
    {400, 412, 422},
    "CLIENTES",
    {"causes"},
    [](const TClientes& c, const nlohmann::ordered_json&) { return c.Id_cliente; },
    [](const TClientes& c, int32_t) { return "Cliente: " + c.Nome; },
    FormaRecusa::MensagemEMensagem,
    false,
    [](const TClientes& c) { return c.Nome; },
};

}  // namespace

// ---- the store's values -------------------------------------------------------------------------

TDateTime LeDataHoraLoja(const std::string& texto) {
    const std::string t = Trim(texto);
    const auto invalido = [&] { return EConvertError("'" + texto + "' is not a valid date and time"); };
    // yyyy-mm-dd, then optionally " hh:mm" or " hh:mm:ss"
    if (!SoDigitos(t, 0, 4) || t.size() < 10 || t[4] != '-' || !SoDigitos(t, 5, 2) || t[7] != '-' ||
        !SoDigitos(t, 8, 2))
        throw invalido();
    TDateTime data = 0;
    if (!TryEncodeDate(Numero(t, 0, 4), Numero(t, 5, 2), Numero(t, 8, 2), data)) throw invalido();
    if (t.size() == 10) return data;
    int hora = 0, minuto = 0, segundo = 0;
    if (t[10] != ' ' || !SoDigitos(t, 11, 2) || t.size() < 16 || t[13] != ':' || !SoDigitos(t, 14, 2))
        throw invalido();
    hora = Numero(t, 11, 2);
    minuto = Numero(t, 14, 2);
    if (t.size() != 16) {
        if (t.size() != 19 || t[16] != ':' || !SoDigitos(t, 17, 2)) throw invalido();
        segundo = Numero(t, 17, 2);
    }
    TDateTime horario = 0;
    if (!TryEncodeTime(hora, minuto, segundo, 0, horario)) throw invalido();
    return data + horario;
}

std::string DataHoraLoja(TDateTime valor) {
    const int64_t segundos = EmSegundos(valor);
    const int64_t dias =
        segundos >= 0 ? segundos / kSegundosPorDia : -((-segundos + kSegundosPorDia - 1) / kSegundosPorDia);
    const int64_t noDia = segundos - dias * kSegundosPorDia;
    const CalendarDate d = DecodeDate(static_cast<TDateTime>(dias));
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                  static_cast<int>(noDia / 3600), static_cast<int>(noDia / 60 % 60),
                  static_cast<int>(noDia % 60));
    return texto;
}

Currency LeValorLoja(const std::string& texto) {
    const std::string t = Trim(texto);
    const auto invalido = [&] { return EConvertError("'" + texto + "' is not a valid amount"); };
    size_t i = 0;
    bool negativo = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negativo = t[i++] == '-';
    int64_t inteiro = 0;
    int digitosInteiros = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digitosInteiros) {
        if (digitosInteiros >= 14) throw invalido();
        inteiro = inteiro * 10 + (t[i] - '0');
    }
    int64_t fracao = 0;  // ten-thousandths
    int digitosFracao = 0;
    bool arredondaParaCima = false;
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digitosFracao) {
            if (digitosFracao < 4)
                fracao = fracao * 10 + (t[i] - '0');
            else if (digitosFracao == 4)
                arredondaParaCima = t[i] >= '5';
        }
    }
    if (i != t.size() || digitosInteiros + digitosFracao == 0) throw invalido();
    for (int d = std::min(digitosFracao, 4); d < 4; ++d) fracao *= 10;
    int64_t bruto = inteiro * 10000 + fracao + (arredondaParaCima ? 1 : 0);
    return Currency::FromRaw(negativo ? -bruto : bruto);
}

std::string TextoDoMembro(const json& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    return valor.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ---- paging of the store's lists ------------------------------------------------------------------

std::string FiltroDaLista(TDateTime integracao, TDateTime propria) {
    const TDateTime base = integracao > propria ? integracao : propria;
    return DataHoraLoja(DeSegundos(EmSegundos(base) + 1));
}

TDateTime InicioDoFiltro(const std::string& alteradoApos) {
    return DeSegundos(EmSegundos(LeDataHoraLoja(alteradoApos)) - 1);
}

TDateTime ContinuacaoDaLista(TDateTime ultimoListado, const std::string& alteradoApos) {
    const int64_t filtro = EmSegundos(LeDataHoraLoja(alteradoApos));
    const int64_t ultimo = EmSegundos(ultimoListado);
    if (ultimo > filtro) return DeSegundos(ultimo - 1);
    WriteLine("A página inteira da loja tem o horário " + alteradoApos +
              ": a próxima página começa um segundo depois.");
    return DeSegundos(filtro);
}

// ---- the endpoint --------------------------------------------------------------------------------

TClientesEndPoint::TClientesEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TClientesEndPoint::doEnviaClientes(const TObjectList<TClientes>& cliente) {
    EnviaRegistro(*this, kEnvioClientes, cliente);
}

void PreencheClienteDaLoja(const json& cliente, TClientes& destino) {
    for (const RegraCliente& regra : kRegrasCliente) {
        const json* valor = Membro(cliente, regra.membro);
        if (valor) regra.aplica(cliente, TextoDoMembro(*valor), destino);
    }
    // A store customer without a name is known in the ERP by its company name.
    if (destino.Nome.empty()) destino.Nome = destino.Razaosocial;
}

TObjectList<TClientes> TClientesEndPoint::doGetClientesOrbelo(const std::string& AlteradoApos) {
    try {
        TConfiguracoes& config = DataModule1().Config();
        const std::string token = tokenAcesso();
        const std::string resposta =
            get(urlLoja("/web_api/customers?access_token=" + token + "&created=" + AlteradoApos), token);
        // Only the list's answer says whether another page follows.
        const int32_t limitou = config.MeusPedidosLimitouRegistros;
        const json documento = json::parse(resposta);
        if (!documento.is_object()) throw Exception("a resposta da loja não é um objeto JSON: " + resposta);
        const auto lista = documento.find("Customers");
        if (lista == documento.end() || !lista->is_array()) throw Exception("Value 'Customers' not found");
        WriteLine("jsArr.Size: " + std::to_string(lista->size()));

        TObjectList<TClientes> clientes;
        TDateTime ultimoCriado = 0;
        for (size_t i = 0; i < lista->size(); ++i) {
            WriteLine("Cliente: " + std::to_string(i));
            const json& elemento = (*lista)[i];
            const json* resumo = elemento.is_object() ? Membro(elemento, "Customer") : nullptr;
            if (!resumo || !resumo->is_object()) resumo = nullptr;
            if (const json* criado = resumo ? Membro(*resumo, "created") : nullptr)
                ultimoCriado = LeDataHoraLoja(TextoDoMembro(*criado));
            const json* idTexto = resumo ? Membro(*resumo, "id") : nullptr;
            int32_t idLoja = 0;
            if (!idTexto || !TryStrToInt(TextoDoMembro(*idTexto), idLoja) || idLoja < 1) {
                WriteLine("O elemento " + std::to_string(i) +
                          " da lista de clientes da loja não tem id: ignorado.");
                continue;
            }

            auto registro = std::make_unique<TClientes>();
            registro->Id_integracaoterceiros = idLoja;
            const json detalhe = json::parse(get(
                urlLoja("/web_api/customers/" + std::to_string(idLoja) + "?access_token=" + token), token));
            const json* dados = detalhe.is_object() ? Membro(detalhe, "Customer") : nullptr;
            if (!dados || !dados->is_object())
                throw Exception("a loja não devolveu o objeto Customer do cliente " + std::to_string(idLoja));
            PreencheClienteDaLoja(*dados, *registro);
            WriteLine("End point Clientes: " + std::to_string(registro->Id_integracaoterceiros));
            clientes.push_back(std::move(registro));
        }
        if (limitou != 0 && !lista->empty())
            config.UltimaAlteracaoIntegracao = ContinuacaoDaLista(ultimoCriado, AlteradoApos);
        config.MeusPedidosLimitouRegistros = limitou;
        return clientes;
    } catch (const std::exception& e) {
        throw Exception(std::string("TClientesEndPoint.doGetClientesOrbelo: ") + e.what());
    }
}

}  // namespace orbelo
