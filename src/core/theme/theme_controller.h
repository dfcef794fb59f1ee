#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace talvix {

enum class ThemeMode { System, Light, Dark };

// The theme mode and the mascot switch, kept in "ui.json" in the data folder.
class ThemeController : public QObject {
    Q_OBJECT
public:
    // Reads "ui.json" from the data folder; never fails (defaults: dark, mascot on).
    static QCoro::Task<ThemeController*> load(QObject* parent = nullptr);
    // Synchronous twin of load for start-up code that cannot await.
    static ThemeController* loadNow(QObject* parent = nullptr);

    ThemeMode mode() const { return m_mode; }
    bool mascot() const { return m_mascot; }

    QCoro::Task<> set(ThemeMode mode);
    QCoro::Task<> setMascot(bool on);
    QCoro::Task<> cycle(); // system -> light -> dark -> system

    static QString modeName(ThemeMode mode);

signals:
    void changed();

private:
    ThemeController(QString file, ThemeMode mode, bool mascot, QObject* parent);
    QCoro::Task<> save();

    QString m_file;
    ThemeMode m_mode = ThemeMode::Dark;
    bool m_mascot = true;
};

} // namespace talvix
