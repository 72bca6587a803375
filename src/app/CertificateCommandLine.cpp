/*
 * Turns the program arguments into a request for one event's certificate and carries it out
 * against the history store. parseCertificateCommand fills in either the event and PDF file or a
 * pair of error texts. runCertificateCommand reports those errors first. It then checks that a
 * store is open, that the event exists and that Certificate does not refuse it, and only then
 * writes the PDF. Each outcome is one line to out or err plus one of the kCertificate exit codes.
 */
#include "app/CertificateCommandLine.h"

#include "history/Certificate.h"
#include "history/HistoryStore.h"

#include <QDir>

namespace zt {

CertificateCommand parseCertificateCommand(const QStringList& arguments)
{
    CertificateCommand c;
    // The program name is dropped so it can never be matched as the option.
    const QStringList args = arguments.mid(1);
    const int at = int(args.indexOf(QStringLiteral("--certificate")));
    if (at < 0)
        return c;
    const QString id = at + 1 < args.size() ? args[at + 1] : QString();
    // A missing value is empty, and a file starting with "--" counts as another option. So
    // "--certificate ID --x" is an error, not a file named "--x".
    const QString file = at + 2 < args.size() ? args[at + 2] : QString();
    if (id.isEmpty() || file.isEmpty() || file.startsWith(QLatin1String("--"))) {
        c.errorEnglish = QStringLiteral("--certificate needs an event identifier and the name of the PDF file to write.");
        c.errorRussian = QStringLiteral("Для --certificate нужны идентификатор события и имя PDF-файла.");
        return c;
    }
    // Text that is not a UUID gives a null QUuid, which is refused below.
    c.event = QUuid::fromString(id);
    if (c.event.isNull()) {
        c.errorEnglish = QStringLiteral("--certificate needs an event identifier (a UUID), not \"%1\".").arg(id);
        c.errorRussian = QStringLiteral("Для --certificate нужен идентификатор события (UUID), а не «%1».").arg(id);
        return c;
    }
    c.file = file;
    return c;
}

int runCertificateCommand(const CertificateCommand& command, history::HistoryStore& store,
                          const history::CertificateSettings& settings, bool english, const QDate& today,
                          const std::function<void(const QString&)>& out, const std::function<void(const QString&)>& err)
{
    // Argument errors exit as refusals (2), not as failures (4).
    if (!command.errorEnglish.isEmpty()) {
        err(english ? command.errorEnglish : command.errorRussian);
        return kCertificateRefused;
    }
    // Either the local or the server store is enough.
    if (!store.localOpen() && !store.serverOpen()) {
        err(store.statusText(english));
        return kCertificateFailed;
    }
    const QString id = command.event.toString(QUuid::WithoutBraces);
    const auto event = store.event(command.event);
    if (!event) {
        err((english ? QStringLiteral("There is no event %1 in the history.") : QStringLiteral("В истории нет события %1."))
                .arg(id));
        return kCertificateRefused;
    }
    // An event the certificate refuses is a refusal. A failed write of the PDF is a failure.
    if (const auto refusal = history::Certificate::refusal(*event)) {
        err(english ? refusal->english : refusal->russian);
        return kCertificateRefused;
    }
    const history::Certificate certificate(*event, store.settings(), settings, english, today);
    history::Problem problem;
    if (!certificate.writePdf(command.file, &problem)) {
        err(english ? problem.english : problem.russian);
        return kCertificateFailed;
    }
    out((english ? QStringLiteral("Certificate %1 written to %2.") : QStringLiteral("Сертификат %1 записан в %2."))
            .arg(history::Certificate::numberOf(*event), QDir::toNativeSeparators(command.file)));
    return kCertificateDone;
}

} // namespace zt
