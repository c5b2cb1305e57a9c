#pragma once
// The one implementation of what every table access object shares, configured by its member row:
// saving an entity as one statement inside the context's transaction (plain or wrapped errors),
// deleting by key, loading all rows, loading by a foreign key, and loading into a given list. A member
// with a statement of its own overrides `escreve` (and `aposEscrever` when more follows).
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "db/FbDatabase.h"
#include "db/dm.h"
#include "persistence/EntityBase.h"
#include "persistence/MemberTable.h"
#include "persistence/untGenericDao.h"

namespace orbelo {

// The statement layout of every writer: "UPDATE OR INSERT INTO <table>(", the column lines, ")",
// "VALUES (", the first value alone, each further value behind a comma, ")", "matching(<columns>);".
void MontaUpdateOrInsert(db::SqlLines& sql, const std::string& tabela,
                         const std::vector<std::string>& colunas, const std::vector<std::string>& valores,
                         const std::string& matching);
// The same statement as a plain INSERT (the first line's "UPDATE OR " and the "matching" line left out);
// a text of another layout is left as it is.
void SoInsercao(db::SqlLines& sql);

// The records of a result read forward one at a time (db::TFDRavikQuery::Unidirectional): a pass over
// the changed rows holds one record at a time, whatever their number.
template <class E>
class TCursorRegistros {
public:
    // Completes a record from the current row (columns whose properties have other names).
    using Completa = void (*)(E&, const db::TFDRavikQuery&);

    // `consulta` is open, forward only.
    TCursorRegistros(std::unique_ptr<db::TFDRavikQuery> consulta, std::string prefixo, Completa completa)
        : FConsulta(std::move(consulta)), FPrefixo(std::move(prefixo)), FCompleta(completa) {}

    // How many records the result holds.
    size_t total() const { return static_cast<size_t>(FConsulta->RecordCount()); }

    // The next record; null after the last. A row that cannot be read is raised as prefixo + message
    // (a database error keeps its kind).
    std::unique_ptr<E> proximo() {
        try {
            if (FLidas > 0) FConsulta->Next();
            if (FConsulta->Eof()) return nullptr;
            ++FLidas;
            auto registro = std::make_unique<E>();
            TGenericDao::PreencheDe(*FConsulta, *registro, FColunas);
            if (FCompleta) FCompleta(*registro, *FConsulta);
            return registro;
        } catch (const std::exception& e) {
            RelancaComPrefixo(FPrefixo, e);
        }
    }

    // Every remaining record; null when there is none.
    std::unique_ptr<TObjectList<E>> restantes() {
        auto lista = std::make_unique<TObjectList<E>>();
        while (auto registro = proximo()) lista->push_back(std::move(registro));
        if (lista->empty()) return nullptr;
        return lista;
    }

private:
    std::unique_ptr<db::TFDRavikQuery> FConsulta;
    std::string FPrefixo;
    Completa FCompleta;
    TGenericDao::TColunasDoResultado FColunas;
    size_t FLidas = 0;
};

template <class E>
class TTableAccess : public TGenericDao {
public:
    using Entity = E;
    using List = TObjectList<E>;

    TTableAccess() : FRow(memberRow(E::Info().className())) {}

    const MemberRow& row() const { return FRow; }

    // Appends every row of the member's table, read with the entity's column list, to objs.
    virtual void carregaObjs(List& objs) {
        carregaQuery(FRow.table, "", "", E::Info().fields());
        if (auto lista = leLista()) {
            for (auto& obj : *lista) objs.push_back(std::move(obj));
        }
    }

    // Every row of the member's table; null when there is none.
    virtual std::unique_ptr<List> carregaListaObj() {
        try {
            carregaQuery(FRow.table, "", "", E::Info().fields());
            return leLista();
        } catch (const std::exception& e) {
            throw Exception(FRow.loadPrefix + e.what());
        }
    }

    // Writes the entity inside the context's transaction. A key below 1 is replaced by a new one from
    // the table's generator first, and stays in the entity.
    virtual bool salvar(E& obj) {
        return comErros(FRow.salvarPrefix, [&] {
            checaTransacao();
            SemParametros semParametros(qr());
            novoTexto();
            const bool chaveNova = atribuiChave(obj);
            escreve(obj);
            // A key just drawn names no row yet: a plain insert, so that a row holding it after all
            // (written by hand since) makes the save fail instead of being overwritten.
            if (chaveNova) SoInsercao(qr().SQL);
            qr().ExecSQL();
            return aposEscrever(obj);
        });
    }

