#include "platform/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace zt {
namespace {

QMessageBox::Icon toQt(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Warning: return QMessageBox::Warning;
    case Prompts::Icon::Error: return QMessageBox::Critical;
    case Prompts::Icon::Question: return QMessageBox::Question;
    case Prompts::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QWidget* parentWindow() { return QApplication::activeWindow(); }

} // namespace

void QtPrompts::message(const QString& text, const QString& caption, Icon icon)
{
    QMessageBox box(toQt(icon), caption.isEmpty() ? QApplication::applicationName() : caption, text,
                    QMessageBox::Ok, parentWindow());
    box.exec();
}

bool QtPrompts::question(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parentWindow());
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompts::saveFileName(const QString& caption, const QString& suggestedPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, suggestedPath, filter);
}

QString QtPrompts::openFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

} // namespace zt
