#include "db/untHorizonteContadores.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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
// Samples are appended; the file is rewritten without the old ones once it grows past this size.
constexpr uintmax_t kTamanhoAntesDeLimpar = 512 * 1024;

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
        // Every field read whole: a line cut short by a crash (its time cut, or run into the next line)
        // does not read. A value cut short reads smaller, which only holds a watermark lower.
        const std::string quando = linha.substr(a + 1, b - a - 1);
        size_t lido = 0;
        try {
            s.quando = std::stod(quando, &lido);
        } catch (const std::exception&) {
            continue;
        }
        if (lido != quando.size() || quando.find_first_not_of("0123456789.") != std::string::npos) continue;
        if (!TryStrToInt64(linha.substr(b + 1), s.valor)) continue;
        amostras.push_back(std::move(s));
    }
    return amostras;
}

std::string LinhaDaAmostra(const Amostra& s) {
    char numero[64];
    std::snprintf(numero, sizeof numero, "%.9f", s.quando);
    return s.base + "\t" + numero + "\t" + std::to_string(s.valor) + "\n";
}

// Rewrites the file with, per company database, the samples of the last days and the newest one before
// them.
void LimpaAmostras(double agora) {
    const std::vector<Amostra> amostras = LeAmostras();
    std::string texto;
    for (const Amostra& s : amostras) {
        bool antigaSuperada = false;
        if (s.quando < agora - kGuardaDias) {
            for (const Amostra& o : amostras)
                if (o.base == s.base && o.quando < agora - kGuardaDias && o.quando > s.quando) antigaSuperada = true;
        }
        if (!antigaSuperada) texto += LinhaDaAmostra(s);
    }
    platform::ReplaceFileAtomically(InProgramFolder(kArquivo), texto, 0600);
}

// Notes one sample: one line appended in one write, not flushed to disk. A sample lost in a crash only
// makes a later horizon older (the watermark held longer); a line cut short does not read. A generator
// that has not moved since this process last noted it adds nothing: a transaction that starts later
// gets the same horizon from the earlier sample.
void GuardaAmostra(const std::string& base, double agora, int64_t valor) {
    const std::string caminho = InProgramFolder(kArquivo);
    static std::map<std::string, int64_t> anotados;
    const std::string chave = caminho + '\n' + base;
    const auto anotado = anotados.find(chave);
    if (anotado != anotados.end() && anotado->second == valor) return;
    const std::string linha = LinhaDaAmostra({base, agora, valor});
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t escrito = 0;
    while (escrito < linha.size()) {
        const ssize_t w = ::write(fd, linha.data() + escrito, linha.size() - escrito);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        escrito += static_cast<size_t>(w);
    }
    ::close(fd);
    if (escrito == linha.size()) anotados[chave] = valor;
    std::error_code erro;
    if (std::filesystem::file_size(caminho, erro) > kTamanhoAntesDeLimpar && !erro) LimpaAmostras(agora);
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
