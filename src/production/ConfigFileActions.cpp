/*
 * Adds save, load and compare buttons to the production page, and takes over its "get all" and
 * "send all" buttons so that each read and write runs as a long operation with checks and
 * read-backs around it. A configuration is held once a read has succeeded or a file has loaded
 * (m_source); saving and comparing need it, and a non-empty m_loadedFrom makes a send an import of
 * m_file rather than a write of the sheet. An import first reads the detector into the Copy, fills
 * the file's null rows from it, checks the result and sends it; a sheet write runs the page's own
 * chain. After a send, a Verify read-back into the Copy compares with m_expected, and Compare runs
 * the same read without writing. m_purpose routes the page's readEnded to finishReadBack, and
 * m_operation holds the operation begun so that end releases it once.
 */
#include "production/ConfigFileActions.h"

#include "device/CsvFile.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandCatalogue.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "production/ConfigCompareView.h"
#include "production/ProductionPage.h"
#include "protocol/DeviceInfo.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <algorithm>
#include <map>
#include <utility>

namespace zt {
namespace {

using configfile::Grid;

// Shared by the save and open dialogs; saveToFile adds ".json" to a typed name without a suffix so
// the saved file matches this filter.
const QString kFilter = QStringLiteral("Configuration (*.json)");

// Paths appear in messages with the platform's separators.
QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

// The second copy a comparison reads into.
class ConfigFileActions::Copy final : public ProductionSheetLink {
public:
    // A group never set, or a row past its list, reads as empty text, which valueFromText turns
    // into nothing.
    [[nodiscard]] QString value(Grid grid, int row) const override
    {
        const auto it = m_texts.find(grid);
        return it == m_texts.end() ? QString() : it->second.value(row);
    }
    // Pads the group's list with empty rows, so a row can be set before the rows above it.
    void setValue(Grid grid, int row, const QString& text) override
    {
        QStringList& rows = m_texts[grid];
        while (rows.size() <= row)
            rows << QString();
        rows[row] = text;
    }
    // Called before each read-back, so rows the read does not reach are empty rather than left
    // over from the previous read.
    void clear() { m_texts.clear(); }

private:
    // Row texts by group, as the page's read writes them.
    std::map<Grid, QStringList> m_texts;
};

ConfigFileActions::ConfigFileActions(TMDIChild& window, ProductionPage& page)
    : QObject(&page), w(window), m_page(page), m_copy(std::make_unique<Copy>()),
      m_later(window.context().clock->createTimer())
{
    saveButton = new QPushButton;
    loadButton = new QPushButton;
    compareButton = new QPushButton;
    // After "Send All Settings To Device", before "Go Sleep".
    QBoxLayout* row = m_page.buttonRow();
    // Each insert at the same index pushes the earlier ones right, so inserting compare, load,
    // then save leaves them in the order save, load, compare before "Go Sleep".
    const int at = row->indexOf(m_page.goSleepButton);
    row->insertWidget(at, compareButton);
    row->insertWidget(at, loadButton);
    row->insertWidget(at, saveButton);
    // Hidden whenever the differences it shows go stale: after a load, a fresh read or a send.
    m_view = new ConfigCompareView;
    m_page.panelArea()->addWidget(m_view);
    // Captions follow the window's language now and on each later switch.
    applyCaptions(w.logEnglish());
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });

    connect(saveButton, &QPushButton::clicked, this, &ConfigFileActions::saveToFile);
    connect(loadButton, &QPushButton::clicked, this, &ConfigFileActions::loadFromFile);
    connect(compareButton, &QPushButton::clicked, this, &ConfigFileActions::compareWithDevice);
    // The sheet's own chains run as long operations, with the checks and
    // read-backs of this class around them.
    QObject::disconnect(m_page.getAllButton, nullptr, &m_page, nullptr);
    QObject::disconnect(m_page.sendAllButton, nullptr, &m_page, nullptr);
    // With the page's own slot connections removed, these clicks reach getAll and sendAll, which
    // begin the operation before calling the page.
    connect(m_page.getAllButton, &QPushButton::clicked, this, &ConfigFileActions::getAll);
    connect(m_page.sendAllButton, &QPushButton::clicked, this, &ConfigFileActions::sendAll);
    // readEnded ends both the page's own reads and this class's read-backs; onReadEnded tells them
    // apart by m_purpose.
    connect(&m_page, &ProductionPage::readEnded, this, &ConfigFileActions::onReadEnded);
    connect(&m_page, &ProductionPage::sendEnded, this, &ConfigFileActions::onSendEnded);
    // Each answer of a write starts the next group's: what went out is
    // known when the detector stops answering.
    w.addCommonTailHandler([this] { noteStarted(); });
    // Runs the next step with a zero delay, after the current answer's handling has returned.
    m_later->setSingleShot(true);
}

