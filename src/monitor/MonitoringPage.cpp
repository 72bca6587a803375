/*
 * The Monitoring page of a device window lays out the chart, the gas boxes and the poll, autosave,
 * time-mode and averaging controls, and registers its handlers with the window. A poll timer sends
 * the GetDataSensors request and stops. AnswerOnPollData decodes the answer, updates the averages
 * and labels and adds one chart sample. pollContinuation or rearm start the timer again after the
 * exchange; StartMon and StopMon, set by pollData and stop, decide whether rearm resumes polling.
 * A second timer calls SaveChartData, which rewrites the run's CSV file with every sample so far.
 */
#include "monitor/MonitoringPage.h"

#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "monitor/MonitoringChart.h"
#include "monitor/MonitoringExport.h"
#include "nfc/CommandCatalogue.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "protocol/SensorUnits.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace zt {
namespace {

using namespace zt::cmd;

// Indexed by the Gas enumerators. The captions become the check box texts and, for checked boxes,
// parts of the export file name, next to the concentration text preset here.
constexpr const char* kGasCaptions[MonitoringPage::GasCount] = {"O2=E-Chem", "CO", "H2S", "C3H8", "CH4"};
constexpr const char* kGasPresets[MonitoringPage::GasCount] = {
    "[N2];0.0;0.0;0.0;", "[air];0.0;0.0;0.0;", "[air];0.0;0.0;0.0;", "[N2];0.0;0.0;0.0;", "[N2];0.0;0.0;0.0;",
};

// Shown at build, at each showing of the Sensors page and when the chart is cleared.
const QString kAveragesCleared = QStringLiteral("O2/E-Chem(ADC): 0     CO(ADC): 0     H2S(ADC): 0");

// Seconds × 1000 as a timer interval, without overflowing.
int secondsToMs(std::int64_t seconds)
{
    // 5 s gives 5000 ms, a negative count gives 0, and anything past the int range gives INT_MAX
    // instead of wrapping.
    return int(std::clamp<std::int64_t>(seconds * 1000, 0, std::numeric_limits<int>::max()));
}

// A timer that is already running keeps its countdown when it is switched
// on again; only a stopped one starts afresh.
void switchOn(Timer& t)
{
    if (!t.isActive())
        t.start();
}

// A running timer restarts with a new interval; a stopped one only keeps it.
void changeInterval(Timer& t, int ms)
{
    t.setInterval(ms);
    // Restarting makes the new interval count from now: a 5 s poll changed to 10 s waits a full 10
    // s from the edit.
    if (t.isActive())
        t.start();
}

} // namespace

// The timers come from the context's clock and get their intervals and callbacks first. build must
// run before connectActions, which wires the widgets it creates.
MonitoringPage::MonitoringPage(TMDIChild& window, QWidget* parent)
    : QWidget(parent), GetDataSensorsS(window.GetDataSensorsS), O2_Calc_InitAmp(window.O2_Calc_InitAmp), w(window),
      m_pollTimer(window.context().clock->createTimer()),
      m_autosaveTimer(window.context().clock->createTimer())
{
    m_pollTimer->setInterval(secondsToMs(PollFreq));
    m_pollTimer->onTimeout = [this] { TimerForGetDataSensorsTimer(); };
    m_autosaveTimer->setInterval(m_autosaveMs);
    m_autosaveTimer->onTimeout = [this] { SaveChartData(); };
    build();
    connectActions();
    hookIntoWindow();
}

MonitoringPage::~MonitoringPage() = default;

