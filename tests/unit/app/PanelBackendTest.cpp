// Which window system carries the panels, for each kind of session and each forced choice.
#include "app/PanelBackend.h"

#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(std::optional<PanelBackend>)

class PanelBackendTest : public QObject {
    Q_OBJECT
private slots:
    // The first four columns are the inputs, "backend" is the expected choice and "says" a piece
    // the message must contain. A new row needs its cells in this order and with these types,
    // because << fills the columns from left to right.
    void choice_data() {
        QTest::addColumn<QString>("forced");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("layerShell");
        QTest::addColumn<bool>("xDisplay");
        QTest::addColumn<std::optional<PanelBackend>>("backend");
        QTest::addColumn<QString>("says");
        const std::optional<PanelBackend> x11 = PanelBackend::x11, wayland = PanelBackend::wayland, none;
        // clang-format off
        QTest::newRow("X11 session")               << "" << false << false << true  << x11     << "on X11";
        QTest::newRow("sway, KDE: layer shell")    << "" << true  << true  << true  << wayland << "layer shell";
        QTest::newRow("layer shell, no XWayland")  << "" << true  << true  << false << wayland << "layer shell";
        QTest::newRow("GNOME: XWayland")           << "" << true  << false << true  << x11     << "through XWayland";
        QTest::newRow("no layer shell, no X")      << "" << true  << false << false << none    << "no XWayland";
        // Outside Wayland the answer is x11 even without a display, while the row above, a Wayland
        // session with neither layer shell nor X, gives none.
        QTest::newRow("nothing: X11 reports it")   << "" << false << false << false << x11     << "on X11";
        QTest::newRow("forced X11 on sway")        << "x11" << true << true << true << x11     << "asked for";
        // Surrounding spaces and the capital letter must not hide the name.
        QTest::newRow("forced, any case")          << " Wayland " << true << true << true << wayland << "asked for";
        // A forced choice has no fallback: an X display is there, yet the result is none instead
        // of x11.
        QTest::newRow("forced Wayland on GNOME")   << "wayland" << true << false << true << none << "no layer shell";
        QTest::newRow("forced Wayland on X11")     << "wayland" << false << false << true << none << "no Wayland compositor";
        QTest::newRow("auto")                      << "auto" << true << true << true << wayland << "layer shell";
        QTest::newRow("unknown name: automatic")   << "mir" << true << true << true << wayland << "\"mir\" ignored";
        // clang-format on
    }

    void choice() {
        QFETCH(QString, forced);
        QFETCH(bool, wayland);
        QFETCH(bool, layerShell);
        QFETCH(bool, xDisplay);
        QFETCH(std::optional<PanelBackend>, backend);
        QFETCH(QString, says);
        // The braces fill the argument by position; three of the four values are bools, so
        // swapping two would still compile.
        const PanelChoice choice = choosePanelBackend({forced, wayland, layerShell, xDisplay});
        QCOMPARE(choice.backend, backend);
        QVERIFY2(choice.message.contains(says), qPrintable(choice.message));
    }

    void optionBeatsEnvironment() {
        qputenv("VELMORA_PANEL", "wayland");
        // Writable arrays, since argv holds char* and a string literal does not convert to that.
        char program[] = "velmora", other[] = "--verbose", option[] = "--panel=x11";
        char* withOption[] = {program, other, option};
        char* without[] = {program, other};
        QCOMPARE(forcedPanelBackend(3, withOption), QStringLiteral("x11"));
        // The variable was set during the check above as well, and the option won; without the
        // option the variable decides.
        QCOMPARE(forcedPanelBackend(2, without), QStringLiteral("wayland"));
        qunsetenv("VELMORA_PANEL");
        QCOMPARE(forcedPanelBackend(2, without), QString());
    }
};

QTEST_GUILESS_MAIN(PanelBackendTest)
#include "PanelBackendTest.moc"
