/*
 * Builds the main tab of a device window and turns its buttons into detector commands sent through
 * the owning TMDIChild, w. Each action logs an English and Russian line, then a CR95HF_ request
 * builder stops the window's data reading and sends a numbered command with its encoded payload.
 * Answers come back through the decoders the constructor registers with w. AnswerGetInfDevice
 * copies the device record into w's shared fields and the widgets, and re-marks the signalling
 * switches with FlagBVA set so the commands they resend log nothing. Much of the state lives in
 * w's flags (FlagGetSettings, FlagBVA, FlagCurrentValue), which this page both reads and sets.
 */
#include "device/MainPage.h"

#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandCatalogue.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "protocol/DeviceInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace zt {
namespace {

using namespace zt::cmd;

// Both literals are read as UTF-8, which the Cyrillic texts need to show correctly.
QString tr2(bool english, const char* en, const char* ru)
{
    return english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
}

} // namespace

MainPage::MainPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    // build() must run before connectActions(), whose connections use the widget pointers it
    // creates. The decoders registered below are how replies reach this page, and the builder lets
    // the window itself send the device-info request again.
    build();
    connectActions();
    w.setDecoder(commands::Decoder::AnswerGetInfDevice, [this] { AnswerGetInfDevice(); });
    w.setDecoder(commands::Decoder::AnswerSetLogTimeOut, [this] { AnswerSetLogTimeOut(); });
    w.setBuilder(kGetInfDevice, [this] { CR95HF_GetInfDevice(); });
    // The switches must not change under a running exchange.
    connect(&w, &TMDIChild::busyChanged, this, [this](bool busy) { setSwitchesEnabled(!busy); });
    // A detector that stops answering must not leave the switch panel locked:
    // only a completed exchange would unlock it otherwise.
    w.addGiveUpHandler([this] { setSwitchPanelEnabled(true); });
}

