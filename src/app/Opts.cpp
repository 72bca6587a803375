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

QString commandLineInfo(const QStringList& arguments, bool english)
{
    for (const QString& a : arguments.mid(1)) {
        if (a == QLatin1String("--version"))
            return QStringLiteral("Zandrel %1\n").arg(programVersion());
        if (a != QLatin1String("--help"))
            continue;
        if (english) {
            return QStringLiteral(
                "Usage: Zandrel [/manufacturing] [/simulate] [/trace=FILE]\n"
                "Service and production tool for the Zandrel gas detector, through an\n"
                "ST CR95HF NFC reader (USB 0483:D0D0).\n"
                "\n"
                "  /manufacturing  factory mode: every working page, in English\n"
                "  /simulate       run on a simulated reader carrying a simulated detector\n"
                "  /trace=FILE     append every reader frame to FILE (also ZANDREL_TRACE=FILE)\n"
                "  --help          print this text and exit\n"
                "  --version       print the version and exit\n"
                "\n"
                "Other arguments are ignored. Settings: ZandrelTool.ini beside the program,\n"
                "or ~/.config/Zandrel/ when that folder is not writable.\n");
        }
        return QStringLiteral(
            "Запуск: Zandrel [/manufacturing] [/simulate] [/trace=ФАЙЛ]\n"
            "Сервисная и производственная программа для газоанализатора Zandrel\n"
            "через NFC-ридер ST CR95HF (USB 0483:D0D0).\n"
            "\n"
            "  /manufacturing  производственный режим: все рабочие страницы, на английском\n"
            "  /simulate       работа с имитацией ридера и прибора\n"
            "  /trace=ФАЙЛ     дописывать каждый кадр ридера в ФАЙЛ (или ZANDREL_TRACE=ФАЙЛ)\n"
            "  --help          вывести этот текст и выйти\n"
            "  --version       вывести версию и выйти\n"
            "\n"
            "Прочие аргументы не учитываются. Настройки: ZandrelTool.ini рядом с программой\n"
            "или в ~/.config/Zandrel/, если в её папку нельзя писать.\n");
    }
    return {};
}

} // namespace zt
