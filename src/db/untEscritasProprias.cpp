#include "db/untEscritasProprias.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>

#include "core/Format.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untIdentidadeEmpresa.h"
#include "platform/AtomicFile.h"

namespace orbelo {

namespace {

constexpr long long kGuardaSegundos = 30LL * 86400;

// The stamp only ages the notes out (it decides nothing in a run): the system's clock, in seconds.
long long Agora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Caminho() {
    return InProgramFolder(TEscritasProprias::kArquivo);
}

std::string Maiusculas(std::string texto) {
    for (char& c : texto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return texto;
}

std::string Linha(const std::string& base, const std::string& tabela, int32_t contador, long long quando) {
    return base + "\t" + tabela + "\t" + std::to_string(contador) + "\t" + std::to_string(quando) + "\n";
}

}  // namespace

void TEscritasProprias::carrega() {
    if (FLido) return;
    FLido = true;
    const std::string caminho = DataModule1().Base;
    // Without a company database named in the settings there is nothing to keep between runs: the
    // counters live in memory only and no file is left in the folder.
    if (caminho.empty()) return;
    // The company database's identity names its lines, so that another spelling of its path finds them;
    // lines named after the path as configured (before the identity was known) are its own too.
    FBase = NomeDaEmpresaNasNotas();
    const long long limite = Agora() - kGuardaSegundos;
    std::ifstream in(Caminho(), std::ios::binary);
    std::string linha;
    while (std::getline(in, linha)) {
        const std::vector<std::string> campos = CamposDaLinha(linha);
        // A line cut by a crash does not read and is dropped.
        if (campos.size() != 4) continue;
        int32_t contador = 0;
        int64_t quando = 0;
        if (!TryStrToInt(campos[2], contador) || !TryStrToInt64(campos[3], quando) || quando < limite)
            continue;
        if (campos[0] != FBase && campos[0] != caminho) {
            FOutras.push_back(linha + "\n");
            continue;
        }
        FContadores[contador] = {campos[1], quando};
    }
}

TEscritasProprias::~TEscritasProprias() {
    fechaArquivo();
}

void TEscritasProprias::fechaArquivo() {
    if (FArquivo < 0) return;
    ::close(FArquivo);
    FArquivo = -1;
}

bool TEscritasProprias::grava() {
    if (FBase.empty()) return true;
    std::string texto;
    for (const std::string& linha : FOutras) texto += linha;
    for (const auto& [contador, e] : FContadores) texto += Linha(FBase, e.tabela, contador, e.quando);
    // The file is replaced: later lines go to the new one.
    fechaArquivo();
    try {
        if (texto.empty())
            ::unlink(Caminho().c_str());
        else
            platform::ReplaceFileAtomically(Caminho(), texto, 0600);
    } catch (const std::exception&) {
        // Counters left in the file are dropped later; nothing is lost.
        return false;
    }
    return true;
}

void TEscritasProprias::anota(const std::string& tabela, int32_t contador) {
    carrega();
    const Entrada e{Maiusculas(tabela), Agora()};
    FContadores[contador] = e;
    if (FBase.empty()) return;
    if (FArquivo < 0) {
        FArquivo = ::open(Caminho().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (FArquivo < 0) return;
    }
    // One write per line: a line cut short would not read and is dropped by the next run.
    const std::string linha = Linha(FBase, e.tabela, contador, e.quando);
    size_t escrito = 0;
    while (escrito < linha.size()) {
        const ssize_t w = ::write(FArquivo, linha.data() + escrito, linha.size() - escrito);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            fechaArquivo();
            return;
        }
        escrito += static_cast<size_t>(w);
    }
}

void TEscritasProprias::anotaLinha(const std::string& tabela, const std::string& colunaChave, int32_t chave) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    q.SQL.Add("select ULTIMAATUALIZACAO from " + tabela + " where " + colunaChave + " = :pChave");
    q.ParamByName("pChave").SetInteger(chave);
    q.Open();
    if (!q.IsEmpty() && !q.Fields(0).IsNull()) anota(tabela, q.Fields(0).AsInteger());
}

bool TEscritasProprias::contem(int32_t contador) {
    carrega();
    return FContadores.count(contador) != 0;
}

TEscritasProprias& EscritasProprias() {
    TDataModule1& dm = DataModule1();
    if (!dm.FEscritasProprias) dm.FEscritasProprias = std::make_unique<TEscritasProprias>();
    return *dm.FEscritasProprias;
}

void TEscritasProprias::esquece(const std::string& tabela, int32_t marca) {
    carrega();
    const std::string nome = Maiusculas(tabela);
    bool mudou = false;
    for (auto it = FContadores.begin(); it != FContadores.end() && it->first <= marca;) {
        if (it->second.tabela == nome) {
            it = FContadores.erase(it);
            mudou = true;
        } else {
            ++it;
        }
    }
    if (mudou) grava();
}

bool TEscritasProprias::esqueceAcima(int32_t contador) {
    carrega();
    const auto acima = FContadores.upper_bound(contador);
    if (acima == FContadores.end()) return true;
    FContadores.erase(acima, FContadores.end());
    return grava();
}

}  // namespace orbelo
