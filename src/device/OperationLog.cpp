#include "device/OperationLog.h"

#include "platform/Clock.h"

#include <QTextBlock>
#include <QTextCursor>

namespace zt {

OperationLog::OperationLog(const Clock& clock, QWidget* parent) : QPlainTextEdit(parent), m_clock(clock)
{
    setReadOnly(true);
    setObjectName(QStringLiteral("RichEdit1"));
    QFont f(QStringLiteral("Courier New"));
    f.setPointSize(8);
    f.setStyleHint(QFont::Monospace);
    setFont(f);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The document drops its oldest lines beyond this.
    setMaximumBlockCount(kMaxLines);
}

QColor OperationLog::toColor(LogColour c)
{
    switch (c) {
    case LogColour::Red: return QColor(255, 0, 0);
    case LogColour::Green: return QColor(0, 128, 0);
    case LogColour::Black: break;
    }
    return QColor(0, 0, 0);
}

QString OperationLog::formatLine(const QTime& time, const QString& text)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" -- ") + text;
}

void OperationLog::append(LogColour colour, const QString& text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat fmt;
    fmt.setForeground(toColor(colour));
    if (!document()->isEmpty())
        cursor.insertBlock();
    QTextBlock first = cursor.block();
    cursor.insertText(formatLine(m_clock.now().time(), text), fmt);
    // The colour travels with its line, so it goes when the line goes; a
    // text with line breaks gives every one of its lines the colour.
    for (QTextBlock b = first; b.isValid(); b = b.next())
        b.setUserState(int(colour));
    setTextCursor(cursor);
    ensureCursorVisible();
}

QStringList OperationLog::lines() const
{
    QStringList out;
    if (document()->isEmpty())
        return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

QList<LogColour> OperationLog::colours() const
{
    QList<LogColour> out;
    if (document()->isEmpty())
        return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out << LogColour(b.userState());
    return out;
}

} // namespace zt
