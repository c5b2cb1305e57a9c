#include "config/frmConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>

#include "config/untBaseFacade.h"
#include "config/untTarefaAgendada.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "core/untConfigFile.h"
#include "db/dm.h"
#include "db/untIdentidadeEmpresa.h"
#include "persistence/untClientesDAO.h"
#include "persistence/untDados3DAO.h"
#include "persistence/untDadosDAO.h"
#include "persistence/untOpcaopagamentoDAO.h"
#include "persistence/untProdutosDAO.h"
#include "persistence/untStatuspedidoDAO.h"
#include "platform/ConsoleWindow.h"

namespace orbelo {

namespace {

constexpr int kLargura = 505;
constexpr int kAltura = 264;
constexpr int kAlturaRodape = 41;

QString Q(const std::string& texto) {
    return QString::fromStdString(texto);
}

std::string S(const QString& texto) {
    return texto.toStdString();
}

QDate ParaQDate(TDateTime valor) {
    const CalendarDate d = DecodeDate(valor);
    return QDate(d.year, d.month, d.day);
}

TDateTime DeQDate(const QDate& data) {
    return EncodeDate(data.year(), data.month(), data.day());
}

// The layout's font, Tahoma 8 points, where Tahoma is missing the closest free face: DejaVu Sans
// Condensed is the narrow cut of the same design family, as Tahoma is of its own.
QFont FonteJanela() {
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans"});
    QFont fonte("Tahoma");
    fonte.setPointSize(8);
    return fonte;
}

QLabel* Rotulo(QWidget* pai, const char* texto, int x, int y) {
    auto* rotulo = new QLabel(QString::fromUtf8(texto), pai);
    QFont negrito = rotulo->font();
    negrito.setBold(true);
    rotulo->setFont(negrito);
    rotulo->adjustSize();
    rotulo->move(x, y);
    return rotulo;
}

QPushButton* Botao(QWidget* pai, const char* texto, int x, int y, int w, int h) {
    auto* botao = new QPushButton(QString::fromUtf8(texto), pai);
    botao->setGeometry(x, y, w, h);
    botao->setAutoDefault(false);
    return botao;
}

void MensagemPadrao(QWidget* pai, TInteracaoConfig::Tipo tipo, const std::string& texto) {
    const QString titulo = QApplication::applicationDisplayName();
    switch (tipo) {
        case TInteracaoConfig::Tipo::Erro:
            QMessageBox::critical(pai, titulo, Q(texto), QMessageBox::Ok);
            break;
        case TInteracaoConfig::Tipo::Aviso:
            QMessageBox::warning(pai, titulo, Q(texto), QMessageBox::Ok);
            break;
        case TInteracaoConfig::Tipo::Informacao:
            QMessageBox::information(pai, titulo, Q(texto), QMessageBox::Ok);
            break;
    }
}

std::string EscolheArquivoPadrao(QWidget* pai, const std::string& pastaInicial) {
    return S(QFileDialog::getOpenFileName(pai, QString::fromUtf8("Abrir"), Q(pastaInicial),
                                          QString::fromUtf8(TFormConfig::FiltroArquivos())));
}

// A date box that Tab leaves, as a date picker does: the sections are reached with the arrow keys.
class TDataSeletor : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace

TInteracaoConfig TInteracaoConfig::Padrao() {
    TInteracaoConfig interacao;
    interacao.mensagem = MensagemPadrao;
    interacao.escolheArquivo = EscolheArquivoPadrao;
    // Runs on a worker thread while the window shows its progress (see registra).
    interacao.registraAgendamento = [](const std::string& pasta, int32_t minutos) {
        return RegistraAgendamento(pasta, minutos);
    };
    return interacao;
}

const char* TFormConfig::FiltroArquivos() {
    // Firebird 3 names its files .fdb, and file names on Linux are case-sensitive.
    return "Bancos de dados (*.gdb *.GDB *.fdb *.FDB);;*.gdb (*.gdb *.GDB);;*.fdb (*.fdb *.FDB);;"
           "Todos os arquivos (*)";
}

TFormConfig::TFormConfig(TInteracaoConfig interacao, QWidget* owner)
    : QDialog(owner), FInteracao(std::move(interacao)) {
    setWindowTitle(QString::fromUtf8("Configurações"));
    setFont(FonteJanela());
    resize(kLargura, kAltura);
    setMinimumSize(kLargura, kAltura);

    pnlConteudo = new QWidget(this);
    auto* rodape = new QFrame(this);
    rodape->setFrameShape(QFrame::StyledPanel);
    pnlRodape = rodape;

    Label1 = Rotulo(pnlConteudo, "Caminho BaseCel", 16, 10);
    edtBaseCel = new QLineEdit(pnlConteudo);
    edtBaseCel->setGeometry(16, 25, 418, 21);
    btnOpenBaseCel = Botao(pnlConteudo, "Buscar", 440, 24, 57, 25);

    Label3 = Rotulo(pnlConteudo, "Caminho Base de dados  Integração Orbelo", 16, 61);
    cbb_baseServidor = new QComboBox(pnlConteudo);
    cbb_baseServidor->setEditable(true);
    cbb_baseServidor->setInsertPolicy(QComboBox::NoInsert);
    cbb_baseServidor->setGeometry(16, 77, 393, 21);
    cbb_baseServidor->setEnabled(false);
    btnCarregaCombo = Botao(pnlConteudo, "Carregar BDs", 415, 75, 82, 25);

    Label2 = Rotulo(pnlConteudo, "Data Início da Sincronização", 16, 106);
    dtpInicioSincronizacao = new TDataSeletor(pnlConteudo);
    dtpInicioSincronizacao->setGeometry(16, 123, 145, 21);
    dtpInicioSincronizacao->setCalendarPopup(true);
    dtpInicioSincronizacao->setDisplayFormat("dd/MM/yyyy");
    dtpInicioSincronizacao->setMinimumDate(QDate(1899, 12, 30));
    dtpInicioSincronizacao->setDate(QDate(2020, 12, 7));

    Label4 = Rotulo(pnlConteudo, "Tempo de execução (m)", 16, 162);
    edMinuto = new QLineEdit(pnlConteudo);
    edMinuto->setGeometry(56, 181, 33, 21);

    brnValidar = Botao(pnlRodape, "&Validar", 184, 7, 100, 25);
    brnValidar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    brnSalvar = Botao(pnlRodape, "&Salvar", 291, 7, 100, 25);
    brnSalvar->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    brnSalvar->setEnabled(false);
    btnFechar = Botao(pnlRodape, "&Fechar", 397, 7, 100, 25);
    btnFechar->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    setTabOrder(btnOpenBaseCel, edtBaseCel);
    setTabOrder(edtBaseCel, btnCarregaCombo);
    setTabOrder(btnCarregaCombo, cbb_baseServidor);
    setTabOrder(cbb_baseServidor, dtpInicioSincronizacao);
    setTabOrder(dtpInicioSincronizacao, edMinuto);
    setTabOrder(edMinuto, brnValidar);
    setTabOrder(brnValidar, brnSalvar);
    setTabOrder(brnSalvar, btnFechar);

    connect(btnOpenBaseCel, &QPushButton::clicked, this, [this] { protegido(&TFormConfig::btnOpenBaseCelClick); });
    connect(btnCarregaCombo, &QPushButton::clicked, this, [this] { protegido(&TFormConfig::btnCarregaComboClick); });
    connect(brnValidar, &QPushButton::clicked, this, [this] { protegido(&TFormConfig::brnValidarClick); });
    connect(brnSalvar, &QPushButton::clicked, this, [this] { protegido(&TFormConfig::brnSalvarClick); });
    connect(btnFechar, &QPushButton::clicked, this, [this] { protegido(&TFormConfig::btnFecharClick); });

    // Creation: the facade; the table access objects run on the context's company connection.
    FBaseFacade = std::make_unique<TBaseFacade>();
    FClientesDao = std::make_unique<TClientesDAO>();
    FProdutoDao = std::make_unique<TProdutosDAO>();
    FStatuspedidoDao = std::make_unique<TStatuspedidoDAO>();
    FOpcaopagamentoDao = std::make_unique<TOpcaopagamentoDAO>();
    FDadosDao = std::make_unique<TDadosDAO>();
    FDados3DAO = std::make_unique<TDados3DAO>();
}

TFormConfig::~TFormConfig() = default;

void TFormConfig::Execute() {
    TFormConfig janela;
    janela.exec();
}

void TFormConfig::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The content panel fills what the footer leaves; the paths widen and their buttons keep to the right.
    const int w = width();
    const int h = height();
    pnlConteudo->setGeometry(0, 0, w, h - kAlturaRodape);
    pnlRodape->setGeometry(0, h - kAlturaRodape, w, kAlturaRodape);
    const int dx = w - kLargura;
    edtBaseCel->resize(418 + dx, 21);
    btnOpenBaseCel->move(440 + dx, 24);
    cbb_baseServidor->resize(393 + dx, 21);
    btnCarregaCombo->move(415 + dx, 75);
}

void TFormConfig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FMostrada) {
        FMostrada = true;
        FormShow();
    }
}

