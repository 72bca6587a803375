#pragma once

#include "platform/Prompts.h"

#include <QList>
#include <QStringList>

namespace zt::test {

// Answers dialogs from a script and records what was asked.
class ScriptedPrompts final : public Prompts {
public:
    struct Asked {
        enum class Kind { Message, Question, SaveFile, OpenFile } kind;
        QString text;
        QString caption;
        Icon icon = Icon::None;
    };

    void message(const QString& text, const QString& caption, Icon icon) override;
    bool question(const QString& text, const QString& caption) override;
    QString saveFileName(const QString& caption, const QString& suggestedPath, const QString& filter) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;

    // Answers for the next questions (true = Yes); when empty, `defaultAnswer`.
    QList<bool> answers;
    bool defaultAnswer = false;
    // File names for the next file dialogs; when empty, cancel.
    QStringList fileNames;

    QList<Asked> asked;
    [[nodiscard]] QStringList messages() const;
    [[nodiscard]] QStringList questions() const;
    // The suggested path of the last save dialog.
    QString lastSuggestedPath;
};

} // namespace zt::test
