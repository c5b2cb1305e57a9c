/*
 * Refills the company database list from the central database while keeping the text the operator
 * typed or chose in it.
 */
#include "config/untBaseFacade.h"

#include <QComboBox>
#include <vector>

namespace orbelo {

void TBaseFacade::carregaLista(QComboBox& combobox) {
    std::vector<std::string> lista;
    FBaseDAO->carregaLista(lista);
    const QString texto = combobox.currentText();
    combobox.clear();
    for (const std::string& item : lista) combobox.addItem(QString::fromStdString(item));
    combobox.setEditText(texto);
}

}  // namespace orbelo
