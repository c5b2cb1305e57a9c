// The configuration window driven through its real widgets on the offscreen platform, against copies
// of the fixture databases; message boxes, the file dialog and the schedule go through the window's
// interaction seam, which records them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/frmConfig.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/ProgramFolder.h"
#include "db/dm.h"
#include "db/untBaseDao.h"
#include "persistence/untBaseRavikDAO.h"
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

namespace fs = std::filesystem;
using test::SqlCheck;
using Tipo = TInteracaoConfig::Tipo;

// One application object for the whole test program, on the offscreen platform unless told otherwise.
class QtEnvironment : public ::testing::Environment {
public:
    // Setting QT_QPA_PLATFORM only when it is empty lets a run pick another platform, for example
    // to watch the window on a real display. QApplication keeps references to argc and argv for
    // its whole life, so both are static and outlive the application object.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char nome[] = "tests_config";
        static char* argv[] = {nome, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // Runs once after every test of the program has finished, so all windows are gone before the
    // application object is destroyed.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// One call to the window's registraAgendamento seam: the program folder it was given and the
// interval in minutes.
struct Registro {
    std::string pasta;
    int32_t minutos;
};

class JanelaConfigTest : public ::testing::Test {
protected:
    // Every test gets a fresh temporary root that holds the program folder and copies of the two
    // fixture databases, so no test sees another's writes.
    void SetUp() override {
        folder = root.path() / "IntegracaoOrbelo";
        fs::create_directories(folder);
        SetProgramFolder(folder.string());
        erp = test::CopyErpFixture(root).string();
        central = test::CopyCentralFixture(root).string();
        // The settings file starts with empty Base and BaseCel and a five-minute interval; the
        // data module, not this file, carries the central path the window shows on opening.
        test::WriteFile(folder / "IntegracaoOrbelo.ini",
                        "[Config]\nBase=\nBaseCel=\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n"
                        "[Integracao]\nDbPassword=segredo\nScramblerKeys=" +
                            std::string(test::fixture::kScramblerKeys) + "\n");
        // The schema upgrade is registered before the data module exists, and the module's BaseCel
        // and Tempo are set before any window is built, because the window reads them when it
        // opens (checked right after showing it).
        RegisterSchemaUpgrade();
        TDataModule1& dm = CreateDataModule1();
        dm.BaseCel = central;
        dm.Tempo = 5;

        // Message boxes become entries in mensagens rather than modal dialogs, so a click never
        // blocks waiting for an operator.
        interacao.mensagem = [this](QWidget*, Tipo tipo, const std::string& texto) {
            mensagens.emplace_back(tipo, texto);
        };
        // An empty arquivoEscolhido stands for a cancelled file dialog, which leaves the path box
        // unchanged.
        interacao.escolheArquivo = [this](QWidget*, const std::string&) { return arquivoEscolhido; };
        // Each registration is recorded, and the returned note, when not empty, is shown as a
        // warning after the success box.
        interacao.registraAgendamento = [this](const std::string& pasta, int32_t minutos) {
            registros.push_back({pasta, minutos});
            return notaDoAgendamento;
        };
    }
    // Pairs with CreateDataModule1 in SetUp, so the next test builds its module from scratch.
    void TearDown() override { DestroyDataModule1(); }

    // A window as configuration mode shows it.
    std::unique_ptr<TFormConfig> abre() {
        // The window receives the recording seam instead of real dialogs and scheduler calls.
        auto janela = std::make_unique<TFormConfig>(interacao);
        janela->show();
        // Activating and waiting for exposure make keyboard focus and key clicks reach the window
        // on the offscreen platform; the tab-order check depends on it.
        QApplication::setActiveWindow(janela.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
        return janela;
    }
    // A real mouse click, so a disabled button ignores it just as it would for an operator.
    static void clica(QPushButton* botao) { QTest::mouseClick(botao, Qt::LeftButton); }
    static void digita(QLineEdit* caixa, const std::string& texto) {
        // Clearing first makes the typed text replace the box's content instead of adding to it.
        caixa->clear();
        QTest::keyClicks(caixa, QString::fromStdString(texto));
    }
    std::string ini() const { return test::ReadFile(folder / "IntegracaoOrbelo.ini"); }
    std::string chaveCentral(const std::string& chave) {
        // Reads one value of the central database's key table by its key.
        return SqlCheck(central).scalar("select VALOR from INTEGRACAOORBELO where CHAVE = '" + chave + "'");
    }
    // Hands back the messages collected so far and empties the list, so each check sees only what
    // the last action produced.
    std::vector<std::pair<Tipo, std::string>> tira() { return std::exchange(mensagens, {}); }

    // Enabled state of: Validar, Salvar, the company list, the date, Carregar BDs.
    static std::vector<bool> estado(const TFormConfig& j) {
        // The order here is the order of every expected vector in the tests.
        return {j.brnValidar->isEnabled(), j.brnSalvar->isEnabled(), j.cbb_baseServidor->isEnabled(),
                j.dtpInicioSincronizacao->isEnabled(), j.btnCarregaCombo->isEnabled()};
    }

    // Fixed at 9 March 2026, which the tests expect as "today" in the start date. relogio is
    // declared before usandoRelogio, so the clock exists before it is installed and outlives the
    // scope that installs it.
    ManualClock relogio{EncodeDateTime(2026, 3, 9, 10, 30, 0)};
    ScopedClock usandoRelogio{relogio};
    test::TempDir root;
    fs::path folder;
    std::string erp;
    std::string central;
    TInteracaoConfig interacao;
    std::vector<std::pair<Tipo, std::string>> mensagens;
    std::vector<Registro> registros;
    std::string arquivoEscolhido;
    std::string notaDoAgendamento;
};

// Pins the window's size, every control's geometry and caption, the labels, the font, the initial
// date and the tab order.
TEST_F(JanelaConfigTest, LayoutCaptionsAndTabOrder) {
    auto j = abre();
    EXPECT_EQ(j->windowTitle(), QString::fromUtf8("Configurações"));
    EXPECT_EQ(j->size(), QSize(505, 264));
    struct Controle {
        QWidget* w;
        QRect geometria;
        const char* texto;
    } controles[] = {
        {j->edtBaseCel, {16, 25, 418, 21}, nullptr},
        {j->btnOpenBaseCel, {440, 24, 57, 25}, "Buscar"},
        {j->cbb_baseServidor, {16, 77, 393, 21}, nullptr},
        {j->btnCarregaCombo, {415, 75, 82, 25}, "Carregar BDs"},
        {j->dtpInicioSincronizacao, {16, 123, 145, 21}, nullptr},
        {j->edMinuto, {56, 181, 33, 21}, nullptr},
        {j->brnValidar, {184, 7, 100, 25}, "&Validar"},
        {j->brnSalvar, {291, 7, 100, 25}, "&Salvar"},
        {j->btnFechar, {397, 7, 100, 25}, "&Fechar"},
    };
    // The class name in the failure message tells which control is out of place. Only entries with
    // a caption are buttons, so only those are cast.
    for (const Controle& c : controles) {
        EXPECT_EQ(c.w->geometry(), c.geometria) << c.w->metaObject()->className();
        // An ampersand in a caption marks the keyboard mnemonic, so "&Validar" is shown as Validar
        // with V underlined.
        if (c.texto) {
            EXPECT_EQ(static_cast<QPushButton*>(c.w)->text(), QString::fromUtf8(c.texto));
        }
    }
    EXPECT_EQ(j->pnlRodape->geometry(), QRect(0, 223, 505, 41));
    for (auto [rotulo, texto, pos] : {std::tuple{j->Label1, "Caminho BaseCel", QPoint(16, 10)},
                                      std::tuple{j->Label3, "Caminho Base de dados  Integração Orbelo", QPoint(16, 61)},
                                      std::tuple{j->Label2, "Data Início da Sincronização", QPoint(16, 106)},
                                      std::tuple{j->Label4, "Tempo de execução (m)", QPoint(16, 162)}}) {
        EXPECT_EQ(rotulo->text(), QString::fromUtf8(texto));
        EXPECT_EQ(rotulo->pos(), pos);
        EXPECT_TRUE(rotulo->font().bold());
    }
    EXPECT_EQ(j->font().pointSize(), 8);
    // Where Tahoma is missing, the narrow cut of DejaVu Sans stands in (bootstrap installs it).
    const QString familia = QFontInfo(j->font()).family();
    EXPECT_TRUE(familia == "Tahoma" || familia == "DejaVu Sans Condensed") << familia.toStdString();
    // Before any load, the date box holds this fixed default, not the clock's today.
    EXPECT_EQ(j->dtpInicioSincronizacao->date(), QDate(2020, 12, 7));

    // The paths widen with the window and their buttons keep to its right edge.
    j->resize(705, 300);
    EXPECT_EQ(j->edtBaseCel->geometry(), QRect(16, 25, 618, 21));
    EXPECT_EQ(j->btnOpenBaseCel->geometry(), QRect(640, 24, 57, 25));
    EXPECT_EQ(j->cbb_baseServidor->width(), 593);
    EXPECT_EQ(j->btnCarregaCombo->pos(), QPoint(615, 75));
    EXPECT_EQ(j->pnlRodape->geometry(), QRect(0, 259, 705, 41));
    // Back to the designed size before following the tab chain.
    j->resize(505, 264);

    // Enable everything to follow the whole tab chain.
    for (QWidget* w : {static_cast<QWidget*>(j->cbb_baseServidor), static_cast<QWidget*>(j->dtpInicioSincronizacao),
                       static_cast<QWidget*>(j->brnSalvar)})
        w->setEnabled(true);
    // The chain starts at Buscar rather than at the path box beside it.
    std::vector<QWidget*> esperado = {j->btnOpenBaseCel, j->edtBaseCel, j->btnCarregaCombo, j->cbb_baseServidor,
                                      j->dtpInicioSincronizacao, j->edMinuto, j->brnValidar, j->brnSalvar,
                                      j->btnFechar};
    // Each control gets focus in turn and receives one Tab. The focus may land on a child, such as
    // the edit inside the date box or the editable combo, so an ancestor counts as a match.
    for (size_t i = 0; i + 1 < esperado.size(); ++i) {
        esperado[i]->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* foco = QApplication::focusWidget();
        EXPECT_TRUE(foco == esperado[i + 1] || esperado[i + 1]->isAncestorOf(foco)) << "Tab after control " << i;
    }
}

TEST_F(JanelaConfigTest, StateTableFromShowThroughLoadValidateAndSave) {
    auto j = abre();
    // Shown: the settings in the boxes; only the company list and the date are off.
    EXPECT_EQ(j->edtBaseCel->text().toStdString(), central);
    EXPECT_EQ(j->edMinuto->text(), "5");
    // Right after showing: Validar and Carregar BDs are on, while Salvar, the company list and the
    // date are off.
    EXPECT_EQ(estado(*j), (std::vector<bool>{true, false, false, false, true}));

    // A successful load shows no message and turns on the list and the date; Salvar stays off
    // until a validation succeeds.
    clica(j->btnCarregaCombo);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{}));
    EXPECT_EQ(estado(*j), (std::vector<bool>{true, false, true, true, true}));
    // The company databases of the central database's list.
    ASSERT_EQ(j->cbb_baseServidor->count(), 2);
    // Entries read "(name) - path", the form CaminhoEmpresa splits at the end of this file.
    EXPECT_EQ(j->cbb_baseServidor->itemText(0).toStdString(), "(EMP) - C:\\Dados\\EMP.GDB");
    // No start date stored yet: today.
    EXPECT_EQ(j->dtpInicioSincronizacao->date(), QDate(2026, 3, 9));

    // A company path typed by hand, with blanks around it.
    digita(j->cbb_baseServidor->lineEdit(), "  " + erp + "  ");
    digita(j->edMinuto, "15");
    j->dtpInicioSincronizacao->setDate(QDate(2026, 2, 1));
    // After a successful validation, Validar turns off and Salvar on, and the data module's Base
    // holds the trimmed path.
    clica(j->brnValidar);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados Validados com sucesso!"}}));
    EXPECT_EQ(estado(*j), (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(DataModule1().Base, erp);

    clica(j->brnSalvar);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados salvos com sucesso!"}}));
    const std::string texto = ini();
    // Saving quotes both paths in the settings file. The start date goes to the central database
    // as day/month/year, so QDate(2026, 2, 1) becomes "01/02/2026".
    EXPECT_NE(texto.find("BaseCel='" + central + "'"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Base='" + erp + "'\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Tempo=15"), std::string::npos) << texto;
    EXPECT_EQ(chaveCentral("DataInicioSincronizacao"), "01/02/2026");
    ASSERT_EQ(registros.size(), 1u);
    // The schedule is registered for the program folder with the minutes typed, not the five from
    // SetUp.
    EXPECT_EQ(registros[0].pasta, folder.string());
    EXPECT_EQ(registros[0].minutos, 15);

    // Saving again is allowed; a note of the registration follows the success box.
    notaDoAgendamento = "loginctl enable-linger ana";
    clica(j->brnSalvar);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados salvos com sucesso!"},
                                                                  {Tipo::Aviso, "loginctl enable-linger ana"}}));
    EXPECT_EQ(registros.size(), 2u);

    // The image goes into the build directory for a person to look at; nothing else compares it.
    const QString png = QString::fromStdString(std::string(ORBELO_BINARY_DIR) + "/janela-configuracoes.png");
    EXPECT_TRUE(j->grab().save(png));
}

TEST_F(JanelaConfigTest, FirstSynchronisationDoneRefusesChanges) {
    // The company's own keys as its finished first synchronisation leaves them.
    {
        TDataModule1& dm = DataModule1();
        dm.Base = erp;
        dm.conectaBD();
        dm.AtualizaBDRavik();
        dm.carregaConfigBaseCel();
        dm.BaseCentral().AtualizaChavesRavikForcaVenda(
            {{"PrimeiraSincronizacaoRealizada", "1"}, {"DataInicioSincronizacao", "15/01/2026"}});
        dm.fechaBaseCentral();
        dm.FDConnection.close();
    }
    auto j = abre();
    // The refusal is shown on load, and the date box takes the stored start date 15/01/2026.
    clica(j->btnCarregaCombo);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{
                          {Tipo::Erro, "A primeira sincronização já foi realizada. Não é possível modificar as configurações."}}));
    // All five controls go off, while Buscar, the minutes box and Fechar stay usable.
    EXPECT_EQ(estado(*j), (std::vector<bool>{false, false, false, false, false}));
    EXPECT_EQ(j->dtpInicioSincronizacao->date(), QDate(2026, 1, 15));
    EXPECT_TRUE(j->btnOpenBaseCel->isEnabled());
    EXPECT_TRUE(j->edMinuto->isEnabled());
    EXPECT_TRUE(j->btnFechar->isEnabled());
    EXPECT_TRUE(j->grab().save(QString::fromStdString(std::string(ORBELO_BINARY_DIR) +
                                                      "/janela-configuracoes-primeira-sincronizacao.png")));
}

