// A stand-in for logind on a private bus: org.freedesktop.login1 with Manager.GetSession and one
// session whose SetBrightness writes the backlight's sysfs file as logind would.
//   velmora_fake_logind SYSFS_ROOT [refuse]
// Prints "ready" once the name is owned; exits when standard input ends.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// GetSession hands out this path and main registers the Session under it, so the two must agree.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

class Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // The id is ignored: whichever session is asked for, the answer is the same one.
    QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(sessionPath); }
};

// QDBusContext gives the slot access to the call being handled, which sendErrorReply needs to
// answer with an error instead of the usual empty reply.
class Session : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    Session(QString root, bool refuse) : m_root(std::move(root)), m_refuse(refuse) {}
public slots:
    // The argument types make up the D-Bus signature, two strings and an unsigned 32-bit number,
    // and callers must send exactly these.
    void SetBrightness(const QString& subsystem, const QString& name, uint brightness) {
        // A slash in the name could lead out of class/backlight, so it is refused like a wrong
        // subsystem. In "refuse" mode every call ends here, before the file is touched.
        if (m_refuse || subsystem != "backlight" || name.contains('/')) {
            sendErrorReply(QDBusError::AccessDenied, "refused");
            return;
        }
        QFile file(m_root + "/class/backlight/" + name + "/brightness");
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(brightness)) < 0)
            sendErrorReply(QDBusError::Failed, "write failed");
    }

private:
    QString m_root;
    bool m_refuse;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Manager manager;
    Session session(QString::fromLocal8Bit(argv[1]), argc > 2 && QByteArray(argv[2]) == "refuse");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The objects are registered before the name, so a client that sees the name can already call
    // them.
    if (!bus.registerObject("/org/freedesktop/login1", &manager, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(sessionPath, &session, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.login1"))
        return 1;
    std::puts("ready");
    // Standard output to a pipe is buffered in blocks; without the flush the waiting parent would
    // not see "ready".
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        // Input bytes are dropped one at a time. A result of 0, the end of input, or a negative
        // one, an error, ends the event loop.
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    return app.exec();
}

#include "FakeLogind.moc"
