#pragma once

#include <QString>

namespace zt {

// Every dialog the program shows goes through here, so tests can answer
// them from a script and see what was asked.
class Prompts {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~Prompts() = default;

    // A box with an OK button.
    virtual void message(const QString& text, const QString& caption = {}, Icon icon = Icon::None) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const QString& text, const QString& caption) = 0;
    // File dialogs; an empty result means the user cancelled.
    virtual QString saveFileName(const QString& caption, const QString& suggestedPath, const QString& filter) = 0;
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
};

class QtPrompts final : public Prompts {
public:
    void message(const QString& text, const QString& caption, Icon icon) override;
    bool question(const QString& text, const QString& caption) override;
    QString saveFileName(const QString& caption, const QString& suggestedPath, const QString& filter) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
};

} // namespace zt
