#include "production/ConfigFileActions.h"

#include "device/CsvFile.h"
#include "device/TMDIChild.h"
#include "nfc/CommandCatalogue.h"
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

#include <map>

namespace zt {
namespace {

using configfile::Grid;

const QString kFilter = QStringLiteral("Configuration (*.json)");

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

// The second copy a comparison reads into.
class ConfigFileActions::Copy final : public ProductionSheetLink {
public:
    [[nodiscard]] QString value(Grid grid, int row) const override
    {
        const auto it = m_texts.find(grid);
        return it == m_texts.end() ? QString() : it->second.value(row);
    }
    void setValue(Grid grid, int row, const QString& text) override
    {
        QStringList& rows = m_texts[grid];
        while (rows.size() <= row)
            rows << QString();
        rows[row] = text;
    }
    void clear() { m_texts.clear(); }

private:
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
    const int at = row->indexOf(m_page.goSleepButton);
    row->insertWidget(at, compareButton);
    row->insertWidget(at, loadButton);
    row->insertWidget(at, saveButton);
    m_view = new ConfigCompareView;
    m_page.panelArea()->addWidget(m_view);
    applyCaptions(w.logEnglish());
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });

    connect(saveButton, &QPushButton::clicked, this, &ConfigFileActions::saveToFile);
    connect(loadButton, &QPushButton::clicked, this, &ConfigFileActions::loadFromFile);
    connect(compareButton, &QPushButton::clicked, this, &ConfigFileActions::compareWithDevice);
    connect(&m_page, &ProductionPage::readEnded, this, &ConfigFileActions::onReadEnded);
    connect(&m_page, &ProductionPage::sendEnded, this, &ConfigFileActions::onSendEnded);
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
    w.ProgramLog(ok ? LogColour::Green : LogColour::Red, english, russian);
}

void ConfigFileActions::refuse(const QString& english, const QString& russian)
{
    log(false, english, russian);
    w.context().prompts->message(w.logEnglish() ? english : russian, QString(), Prompts::Icon::Error);
}

QString ConfigFileActions::fileDirectory() const
{
    const QString folder = w.context().userDocumentsDir;
    QDir().mkpath(folder);
    return folder;
}

// --- What the sheet holds -------------------------------------------------------

QList<Grid> ConfigFileActions::groupsReadOrSent() const
{
    // The groups the sheet's read and write take in, for this detector.
    QList<Grid> out;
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
    return configfile::fromSheet([this](Grid g, int row) { return m_page.value(g, row); }, m_layout, groups,
                                 w.decimalSeparator());
}

std::optional<configfile::Configuration> ConfigFileActions::sheetConfiguration() const
{
    if (!m_source)
        return std::nullopt;
    QList<Grid> groups = configfile::allGroups();
    if (w.NotSendSettings == 1)
        groups.removeAll(Grid::Settings);
    configfile::Configuration c = fromSheet(groups);
    c.source = *m_source;
    return c;
}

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
        saveTo(QString()); // says why
        return;
    }
    const QString suggested = QDir(fileDirectory())
                                  .filePath(QStringLiteral("config-%1-%2.json")
                                                .arg(m_source->serialNumber)
                                                .arg(w.context().clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = w.context().prompts->saveFileName(
        w.logEnglish() ? QStringLiteral("Save Configuration") : QStringLiteral("Сохранить конфигурацию"), suggested,
        kFilter);
    if (path.isEmpty())
        return;
    // A name typed without a suffix would not show in the load dialog's list.
    saveTo(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".json") : path);
}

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
    const configfile::Refusal refusal =
        configfile::refusalFor(c, w.settingsLayout(), sourceOfDetector().firmware);
    if (!refusal.isEmpty()) {
        refuse(QStringLiteral("The file %1 was not loaded. ").arg(shown) + refusal.english,
               QStringLiteral("Файл %1 не загружен. ").arg(shown) + refusal.russian);
        return false;
    }

    // Every grid takes the file's values; a group the file lacks is blank.
    const QChar sep = w.decimalSeparator();
    m_page.includeSettings(c.groups.count(Grid::Settings) != 0);
    for (const Grid g : configfile::allGroups()) {
        const auto it = c.groups.find(g);
        const int rows = int(ProductionPage::rowNames(int(g)).size());
        for (int r = 0; r < rows; ++r) {
            const bool filled = it != c.groups.end() && r < it->second.size();
            m_page.setValue(g, r, filled ? configfile::textFromValue(it->second[r], sep) : QString());
        }
    }
    m_page.writeAllRowNames();
    // Differences shown were the old contents'.
    m_view->hide();
    m_source = c.source;
    m_layout = c.layout;
    const QString serial = QString::number(c.source.serialNumber);
    log(true,
        QStringLiteral("Configuration loaded from %1 (detector %2, firmware %3).").arg(shown, serial, c.source.firmware),
        QStringLiteral("Конфигурация загружена из %1 (прибор %2, прошивка %3).").arg(shown, serial, c.source.firmware));
    return true;
}