// A central database shared with a company that has already synchronised (the plain keys are its own and
// say so): a new company's folder is configured with its own keys, and the other's stay as they were.
TEST_F(JanelaConfigTest, ANewCompanyIsConfiguredBesideOneThatAlreadySynchronised) {
    {
        TBaseDAO criaTabela;
        criaTabela.iniciarConexaoBaseCel(central);
    }
    // The plain keys now read as another company's finished first synchronisation, with an owner
    // key naming a different identity.
    SqlCheck(central).exec(
        {"update INTEGRACAOORBELO set VALOR = '1' where CHAVE = 'PrimeiraSincronizacaoRealizada'",
         "update INTEGRACAOORBELO set VALOR = '15/01/2026' where CHAVE = 'DataInicioSincronizacao'",
         "update INTEGRACAOORBELO set VALOR = '4711' where CHAVE = 'UltimaAtualizacaoProdutos'",
         "insert into INTEGRACAOORBELO (CHAVE, VALOR) values ('EmpresaDasChavesSemEscopo', 'ffffffffffffffff')"});
    auto j = abre();
    // A new folder names no company yet; then the company typed in.
    for (const std::string& empresa : {std::string(), erp}) {
        digita(j->cbb_baseServidor->lineEdit(), empresa);
        clica(j->btnCarregaCombo);
        EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{})) << empresa;
        EXPECT_EQ(estado(*j), (std::vector<bool>{true, false, true, true, true})) << empresa;
        EXPECT_EQ(j->dtpInicioSincronizacao->date(), QDate(2026, 3, 9)) << empresa;
    }
    digita(j->cbb_baseServidor->lineEdit(), erp);
    j->dtpInicioSincronizacao->setDate(QDate(2026, 2, 1));
    clica(j->brnValidar);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados Validados com sucesso!"}}));
    clica(j->brnSalvar);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados salvos com sucesso!"}}));

    // The company's identity comes from its own INTEGRACAOEMPRESA table and has 16 characters. Its
    // keys in the central database are the plain names followed by "#" and that identity.
    const std::string id = SqlCheck(erp).scalar("select IDENTIDADE from INTEGRACAOEMPRESA");
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(chaveCentral("DataInicioSincronizacao#" + id), "01/02/2026");
    // The new company starts unsynchronised, with its product update counter at zero.
    EXPECT_EQ(chaveCentral("PrimeiraSincronizacaoRealizada#" + id), "0");
    EXPECT_EQ(chaveCentral("UltimaAtualizacaoProdutos#" + id), "0");
    // The other company's state, untouched.
    EXPECT_EQ(chaveCentral("DataInicioSincronizacao"), "15/01/2026");
    EXPECT_EQ(chaveCentral("UltimaAtualizacaoProdutos"), "4711");
    EXPECT_EQ(chaveCentral("EmpresaDasChavesSemEscopo"), "ffffffffffffffff");
}

