#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace talvix {

// One running app per data folder (Linux). The first start holds a lock on a file in the data
// folder and listens on a local socket; a later start asks the running one through that socket to show
// itself, then ends. A lock left behind by a killed process is taken over. On Windows the runner
// does the same with a named mutex and the window itself (runner/win32/single_instance.h).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,       // this process runs the app (also when no lock could be made at all)
        HandedOver,  // the running instance was asked to show itself and said it would
        Unreachable, // an instance holds the lock but did not answer
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or hands over to the instance that holds it. A hand-over waits a few seconds
    // at most, for an instance that is still starting.
    Role claim();

    // The exit status of a start that is not the first: 0 after a hand-over, else 1.
    static int exitCode(Role role);

    // The local socket's path, derived from the data folder so that each folder has its own.
    static QString serverPath();

signals:
    // Another start asked the app to come to the front.
    void showRequested();

private:
    enum class Answer { NotListening, Shown, Silent };

    void listen();
    Answer askRunningInstance();
    void serve(QLocalSocket* client);
    enum class Lock { Taken, Held, Unusable };
    Lock takeLock();
    void releaseLock();

    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace talvix