ConfigFileActions::~ConfigFileActions() = default;

void ConfigFileActions::applyCaptions(bool english)
{
    saveButton->setText(english ? QStringLiteral("Save To File…") : QStringLiteral("Сохранить в файл…"));
    loadButton->setText(english ? QStringLiteral("Load From File…") : QStringLiteral("Загрузить из файла…"));
    compareButton->setText(english ? QStringLiteral("Compare With Device") : QStringLiteral("Сравнить с прибором"));
    m_view->applyCaptions(english);
}

void ConfigFileActions::log(bool ok, const QString& english, const QString& russian)
{
    // Green for success, red otherwise, always in both languages.
    w.ProgramLog(ok ? LogColour::Green : LogColour::Red, english, russian);
}

void ConfigFileActions::refuse(const QString& english, const QString& russian)
{
    log(false, english, russian);
    // Besides the red log line, the reason is shown in a message box in the log's current
    // language.
    w.context().prompts->message(w.logEnglish() ? english : russian, QString(), Prompts::Icon::Error);
}

QString ConfigFileActions::fileDirectory() const
{
    const QString folder = w.context().userDocumentsDir;
    // Creates the documents folder if it is missing, so the dialogs open in a folder that exists;
    // the result is not checked.
    QDir().mkpath(folder);
    return folder;
}

// --- What the sheet holds -------------------------------------------------------

QList<Grid> ConfigFileActions::groupsReadOrSent() const
{
    // The groups the sheet's read and write take in, for this detector.
    QList<Grid> out;
    // Settings is skipped when NotSendSettings is 1, Radio when the radio page is hidden, and
    // SensorStatus when the detector's sw_min is below commands::kSensStatusMinSwMin.
    for (const Grid g : configfile::allGroups()) {
        if (g == Grid::Settings && w.NotSendSettings == 1)
            continue;
        if (g == Grid::Radio && !w.pageVisible(TMDIChild::PageRadio))
            continue;
        if (g == Grid::SensorStatus && w.GetInfDeviceS.sw_min < commands::kSensStatusMinSwMin)
            continue;
        out << g;
    }
    return out;
}

configfile::Configuration ConfigFileActions::fromSheet(const QList<Grid>& groups) const
{
    // Reads the page's texts with the held configuration's layout (m_layout), not the detector's;
    // groups whose rows are all empty are dropped.
    return configfile::fromSheet([this](Grid g, int row) { return m_page.value(g, row); }, m_layout, groups,
                                 w.decimalSeparator());
}

std::optional<configfile::Configuration> ConfigFileActions::sheetConfiguration() const
{
    // Nothing is held until a read has succeeded or a file has loaded.
    if (!m_source)
        return std::nullopt;
    // Every group the sheet shows, including Radio and SensorStatus even when they would not be
    // written; only Settings follows NotSendSettings.
    QList<Grid> groups = configfile::allGroups();
    if (w.NotSendSettings == 1)
        groups.removeAll(Grid::Settings);
    configfile::Configuration c = fromSheet(groups);
    c.source = *m_source;
    return c;
}

// Only the identity fields are filled; saved and program stay empty until a save stamps them.
configfile::Source ConfigFileActions::sourceOfDetector() const
{
    const TGetInfDeviceS_struct& info = w.GetInfDeviceS;
    configfile::Source s;
    s.serialNumber = info.sn;
    s.firmware = devinfo::versionText(info.sw_maj, info.sw_min);
    s.hardware = devinfo::versionText(info.hw_maj, info.hw_min);
    s.cpuId = info.cpu_id;
    return s;
}

// --- Save and load ------------------------------------------------------------