    virtual bool deletar(int32_t idObj) {
        return comErros(FRow.deletarPrefix, [&] { return deletarPorId(FRow.table, FRow.keyColumn, idObj); });
    }

protected:
    // Adds the member's statement to the query text. Members without one add nothing, so that saving
    // them fails with the database's error on the empty statement.
    virtual void escreve(E& obj) {}
    // Runs after the statement; its result is salvar's.
    virtual bool aposEscrever(E& obj) { return true; }

    // The rows whose foreign key matches: the member's condition text for the operation, then id.
    std::unique_ptr<List> carregaListaPor(const std::string& operation, int32_t id) {
        carregaQuery(FRow.table, FRow.loadCondition(operation) + std::to_string(id), "", E::Info().fields());
        return leLista();
    }

    // The rows of `tabela` whose counter is above `marca` (at or above it while it is 0), read with
    // `campos`, in counter order, as a cursor. With `marca` at 0 an empty result raises `semLinhas`.
    // Failures are raised as prefixo + message.
    std::unique_ptr<TCursorRegistros<E>> abreAlteradosDaTabela(const std::string& tabela, const std::string& campos,
                                                              int32_t marca, const std::string& semLinhas,
                                                              const std::string& prefixo) {
        try {
            carregaQuery(tabela,
                         marca != 0 ? "ULTIMAATUALIZACAO > :pUltimaAtualizacao"
                                    : "ULTIMAATUALIZACAO >= :pUltimaAtualizacao",
                         "ULTIMAATUALIZACAO", campos);
            qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
            auto cursor = abreCursor(prefixo);
            if (cursor->total() == 0 && marca == 0) throw Exception(semLinhas);
            return cursor;
        } catch (const std::exception& e) {
            throw Exception(prefixo + e.what());
        }
    }

    // Opens the statement built on qr() as a cursor of records (qr() is free for other statements
    // meanwhile); failures to read a row are raised as prefixo + message.
    std::unique_ptr<TCursorRegistros<E>> abreCursor(const std::string& prefixo,
                                                   typename TCursorRegistros<E>::Completa completa = nullptr) {
        auto consulta = tomaQr();
        consulta->Unidirectional = true;
        consulta->Open();
        return std::make_unique<TCursorRegistros<E>>(std::move(consulta), prefixo, completa);
    }

    // Opens the query and reads every row into a new list; null when there is no row.
    std::unique_ptr<List> leLista() {
        qr().Open();
        qr().First();
        if (qr().Eof()) return nullptr;
        auto lista = std::make_unique<List>();
        while (!qr().Eof()) {
            auto obj = std::make_unique<E>();
            preencheObjeto(*obj);
            lista->push_back(std::move(obj));
            qr().Next();
        }
        return lista;
    }

    // Plain members raise an error again unchanged; wrapped members raise prefix + its message.
    template <class Fn>
    auto comErros(const std::string& prefix, Fn&& fn) -> decltype(fn()) {
        try {
            return fn();
        } catch (const db::EDatabaseError& e) {
            // A database error keeps its kind and code under the prefix: the flows tell a locked row
            // (try again later) from a row the database refuses.
            if (FRow.errors == ErrorMode::Plain) throw;
            throw db::EDatabaseError(prefix + e.what(), e.errorCode(), e.sqlState());
        } catch (const std::exception& e) {
            if (FRow.errors == ErrorMode::Plain) throw;
            throw Exception(prefix + e.what());
        }
    }

    // Whether a new key was drawn.
    bool atribuiChave(E& obj) {
        if (FRow.newKeyTable.empty()) return false;
        const PropertyInfo& key = E::Info().key();
        if (std::get<int32_t>(key.get(obj)) >= 1) return false;
        key.set(obj, DataModule1().ProximoID(FRow.newKeyTable, key.name));
        return true;
    }

private:
    const MemberRow& FRow;
};

}  // namespace orbelo
