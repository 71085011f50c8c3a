// A screen locker on the session bus, driven line by line from stdin:
//   fake-locker org.freedesktop.ScreenSaver | org.gnome.ScreenSaver | org.freedesktop.login1 [handover]
// Owns the name (with "handover": takes it from a current owner and lets the next one take it),
// prints "ready", then for each line
//   active true|false   ActiveChanged(b) from the screen saver (the freedesktop one on both of
//                       the paths KDE uses)
//   locked true|false   logind's PropertiesChanged of LockedHint for session _31
//   quit                leaves the bus and exits
// and prints "done" once the bus has the signal.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>

namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

class Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(sessionPath); }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && !(argc == 3 && QByteArray(argv[2]) == "handover")) return 2;
    const QString name = QString::fromLatin1(argv[1]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Manager manager;
    if (name == logind && !bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                              QDBusConnection::ExportAllSlots))
        return 1;
    if (argc == 3) {
        const auto reply =
            bus.interface()->registerService(name, QDBusConnectionInterface::ReplaceExistingService,
                                             QDBusConnectionInterface::AllowReplacement);
        if (reply.value() != QDBusConnectionInterface::ServiceRegistered) return 1;
    } else if (!bus.registerService(name)) {
        return 1;
    }
    say("ready");

    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        const QByteArray line = in.readLine().trimmed();
        if (line.isEmpty() || line == "quit") {
            bus.unregisterService(name);
            QCoreApplication::quit();
            return;
        }
        const QList<QByteArray> words = line.split(' ');
        const bool value = words.value(1) == "true";
        QStringList paths;
        if (name == QLatin1String("org.freedesktop.ScreenSaver"))
            paths = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};
        else if (name == QLatin1String("org.gnome.ScreenSaver"))
            paths = {QStringLiteral("/org/gnome/ScreenSaver")};
        if (words.value(0) == "active") {
            for (const QString& path : paths) {
                QDBusMessage signal = QDBusMessage::createSignal(path, name, QStringLiteral("ActiveChanged"));
                signal << value;
                bus.send(signal);
            }
        } else if (words.value(0) == "locked") {
            QDBusMessage signal =
                QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("PropertiesChanged"));
            signal << QStringLiteral("org.freedesktop.login1.Session")
                   << QVariantMap{{QStringLiteral("LockedHint"), value}} << QStringList();
            bus.send(signal);
        }
        // A round trip: the bus has routed the signal before it answers.
        bus.interface()->isServiceRegistered(name);
        say("done");
    });
    return app.exec();
}

#include "FakeLocker.moc"
