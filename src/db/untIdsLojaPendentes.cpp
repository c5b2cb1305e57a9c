#include "db/untIdsLojaPendentes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "core/Clock.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "platform/AtomicFile.h"

namespace orbelo {

namespace {

std::string Caminho() {
    return InProgramFolder(TIdsLojaPendentes::kArquivo);
}

// Table and column names go into statement text: only plain upper-case identifiers are accepted.
bool Identificador(const std::string& nome) {
    if (nome.empty() || nome.size() > 63) return false;
    for (char c : nome)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The time of an entry as text; the entries of one pass come many to the second, so the text of the
// last second is kept.
const std::string& TextoDoMomento(TDateTime quando) {
    static TDateTime ultimo = -1;
    static std::string texto;
    const auto segundo = [](TDateTime t) { return std::llround(t * 86400000.0) / 1000; };
    if (ultimo < 0 || segundo(quando) != segundo(ultimo) || texto.empty()) texto = ShortDateLongTime(quando);
    ultimo = quando;
    return texto;
}

std::string Linha(const TIdLojaPendente& e) {
    return e.base + "\t" + e.tabela + "\t" + e.colunaChave + "\t" + std::to_string(e.chave) + "\t" +
           std::to_string(e.idLoja) + "\t" + TextoDoMomento(e.quando) + "\n";
}

std::string BaseDoContexto() {
    return DataModule1().Base;
}

// One entry per line; a line that does not read (a write cut by a crash) is skipped.
bool LeLinha(const std::string& linha, TIdLojaPendente& e) {
    const std::vector<std::string> campos = CamposDaLinha(linha);
    if (campos.size() != 6) return false;
    e.base = campos[0];
    e.tabela = campos[1];
    e.colunaChave = campos[2];
    if (!Identificador(e.tabela) || !Identificador(e.colunaChave)) return false;
    if (!TryStrToInt(campos[3], e.chave) || !TryStrToInt(campos[4], e.idLoja) || e.idLoja < kCriacaoSeparada)
        return false;
    try {
        e.quando = StrToDateTime(campos[5]);
    } catch (const std::exception&) {
        e.quando = 0;
    }
    return true;
}

// What the file looked like when it was last read or written by this process.
struct Marca {
    bool existe = false;
    dev_t dispositivo = 0;
    ino_t inode = 0;
    off_t tamanho = 0;
    timespec alteracao{};

    static Marca De(const struct stat& st) {
        return Marca{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const Marca& o) const {
        return existe == o.existe &&
               (!existe ||
                (dispositivo == o.dispositivo && inode == o.inode && tamanho == o.tamanho &&
                 alteracao.tv_sec == o.alteracao.tv_sec && alteracao.tv_nsec == o.alteracao.tv_nsec));
    }
};

Marca MarcaDoCaminho(const std::string& caminho) {
    struct stat st {};
    if (::stat(caminho.c_str(), &st) != 0) return Marca{};
    return Marca::De(st);
}

// The journal as this process knows it: every entry of the file (of any company database), the ones
// forgotten marked, and an index of the live ones by record.
class Diario {
public:
    ~Diario() { fecha(); }

    // Up to date with the file at `caminho`: read again when it is another file or (when `verifica`)
    // changed under us.
    void sincroniza(const std::string& caminho, bool verifica) {
        if (lido_ && caminho == caminho_ && (!verifica || MarcaDoCaminho(caminho) == marca_)) return;
        fecha();
        caminho_ = caminho;
        entradas_.clear();
        vivas_.clear();
        indice_.clear();
        resolvidos_ = false;
        std::ifstream in(caminho, std::ios::binary);
        std::string linha;
        while (std::getline(in, linha)) {
            TIdLojaPendente e;
            if (LeLinha(linha, e)) adiciona(std::move(e));
        }
        in.close();
        marca_ = MarcaDoCaminho(caminho);
        lido_ = true;
    }

    void acrescenta(TIdLojaPendente e, bool duravel) {
        const std::string linha = Linha(e);
        abre();
        Escreve(fd_, caminho_, linha);
        if (duravel) {
            if (::fsync(fd_) != 0) Falha("Cannot write file", errno);
        } else {
            naoSincronizado_ = true;
        }
        struct stat st {};
        if (::fstat(fd_, &st) == 0) marca_ = Marca::De(st);
        adiciona(std::move(e));
    }

    const TIdLojaPendente* ultima(const std::string& base, const std::string& tabela, int32_t chave) const {
        const auto it = indice_.find(Chave(base, tabela, chave));
        if (it == indice_.end() || it->second.empty()) return nullptr;
        return &entradas_[it->second.back()];
    }

    void esquece(const std::string& base, const std::string& tabela, int32_t chave) {
        const auto it = indice_.find(Chave(base, tabela, chave));
        if (it == indice_.end()) return;
        for (size_t i : it->second) vivas_[i] = false;
        indice_.erase(it);
        resolvidos_ = true;
    }

    std::vector<TIdLojaPendente> daBase(const std::string& base) const {
        std::vector<TIdLojaPendente> saida;
        for (size_t i = 0; i < entradas_.size(); ++i)
            if (vivas_[i] && entradas_[i].base == base) saida.push_back(entradas_[i]);
        return saida;
    }

    void descarta() {
        if (!lido_) return;
        if (!resolvidos_) {
            if (naoSincronizado_ && fd_ >= 0 && ::fsync(fd_) == 0) naoSincronizado_ = false;
            return;
        }
        std::string texto;
        for (size_t i = 0; i < entradas_.size(); ++i)
            if (vivas_[i]) texto += Linha(entradas_[i]);
        fecha();
        if (texto.empty()) {
            if (::unlink(caminho_.c_str()) != 0 && errno != ENOENT) Falha("Cannot write file", errno);
        } else {
            try {
                platform::ReplaceFileAtomically(caminho_, texto, 0600);
            } catch (const std::exception& erro) {
                throw EInOutError(erro.what());
            }
        }
        // The file now holds exactly the live entries: the index is rebuilt over them.
        std::vector<TIdLojaPendente> vivas;
        for (size_t i = 0; i < entradas_.size(); ++i)
            if (vivas_[i]) vivas.push_back(std::move(entradas_[i]));
        entradas_.clear();
        vivas_.clear();
        indice_.clear();
        for (auto& e : vivas) adiciona(std::move(e));
        resolvidos_ = false;
        marca_ = MarcaDoCaminho(caminho_);
    }

private:
    static std::string Chave(const std::string& base, const std::string& tabela, int32_t chave) {
        return base + '\t' + tabela + '\t' + std::to_string(chave);
    }

    [[noreturn]] void Falha(const char* oque, int erro) const {
        throw EInOutError(std::string(oque) + " \"" + caminho_ + "\". " + std::strerror(erro));
    }

    static void Escreve(int fd, const std::string& caminho, const std::string& texto) {
        size_t escrito = 0;
        while (escrito < texto.size()) {
            const ssize_t w = ::write(fd, texto.data() + escrito, texto.size() - escrito);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw EInOutError("Cannot write file \"" + caminho + "\". " + std::strerror(errno));
            escrito += static_cast<size_t>(w);
        }
    }

    void adiciona(TIdLojaPendente e) {
        indice_[Chave(e.base, e.tabela, e.chave)].push_back(entradas_.size());
        entradas_.push_back(std::move(e));
        vivas_.push_back(true);
    }

    // The descriptor entries are appended through; a last line left without its end (a write cut by a
    // crash) is ended first, so that the next entry starts a line of its own.
    void abre() {
        if (fd_ >= 0) return;
        const int fd = ::open(caminho_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) Falha("Cannot open file", errno);
        struct stat st {};
        char ultimo = '\n';
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &ultimo, 1, st.st_size - 1) == 1 &&
            ultimo != '\n') {
            try {
                Escreve(fd, caminho_, "\n");
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        fd_ = fd;
    }

    void fecha() {
        if (fd_ < 0) return;
        if (naoSincronizado_) ::fsync(fd_);
        naoSincronizado_ = false;
        ::close(fd_);
        fd_ = -1;
    }

    bool lido_ = false;
    std::string caminho_;
    Marca marca_;
    std::vector<TIdLojaPendente> entradas_;
    std::vector<bool> vivas_;
    std::unordered_map<std::string, std::vector<size_t>> indice_;  // live entries by record, oldest first
    bool resolvidos_ = false;       // entries forgotten that the file still holds
    bool naoSincronizado_ = false;  // entries appended and not yet flushed to disk
    int fd_ = -1;
};

// The one journal of the process (one thread); it follows the program folder of the run, and is checked
// against the file before each use but forgetting an entry, which changes only the memory (a file
// changed meanwhile is read again before the rewrite, which then leaves the forgotten entries to the
// next run).
Diario& DiarioAtual(bool verifica = true) {
    static Diario diario;
    diario.sincroniza(Caminho(), verifica);
    return diario;
}

// The store id the ERP row holds: 0 when none, -1 when the row does not exist.
int32_t IdNoErp(const TIdLojaPendente& e) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    q.SQL.Add("select ID_INTEGRACAOTERCEIROS from " + e.tabela);
    q.SQL.Add("where " + e.colunaChave + " = " + std::to_string(e.chave));
    q.Open();
    if (q.IsEmpty()) return -1;
    const int32_t id = q.FieldByName("ID_INTEGRACAOTERCEIROS").AsInteger();
    return id < 0 ? 0 : id;
}

}  // namespace

void TIdsLojaPendentes::registra(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                                 int32_t idLoja) {
    TIdLojaPendente e{BaseDoContexto(), tabela, colunaChave, chave, idLoja, Now()};
    if (!Identificador(tabela) || !Identificador(colunaChave) ||
        e.base.find_first_of("\t\n") != std::string::npos)
        throw Exception("TIdsLojaPendentes.registra: registro inválido " + tabela + "." + colunaChave);
    // An unknown outcome is rare and its loss would cost a duplicate: flushed at once.
    DiarioAtual().acrescenta(std::move(e), idLoja <= kCriacaoIncerta);
}

std::vector<TIdLojaPendente> TIdsLojaPendentes::todos() {
    return DiarioAtual().daBase(BaseDoContexto());
}

std::vector<TIdLojaPendente> TIdsLojaPendentes::daBase(const std::string& base) {
    // The latest entry of each record stands for it.
    std::vector<TIdLojaPendente> saida;
    for (auto& e : DiarioAtual().daBase(base)) {
        const auto mesma = std::find_if(saida.begin(), saida.end(), [&](const TIdLojaPendente& o) {
            return o.tabela == e.tabela && o.chave == e.chave;
        });
        if (mesma != saida.end()) saida.erase(mesma);
        saida.push_back(std::move(e));
    }
    return saida;
}

std::optional<TIdLojaPendente> TIdsLojaPendentes::pendente(const std::string& tabela, int32_t chave) {
    const TIdLojaPendente* e = DiarioAtual().ultima(BaseDoContexto(), tabela, chave);
    if (!e) return std::nullopt;
    return *e;
}

void TIdsLojaPendentes::remove(const std::string& tabela, int32_t chave) {
    DiarioAtual(false).esquece(BaseDoContexto(), tabela, chave);
}

void TIdsLojaPendentes::descartaResolvidos() noexcept {
    try {
        DiarioAtual().descarta();
    } catch (...) {
        // The entries stay in the file; the next run drops them once it sees their rows hold their ids.
    }
}

void TIdsLojaPendentes::gravaNoErp(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                                   int32_t idLoja) {
    if (!Identificador(tabela) || !Identificador(colunaChave))
        throw Exception("TIdsLojaPendentes.gravaNoErp: registro inválido " + tabela + "." + colunaChave);
    TDataModule1& dm = DataModule1();
    const bool propria = !dm.transacaoAtiva();
    if (propria) dm.iniciaTransacao();
    try {
        db::TFDRavikQuery q(dm.FDConnection);
        q.SQL.Add("update " + tabela + " set ID_INTEGRACAOTERCEIROS = " + std::to_string(idLoja));
        q.SQL.Add("where " + colunaChave + " = " + std::to_string(chave));
        q.SQL.Add("returning ULTIMAATUALIZACAO");
        q.Open();
        if (!q.IsEmpty() && !q.Fields(0).IsNull()) EscritasProprias().anota(tabela, q.Fields(0).AsInteger());
        if (propria) dm.confirmaTransacao();
    } catch (...) {
        if (propria && dm.transacaoAtiva()) {
            try {
                dm.cancelaTransacao();
            } catch (...) {
            }
        }
        throw;
    }
}

bool TIdsLojaPendentes::libera(const std::string& tabela, int32_t chave) {
    const auto e = pendente(tabela, chave);
    if (!e || e->idLoja > kCriacaoIncerta) return false;
    // The row's counter moves (an update that changes nothing else), so that its next pass reads it
    // again; a row that is gone needs nothing.
    {
        TDataModule1& dm = DataModule1();
        dm.iniciaTransacao();
        try {
            db::TFDRavikQuery q(dm.FDConnection);
            q.SQL.Add("update " + e->tabela + " set ID_INTEGRACAOTERCEIROS = ID_INTEGRACAOTERCEIROS");
            q.SQL.Add("where " + e->colunaChave + " = " + std::to_string(e->chave));
            q.ExecSQL();
            dm.confirmaTransacao();
        } catch (...) {
            if (dm.transacaoAtiva()) {
                try {
                    dm.cancelaTransacao();
                } catch (...) {
                }
            }
            throw;
        }
    }
    remove(tabela, chave);
    DiarioAtual().descarta();
    return true;
}

void TIdsLojaPendentes::aplicaPendentes() {
    const auto entradas = todos();
    for (const auto& e : entradas) {
        // The latest entry of each record decides: one that an earlier one settled is gone already.
        const auto ultima = pendente(e.tabela, e.chave);
        if (!ultima || ultima->idLoja != e.idLoja || ultima->quando != e.quando) continue;
        try {
            const int32_t atual = IdNoErp(e);
            if (e.idLoja <= kCriacaoIncerta) {
                // A create of unknown outcome, or set aside, stays until the row holds a store id (the
                // send's look-up, or the operator, wrote it) or the row is gone.
                if (atual != 0) remove(e.tabela, e.chave);
                continue;
            }
            if (atual == 0) gravaNoErp(e.tabela, e.colunaChave, e.chave, e.idLoja);
            remove(e.tabela, e.chave);
        } catch (const EInOutError&) {
            throw;
        } catch (const std::exception& erro) {
            WriteLine("O id " + std::to_string(e.idLoja) + " da loja para " + e.tabela + " " +
                      std::to_string(e.chave) + " continua guardado para a próxima execução: " + erro.what());
        }
    }
    descartaResolvidos();
}

}  // namespace orbelo
