#include "persistence/untContasreceberBaseDAO.h"

#include <string>

#include "core/Format.h"
#include "persistence/untOpcaopagamento.h"

namespace orbelo {

namespace {

// An amount as a lookup returns it: optional sign, digits, and "," or "." before at most four
// decimals. Anything else (the empty text of a missing row included) fails.
Currency TextoParaCurrency(const std::string& texto) {
    const std::string t = Trim(texto);
    size_t i = 0;
    bool negativo = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negativo = t[i++] == '-';
    int64_t inteiro = 0, fracao = 0;
    int casas = 0, digitos = 0;
    bool separador = false, valido = true;
    for (; i < t.size() && valido; ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            ++digitos;
            if (!separador) {
                if (inteiro > 90000000000000LL) valido = false;
                inteiro = inteiro * 10 + (c - '0');
            } else if (++casas <= 4) {
                fracao = fracao * 10 + (c - '0');
            } else if (c != '0') {
                valido = false;  // more precision than an amount holds
            }
        } else if ((c == ',' || c == '.') && !separador) {
            separador = true;
        } else {
            valido = false;
        }
    }
    if (!valido || digitos == 0) throw EConvertError("'" + texto + "' is not a valid floating point value");
    while (casas < 4) fracao *= 10, ++casas;
    const int64_t raw = inteiro * 10000 + fracao;
    return Currency::FromRaw(negativo ? -raw : raw);
}

// A key that a lookup must find: a missing row fails with `falta`, which says what the ERP lacks.
int32_t ChaveEncontrada(const std::string& texto, const std::string& falta) {
    int32_t chave = 0;
    if (!TryStrToInt(Trim(texto), chave)) throw EConvertError(falta);
    return chave;
}

}  // namespace

void TContasreceberBaseDAO::escreve(TContasreceber& obj) {
    const std::string pedidoDaLoja = std::to_string(obj.Id_pvintegracaoterceiros);
    const int32_t pedido = ChaveEncontrada(
        BuscaValor("pedidovendas", "id_integracaoterceiros", "id_pedidovenda", obj.Id_pvintegracaoterceiros),
        "o pedido " + pedidoDaLoja + " da loja não está no ERP");
    // The sale is the one made from this order (its own key need not be the order's).
    const int32_t venda =
        ChaveEncontrada(BuscaValor("vendas", "id_pedidovenda", "id_pedidovenda", pedido),
                        "o pedido " + std::to_string(pedido) + " do ERP (" + pedidoDaLoja +
                            " da loja) ainda não tem venda");
    // A payment that names no payment method is written without one.
    obj.Id_opcaopagamento =
        obj.Id_opintegracaoterceiros < 1
            ? 0
            : ChaveEncontrada(BuscaValor("opcaopagamento", kColunaFormaPagamentoLoja, "id_opcao",
                                         obj.Id_opintegracaoterceiros),
                              "a forma de pagamento " + std::to_string(obj.Id_opintegracaoterceiros) +
                                  " da loja não está nas opções de pagamento do ERP");
    obj.Id_cliente = StrToInt(
        BuscaValor("pedidovendas", "id_integracaoterceiros", "id_cliente", obj.Id_pvintegracaoterceiros));
    const Currency total = TextoParaCurrency(
        BuscaValor("pedidovendas", "id_integracaoterceiros", "total", obj.Id_pvintegracaoterceiros));

    if (total - obj.Valorrecebido == Currency()) {
        obj.Quitado = 1;
        obj.Dataquitacao = obj.Dataemissao;
    } else {
        obj.Quitado = 0;
        obj.Dataquitacao = 0;
    }
    novoTexto();
    montaSalvar(obj, venda, qr().SQL);
}

void TContasreceberBaseDAO::montaSalvar(const TContasreceber& obj, int32_t referenciaVenda,
                                        db::SqlLines& sql) {
    MontaUpdateOrInsert(
        sql, "CONTASRECEBER",
        {"Id_contareceber, dataemissao, id_opcaopagamento ,observacao, quitado,  dataquitacao, "
         "id_cliente, id_empresa, ultimaatualizacao, id_integracaoterceiros "},
        {
            InteiroSQL(obj.Id_contareceber),
            DataSQL(obj.Dataemissao),
            InteiroSQL(obj.Id_opcaopagamento),
            TextoSQL("Venda ref. Nº Pedido: " + std::to_string(referenciaVenda)),
            InteiroSQL(obj.Quitado),
            // The settlement date: the issue date when settled, none otherwise.
            DataSQL(obj.Dataquitacao),
            InteiroSQL(obj.Id_cliente),
            InteiroSQL(obj.Id_empresa),
            InteiroSQL(obj.Ultimaatualizacao),
            InteiroSQL(obj.Id_integracaoterceiros),
        },
        "ID_CONTARECEBER");
}

void TContasreceberBaseDAO::montaSalvarParcela(const TContasreceber& obj, db::SqlLines& sql) {
    sql.Add("UPDATE PARCELASCONTASRECEBER p");
    sql.Add("SET ");
    sql.Add("ID_CONTARECEBER = " + InteiroSQL(obj.Id_contareceber));
    sql.Add(", DATAQUITACAO = " + DataSQL(obj.Dataquitacao));
    // Each instalment, in instalment order, receives what is left of the amount, up to its own amount
    // due: 50.00 over three instalments of 25.20 gives 25.20, 24.80 and 0.00.
    sql.Add(", VALORRECEBIDO = MINVALUE(COALESCE(p.VALORRECEBER, 0), MAXVALUE(0, " +
            FormataValor(2, obj.Valorrecebido) + " - COALESCE((select sum(a.VALORRECEBER)");
    sql.Add("    from PARCELASCONTASRECEBER a where a.ID_CONTARECEBER = p.ID_CONTARECEBER");
    sql.Add("    and (COALESCE(a.NUMEROPARCELA, 0) < COALESCE(p.NUMEROPARCELA, 0)");
    sql.Add("    or (COALESCE(a.NUMEROPARCELA, 0) = COALESCE(p.NUMEROPARCELA, 0) and a.ID_PARCELA < p.ID_PARCELA))), 0)))");
    sql.Add(" where p.id_contareceber = " + InteiroSQL(obj.Id_contareceber));
}

bool TContasreceberBaseDAO::salvarParcela(TContasreceber& obj) {
    return comErros("", [&] {
        checaTransacao();
        SemParametros semParametros(qr());
        novoTexto();
        montaSalvarParcela(obj, qr().SQL);
        qr().ExecSQL();
        return true;
    });
}

}  // namespace orbelo