// With the embedded engine a database that one process holds cannot be opened by another: after each
// action the window holds neither database, and the program (started as the schedule starts it, here for
// its report, which opens both) reads them while the window stays open.
TEST_F(JanelaConfigTest, AfterEachActionAnotherProcessOpensBothDatabasesWhileTheWindowIsOpen) {
    // The built program is copied into the program folder, so it runs the way the schedule starts
    // it there.
    const fs::path programa = folder / "IntegracaoOrbelo";
    fs::copy_file(fs::path(ORBELO_BINARY_DIR) / "IntegracaoOrbelo" / "IntegracaoOrbelo", programa);
    // Runs the program's status report from the temporary root and checks that it names both
    // databases and reports no read failure; the label says which step a failure came after.
    const auto leBancos = [&](const char* depois) {
        const test::Outcome o = test::RunProgramIn(programa, {"--status"}, root.path());
        EXPECT_NE(o.out.find("Banco central: " + central + "\n  Primeira"), std::string::npos) << depois << "\n" << o.out;
        EXPECT_NE(o.out.find("Banco da empresa: " + erp + "\n  Erros"), std::string::npos) << depois << "\n" << o.out;
        EXPECT_EQ(o.out.find("não foi possível ler"), std::string::npos) << depois << "\n" << o.out;
    };
    auto j = abre();
    // The company is typed before the load, so the load works with both databases.
    digita(j->cbb_baseServidor->lineEdit(), erp);
    clica(j->btnCarregaCombo);
    ASSERT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{}));
    // The settings file names the databases from Validar on; before it, the report is given them here.
    test::WriteFile(folder / "IntegracaoOrbelo.ini", "[Config]\nBase=" + erp + "\nBaseCel=" + central +
                                                        "\nTempo=5\n\n[Integracao]\nDbPassword=segredo\nScramblerKeys=" +
                                                        test::fixture::kScramblerKeys + "\n");
    leBancos("Carregar BDs");
    // The company path is typed again after the load filled the list, so Validar reads it from the
    // box.
    digita(j->cbb_baseServidor->lineEdit(), erp);
    clica(j->brnValidar);
    ASSERT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados Validados com sucesso!"}}));
    leBancos("Validar");
    clica(j->brnSalvar);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados salvos com sucesso!"}}));
    // Saving leaves the window open, so the last report runs while the window is still up.
    EXPECT_TRUE(j->isVisible());
    leBancos("Salvar");
}

