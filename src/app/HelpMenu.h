#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace zt {

struct AppContext;

// What the About box tells: the program and its version, its licence, where
// its source comes from, the Qt and hidapi it runs with, and the README.
struct AboutFacts {
    QString version;       // "1.3.939"
    QString qtVersion;     // the Qt library the program runs with
    QString hidapiVersion; // the hidapi library the program runs with
    QString sourceUrl;     // empty: the build names no public source location
    QString readmePath;    // the installed README; empty when there is none
};

// The About box's text (rich text: the README is a link).
[[nodiscard]] QString aboutText(const AboutFacts& facts, bool english);

// The installed README of a program whose executable lies in `appDir`
// (PREFIX/bin -> PREFIX/share/doc/zandrel-tool/README.md); empty when it is
// not there, as in a build tree.
[[nodiscard]] QString installedReadme(const QString& appDir);

// The facts of this build and of the libraries it runs with.
[[nodiscard]] AboutFacts programFacts(const QString& appDir);

// The "Help" menu with its About box.
class HelpMenu : public QObject {
    Q_OBJECT
public:
    HelpMenu(AppContext& ctx, QWidget* parent);

    [[nodiscard]] QMenu* menu() const { return m_menu; }
    [[nodiscard]] QAction* aboutItem() const { return m_about; }
    void setTexts(bool english);
    // Shows the About box (through the context's prompts).
    void about();

private:
    AppContext& m_ctx;
    QMenu* m_menu;
    QAction* m_about;
    bool m_english = true;
};

} // namespace zt
