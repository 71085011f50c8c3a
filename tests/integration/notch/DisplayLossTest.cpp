// The real program on an X server of its own that then goes away: Velmora says so, ends with
// status 1 and leaves no adapter process behind.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> out;
    // Entries that aren't numbers are not processes, and a process may end between the listing and
    // the open, so both cases are skipped.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 candidate = entry.toLongLong(&ok);
        if (!ok) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (comm) state ppid ...: the fields after the last ')'.
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces or parentheses, hence the last ')'. From "42 (a b) S 7
        // 1" this leaves "S 7 1": fields[0] is the state, fields[1] the parent 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid) out << candidate;
    }
    return out;
}

// A zombie counts as dead: it has ended and only waits for its parent to reap it.
bool alive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

class DisplayLossTest : public QObject {
    Q_OBJECT
private slots:
    void lostDisplayEndsWithStatusOneAndNoAdapter() {
        QProcess xvfb;
        // With -displayfd the server picks a free display number itself and writes it to stdout,
        // so parallel servers don't collide.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        QVERIFY(xvfb.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 10000);
        const QString display = ":" + QString::fromLatin1(xvfb.readLine().trimmed());

        QTemporaryDir config;
        QProcess velmora;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_LOGGING_RULES", "app.debug=true");
        velmora.setProcessEnvironment(env);
        velmora.start(qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora", {});
        QVERIFY(velmora.waitForStarted(5000));
        QByteArray err;
        // Each read drains the pipe, so the polled expression appends to err; a word split between
        // two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT((err += velmora.readAllStandardError()).contains("launched"), 15000);
        QList<qint64> adapters;
        // Taken while Velmora still runs: once it exits, orphans get another parent and childrenOf
        // could no longer find them.
        QTRY_VERIFY_WITH_TIMEOUT(!(adapters = childrenOf(velmora.processId())).isEmpty(), 10000);

        xvfb.terminate();
        QVERIFY(xvfb.waitForFinished(5000));
        QVERIFY(velmora.waitForFinished(15000));
        err += velmora.readAllStandardError();
        // Checked first because the exit code means nothing after a crash.
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 1);
        QVERIFY2(err.contains("connection to the display server was lost"), err.constData());
        for (qint64 pid : adapters)
            QTRY_VERIFY2_WITH_TIMEOUT(!alive(pid), qPrintable(QString("child %1 outlived Velmora").arg(pid)),
                                      5000);
    }
};

QTEST_GUILESS_MAIN(DisplayLossTest)
#include "DisplayLossTest.moc"