void MainPage::build()
{
    // The grid has three columns. Device info, date/time and the serial and log-timeout fields
    // stack in column 0, the action buttons sit in column 1, and the switches and NFC controls
    // span rows 0–2 in column 2. Column 3 and row 3 take all the stretch, so the controls stay
    // packed at the top left.
    auto* grid = new QGridLayout(this);

    m_deviceInfoGroup = new QGroupBox(QStringLiteral("Device info"));
    auto* info = new QGridLayout(m_deviceInfoGroup);
    m_versionLabel = new QLabel(QStringLiteral("Version SW"));
    m_sensorBoardLabel = new QLabel(QStringLiteral("ID sensor board"));
    m_cpuIdLabel = new QLabel(QStringLiteral("ID CPU"));
    versionValue = new QLabel;
    sensorBoardValue = new QLabel;
    cpuIdValue = new QLabel;
    // The value labels can be selected, so the version and IDs can be copied out.
    for (QLabel* v : {versionValue, sensorBoardValue, cpuIdValue})
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(m_versionLabel, 0, 0);
    info->addWidget(versionValue, 0, 1);
    info->addWidget(m_sensorBoardLabel, 1, 0);
    info->addWidget(sensorBoardValue, 1, 1);
    info->addWidget(m_cpuIdLabel, 2, 0);
    info->addWidget(cpuIdValue, 2, 1);
    grid->addWidget(m_deviceInfoGroup, 0, 0);

    auto* buttons = new QVBoxLayout;
    refreshButton = new QPushButton(QStringLiteral("Refresh Device Information"));
    blinkButton = new QPushButton(QStringLiteral("Blink"));
    beepButton = new QPushButton(QStringLiteral("Beep"));
    rebootButton = new QPushButton(QStringLiteral("Reboot"));
    batteryReplacedButton = new QPushButton(QStringLiteral("Battery Replaced"));
    for (QPushButton* b : {refreshButton, blinkButton, beepButton, rebootButton, batteryReplacedButton})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 1);

    m_dateTimeGroup = new QGroupBox(QStringLiteral("Date / Time"));
    auto* dt = new QGridLayout(m_dateTimeGroup);
    m_dateTimeOfLabel = new QLabel(QStringLiteral("Date/Time of"));
    m_deviceLabel = new QLabel(QStringLiteral("device"));
    timeBox = new QTimeEdit;
    timeBox->setDisplayFormat(QStringLiteral("HH:mm:ss "));
    dateBox = new QDateEdit;
    dateBox->setCalendarPopup(true);
    // While this box stays hidden and unchecked, CR95HF_SetTime encodes 0 as its flag.
    daylightSavingBox = new QCheckBox(QStringLiteral("Automatic Daylight Saving Time"));
    daylightSavingBox->setChecked(false);
    daylightSavingBox->hide();
    setTimeButton = new QPushButton(QStringLiteral("Set Time In Device"));
    setComputerTimeButton = new QPushButton(QStringLiteral("Set Time Computer In Device"));
    auto* caption = new QHBoxLayout;
    caption->addWidget(m_dateTimeOfLabel);
    caption->addWidget(m_deviceLabel);
    caption->addStretch();
    dt->addLayout(caption, 0, 0, 1, 2);
    dt->addWidget(timeBox, 1, 0);
    dt->addWidget(dateBox, 1, 1);
    dt->addWidget(daylightSavingBox, 2, 0, 1, 2);
    dt->addWidget(setTimeButton, 3, 0);
    dt->addWidget(setComputerTimeButton, 3, 1);
    grid->addWidget(m_dateTimeGroup, 1, 0);

    auto* ids = new QGridLayout;
    m_serialLabel = new QLabel(QStringLiteral("Ser. No."));
    serialBox = new QLineEdit;
    setSerialButton = new QPushButton(QStringLiteral("Set"));
    m_logTimeoutLabel = new QLabel(QStringLiteral("Log Timeout"));
    logTimeoutBox = new QSpinBox;
    // The spin box keeps the log timeout within 5…255 and starts at 15, until AnswerGetInfDevice
    // loads the detector's own value.
    logTimeoutBox->setRange(5, 255);
    logTimeoutBox->setValue(15);
    setLogTimeoutButton = new QPushButton(QStringLiteral("Set"));
    ids->addWidget(m_serialLabel, 0, 0);
    ids->addWidget(serialBox, 0, 1);
    ids->addWidget(setSerialButton, 0, 2);
    ids->addWidget(m_logTimeoutLabel, 1, 0);
    ids->addWidget(logTimeoutBox, 1, 1);
    ids->addWidget(setLogTimeoutButton, 1, 2);
    grid->addLayout(ids, 2, 0);

    auto* right = new QVBoxLayout;
    switchPanel = new QGroupBox;
    auto* sw = new QHBoxLayout(switchPanel);
    beepSwitch = new QCheckBox(QStringLiteral("Beep"));
    vibroSwitch = new QCheckBox(QStringLiteral("Vibro"));
    alarmSwitch = new QCheckBox(QStringLiteral("Alarm"));
    for (QCheckBox* b : {beepSwitch, vibroSwitch, alarmSwitch})
        sw->addWidget(b);
    right->addWidget(switchPanel);
    autoRefreshButton = new QPushButton(QStringLiteral("Auto Refresh Off"));
    right->addWidget(autoRefreshButton);
    sensorSerialsGroup = new QGroupBox(QStringLiteral("Sensors Serial Numbers"));
    auto* serials = new QVBoxLayout(sensorSerialsGroup);
    sensorSerial1Box = new QLineEdit;
    sensorSerial2Box = new QLineEdit;
    serials->addWidget(sensorSerial1Box);
    serials->addWidget(sensorSerial2Box);
    // The sensor serial group and the NFC power-save buttons start hidden; prepareUserMode shows
    // only the power-save buttons.
    sensorSerialsGroup->hide();
    right->addWidget(sensorSerialsGroup);
    nfcPowerSaveOffButton = new QPushButton(QStringLiteral("NFC Power Save OFF"));
    nfcPowerSaveOnButton = new QPushButton(QStringLiteral("NFC Power Save ON"));
    nfcPowerSaveOffButton->hide();
    nfcPowerSaveOnButton->hide();
    right->addWidget(nfcPowerSaveOffButton);
    right->addWidget(nfcPowerSaveOnButton);
    auto* mode = new QHBoxLayout;
    deviceModeLabel = new QLabel;
    deviceModeBox = new QComboBox;
    // The box is editable, so mode numbers other than 1 and 2 can be typed; CR95HF_ModeDev parses
    // whatever text is there.
    deviceModeBox->setEditable(true);
    setDeviceModeButton = new QPushButton(QStringLiteral("Set Device Mode"));
    mode->addWidget(deviceModeBox);
    mode->addWidget(deviceModeLabel);
    mode->addWidget(setDeviceModeButton);
    right->addLayout(mode);
    nfcPowerDownGroup = new QGroupBox(QStringLiteral("NFC PowerDown"));
    auto* pd = new QHBoxLayout(nfcPowerDownGroup);
    nfcPowerDownEnable = new QPushButton(QStringLiteral("Enable"));
    nfcPowerDownDisable = new QPushButton(QStringLiteral("Disable"));
    pd->addWidget(nfcPowerDownEnable);
    pd->addWidget(nfcPowerDownDisable);
    right->addWidget(nfcPowerDownGroup);
    nfcKeepAliveBox = new QCheckBox(QStringLiteral("NFC KeepAlive"));
    right->addWidget(nfcKeepAliveBox);
    right->addStretch();
    grid->addLayout(right, 0, 2, 3, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
}

