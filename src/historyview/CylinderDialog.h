#pragma once

#include "history/HistoryEvent.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zt {

namespace history {
class HistoryStore;
}

// "CO 100 ppm; H2S 25 ppm": a cylinder's components as typed, and back.
// Nothing, with `error` set in both languages, when a part does not read.
[[nodiscard]] std::optional<std::vector<history::CylinderComponent>>
parseCylinderComponents(const QString& text, QString* errorEnglish, QString* errorRussian);
[[nodiscard]] QString cylinderComponentsText(const std::vector<history::CylinderComponent>& components);

// The "Test gas" dialog: the station's register of test-gas cylinders.
// A cylinder that does not read is refused with the reason and the typed
// fields are kept.
class CylinderDialog : public QDialog {
    Q_OBJECT
public:
    CylinderDialog(history::HistoryStore& store, bool english, QWidget* parent = nullptr);

    [[nodiscard]] QTableWidget* list() const { return m_list; }
    [[nodiscard]] QLineEdit* partNumber() const { return m_partNumber; }
    [[nodiscard]] QLineEdit* lot() const { return m_lot; }
    [[nodiscard]] QLineEdit* components() const { return m_components; }
    [[nodiscard]] QLineEdit* balanceGas() const { return m_balance; }
    [[nodiscard]] QDoubleSpinBox* uncertainty() const { return m_uncertainty; }
    [[nodiscard]] QDateEdit* expiry() const { return m_expiry; }
    [[nodiscard]] QLabel* error() const { return m_error; }
    [[nodiscard]] QPushButton* addButton() const { return m_add; }
    [[nodiscard]] QPushButton* saveButton() const { return m_save; }
    [[nodiscard]] QPushButton* removeButton() const { return m_remove; }
    [[nodiscard]] const std::vector<history::Cylinder>& shown() const { return m_shown; }

    void reload();

private:
    void choose();
    // Saves the typed cylinder as new (`asNew`) or over the chosen one.
    void saveTyped(bool asNew);
    void removeChosen();
    void showError(const QString& english, const QString& russian);

    history::HistoryStore& m_store;
    bool m_english;
    std::vector<history::Cylinder> m_shown;
    QTableWidget* m_list = nullptr;
    QLineEdit* m_partNumber = nullptr;
    QLineEdit* m_lot = nullptr;
    QLineEdit* m_components = nullptr;
    QLineEdit* m_balance = nullptr;
    QDoubleSpinBox* m_uncertainty = nullptr;
    QDateEdit* m_expiry = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace zt
