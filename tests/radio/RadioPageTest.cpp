#include "device/MainPage.h"
#include "radio/LifeEstimate.h"
#include "radio/RadioPage.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

RadioPage& radioPage(DeviceBench& b) { return *qobject_cast<RadioPage*>(b.window->page(TMDIChild::PageRadio)); }

void writeDefaultKey(DeviceBench& b, const QString& key)
{
    QSettings s(b.t.ctx.settingsPath, QSettings::IniFormat);
    s.setValue(QStringLiteral("Radio/DefaultKey"), key);
    s.sync();
}

// Channel 1 only, the case whose estimate the page must show.
radio::RadioSettings oneChannel(std::uint16_t period)
{
    radio::RadioSettings s;
    s.freq1 = 868100000;
    s.power1 = 13;
    s.bandwidth = 1;
    s.sf1 = 12;
    s.codingRate = 2;
    s.address = 0x00ABCDEF;
    s.period = period;
    return s;
}

TEST(RadioPageVisibility, TheSendPeriodDecidesInTheUserMode)
{
    struct Case {
        const char* what;
        bool manufacturing;
        std::uint16_t firstPeriod;
        bool visibleAfterOpen;
        std::uint16_t laterPeriod;
        bool radioActive;
        bool visibleLater;
    } cases[] = {
        {"radio in use", false, 60, true, 0, false, false},
        {"radio off, later on", false, 0, false, 300, false, true},
        {"the active page stays", false, 60, true, 0, true, true},
        {"factory: always", true, 0, true, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b({.manufacturing = c.manufacturing, .open = false});
        b.detector.state.radio.settings.period = c.firstPeriod;
        b.open();
        // In the user mode the window opens as the Main page's show does:
        // the device information, the settings table, then, as the first
        // settings answer, the radio settings.
        EXPECT_EQ(commandsOf(b.takeRequests()), c.manufacturing ? (QList<int>{46, 102}) : (QList<int>{46, 102, 52}));
        EXPECT_EQ(b.window->pageVisible(TMDIChild::PageRadio), c.visibleAfterOpen);
        if (c.radioActive) {
            b.window->setActivePage(TMDIChild::PageRadio);
            ASSERT_TRUE(b.settle());
        }
        b.detector.state.radio.settings.period = c.laterPeriod;
        const auto r = requestsOf(b, [&] { radioPage(b).CR95HF_GetLora(); });
        EXPECT_EQ(commandsOf(r).first(), 52);
        EXPECT_EQ(b.window->pageVisible(TMDIChild::PageRadio), c.visibleLater);
        EXPECT_EQ(b.window->pageControl()->isTabVisible(TMDIChild::PageRadio), c.visibleLater);
        EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    }
}

TEST(RadioPageAnswer, ChannelBoxesAndControlsAfterAnswers)
{
    DeviceBench b;
    RadioPage& page = radioPage(b);
    radio::RadioSettings s = b.detector.state.radio.settings;
    s.freq2 = 0;
    s.bandwidth = 2;
    s.codingRate = 3;
    b.detector.state.radio.settings = s;
    requestsOf(b, [&] { page.getButton->click(); });
    EXPECT_FALSE(page.channelBoxes[1]->isChecked());
    EXPECT_EQ(page.frequencyBoxes[1]->text(), "0");
    for (QWidget* control : {static_cast<QWidget*>(page.frequencyBoxes[1]), static_cast<QWidget*>(page.powerBoxes[1]),
                             static_cast<QWidget*>(page.sfBoxes[1])})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(page.channelBoxes[0]->isChecked());
    EXPECT_TRUE(page.channelBoxes[2]->isChecked());
    EXPECT_EQ(page.frequencyBoxes[0]->value(), 867700000);
    EXPECT_EQ(page.sfBoxes[0]->currentText(), "9");
    EXPECT_EQ(page.powerBoxes[0]->value(), 6);
    EXPECT_EQ(page.sfBoxes[2]->currentText(), "11");
    EXPECT_EQ(page.powerBoxes[2]->value(), 2);
    EXPECT_EQ(page.bandwidthBox->currentText(), "500");
    EXPECT_EQ(page.codingRateBox->currentText(), "4/7");
    EXPECT_EQ(page.addressEdit->text(), "26011BDA");
    EXPECT_EQ(page.periodEdit->text(), "60");

    // A channel 2 frequency again: shown, but the channel stays off.
    s.freq2 = 868100000;
    s.bandwidth = 7; // no such bandwidth: no selection
    b.detector.state.radio.settings = s;
    requestsOf(b, [&] { page.getButton->click(); });
    EXPECT_EQ(page.frequencyBoxes[1]->value(), 868100000);
    EXPECT_FALSE(page.channelBoxes[1]->isChecked());
    EXPECT_EQ(page.bandwidthBox->currentIndex(), -1);

    // Only the user turns a channel on again, at its default frequency.
    page.channelBoxes[1]->click();
    EXPECT_TRUE(page.frequencyBoxes[1]->isEnabled());
    EXPECT_EQ(page.frequencyBoxes[1]->value(), 868500000);
    page.channelBoxes[2]->click();
    EXPECT_EQ(page.frequencyBoxes[2]->text(), "0");
    EXPECT_EQ(page.lifeLabels[2]->text(), radio::kLifeResetText);
}

TEST(RadioPageAnswer, LifeEstimateWithEitherSeparator)
{
    for (const QChar sep : {QChar(','), QChar('.')}) {
        SCOPED_TRACE(QString(sep).toStdString());
        DeviceBench b({.open = false});
        b.t.locale.setDecimalSeparator(sep);
        b.detector.state.radio.settings = oneChannel(60);
        b.open();
        RadioPage& page = radioPage(b);
        // Before any read every channel shows the reset text.
        EXPECT_EQ(page.lifeLabels[0]->text(), radio::kLifeResetText);
        requestsOf(b, [&] { page.getButton->click(); });
        const QString life = QStringLiteral("0") + sep + QStringLiteral("36 years (132 days)");
        EXPECT_EQ(page.lifeLabels[0]->text(), life);
        EXPECT_EQ(page.lifeLabels[1]->text(), radio::kLifeResetText);
        EXPECT_EQ(page.averageValue->text(), QStringLiteral("0") + sep + QStringLiteral("36 (years)"));
        // Another power once settings are read: the estimate follows.
        page.powerBoxes[0]->setValue(2);
        EXPECT_NE(page.lifeLabels[0]->text(), life);
    }
}

TEST(RadioPageKeys, ReadOnlyOnTheFirstAnswerAfterAShowFromVersionTwenty)
{
    struct Case {
        int swMin;
        QList<int> onShow;
    } cases[] = {{19, {52}}, {20, {52, 72}}, {85, {52, 72}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swMin);
        DeviceBench b({.open = false});
        b.detector.state.sw_min = std::uint8_t(c.swMin);
        b.open();
        RadioPage& page = radioPage(b);
        EXPECT_EQ(commandsOf(requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageRadio); })), c.onShow);
        if (c.onShow.contains(72)) {
            EXPECT_EQ(page.nwkSKeyEdit->text(), radio::keyText(b.detector.state.radio.keys.nwkSKey));
            EXPECT_EQ(page.appSKeyEdit->text(), radio::keyText(b.detector.state.radio.keys.appSKey));
        }
        // Later reads of the settings leave the keys alone.
        EXPECT_EQ(commandsOf(requestsOf(b, [&] { page.getButton->click(); })), QList<int>{52});
        // With auto refresh off a second show reads nothing, and the next
        // answer is still the first one after that show.
        b.window->mainPage().autoRefreshButton->click();
        b.window->setActivePage(TMDIChild::PageMain);
        ASSERT_TRUE(b.settle());
        EXPECT_TRUE(requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageRadio); }).isEmpty());
        EXPECT_EQ(commandsOf(requestsOf(b, [&] { page.getButton->click(); })), c.onShow);
    }
}