void MainPage::connectActions()
{
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Refresh Device Information.."),
                     QStringLiteral("Обновление информации о приборе.."));
        w.FlagGetInfEcho = true;
        w.FlagGetSettings = 1;
        CR95HF_GetInfDevice();
        // With refreshButtonTag at 1, AnswerGetInfDevice clears FlagShowInfDevice instead of
        // asking for builder 102, although FlagGetSettings is set just above. This file never
        // resets the tag.
        refreshButtonTag = 1;
    });
    connect(blinkButton, &QPushButton::clicked, this, [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Blink.."), QStringLiteral("Световой сигнал."));
        CR95HF_Blink();
    });
    connect(beepButton, &QPushButton::clicked, this, [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Beep.."), QStringLiteral("Подать звуковой сигнал.."));
        CR95HF_OneBeep();
    });
    connect(rebootButton, &QPushButton::clicked, this, [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Reboot.."), QStringLiteral("Перезагрузка.."));
        w.FlagMonitoring = 1;
        CR95HF_RebootDev();
    });
    connect(batteryReplacedButton, &QPushButton::clicked, this, [this] {
        // The question is asked in English in manufacturing mode and in Russian otherwise. A No
        // sends nothing and leaves the button visible. After sending, the button hides, and only
        // AnswerGetInfDevice shows it again.
        const bool yes = w.manufacturing()
                             ? w.context().prompts->question(QStringLiteral("Would the battery have been replaced?"),
                                                             QStringLiteral("Battery Replaced"))
                             : w.context().prompts->question(
                                   QStringLiteral("Вы уверены что в приборе уже установлена новая батарея?"),
                                   QStringLiteral("Замена батареи"));
        if (!yes)
            return;
        w.ProgramLog(LogColour::Black, QStringLiteral("Replace Battery.."), QStringLiteral("Замена батареи.."));
        CR95HF_ReplButt();
        batteryReplacedButton->hide();
    });
    connect(setTimeButton, &QPushButton::clicked, this, [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Set time in device.."),
                     QStringLiteral("Установка времени в приборе.."));
        // clockValue gives nothing for a date and time the detector cannot store; the request is
        // then dropped and a red line logged instead.
        const auto t = devinfo::clockValue(dateBox->date(), timeBox->time());
        if (!t) {
            refuseClockValue();
            return;
        }
        CR95HF_SetTime(*t);
    });
    connect(setComputerTimeButton, &QPushButton::clicked, this, [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Set time computer in device.."),
                     QStringLiteral("Синхронизирование время компьютера и прибора.."));
        // The clock is read once, so the value sent and the value put in the boxes are the same
        // instant; the boxes change only when the value could be sent.
        const QDateTime now = w.context().clock->now();
        const auto t = devinfo::clockValue(now);
        if (!t) {
            refuseClockValue();
            return;
        }
        CR95HF_SetTime(*t);
        setDateTimeBoxes(now);
    });
    connect(setSerialButton, &QPushButton::clicked, this, [this] {
        w.guarded([this] {
            w.ProgramLog(LogColour::Black, QStringLiteral("Set serial number of device.."),
                         QStringLiteral("Установка номера прибора.."));
            // The cast turns a negative entry into a large unsigned one: -1 becomes 4294967295.
            const std::int32_t sn = strToInt(serialBox->text().trimmed());
            CR95HF_SetSerialNumber(std::uint32_t(sn));
            // The caption is built from the box text as typed (untrimmed), not from the parsed
            // number, plus the CPU ID of the last decoded record.
            w.setWindowTitle(w.captionPrefix() + serialBox->text() + QStringLiteral("; ID: ") +
                             w.GetInfDeviceS.cpu_id);
        });
    });
    connect(setLogTimeoutButton, &QPushButton::clicked, this, [this] {
        // A click during an exchange is dropped without a log line.
        if (w.busy())
            return;
        w.ProgramLog(LogColour::Black, QStringLiteral("Set Log Timeout.."), QStringLiteral("Установка таймаута лога.."));
        CR95HF_SetLogTimeOut();
    });
    connect(deviceModeBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Only 1 and 2 have names; any other text leaves the previous label in place.
        if (text == QLatin1String("1"))
            deviceModeLabel->setText(QStringLiteral("Stop Mode"));
        else if (text == QLatin1String("2"))
            deviceModeLabel->setText(QStringLiteral("Transport Mode"));
    });
    connect(setDeviceModeButton, &QPushButton::clicked, this, [this] {
        w.guarded([this] {
            const QString text = deviceModeBox->currentText();
            w.ProgramLog(LogColour::Black, QStringLiteral("Set ") + text + QStringLiteral(" device mode.."),
                         QStringLiteral("Установка ") + text + QStringLiteral(" режима прибора.."));
            CR95HF_ModeDev(text);
        });
    });
    // Both the user-mode OFF button and the Disable button send NFCPowerDown with 1; the two
    // enable buttons send 0.
    auto powerSaveOff = [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Disable NFC PowerDown.."),
                     QStringLiteral("Отключение энергосбережения NFC.."));
        CR95HF_NFCPowerDown(1);
    };
    connect(nfcPowerSaveOffButton, &QPushButton::clicked, this, powerSaveOff);
    connect(nfcPowerDownDisable, &QPushButton::clicked, this, powerSaveOff);
    connect(nfcPowerSaveOnButton, &QPushButton::clicked, this, [this] {
        w.ProgramLog(LogColour::Black, QStringLiteral("Enable NFC PowerDown.."),
                     QStringLiteral("Bключение энергосбережения NFC.."));
        CR95HF_NFCPowerDown(0);
    });
    connect(nfcPowerDownEnable, &QPushButton::clicked, this, [this] {
        // While busy, only the log line is skipped; the request is still sent.
        if (!w.busy())
            w.ProgramLog(LogColour::Black, QStringLiteral("Enable NFC PowerDown.."),
                         QStringLiteral("Bключение энергосбережения NFC.."));
        CR95HF_NFCPowerDown(0);
    });
    connect(autoRefreshButton, &QPushButton::clicked, this, [this] {
        // Any value other than 1 becomes 1 on the next click.
        m_autoRefreshTag = m_autoRefreshTag == 1 ? 0 : 1;
        autoRefreshButton->setText(m_autoRefreshTag == 1 ? QStringLiteral("Auto Refresh Off")
                                                         : QStringLiteral("Auto Refresh On"));
    });
    // Each box passes itself, so one slot can tell which command to send. toggled also fires for
    // setChecked from code, which is how setSwitchMark resends a switch.
    for (QCheckBox* box : {beepSwitch, vibroSwitch, alarmSwitch})
        connect(box, &QCheckBox::toggled, this, [this, box] { onSwitchToggled(box); });
}

