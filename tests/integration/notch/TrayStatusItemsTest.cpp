// Status items read from a real system tray under a private X server: a tray host and icons of
// our own speak the docking protocol, and the frames must come back in root coordinates.
#include "notch/MenuBarSpace.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/x11/X11StatusItems.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <algorithm>
#include <memory>

using namespace velmora;

namespace {

using Frames = std::vector<QRectF>;

QString peer() {
    return qEnvironmentVariable("VELMORA_TRAY_PEER");
}

// A tray-peer process, ended with its owner.
struct Peer {
    QProcess process;
    ~Peer() {
        process.kill();
        process.waitForFinished(5000);
    }
};

// Starts the peer and waits until it prints `line`.
std::unique_ptr<Peer> startPeer(const QStringList& args, const QByteArray& line,
                                const QString& display = {}) {
    auto peerProcess = std::make_unique<Peer>();
    QProcess& p = peerProcess->process;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!display.isEmpty()) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
    }
    p.start(peer(), args);
    QByteArray out;
    const bool ok = QTest::qWaitFor(
        [&] {
            out += p.readAllStandardOutput();
            return out.contains(line + "\n") || p.state() == QProcess::NotRunning;
        },
        10000);
    if (!ok || !out.contains(line + "\n"))
        qWarning("tray-peer %s: %s", qPrintable(args.join(' ')), out.constData());
    return peerProcess;
}

Frames sorted(Frames frames) {
    std::sort(frames.begin(), frames.end(),
              [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    return frames;
}

} // namespace

class TrayStatusItemsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the private X server");
        QVERIFY(QFile::exists(peer()));
    }

    void noServerOrNoTrayIsNotTrusted() {
        X11StatusItems nowhere(":59999");
        QVERIFY(!nowhere.isTrusted());
        QVERIFY(nowhere.applications().empty());
        QVERIFY(!nowhere.statusItems(0));

        X11StatusItems noTray;
        QVERIFY(!noTray.isTrusted());
        QCOMPARE(noTray.applications(), std::vector<qint32>{0});
        QVERIFY(!noTray.hasStatusItems(0));
        QVERIFY(!noTray.statusItems(0));
        QVERIFY(!noTray.statusItems(7)); // no such screen
    }

    void embeddedIconsInRootCoordinates() {
        X11StatusItems items;
        auto host = startPeer({"host", "1600", "2", "300", "24"}, "ready");
        QVERIFY(items.isTrusted());
        QVERIFY(items.hasStatusItems(0));
        QCOMPARE(items.statusItems(0), std::optional<Frames>(Frames{})); // a tray with no icon yet

        // Each icon is docked before the next asks, so the host packs them in this order.
        auto first = startPeer({"icon", "24", "24"}, "docked");
        auto hidden = startPeer({"icon", "24", "24", "hidden"}, "docked");
        auto second = startPeer({"icon", "16", "20"}, "docked");
        const auto frames = items.statusItems(0);
        QVERIFY(frames);
        QCOMPARE(sorted(*frames), (Frames{{1604, 2, 24, 24}, {1628, 2, 16, 20}}));

        // An icon that quits takes its frame with it.
        first.reset();
        QTRY_COMPARE(items.statusItems(0).value_or(Frames{}).size(), size_t(1));
        QCOMPARE(items.statusItems(0)->front(), QRectF(1628, 2, 16, 20));

        // The tray goes away: nothing to read, and no longer trusted.
        host.reset();
        QTRY_VERIFY(!items.hasStatusItems(0));
        QVERIFY(!items.isTrusted());
        QVERIFY(!items.statusItems(0));
    }

    void stalledServerCostsAtMostTheTimeout() {
        // A server of this test's own, so that stopping it disturbs nobody else.
        Peer xvfb;
        xvfb.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        QByteArray number;
        QVERIFY(QTest::qWaitFor(
            [&] { return (number += xvfb.process.readAllStandardOutput()).endsWith('\n'); }, 10000));
        const QString display = ":" + QString::fromLatin1(number.trimmed());
        auto host = startPeer({"host", "600", "0", "40", "24"}, "ready", display);
        auto icon = startPeer({"icon", "24", "24"}, "docked", display);

        X11StatusItems items(display.toLatin1());
        QCOMPARE(items.statusItems(0), std::optional<Frames>(Frames{{604, 0, 24, 24}}));

        ::kill(pid_t(xvfb.process.processId()), SIGSTOP);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!items.statusItems(0));
        QVERIFY(!items.isTrusted());
        // Each of these waits for at most two answers of 0.05 s; a blocking read would never return.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        ::kill(pid_t(xvfb.process.processId()), SIGCONT);

        // The late answers are thrown away: the next questions get their own.
        QTRY_COMPARE(items.statusItems(0), std::optional<Frames>(Frames{{604, 0, 24, 24}}));
        QVERIFY(items.isTrusted());
    }

    void measuredRoomThroughTheBackgroundQueue() {
        MenuBarSpace space(QtMainQueue::shared());
        std::vector<MenuBarSpace::Result> results;
        auto measure = [&] {
            space.measure({{7, 1060, 1920}, {8, 2900, 3840}}, {{0, 0, 1920}, {1920, 0, 1920}},
                          [&](MenuBarSpace::Result r) { results.push_back(std::move(r)); });
        };

        measure(); // no tray yet
        QTRY_COMPARE(results.size(), size_t(1));
        QCOMPARE(results[0], (MenuBarSpace::Result{{7, std::nullopt}, {8, std::nullopt}}));

        auto host = startPeer({"host", "1600", "2", "300", "24"}, "ready");
        auto icon = startPeer({"icon", "24", "24"}, "docked");
        measure();
        // The leftmost icon sits 1920 - 1604 = 316 from the right edge of its screen.
        QTRY_COMPARE(results.size(), size_t(2));
        QCOMPARE(results[1], (MenuBarSpace::Result{{7, 544.0}, {8, 624.0}}));
    }
};

QTEST_GUILESS_MAIN(TrayStatusItemsTest)
#include "TrayStatusItemsTest.moc"
