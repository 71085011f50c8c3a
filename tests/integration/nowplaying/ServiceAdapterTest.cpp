// The now-playing service on the real Linux backends, running a test adapter script as its
// adapter: the stream and its updates, commands, crashes and restarts, stop, and the leftover
// adapter of an earlier run.
#include "MemoryStore.h"
#include "ProcessTools.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/kernel/PosixSpawnLauncher.h"
#include "platform/linux/kernel/ProcCmdlineArguments.h"
#include "platform/linux/desktop/XdgAppCatalogue.h"
#include "prefs/Prefs.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

QByteArray pngBase64() {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return buffer.data().toBase64();
}

// A bundle in a temporary prefix whose adapter is the test script.
struct Bundle {
    QTemporaryDir dir;
    BundlePaths paths = BundlePaths::forPrefix(dir.path());
    QString script = paths.resourcesPath + "/mediaremote-adapter.pl";
    QString framework = paths.privateFrameworksPath + "/MediaRemoteAdapter.framework";

    Bundle() {
        QDir().mkpath(paths.resourcesPath);
        QDir().mkpath(framework);
        QFile::copy(testAdapterScript(), script);
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(framework + '/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

struct Rig {
    Bundle bundle;
    QtMainQueue queue;
    MemoryStore store;
    Prefs prefs{store};
    PosixSpawnLauncher launcher;
    XdgAppCatalogue catalogue;
    ProcCmdlineArguments processes;
    NowPlayingService media{queue, prefs, store, launcher, catalogue, bundle.paths, processes};

    ~Rig() { media.stop(); }
};

// A full payload with artwork, then a change set.
QByteArray cannedLines() {
    return "{\"type\":\"data\",\"payload\":{\"title\":\"Real\",\"playing\":true,"
           "\"durationMicros\":9000000,\"artworkData\":\"" +
           pngBase64() +
           "\"}}\n"
           "{\"type\":\"data\",\"diff\":true,\"payload\":{\"elapsedTimeMicros\":5000000}}\n";
}

} // namespace

class ServiceAdapterTest : public QObject {
    Q_OBJECT

private slots:
    void streamCommandsAndStop() {
        Rig rig;
        rig.bundle.write("lines", cannedLines());
        rig.media.start();
        QTRY_VERIFY(rig.media.info() && rig.media.info()->elapsed == 5.0);
        QCOMPARE(rig.media.info()->title, QString("Real"));
        QCOMPARE(rig.media.artwork().size(), QSize(40, 40));
        QVERIFY(rig.media.showsActivity());
        const QList<qint64> streams = streamPids(rig.bundle.framework);
        QCOMPARE(streams.size(), 1);
        QCOMPARE(rig.store.values.value("streamHelperPID").toLongLong(), streams[0]);

        rig.media.togglePlayPause();
        rig.media.seek(42.5);
        rig.media.runCommand({"send", "4"});
        const QStringList expected{"stream\t--micros\t--debounce=30", "send\t1", "seek\t42500000", "send\t4"};
        // Commands run concurrently, so their lines may land in any order.
        QTRY_COMPARE(invocations(rig.bundle.framework).size(), expected.size());
        QStringList seen = invocations(rig.bundle.framework);
        QCOMPARE(seen.takeFirst(), expected[0]);
        seen.sort();
        QCOMPARE(seen, QStringList({"seek\t42500000", "send\t1", "send\t4"}));

        rig.media.stop();
        QTRY_VERIFY(processGone(streams[0]));
        QVERIFY(!rig.store.values.contains("streamHelperPID"));
        QTest::qWait(1500); // longer than the first restart delay: nothing restarts
        QCOMPARE(streamPids(rig.bundle.framework).size(), 1);
    }

    // The adapter crashes twice right after its output: restarted after 1 and then 2 seconds,
    // its updates still arriving.
    void crashesAreRestarted() {
        Rig rig;
        rig.bundle.write("lines", cannedLines());
        rig.bundle.write("crashes", "2");
        rig.media.start();
        QTRY_COMPARE_WITH_TIMEOUT(streamPids(rig.bundle.framework).size(), 3, 15000);
        const QList<qint64> streams = streamPids(rig.bundle.framework);
        QTRY_VERIFY(processGone(streams[0]) && processGone(streams[1]));
        QVERIFY(rig.media.isAvailable());
        QTRY_VERIFY(rig.media.info() && rig.media.info()->elapsed == 5.0);
        QTest::qWait(2500);
        QCOMPARE(streamPids(rig.bundle.framework).size(), 3);
    }

    // An adapter left running by an earlier run is ended at start; a process that merely has the
    // remembered id is left alone.
    void leftoverAdapter_data() {
        QTest::addColumn<bool>("ours");
        QTest::newRow("our adapter") << true;
        QTest::newRow("another program") << false;
    }
    void leftoverAdapter() {
        QFETCH(bool, ours);
        Rig rig;
        PosixSpawnLauncher earlier;
        const QStringList arguments = ours ? QStringList{rig.bundle.script, rig.bundle.framework, "stream"}
                                           : QStringList{"-e", "sleep 60", rig.bundle.script + ".old"};
        auto leftover = earlier.launch("/usr/bin/perl", arguments, {}, {});
        QVERIFY(leftover);
        if (ours) QTRY_COMPARE(streamPids(rig.bundle.framework).size(), 1);
        rig.store.setValue("streamHelperPID", leftover->pid());

        rig.media.start();
        if (ours) {
            QTRY_VERIFY(processGone(leftover->pid()));
        } else {
            QTest::qWait(300);
            QVERIFY(!processGone(leftover->pid()));
            leftover->terminate();
        }
        QCOMPARE(rig.store.removals.value("streamHelperPID"), 1);
        QTRY_COMPARE(streamPids(rig.bundle.framework).size(), ours ? 2 : 1);
        QCOMPARE(rig.store.values.value("streamHelperPID").toLongLong(),
                 streamPids(rig.bundle.framework).last());
    }
};

QTEST_MAIN(ServiceAdapterTest)
#include "ServiceAdapterTest.moc"