void MainPage::refuseClockValue()
{
    // The detector counts 32-bit seconds from 1970; a wrapped value would set
    // a wrong clock without a word.
    w.ProgramLog(LogColour::Red, QStringLiteral("The detector's clock cannot hold this date."),
                 QStringLiteral("Часы прибора не могут хранить эту дату."));
}

void MainPage::prepareOnCreate()
{
    // Resets the box to the two known modes with 1 selected, and sets the label to match.
    deviceModeBox->clear();
    deviceModeBox->addItems({QStringLiteral("1"), QStringLiteral("2")});
    deviceModeBox->setCurrentText(QStringLiteral("1"));
    deviceModeLabel->setText(QStringLiteral("Stop Mode"));
}

void MainPage::prepareUserMode()
{
    // AnswerGetInfDevice can show setLogTimeoutButton and batteryReplacedButton again, since it
    // shows them from the record's values. A VerControl of 1 hides the two power-save buttons
    // shown below.
    for (QWidget* wdg : std::initializer_list<QWidget*>{sensorSerialsGroup, alarmSwitch, deviceModeBox, deviceModeLabel,
                                                        setDeviceModeButton, nfcPowerDownGroup, nfcKeepAliveBox,
                                                        setSerialButton, setLogTimeoutButton, batteryReplacedButton,
                                                        autoRefreshButton})
        wdg->hide();
    nfcPowerSaveOffButton->show();
    nfcPowerSaveOnButton->show();
}

