/*
 * Drives the settings window with simulated clicks and key presses and checks what reaches the
 * preference store, the hooks and the autostart entry. A Rig joins an in-memory store, a queue
 * whose time moves only when advanced, and the controller under test. Its hooks append to one
 * shared log, so the order of the calls is checked as well as their content. Controls are found by
 * object name inside the window, which exists only after the controller's first show(), so a test
 * calls show() before it looks one up. State that the window polls, such as who holds the media
 * keys, is changed in the Rig and then picked up by advancing the queue or by a click.
 */
#include "prefs/Prefs.h"
#include "settings/AccentPicker.h"
#include "settings/DelaySlider.h"
#include "settings/DisplayPicker.h"
#include "settings/SettingsHooks.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"

#include "ManualMainQueue.h"
#include "MemoryStore.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::ManualMainQueue;
using velmora::test::MemoryStore;

namespace {

// Receives the web pages the window asks the desktop to open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Borrowed, and dereferenced without a check, so it must be set before the first URL arrives.
    // Pointing it at the Rig's own log puts opened pages in the same sequence as the hook calls.
    QStringList* log = nullptr;
public slots:
    // QDesktopServices finds this method by its name through the meta-object, so it must stay a
    // slot that takes one QUrl, and a rename must be repeated in the setUrlHandler call.
    void open(const QUrl& url) { log->append("open " + url.toString()); }
};

// A window over an in-memory store whose hooks write what they are asked into `calls`.
struct Rig {
    // The order of these members matters: the controller's initialiser uses the store through
    // prefs, the queue, the hooks and the temporary directory, so all of them are declared above
    // it. Destruction runs in reverse, which takes the controller down first.
    MemoryStore store;
    Prefs prefs{store};
    ManualMainQueue queue;
    QStringList calls;
    // Read afresh at each keysNotice query. Changing it does nothing to the window until the next
    // poll or a click that asks again.
    bool keysHeld = false;
    KeysNotice notice = KeysNotice::heldElsewhere; // while the keys are held
    // Counts the questions rather than the answers, so a test can tell a stopped poll from one
    // that runs on and changes nothing.
    int keyQueries = 0;
    // Keeps the login item away from the real user's autostart folder. It starts empty, so the
    // "autostart" folder inside it does not exist at first.
    QTemporaryDir config;
    SettingsWindowController controller{
        prefs, queue, hooks(), LoginItem("/opt/velmora/bin/velmora", config.filePath("autostart/v.desktop"))};

    // The lambdas capture this Rig, so it must stay at one address and outlive the controller that
    // holds them. It runs while the Rig is still being built, which works because the lambdas
    // touch only members declared before the controller.
    SettingsHooks hooks() {
        SettingsHooks h;
        h.syncScreens = [this] { calls << "syncScreens"; };
        // A bool is formatted as a number, so the log reads "camera 1" for on and "camera 0" for
        // off.
        h.setCameraMonitoring = [this](bool on) { calls << QString("camera %1").arg(on); };
        h.setScreenMonitoring = [this](bool on) { calls << QString("screen %1").arg(on); };
        h.updateHUD = [this] { calls << "updateHUD"; };
        // Released keys win over `notice`, so a test can leave a notice set and still get `none`
        // once keysHeld is false.
        h.keysNotice = [this] {
            ++keyQueries;
            return keysHeld ? notice : KeysNotice::none;
        };
        h.keysHolder = [] { return QString("GNOME"); };
        h.missingKeys = [] { return QStringList{"Mute", "Brightness up"}; };
        // Clearing keysHeld imitates the desktop letting go of the keys, so a query made right
        // after the click already gets `none`.
        h.useVelmoraKeys = [this] {
            calls << "useVelmoraKeys";
            keysHeld = false;
        };
        h.quit = [this] { calls << "quit"; };
        return h;
    }
    // Dereferences the controller's window, which is null before the first show().
    SettingsView& window() { return *controller.window(); }
    // A lookup matches both the object name and the class T, so a control of another class counts
    // as missing too. Stopping with the name is clearer than the null dereference that would
    // follow, and callers need no check of their own.
    template <class T = QWidget> T* control(const QString& name) {
        T* found = window().findChild<T*>(name);
        if (!found) qFatal("no control named %s", qPrintable(name));
        return found;
    }
    // Asks whether the row would show if the window did, so a row hidden through one of its
    // parents counts as hidden, while the window's own visibility plays no part.
    bool warningShows() { return control("keysWarning")->isVisibleTo(&window()); }
};

