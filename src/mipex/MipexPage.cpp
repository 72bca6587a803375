#include "mipex/MipexPage.h"

#include "device/TMDIChild.h"
#include "mipex/MipexCommand.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

MipexPage::MipexPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("MIPEX (ONLINE)"));
    auto* grid = new QGridLayout(group);
    commandEdit = new QLineEdit;
    commandEdit->setObjectName(QStringLiteral("Command"));
    answerEdit = new QLineEdit;
    answerEdit->setObjectName(QStringLiteral("Answer"));
    sendButton = new QPushButton(QStringLiteral("Send Command MIPEX"));
    grid->addWidget(new QLabel(QStringLiteral("Command")), 0, 0);
    grid->addWidget(commandEdit, 0, 1);
    grid->addWidget(sendButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Answer")), 1, 0);
    grid->addWidget(answerEdit, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Command @ is disabled, use DATAE2")), 2, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 400);
    outer->addWidget(group);
    outer->addStretch();

    connect(sendButton, &QPushButton::clicked, this, &MipexPage::Button18Click);
    w.setBuilder(cmd::kSetCommandMIPEX, [this] { CR95HF_SetCommandMIPEX(); });
    w.setDecoder(commands::Decoder::AnswerSendCommandMipex, [this] { AnswerSendCommandMipex(); });
}

MipexPage& MipexPage::of(const TMDIChild& window)
{
    return *static_cast<MipexPage*>(window.page(TMDIChild::PageMipex));
}

void MipexPage::Button18Click()
{
    // What stopping a log read amounts to here: its answers no longer get
    // the log read's waits.
    w.FlagStartGetLog = 0;
    if (commandEdit->text().trimmed() == mipex::kForbiddenCommand) {
        w.ProgramLog(LogColour::Red, QStringLiteral("\u0421ommand @ is disabled!"),
                     QStringLiteral("Команду @ не использовать."));
        return;
    }
    CR95HF_SetCommandMIPEX();
}

void MipexPage::CR95HF_SetCommandMIPEX()
{
    w.FlagSendGet = 1;
    QString text;
    if (w.FlagCalb != 0) {
        const CalibrationRequest request = m_calibration ? m_calibration() : CalibrationRequest{};
        if (request.zero) {
            text = mipex::kZeroCommand;
            w.ProgramLog(LogColour::Black, QStringLiteral("Zero graduation \u0421xHx."),
                         QStringLiteral("Градуировка нуля \u0421xHx.."));
        } else {
            text = mipex::spanCommand(request.reference);
            w.ProgramLog(LogColour::Black, QStringLiteral("Graduation bu value \u0421xHx."),
                         QStringLiteral("Градуировка по концентрации \u0421xHx."));
        }
    } else {
        text = commandEdit->text().trimmed();
        w.ProgramLog(LogColour::Black, QStringLiteral("Send Command MIPEX (online).."),
                     QStringLiteral("Отправка команды датчику MIPEX.."));
    }
    MIPEXCommText = text;
    w.StopGetData();
    w.sendRequest(cmd::kSetCommandMIPEX, mipex::encodeCommand(text));
    if (m_calibrationSent)
        m_calibrationSent();
}

void MipexPage::AnswerSendCommandMipex()
{
    const QString reference = w.manufacturing() ? commandEdit->text().trimmed() : MIPEXCommText;
    QString reply = mipex::replyText(mipex::replyBytes(w.exchange().answerPayload()), reference);
    if (w.FlagCalb != 0) {
        // The module ends its line; the log has its own.
        reply.chop(1);
        w.ProgramLog(LogColour::Black, QStringLiteral("CxHx: ") + reply, QStringLiteral("CxHx: ") + reply);
    } else if (w.manufacturing()) {
        answerEdit->setText(reply);
    }
}

} // namespace zt