void MonitoringPage::build()
{
    auto* layout = new QVBoxLayout(this);
    // The chart gets the window's decimal separator for its seconds tick labels.
    m_chart = new MonitoringChart(w.decimalSeparator(), this);
    layout->addWidget(m_chart, 1);

    auto* gases = new QGridLayout;
    gases->addWidget(new QLabel(QStringLiteral("Sensors Status")), 0, 0);
    gases->addWidget(new QLabel(QStringLiteral("Concentrations")), 1, 0);
    for (int g = 0; g < GasCount; ++g) {
        sensorBoxes[std::size_t(g)] = new QCheckBox(QString::fromUtf8(kGasCaptions[g]));
        concentrationEdits[std::size_t(g)] = new QLineEdit(QString::fromUtf8(kGasPresets[g]));
        gases->addWidget(sensorBoxes[std::size_t(g)], 0, g + 1);
        gases->addWidget(concentrationEdits[std::size_t(g)], 1, g + 1);
    }
    // The stretch after the last gas column keeps the boxes packed to the left.
    gases->setColumnStretch(GasCount + 1, 1);
    layout->addLayout(gases);

    auto* controls = new QHBoxLayout;
    pollButton = new QPushButton(QStringLiteral("Poll Data"));
    stopButton = new QPushButton(QStringLiteral("Stop"));
    Button48 = new QPushButton(QStringLiteral("Clear"));
    Button46 = new QPushButton(QStringLiteral("Save (csv)"));
    Button48->setObjectName(QStringLiteral("Button48"));
    Button46->setObjectName(QStringLiteral("Button46"));
    for (QPushButton* b : {pollButton, stopButton, Button48, Button46})
        controls->addWidget(b);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(QStringLiteral("Autosave")));
    // The edit shows whole seconds; autosaveChanged turns its text back into milliseconds.
    autosaveEdit = new QLineEdit(QString::number(m_autosaveMs / 1000));
    autosaveEdit->setMaximumWidth(60);
    controls->addWidget(autosaveEdit);
    controls->addWidget(new QLabel(QStringLiteral(", sec")));
    controls->addSpacing(12);
    RadioButton2 = new QRadioButton(QStringLiteral("Time"));
    RadioButton1 = new QRadioButton(QStringLiteral("Seconds After Start"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // Checked before connectActions runs, so no toggled handler fires and nothing is cleared while
    // building.
    RadioButton1->setChecked(true);
    controls->addWidget(RadioButton2);
    controls->addWidget(RadioButton1);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(QStringLiteral("Poll Frequency")));
    pollFrequencyEdit = new QLineEdit(QStringLiteral("5"));
    pollFrequencyEdit->setMaximumWidth(60);
    controls->addWidget(pollFrequencyEdit);
    controls->addWidget(new QLabel(QStringLiteral(", sec")));
    auto* hint = new QLabel(QStringLiteral("(Min 2,  Max 9999)"));
    hint->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    controls->addWidget(hint);
    controls->addStretch();
    layout->addLayout(controls);

    auto* average = new QGroupBox(QStringLiteral("Average"));
    auto* avg = new QHBoxLayout(average);
    averageLabel = new QLabel(kAveragesCleared);
    sensorTempLabel = new QLabel(QStringLiteral("SensorTemp( C): 0"));
    pressureLabel = new QLabel(QStringLiteral("Pressure: 0"));
    ch4VolValue = new QLabel(QStringLiteral("0"));
    voltBattValue = new QLabel(QStringLiteral("0"));
    averagePointsEdit = new QLineEdit(QString::number(kDefaultAverageCount));
    averagePointsEdit->setMaximumWidth(60);
    avg->addWidget(averageLabel);
    avg->addSpacing(16);
    avg->addWidget(sensorTempLabel);
    avg->addSpacing(16);
    avg->addWidget(pressureLabel);
    avg->addSpacing(16);
    avg->addWidget(new QLabel(QStringLiteral("CH4VOL:")));
    avg->addWidget(ch4VolValue);
    avg->addSpacing(16);
    avg->addWidget(new QLabel(QStringLiteral("Volt_Batt:")));
    avg->addWidget(voltBattValue);
    avg->addStretch();
    avg->addWidget(new QLabel(QStringLiteral("Average Points Count:")));
    avg->addWidget(averagePointsEdit);
    layout->addWidget(average);
}