void MainPage::applyCaptions(bool english)
{
    // The switch boxes, the NFC PowerDown controls, NFC KeepAlive, Set Device Mode and the sensor
    // serial group are not relabelled here. They keep their English text from build().
    autoRefreshButton->setText(tr2(english, "Auto Refresh Off", "Отключить автообновление вкладок"));
    nfcPowerSaveOffButton->setText(tr2(english, "NFC Power Save OFF", "Отключить энергосбережение для NFC"));
    nfcPowerSaveOnButton->setText(tr2(english, "NFC Power Save ON", "Включить энергосбережение для NFC"));
    m_deviceInfoGroup->setTitle(tr2(english, "Device info", "Информация о приборе"));
    m_dateTimeGroup->setTitle(tr2(english, "Date / Time", "Дата / Время"));
    m_versionLabel->setText(tr2(english, "Version SW", "Версия SW"));
    m_sensorBoardLabel->setText(tr2(english, "ID sensor board", "№ платы sensor"));
    m_cpuIdLabel->setText(tr2(english, "ID CPU", "№ CPU"));
    m_dateTimeOfLabel->setText(tr2(english, "Date/Time", "Дата/Время"));
    m_deviceLabel->setText(tr2(english, " of device", " в приборе"));
    m_serialLabel->setText(tr2(english, "Ser. No", "Сер. № прибора"));
    setSerialButton->setText(tr2(english, "Set", "Установить"));
    m_logTimeoutLabel->setText(tr2(english, "Log Timeout", "Интервал записи лога"));
    setLogTimeoutButton->setText(tr2(english, "Set", "Установить"));
    setTimeButton->setText(tr2(english, "Set Time In Device", "Установить время в приборе"));
    setComputerTimeButton->setText(tr2(english, "Set Time Computer In Device", "Синхр-ть с компьютером"));
    rebootButton->setText(tr2(english, "Reboot", "Перезагрузить прибор"));
    blinkButton->setText(tr2(english, "Blink", "Световой сигнал"));
    refreshButton->setText(tr2(english, "Refresh Device Information", "Обновить инф. о приборе"));
    beepButton->setText(tr2(english, "Beep", "Звуковой сигнал"));
    batteryReplacedButton->setText(tr2(english, "Battery Replaced", "Заменить батарею"));
}

