#pragma once
// The configuration window "Configurações": the operator picks the central database and the company
// database from its list, checks that the company's ERP data is ready, sets the start date and the
// interval, and saves the settings, the start date and the schedule.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QWidget;

namespace orbelo {

class TBaseFacade;
class TClientesDAO;
class TProdutosDAO;
class TStatuspedidoDAO;
class TOpcaopagamentoDAO;
class TDadosDAO;
class TDados3DAO;

// How the window talks to the operator and to the system. The defaults show modal message boxes, the
// file-open dialog and register the schedule on this machine; tests replace them and read what happened.
struct TInteracaoConfig {
    enum class Tipo { Erro, Informacao, Aviso };
    std::function<void(QWidget* pai, Tipo tipo, const std::string& texto)> mensagem;
    // The chosen file, or empty when the operator cancels.
    std::function<std::string(QWidget* pai, const std::string& pastaInicial)> escolheArquivo;
    // Registers the schedule of the program folder; returns a note for the operator (may be empty).
    std::function<std::string(const std::string& pasta, int32_t minutos)> registraAgendamento;

    static TInteracaoConfig Padrao();
};

class TFormConfig : public QDialog {
public:
    explicit TFormConfig(TInteracaoConfig interacao = TInteracaoConfig::Padrao(), QWidget* owner = nullptr);
    ~TFormConfig() override;

    // Creates the window with no owner, shows it modally and releases it when it closes.
    static void Execute();

    // The controls, named as the layout names them.
    QLabel* Label1;
    QLineEdit* edtBaseCel;
    QPushButton* btnOpenBaseCel;
    QLabel* Label3;
    QComboBox* cbb_baseServidor;
    QPushButton* btnCarregaCombo;
    QLabel* Label2;
    QDateEdit* dtpInicioSincronizacao;
    QLabel* Label4;
    QLineEdit* edMinuto;
    QPushButton* brnValidar;
    QPushButton* brnSalvar;
    QPushButton* btnFechar;
    QWidget* pnlConteudo;
    QWidget* pnlRodape;

    void btnOpenBaseCelClick();
    void btnCarregaComboClick();
    void brnValidarClick();
    void brnSalvarClick();
    void btnFecharClick();

    // The company database path from the list's text: what follows ") - " when the text holds it, else
    // the whole text, without surrounding blanks.
    static std::string CaminhoEmpresa(const std::string& textoLista);

    // The file-open dialog's filters.
    static const char* FiltroArquivos();

    // The progress box shown while the schedule is being registered (null at other times).
    QProgressDialog* Progresso() const { return FProgresso; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void validar();
    void salvar();
    void gravaConfig();
    // Runs a click handler; an error it raises is shown in an error box and the window stays as it is.
    void protegido(void (TFormConfig::*handler)());
    void erro(const std::string& texto);
    // Closes every connection of the window to the company and central databases.
    void solta();
    // Takes the identity of the company database at `caminho` (read only) into the context.
    void identificaEmpresa(const std::string& caminho);
    // The refusal when the company's first synchronisation already ran; true when refused.
    bool recusaSePrimeiraSincronizacaoFeita();
    // Registers the schedule on a worker thread, showing a progress box meanwhile.
    std::string registra(const std::string& pasta, int32_t minutos);
    void informacao(const std::string& texto);

    TInteracaoConfig FInteracao;
    std::unique_ptr<TBaseFacade> FBaseFacade;
    std::unique_ptr<TClientesDAO> FClientesDao;
    std::unique_ptr<TProdutosDAO> FProdutoDao;
    std::unique_ptr<TStatuspedidoDAO> FStatuspedidoDao;
    std::unique_ptr<TOpcaopagamentoDAO> FOpcaopagamentoDao;
    std::unique_ptr<TDadosDAO> FDadosDao;
    std::unique_ptr<TDados3DAO> FDados3DAO;
    bool FMostrada = false;
    QProgressDialog* FProgresso = nullptr;
};

inline constexpr const char* kRegistrandoAgendamento =
    "Registrando o agendamento da sincronização. Aguarde...";

// Whether this session can show a window at all (a graphical desktop, or a platform chosen by
// QT_QPA_PLATFORM). Without one, configuration mode explains instead of letting the toolkit abort.
bool TemAmbienteGrafico();
inline constexpr const char* kSemAmbienteGrafico =
    "A janela de configuração (-c) precisa de um ambiente gráfico, e esta sessão não tem nenhum (DISPLAY e "
    "WAYLAND_DISPLAY vazios ou inacessíveis). Execute-a na área de trabalho da máquina, ou por ssh -X; ou "
    "edite o IntegracaoOrbelo.ini e agende o programa à mão (veja o guia-do-operador.md, na pasta do programa).";

// Configuration mode: the application object, the window, and the explanation when there is no display.
void ExecutaModoConfiguracao();

}  // namespace orbelo