void MonitoringPage::connectActions()
{
    connect(pollButton, &QPushButton::clicked, this, [this] { w.guarded([this] { pollData(); }); });
    connect(stopButton, &QPushButton::clicked, this, [this] { stop(); });
    connect(Button48, &QPushButton::clicked, this, [this] { clearChart(); });
    connect(Button46, &QPushButton::clicked, this, [this] { saveCsv(); });
    // Only a change of selection: clicking the chosen button again must not
    // empty the chart (and with it the run's autosave file).
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            chooseSecondsAfterStart();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            chooseTime();
    });
    // textChanged fires on every keystroke, so each partial entry is applied as it is typed.
    connect(pollFrequencyEdit, &QLineEdit::textChanged, this, [this] { w.guarded([this] { pollFrequencyChanged(); }); });
    connect(autosaveEdit, &QLineEdit::textChanged, this, [this] { w.guarded([this] { autosaveChanged(); }); });
}

void MonitoringPage::hookIntoWindow()
{
    w.setBuilder(kGetDataSensors, [this] { CR95HF_GetDataSensors(); });
    w.setDecoder(commands::Decoder::AnswerOnPollData, [this] { AnswerOnPollData(); });
    w.setStepHandler(commands::Step::PollContinuation, [this](const commands::CommandInfo&) { pollContinuation(); });
    // Runs after each command the window finishes; rearm itself decides whether polling resumes.
    w.addCommonTailHandler([this] { rearm(); });
    w.addStopGetDataHandler([this] { pauseTimers(); });
    w.addGiveUpHandler([this] { m_pollTimer->stop(); });
    w.addFormShowHandler([this] { onFormShow(); });
    w.addFormCloseHandler([this] { pauseTimers(); });
    w.addPageShowHandler(TMDIChild::PageMonitoring, [this] { onPageShow(); });
    // The averages start again whenever the Sensors page is shown.
    w.addPageShowHandler(TMDIChild::PageSensors, [this] { onSensorsPageShown(); });
    // Each decoded sensor status ticks or clears the gas boxes through setSensorsStatus.
    connect(&w, &TMDIChild::sensorStatusDecoded, this, [this](const units::SensorStatus& s) {
        setSensorsStatus(s[units::StatusO2], s[units::StatusCO], s[units::StatusH2S], s[units::StatusCH4]);
    });
}

// --- Window and page lifecycle ------------------------------------------

void MonitoringPage::onFormShow()
{
    StopMon = 1;
    // The edit's text becomes the poll interval each time the window is shown.
    w.guarded([this] {
        PollFreq = strToInt(pollFrequencyEdit->text());
        m_pollTimer->setInterval(secondsToMs(PollFreq));
    });
    m_pollTimer->stop();
    // A newly shown window starts with a cleared battery state and O2 value.
    m_battery = {};
    O2_Calc_InitAmp = 0;
    m_chart->setEnglish(w.logEnglish());
    // setChecked(true) on an already checked button emits no toggled, so the time base is reset by
    // a direct call. Otherwise the toggle handler resets it, so it happens once either way.
    if (RadioButton1->isChecked())
        chooseSecondsAfterStart();
    else
        RadioButton1->setChecked(true);
}

void MonitoringPage::onPageShow()
{
    // Any zoom or drag from the last visit is dropped, and the axes follow the data again.
    m_chart->setAutomaticScaling();
    autosaveEdit->setText(QString::number(m_autosaveMs / 1000));
    // The sensor status is asked for at every showing of the page.
    w.sendByBuilder(kGetSensStatus);
}

void MonitoringPage::onSensorsPageShown()
{
    averageLabel->setText(kAveragesCleared);
    sensorTempLabel->setText(QStringLiteral("SensorTemp( C): 0"));
    pressureLabel->setText(QStringLiteral("Pressure(kPa): 0"));
}

void MonitoringPage::setSensorsStatus(int o2, int co, int h2s, int ch4)
{
    sensorBoxes[GasO2]->setChecked(o2 == 1);
    // CO counts as fitted for status 1 or 2, the others only for 1. The C3H8 box is never set here
    // and keeps what the user chose.
    sensorBoxes[GasCO]->setChecked(co == 1 || co == 2);
    sensorBoxes[GasH2S]->setChecked(h2s == 1);
    sensorBoxes[GasCH4]->setChecked(ch4 == 1);
}

bool MonitoringPage::timeMode() const { return RadioButton2->isChecked(); }

// --- Polling --------------------------------------------------------------