TEST(RadioPageKeys, TheDefaultKeyComesFromTheSettingsFile)
{
    struct Case {
        const char* stored; // null: no such entry
        const char* shown;
    } cases[] = {
        {nullptr, ""},
        {"00112233445566778899aabbccddeeff", "00112233445566778899AABBCCDDEEFF"},
        {"00112233445566778899AABBCCDDEEF", ""},
        {"00112233445566778899AABBCCDDEEFG", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        DeviceBench b({.open = false});
        b.detector.state.sw_min = 19; // no key read to overwrite the edits
        if (c.stored)
            writeDefaultKey(b, QString::fromLatin1(c.stored));
        b.open();
        RadioPage& page = radioPage(b);
        page.nwkSKeyEdit->setText(QStringLiteral("typed"));
        b.window->setActivePage(TMDIChild::PageRadio);
        ASSERT_TRUE(b.settle());
        EXPECT_EQ(page.nwkSKeyEdit->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(page.appSKeyEdit->text(), QString::fromLatin1(c.shown));
    }
}

TEST(RadioPageKeys, PutChecksLengthAndDigitsAndNeverLogsAKey)
{
    const QString good = QStringLiteral("0123456789ABCDEF0123456789abcdef");
    struct Case {
        const char* what;
        LanguageSetting language;
        QString nwk;
        QString app;
        const char* message; // null: sent
    } cases[] = {
        {"short", LanguageSetting::English, good.left(31), good, "Key lenght is wrong!!!"},
        {"short, Russian", LanguageSetting::Russian, good, good.left(30), "Неправильная длина ключей!!!"},
        {"not hexadecimal", LanguageSetting::English, good, good.left(30) + QStringLiteral("ZZ"),
         "'$ZZ' is not a valid integer value"},
        {"a blank inside", LanguageSetting::English, good.left(10) + QStringLiteral(" ") + good.mid(11), good,
         "'$ B' is not a valid integer value"},
        {"good", LanguageSetting::English, good, good.toLower(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b({.manufacturing = false, .language = c.language, .open = false});
        b.detector.state.sw_min = 19;
        b.open();
        RadioPage& page = radioPage(b);
        page.nwkSKeyEdit->setText(c.nwk);
        page.appSKeyEdit->setText(c.app);
        const auto before = b.detector.state.radio.keys;
        const auto r = requestsOf(b, [&] { page.putKeysButton->click(); });
        if (c.message) {
            EXPECT_TRUE(r.isEmpty());
            EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(b.detector.state.radio.keys, before);
        } else {
            ASSERT_EQ(commandsOf(r), QList<int>{71});
            EXPECT_EQ(r[0].payload.toHex().toUpper(), (good + good).toUpper().toLatin1());
            EXPECT_EQ(radio::keyText(b.detector.state.radio.keys.appSKey), good.toUpper());
            EXPECT_TRUE(b.t.prompts.asked.isEmpty());
        }
        for (const QString& line : b.log()) {
            EXPECT_FALSE(line.contains(QStringLiteral("0123456789"), Qt::CaseInsensitive)) << line.toStdString();
        }
    }
}

TEST(RadioPagePut, SendsWhatThePageShows)
{
    DeviceBench b;
    RadioPage& page = radioPage(b);
    requestsOf(b, [&] { page.getButton->click(); });
    page.channelBoxes[2]->click(); // channel 3 off
    page.powerBoxes[0]->setValue(13);
    page.sfBoxes[0]->setCurrentText(QStringLiteral("12"));
    page.sfBoxes[1]->setCurrentText(QStringLiteral("7"));
    page.bandwidthBox->setCurrentText(QStringLiteral("250"));
    page.codingRateBox->setCurrentText(QStringLiteral("4/8"));
    page.addressEdit->setText(QStringLiteral("$00FF10"));
    page.periodEdit->setText(QStringLiteral("120"));
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { page.putButton->click(); });
    ASSERT_EQ(commandsOf(r), QList<int>{45});
    radio::RadioSettings expected;
    expected.freq1 = 867700000;
    expected.power1 = 13;
    expected.bandwidth = 1;
    expected.sf1 = 12;
    expected.codingRate = 4;
    expected.address = 0xFF10;
    expected.period = 120;
    expected.sf2 = 7;
    expected.sf3 = 11;
    expected.power2 = 4;
    expected.power3 = 2;
    expected.freq2 = 868500000;
    expected.freq3 = 0;
    EXPECT_EQ(radio::decodeSettings(r[0].payload), expected);
    EXPECT_EQ(b.detector.state.radio.settings, expected);
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Set radio..", "Complete."}));
    // The estimates were brought up to date before the send.
    EXPECT_EQ(page.lifeLabels[0]->text(), radio::lifeText(radio::lifeYears(12, 13, 120), QChar(',')));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
}

TEST(RadioPagePut, ATextThatIsNoNumberStopsIt)
{
    struct Case {
        const char* what;
        const char* address;
        const char* period;
        const char* sf;
        const char* message;
    } cases[] = {
        {"address", "XYZ", "60", "9", "'XYZ' is not a valid integer value"},
        {"address too long", "1FFFFFFFF", "60", "9", "'1FFFFFFFF' is not a valid integer value"},
        {"period", "1A", "70000", "9", "'70000' is not a valid integer value"},
        {"period empty", "1A", "", "9", "'' is not a valid integer value"},
        {"spreading factor", "1A", "60", "x9", "'x9' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        RadioPage& page = radioPage(b);
        requestsOf(b, [&] { page.getButton->click(); });
        const auto before = b.detector.state.radio.settings;
        page.addressEdit->setText(QString::fromLatin1(c.address));
        page.periodEdit->setText(QString::fromLatin1(c.period));
        page.sfBoxes[0]->setCurrentText(QString::fromLatin1(c.sf));
        EXPECT_TRUE(requestsOf(b, [&] { page.putButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(b.detector.state.radio.settings, before);
    }
}

TEST(RadioPagePut, DefaultsFillTheChannelsOnly)
{
    DeviceBench b;
    RadioPage& page = radioPage(b);
    page.addressEdit->setText(QStringLiteral("AB"));
    b.takeRequests();
    page.defaultButton->click();
    const int freq[] = {867700000, 868500000, 868300000};
    const int power[] = {6, 4, 2};
    const char* sf[] = {"9", "11", "11"};
    for (int ch = 0; ch < RadioPage::kChannels; ++ch) {
        EXPECT_EQ(page.frequencyBoxes[std::size_t(ch)]->value(), freq[ch]);
        EXPECT_EQ(page.powerBoxes[std::size_t(ch)]->value(), power[ch]);
        EXPECT_EQ(page.sfBoxes[std::size_t(ch)]->currentText(), sf[ch]);
    }
    EXPECT_EQ(page.bandwidthBox->currentText(), "125");
    EXPECT_EQ(page.codingRateBox->currentText(), "4/5");
    EXPECT_EQ(page.addressEdit->text(), "AB");
    EXPECT_TRUE(b.takeRequests().isEmpty());
}

TEST(RadioPagePut, ABandwidthChosenBeforeAnyReadIsReported)
{
    DeviceBench b;
    RadioPage& page = radioPage(b);
    const int from = int(b.log().size());
    emit page.bandwidthBox->activated(1);
    EXPECT_EQ(b.logTexts().mid(from), QStringList{"Bandwith must not be zero!"});
    requestsOf(b, [&] { page.getButton->click(); });
    const int after = int(b.log().size());
    emit page.bandwidthBox->activated(1);
    EXPECT_EQ(int(b.log().size()), after);
}

TEST(RadioPagePut, AValueTheBoxesCannotHoldIsShownAsReadAndNeverSentCut)
{
    struct Case {
        const char* what;
        std::uint32_t freq1;
        std::uint8_t power1;
        std::uint32_t freq3;
        int channel;   // 0-based, the channel whose box cannot hold its value
        bool frequency; // else power
        const char* shown;
        const char* message;
    } cases[] = {
        {"a frequency above the band", 930000000, 6, 868300000, 0, true, "930000000",
         "Channel 1: the frequency 930000000 read from the detector is outside 0 … 927500000"},
        {"a frequency beyond a spin box", 3000000000U, 6, 868300000, 0, true, "3000000000",
         "Channel 1: the frequency 3000000000 read from the detector is outside 0 … 927500000"},
        {"a power above 15", 867700000, 20, 868300000, 0, false, "20",
         "Channel 1: the power 20 read from the detector is outside 0 … 15"},
        {"a frequency above the band on channel 3", 867700000, 6, 930000000, 2, true, "930000000",
         "Channel 3: the frequency 930000000 read from the detector is outside 0 … 927500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        RadioPage& page = radioPage(b);
        auto& stored = b.detector.state.radio.settings;
        stored.freq1 = c.freq1;
        stored.power1 = c.power1;
        stored.freq3 = c.freq3;
        requestsOf(b, [&] { page.getButton->click(); });
        const auto ch = std::size_t(c.channel);
        ReadingSpinBox* box = c.frequency ? page.frequencyBoxes[ch] : page.powerBoxes[ch];
        // As read, and the channel still on.
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(page.channelBoxes[ch]->isChecked());
        EXPECT_FALSE(box->styleSheet().isEmpty());
        const auto before = stored;
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { page.putButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(linesSince(b, from),
                  QStringList{QStringLiteral("Radio settings not sent: %1. Change it first.").arg(c.message)});
        EXPECT_EQ(stored, before);

        // A value the user sets goes out as set.
        box->setValue(c.frequency ? 868100000 : 7);
        EXPECT_TRUE(box->styleSheet().isEmpty());
        EXPECT_EQ(commandsOf(requestsOf(b, [&] { page.putButton->click(); })), QList<int>{45});
        if (c.frequency)
            EXPECT_EQ(c.channel == 0 ? stored.freq1 : stored.freq3, 868100000u);
        else
            EXPECT_EQ(stored.power1, 7);
    }
}

} // namespace
} // namespace zt::test