void MainPage::setDateTimeBoxes(const QDateTime& t)
{
    dateBox->setDate(t.date());
    timeBox->setTime(t.time());
}

void MainPage::setSensorBoardId(const QString& text) { sensorBoardValue->setText(text); }

// This disables the whole group box, while setSwitchesEnabled, driven by busyChanged, disables the
// three boxes one by one. A switch can be clicked only when both allow it.
void MainPage::setSwitchPanelEnabled(bool enabled) { switchPanel->setEnabled(enabled); }

void MainPage::setSwitchesEnabled(bool enabled)
{
    for (QCheckBox* b : {beepSwitch, vibroSwitch, alarmSwitch})
        b->setEnabled(enabled);
}

void MainPage::onShow()
{
    // The boxes get the computer's time until the answer replaces it with the detector's.
    // FlagGetSettings is set so that the answer asks for builder 102, unless Refresh was clicked
    // before.
    w.FlagFirstRun = 0;
    w.EndComm = 1;
    setDateTimeBoxes(w.context().clock->now());
    w.FlagGetInfEcho = true;
    CR95HF_GetInfDevice();
    w.FlagGetSettings = 1;
    w.flagStopGetData = 1;
}

// --- Request builders -----------------------------------------------------

void MainPage::CR95HF_GetInfDevice()
{
    // Every builder below stops the window's data reading before it sends its command.
    // FlagShowInfDevice stays set until AnswerGetInfDevice decides not to ask for request 102.
    w.StopGetData();
    w.FlagShowInfDevice = 1;
    // The log line appears only when ShowMain is 1.
    if (w.ShowMain == 1)
        w.ProgramLog(LogColour::Black, QStringLiteral("Read info from device.."),
                     QStringLiteral("Получение данных о приборе.."));
    w.FlagSendGet = 0;
    w.sendRequest(kGetInfDevice);
}

void MainPage::CR95HF_SetTime(std::uint32_t t)
{
    w.StopGetData();
    // The daylight-saving flag travels with the time as 1 or 0, taken from the hidden check box.
    w.sendRequest(kSetTime, devinfo::encodeSetTime(t, daylightSavingBox->isChecked() ? 1 : 0));
}

void MainPage::CR95HF_SetSerialNumber(std::uint32_t sn)
{
    w.StopGetData();
    w.sendRequest(kSetSerialNumber, devinfo::encodeSetSerialNumber(sn));
}

void MainPage::CR95HF_RebootDev()
{
    w.StopGetData();
    w.sendRequest(kRebootDev, devinfo::encodeRebootDev());
}

void MainPage::CR95HF_OneBeep()
{
    w.StopGetData();
    w.sendRequest(kOneBeep);
}

void MainPage::CR95HF_Blink()
{
    w.StopGetData();
    w.sendRequest(kBlink);
}

void MainPage::CR95HF_ModeDev(const QString& text)
{
    // The editable box's text is trimmed and parsed here; the number, not the text, is encoded.
    const std::int32_t mode = strToInt(text.trimmed());
    w.StopGetData();
    w.sendRequest(kModeDev, devinfo::encodeModeDev(mode));
}

void MainPage::CR95HF_ReplButt()
{
    w.StopGetData();
    w.sendRequest(kReplButt);
}

void MainPage::CR95HF_NFCPowerDown(std::uint8_t b)
{
    w.StopGetData();
    w.sendRequest(kNFCPowerDown, devinfo::encodeNFCPowerDown(b));
}

void MainPage::CR95HF_SetLogTimeOut()
{
    w.StopGetData();
    w.sendRequest(kSetLogTimeOut, devinfo::encodeSetLogTimeOut(logTimeoutBox->value()));
}

void MainPage::CR95HF_SwitchBeep(std::uint8_t lock)
{
    w.StopGetData();
    // Each switch command carries one byte: 0 for a checked box and 1 for an unchecked one, as
    // onSwitchToggled maps them.
    w.sendRequest(kSwitchBeep, QByteArray(1, char(lock)));
}

