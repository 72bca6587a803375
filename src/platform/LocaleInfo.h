#pragma once

#include <QChar>
#include <QString>

namespace zt {

// What the program needs to know of the user's system locale.
class LocaleInfo {
public:
    // Position of Russian in the list of installed locales that the
    // language rule of device windows compares against.
    static constexpr int kRussianPosition = 24;

    virtual ~LocaleInfo() = default;
    [[nodiscard]] virtual QChar decimalSeparator() const = 0;
    // Short date pattern in Qt form, for example "dd.MM.yyyy" or "M/d/yyyy".
    [[nodiscard]] virtual QString shortDateFormat() const = 0;
    // Position of the user's default locale in the system's list, -1 when absent.
    [[nodiscard]] virtual int systemLanguagePosition() const = 0;
};

class SystemLocaleInfo final : public LocaleInfo {
public:
    QChar decimalSeparator() const override;
    QString shortDateFormat() const override;
    int systemLanguagePosition() const override;
};

// A locale fixed by the caller (tests, and the same values for every run).
class FixedLocaleInfo final : public LocaleInfo {
public:
    FixedLocaleInfo(QChar separator, QString shortDate, int languagePosition)
        : m_separator(separator), m_shortDate(std::move(shortDate)), m_position(languagePosition)
    {
    }
    QChar decimalSeparator() const override { return m_separator; }
    QString shortDateFormat() const override { return m_shortDate; }
    int systemLanguagePosition() const override { return m_position; }

    void setDecimalSeparator(QChar c) { m_separator = c; }
    void setShortDateFormat(const QString& f) { m_shortDate = f; }
    void setSystemLanguagePosition(int p) { m_position = p; }

private:
    QChar m_separator;
    QString m_shortDate;
    int m_position;
};

} // namespace zt
