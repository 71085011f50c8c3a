// Velmora itself under a private X server and session bus, with the adapter tests' MPRIS player
// playing a track with artwork: the notch's wings show it on screen, composited or not.
#include "AdapterHarness.h"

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

    void wingsShowTheArtwork(bool composited) {
        std::unique_ptr<Process> compositor;
        if (composited) compositor = std::make_unique<Process>("xcompmgr");
        adapter_test::Player player("velmoraview");
        QVERIFY(player.start());
        playTrack(player);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        Process velmora(qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora", {}, env);
        // The artwork's red in the left wing, on black.
        QTRY_VERIFY_WITH_TIMEOUT(reddish(screenshot(m_dir.path()).pixel(artworkCentre)), 20000);
        // A plain desktop colour, set while Velmora keeps the server from resetting.
        QProcess::execute("xsetroot", {"-solid", "#3a6ea5"});
        const QImage shot = screenshot(m_dir.path());
        QCOMPARE(QColor(shot.pixel(960, 12)), QColor(Qt::black)); // over the hardware notch
        // Outside the outline the desktop shows: no black box without a compositor either.
        QVERIFY(QColor(shot.pixel(960, 60)) != QColor(Qt::black));
        QVERIFY(QColor(shot.pixel(960 - 200, 12)) != QColor(Qt::black));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void withCompositor() { wingsShowTheArtwork(true); }
    void withoutCompositor() { wingsShowTheArtwork(false); }
};

QTEST_GUILESS_MAIN(NotchViewProgramTest)
#include "NotchViewProgramTest.moc"