// --- Reads and read-backs -------------------------------------------------------

void ConfigFileActions::onReadEnded(bool gaveUp)
{
    if (m_purpose != Purpose::None) {
        finishReadBack(gaveUp);
        return;
    }
    // The sheet now holds this detector's configuration.
    if (!gaveUp) {
        m_source = sourceOfDetector();
        m_layout = w.settingsLayout();
        m_view->hide();
    }
    emit readFinished(!gaveUp);
}

void ConfigFileActions::compareWithDevice()
{
    const std::optional<configfile::Configuration> c = sheetConfiguration();
    if (!c) {
        refuse(QStringLiteral("Nothing to compare: read a detector or load a file first."),
               QStringLiteral("Не с чем сравнивать: сначала прочитайте прибор или загрузите файл."));
        emit compareFinished(-1);
        return;
    }
    if (w.busy())
        return;
    m_expected = *c;
    w.ProgramLog(LogColour::Black, QStringLiteral("Comparing the configuration with the device.."),
                 QStringLiteral("Сравнение конфигурации с прибором.."));
    startReadBack(Purpose::Compare);
}

void ConfigFileActions::onSendEnded(bool gaveUp)
{
    // The detector has changed since the differences shown.
    m_view->hide();
    if (gaveUp) {
        log(false, QStringLiteral("Configuration not verified: the write did not end."),
            QStringLiteral("Конфигурация не проверена: запись не завершена."));
        emit sendFinished(false, -1);
        return;
    }
    if (!m_verifyAfterSend) {
        emit sendFinished(true, -1);
        return;
    }
    // What went out, as the sheet still holds it.
    m_expected = fromSheet(groupsReadOrSent());
    w.ProgramLog(LogColour::Black, QStringLiteral("Reading the configuration back.."),
                 QStringLiteral("Чтение конфигурации для проверки.."));
    // Out of the answer's handling: the read starts a new exchange.
    m_later->onTimeout = [this] { startReadBack(Purpose::Verify); };
    m_later->start(0);
}

void ConfigFileActions::startReadBack(Purpose purpose)
{
    m_purpose = purpose;
    m_copy->clear();
    m_page.setReadTarget(m_copy.get(), [](const QStringList&) {});
    m_page.getAllSettings();
}

void ConfigFileActions::finishReadBack(bool gaveUp)
{
    const Purpose purpose = std::exchange(m_purpose, Purpose::None);
    m_page.setReadTarget(nullptr);
    const bool verify = purpose == Purpose::Verify;
    if (gaveUp) {
        if (verify)
            log(false, QStringLiteral("Configuration not verified: it could not be read back."),
                QStringLiteral("Конфигурация не проверена: её не удалось прочитать."));
        else
            log(false, QStringLiteral("Not compared: the device could not be read."),
                QStringLiteral("Сравнение не выполнено: прибор не прочитан."));
        if (verify)
            emit sendFinished(true, -1);
        else
            emit compareFinished(-1);
        return;
    }
    const configfile::Configuration device = configfile::fromSheet(
        [this](Grid g, int row) { return m_copy->value(g, row); }, w.settingsLayout(), groupsReadOrSent(),
        w.decimalSeparator());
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
        m_view->showDifferences(m_differences, sep, english);
        if (n == 0)
            log(true, QStringLiteral("The device has the configuration of the sheet: no differences."),
                QStringLiteral("Конфигурация прибора совпадает с листом: различий нет."));
        else
            log(false, QStringLiteral("The device differs from the sheet; rows that differ: %1").arg(n),
                QStringLiteral("Прибор отличается от листа; строк с отличиями: %1").arg(n));
    }
    for (const auto& d : m_differences) {
        const QStringList en = ConfigCompareView::cells(d, sep, true);
        const QStringList ru = ConfigCompareView::cells(d, sep, false);
        if (verify)
            log(false, QStringLiteral("  %1, %2: sent %3, read %4").arg(en[0], en[1], en[2], en[3]),
                QStringLiteral("  %1, %2: отправлено %3, прочитано %4").arg(ru[0], ru[1], ru[2], ru[3]));
        else
            log(false, QStringLiteral("  %1, %2: file %3, device %4").arg(en[0], en[1], en[2], en[3]),
                QStringLiteral("  %1, %2: файл %3, прибор %4").arg(ru[0], ru[1], ru[2], ru[3]));
    }
    if (verify)
        emit sendFinished(true, n);
    else
        emit compareFinished(n);
}

} // namespace zt