void MonitoringPage::CR95HF_GetDataSensors()
{
    // The one request that does not pause polling: it is the polling.
    w.ProgramLog(LogColour::Black, QStringLiteral("Get Data.."), QStringLiteral("Получение текущих значений.."));
    w.sendRequest(kGetDataSensors);
}

void MonitoringPage::TimerForGetDataSensorsTimer()
{
    if (w.busy()) {
        // Another exchange is running: this poll is lost and touches nothing
        // of it. Its completion arms polling again.
        m_pollTimer->stop();
        return;
    }
    // Zero lets pollContinuation restart the timer when this request completes.
    w.StopTimerForGetDataSensors = 0;
    CR95HF_GetDataSensors();
    // The timer fires once per request: it is stopped here and started again by pollContinuation
    // or rearm after the exchange.
    m_pollTimer->stop();
}

void MonitoringPage::pollData()
{
    // StartMon 0 with StopMon 1 is the pair rearm requires to resume polling; stop sets the
    // opposite pair.
    w.StartMon = 0;
    StopMon = 1;
    w.flagStopGetData = 0;
    // What stopping a log read amounts to here: its answers no longer get
    // the log read's waits.
    w.FlagStartGetLog = 0;
    w.ProgramLog(LogColour::Black, QStringLiteral("Start Monitoring.."), QStringLiteral("Мониторинг.."));
    (void)averageCount(); // says so now if the count cannot be used
    // A running exchange keeps the waits it started with.
    if (!w.busy())
        w.StopTimerForGetDataSensors = 0;
    // A new run begins a fresh averaging window.
    m_averaging.reset();
    switchOn(*m_pollTimer);
    // Disabled while polling, so averageCount stays silent about a bad count after the one report
    // made just above.
    averagePointsEdit->setEnabled(false);
    // Empty, so the first save of the run makes a new file name.
    MonitoringAutoSaveFileName.clear();
    startAutosave();
    // The first request goes out now, not one interval from now.
    TimerForGetDataSensorsTimer();
}

void MonitoringPage::stop()
{
    w.StartMon = 1;
    StopMon = 0;
    averagePointsEdit->setEnabled(true);
    w.StopGetData();
    // The next run writes to a new file rather than over this run's.
    MonitoringAutoSaveFileName.clear();
    w.ProgramLog(LogColour::Black, QStringLiteral("Stop Monitoring."), QStringLiteral("Мониторинг остановлен."));
}

void MonitoringPage::pauseTimers()
{
    m_autosaveTimer->stop();
    m_pollTimer->stop();
}

void MonitoringPage::pollContinuation()
{
    // A nonzero StopTimerForGetDataSensors leaves polling stopped. Otherwise the timer restarts
    // with a full interval and the command is completed.
    if (w.StopTimerForGetDataSensors != 0)
        return;
    m_pollTimer->start();
    w.ComComplete();
}

void MonitoringPage::rearm()
{
    // Polling resumes after whatever command interrupted it, and the
    // averaging window starts again after every sample.
    if (w.StartMon != 0 || StopMon != 1 || w.EndComm != 0)
        return;
    // The decoder sent the next request of its chain: that one's completion
    // arms polling, not this one.
    if (w.busy())
        return;
    // The same flags pollData clears, so the completion of the next poll can arm the timer again.
    w.flagStopGetData = 0;
    w.StopTimerForGetDataSensors = 0;
    m_averaging.reset();
    switchOn(*m_pollTimer);
    averagePointsEdit->setEnabled(false);
    startAutosave();
}

void MonitoringPage::startAutosave()
{
    // An interval of 0 means no autosave (a zero-interval timer would write
    // the file without pause).
    if (m_autosaveMs > 0)
        switchOn(*m_autosaveTimer);
}

void MonitoringPage::pollFrequencyChanged()
{
    const QString text = pollFrequencyEdit->text();
    // Empty text counts as 0. A value of 0 or 1 puts kMinPollFreq back in the edit, and the
    // previous interval stays until that setText re-enters here.
    const std::int32_t value = text.isEmpty() ? 0 : strToInt(text);
    if (value > 1) {
        PollFreq = value;
        changeInterval(*m_pollTimer, secondsToMs(value));
    } else {
        // Fires this handler again, which takes the 2.
        pollFrequencyEdit->setText(QString::number(kMinPollFreq));
    }
}

