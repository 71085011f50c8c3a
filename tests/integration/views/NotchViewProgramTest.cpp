// Velmora itself under a private X server and session bus, with the adapter tests' MPRIS player
// playing a track with artwork: the notch's wings show it on screen, composited or not; resting on
// the notch opens the player, whose buttons and scrubber reach the test player.
#include "AdapterHarness.h"

#include <QDBusInterface>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The notch of a screen without a camera housing and without a desktop panel is 200 × 24 at the
// top centre of the 1920-wide screen; with music its wings are 24 + 10 wide, the artwork 12
// square after 12 of padding.
constexpr QPoint artworkCentre(960 - 100 - 34 + 12 + 6, 12);

class Process {
public:
    explicit Process(const QString& program, const QStringList& args = {},
                     QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        m_p.setProcessEnvironment(env);
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(program, args);
        m_p.waitForStarted(5000);
    }
    ~Process() {
        m_p.terminate();
        if (!m_p.waitForFinished(5000)) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    QProcess& process() { return m_p; }

private:
    QProcess m_p;
};

// The screen as shown, composited or not.
QImage screenshot(const QString& dir) {
    const QString file = dir + "/screen.png";
    QProcess::execute("/usr/bin/import", {"-window", "root", file});
    return QImage(file);
}

void xdotool(const QStringList& args) {
    QProcess::execute("xdotool", args);
}

bool reddish(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

} // namespace

class NotchViewProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    void playTrack(adapter_test::Player& player) {
        QImage art(64, 64, QImage::Format_RGB32);
        art.fill(QColor(230, 30, 30));
        QVERIFY(art.save(m_dir.path() + "/art.png"));
        const QJsonObject track{{"title", "Sine 440"},
                                {"artist", QJsonArray{"Test Band"}},
                                {"length", 200'000'000},
                                {"artUrl", "file://" + m_dir.path() + "/art.png"},
                                {"trackid", "/t/1"}};
        player.track(track);
        player.command("status Playing");
    }

    // With a track the open notch is 500 × 148 at x 710: the player's row is centred 60 down, its
    // play/pause button at x 1129; the scrubber's bar runs from x 780 to 1136, centred 109 down.
    static constexpr QPoint playerArtwork{710 + 22 + 30, 60};
    static constexpr QPoint playPause{1129, 60};
    static constexpr int barLeft = 780, barRight = 1136, barY = 109;

    // The staged program with settings of its own.
    std::unique_ptr<Process> startVelmora(const QString& config) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/" + config);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        return std::make_unique<Process>(qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora",
                                         QStringList{}, env);
    }

    void wingsShowTheArtwork(bool composited, bool interact) {
        std::unique_ptr<Process> compositor;
        if (composited) compositor = std::make_unique<Process>("xcompmgr");
        adapter_test::Player player("velmoraview");
        QVERIFY(player.start());
        playTrack(player);
        const auto velmora = startVelmora("config");
        // The artwork's red in the left wing, on black.
        QTRY_VERIFY_WITH_TIMEOUT(reddish(screenshot(m_dir.path()).pixel(artworkCentre)), 20000);
        // A plain desktop colour, set while Velmora keeps the server from resetting.
        QProcess::execute("xsetroot", {"-solid", "#3a6ea5"});
        const QImage shot = screenshot(m_dir.path());
        QCOMPARE(QColor(shot.pixel(960, 12)), QColor(Qt::black)); // over the hardware notch
        // Outside the outline the desktop shows: no black box without a compositor either.
        QVERIFY(QColor(shot.pixel(960, 60)) != QColor(Qt::black));
        QVERIFY(QColor(shot.pixel(960 - 200, 12)) != QColor(Qt::black));
        if (!interact) return;

        // Resting on the notch opens the player.
        xdotool({"mousemove", "960", "10"});
        xdotool({"mousemove_relative", "1", "0"});
        QTRY_VERIFY_WITH_TIMEOUT(reddish(screenshot(m_dir.path()).pixel(playerArtwork)), 10000);
        // Its middle button pauses the player.
        xdotool({"mousemove", QString::number(playPause.x()), QString::number(playPause.y())});
        xdotool({"click", "1"});
        QVERIFY(player.waitForOutput("call Pause"));
        // Dragging the scrubber from near its start to its middle seeks there, once.
        const int middle = (barLeft + barRight) / 2;
        xdotool({"mousemove", QString::number(barLeft + 20), QString::number(barY)});
        xdotool({"mousedown", "1"});
        for (int x = barLeft + 40; x <= middle; x += 20)
            xdotool({"mousemove", QString::number(x), QString::number(barY)});
        xdotool({"mousemove", QString::number(middle), QString::number(barY)});
        xdotool({"mouseup", "1"});
        QVERIFY(player.waitForOutput("call SetPosition"));
        QTest::qWait(1000);
        const QList<QByteArray> seeks = [&] {
            QList<QByteArray> out;
            for (const QByteArray& line : player.output().split('\n'))
                if (line.startsWith("call SetPosition")) out << line;
            return out;
        }();
        QCOMPARE(seeks.size(), 1);
        const double seconds = seeks[0].split(' ').last().toDouble() / 1e6;
        QVERIFY2(std::abs(seconds - 100) < 2, seeks[0].constData()); // half of 200 s
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void withCompositor() { wingsShowTheArtwork(true, true); }
    void withoutCompositor() { wingsShowTheArtwork(false, false); }

    // After a pause the music lingers 4 s and the notch goes idle; on this screen without a
    // camera housing the idle handle then gives the way back to the player.
    void handleReachesThePausedPlayer() {
        Process compositor("xcompmgr");
        adapter_test::Player player("velmorahandle");
        QVERIFY(player.start());
        playTrack(player);
        const auto velmora = startVelmora("config-handle");
        QTRY_VERIFY_WITH_TIMEOUT(reddish(screenshot(m_dir.path()).pixel(artworkCentre)), 20000);

        player.command("status Paused");
        // The handle: a 40 × 5 black mark at the top centre, where the wings were.
        const auto handleShows = [&] {
            const QImage shot = screenshot(m_dir.path());
            return QColor(shot.pixel(960, 2)) == QColor(Qt::black) &&
                   QColor(shot.pixel(960 - 30, 2)) != QColor(Qt::black) &&
                   QColor(shot.pixel(960, 12)) != QColor(Qt::black) && !reddish(shot.pixel(artworkCentre));
        };
        QTRY_VERIFY_WITH_TIMEOUT(handleShows(), 20000);

        // Resting on it opens the player with the paused track; its middle button plays again.
        xdotool({"mousemove", "960", "4"});
        xdotool({"mousemove_relative", "1", "0"});
        QTRY_VERIFY_WITH_TIMEOUT(reddish(screenshot(m_dir.path()).pixel(playerArtwork)), 10000);
        xdotool({"mousemove", QString::number(playPause.x()), QString::number(playPause.y())});
        xdotool({"click", "1"});
        QVERIFY(player.waitForOutput("call Play", 10000));
        QDBusInterface mpris(player.busName(), "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player");
        QTRY_COMPARE_WITH_TIMEOUT(mpris.property("PlaybackStatus").toString(), QString("Playing"), 10000);

        // Leaving closes it; the playing track's wings come back.
        xdotool({"mousemove", "960", "600"});
        QTRY_VERIFY_WITH_TIMEOUT(reddish(screenshot(m_dir.path()).pixel(artworkCentre)), 10000);
    }
};

QTEST_GUILESS_MAIN(NotchViewProgramTest)
#include "NotchViewProgramTest.moc"