void ConfigFileActions::saveToFile()
{
    if (!m_source) {
        // With nothing held, saveTo refuses with its message, without asking for a path.
        saveTo(QString()); // says why
        return;
    }
    // Suggests a name such as "config-12345-yyyyMMdd-HHmmss.json" in the documents folder, from
    // the held serial number and the clock's current time.
    const QString suggested = QDir(fileDirectory())
                                  .filePath(QStringLiteral("config-%1-%2.json")
                                                .arg(m_source->serialNumber)
                                                .arg(w.context().clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = w.context().prompts->saveFileName(
        w.logEnglish() ? QStringLiteral("Save Configuration") : QStringLiteral("Сохранить конфигурацию"), suggested,
        kFilter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // A name typed without a suffix would not show in the load dialog's list.
    saveTo(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".json") : path);
}

// Returns false when nothing is held or the write fails; the save time and program version stamp
// only the written copy, not m_source.
bool ConfigFileActions::saveTo(const QString& path)
{
    std::optional<configfile::Configuration> c = sheetConfiguration();
    if (!c) {
        refuse(QStringLiteral("Nothing to save: read a detector with \"Get All Settings From Device\" or load a file "
                              "first."),
               QStringLiteral("Нечего сохранять: сначала прочитайте прибор кнопкой \"Get All Settings From Device\" "
                              "или загрузите файл."));
        return false;
    }
    c->source.saved = w.context().clock->now().toString(Qt::ISODate);
    c->source.program = QCoreApplication::applicationVersion();
    // writeWhole fills error when it fails, and the text is quoted in both messages.
    if (QString error; !csvfile::writeWhole(path, configfile::write(*c), error)) {
        refuse(QStringLiteral("The configuration was not saved: cannot write %1: %2.").arg(nativePath(path), error),
               QStringLiteral("Конфигурация не сохранена: нельзя записать %1: %2.").arg(nativePath(path), error));
        return false;
    }
    log(true, QStringLiteral("Configuration saved to %1.").arg(nativePath(path)),
        QStringLiteral("Конфигурация сохранена в %1.").arg(nativePath(path)));
    return true;
}

void ConfigFileActions::loadFromFile()
{
    const QString path = w.context().prompts->openFileName(
        w.logEnglish() ? QStringLiteral("Load Configuration") : QStringLiteral("Загрузить конфигурацию"),
        fileDirectory(), kFilter);
    if (!path.isEmpty())
        loadFrom(path);
}

// Opens, parses, checks against this detector's layout and firmware, then checks the values, and
// only then touches the sheet, so a refused file leaves the sheet and the held configuration
// unchanged.
bool ConfigFileActions::loadFrom(const QString& path)
{
    const QString shown = nativePath(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("The file %1 was not loaded: %2.").arg(shown, file.errorString()),
               QStringLiteral("Файл %1 не загружен: %2.").arg(shown, file.errorString()));
        return false;
    }
    const configfile::ReadResult result = configfile::read(file.readAll());
    if (!result.config) {
        refuse(QStringLiteral("The file %1 was not loaded: %2.").arg(shown, result.errorEnglish),
               QStringLiteral("Файл %1 не загружен: %2.").arg(shown, result.errorRussian));
        return false;
    }
    const configfile::Configuration& c = *result.config;
    // valueRefusal runs only when the file suits the detector, so a refusal gives one reason.
    configfile::Refusal refusal = configfile::refusalFor(c, w.settingsLayout(), sourceOfDetector().firmware);
    if (refusal.isEmpty())
        refusal = configfile::valueRefusal(c);
    if (!refusal.isEmpty()) {
        refuse(QStringLiteral("The file %1 was not loaded. ").arg(shown) + refusal.english,
               QStringLiteral("Файл %1 не загружен. ").arg(shown) + refusal.russian);
        return false;
    }

    // Every grid takes the file's values; a group the file lacks is blank.
    const QChar sep = w.decimalSeparator();
    // The Settings inclusion follows the file: on only when the file has a Settings group.
    m_page.includeSettings(c.groups.count(Grid::Settings) != 0);
    for (const Grid g : configfile::allGroups()) {
        const auto it = c.groups.find(g);
        // Rows are counted by the page's row names: if the file has 5 values and the page 7 rows,
        // rows 5 and 6 are set blank, and values past the page's rows are not shown.
        const int rows = int(ProductionPage::rowNames(int(g)).size());
        for (int r = 0; r < rows; ++r) {
            const bool filled = it != c.groups.end() && r < it->second.size();
            m_page.setValue(g, r, filled ? configfile::textFromValue(it->second[r], sep) : QString());
        }
    }
    m_page.writeAllRowNames();
    // Differences shown were the old contents'.
    m_view->hide();
    // From here the file is the held configuration: m_source allows save and compare, and a
    // non-empty m_loadedFrom makes the next send an import of m_file.
    m_source = c.source;
    m_layout = c.layout;
    m_loadedFrom = path;
    m_file = c;
    const QString serial = QString::number(c.source.serialNumber);
    log(true,
        QStringLiteral("Configuration loaded from %1 (detector %2, firmware %3).").arg(shown, serial, c.source.firmware),
        QStringLiteral("Конфигурация загружена из %1 (прибор %2, прошивка %3).").arg(shown, serial, c.source.firmware));
    return true;
}

// --- Reads and read-backs -------------------------------------------------------

void ConfigFileActions::onReadEnded(bool gaveUp)
{
    // A read-back into the Copy also ends with readEnded; it goes to finishReadBack and leaves the
    // held configuration alone.
    if (m_purpose != Purpose::None) {
        finishReadBack(gaveUp);
        return;
    }
    // The sheet now holds this detector's configuration.
    if (!gaveUp) {
        m_source = sourceOfDetector();
        m_layout = w.settingsLayout();
        m_loadedFrom.clear();
        m_view->hide();
    }
    // Ends the operation getAll began; with none held it does nothing.
    end();
    emit readFinished(!gaveUp);
}

void ConfigFileActions::compareWithDevice()
{
    const std::optional<configfile::Configuration> c = sheetConfiguration();
    // With nothing held the refusal is shown and compareFinished(-1) is emitted; a refusal for a
    // busy window returns with no signal.
    if (!c) {
        refuse(QStringLiteral("Nothing to compare: read a detector or load a file first."),
               QStringLiteral("Не с чем сравнивать: сначала прочитайте прибор или загрузите файл."));
        emit compareFinished(-1);
        return;
    }
    if (w.refuseWhileOperation() || w.busy())
        return;
    // The comparison's reference is the sheet's groups as held; finishReadBack compares it with
    // the Copy, read only for the groups in groupsReadOrSent.
    m_expected = *c;
    w.ProgramLog(LogColour::Black, QStringLiteral("Comparing the configuration with the device.."),
                 QStringLiteral("Сравнение конфигурации с прибором.."));
    begin(OperationKind::ProductionChain);
    w.asOperation([this] { startReadBack(Purpose::Compare); });
}

// --- Operations -----------------------------------------------------------------

void ConfigFileActions::begin(OperationKind kind)
{
    // m_operation is set only when the window grants the operation, so end releases only what was
    // taken.
    if (w.beginOperation(kind))
        m_operation = kind;
}

void ConfigFileActions::end()
{
    // std::exchange clears m_operation first, so a second call does nothing.
    if (const auto kind = std::exchange(m_operation, std::nullopt))
        w.endOperation(*kind);
}

void ConfigFileActions::getAll()
{
    if (w.refuseWhileOperation() || w.busy())
        return;
    begin(OperationKind::ProductionChain);
    w.asOperation([this] { m_page.getAllSettings(); });
}

void ConfigFileActions::sendAll()
{
    if (w.refuseWhileOperation() || w.busy())
        return;
    // The outcome is reset for each write and tagged with the connected detector's serial number.
    m_outcome = {};
    m_outcome.serialNumber = w.GetInfDeviceS.sn;
    // A loaded file is imported: planned, read first, then written by writeImport.
    if (!m_loadedFrom.isEmpty()) {
        if (!planImport())
            return;
        // A command-line import keeps that source; any other import counts as a file write.
        m_outcome.source = m_writeSource == ConfigWriteOutcome::Source::CommandLine
                               ? ConfigWriteOutcome::Source::CommandLine
                               : ConfigWriteOutcome::Source::File;
        m_outcome.fileName = m_loadedFrom;
        begin(OperationKind::ConfigImport);
        // What the file leaves null keeps the detector's value: read first.
        w.ProgramLog(LogColour::Black, QStringLiteral("Reading the device before writing.."),
                     QStringLiteral("Чтение прибора перед записью.."));
        w.asOperation([this] { startReadBack(Purpose::ReadFirst); });
        return;
    }
    // The sheet as it was read from a detector: its own check, as ever.
    if (const QString refusal = m_page.sendAllRefusal(); !refusal.isEmpty()) {
        w.context().prompts->message(refusal, QString(), Prompts::Icon::Error);
        return;
    }
    m_outcome.source = ConfigWriteOutcome::Source::Sheet;
    // What goes out is the sheet's values for the groups the page writes, tagged with the held
    // source or an empty Source.
    m_outcome.sent = fromSheet(groupsReadOrSent());
    m_outcome.sent.source = m_source.value_or(configfile::Source{});
    if (m_outcome.sent.groups.count(Grid::Radio))
        w.ProgramLog(LogColour::Black,
                     QStringLiteral("The sheet holds radio channel 1 only: this write switches channels 2 and 3 off."),
                     QStringLiteral("Лист содержит только радиоканал 1: эта запись выключит каналы 2 и 3."));
    begin(OperationKind::ProductionChain);
    // m_writing and a cleared m_started must be set before the chain starts, because each answer
    // records the next group's command through noteStarted.
    m_writing = true;
    m_started.clear();
    w.asOperation([this] { m_page.sendAllSettings(); });
    // Records the first group's command, which the common-tail handler would not see before its
    // answer.
    noteStarted();
}

void ConfigFileActions::noteStarted()
{
    // Records only while a write runs and an exchange is under way.
    if (!m_writing || !w.busy())
        return;
    const int command = w.exchange().command();
    // Repeats of the last command are dropped, so answers arriving while commands A, A, B run give
    // [A, B]: each group's command appears once, in sending order.
    if (m_started.isEmpty() || m_started.last() != command)
        m_started << command;
}

void ConfigFileActions::logWhatIsLeft()
{
    QStringList answered;
    QStringList unanswered;
    QStringList notSent;
    for (const auto& [grid, values] : m_outcome.sent.groups) {
        // A command followed by another in m_started was answered, because the next group starts
        // only on an answer; the last one was sent without one. With m_started [A, B] and groups
        // sending A, B and C: A written, B unanswered, C not written.
        const int at = int(m_started.indexOf(ProductionPage::sendCommand(grid)));
        const QString label = configfile::groupLabel(grid);
        if (at < 0)
            notSent << label;
        else if (at + 1 < m_started.size())
            answered << label;
        else
            unanswered << label;
    }
    const QString none = QStringLiteral("-");
    const auto list = [&](const QStringList& l) { return l.isEmpty() ? none : l.join(QStringLiteral(", ")); };
    log(false,
        QStringLiteral("The detector stopped answering. Written: %1. Sent without an answer: %2. Not written: %3.")
            .arg(list(answered), list(unanswered), list(notSent)),
        QStringLiteral("Прибор перестал отвечать. Записано: %1. Отправлено без ответа: %2. Не записано: %3.")
            .arg(list(answered), list(unanswered), list(notSent)));
}

// Builds m_plan from m_file with the groups this detector takes; returns false after refusing and
// emitting writeRefused, or true with the plan ready for the read before writing.
bool ConfigFileActions::planImport()
{
    const configfile::Configuration& f = m_file;
    const QString shown = nativePath(m_loadedFrom);
    auto refuseImport = [&](const QString& english, const QString& russian) {
        refuse(QStringLiteral("Nothing was written from %1: %2").arg(shown, english),
               QStringLiteral("Из %1 ничего не записано: %2").arg(shown, russian));
        emit writeRefused();
        return false;
    };
    const QList<Grid> writable = groupsReadOrSent();
    // Compares the file's serial number with the connected detector's; only then are coefficient
    // groups questioned.
    const bool otherDetector = f.source.serialNumber != w.GetInfDeviceS.sn;
    m_plan = {};
    m_plan.source = f.source;
    m_plan.layout = f.layout;
    QStringList coefficients;
    for (const auto& [grid, values] : f.groups) {
        const bool any = std::any_of(values.begin(), values.end(), [](const configfile::Value& v) {
            return !std::holds_alternative<std::monostate>(v);
        });
        // A group null as a whole was not read: nothing of it is written.
        if (!any)
            continue;
        const QString label = configfile::groupLabel(grid);
        // A file group the page does not write refuses the whole import, except Settings, which is
        // dropped quietly.
        if (!writable.contains(grid)) {
            if (grid == Grid::Settings)
                continue; // the box in front of "Settings" is cleared
            if (grid == Grid::SensorStatus)
                return refuseImport(
                    QStringLiteral("it holds the group \"%1\", which the firmware of this detector (%2) cannot "
                                   "take.")
                        .arg(label, sourceOfDetector().firmware),
                    QStringLiteral("в нём группа \"%1\", которую прошивка этого прибора (%2) не принимает.")
                        .arg(label, sourceOfDetector().firmware));
            return refuseImport(
                QStringLiteral("it holds the group \"%1\", and the Radio page of this detector is hidden.").arg(label),
                QStringLiteral("в нём группа \"%1\", а страница радио этого прибора скрыта.").arg(label));
        }
        if (otherDetector && (grid == Grid::CoefO2 || grid == Grid::CoefCO || grid == Grid::CoefH2S))
            coefficients << label;
        // The file's written texts travel with the plan so that messages quote the file's own
        // notation.
        m_plan.groups[grid] = values;
        if (const auto it = f.written.find(grid); it != f.written.end())
            m_plan.written[grid] = it->second;
    }
    if (!coefficients.isEmpty()) {
        // Coefficients belong to the sensors of the detector they were read from.
        const QString from = QString::number(f.source.serialNumber);
        const QString to = QString::number(w.GetInfDeviceS.sn);
        const QString groups = coefficients.join(QStringLiteral(", "));
        bool include = false;
        // A preset answer in m_otherCoefficients is used without asking; otherwise the user is
        // asked once for all the coefficient groups.
        if (m_otherCoefficients) {
            include = *m_otherCoefficients;
        } else {
            include = w.context().prompts->question(
                w.logEnglish()
                    ? QStringLiteral("The file was saved from detector %1; this is detector %2. Its sensor coefficients "
                                     "(%3) belong to the sensors of detector %1. Write them into this detector too?")
                          .arg(from, to, groups)
                    : QStringLiteral("Файл сохранён с прибора %1, а это прибор %2. Коэффициенты датчиков (%3) "
                                     "относятся к датчикам прибора %1. Записать их и в этот прибор?")
                          .arg(from, to, groups),
                QString());
        }
        if (include) {
            w.ProgramLog(LogColour::Black,
                         QStringLiteral("The sensor coefficients of detector %1 are written into detector %2 as asked.")
                             .arg(from, to),
                         QStringLiteral("Коэффициенты датчиков прибора %1 записываются в прибор %2, как указано.")
                             .arg(from, to));
        } else {
            // Declining drops all three coefficient groups, values and written texts both.
            for (const Grid g : {Grid::CoefO2, Grid::CoefCO, Grid::CoefH2S}) {
                m_plan.groups.erase(g);
                m_plan.written.erase(g);
            }
            log(false,
                QStringLiteral("Not written: %1. The file was saved from detector %2; these belong to its sensors, "
                               "not to those of detector %3.")
                    .arg(groups, from, to),
                QStringLiteral("Не записаны: %1. Файл сохранён с прибора %2; они относятся к его датчикам, а не к "
                               "датчикам прибора %3.")
                    .arg(groups, from, to));
        }
    }
    // After the drops, an import with nothing left to write is refused rather than run as an empty
    // write.
    if (m_plan.groups.empty())
        return refuseImport(QStringLiteral("it holds no values this detector can take."),
                            QStringLiteral("в нём нет значений, которые может принять этот прибор."));
    if (m_plan.groups.count(Grid::Radio))
        w.ProgramLog(LogColour::Black,
                     QStringLiteral("The file holds radio channel 1 only: this write switches channels 2 and 3 off."),
                     QStringLiteral("Файл содержит только радиоканал 1: эта запись выключит каналы 2 и 3."));
    // Values finer than the detector keeps are written anyway; each is only logged with the value
    // kept.
    for (const configfile::Rounding& r : configfile::roundedRows(m_plan)) {
        const QString label = configfile::groupLabel(r.grid);
        // In the file's notation, beside the file's text.
        const QString stored = QString::number(r.stored, 'g', 15);
        w.ProgramLog(LogColour::Black,
                     QStringLiteral("%1, %2: %3 is kept by the detector as %4.").arg(label, r.row, r.written, stored),
                     QStringLiteral("%1, %2: %3 хранится в приборе как %4.").arg(label, r.row, r.written, stored));
    }
    return true;
}

configfile::Configuration ConfigFileActions::readCopy() const
{
    // Reads the Copy with the detector's current layout and only the groups the page reads; groups
    // left all empty are dropped.
    return configfile::fromSheet([this](Grid g, int row) { return m_copy->value(g, row); }, w.settingsLayout(),
                                 groupsReadOrSent(), w.decimalSeparator());
}

void ConfigFileActions::writeImport()
{
    const QChar sep = w.decimalSeparator();
    // The detector as read just before the write, kept as the outcome's "before".
    m_outcome.before = readCopy();
    m_outcome.before.source = sourceOfDetector();
    std::map<Grid, QStringList> texts;
    // Values are changed in place, so after the loop m_plan holds a value in every row and serves
    // as what is checked, sent and expected back.
    for (auto& [grid, values] : m_plan.groups) {
        const QStringList names = configfile::rowNames(grid, m_plan.layout);
        QStringList rows;
        // Counts the file's values for the group, not the page's rows.
        for (int r = 0; r < values.size(); ++r) {
            if (!std::holds_alternative<std::monostate>(values[r])) {
                rows << configfile::textFromValue(values[r], sep);
                continue;
            }
            // The row keeps the detector's value, sent back as it was read.
            const QString current = m_copy->value(grid, r);
            // A row null in the file and empty in the read cannot keep its value, so the whole
            // write is refused before anything is sent.
            if (current.isEmpty()) {
                const QString label = configfile::groupLabel(grid);
                refuse(QStringLiteral("Nothing was written: \"%1\", row \"%2\" is null in the file and was not read "
                                      "from the device, so it cannot be kept.")
                           .arg(label, names.value(r)),
                       QStringLiteral("Ничего не записано: \"%1\", строка \"%2\" пуста в файле и не прочитана из "
                                      "прибора, её значение нельзя сохранить.")
                           .arg(label, names.value(r)));
                end();
                emit writeRefused();
                return;
            }
            rows << current;
            values[r] = configfile::valueFromText(current, sep);
            // The written text is replaced only where the file's list reaches this row, so
            // messages quote the detector's text for a kept row.
            if (r < m_plan.written[grid].size())
                m_plan.written[grid][r] = current;
        }
        texts[grid] = rows;
    }
    // The rules that tie rows together, now that every row holds a value.
    configfile::Refusal refusal = configfile::valueRefusal(m_plan);
    if (refusal.isEmpty()) {
        // The page's own check of the texts to send; its one message serves for both languages.
        if (const QString page = m_page.sendRefusal(texts); !page.isEmpty())
            refusal = {page, page};
    }
    if (!refusal.isEmpty()) {
        const QString shown = nativePath(m_loadedFrom);
        refuse(QStringLiteral("Nothing was written from %1: %2").arg(shown, refusal.english),
               QStringLiteral("Из %1 ничего не записано: %2").arg(shown, refusal.russian));
        end();
        emit writeRefused();
        return;
    }
    // A later verify compares the read-back with this filled plan, not with the sheet.
    m_expected = m_plan;
    m_outcome.sent = m_plan;
    m_writing = true;
    m_started.clear();
    // noteStarted right after the call records the first group's command, as in sendAll; false
    // from sendGroups means no group was started.
    const bool started = m_page.sendGroups(texts);
    noteStarted();
    if (!started) {
        m_writing = false;
        refuse(QStringLiteral("Nothing was written: no group is left to write."),
               QStringLiteral("Ничего не записано: не осталось групп для записи."));
        end();
        emit writeRefused();
    }
}

void ConfigFileActions::endWrite(bool written, int differences)
{
    m_outcome.written = written;
    // differences is -1 when nothing was read back, 0 when the read-back matched, and above 0 with
    // the list kept; a write that did not end is never verified.
    m_outcome.verified = written && differences == 0;
    m_outcome.differences = differences > 0 ? m_differences : QList<configfile::Difference>{};
    end();
    emit sendFinished(written, differences);
    emit writeEnded(m_outcome);
}

void ConfigFileActions::onSendEnded(bool gaveUp)
{
    // The detector has changed since the differences shown.
    m_view->hide();
    // Writing stops here, so late answers no longer add commands to m_started.
    m_writing = false;
    if (gaveUp) {
        logWhatIsLeft();
        log(false, QStringLiteral("Configuration not verified: the write did not end."),
            QStringLiteral("Конфигурация не проверена: запись не завершена."));
        endWrite(false, -1);
        return;
    }
    // Without verification the write counts as done with -1 differences.
    if (!m_verifyAfterSend) {
        endWrite(true, -1);
        return;
    }
    // What went out: an import's plan, else the sheet as it still holds it.
    if (m_operation != OperationKind::ConfigImport)
        m_expected = fromSheet(groupsReadOrSent());
    w.ProgramLog(LogColour::Black, QStringLiteral("Reading the configuration back.."),
                 QStringLiteral("Чтение конфигурации для проверки.."));
    // Out of the answer's handling: the read starts a new exchange.
    m_later->onTimeout = [this] { w.asOperation([this] { startReadBack(Purpose::Verify); }); };
    m_later->start(0);
}

void ConfigFileActions::startReadBack(Purpose purpose)
{
    // m_purpose makes the coming readEnded go to finishReadBack; the Copy is cleared so the
    // comparison sees only this read.
    m_purpose = purpose;
    m_copy->clear();
    // The page's reads go into the Copy instead of the sheet; the list handed to the callback is
    // not used.
    m_page.setReadTarget(m_copy.get(), [](const QStringList&) {});
    m_page.getAllSettings();
}

void ConfigFileActions::finishReadBack(bool gaveUp)
{
    // m_purpose is reset and the sheet made the read target again first, so the next readEnded is
    // treated as the page's own.
    const Purpose purpose = std::exchange(m_purpose, Purpose::None);
    m_page.setReadTarget(nullptr);
    const bool verify = purpose == Purpose::Verify;
    // The read before an import: a failure ends with sendFinished(false, -1) and no writeEnded;
    // success runs writeImport after this answer's handling.
    if (purpose == Purpose::ReadFirst) {
        if (gaveUp) {
            log(false, QStringLiteral("Nothing was written: the device could not be read first."),
                QStringLiteral("Ничего не записано: прибор не удалось прочитать перед записью."));
            end();
            emit sendFinished(false, -1);
            return;
        }
        // Out of the answer's handling: the write starts a new exchange.
        m_later->onTimeout = [this] { w.asOperation([this] { writeImport(); }); };
        m_later->start(0);
        return;
    }
    // A verify read that fails still reports the write as done, with -1 differences; a compare
    // ends with compareFinished(-1).
    if (gaveUp) {
        if (verify)
            log(false, QStringLiteral("Configuration not verified: it could not be read back."),
                QStringLiteral("Конфигурация не проверена: её не удалось прочитать."));
        else
            log(false, QStringLiteral("Not compared: the device could not be read."),
                QStringLiteral("Сравнение не выполнено: прибор не прочитан."));
        if (verify) {
            endWrite(true, -1);
        } else {
            end();
            emit compareFinished(-1);
        }
        return;
    }
    const configfile::Configuration device = readCopy();
    // Row by row over m_expected's groups, so groups missing from the Copy count as not read.
    m_differences = configfile::compare(m_expected, device);
    const int n = int(m_differences.size());
    const bool english = w.logEnglish();
    const QChar sep = w.decimalSeparator();
    if (verify) {
        if (n == 0)
            log(true, QStringLiteral("Configuration verified."), QStringLiteral("Конфигурация проверена."));
        else
            log(false, QStringLiteral("Configuration differs from what was sent; rows that differ: %1").arg(n),
                QStringLiteral("Конфигурация отличается от отправленной; строк с отличиями: %1").arg(n));
    } else {
        // Only a comparison shows the differences in the view; a verify reports them in the log
        // alone.
        m_view->showDifferences(m_differences, sep, english);
        if (n == 0)
            log(true, QStringLiteral("The device has the configuration of the sheet: no differences."),
                QStringLiteral("Конфигурация прибора совпадает с листом: различий нет."));
        else
            log(false, QStringLiteral("The device differs from the sheet; rows that differ: %1").arg(n),
                QStringLiteral("Прибор отличается от листа; строк с отличиями: %1").arg(n));
    }
    for (const auto& d : m_differences) {
        // Four cells per difference: group, row, expected and actual, each in its language.
        const QStringList en = ConfigCompareView::cells(d, sep, true);
        const QStringList ru = ConfigCompareView::cells(d, sep, false);
        if (verify)
            log(false, QStringLiteral("  %1, %2: sent %3, read %4").arg(en[0], en[1], en[2], en[3]),
                QStringLiteral("  %1, %2: отправлено %3, прочитано %4").arg(ru[0], ru[1], ru[2], ru[3]));
        else
            log(false, QStringLiteral("  %1, %2: file %3, device %4").arg(en[0], en[1], en[2], en[3]),
                QStringLiteral("  %1, %2: файл %3, прибор %4").arg(ru[0], ru[1], ru[2], ru[3]));
    }
    if (verify) {
        // The detector as read back, kept as the outcome's "after".
        m_outcome.after = device;
        m_outcome.after.source = sourceOfDetector();
        endWrite(true, n);
    } else {
        end();
        emit compareFinished(n);
    }
}

} // namespace zt