void MonitoringPage::autosaveChanged()
{
    const QString text = autosaveEdit->text();
    // Empty text gives kEmptyAutosaveMs and "30" gives 30000 ms. "0" or a negative number gives 0,
    // which stops autosave.
    m_autosaveMs = text.isEmpty() ? kEmptyAutosaveMs : secondsToMs(strToInt(text));
    if (m_autosaveMs > 0)
        changeInterval(*m_autosaveTimer, m_autosaveMs);
    else
        m_autosaveTimer->stop();
}

int MonitoringPage::averageCount()
{
    const QString text = averagePointsEdit->text().trimmed();
    // strToInt throws ConversionError for text that is not a number. That and a count below 1 both
    // fall through to the last good count.
    try {
        const std::int32_t n = strToInt(text);
        if (n >= 1) {
            // The accepted count is kept as the fallback for later bad input.
            m_averageCount = n;
            return n;
        }
    } catch (const ConversionError&) {
    }
    // The window needs a row at least; the last good count stays in use.
    if (averagePointsEdit->isEnabled()) {
        const QString n = QString::number(m_averageCount);
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("Average Points Count: '") + text +
                         QStringLiteral("' is not a whole number of at least 1; ") + n + QStringLiteral(" is used."),
                     QStringLiteral("Число точек усреднения: '") + text +
                         QStringLiteral("' не целое число не меньше 1; используется ") + n + u'.');
    }
    return m_averageCount;
}

// --- The answer -----------------------------------------------------------

void MonitoringPage::AnswerOnPollData()
{
    const QChar sep = w.decimalSeparator();
    const QDateTime now = w.context().clock->now();

    const MailboxExchange& ex = w.exchange();
    // Only the first kPayloadSize bytes of the answer are decoded.
    GetDataSensorsS = live::decode(ex.answerPayload().left(live::kPayloadSize));
    // Each block read counts 32 bytes, with the block count held to 0..kReceiveGroups: 3 blocks
    // give a 96-byte hex dump for RawString.
    const int received = std::clamp(ex.CountBlockRead, 0, MailboxExchange::kReceiveGroups) * 32;
    GetDataSensorsS.RawString =
        live::hexDump(QByteArray(reinterpret_cast<const char*>(ex.receiveBuffer().data()), received));
    const TGetDataSensorsS_struct& r = GetDataSensorsS;

    // The O2 reading divided by 10: 2095 gives 209.5.
    O2_Calc_InitAmp = float(r.O2 / 10.0);

    // CounterFullBuff is 0 at the start of an averaging window. The time base is reset there only
    // when FlagMonitoring is set and getting data is not flagged stopped, or when no base exists.
    // Clearing FlagMonitoring makes that reset happen once per choice.
    if (m_averaging.CounterFullBuff == 0) {
        // A time base never set would put the samples some 56 years out.
        if ((w.flagStopGetData != 1 && w.FlagMonitoring != 0) || !TimePollData.isValid())
            TimePollData = now;
        w.FlagMonitoring = 0;
    }
    // The three ADC voltages are averaged over averageCount() samples, read anew for each answer.
    const auto means = m_averaging.step({r.O2Volt, r.COVolt, r.H2SVolt}, averageCount());

    averageLabel->setText(QStringLiteral("O2/E-Chem(ADC): ") + formatFloat(means[0], u"0.0", sep) +
                          QStringLiteral("    CO(ADC): ") + formatFloat(means[1], u"0.0", sep) +
                          QStringLiteral("     H2S(ADC): ") + formatFloat(means[2], u"0.0", sep));
    // SensorTemp is divided by 100 before display: 2350 gives 23.5, with the window's separator.
    sensorTempLabel->setText(QStringLiteral("SensorTemp( C): ") + floatToStr(r.SensorTemp / 100.0, sep));
    pressureLabel->setText(QStringLiteral("Pressure: ") + QString::number(r.Press));

    // Seconds from the time base to now, which is also the key in seconds mode.
    timedouble = live::secondsAfterStart(now, TimePollData);

    const live::TimeMode mode = timeMode() ? live::TimeMode::Time : live::TimeMode::SecondsAfterStart;
    // The battery rule depends on the time mode and updates m_battery, whose VBNotNull2 is shown
    // below.
    live::applyBatteryRule(r.Batt, mode, m_battery);
    const auto values = live::seriesValues(r, m_battery);
    if (mode == live::TimeMode::SecondsAfterStart) {
        // setTimeOfDay returns at once when the mode is unchanged, so calling it per sample keeps
        // the bottom axis in step with the radio buttons at little cost.
        m_chart->setTimeOfDay(false);
        // The point label is the seconds value to 4 significant digits.
        m_chart->addSample(timedouble, values, floatToStrGeneral(timedouble, 4, sep));
    } else {
        m_chart->setTimeOfDay(true);
        // Time mode keys each sample by the clock and gives it no label.
        m_chart->addSample(live::timeKey(now), values);
    }

    ch4VolValue->setText(floatToStr(r.CH4VOL / 100.0, sep));
    voltBattValue->setText(formatFloat(m_battery.VBNotNull2, u"0.0", sep));
    // Counts samples for the export. SaveChartData takes the smaller of this count and the
    // chart's, since startNewTimeBase empties the chart without resetting this count.
    ++i_for_mon;
    // Queued, so a burst of answers is drawn once.
    m_chart->replot();
}

