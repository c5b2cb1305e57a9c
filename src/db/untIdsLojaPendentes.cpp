#include "db/untIdsLojaPendentes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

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

std::string Linha(const TIdLojaPendente& e) {
    return e.base + "\t" + e.tabela + "\t" + e.colunaChave + "\t" + std::to_string(e.chave) + "\t" +
           std::to_string(e.idLoja) + "\t" + ShortDateLongTime(e.quando) + "\n";
}

// Every well-formed entry of the file (of any company database); a line that does not read (a write cut
// by a crash) is skipped.
std::vector<TIdLojaPendente> LeArquivo() {
    std::vector<TIdLojaPendente> entradas;
    std::ifstream in(Caminho(), std::ios::binary);
    std::string linha;
    while (std::getline(in, linha)) {
        const std::vector<std::string> campos = CamposDaLinha(linha);
        if (campos.size() != 6) continue;
        TIdLojaPendente e;
        e.base = campos[0];
        e.tabela = campos[1];
        e.colunaChave = campos[2];
        if (!Identificador(e.tabela) || !Identificador(e.colunaChave)) continue;
        if (!TryStrToInt(campos[3], e.chave) || !TryStrToInt(campos[4], e.idLoja) || e.idLoja < 0) continue;
        try {
            e.quando = StrToDateTime(campos[5]);
        } catch (const std::exception&) {
            e.quando = 0;
        }
        entradas.push_back(std::move(e));
    }
    return entradas;
}

void GravaArquivo(const std::vector<TIdLojaPendente>& entradas) {
    if (entradas.empty()) {
        if (::unlink(Caminho().c_str()) != 0 && errno != ENOENT)
            throw EInOutError("Cannot write file \"" + Caminho() + "\". " + std::strerror(errno));
        return;
    }
    std::string texto;
    for (const auto& e : entradas) texto += Linha(e);
    try {
        platform::ReplaceFileAtomically(Caminho(), texto, 0600);
    } catch (const std::exception& erro) {
        throw EInOutError(erro.what());
    }
}

std::string BaseDoContexto() {
    return DataModule1().Base;
}

bool DaBase(const TIdLojaPendente& e, const std::string& base) {
    return e.base == base;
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
    if (!Identificador(tabela) || !Identificador(colunaChave) || e.base.find_first_of("\t\n") != std::string::npos)
        throw Exception("TIdsLojaPendentes.registra: registro inválido " + tabela + "." + colunaChave);
    const std::string linha = Linha(e);
    const std::string caminho = Caminho();
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw EInOutError("Cannot open file \"" + caminho + "\". " + std::strerror(errno));
    size_t escrito = 0;
    while (escrito < linha.size()) {
        const ssize_t w = ::write(fd, linha.data() + escrito, linha.size() - escrito);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            const int err = errno;
            ::close(fd);
            throw EInOutError("Cannot write file \"" + caminho + "\". " + std::strerror(err));
        }
        escrito += static_cast<size_t>(w);
    }
    const bool duravel = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!duravel) throw EInOutError("Cannot write file \"" + caminho + "\". " + std::strerror(err));
}

std::vector<TIdLojaPendente> TIdsLojaPendentes::todos() {
    const std::string base = BaseDoContexto();
    std::vector<TIdLojaPendente> daBase;
    for (auto& e : LeArquivo())
        if (DaBase(e, base)) daBase.push_back(std::move(e));
    return daBase;
}

std::optional<TIdLojaPendente> TIdsLojaPendentes::pendente(const std::string& tabela, int32_t chave) {
    std::optional<TIdLojaPendente> ultimo;
    for (auto& e : todos())
        if (e.tabela == tabela && e.chave == chave) ultimo = std::move(e);
    return ultimo;
}

void TIdsLojaPendentes::remove(const std::string& tabela, int32_t chave) {
    const std::string base = BaseDoContexto();
    auto entradas = LeArquivo();
    const size_t antes = entradas.size();
    std::erase_if(entradas, [&](const TIdLojaPendente& e) {
        return DaBase(e, base) && e.tabela == tabela && e.chave == chave;
    });
    if (entradas.size() != antes) GravaArquivo(entradas);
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

void TIdsLojaPendentes::aplicaPendentes() {
    const auto entradas = todos();
    for (const auto& e : entradas) {
        try {
            const int32_t atual = IdNoErp(e);
            if (e.idLoja == 0) {
                // A create of unknown outcome stays until the row holds a store id (see the send).
                if (atual > 0) remove(e.tabela, e.chave);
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
}

}  // namespace orbelo
