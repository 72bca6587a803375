#pragma once

#include "nfc/HidController.h"

#include <QWidget>

namespace zt {

struct AppContext;
class MainWindowLink;

// One device window: works with one detector through one reader.
class TMDIChild : public QWidget {
    Q_OBJECT
public:
    TMDIChild(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent = nullptr);
    ~TMDIChild() override;

    // The reader's device-instance identifier.
    [[nodiscard]] HidHandle tagValue() const { return m_tagValue; }
    void setTagValue(HidHandle v) { m_tagValue = v; }
    [[nodiscard]] HidHandle reader() const { return HID; }

    void FormShow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_ctx;
    MainWindowLink& m_main;
    HidHandle m_tagValue = 0;
    HidHandle HID = 0;
    bool m_shown = false;
};

} // namespace zt