void TFormConfig::FormShow() {
    TDataModule1& dm = DataModule1();
    edtBaseCel->setText(Q(dm.BaseCel));
    cbb_baseServidor->setEditText(Q(dm.Base));
    edMinuto->setText(QString::number(dm.Tempo));
    cbb_baseServidor->setEnabled(false);
    dtpInicioSincronizacao->setEnabled(false);
}

void TFormConfig::protegido(void (TFormConfig::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& e) {
        // The databases first: the scheduled runs can open them while the operator reads the message.
        solta();
        erro(e.what());
    }
    solta();
}

void TFormConfig::solta() {
    // With the embedded engine a database that this process holds cannot be opened by another one (the
    // scheduled run): nothing stays attached between the operator's actions.
    if (FBaseFacade->ConexaoIniciada()) FBaseFacade->fecharConexao();
    if (!HasDataModule1()) return;
    TDataModule1& dm = DataModule1();
    dm.fechaBaseCentral();
    dm.FDConnection.close();
}

void TFormConfig::identificaEmpresa(const std::string& caminho) {
    TDataModule1& dm = DataModule1();
    dm.Base = caminho;
    IdentidadeLida() = {};
    if (Trim(caminho).empty()) return;
    // Read only: a company database that this version never upgraded has no identity yet, and its state is
    // what an earlier version kept for its path (Validar upgrades it and writes the identity).
    try {
        dm.conectaBD();
        const std::string identidade = LeIdentidadeEmpresa(dm.FDConnection);
        if (!identidade.empty()) IdentidadeLida() = {identidade, caminho};
    } catch (const std::exception&) {
        // Not reachable now: Validar says why.
    }
    dm.FDConnection.close();
}