void MainPage::CR95HF_SwitchVibr(std::uint8_t lock)
{
    w.StopGetData();
    w.sendRequest(kSwitchVibr, QByteArray(1, char(lock)));
}

void MainPage::CR95HF_UnlockSignalling(std::uint8_t lock)
{
    w.StopGetData();
    w.sendRequest(kUnlockSignalling, QByteArray(1, char(lock)));
}

// --- Signalling switches --------------------------------------------------

void MainPage::onSwitchToggled(QCheckBox* box)
{
    if (w.busy()) {
        // The click keeps its mark; the panel waits for the exchange to end.
        switchPanel->setEnabled(false);
        return;
    }
    const bool on = box->isChecked();
    const std::uint8_t lock = on ? 0 : 1;
    // AnswerGetInfDevice sets FlagBVA around its setSwitchMark calls, so the toggles it causes
    // send their commands without a log line.
    const bool quiet = w.FlagBVA == 1;
    if (box == beepSwitch) {
        if (!quiet)
            w.ProgramLog(LogColour::Black, on ? QStringLiteral("Enable beep..") : QStringLiteral("Disable beep.."),
                         on ? QStringLiteral("Разблокировать звуковые сигналы..")
                            : QStringLiteral("Заблокировать звуковые сигналы.."));
        CR95HF_SwitchBeep(lock);
    } else if (box == vibroSwitch) {
        if (!quiet)
            w.ProgramLog(LogColour::Black, on ? QStringLiteral("Enable vibro..") : QStringLiteral("Disable vibro.."),
                         on ? QStringLiteral("Разблокировать вибросигналы..")
                            : QStringLiteral("Заблокировать вибросигналы.."));
        CR95HF_SwitchVibr(lock);
    } else {
        if (!quiet)
            w.ProgramLog(LogColour::Black,
                         on ? QStringLiteral("Enable signalling..") : QStringLiteral("Disable signalling.."),
                         on ? QStringLiteral("Разблокировать сигналы..") : QStringLiteral("Заблокировать сигналы.."));
        CR95HF_UnlockSignalling(lock);
    }
}

void MainPage::setSwitchMark(QCheckBox* box, bool checked)
{
    // A mark that changes runs the switch's click behaviour (quietly, as
    // FlagBVA is set); one that stays sends nothing.
    if (box->isChecked() != checked)
        box->setChecked(checked);
}

// --- Decoders -------------------------------------------------------------

