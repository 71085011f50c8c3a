// The Linux process backends against real processes: posix_spawn with its pipe, signal state and
// descriptors, exit reports and reaping; /proc/PID/cmdline; SIGTERM.
#include "../../nowplaying/ProcessTools.h"
#include "platform/linux/kernel/PosixSpawnLauncher.h"
#include "platform/linux/kernel/ProcCmdlineArguments.h"
#include "platform/linux/kernel/SignalFdWatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::processGone;

namespace {

const QString kPerl = QStringLiteral("/usr/bin/perl");

// What a launch reported, filled in on the launcher's thread.
struct Reports {
    std::mutex mutex;
    QByteArray output;
    bool outputEnded = false;      // the output handler was released
    bool outputBeforeExit = false; // everything written had arrived when the exit was reported
    QByteArray expectedOutput;
    std::atomic<int> exits{0};

    QByteArray takeOutput() {
        std::lock_guard lock(mutex);
        return output;
    }
};

// Marks the end of output when the handler that holds it is released.
struct EndMarker {
    std::shared_ptr<Reports> reports;
    ~EndMarker() {
        std::lock_guard lock(reports->mutex);
        reports->outputEnded = true;
    }
};

std::shared_ptr<ChildProcess> launchWatched(PosixSpawnLauncher& launcher, const QStringList& args,
                                            const std::shared_ptr<Reports>& r) {
    auto marker = std::make_shared<EndMarker>(EndMarker{r});
    return launcher.launch(
        kPerl, args,
        [r, marker](QByteArrayView chunk) {
            std::lock_guard lock(r->mutex);
            r->output += chunk.toByteArray();
        },
        [r] {
            std::lock_guard lock(r->mutex);
            r->outputBeforeExit = r->output == r->expectedOutput;
            ++r->exits;
        });
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray statusField(const QByteArray& text, const QByteArray& key) {
    for (const QByteArray& l : text.split('\n'))
        if (l.startsWith(key + '=')) return l.mid(key.size() + 1);
    return {};
}

} // namespace

class ProcessBackendTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(kPerl));
        // As in Velmora: termination signals blocked, and a descriptor of ours that is not
        // close-on-exec, which the child must not receive.
        SignalFdWatcher::blockSignals({SIGTERM, SIGINT});
        signal(SIGUSR1, SIG_IGN);
        QVERIFY(::open("/dev/null", O_RDONLY) >= 0);
    }

    void outputThenExit() {
        PosixSpawnLauncher launcher;
        auto r = std::make_shared<Reports>();
        // More than a pipe holds, in several writes, and a last line without a newline.
        const QByteArray big(200'000, 'x');
        r->expectedOutput = "first\n" + big + "\nlast";
        auto child = launchWatched(
            launcher,
            {"-e", "$| = 1; print qq(first\\n); print q(x) x 200000, qq(\\n); print q(last); exit 3"}, r);
        QVERIFY(child);
        QVERIFY(child->pid() > 0);
        QTRY_COMPARE(r->exits.load(), 1);
        QCOMPARE(r->takeOutput(), r->expectedOutput);
        QVERIFY(r->outputBeforeExit);
        QTRY_VERIFY(r->outputEnded);
        QTRY_VERIFY(processGone(child->pid())); // reaped: no zombie left behind
        child->terminate();                     // after the exit: signals nothing
        QCOMPARE(r->exits.load(), 1);
    }

    // The child starts with no signal blocked or ignored by us, standard input and error on the null
    // device, its output on our pipe, and no other descriptor of ours.
    void childStartsClean() {
        QTemporaryDir fw;
        QVERIFY(fw.isValid());
        PosixSpawnLauncher launcher;
        auto r = std::make_shared<Reports>();
        auto child = launchWatched(
            launcher, {test::testAdapterScript(), fw.path(), "stream", "--micros", "--debounce=30"}, r);
        QVERIFY(child);
        const QString envFile = fw.path() + QStringLiteral("/env-%1").arg(child->pid());
        QByteArray text;
        QTRY_VERIFY((text = readFile(envFile)).endsWith('\n') && text.contains("fds="));
        QCOMPARE(statusField(text, "SigBlk"), QByteArray("0000000000000000"));
        // Perl itself ignores SIGFPE; what we ignore must be back at its default.
        const qulonglong ignored = statusField(text, "SigIgn").toULongLong(nullptr, 16);
        QCOMPARE(ignored & (1ull << (SIGUSR1 - 1)), 0ull);
        const QList<QByteArray> fds = statusField(text, "fds").split(' ');
        QCOMPARE(fds.size(), 3);
        QCOMPARE(fds[0], QByteArray("0=/dev/null"));
        QVERIFY2(fds[1].startsWith("1=pipe:"), fds[1]);
        QCOMPARE(fds[2], QByteArray("2=/dev/null"));

        child->terminate();
        QTRY_COMPARE(r->exits.load(), 1);
        QTRY_VERIFY(processGone(child->pid()));
    }

    // With an error handler, the child's standard error comes through its own pipe, apart from
    // its output, all of it before the exit is reported.
    void errorOutputThroughItsOwnPipe() {
        PosixSpawnLauncher launcher;
        std::mutex mutex;
        QByteArray output, error, errorAtExit;
        std::atomic<int> exits{0};
        auto child = launcher.launch(
            kPerl,
            {"-e", "print STDERR q(e) x 100000, qq(\nCan't locate X.pm\n); print qq(out\n); "
                   "print STDERR q(last); exit 2"},
            [&](QByteArrayView chunk) {
                std::lock_guard lock(mutex);
                output += chunk.toByteArray();
            },
            [&] {
                std::lock_guard lock(mutex);
                errorAtExit = error;
                ++exits;
            },
            [&](QByteArrayView chunk) {
                std::lock_guard lock(mutex);
                error += chunk.toByteArray();
            });
        QVERIFY(child);
        QTRY_COMPARE(exits.load(), 1);
        std::lock_guard lock(mutex);
        QCOMPARE(output, QByteArray("out\n"));
        const QByteArray expected = QByteArray(100'000, 'e') + "\nCan't locate X.pm\nlast";
        QCOMPARE(error, expected);
        QCOMPARE(errorAtExit, expected);
    }

    void commandIsReapedWithoutHandlers() {
        PosixSpawnLauncher launcher;
        auto child = launcher.launch(kPerl, {"-e", "print qq(ignored\\n); exit 0"}, {}, {});
        QVERIFY(child);
        QTRY_VERIFY(processGone(child->pid()));
    }

    void missingProgramFails() {
        PosixSpawnLauncher launcher;
        bool called = false;
        auto child = launcher.launch(
            "/nonexistent/perl", {}, [&](QByteArrayView) { called = true; }, [&] { called = true; });
        QVERIFY(!child);
        QTest::qWait(50);
        QVERIFY(!called);
    }

    // Once shut down, no handler runs any more and launches fail; children keep running.
    void shutdownStopsReporting() {
        PosixSpawnLauncher launcher;
        auto r = std::make_shared<Reports>();
        auto child = launchWatched(launcher, {"-e", "sleep 30"}, r);
        QVERIFY(child);
        launcher.shutdown();
        QVERIFY(!launcher.launch(kPerl, {"-e", "exit 0"}, {}, {}));
        child->terminate();
        QTest::qWait(100);
        QCOMPARE(r->exits.load(), 0);
        QTRY_VERIFY(r->outputEnded); // the handler (and what it holds) was released
        ::waitpid(pid_t(child->pid()), nullptr, 0);
    }

    void argumentArea() {
        PosixSpawnLauncher launcher;
        auto r = std::make_shared<Reports>();
        auto child = launchWatched(launcher, {"-e", "sleep 30", "--", "a b", "é"}, r);
        QVERIFY(child);
        ProcCmdlineArguments processes;
        const QByteArray expected = kPerl.toUtf8() + '\0' + "-e" + '\0' + "sleep 30" + '\0' + "--" + '\0' +
                                    "a b" + '\0' + QString("é").toUtf8() + '\0';
        QTRY_COMPARE(processes.argumentArea(child->pid()).value_or(QByteArray()), expected);

        QVERIFY(processes.terminate(child->pid()));
        QTRY_COMPARE(r->exits.load(), 1);
        QTRY_VERIFY(!processes.argumentArea(child->pid()));
        QVERIFY(!processes.argumentArea(0));
        QVERIFY(!processes.argumentArea(-1));
        QVERIFY(!processes.argumentArea(qint64(1) << 40));
        QVERIFY(!processes.terminate(0)); // never the whole process group
    }
};

QTEST_GUILESS_MAIN(ProcessBackendTest)
#include "ProcessBackendTest.moc"
