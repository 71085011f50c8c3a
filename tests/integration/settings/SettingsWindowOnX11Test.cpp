// The settings window on a real X server: where it maps and what it paints.
//
//   VELMORA_SETTINGS_SCREENSHOT=/tmp/settings.png ctest --preset asan -R itest_settings_window
// also saves the window as the screen shows it (for the README); VELMORA_SETTINGS_ACCENT=teal
// picks the accent it is shown with.
#include "prefs/Prefs.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"

#include "ManualMainQueue.h"
#include "MemoryStore.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

class SettingsWindowOnX11Test : public QObject {
    Q_OBJECT
private slots:
    void mapsCentredAndPaintsBlackWithTheAccentGlow() {
        test::MemoryStore store;
        Prefs prefs(store);
        prefs.setAccent(accentChoiceFromRaw(qEnvironmentVariable("VELMORA_SETTINGS_ACCENT"))
                            .value_or(AccentChoice::blue));
        test::ManualMainQueue queue;
        QTemporaryDir config;
        SettingsHooks hooks;
        hooks.keysNotice = [] { return KeysNotice::none; };
        SettingsWindowController controller(prefs, queue, hooks,
                                            LoginItem("/usr/bin/velmora", config.filePath("v.desktop")));
        controller.show();
        SettingsView* window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(440, 720));
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY((window->geometry().center() - screen.center()).manhattanLength() <= 8);

        QTest::qWait(50);
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(440, 720));
        if (const QString path = qEnvironmentVariable("VELMORA_SETTINGS_SCREENSHOT"); !path.isEmpty())
            QVERIFY(shot.save(path));

        // Black below, the accent's light in the top right corner and none in the top left.
        const QColor bottomLeft = shot.pixelColor(4, shot.height() - 4);
        QVERIFY(bottomLeft.red() + bottomLeft.green() + bottomLeft.blue() < 12);
        const QColor topRight = shot.pixelColor(int(shot.width() * 0.85), 2);
        const QColor topLeft = shot.pixelColor(2, 2);
        QVERIFY2(topRight.blue() > topLeft.blue() + 20, qPrintable(topRight.name() + " " + topLeft.name()));
    }
};

QTEST_MAIN(SettingsWindowOnX11Test)
#include "SettingsWindowOnX11Test.moc"