void MainPage::AnswerGetInfDevice()
{
    const auto answer = devinfo::decodeDeviceInfo(w.exchange().answerPayload());
    // A payload that decodeDeviceInfo rejects is ignored, and every widget and window field stays
    // as it was.
    if (!answer)
        return;
    w.FlagBVA = 1;
    TGetInfDeviceS_struct& d = w.GetInfDeviceS;
    // The decoded record replaces the window's copy whole. sens_b is then overwritten with the tag
    // UID text, so the record's own sens_b is not kept.
    d = answer->info;
    serialBox->setText(QString::number(d.sn));
    d.sens_b = w.tagUidText();

    // The button is shown only when the record lacks the layout marker, the window is not in
    // manufacturing mode and batteryNeedsReplacing agrees; nothing here hides it again.
    if (!answer->hasLayoutMarker && !w.manufacturing() && devinfo::batteryNeedsReplacing(*answer))
        batteryReplacedButton->show();

    // Whether the interval can be set depends on the detector's current value, and the box shows
    // that value either way. setValue clamps into 5…255, so a stored 3 shows as 5.
    if (devinfo::logIntervalSettable(d.LogTimeOut)) {
        logTimeoutBox->setEnabled(true);
        setLogTimeoutButton->show();
    } else {
        logTimeoutBox->setEnabled(false);
        setLogTimeoutButton->hide();
    }
    logTimeoutBox->setValue(d.LogTimeOut);

    const devinfo::DeviceVersions v = devinfo::deriveVersions(d);
    // The derived version fields are copied onto the window, where the other pages read them.
    w.SW_Dev = v.SW_Dev;
    w.hw_ver = v.hw_ver;
    w.SWVer = v.SWVer;
    w.VerControl = v.VerControl;
    if (v.VerControl == 1) {
        nfcPowerSaveOffButton->hide();
        nfcPowerSaveOnButton->hide();
    }

    // The boxes now show the detector's clock, replacing the computer time that onShow put there.
    setDateTimeBoxes(devinfo::dateTimeOfClockValue(d.dev_time));

    const std::int64_t diff = devinfo::clockDifference(w.context().clock->now(), d.dev_time);
    // clockMismatch decides whether the signed gap in seconds between the computer's clock and the
    // detector's is worth a red log line, which reports the gap.
    if (devinfo::clockMismatch(diff)) {
        const QString n = QString::number(diff);
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("The time of the device and the computer does not match! (difference: ") + n +
                         QStringLiteral(" seconds)."),
                     QStringLiteral("Время в приборе и компьютере не совпадает! (разница: ") + n +
                         QStringLiteral(" секунд)."));
    }

    versionValue->setText(v.swText);
    cpuIdValue->setText(d.cpu_id);
    // The title is set twice: here from the serial box, and at the end with the CPU ID added.
    // Until then it lacks the ID.
    w.setWindowTitle(w.captionPrefix() + serialBox->text());

    // A switch is checked unless the record reports 1 for it. setSwitchMark resends only when the
    // mark changes.
    setSwitchMark(beepSwitch, d.InfBeep != 1);
    setSwitchMark(vibroSwitch, d.InfVibr != 1);
    setSwitchMark(alarmSwitch, d.InfAlarm != 1);
    // What the record decides on other pages (the "Sensors Status" group by
    // sw_min, the "Coef CH4" group by SWVer, the legacy CxHy unit) is done
    // by those pages on this event, for this answer only.
    emit w.deviceInformationDecoded();

    if (w.FlagCurrentValue == 1) {
        // Read for the production sheet: this answer ends its chain.
        if (m_currentValuesSink)
            m_currentValuesSink(currentValueTexts());
        // The flag is cleared whether or not a sink is set; without one, the texts are simply not
        // delivered.
        w.FlagCurrentValue = 0;
    }

    w.setWindowTitle(w.windowTitle() + QStringLiteral("; ID: ") + d.cpu_id);

    // With FlagGetSettings at 1 and no Refresh click recorded, the window is asked to build
    // request 102 and FlagShowInfDevice stays set; otherwise that flag is cleared here. FlagBVA
    // goes back to 0 last, after every setSwitchMark above.
    if (w.FlagGetSettings == 1 && refreshButtonTag != 1)
        w.sendByBuilder(102);
    else
        w.FlagShowInfDevice = 0;
    w.FlagBVA = 0;
}

QStringList MainPage::currentValueTexts() const
{
    // Returns nine texts in a fixed order, which is the order the sink receives. They are the
    // three switches as On or Off, version, sensor board, CPU ID, the date in the locale's short
    // format with the time, and the two sensor serials.
    const auto onOff = [](const QCheckBox* box) { return box->isChecked() ? QStringLiteral("On") : QStringLiteral("Off"); };
    const QString dateTime = dateBox->date().toString(w.context().locale->shortDateFormat()) + QLatin1Char(' ') +
                             timeBox->time().toString(QStringLiteral("HH:mm:ss"));
    return {onOff(beepSwitch),       onOff(vibroSwitch),      onOff(alarmSwitch),
            versionValue->text(),    sensorBoardValue->text(), cpuIdValue->text(),
            dateTime,                sensorSerial1Box->text(), sensorSerial2Box->text()};
}

void MainPage::AnswerSetLogTimeOut()
{
    // After the Set Log Timeout answer, a value below kMinLogTimeOut locks the control; at or
    // above it, nothing changes here.
    if (logTimeoutBox->value() < devinfo::kMinLogTimeOut) {
        setLogTimeoutButton->hide();
        logTimeoutBox->setEnabled(false);
    }
}

} // namespace zt
