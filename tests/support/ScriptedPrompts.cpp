#include "support/ScriptedPrompts.h"

namespace zt::test {

void ScriptedPrompts::message(const QString& text, const QString& caption, Icon icon)
{
    asked.append({Asked::Kind::Message, text, caption, icon});
}

bool ScriptedPrompts::question(const QString& text, const QString& caption)
{
    asked.append({Asked::Kind::Question, text, caption, Icon::Question});
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

QString ScriptedPrompts::saveFileName(const QString& caption, const QString& suggestedPath, const QString&)
{
    asked.append({Asked::Kind::SaveFile, suggestedPath, caption, Icon::None});
    lastSuggestedPath = suggestedPath;
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedPrompts::openFileName(const QString& caption, const QString& dir, const QString&)
{
    asked.append({Asked::Kind::OpenFile, dir, caption, Icon::None});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QStringList ScriptedPrompts::messages() const
{
    QStringList out;
    for (const auto& a : asked)
        if (a.kind == Asked::Kind::Message)
            out << a.text;
    return out;
}

QStringList ScriptedPrompts::questions() const
{
    QStringList out;
    for (const auto& a : asked)
        if (a.kind == Asked::Kind::Question)
            out << a.text;
    return out;
}

} // namespace zt::test
