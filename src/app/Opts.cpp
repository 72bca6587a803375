#include "app/Opts.h"

#include "nfc/FrameTrace.h"

namespace zt {
namespace {
const QString kManufacturing = QStringLiteral("/manufacturing");
const QString kSimulate = QStringLiteral("/simulate");
} // namespace

Options Opts(const QStringList& arguments, const QString& traceEnv)
{
    Options o;
    const QStringList args = arguments.mid(1);
    for (const QString& a : args) {
        if (a == kManufacturing)
            o.manufacturing = true;
        else if (a == kSimulate)
            o.simulate = true;
    }
    o.tracePath = FrameTrace::pathFromArguments(args, traceEnv);
    return o;
}

QString programVersion() { return QStringLiteral(ZANDREL_VERSION); }

QString licenceText(bool english)
{
    // The GNU form, so a packager or a script finds the licence where it looks.
    return english ? QStringLiteral("License GPL-3.0-or-later: GNU GPL version 3 or later "
                                    "<https://gnu.org/licenses/gpl.html>.\n"
                                    "This is free software: you are free to change and redistribute it.\n"
                                    "There is NO WARRANTY, to the extent permitted by law.")
                   : QStringLiteral("Лицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней "
                                    "<https://gnu.org/licenses/gpl.html>.\n"
                                    "Это свободная программа: её можно изменять и распространять.\n"
                                    "Гарантий нет в той мере, в какой это допускает закон.");
}

QString commandLineInfo(const QStringList& arguments, bool english)
{
    for (const QString& a : arguments.mid(1)) {
        if (a == QLatin1String("--version"))
            return QStringLiteral("Zandrel %1\n").arg(programVersion()) + licenceText(english) + QLatin1Char('\n');
        if (a != QLatin1String("--help"))
            continue;
        if (english) {
            return QStringLiteral(
                "Usage: Zandrel [/manufacturing] [/simulate] [/trace=FILE]\n"
                "       Zandrel [/simulate] --export-config FILE | --import-config FILE [--verify]\n"
                "               [--include-coefficients] |\n"
                "               --compare-config FILE [--reader N]\n"
                "Service and production tool for the Zandrel gas detector, through an\n"
                "ST CR95HF NFC reader (USB 0483:D0D0).\n"
                "\n"
                "  /manufacturing  factory mode: every working page, in English\n"
                "  /simulate       run on a simulated reader carrying a simulated detector\n"
                "  /trace=FILE     append every reader frame to FILE (also ZANDREL_TRACE=FILE)\n"
                "  --export-config FILE   save the detector's configuration into FILE\n"
                "  --import-config FILE   write the configuration in FILE into the detector;\n"
                "                         with --verify, read it back and compare;\n"
                "                         with --include-coefficients, also the sensor coefficients\n"
                "                         of a file saved from another detector\n"
                "  --compare-config FILE  show how the detector differs from FILE; writes nothing\n"
                "  --reader N             work on the N-th reader listed, not the first detector found\n"
                "                         (the configuration commands open no window; exit code 0 on\n"
                "                         success, 1 differences, 2 refused, 3 no detector, 4 failed)\n"
                "  --history-export FILE.csv [--serial N]\n"
                "                         write the per-unit history (of detector N) to FILE.csv\n"
                "  --certificate EVENT-ID FILE.pdf\n"
                "                         write the certificate of a stored calibration to FILE.pdf\n"
                "  --help          print this text and exit\n"
                "  --version       print the version and exit\n"
                "\n"
                "Unknown options starting with -- are refused; other arguments are ignored.\n"
                "Settings: ZandrelTool.ini in ~/.config/Zandrel/\n"
                "(beside the program only in its build folder or a portable copy that has one);\n"
                "saved files and the monitoring autosave: ~/Documents/Zandrel/.\n");
        }
        return QStringLiteral(
            "Запуск: Zandrel [/manufacturing] [/simulate] [/trace=ФАЙЛ]\n"
            "        Zandrel [/simulate] --export-config ФАЙЛ | --import-config ФАЙЛ [--verify]\n"
            "                [--include-coefficients] |\n"
            "                --compare-config ФАЙЛ [--reader N]\n"
            "Сервисная и производственная программа для газоанализатора Zandrel\n"
            "через NFC-ридер ST CR95HF (USB 0483:D0D0).\n"
            "\n"
            "  /manufacturing  производственный режим: все рабочие страницы, на английском\n"
            "  /simulate       работа с имитацией ридера и прибора\n"
            "  /trace=ФАЙЛ     дописывать каждый кадр ридера в ФАЙЛ (или ZANDREL_TRACE=ФАЙЛ)\n"
            "  --export-config ФАЙЛ   сохранить конфигурацию прибора в ФАЙЛ\n"
            "  --import-config ФАЙЛ   записать конфигурацию из ФАЙЛА в прибор;\n"
            "                         с --verify прочитать её обратно и сравнить;\n"
            "                         с --include-coefficients также коэффициенты датчиков\n"
            "                         из файла другого прибора\n"
            "  --compare-config ФАЙЛ  показать отличия прибора от ФАЙЛА; ничего не записывает\n"
            "  --reader N             работать с N-м считывателем списка, а не с первым найденным прибором\n"
            "                         (команды конфигурации не открывают окна; код выхода 0 при успехе,\n"
            "                         1 есть различия, 2 отказ, 3 нет прибора, 4 сбой)\n"
            "  --history-export ФАЙЛ.csv [--serial N]\n"
            "                         записать историю приборов (прибора N) в ФАЙЛ.csv\n"
            "  --certificate СОБЫТИЕ ФАЙЛ.pdf\n"
            "                         записать сертификат сохранённой калибровки в ФАЙЛ.pdf\n"
            "  --help          вывести этот текст и выйти\n"
            "  --version       вывести версию и выйти\n"
            "\n"
            "Неизвестные параметры, начинающиеся с --, отклоняются; прочие аргументы не учитываются.\n"
            "Настройки: ZandrelTool.ini в ~/.config/Zandrel/\n"
            "(рядом с программой только в папке сборки или в переносной копии, где он уже есть);\n"
            "сохраняемые файлы и автосохранение мониторинга: ~/Documents/Zandrel/.\n");
    }
    return {};
}

} // namespace zt