// The registration (systemctl may take minutes) runs beside the window: a progress box shows meanwhile,
// the window keeps handling events and painting, and the success box follows the end.
TEST_F(JanelaConfigTest, RegistrationRunsWithoutFreezingTheWindow) {
    // The registration thread blocks on this future until the timer below releases it. The atomic
    // flag tells the GUI thread, which reads it from the timer, that the registration has begun.
    std::promise<void> libera;
    std::shared_future<void> liberado = libera.get_future().share();
    std::atomic<bool> registrando{false};
    interacao.registraAgendamento = [&](const std::string& pasta, int32_t minutos) {
        registrando = true;
        registros.push_back({pasta, minutos});
        liberado.wait();
        registrando = false;
        return std::string();
    };
    auto j = abre();
    clica(j->btnCarregaCombo);
    digita(j->cbb_baseServidor->lineEdit(), erp);
    clica(j->brnValidar);
    ASSERT_EQ(tira().size(), 1u);

    // Counts the window's paint events while the registration waits.
    struct ContaPinturas : QObject {
        int pinturas = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++pinturas;
            return false;
        }
    } contador;
    bool progressoVisivel = false;
    bool janelaBloqueada = false;
    std::string textoDoProgresso;
    int pinturasDuranteORegistro = 0;
    int verificacoes = 0;
    QTimer relogioDeTeste;
    // clica on Salvar returns only after the save has finished, so these ticks fire only if the
    // window keeps running its event loop during the registration. If it froze, the registration
    // would wait forever.
    QObject::connect(&relogioDeTeste, &QTimer::timeout, [&] {
        if (!registrando) return;
        ++verificacoes;
        // The first tick during the registration installs the counter and requests a repaint, so
        // at least one paint is due if the window keeps painting.
        if (verificacoes == 1) {
            j->installEventFilter(&contador);
            j->update();
            return;
        }
        // Ticks two and three only let time pass; the fourth, about 90 ms after the first at a 30
        // ms interval, takes every measurement.
        if (verificacoes < 4) return;
        progressoVisivel = j->Progresso() && j->Progresso()->isVisible();
        if (j->Progresso()) {
            textoDoProgresso = j->Progresso()->labelText().toStdString();
            j->Progresso()->grab().save(
                QString::fromStdString(std::string(ORBELO_BINARY_DIR) + "/janela-configuracoes-registrando.png"));
        }
        // The progress box holds the operator's input: a click on the window does nothing meanwhile.
        janelaBloqueada = !j->isEnabled() || QApplication::activeModalWidget() == j->Progresso();
        // Paints counted since the filter went in on the first tick.
        pinturasDuranteORegistro = contador.pinturas;
        j->grab().save(QString::fromStdString(std::string(ORBELO_BINARY_DIR) + "/janela-configuracoes-salvando.png"));
        // Stopping before the release keeps a late tick from calling set_value a second time,
        // which a promise does not allow.
        relogioDeTeste.stop();
        libera.set_value();
    });
    relogioDeTeste.start(30);
    clica(j->brnSalvar);
    EXPECT_TRUE(progressoVisivel);
    EXPECT_TRUE(janelaBloqueada);
    EXPECT_EQ(textoDoProgresso, kRegistrandoAgendamento);
    EXPECT_GT(pinturasDuranteORegistro, 0);
    // The progress box is gone once the registration ends, and only the success box remains.
    EXPECT_EQ(j->Progresso(), nullptr);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Informacao, "Dados salvos com sucesso!"}}));
    EXPECT_EQ(registros.size(), 1u);
    // The filter is removed before contador goes out of scope.
    j->removeEventFilter(&contador);
}

