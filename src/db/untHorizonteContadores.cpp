#include "db/untHorizonteContadores.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Format.h"
#include "core/ProgramFolder.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "platform/AtomicFile.h"

namespace orbelo {

namespace {

constexpr const char* kArquivo = "IntegracaoOrbelo.contadores";
// Samples older than this are dropped, except the newest of them (the value before a very long
// transaction); passes run every few minutes.
constexpr double kGuardaDias = 2.0;

struct Amostra {
    std::string base;
    double quando = 0;  // server time, day count
    int64_t valor = 0;
};

std::vector<Amostra> LeAmostras() {
    std::vector<Amostra> amostras;
    std::ifstream in(InProgramFolder(kArquivo), std::ios::binary);
    std::string linha;
    while (std::getline(in, linha)) {
        const size_t a = linha.find('\t');
        const size_t b = a == std::string::npos ? a : linha.find('\t', a + 1);
        if (b == std::string::npos) continue;
        Amostra s;
        s.base = linha.substr(0, a);
        try {
            s.quando = std::stod(linha.substr(a + 1, b - a - 1));
        } catch (const std::exception&) {
            continue;
        }
        if (!TryStrToInt64(linha.substr(b + 1), s.valor)) continue;
        amostras.push_back(std::move(s));
    }
    return amostras;
}

void GuardaAmostra(const std::string& base, double agora, int64_t valor) {
    std::vector<Amostra> amostras = LeAmostras();
    amostras.push_back({base, agora, valor});
    // Per company database: the samples of the last days and the newest one before them.
    std::vector<Amostra> mantidas;
    for (const Amostra& s : amostras) {
        if (s.base != base || s.quando >= agora - kGuardaDias) {
            mantidas.push_back(s);
            continue;
        }
        bool haMaisNovaAntiga = false;
        for (const Amostra& o : amostras)
            if (o.base == base && o.quando < agora - kGuardaDias && o.quando > s.quando) haMaisNovaAntiga = true;
        if (!haMaisNovaAntiga) mantidas.push_back(s);
    }
    std::string texto;
    char numero[64];
    for (const Amostra& s : mantidas) {
        std::snprintf(numero, sizeof numero, "%.9f", s.quando);
        texto += s.base + "\t" + numero + "\t" + std::to_string(s.valor) + "\n";
    }
    platform::ReplaceFileAtomically(InProgramFolder(kArquivo), texto, 0600);
}

}  // namespace

int32_t HorizonteDosContadores() {
    try {
        TDataModule1& dm = DataModule1();
        return HorizonteDosContadores(dm.FDConnection, dm.Base);
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t HorizonteDosContadores(db::Connection& conexao, const std::string& base) {
    try {
        db::TFDRavikQuery q(conexao);
        q.SQL.Add("select gen_id(gen_atualizacao, 0) as G, cast('NOW' as date) as AGORA from rdb$database");
        q.Open();
        const int64_t g = q.FieldByName("G").AsLargeInt();
        const double agora = q.FieldByName("AGORA").AsDateTime();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("select min(MON$TIMESTAMP) as INICIO from MON$TRANSACTIONS");
        // Every transaction listed is open; an idle one (MON$STATE 0) is simply between statements.
        q.SQL.Add("where MON$READ_ONLY = 0 and MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        q.Open();
        const bool haAbertas = !q.FieldByName("INICIO").IsNull();
        const double inicio = q.FieldByName("INICIO").AsDateTime();
        q.Close();

        int64_t horizonte = g;
        if (haAbertas) {
            horizonte = 0;
            double melhor = -1;
            for (const Amostra& s : LeAmostras()) {
                if (s.base == base && s.quando <= inicio && s.quando > melhor) {
                    melhor = s.quando;
                    horizonte = s.valor;
                }
            }
        }
        try {
            GuardaAmostra(base, agora, g);
        } catch (const std::exception&) {
            // Without the note a later pass only holds its watermark longer.
        }
        return static_cast<int32_t>(std::clamp<int64_t>(horizonte, 0, INT32_MAX));
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t MarcaDaguaSegura(int32_t inicial, int32_t ultimaEnviada, int32_t horizonte) {
    return std::max(inicial, std::min(ultimaEnviada, horizonte));
}

}  // namespace orbelo
