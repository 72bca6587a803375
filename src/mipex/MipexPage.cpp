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

#include <utility>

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
    // A running calibration, log read or firmware transfer owns the
    // detector: a console command would cut into it.
    if (w.refuseWhileOperation())
        return;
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
    w.ProgramLog(LogColour::Black, QStringLiteral("Send Command MIPEX (online).."),
                 QStringLiteral("Отправка команды датчику MIPEX.."));
    send(commandEdit->text().trimmed(), {});
}

bool MipexPage::sendCalibrationCommand(bool zero, int reference, std::function<void(const QString&)> onReply)
{
    if (zero) {
        w.ProgramLog(LogColour::Black, QStringLiteral("Zero graduation \u0421xHx."),
                     QStringLiteral("Градуировка нуля \u0421xHx.."));
        return send(mipex::kZeroCommand, onReply ? std::move(onReply) : [](const QString&) {});
    }
    w.ProgramLog(LogColour::Black, QStringLiteral("Graduation bu value \u0421xHx."),
                 QStringLiteral("Градуировка по концентрации \u0421xHx."));
    return send(mipex::spanCommand(reference), onReply ? std::move(onReply) : [](const QString&) {});
}

bool MipexPage::send(const QString& text, std::function<void(const QString&)> onCalibrationReply)
{
    w.FlagSendGet = 1;
    w.StopGetData();
    const QString previous = MIPEXCommText;
    MIPEXCommText = text;
    m_calibrationReply = std::move(onCalibrationReply);
    if (w.sendRequest(cmd::kSetCommandMIPEX, mipex::encodeCommand(text)))
        return true;
    // Nothing went out: the answer still to come is the previous command's.
    MIPEXCommText = previous;
    m_calibrationReply = nullptr;
    return false;
}

void MipexPage::AnswerSendCommandMipex()
{
    // The reply is read as the command that went out (a hex dump only for
    // "DATAE2"), whatever the "Command" box holds now.
    QString reply = mipex::replyText(mipex::replyBytes(w.exchange().answerPayload()), MIPEXCommText);
    if (auto calibration = std::exchange(m_calibrationReply, nullptr)) {
        // The module ends its line; the log has its own.
        reply.chop(1);
        w.ProgramLog(LogColour::Black, QStringLiteral("CxHx: ") + reply, QStringLiteral("CxHx: ") + reply);
        calibration(reply);
    } else if (w.manufacturing()) {
        answerEdit->setText(reply);
    }
}

} // namespace zt