TEST_F(JanelaConfigTest, LoadWithAnEmptyCentralPathDoesNothing) {
    auto j = abre();
    // Both an empty path and one of blanks only count as empty: no message, no entries, and the
    // same state as on opening.
    for (const char* vazio : {"", "   "}) {
        digita(j->edtBaseCel, vazio);
        clica(j->btnCarregaCombo);
        EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{}));
        EXPECT_EQ(j->cbb_baseServidor->count(), 0);
        EXPECT_EQ(estado(*j), (std::vector<bool>{true, false, false, false, true}));
    }
}

TEST_F(JanelaConfigTest, AnErrorInsideAHandlerIsShownAndTheWindowStaysAsItWas) {
    auto j = abre();
    // A central path whose file does not exist under the temporary root.
    digita(j->edtBaseCel, (root.path() / "nao-existe.fdb").string());
    clica(j->btnCarregaCombo);
    // The failure becomes an error box, and the controls keep the state they had before the click.
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Erro, "Erro ao conectar ao baseCel"}}));
    EXPECT_EQ(estado(*j), (std::vector<bool>{true, false, false, false, true}));
    EXPECT_TRUE(j->isVisible());
}

TEST_F(JanelaConfigTest, ValidationWithoutActiveCustomersStopsAfterWritingTheSettings) {
    // With every customer of the company inactive, validation has no customer to work with.
    SqlCheck(erp).exec({"update CLIENTES set INATIVO = 1"});
    auto j = abre();
    clica(j->btnCarregaCombo);
    // The "(EMP) - " prefix is removed before the path is used, as the settings file check below
    // shows.
    digita(j->cbb_baseServidor->lineEdit(), "(EMP) - " + erp);
    digita(j->edMinuto, "abc");
    clica(j->brnValidar);
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{
                          {Tipo::Erro, "Não há clientes vinculados para usar IntegradorOrbelo"}}));
    // The failed validation leaves Salvar off and Validar on.
    EXPECT_EQ(estado(*j), (std::vector<bool>{true, false, true, true, true}));
    const std::string texto = ini();
    EXPECT_NE(texto.find("BaseCel='" + central + "'"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Base='" + erp + "'"), std::string::npos) << texto;
    // The settings are written before the customer check, and unchecked: a non-numeric interval
    // such as "abc" is stored as typed.
    EXPECT_NE(texto.find("Tempo=abc"), std::string::npos) << texto;
}

TEST_F(JanelaConfigTest, SaveRefusesAnIntervalThatIsNotAWholeNumberOfMinutes) {
    auto j = abre();
    clica(j->btnCarregaCombo);
    digita(j->cbb_baseServidor->lineEdit(), erp);
    clica(j->brnValidar);
    ASSERT_EQ(tira().size(), 1u);
    ASSERT_TRUE(j->brnSalvar->isEnabled());
    // Zero, blank, empty, non-numeric, negative and fractional text are all refused. Focus goes to
    // Fechar before each click, so the check below proves the refusal moves it to the minutes box.
    for (const char* minutos : {"0", " ", "", "abc", "-5", "1,5"}) {
        digita(j->edMinuto, minutos);
        j->btnFechar->setFocus();
        clica(j->brnSalvar);
        EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{{Tipo::Erro, "Defina um tempo maior que zero."}}))
            << "\"" << minutos << "\"";
        EXPECT_EQ(QApplication::focusWidget(), j->edMinuto) << minutos;
    }
    // The interval is checked before anything else of the save, so no registration runs and the
    // start date is not written.
    EXPECT_TRUE(registros.empty());
    // Nothing of the save happened: no start date written.
    EXPECT_EQ(chaveCentral("DataInicioSincronizacao"), "");
}

