// The real program applies the camera preference at start-up: with it on, the device directory is
// watched for cameras; with it off, nothing is.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Whether some inotify descriptor of the process watches the inode of `path`. The kernel lists
// each watch in the descriptor's fdinfo as "inotify wd:N ino:HEX sdev:HEX ...".
bool processWatches(qint64 pid, const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    const unsigned long kernelDev = (major(st.st_dev) << 20) | minor(st.st_dev);
    const QByteArray wanted = QByteArray("ino:") + QByteArray::number(qulonglong(st.st_ino), 16) +
                              " sdev:" + QByteArray::number(kernelDev, 16) + ' ';
    const QString fdinfo = QString("/proc/%1/fdinfo").arg(pid);
    for (const QString& fd : QDir(fdinfo).entryList(QDir::Files)) {
        QFile file(fdinfo + "/" + fd);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("inotify ") && line.contains(wanted)) return true;
    }
    return false;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void cameraPreferenceDecidesTheWatch_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("watched");
        QTest::newRow("on") << "true" << true;
        QTest::newRow("off") << "false" << false;
    }
    void cameraPreferenceDecidesTheWatch() {
        QFETCH(QString, stored);
        QFETCH(bool, watched);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QVERIFY(QDir(config.path()).mkpath("velmora"));
        QFile settings(config.filePath("velmora/velmora.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nhasLaunchedBefore=true\ncameraStatus=" + stored.toUtf8() + "\n");
        settings.close();

        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_LOGGING_RULES", "app.debug=true");
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora", {});
        QVERIFY2(p.waitForStarted(5000), qPrintable(p.errorString()));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("launched"), 15000);

        QCOMPARE(processWatches(p.processId(), "/dev"), watched);

        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "StartupTest.moc"
