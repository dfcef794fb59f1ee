#include "core/theme/theme_controller.h"

#include "core/platform/data_dir.h"

#include <QFile>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace talvix {
namespace {

// One writer thread: saves run one after another in the order they were asked for, so the
// file always ends with the latest state, and the UI thread never waits on the disk.
QThreadPool& writer() {
    struct Writer {
        Writer() { pool.setMaxThreadCount(1); }
        QThreadPool pool; // waits for a pending save when the app exits
    };
    static Writer instance;
    return instance.pool;
}

QFuture<void> writeLater(QString file, QByteArray bytes) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    writer().start([promise, file = std::move(file), bytes = std::move(bytes)] {
        // A failed save is ignored: the choice stays in effect for this run.
        if (ensureDataDir()) {
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) {
                out.commit();
            }
        }
        promise->finish();
    });
    return done;
}

// The file's own order, "theme" first and "mascot" second (QJsonObject would sort the keys). The
// mode names are plain words, so nothing needs escaping.
QByteArray encode(ThemeMode mode, bool mascot) {
    return QByteArrayLiteral("{\"theme\":\"") + ThemeController::modeName(mode).toLatin1() +
           QByteArrayLiteral("\",\"mascot\":") +
           (mascot ? QByteArrayLiteral("true") : QByteArrayLiteral("false")) + QByteArrayLiteral("}");
}

ThemeMode next(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return ThemeMode::Light;
    case ThemeMode::Light:
        return ThemeMode::Dark;
    case ThemeMode::Dark:
        break;
    }
    return ThemeMode::System;
}

} // namespace

ThemeController::ThemeController(QString file, ThemeMode mode, bool mascot, QObject* parent)
    : QObject(parent), m_file(std::move(file)), m_mode(mode), m_mascot(mascot) {}

QString ThemeController::modeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        break;
    }
    return QStringLiteral("dark");
}

ThemeController* ThemeController::loadNow(QObject* parent) {
    const QString file = dataPath(QStringLiteral("ui.json"));
    ThemeMode mode = ThemeMode::Dark;
    bool mascot = true;
    // Each step that fails stops reading; what was read before it stays.
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            const QJsonValue theme = object.value(QStringLiteral("theme"));
            for (ThemeMode candidate : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
                if (theme.isString() && theme.toString() == modeName(candidate)) {
                    mode = candidate;
                }
            }
            const QJsonValue saved = object.value(QStringLiteral("mascot"));
            if (saved.isBool()) {
                mascot = saved.toBool();
            }
        }
    }
    return new ThemeController(file, mode, mascot, parent);
}

QCoro::Task<ThemeController*> ThemeController::load(QObject* parent) {
    co_return loadNow(parent);
}

QCoro::Task<> ThemeController::set(ThemeMode mode) {
    if (mode == m_mode) {
        co_return;
    }
    m_mode = mode;
    emit changed();
    co_await save();
}

QCoro::Task<> ThemeController::setMascot(bool on) {
    if (on == m_mascot) {
        co_return;
    }
    m_mascot = on;
    emit changed();
    co_await save();
}

QCoro::Task<> ThemeController::cycle() {
    return set(next(m_mode));
}

QCoro::Task<> ThemeController::save() {
    // The state is taken now; nothing of `this` is touched after the wait.
    co_await writeLater(m_file, encode(m_mode, m_mascot));
}

} // namespace talvix
