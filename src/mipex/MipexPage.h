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
    // What a calibration asks the module for.
    struct CalibrationRequest {
        bool zero = true;   // "ZERO2"; otherwise the span command
        int reference = 0;  // methane reference in hundredths, for the span
    };

    explicit MipexPage(TMDIChild& window, QWidget* parent = nullptr);

    // The page of a window.
    [[nodiscard]] static MipexPage& of(const TMDIChild& window);

    // "Send Command MIPEX".
    void Button18Click();
    // Builds and sends command 9: the calibration's command while FlagCalb
    // is set, otherwise the console's.
    void CR95HF_SetCommandMIPEX();
    void AnswerSendCommandMipex();

    // The calibration tells what to send while it runs, and hears when its
    // methane command has gone out.
    void setCalibrationSource(std::function<CalibrationRequest()> source) { m_calibration = std::move(source); }
    void setCalibrationSentHandler(std::function<void()> fn) { m_calibrationSent = std::move(fn); }

    // The text of the last module command sent.
    QString MIPEXCommText;

    QLineEdit* commandEdit = nullptr;
    QLineEdit* answerEdit = nullptr;
    QPushButton* sendButton = nullptr;

private:
    TMDIChild& w;
    std::function<CalibrationRequest()> m_calibration;
    std::function<void()> m_calibrationSent;
};

} // namespace zt
