#include "app/SimulatorMenu.h"

#include "app/SimulatedBench.h"
#include "nfc/CommandNumbers.h"
#include "sim/SimDetectorFirmware.h"

#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QWidgetAction>

namespace zt {
namespace {

QString text(bool english, const char* en, const char* ru)
{
    return QString::fromUtf8(english ? en : ru);
}

struct SpanField {
    const char* english;
    const char* russian;
    double maximum;
    int decimals;
};
constexpr SpanField kSpanFields[4] = {
    {"O2, vol%", "O2, об.%", 100.0, 1},
    {"CO, ppm", "CO, ppm", 2000.0, 1},
    {"H2S, ppm", "H2S, ppm", 500.0, 1},
    {"CH4, vol%", "CH4, об.%", 5.0, 2},
};

} // namespace

SimulatorMenu::SimulatorMenu(SimulatedBench& bench, QMainWindow& window, bool english)
    : QObject(&window), m_bench(bench)
{
    m_menu = window.menuBar()->addMenu(text(english, "Simulator", "Симулятор"));
    m_menu->setObjectName(QStringLiteral("SimulatorMenu"));

    auto* exposure = new QActionGroup(this);
    cleanAir = m_menu->addAction(text(english, "Clean air", "Чистый воздух"));
    zeroGas = m_menu->addAction(text(english, "Zero gas (N2)", "Нулевой газ (N2)"));
    spanGas = m_menu->addAction(text(english, "Span gas", "Поверочная газовая смесь"));
    for (QAction* a : {cleanAir, zeroGas, spanGas}) {
        a->setCheckable(true);
        exposure->addAction(a);
        connect(a, &QAction::triggered, this, &SimulatorMenu::applyExposure);
    }
    cleanAir->setChecked(true);

    // The span gas concentrations, edited in place.
    QMenu* spanMenu = m_menu->addMenu(text(english, "Span gas concentrations", "Концентрации поверочной смеси"));
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    const sim::GasLevels& span = bench.firmware().gas.span;
    const std::array<double, 4> values{span.o2, span.co, span.h2s, span.ch4};
    for (std::size_t i = 0; i < spanValues.size(); ++i) {
        auto* box = new QDoubleSpinBox;
        box->setDecimals(kSpanFields[i].decimals);
        box->setRange(0.0, kSpanFields[i].maximum);
        box->setValue(values[i]);
        connect(box, &QDoubleSpinBox::valueChanged, this, &SimulatorMenu::applySpanValues);
        layout->addRow(text(english, kSpanFields[i].english, kSpanFields[i].russian), box);
        spanValues[i] = box;
    }
    auto* formAction = new QWidgetAction(spanMenu);
    formAction->setDefaultWidget(form);
    spanMenu->addAction(formAction);

    m_menu->addSeparator();
    tagLifted = m_menu->addAction(text(english, "Tag lifted off the reader", "Прибор снят со считывателя"));
    readerUnplugged = m_menu->addAction(text(english, "Reader unplugged", "Считыватель отключен"));
    detectorSilent = m_menu->addAction(text(english, "Detector silent", "Прибор не отвечает"));
    for (QAction* a : {tagLifted, readerUnplugged, detectorSilent})
        a->setCheckable(true);
    connect(tagLifted, &QAction::toggled, this, [this](bool on) { m_bench.setTagLifted(on); });
    connect(readerUnplugged, &QAction::toggled, this, [this](bool on) {
        m_bench.setReaderUnplugged(on);
        // A tag needs a reader to lie on.
        tagLifted->setEnabled(!on);
    });
    connect(detectorSilent, &QAction::toggled, this,
            [this](bool on) { m_bench.firmware().faults.ignoreRequests = on; });
    // Acknowledged but not kept: what a read-back after a write catches.
    dropAlarmsWrite = m_menu->addAction(text(english, "Drop the next write of the alarm thresholds",
                                             "Не сохранить следующую запись порогов тревоги"));
    connect(dropAlarmsWrite, &QAction::triggered, this,
            [this] { m_bench.firmware().dropNextWriteOf = cmd::kSendAlarmSignaling; });
}

void SimulatorMenu::applyExposure()
{
    auto& gas = m_bench.firmware().gas;
    gas.exposure = spanGas->isChecked()   ? sim::Exposure::SpanGas
                   : zeroGas->isChecked() ? sim::Exposure::ZeroGas
                                          : sim::Exposure::CleanAir;
}

void SimulatorMenu::applySpanValues()
{
    auto& span = m_bench.firmware().gas.span;
    span.o2 = spanValues[0]->value();
    span.co = spanValues[1]->value();
    span.h2s = spanValues[2]->value();
    span.ch4 = spanValues[3]->value();
}

} // namespace zt
