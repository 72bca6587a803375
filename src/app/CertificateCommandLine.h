#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace zt {

namespace history {
class HistoryStore;
struct CertificateSettings;
}

// "--certificate EVENT-ID FILE.pdf": a calibration certificate of one stored
// event, without a window.
struct CertificateCommand {
    QUuid event;
    QString file;
    QString errorEnglish;
    QString errorRussian;
    [[nodiscard]] bool wanted() const { return !file.isEmpty() || !errorEnglish.isEmpty(); }
};

// `arguments` start with the program name.
[[nodiscard]] CertificateCommand parseCertificateCommand(const QStringList& arguments);

constexpr int kCertificateDone = 0;
constexpr int kCertificateRefused = 2;
constexpr int kCertificateFailed = 4;

// Writes the PDF; the exit code. `out` and `err` take one line each.
int runCertificateCommand(const CertificateCommand& command, history::HistoryStore& store,
                          const history::CertificateSettings& settings, bool english, const QDate& today,
                          const std::function<void(const QString&)>& out,
                          const std::function<void(const QString&)>& err);

} // namespace zt
