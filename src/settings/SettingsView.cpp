/*
 * Builds the settings form and keeps it in step with Prefs, the login entry and the media keys. A
 * user's change goes from a control to Prefs and then, where the row has one, to a hook; a change
 * made elsewhere comes back through Prefs' signals and sets the control. The media keys' row has
 * its own path: refreshKeysNotice() asks the hook and stores the answer in m_keysNotice, and
 * updateKeysWarning() turns that into text, button and visibility. Showing the window starts a
 * poll of that notice, and hiding it stops the poll.
 */
#include "settings/SettingsView.h"

#include "prefs/Prefs.h"
#include "settings/AccentPicker.h"
#include "settings/AmbientGlow.h"
#include "settings/DelaySlider.h"
#include "settings/DisplayPicker.h"
#include "settings/FooterButtons.h"
#include "settings/FormSection.h"
#include "settings/Header.h"
#include "settings/LoginItem.h"
#include "settings/SettingLabel.h"
#include "settings/SettingsHooks.h"
#include "settings/SettingsLook.h"
#include "settings/SettingsSwitch.h"
#include "views/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr double keysPollInterval = 1.0;
const QString bindHint =
    QStringLiteral("In your desktop's keyboard settings, bind the volume keys to the commands "
                   "“velmora --volume up”, “velmora --volume down” and “velmora --volume mute”, "
                   "and the brightness keys to “velmora --brightness up” and “velmora --brightness down”.");
const QString confirmHint = QStringLiteral(
    "The desktop keeps the keys until you confirm Velmora's shortcuts: on KDE Plasma in System "
    "Settings → Shortcuts → Velmora.");
const QUrl mprisPage(QStringLiteral("https://specifications.freedesktop.org/mpris-spec/latest/"));

void call(const std::function<void()>& hook) {
    if (hook) hook();
}

QLabel* footerText(const QString& text) {
    auto* footer = new QLabel(text);
    footer->setWordWrap(true);
    footer->setFont(look::captionFont());
    footer->setContentsMargins(look::rowPadding - 2, 0, look::rowPadding, 0);
    // Only WindowText is set explicitly, so the footer's other roles still follow the window's
    // palette when applyTint() replaces it.
    QPalette pal = footer->palette();
    pal.setColor(QPalette::WindowText, look::secondaryLabel);
    footer->setPalette(pal);
    return footer;
}

} // namespace

SettingsView::SettingsView(Prefs& prefs, MainQueue& queue, FrameClock& clock, const SettingsHooks& hooks,
                           LoginItem& loginItem)
    : QWidget(nullptr), m_prefs(prefs), m_queue(queue), m_clock(clock), m_hooks(hooks),
      m_loginItem(loginItem) {
    setWindowTitle(QStringLiteral("Velmora"));
    setFixedSize(fixedWidth, fixedHeight);
    setFont(look::bodyFont());
    setAutoFillBackground(false);
    applyTint();
    connect(&m_prefs, &Prefs::accentChanged, this, &SettingsView::applyTint);

    auto* scroll = new QScrollArea(this);
    scroll->setGeometry(rect());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,56); border-radius: 3px; min-height: "
        "32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    QWidget* form = buildForm();
    scroll->setWidget(form);
    // setWidget() makes the form opaque; the glow must show through it.
    form->setAutoFillBackground(false);
}

SettingsView::~SettingsView() {
    // The poll's callback captures this view, so it must not outlive it.
    if (m_keysPoll) m_keysPoll->cancel();
}