void clickCentre(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name, which then runs once for each row.
class SettingsWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Each control writes its one preference, then makes exactly the calls of its row, in order.
    void controlsWriteTheirPreferenceAndCallTheirServices_data() {
        // The control's object name doubles as the row's name. An empty key marks a control that
        // must store nothing, and an empty call list one that must call no hook.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("calls");
        auto row = [](const char* control, const char* key, QVariant stored, QStringList calls = {}) {
            QTest::newRow(control) << control << key << stored << calls;
        };
        row("display", "display", "main", {"syncScreens"});
        // The slider gets one step of 0.01 s to the right, so 0.13 implies that it starts at 0.12.
        row("openDelay", "openDelay", 0.13);
        // One click flips a switch, so the stored value is the opposite of its starting state:
        // haptics starts on and ends false, while hudPercentage starts off and ends true.
        row("haptics", "haptics", false);
        row("showHandle", "showHandle", false);
        row("accent", "accent", "teal");
        row("useArtworkColor", "useArtworkColor", false);
        row("hudPercentage", "hudPercentage", true);
        row("glow", "glow", false);
        row("showActivity", "showActivity", false);
        // Changing either status switch reports both monitors, camera first. Turning the camera
        // off gives "camera 0" and then "screen 1", because the screen switch is still on.
        row("cameraStatus", "cameraStatus", false, {"camera 0", "screen 1"});
        row("screenStatus", "screenStatus", false, {"camera 1", "screen 0"});
        row("lockScreen", "lockScreen", false);
        row("replaceHUD", "replaceHUD", false, {"updateHUD"});
        row("quit", "", {}, {"quit"});
        row("mprisLink", "", {}, {"open https://specifications.freedesktop.org/mpris-spec/latest/"});
    }
    void controlsWriteTheirPreferenceAndCallTheirServices() {
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, calls);
        auto owned = std::make_unique<Rig>();
        Rig& rig = *owned;
        UrlSink sink;
        sink.log = &rig.calls;
        // The handler is registered for the whole process, so it is removed again after the click,
        // while the sink it points to is still alive.
        QDesktopServices::setUrlHandler("https", &sink, "open");
        rig.controller.show();
        // Building and showing the window must not write anything. This also means that whatever
        // is in `writes` later came from the one gesture below.
        QVERIFY(rig.store.writes.isEmpty());

        // Fetched as a plain QWidget because the class of the control decides the gesture: one key
        // press for the picker and the slider, a click on a swatch for the accent, and a click in
        // the middle for the rest.
        QWidget* w = rig.control(control);
        if (auto* picker = qobject_cast<DisplayPicker*>(w)) {
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(picker, Qt::Key_Down); // "Main display", the next option
        } else if (qobject_cast<DelaySlider*>(w)) {
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Right); // one step of 10 ms
        } else if (auto* accent = qobject_cast<AccentPicker*>(w)) {
            // The last swatch, which the table expects to be stored as "teal".
            clickCentre(accent->swatches().back());
        } else {
            clickCentre(w);
        }
        QDesktopServices::unsetUrlHandler("https");

        // Comparing the whole list of keys catches a control that writes a second preference
        // beside its own.
        QStringList written = rig.store.writes.keys();
        QCOMPARE(written, key.isEmpty() ? QStringList{} : QStringList{key});
        if (!key.isEmpty()) {
            const QVariant value = rig.store.values.value(key);
            // Adding a 0.01 step to a double can miss 0.13 in the last bits, so doubles are
            // compared with a relative tolerance and other types exactly.
            if (stored.typeId() == QMetaType::Double)
                QVERIFY(qFuzzyCompare(value.toDouble(), stored.toDouble()));
            else
                QCOMPARE(value, stored);
        }
        QCOMPARE(rig.calls, calls);
    }

    // Changes made elsewhere show in the controls without being written back.
    void controlsFollowThePreferences() {
        auto owned = std::make_unique<Rig>();
        Rig& rig = *owned;
        rig.controller.show();
        // These changes come after show(), so the controls have to react to them; reading the
        // preferences once while the window is built would not be enough.
        rig.prefs.setGlow(false);
        rig.prefs.setDisplay(DisplayChoice::all);
        rig.prefs.setOpenDelay(0.4);
        rig.prefs.setAccent(AccentChoice::pink);
        rig.store.writes.clear();
        QCOMPARE(rig.control<SettingsSwitch>("glow")->isChecked(), false);
        QCOMPARE(rig.control<DisplayPicker>("display")->currentText(), QString("All displays"));
        QCOMPARE(rig.control<DelaySlider>("openDelay")->seconds(), 0.4);
        QCOMPARE(rig.control<AccentPicker>("accent")->selection(), AccentChoice::pink);
        QVERIFY2(rig.store.writes.isEmpty(), "showing a value must not write it");
        QVERIFY(rig.calls.isEmpty());
    }

    // The warning shows while "Volume & brightness" is on and another program holds the keys,
    // follows the keys within the one-second poll, and the poll runs only while the window shows.
    void keysWarningFollowsTheKeysAndTheSwitch() {
        auto owned = std::make_unique<Rig>();
        Rig& rig = *owned;
        // Held before show(), so the warning must come from a query made while showing, without
        // any poll having run.
        rig.keysHeld = true;
        rig.controller.show();
        QVERIFY(rig.warningShows());

        rig.keysHeld = false;
        rig.queue.advance(1.0);
        QVERIFY(!rig.warningShows());
        rig.keysHeld = true;
        rig.queue.advance(1.0);
        QVERIFY(rig.warningShows());

        // "Retry" asks the HUD again and reads the answer at once.
        rig.keysHeld = false;
        // keysHeld is already false here, but no poll has run since, so the row still shows and
        // its button can be clicked.
        QCOMPARE(rig.control<QAbstractButton>("keysAction")->text(), QString("Retry"));
        clickCentre(rig.control("keysAction"));
        // Polls only raise keyQueries and never touch this log, so the click on "Retry" accounts
        // for its single entry.
        QCOMPARE(rig.calls, QStringList{"updateHUD"});
        QVERIFY(!rig.warningShows());

        rig.keysHeld = true;
        clickCentre(rig.control("replaceHUD")); // off
        // A full poll period passes with the keys held, to show that polling does not bring the
        // row back while the switch is off.
        rig.queue.advance(1.0);
        QVERIFY(!rig.warningShows());
        clickCentre(rig.control("replaceHUD")); // on again
        // Checked without advancing the queue, so turning the switch on must query the keys
        // itself.
        QVERIFY(rig.warningShows());

        rig.window().close();
        const int queries = rig.keyQueries;
        // Long enough for five polls. The unchanged count shows that none ran, and the empty timer
        // list below that the job was cancelled rather than left to tick idly.
        rig.queue.advance(5.0);
        QCOMPARE(rig.keyQueries, queries);
        QCOMPARE(rig.queue.pendingTimers(), 0);
    }

    // The row's text and button follow the case: another program (Retry), GNOME ("Use Velmora",
    // which moves the keys), a desktop without global shortcuts (how to bind the commands).
    void keysWarningFollowsTheCase() {
        Rig rig;
        rig.keysHeld = true;
        rig.controller.show();
        // These lambdas look the controls up at each call, so they report what the row shows after
        // the latest poll or click.
        const auto title = [&] { return rig.control<QLabel>("keysTitle")->text(); };
        const auto action = [&] { return rig.control<QAbstractButton>("keysAction"); };
        const auto hintShows = [&] { return rig.control("keysHint")->isVisibleTo(&rig.window()); };
        QCOMPARE(title(), QString("Media keys in use by another app"));
        QVERIFY(!hintShows());

        // The keys stay held and only the reason changes, so the poll must compare the kind of
        // notice and not merely whether there is one.
        rig.notice = KeysNotice::desktopHolds;
        rig.queue.advance(1.0);
        QVERIFY(rig.warningShows());
        // The name in the title comes from the keysHolder hook.
        QCOMPARE(title(), QString("Media keys in use by GNOME"));
        QCOMPARE(action()->text(), QString("Use Velmora"));
        // Sized for its new text, not cut to the width "Retry" had.
        QVERIFY(action()->width() > action()->fontMetrics().horizontalAdvance(action()->text()));
        QVERIFY(!hintShows());
        // In this case the same button calls useVelmoraKeys instead of updateHUD. That hook clears
        // keysHeld, so the row can hide at once without a poll.
        clickCentre(action());
        QCOMPARE(rig.calls, QStringList{"useVelmoraKeys"});
        QVERIFY(!rig.warningShows());

        // The hook behind the last click released the keys, so they must be taken again before the
        // next notice can show.
        rig.keysHeld = true;
        rig.notice = KeysNotice::bindCommands;
        rig.queue.advance(1.0);
        QVERIFY(rig.warningShows());
        QCOMPARE(title(), QString("Bind the media keys to Velmora"));
        QVERIFY(!action()->isVisibleTo(&rig.window()));
        QVERIFY(hintShows());
        QVERIFY(rig.control<QLabel>("keysHint")->text().contains("velmora --volume up"));

        clickCentre(rig.control("replaceHUD")); // off: nothing to say
        QVERIFY(!rig.warningShows());
        QVERIFY(!hintShows());
    }

    // Keys held in part: the row names them; a portal waiting for the user: the row says so and
    // how.
    void keysWarningNamesHeldKeysAndWaitsForConfirmation() {
        Rig rig;
        rig.keysHeld = true;
        rig.notice = KeysNotice::partlyHeld;
        rig.controller.show();
        // The names come from the missingKeys hook, in its order and joined with commas.
        QCOMPARE(rig.control<QLabel>("keysTitle")->text(),
                 QString("In use by another app: Mute, Brightness up"));
        QCOMPARE(rig.control<QAbstractButton>("keysAction")->text(), QString("Retry"));
        rig.notice = KeysNotice::awaitingConfirmation;
        rig.queue.advance(1.0);
        QCOMPARE(rig.control<QLabel>("keysTitle")->text(), QString("Confirm Velmora's shortcuts"));
        QVERIFY(!rig.control("keysAction")->isVisibleTo(&rig.window()));
        // Only a fragment is matched, so the wording around it can change without breaking the
        // test.
        QVERIFY(rig.control<QLabel>("keysHint")->text().contains("System Settings"));
        QVERIFY(rig.control("keysHint")->isVisibleTo(&rig.window()));
    }

    // The first launch's window puts the keys' row above everything else while the desktop holds
    // the keys; once they are Velmora's nothing is left up there.
    void firstLaunchShowsTheKeysFirst() {
        Rig rig;
        rig.keysHeld = true;
        rig.notice = KeysNotice::desktopHolds;
        // The argument marks the first launch. Later windows call show() without it and get the
        // ordinary layout.
        rig.controller.show(true);
        QWidget* warning = rig.control("keysWarning");
        QVERIFY(rig.warningShows());
        // Maps each widget's top-left corner into window coordinates, because y values of widgets
        // with different parents cannot be compared directly.
        const auto top = [&](QWidget* w) { return w->mapTo(&rig.window(), QPoint()).y(); };
        QVERIFY2(top(warning) < top(rig.control("display")), "the keys' row is not first");
        QVERIFY(rig.control("keysFirst")->isVisibleTo(&rig.window()));
        clickCentre(rig.control("keysAction"));
        QCOMPARE(rig.calls, QStringList{"useVelmoraKeys"});
        QVERIFY(!rig.control("keysFirst")->isVisibleTo(&rig.window()));

        // Any later window keeps the row in its place among the features.
        Rig later;
        // Keys are held here too, so the row is showing and has a real position to compare.
        later.keysHeld = true;
        later.controller.show();
        QVERIFY(later.control("keysWarning")->mapTo(&later.window(), QPoint()).y() >
                later.control("display")->mapTo(&later.window(), QPoint()).y());
        QVERIFY(!later.control("keysFirst")->isVisibleTo(&later.window()));
    }

    // This switch mirrors a file rather than a preference, so each step checks both the entry on
    // disk and the switch.
    void loginSwitchFollowsTheAutostartEntry() {
        auto owned = std::make_unique<Rig>();
        Rig& rig = *owned;
        const QString entry = rig.config.filePath("autostart/v.desktop");
        rig.controller.show();
        auto* toggle = rig.control<SettingsSwitch>("launchAtLogin");
        QVERIFY(!toggle->isChecked());

        // The fresh directory has no "autostart" folder yet, so turning the switch on has to
        // create the folder as well as the entry.
        clickCentre(toggle);
        QVERIFY(QFile::exists(entry));
        QVERIFY(toggle->isChecked());
        clickCentre(toggle);
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!toggle->isChecked());

        // A folder that cannot be written: the switch returns to off.
        QVERIFY(QDir(rig.config.path()).rmdir("autostart"));
        QFile blocker(rig.config.filePath("autostart"));
        // A plain file now has the folder's name, so no entry can be created below it. Unlike
        // withdrawn write permission, this also stops a test run by root.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        clickCentre(toggle);
        QVERIFY(!toggle->isChecked());

        // An entry written by someone else while the window was hidden shows on the next show.
        blocker.remove();
        // Uses a separate LoginItem on the same path, so the controller gets no word of the change
        // and must read the entry again in show().
        LoginItem("/opt/velmora/bin/velmora", entry).setEnabled(true);
        rig.window().close();
        rig.controller.show();
        // The pointer from the start of the test is still good, because closing only hides the
        // window and its controls live on.
        QVERIFY(toggle->isChecked());
    }

    void closingHidesAndShowBringsBackTheSameWindow() {
        auto owned = std::make_unique<Rig>();
        Rig& rig = *owned;
        // The window is built by the first show(), not together with the controller.
        QCOMPARE(rig.controller.window(), nullptr);
        rig.controller.show();
        SettingsView* first = rig.controller.window();
        QVERIFY(first->isVisible());
        QCOMPARE(first->size(), QSize(440, 720));
        QCOMPARE(first->windowTitle(), QString("Velmora"));
        QVERIFY(first->minimumSize() == first->maximumSize());
        // Centred, give or take the frame that a window manager may add.
        const QPoint offCentre =
            first->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        // Adds the horizontal and vertical distances, so an offset of 3 and 5 gives 8 and still
        // passes.
        QVERIFY2(offCentre.manhattanLength() <= 8,
                 qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

        // Moved well away from the centre, so that centring the window a second time on reopening
        // would be noticed.
        first->move(12, 34);
        QVERIFY(first->close());
        QVERIFY(!first->isVisible());
        rig.controller.show();
        QCOMPARE(rig.controller.window(), first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->pos(), QPoint(12, 34));
    }

    // Two Prefs objects over one store act as two runs of the program. The inner scope destroys
    // the first before the second is built, so only the stored "hasLaunchedBefore" can carry over.
    void firstLaunchShowsTheWindowOnce() {
        MemoryStore store;
        int shows = 0;
        {
            Prefs firstRun(store);
            showSettingsOnFirstLaunch(firstRun, [&] { ++shows; });
            QCOMPARE(shows, 1);
            QCOMPARE(store.values.value("hasLaunchedBefore"), QVariant(true));
        }
        Prefs secondRun(store);
        showSettingsOnFirstLaunch(secondRun, [&] { ++shows; });
        QCOMPARE(shows, 1);
    }

    // Every control is reached by Tab and worked by the keyboard; the swatches speak their titles
    // and the selected one says so.
    void keyboardAndAccessibility() {
        auto owned = std::make_unique<Rig>();
        Rig& rig = *owned;
        rig.controller.show();
        rig.window().activateWindow();
        // QApplication::focusWidget() has nothing to report until the window is active, and the
        // walk below depends on it.
        QVERIFY(QTest::qWaitForWindowActive(&rig.window()));

        QWidgetList reached;
        QWidget* w = rig.control("display");
        w->setFocus(Qt::TabFocusReason);
        // Follows Tab until a widget comes round a second time, which closes the ring. The limit
        // of 40 ends the loop if that never happens.
        for (int i = 0; i < 40 && !reached.contains(QApplication::focusWidget()); ++i) {
            reached << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // "accent" is missing from this list because the focus lands on one of its swatches, not
        // on the picker itself.
        for (const char* name : {"display", "openDelay", "haptics", "showHandle", "useArtworkColor",
                                 "hudPercentage", "glow", "showActivity", "cameraStatus", "screenStatus",
                                 "lockScreen", "replaceHUD", "launchAtLogin", "mprisLink", "quit"})
            QVERIFY2(reached.contains(rig.control(name)), name);
        // The swatches are one stop, at the selection; the arrows move the selection.
        auto* accent = rig.control<AccentPicker>("accent");
        QVERIFY(reached.contains(accent->swatches().front()));
        accent->swatches().front()->setFocus(Qt::TabFocusReason);
        // One step from the first swatch must both store the second choice, blue, and take the
        // focus along to index 1.
        QTest::keyClick(accent->swatches().front(), Qt::Key_Right);
        QCOMPARE(rig.prefs.accent(), AccentChoice::blue);
        QCOMPARE(QApplication::focusWidget(), accent->swatches()[1]);

        auto* glow = rig.control<SettingsSwitch>("glow");
        glow->setFocus(Qt::TabFocusReason);
        QTest::keyClick(glow, Qt::Key_Space);
        QCOMPARE(rig.prefs.glow(), false);
        QCOMPARE(QAccessible::queryAccessibleInterface(glow)->text(QAccessible::Name), QString("Glow"));

        rig.prefs.setAccent(AccentChoice::purple);
        // Blue was selected by the arrow key before. Checking each swatch makes sure that blue
        // gave up its selected state when purple took over.
        for (auto* swatch : rig.control<AccentPicker>("accent")->swatches()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(swatch);
            QCOMPARE(a->text(QAccessible::Name), title(swatch->choice()));
            QCOMPARE(swatch->toolTip(), title(swatch->choice()));
            QCOMPARE(bool(a->state().selected), swatch->choice() == AccentChoice::purple);
        }
    }
};

// Creates the QApplication that widgets need. The .moc file is included below because the Q_OBJECT
// classes are defined in this source file rather than in a header.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