// --- Chart controls -------------------------------------------------------

void MonitoringPage::resetAverageLabels()
{
    averageLabel->setText(kAveragesCleared);
    sensorTempLabel->setText(QStringLiteral("SensorTemp( C): 0"));
    pressureLabel->setText(QStringLiteral("Pressure: 0"));
}

void MonitoringPage::clearChart()
{
    // The export count is reset along with the series, so the next save writes only new samples.
    m_chart->clearSeries();
    i_for_mon = 0;
    m_averaging.reset();
    resetAverageLabels();
    w.ProgramLog(LogColour::Black, QStringLiteral("Clear Chart."), QStringLiteral("Очистка графика."));
    m_chart->replot();
}

void MonitoringPage::chooseSecondsAfterStart()
{
    // The next sample starts the time base again.
    w.FlagMonitoring = 1;
    // A new time base also starts the averaging window again.
    m_averaging.reset();
    startNewTimeBase();
}

void MonitoringPage::chooseTime()
{
    // No time base reset is asked for, as the keys come from the clock.
    w.FlagMonitoring = 0;
    startNewTimeBase();
}

void MonitoringPage::startNewTimeBase()
{
    // Keys in seconds and keys of the time of day never share one chart.
    m_chart->clearSeries();
    m_chart->replot();
    // The samples of the other time base stay in the file autosave wrote
    // them to; the new ones go to a file of their own.
    if (w.StartMon == 0)
        MonitoringAutoSaveFileName.clear();
}

// --- Export ---------------------------------------------------------------

void MonitoringPage::saveCsv()
{
    // Stopped first, so the export asks for the file.
    m_autosaveTimer->stop();
    // With the timer stopped, SaveChartData shows the save prompt, then restarts autosave unless
    // getting data was stopped.
    SaveChartData();
}

QString MonitoringPage::newExportPath()
{
    AppContext& ctx = w.context();
    QList<monexport::GasPart> gases;
    // Only checked boxes contribute, each with its caption and its concentration text.
    for (int g = 0; g < GasCount; ++g)
        if (sensorBoxes[std::size_t(g)]->isChecked())
            gases.append({sensorBoxes[std::size_t(g)]->text(), concentrationEdits[std::size_t(g)]->text()});
    const QDateTime now = ctx.clock->now();
    // The date uses the locale's short format. A running autosave timer adds "_AutoSave", so a
    // name made from Save (csv) lacks it.
    const QString name = monexport::fileName(w.GetInfDeviceS.sn, gases, now.date().toString(ctx.locale->shortDateFormat()),
                                             now.toSecsSinceEpoch(), m_autosaveTimer->isActive());
    // The user's folder, never the program's (an installed program's folder
    // is not the user's to fill).
    QDir().mkpath(ctx.userDocumentsDir);
    return QDir(ctx.userDocumentsDir).filePath(name);
}