TEST_F(JanelaConfigTest, AFailedRegistrationIsAnErrorNotASuccess) {
    // The registration fails by throwing the program's Exception type.
    interacao.registraAgendamento = [](const std::string&, int32_t) -> std::string {
        throw Exception("Não foi possível registrar o agendamento: nenhum agendador encontrado.");
    };
    auto j = abre();
    clica(j->btnCarregaCombo);
    digita(j->cbb_baseServidor->lineEdit(), erp);
    clica(j->brnValidar);
    tira();
    clica(j->brnSalvar);
    // The exception's text becomes the only message, shown as an error, and no success box
    // appears.
    EXPECT_EQ(tira(), (std::vector<std::pair<Tipo, std::string>>{
                          {Tipo::Erro, "Não foi possível registrar o agendamento: nenhum agendador encontrado."}}));
    // Salvar stays on, so the operator can save again.
    EXPECT_TRUE(j->brnSalvar->isEnabled());
}

TEST_F(JanelaConfigTest, SearchPutsTheChosenFileAndCloseClosesTheWindow) {
    auto j = abre();
    arquivoEscolhido = "";
    clica(j->btnOpenBaseCel);
    // An empty choice counts as a cancelled dialog and leaves the central path as it was.
    EXPECT_EQ(j->edtBaseCel->text().toStdString(), central);  // cancelled: unchanged
    arquivoEscolhido = "/srv/ravik/CENTRAL.FDB";
    clica(j->btnOpenBaseCel);
    EXPECT_EQ(j->edtBaseCel->text().toStdString(), "/srv/ravik/CENTRAL.FDB");
    // The file dialog's filter accepts both .gdb and .fdb.
    EXPECT_NE(std::string(TFormConfig::FiltroArquivos()).find("*.gdb"), std::string::npos);
    EXPECT_NE(std::string(TFormConfig::FiltroArquivos()).find("*.fdb"), std::string::npos);
    clica(j->btnFechar);
    EXPECT_FALSE(j->isVisible());
}

TEST(CaminhoEmpresaTest, TakesWhatFollowsTheSeparatorOrTheWholeText) {
    // Each case pairs the text in the company list's box with the path expected from it.
    struct Case {
        const char* lista;
        const char* caminho;
    } cases[] = {
        {"(EMP) - C:\\Dados\\EMP.GDB", "C:\\Dados\\EMP.GDB"},
        {"(FILIAL) - /srv/ravik/dados/São José/FILIAL.FDB", "/srv/ravik/dados/São José/FILIAL.FDB"},
        {"  /srv/dados/EMP.FDB  ", "/srv/dados/EMP.FDB"},
        {"dbserver:/var/lib/firebird/EMP.FDB", "dbserver:/var/lib/firebird/EMP.FDB"},
        {"(A) - (B) - x.fdb", "(B) - x.fdb"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TFormConfig::CaminhoEmpresa(c.lista), c.caminho) << c.lista;
}

}  // namespace
}  // namespace orbelo
