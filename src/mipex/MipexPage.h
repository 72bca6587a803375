#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace zt {

class TMDIChild;

// The "MIPEX" page (manufacturing mode): a small console for the detector's
// methane module. A typed command goes to the module through the detector
// (command 9) and its reply is shown. The calibration sends the module its
// zero and span commands through the same request.
class MipexPage : public QWidget {
    Q_OBJECT
public:
    explicit MipexPage(TMDIChild& window, QWidget* parent = nullptr);

    // The page of a window.
    [[nodiscard]] static MipexPage& of(const TMDIChild& window);

    // "Send Command MIPEX": refused while a long operation runs.
    void Button18Click();
    // Builds and sends command 9 with the console's command.
    void CR95HF_SetCommandMIPEX();
    // Sends the module a calibration's own command: "ZERO2", or the span
    // command for a methane reference in hundredths. `onReply` gets the
    // module's reply without its line end. Never touches the console.
    bool sendCalibrationCommand(bool zero, int reference, std::function<void(const QString&)> onReply);
    void AnswerSendCommandMipex();

    // The text of the last module command sent.
    QString MIPEXCommText;

    QLineEdit* commandEdit = nullptr;
    QLineEdit* answerEdit = nullptr;
    QPushButton* sendButton = nullptr;

private:
    bool send(const QString& text, std::function<void(const QString&)> onCalibrationReply);

    TMDIChild& w;
    // Set while the command on its way is a calibration's: its reply goes to
    // the calibration, never to the console.
    std::function<void(const QString&)> m_calibrationReply;
};

} // namespace zt