bool TFormConfig::recusaSePrimeiraSincronizacaoFeita() {
    if (DataModule1().Config().PrimeiraSincronizacaoRealizada != 1) return false;
    erro("A primeira sincronização já foi realizada. Não é possível modificar as configurações.");
    cbb_baseServidor->setEnabled(false);
    dtpInicioSincronizacao->setEnabled(false);
    btnCarregaCombo->setEnabled(false);
    brnValidar->setEnabled(false);
    brnSalvar->setEnabled(false);
    return true;
}

void TFormConfig::erro(const std::string& texto) {
    FInteracao.mensagem(this, TInteracaoConfig::Tipo::Erro, texto);
}

void TFormConfig::informacao(const std::string& texto) {
    FInteracao.mensagem(this, TInteracaoConfig::Tipo::Informacao, texto);
}

std::string TFormConfig::CaminhoEmpresa(const std::string& textoLista) {
    const size_t posicao = textoLista.find(") - ");
    if (posicao == std::string::npos) return Trim(textoLista);
    return Trim(textoLista.substr(posicao + 3));
}

void TFormConfig::btnOpenBaseCelClick() {
    const std::string escolhido = FInteracao.escolheArquivo(this, S(edtBaseCel->text()));
    if (!escolhido.empty()) edtBaseCel->setText(Q(escolhido));
}

void TFormConfig::btnCarregaComboClick() {
    const std::string caminho = S(edtBaseCel->text());
    if (Trim(caminho).empty()) return;
    // Connected again on every load: the path may have changed since the last one.
    if (FBaseFacade->ConexaoIniciada()) FBaseFacade->fecharConexao();
    FBaseFacade->iniciarConexaoBaseCel(caminho);
    FBaseFacade->carregaLista(*cbb_baseServidor);
    FBaseFacade->fecharConexao();

    // The state of the company being configured (its own keys), not another company's.
    TDataModule1& dm = DataModule1();
    dm.BaseCel = caminho;
    const std::string empresa = CaminhoEmpresa(S(cbb_baseServidor->currentText()));
    identificaEmpresa(empresa);
    dm.Configuracoes.reset();
    if (!empresa.empty()) dm.carregaConfigBaseCel();
    const TConfiguracoes& config = dm.Config();
    dtpInicioSincronizacao->setDate(ParaQDate(config.DataInicioSincronizacao != 0 ? config.DataInicioSincronizacao
                                                                                  : DateOf(Now())));
    if (!recusaSePrimeiraSincronizacaoFeita()) {
        cbb_baseServidor->setEnabled(true);
        dtpInicioSincronizacao->setEnabled(true);
        btnCarregaCombo->setEnabled(true);
    }
}

void TFormConfig::gravaConfig() {
    TConfigFile::escreverINI("BaseCel", QuotedStr(S(edtBaseCel->text())));
    TConfigFile::escreverINI("Tempo", S(edMinuto->text()));
    TConfigFile::escreverINI("Base", QuotedStr(CaminhoEmpresa(S(cbb_baseServidor->currentText()))));
}

