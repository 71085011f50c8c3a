// The session-lock source on a private session bus, against a locker of our own: its signals lock
// and unlock; the same signals from any other connection change nothing.
#include "platform/linux/desktop/DBusSessionLock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace velmora;

namespace {

const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
const QString logind = QStringLiteral("org.freedesktop.login1");

QDBusConnection session() {
    return QDBusConnection::sessionBus();
}
QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "none");
}

// Everything the bus routed to us before now has been handled.
void settle() {
    for (int i = 0; i < 2; ++i) {
        session().interface()->isServiceRegistered(freedesktop);
        QCoreApplication::processEvents();
    }
}

class Locker {
public:
    explicit Locker(const QString& name, const QStringList& options = {}) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("VELMORA_FAKE_LOCKER"), QStringList{name} + options);
        ok = waitFor("ready");
    }
    ~Locker() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }
    // Sends one command and waits until the bus has routed its signal.
    bool send(const QByteArray& command) {
        m_process.write(command + "\n");
        return waitFor("done");
    }
    void quit() { m_process.write("quit\n"); }
    bool ok = false;

private:
    bool waitFor(const QByteArray& word) {
        const bool seen = QTest::qWaitFor(
            [&] {
                m_out += m_process.readAllStandardOutput();
                return m_out.contains(word + "\n") || m_process.state() == QProcess::NotRunning;
            },
            10000);
        const bool found = seen && m_out.contains(word + "\n");
        m_out.remove(0, m_out.indexOf(word + "\n") + word.size() + 1);
        return found;
    }
    QProcess m_process;
    QByteArray m_out;
};

using Changes = QList<bool>;
Changes changes(const QSignalSpy& spy) {
    Changes list;
    for (const auto& args : spy)
        list << args.at(0).toBool();
    return list;
}

// A freedesktop locker and a source watching it.
struct Scene {
    Locker locker{freedesktop};
    DBusSessionLock lock{noBus(), session()};
    QSignalSpy spy{&lock, &SessionLockSource::lockChanged};

    // The locker locks, and the source has seen it.
    bool lockScreen() {
        settle();
        if (!locker.ok || !locker.send("active true")) return false;
        settle();
        return changes(spy) == Changes{true};
    }
};

} // namespace

class SessionLockTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(session().isConnected(), "needs the private session bus"); }

    void missingBusesAndServicesAreAbsorbed() {
        DBusSessionLock nothing(noBus(), noBus());
        DBusSessionLock noService(noBus(), session());
        settle();
        QVERIFY(!nothing.isLocked());
        QVERIFY(!noService.isLocked());
    }

    void ownersSignalLocksAndUnlocks_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("freedesktop screen saver") << freedesktop << QByteArray("active");
        QTest::newRow("gnome screen saver") << gnome << QByteArray("active");
        // logind on the private bus stands in for the system bus.
        QTest::newRow("logind LockedHint") << logind << QByteArray("locked");
    }
    void ownersSignalLocksAndUnlocks() {
        QFETCH(QString, service);
        QFETCH(QByteArray, command);
        Locker locker(service);
        QVERIFY(locker.ok);
        DBusSessionLock lock(session(), session());
        QSignalSpy spy(&lock, &SessionLockSource::lockChanged);
        if (service == logind) {
            // The source asks the locker itself for the session, and listens once it has the
            // answer. The locker answers calls in order: once this one is answered, so is that one.
            QDBusMessage same = QDBusMessage::createMethodCall(
                logind, QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
            same << QStringLiteral("auto");
            QCOMPARE(session().call(same).type(), QDBusMessage::ReplyMessage);
        }
        settle();

        QVERIFY(locker.send(command + " true"));
        settle();
        QCOMPARE(changes(spy), Changes{true});
        QVERIFY(lock.isLocked());
        QVERIFY(locker.send(command + " true")); // the same again is no change
        QVERIFY(locker.send(command + " false"));
        settle();
        QCOMPARE(changes(spy), (Changes{true, false}));
        QVERIFY(!lock.isLocked());
    }

    void forgedSignalsChangeNothing() {
        Scene scene;
        QVERIFY(scene.lockScreen());

        // Another connection emits the owner's signal, broadcast and addressed to us.
        QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "forger");
        QVERIFY(forger.isConnected());
        for (const QString& path :
             {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
            QDBusMessage broadcast =
                QDBusMessage::createSignal(path, freedesktop, QStringLiteral("ActiveChanged"));
            broadcast << false;
            QVERIFY(forger.send(broadcast));
            QDBusMessage addressed = QDBusMessage::createTargetedSignal(
                session().baseService(), path, freedesktop, QStringLiteral("ActiveChanged"));
            addressed << false;
            QVERIFY(forger.send(addressed));
        }
        forger.interface()->isServiceRegistered(freedesktop); // the bus has routed them
        settle();
        QCOMPARE(changes(scene.spy), Changes{true});
        QVERIFY(scene.lock.isLocked());

        QVERIFY(scene.locker.send("active false"));
        settle();
        QCOMPARE(changes(scene.spy), (Changes{true, false}));
        QDBusConnection::disconnectFromBus("forger");
    }

    void lockedWhileAnyReporterSaysSo() {
        Locker fd(freedesktop), gn(gnome);
        QVERIFY(fd.ok && gn.ok);
        DBusSessionLock lock(noBus(), session());
        QSignalSpy spy(&lock, &SessionLockSource::lockChanged);
        settle();
        QVERIFY(gn.send("active true"));
        QVERIFY(fd.send("active true"));
        QVERIFY(gn.send("active false"));
        settle();
        QCOMPARE(changes(spy), Changes{true});
        QVERIFY(fd.send("active false"));
        settle();
        QCOMPARE(changes(spy), (Changes{true, false}));
    }

    void lockerLeavingTheBusUnlocks() {
        Scene scene;
        QVERIFY(scene.lockScreen());
        scene.locker.quit();
        QTRY_COMPARE(changes(scene.spy), (Changes{true, false}));
    }

    void lockerReplacedByAnotherNoLongerHoldsTheScreen() {
        Locker first(freedesktop, {"handover"});
        QVERIFY(first.ok);
        DBusSessionLock lock(noBus(), session());
        QSignalSpy spy(&lock, &SessionLockSource::lockChanged);
        settle();
        QVERIFY(first.send("active true"));
        settle();
        QCOMPARE(changes(spy), Changes{true});

        // The name passes straight to a new locker: what the old one said last no longer counts.
        Locker second(freedesktop, {"handover"});
        QVERIFY(second.ok);
        QTRY_COMPARE(changes(spy), (Changes{true, false}));
        QVERIFY(first.send("active true")); // no longer the owner
        settle();
        QCOMPARE(changes(spy), (Changes{true, false}));
        QVERIFY(second.send("active true"));
        settle();
        QCOMPARE(changes(spy), (Changes{true, false, true}));
    }
};

QTEST_GUILESS_MAIN(SessionLockTest)
#include "SessionLockTest.moc"