// Controls bound to Prefs take their value before their own signals are connected, so filling the
// form writes nothing back and calls no hook. The form is returned without a parent;
// QScrollArea::setWidget() then takes ownership of it.
QWidget* SettingsView::buildForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    // Tight enough that every row fits the fixed height without scrolling.
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(10);

    // Header.
    auto* headerSection = new FormSection;
    auto* header = new Header;
    header->setContentsMargins(0, 0, 0, 0);
    auto* headerRow = new QWidget;
    auto* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(look::rowPadding, 4, look::rowPadding + 2, 4);
    headerLayout->addWidget(header);
    headerSection->addRow(headerRow);
    column->addWidget(headerSection);

    // The keys' row comes here, first, in the window of the first launch (setKeysFirst).
    m_keysFirst = new FormSection;
    m_keysFirst->setObjectName(QStringLiteral("keysFirst"));
    m_keysFirst->setVisible(false);
    column->addWidget(m_keysFirst);

    // Notch.
    auto* notch = new FormSection(QStringLiteral("Notch"));
    m_display = new DisplayPicker(QStringLiteral("Display"));
    m_display->setObjectName(QStringLiteral("display"));
    m_display->setChoice(m_prefs.display());
    connect(m_display, &QComboBox::currentIndexChanged, this, [this] {
        m_prefs.setDisplay(m_display->choice());
        call(m_hooks.syncScreens);
    });
    connect(&m_prefs, &Prefs::displayChanged, this, [this] {
        // Without the blocker setChoice() could emit currentIndexChanged, and a choice made
        // elsewhere would be written back and sync the screens a second time.
        const QSignalBlocker quiet(m_display);
        m_display->setChoice(m_prefs.display());
    });
    notch->addRow(new SettingRow(
        new SettingLabel(m_prefs, QStringLiteral("Display"), QStringLiteral("display")), m_display));

    m_openDelay = new DelaySlider(QStringLiteral("Hover delay"));
    m_openDelay->setObjectName(QStringLiteral("openDelay"));
    m_openDelay->setSeconds(m_prefs.openDelay());
    connect(m_openDelay, &QAbstractSlider::valueChanged, this,
            [this] { m_prefs.setOpenDelay(m_openDelay->seconds()); });
    connect(&m_prefs, &Prefs::openDelayChanged, this, [this] {
        const QSignalBlocker quiet(m_openDelay);
        m_openDelay->setSeconds(m_prefs.openDelay());
    });
    notch->addRow(new SettingRow(
        new SettingLabel(m_prefs, QStringLiteral("Hover delay"), QStringLiteral("cursorarrow.motionlines")),
        m_openDelay));
    boolRow(notch, QStringLiteral("Haptic feedback"), QStringLiteral("hand.tap.fill"), "haptics",
            &Prefs::hapticsChanged);
    boolRow(notch, QStringLiteral("Show handle when idle"), QStringLiteral("capsule.fill"), "showHandle",
            &Prefs::showHandleChanged);
    column->addWidget(notch);

    // Appearance.
    auto* appearance = new FormSection(QStringLiteral("Appearance"));
    m_accent = new AccentPicker(m_clock);
    m_accent->setObjectName(QStringLiteral("accent"));
    m_accent->setSelection(m_prefs.accent());
    connect(m_accent, &AccentPicker::picked, this,
            [this](AccentChoice choice) { m_prefs.setAccent(choice); });
    connect(&m_prefs, &Prefs::accentChanged, this, [this] { m_accent->setSelection(m_prefs.accent()); });
    appearance->addRow(new SettingRow(
        new SettingLabel(m_prefs, QStringLiteral("Accent color"), QStringLiteral("paintpalette.fill")),
        m_accent));
    boolRow(appearance, QStringLiteral("Artwork colors"), QStringLiteral("photo.fill"), "useArtworkColor",
            &Prefs::useArtworkColorChanged);
    boolRow(appearance, QStringLiteral("Show percentage"), QStringLiteral("percent"), "hudPercentage",
            &Prefs::hudPercentageChanged);
    boolRow(appearance, QStringLiteral("Glow"), QStringLiteral("sparkles"), "glow", &Prefs::glowChanged);
    column->addWidget(appearance);

    // Features.
    auto* features = new FormSection(QStringLiteral("Features"));
    boolRow(features, QStringLiteral("Live activity"), QStringLiteral("waveform"), "showActivity",
            &Prefs::showActivityChanged);
    boolRow(features, QStringLiteral("Camera status"), QStringLiteral("video.fill"), "cameraStatus",
            &Prefs::cameraStatusChanged, [this] { applyActivityMonitoring(); });
    boolRow(features, QStringLiteral("Screen sharing status"),
            QStringLiteral("rectangle.inset.filled.on.rectangle"), "screenStatus",
            &Prefs::screenStatusChanged, [this] { applyActivityMonitoring(); });
    boolRow(features, QStringLiteral("Lock screen"), QStringLiteral("lock.fill"), "lockScreen",
            &Prefs::lockScreenChanged);
    boolRow(features, QStringLiteral("Volume & brightness"), QStringLiteral("speaker.wave.2.fill"),
            "replaceHUD", &Prefs::replaceHUDChanged, [this] {
                // Applying the HUD setting may change who holds the keys, so the notice is asked
                // for right after it instead of at the next poll, about a second later.
                call(m_hooks.updateHUD);
                refreshKeysNotice();
            });
    // Covers a change of the preference made elsewhere: the row is shown or hidden from the last
    // notice heard, without asking the hook. On a click the callback above refreshes the notice as
    // well.
    connect(&m_prefs, &Prefs::replaceHUDChanged, this, &SettingsView::updateKeysWarning);

    // One row for every way the keys can fail to reach us; its text and button follow the case.
    m_keysAction = new PillButton(QStringLiteral("Retry"));
    m_keysAction->setObjectName(QStringLiteral("keysAction"));
    connect(m_keysAction, &QAbstractButton::clicked, this, [this] {
        // The case is read at the click, from the notice last stored. desktopHolds asks to move
        // the keys over; the other cases with a button, heldElsewhere and partlyHeld, apply the
        // HUD setting again.
        if (m_keysNotice == KeysNotice::desktopHolds)
            call(m_hooks.useVelmoraKeys);
        else
            call(m_hooks.updateHUD);
        refreshKeysNotice();
    });
    // This text stands until updateKeysWarning() sets the one for the case. The explicit orange
    // keeps the icon from following the accent.
    m_keysTitle = new SettingLabel(m_prefs, QStringLiteral("Media keys in use by another app"),
                                   QStringLiteral("exclamationmark.triangle.fill"), look::orange);
    m_keysTitle->setObjectName(QStringLiteral("keysTitle"));
    m_keysWarning = new SettingRow(m_keysTitle, m_keysAction);
    m_keysWarning->setObjectName(QStringLiteral("keysWarning"));
    m_keysWarning->setVisible(false);
    features->addRow(m_keysWarning);
    m_keysHint = footerText(bindHint);
    m_keysHint->setObjectName(QStringLiteral("keysHint"));
    m_keysHint->setContentsMargins(look::rowPadding, 6, look::rowPadding, 8);
    m_keysHint->setVisible(false);
    features->addRow(m_keysHint);
    features->setFooter(
        footerText(QStringLiteral("Swipe on the notch to skip tracks. Right-click it for these settings.")));
    column->addWidget(features);

    // Login and the way out.
    auto* last = new FormSection;
    m_launchAtLogin = new SettingsSwitch(m_clock, QStringLiteral("Open at login"));
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLogin"));
    // Connected to clicked and not toggled, so refreshLaunchAtLogin() can set the switch without
    // rewriting the autostart entry.
    connect(m_launchAtLogin, &QAbstractButton::clicked, this, &SettingsView::flipLaunchAtLogin);
    last->addRow(
        new SettingRow(new SettingLabel(m_prefs, QStringLiteral("Open at login"), QStringLiteral("power")),
                       m_launchAtLogin));
    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(look::rowPadding - 4, 0, look::rowPadding - 3, 0);
    auto* link = new LinkButton(QStringLiteral("Now Playing via MPRIS"), mprisPage);
    link->setObjectName(QStringLiteral("mprisLink"));
    footerRow->addWidget(link, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    auto* quit = new PillButton(QStringLiteral("Quit Velmora"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QAbstractButton::clicked, this, [this] { call(m_hooks.quit); });
    footerRow->addWidget(quit, 0, Qt::AlignVCenter);
    last->setFooter(footer);
    column->addWidget(last);
    column->addStretch(1);
    return form;
}

// Adds a switch bound both ways to the boolean property `key`. `changed` must be the signal of
// that same property, or the switch will not follow it. `key` is captured as a bare pointer, so it
// must live as long as the switch, as a string literal does. A key that names no property reads as
// off, since property() then gives an invalid QVariant. `after` runs once the new value is
// written, so a hook called from it can already read it.
SettingsSwitch* SettingsView::boolRow(FormSection* section, const QString& title, const QString& symbol,
                                      const char* key, void (Prefs::*changed)(),
                                      std::function<void()> after) {
    // The switch's name is the preference's key, which is also its property on Prefs.
    auto* toggle = new SettingsSwitch(m_clock, title);
    toggle->setObjectName(QString::fromLatin1(key));
    toggle->setChecked(m_prefs.property(key).toBool());
    // setChecked() in the slot below emits toggled but not clicked, so a value coming from Prefs
    // does not loop back into it.
    connect(toggle, &QAbstractButton::clicked, this, [this, toggle, key, after = std::move(after)] {
        m_prefs.setProperty(key, toggle->isChecked());
        if (after) after();
    });
    connect(&m_prefs, changed, toggle,
            [this, toggle, key] { toggle->setChecked(m_prefs.property(key).toBool()); });
    section->addRow(new SettingRow(new SettingLabel(m_prefs, title, symbol), toggle));
    return toggle;
}

// setPalette() reaches the child widgets too, so controls that read Highlight pick up the new
// tint. update() repaints the glow, which paintEvent() draws from the accent.
void SettingsView::applyTint() {
    setPalette(look::palette(settingsTint(m_prefs)));
    update();
}

// Serves both switches and sends both current values: turning screen sharing status off while
// camera status is on calls the camera hook with true, then the screen hook with false.
void SettingsView::applyActivityMonitoring() {
    if (m_hooks.setCameraMonitoring) m_hooks.setCameraMonitoring(m_prefs.cameraStatus());
    if (m_hooks.setScreenMonitoring) m_hooks.setScreenMonitoring(m_prefs.screenStatus());
}

void SettingsView::refreshKeysNotice() {
    m_keysNotice = m_hooks.keysNotice ? m_hooks.keysNotice() : KeysNotice::none;
    updateKeysWarning();
}

void SettingsView::updateKeysWarning() {
    // With the preference off the row stays hidden whatever was heard. m_keysNotice keeps the real
    // answer, so turning the preference on again can show it at once.
    const KeysNotice notice = m_prefs.replaceHUD() ? m_keysNotice : KeysNotice::none;
    QString title;
    QString action;
    switch (notice) {
    case KeysNotice::none:
        break;
    case KeysNotice::heldElsewhere:
        title = QStringLiteral("Media keys in use by another app");
        action = QStringLiteral("Retry");
        break;
    case KeysNotice::partlyHeld:
        // With "Mute" and "Volume up" missing, the title reads "In use by another app: Mute,
        // Volume up".
        title = QStringLiteral("In use by another app: ") +
                (m_hooks.missingKeys ? m_hooks.missingKeys() : QStringList()).join(QStringLiteral(", "));
        action = QStringLiteral("Retry");
        break;
    // Neither this case nor bindCommands has a button: the user has to act in the desktop's
    // settings, so `action` stays empty and the hint gives the steps.
    case KeysNotice::awaitingConfirmation:
        title = QStringLiteral("Confirm Velmora's shortcuts");
        break;
    case KeysNotice::bindCommands:
        title = QStringLiteral("Bind the media keys to Velmora");
        break;
    case KeysNotice::desktopHolds: {
        const QString holder = m_hooks.keysHolder ? m_hooks.keysHolder() : QString();
        title = QStringLiteral("Media keys in use by ") +
                (holder.isEmpty() ? QStringLiteral("your desktop") : holder);
        action = QStringLiteral("Use Velmora");
        break;
    }
    }
    const bool show = notice != KeysNotice::none;
    const bool hint = notice == KeysNotice::bindCommands || notice == KeysNotice::awaitingConfirmation;
    const QString hintText = notice == KeysNotice::awaitingConfirmation ? confirmHint : bindHint;
    // isVisibleTo(this) ignores whether the window itself is shown but counts hidden parents in
    // between, so a row just moved into the still hidden m_keysFirst does not pass as shown. When
    // a shown row already says the same, the poll ends here without touching the layout.
    if (m_keysWarning->isVisibleTo(this) == show && m_keysHint->isVisibleTo(this) == hint &&
        m_keysTitle->text() == title && m_keysAction->text() == action && m_keysHint->text() == hintText)
        return;
    m_keysHint->setText(hintText);
    if (show) {
        m_keysTitle->setText(title);
        m_keysTitle->updateGeometry();
        m_keysAction->setText(action);
        m_keysAction->setFixedSize(m_keysAction->sizeHint()); // its size follows the text
        m_keysAction->setVisible(!action.isEmpty());
    }
    m_keysWarning->setVisible(show);
    m_keysHint->setVisible(hint);
    // Until setKeysFirst() the row lives in the Features section and m_keysFirst stays hidden.
    // Afterwards the section shows and hides with its row, so no empty group is left at the top.
    m_keysFirst->setVisible(m_keysFirst->isAncestorOf(m_keysWarning) && show);
    m_keysWarning->parentWidget()->update();
}

// Moves the rows for good: nothing puts them back, and a second call returns at once, so it can be
// repeated on a later show. The refresh at the end reveals the section if there is a notice.
void SettingsView::setKeysFirst() {
    if (m_keysFirst->isAncestorOf(m_keysWarning)) return;
    m_keysFirst->addRow(m_keysWarning);
    m_keysFirst->addRow(m_keysHint);
    refreshKeysNotice();
}

void SettingsView::refreshLaunchAtLogin() {
    m_launchAtLogin->setChecked(m_loginItem.isEnabled());
}

// `wanted` is the state the click has already given the switch, so the switch needs a change only
// when the result differs. If turning it on fails, `wanted` is true, setEnabled() returns false
// and the switch goes back to off.
void SettingsView::flipLaunchAtLogin(bool wanted) {
    // The switch shows what the autostart folder holds afterwards, not what was asked.
    const bool result = m_loginItem.setEnabled(wanted);
    if (result != wanted) m_launchAtLogin->setChecked(result);
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    AmbientGlow::paint(p, QRectF(rect()), color(m_prefs.accent()));
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The autostart entry and the keys may have changed while the window was hidden, so both are
    // read again before the first poll is due.
    refreshLaunchAtLogin();
    refreshKeysNotice();
    // Two show events without a hide between them must not leave two polls running.
    if (m_keysPoll) m_keysPoll->cancel();
    m_keysPoll = m_queue.every(keysPollInterval, 0.1, this, [this] { refreshKeysNotice(); });
}

void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_keysPoll) m_keysPoll->cancel();
    m_keysPoll.reset();
}

} // namespace velmora