void TFormConfig::brnValidarClick() {
    gravaConfig();
    TDataModule1& dm = DataModule1();
    dm.Base = CaminhoEmpresa(S(cbb_baseServidor->currentText()));
    dm.conectaBD();
    dm.AtualizaBDRavik();
    dm.Configuracoes.reset();
    dm.carregaConfigBaseCel();
    // The company now named may be one whose first synchronisation already ran.
    if (recusaSePrimeiraSincronizacaoFeita()) return;
    dm.carregaConfigCelSig();

    if (!FClientesDao->getClientes()) {
        erro("Não há clientes vinculados para usar IntegradorOrbelo");
        return;
    }
    FProdutoDao->getProdutos();
    if (!FStatuspedidoDao->getStatusPedidos()) {
        erro("Não há status de pedidos vinculados para usar Integrador Orbelo");
        return;
    }
    FOpcaopagamentoDao->getOpcaoPagamento();
    if (FDadosDao->GetUserSmtp().empty() || FDadosDao->GetSenhaSmtp().empty()) {
        erro("Não há usuário SMTP configurado no Ravik TI para usar o Integrador Orbelo");
        return;
    }
    FDados3DAO->GetWhatsApp();

    brnValidar->setEnabled(false);
    brnSalvar->setEnabled(true);
    informacao("Dados Validados com sucesso!");
}

void TFormConfig::brnSalvarClick() {
    if (cbb_baseServidor->currentText().isEmpty()) {
        erro("A base de dados Integrador Orbelo nao foi selecionada.");
        return;
    }
    if (dtpInicioSincronizacao->date() == QDate(1899, 12, 30)) {
        erro("A data de início deve ser selecionada.");
        return;
    }
    // Only a whole number of minutes above zero makes a schedule: anything else would be registered
    // with a different interval than the one shown.
    const std::string minutosTexto = S(edMinuto->text());
    int32_t minutos = 0;
    if (minutosTexto == "0" || Trim(minutosTexto).empty() || !TryStrToInt(Trim(minutosTexto), minutos) ||
        minutos < 1) {
        erro("Defina um tempo maior que zero.");
        edMinuto->setFocus();
        return;
    }

    TDataModule1& dm = DataModule1();
    if (!FBaseFacade->ConexaoIniciada()) FBaseFacade->iniciarConexaoBaseCel(dm.BaseCel);
    FBaseFacade->AtualizaChaveRavikForcaVenda("DataInicioSincronizacao",
                                              ShortDate(DeQDate(dtpInicioSincronizacao->date())));
    FBaseFacade->fecharConexao();
    gravaConfig();

    // Both databases let go before the registration: the schedule's first run starts a minute later.
    solta();
    const std::string nota = registra(ProgramFolder(), minutos);
    informacao("Dados salvos com sucesso!");
    if (!nota.empty()) FInteracao.mensagem(this, TInteracaoConfig::Tipo::Aviso, nota);
}

std::string TFormConfig::registra(const std::string& pasta, int32_t minutos) {
    // systemctl or crontab may take a while (minutes, with a busy systemd): they run on a worker thread
    // while the window keeps painting under a progress box that holds the operator's input.
    auto tarefa = std::async(std::launch::async, FInteracao.registraAgendamento, pasta, minutos);
    QProgressDialog progresso(QString::fromUtf8(kRegistrandoAgendamento), QString(), 0, 0, this);
    progresso.setWindowTitle(windowTitle());
    progresso.setWindowModality(Qt::WindowModal);
    progresso.setMinimumDuration(0);
    progresso.setAutoClose(false);
    progresso.setAutoReset(false);
    FProgresso = &progresso;
    progresso.show();
    while (tarefa.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    FProgresso = nullptr;
    progresso.close();
    return tarefa.get();  // an error of the registration is raised here, on the window's thread
}

void TFormConfig::btnFecharClick() {
    close();
}

bool TemAmbienteGrafico() {
#ifdef _WIN32
    return true;
#else
    for (const char* variavel : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* valor = std::getenv(variavel);
        if (valor && *valor) return true;
    }
    return false;
#endif
}

namespace {

// A display that is named but cannot be reached makes the toolkit stop the process while the
// application object is created; the operator gets the same explanation as without a display.
void SemTelaAoCriarAplicacao(QtMsgType tipo, const QMessageLogContext&, const QString& mensagem) {
    if (tipo != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", mensagem.toLocal8Bit().constData());
        return;
    }
    try {
        GravaLog(kSemAmbienteGrafico);
        WriteLine(kSemAmbienteGrafico);
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void ExecutaModoConfiguracao() {
    if (!TemAmbienteGrafico()) {
        GravaLog(kSemAmbienteGrafico);
        WriteLine(kSemAmbienteGrafico);
        return;
    }
    platform::HideConsoleWindow();
    static int argc = 1;
    static char nome[] = "IntegracaoOrbelo";
    static char* argv[] = {nome, nullptr};
    const QtMessageHandler anterior = qInstallMessageHandler(SemTelaAoCriarAplicacao);
    QApplication aplicacao(argc, argv);
    qInstallMessageHandler(anterior);
    QApplication::setApplicationDisplayName("IntegracaoOrbelo");
    TFormConfig::Execute();
}

}  // namespace orbelo