void MonitoringPage::logFolderFallback(const QString& folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    w.ProgramLog(LogColour::Black,
                 QStringLiteral("The program's folder cannot be written; monitoring files go to ") + where +
                     QStringLiteral("."),
                 QStringLiteral("В папку программы нельзя записать; файлы мониторинга сохраняются в ") + where +
                     QStringLiteral("."));
}

void MonitoringPage::SaveChartData()
{
    // If 40 samples were counted but the chart holds 12 after a new time base, 12 rows are
    // written.
    const int rows = std::min(i_for_mon, m_chart->pointCount(0));
    const QByteArray lines = monexport::csvText(*m_chart, rows, m_chart->timeOfDay(), w.decimalSeparator());
    // The name is made once per run and reused, so each autosave rewrites the same file with all
    // rows so far.
    if (MonitoringAutoSaveFileName.isEmpty())
        MonitoringAutoSaveFileName = newExportPath();

    bool written = true;
    // An active timer means the call came from autosave (saveCsv stops the timer first), so no
    // prompt is shown.
    if (m_autosaveTimer->isActive()) {
        written = writeExport(lines, MonitoringAutoSaveFileName, true);
    } else {
        // The prompt opens on the run's current file name.
        QString path = w.context().prompts->saveFileName(QStringLiteral("Save (csv)"), MonitoringAutoSaveFileName,
                                                         QStringLiteral("CSV file (*.csv)"));
        if (!path.isEmpty()) {
            // "run" becomes "run.csv", while "run.txt" is kept as typed.
            if (QFileInfo(path).suffix().isEmpty())
                path += QStringLiteral(".csv");
            // The chosen file becomes the run's file, so later autosaves write there.
            MonitoringAutoSaveFileName = path;
            written = writeExport(lines, path, false);
        }
        // Autosave resumes after the prompt unless getting data was stopped.
        if (w.flagStopGetData == 0)
            startAutosave();
    }
    if (written)
        w.ProgramLog(LogColour::Black, QStringLiteral("Save monitoring to csv."),
                     QStringLiteral("Сохранение данных мониторинга в csv."));
}

bool MonitoringPage::writeExport(const QByteArray& lines, const QString& path, bool autosave)
{
    QString error;
    if (monexport::writeWhole(path, lines, error))
        return true;
    const AppContext& ctx = w.context();
    // The file counts as in the program's folder only when its directory equals appDir once both
    // are made absolute.
    const bool inProgramFolder = QFileInfo(path).absolutePath() == QFileInfo(ctx.appDir).absoluteFilePath();
    // Only autosave moves on by itself; a file the user chose is reported instead.
    if (autosave && inProgramFolder && !ctx.userDocumentsDir.isEmpty()) {
        // The program's folder stopped taking files: carry on in the user's.
        QDir().mkpath(ctx.userDocumentsDir);
        const QString moved = QDir(ctx.userDocumentsDir).filePath(QFileInfo(path).fileName());
        QString error2;
        if (monexport::writeWhole(moved, lines, error2)) {
            // Later autosaves go straight to the user's folder.
            MonitoringAutoSaveFileName = moved;
            logFolderFallback(ctx.userDocumentsDir);
            return true;
        }
    }
    // The error of the first write is reported, with the path that was asked for.
    reportWriteFailure(path, error, autosave);
    return false;
}

void MonitoringPage::reportWriteFailure(const QString& path, const QString& error, bool autosave)
{
    const QString file = QDir::toNativeSeparators(path);
    const QString en = QStringLiteral("Cannot write the monitoring file ") + file + QStringLiteral(": ") + error +
                       QStringLiteral(". The samples are kept for the next save.");
    const QString ru = QStringLiteral("Не удалось записать файл мониторинга ") + file + QStringLiteral(": ") + error +
                       QStringLiteral(". Данные сохранены для следующей попытки.");
    w.ProgramLog(LogColour::Red, en, ru);
    // The user who chose the file hears it at once; an autosave failure
    // would otherwise open a box every interval.
    if (!autosave)
        w.context().prompts->message(w.logEnglish() ? en : ru, QString(), Prompts::Icon::Error);
}

} // namespace zt
