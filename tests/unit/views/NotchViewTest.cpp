// The whole notch drawing over a real model on virtual time: the outline's geometry in each
// presentation, the bubble's placement, what each kind of change springs with, and a change caught
// half-way. Painted into images at fixed instants and checked by pixel probes and layout.
#include "views/NotchView.h"

#include "FakePanels.h"
#include "NotchRig.h"
#include "ViewProbes.h"
#include "views/FrameClock.h"
#include "views/Glow.h"
#include "views/Scrubber.h"
#include "views/Style.h"

#include <memory>

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

struct ViewRig : NotchRig {
    FrameClock clock{queue};
    NotchView view{model, clock};

    QImage paint(double dpr = 1) {
        QImage img = canvas(view.panelSize(), dpr);
        QPainter p(&img);
        view.paint(p);
        return img;
    }
    // A track with a red cover, its wings settled.
    void playRedCover() {
        Track t;
        t.artwork = Qt::red;
        play(t);
        queue.advance(3);
    }
    // Opens or closes the player and paints it at 2× once it moved a second.
    QImage setOpen(bool open) {
        model.setExpanded(open);
        queue.advance(1);
        return paint(2);
    }
};

bool opaqueBlack(const QColor& c) {
    return c.alpha() >= 250 && c.red() < 5 && c.green() < 5 && c.blue() < 5;
}

// Red pixels of an artwork drawn in `rect`, however faded: the red channel clearly above the others.
int redIn(const QImage& img, const QRectF& rect) {
    int n = 0;
    const QRect px = rect.toAlignedRect() & img.rect();
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += qRed(c) > qGreen(c) + 20 && qRed(c) > qBlue(c) + 20;
        }
    return n;
}

// Where a spring from `from` to `to` started at 0 stands after `t` seconds.
double springAt(SpringParams params, double from, double to, double t) {
    Spring s(params, from);
    s.setTarget(to, 0);
    return s.value(t);
}

enum Change { opening, closing, toHUD, fromHUD, room, bubbleKind, placement };

} // namespace

Q_DECLARE_METATYPE(velmora::SpringParams)
Q_DECLARE_METATYPE(velmora::Presentation)

class NotchViewTest : public QObject {
    Q_OBJECT

private slots:
    // Probes: points relative to the outline frame's top-left, and whether the black covers them.
    void outline_data() {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QList<QPointF>>("inside");
        QTest::addColumn<QList<QPointF>>("outside");
        // Idle 185 × 32: a frame 199 wide; the body from 7 to 192 under ears of 7; corners of 10
        // (a corner of 6 would cover (9, 30.5), one of 14 would leave (12, 30.5) bare).
        QTest::newRow("idle") << false << QSizeF(199, 32)
                              << QList<QPointF>{{5.5, 0.5}, {7.5, 16}, {191.5, 16}, {12, 30.5}, {99, 31.5}}
                              << QList<QPointF>{{6.5, 16}, {1, 6}, {192.5, 16}, {9, 30.5}, {99, 32.5}};
        // Expanded with a track: 500 × 156 in a frame 528 wide; ears 14, corners 30.
        QTest::newRow("expanded") << true << QSizeF(528, 156)
                                  << QList<QPointF>{{10, 2}, {14.5, 78}, {513.5, 78}, {26, 150}, {264, 155.5}}
                                  << QList<QPointF>{{4, 2}, {13.5, 78}, {514.5, 78}, {20, 150}, {264, 157}};
    }
    void outline() {
        QFETCH(bool, expanded);
        QFETCH(QSizeF, frame);
        QFETCH(QList<QPointF>, inside);
        QFETCH(QList<QPointF>, outside);
        ViewRig rig;
        if (expanded) {
            rig.play({});
            rig.model.setExpanded(true);
            rig.queue.advance(3);
        }
        for (double dpr : {1.0, 2.0}) {
            const QImage img = rig.paint(dpr);
            dump(img, QString("notch-%1@%2").arg(QTest::currentDataTag()).arg(dpr));
            const NotchView::Layout l = rig.view.layout();
            QCOMPARE(l.frame.size(), frame);
            QVERIFY(std::abs(l.frame.center().x() - 340) <= 0.5); // top centre of the panel
            QCOMPARE(l.frame.top(), 0.0);
            QCOMPARE(l.shape.topRadius, expanded ? 14.0 : 7.0);
            QCOMPARE(l.shape.bottomRadius, expanded ? 30.0 : 10.0);
            QCOMPARE(l.shadowOpacity, expanded ? 0.55 : 0.0);
            const auto at = [&](QPointF p) { return probe(img, p + l.frame.topLeft()); };
            const auto where = [&](QPointF p) {
                return QString("%1,%2 @%3: %4")
                    .arg(p.x())
                    .arg(p.y())
                    .arg(dpr)
                    .arg(at(p).name(QColor::HexArgb));
            };
            for (QPointF p : inside)
                QVERIFY2(opaqueBlack(at(p)), qPrintable(where(p)));
            for (QPointF p : outside)
                QVERIFY2(at(p).alpha() < 200, qPrintable(where(p)));
        }
        const QImage img = rig.paint();
        if (!expanded) {
            QCOMPARE(inkIn(img, QRectF(0, 33, 680, 217)), 0.0); // no shadow while closed
            return;
        }
        // The shadow: black at 55 %, blurred with radius 18 (a deviation of 9), 8 below the body.
        // Far from the corners its edge is half strength at 156 + 8, and a deviation further 16 %.
        const QColor edge = probe(img, {340, 164}), tail = probe(img, {340, 173});
        QVERIFY2(std::abs(edge.alpha() - 0.55 * 0.5 * 255) < 10, qPrintable(QString::number(edge.alpha())));
        QVERIFY2(std::abs(tail.alpha() - 0.55 * 0.159 * 255) < 6, qPrintable(QString::number(tail.alpha())));
        QCOMPARE(edge.red(), 0);
        QVERIFY(probe(img, {340, 200}).alpha() < 3);
    }

    void withoutCameraHousing() {
        ViewRig rig;
        rig.prefs.setShowHandle(false);
        rig.model.setHasNotch(false);
        rig.queue.advance(2);
        QCOMPARE(inkIn(rig.paint(), QRectF(0, 0, 680, 250)), 0.0);
        QVERIFY(rig.view.visibleShape().isEmpty());
        // Any other presentation on the same screen draws normally.
        rig.model.showHUD(HUDKind::volume, 0.5, false);
        rig.queue.advance(1);
        QVERIFY(opaqueBlack(probe(rig.paint(), {340, 16})));
        QVERIFY(!rig.view.visibleShape().isEmpty());
    }

    // Housing-less and idle, the outline shrinks to the handle: a 40 × 5 black pill at the top
    // centre with a faint light rim; it goes with the preference, the lock and any other
    // presentation, and costs no frames once it rests.
    void idleHandle() {
        ViewRig rig;
        rig.model.setHasNotch(false);
        rig.queue.advance(2);
        QVERIFY(!rig.clock.isRunning());
        NotchView::Layout l = rig.view.layout();
        QCOMPARE(l.frame, QRectF(318, 0, 44, 5));
        QCOMPARE(l.rim, 1.0);
        QImage img = rig.paint();
        QVERIFY(opaqueBlack(probe(img, {340, 2})));
        // The rim along the bottom is light on the black: it reads on a dark desktop.
        const QColor rim = probe(img, {340, 4.5});
        QVERIFY2(rim.alpha() > 200 && rim.red() > 40 && rim.red() < 140,
                 qPrintable(rim.name(QColor::HexArgb)));
        QCOMPARE(inkIn(img, QRectF(0, 6, 680, 244)), 0.0);
        QCOMPARE(inkIn(img, QRectF(0, 0, 315, 6)), 0.0);

        // Opening morphs the same outline into the player with the open spring.
        rig.model.setExpanded(true);
        QVERIFY(rig.clock.isRunning());
        QCOMPARE(rig.view.outlineSpring().response, openSpring.response);
        rig.queue.advance(2);
        QCOMPARE(rig.view.layout().rim, 0.0);
        rig.model.setExpanded(false);
        rig.queue.advance(2);
        QCOMPARE(rig.view.layout().frame, QRectF(318, 0, 44, 5));

        struct Case {
            const char* name;
            std::function<void()> hide, show;
        };
        const std::vector<Case> cases{
            {"preference off", [&] { rig.prefs.setShowHandle(false); },
             [&] { rig.prefs.setShowHandle(true); }},
            {"screen locked", [&] { rig.model.setScreenLocked(true); },
             [&] { rig.model.setScreenLocked(false); }},
            {"camera housing", [&] { rig.model.setHasNotch(true); }, [&] { rig.model.setHasNotch(false); }},
        };
        for (const Case& c : cases) {
            c.hide();
            rig.queue.advance(0.05);
            // It fades: part-way through, the rim is between its two ends.
            l = rig.view.layout();
            QVERIFY2(l.rim > 0 && l.rim < 1, c.name);
            rig.queue.advance(2);
            QVERIFY2(!rig.clock.isRunning(), c.name);
            QVERIFY2(rig.view.layout().rim == 0, c.name);
            QVERIFY2(probe(rig.paint(), {340, 4.5}).red() < 5, c.name);
            c.show();
            rig.queue.advance(2);
            QVERIFY2(rig.view.layout().frame == QRectF(318, 0, 44, 5), c.name);
        }
    }

    void bubble_data() {
        QTest::addColumn<std::optional<double>>("room");
        QTest::addColumn<bool>("beside");
        QTest::newRow("room enough: beside") << std::optional<double>(90) << true;
        QTest::newRow("no room measured: below") << std::optional<double>() << false;
        QTest::newRow("too little room: below") << std::optional<double>(30) << false;
    }
    void bubble() {
        QFETCH(std::optional<double>, room);
        QFETCH(bool, beside);
        ViewRig rig;
        rig.model.setRightRoom(room);
        rig.screenShared();
        rig.camera();
        rig.play({}); // a third activity, shown nowhere
        rig.queue.advance(2);
        const NotchView::Layout l = rig.view.layout();
        QCOMPARE(l.bubbles.size(), size_t(1));
        const NotchView::BubbleLayer& b = l.bubbles[0];
        QCOMPARE(b.kind, ActivityKind::camera);
        QCOMPARE(b.rect.size(), QSizeF(30, 30));
        QCOMPARE(b.scalesFromTop, !beside);
        const double wing = rig.model.wingWidth();
        if (beside) {
            QCOMPARE(b.rect.left(), l.frame.right() + 6); // 6 right of the frame
            QCOMPARE(b.rect.top(), 1.0);                  // centred on the notch's height
        } else {
            QCOMPARE(b.rect.center().x(), l.frame.right() - 7 - wing / 2); // centred under the right wing
            QCOMPARE(b.rect.top(), 32.0 + 6);
        }
        const QImage img = rig.paint(2);
        dump(img, QString("bubble-%1").arg(beside ? "beside" : "below"));
        const QColor dot = probe(img, b.rect.center());
        QVERIFY(std::abs(dot.green() - cameraTint().green()) < 4 &&
                std::abs(dot.red() - cameraTint().red()) < 4);
        QVERIFY(opaqueBlack(probe(img, b.rect.center() + QPointF(0, 11)))); // the black disc
        // The wings show the screen activity: nothing in the camera's colour besides the bubble.
        QVERIFY(!rig.view.visibleShape().contains(b.rect.center() + QPointF(0, 16)));
    }

    // Which spring each kind of change uses, seen in where the outline or the bubble stands 0.1 s in.
    void springs_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<SpringParams>("spring");
        QTest::newRow("opening") << int(opening) << openSpring;
        QTest::newRow("closing") << int(closing) << closeSpring;
        QTest::newRow("activity to HUD") << int(toHUD) << closeSpring;
        QTest::newRow("HUD back to activity") << int(fromHUD) << closeSpring;
        QTest::newRow("wing width within a presentation") << int(room) << contentSpring;
        QTest::newRow("bubble kind") << int(bubbleKind) << openSpring;
        QTest::newRow("bubble placement") << int(placement) << contentSpring;
    }
    void springs() {
        QFETCH(int, change);
        QFETCH(SpringParams, spring);
        ViewRig rig;
        rig.play({});
        if (change == closing) rig.model.setExpanded(true);
        if (change == fromHUD) rig.model.showHUD(HUDKind::volume, 0.5, false);
        if (change == placement) rig.camera();
        rig.queue.advance(1.5); // everything settled, the HUD still up
        const auto measure = [&] {
            const NotchView::Layout l = rig.view.layout();
            if (change == bubbleKind) return l.bubbles.empty() ? 0.0 : l.bubbles.back().presence;
            if (change == placement) return l.bubbles.back().rect.right() - l.frame.right();
            return l.frame.width() - 2 * l.shape.topRadius; // the content's width
        };
        const double from = measure();
        switch (Change(change)) {
        case opening:
            rig.model.setExpanded(true);
            break;
        case closing:
            rig.model.setExpanded(false);
            break;
        case toHUD:
            rig.model.showHUD(HUDKind::volume, 0.5, false);
            break;
        case fromHUD:
            rig.queue.advance(0.1);
            break; // the HUD hides 1.6 s after it showed
        case room:
            rig.model.setRightRoom(30);
            break;
        case bubbleKind:
            rig.camera();
            break;
        case placement:
            rig.model.setRightRoom(90);
            break;
        }
        rig.queue.advance(0.1);
        const double actual = measure();
        rig.queue.advance(1.4); // settled, and the HUD not yet hidden
        const double to = measure();
        QVERIFY2(from != to, "the change moved nothing");
        const double expected = springAt(spring, from, to, 0.1);
        QVERIFY2(std::abs(actual - expected) < 1e-6 * std::max(1.0, std::abs(to - from)),
                 qPrintable(QString("%1 instead of %2").arg(actual).arg(expected)));
    }

    void changeHalfWay() {
        ViewRig rig;
        Track red;
        red.artwork = Qt::red;
        rig.play(red);
        rig.queue.advance(3);
        const NotchView::Layout closed = rig.view.layout();
        QCOMPARE(closed.presentation, Presentation::activity);
        const QRectF oldArtwork = QRectF(closed.content.left() + 12, 6, 20, 20);
        rig.model.setExpanded(true);
        rig.queue.advance(0.12);
        const NotchView::Layout mid = rig.view.layout();
        QVERIFY(mid.leaving);
        QVERIFY2(mid.contentPresence > 0.2 && mid.contentPresence < 0.9,
                 qPrintable(QString::number(mid.contentPresence)));
        QVERIFY(mid.frame.width() > closed.frame.width() && mid.frame.width() < 528);
        QVERIFY(mid.frame.height() > 32 && mid.frame.height() < 156);
        QVERIFY(mid.shape.topRadius > 7 && mid.shape.topRadius < 14);
        const QImage img = rig.paint(2);
        dump(img, "change-half-way");
        // The picture of the wings' artwork fades near where it was, the player's artwork fades in.
        QVERIFY(
            redIn(img, QRectF(oldArtwork.topLeft() * 2, oldArtwork.size() * 2).adjusted(-10, -10, 40, 10)) >
            20);
        QVERIFY(redIn(img, QRectF(200, 76, 120, 120)) > 100);
        rig.queue.advance(2);
        QVERIFY(!rig.view.layout().leaving);
        const QImage end = rig.paint(2);
        QCOMPARE(redIn(end, QRectF(oldArtwork.topLeft() * 2, oldArtwork.size() * 2)), 0);
        QVERIFY(redIn(end, QRectF(224, 76, 120, 120)) > 3000); // 60 × 60 points of artwork
    }

    void playerEntersWithAFadeNotAPop() {
        // Frame by frame at 60 a second: the title starts faint and blurred inside the growing
        // outline and comes up to white as it settles; closing fades it out the same way.
        ViewRig rig;
        Track t;
        t.title = "A Title Long Enough To See";
        rig.play(t);
        rig.queue.advance(3);
        const auto white = [](const QImage& img, QRectF r) {
            double sum = 0;
            const QRect px = r.toAlignedRect() & img.rect();
            for (int y = px.top(); y <= px.bottom(); ++y)
                for (int x = px.left(); x <= px.right(); ++x) {
                    const QRgb c = img.pixel(x, y);
                    sum += std::min({qRed(c), qGreen(c), qBlue(c)}) / 255.0;
                }
            return sum;
        };
        // The title's whiteness in each of `count` frames, at 60 a second.
        const auto frames = [&](const QString& name, int count, double left) {
            std::vector<double> out;
            for (int i = 1; i <= count; ++i) {
                rig.queue.advance(1 / 60.0);
                const QImage img = rig.paint();
                dump(img, QString("%1-%2").arg(name).arg(i, 2, 10, QChar('0')));
                // Where the title settles: right of the 60-point artwork, below the notch.
                out.push_back(white(img, QRectF(left + 22 + 60 + 14, 32 + 6, 220, 24)));
            }
            return out;
        };
        rig.model.setExpanded(true);
        const double left = rig.view.layout().content.left();
        const std::vector<double> seen = frames("open", 40, left);
        const double settled = seen.back();
        QVERIFY(settled > 20);
        QVERIFY2(seen[0] < settled * 0.05, qPrintable(QString("%1 of %2").arg(seen[0]).arg(settled)));
        QVERIFY2(seen[3] < settled * 0.5, qPrintable(QString("%1 of %2").arg(seen[3]).arg(settled)));

        rig.model.setExpanded(false);
        const std::vector<double> leaving = frames("close", 6, left);
        QVERIFY(leaving[0] < settled * 0.95);
        QVERIFY(std::is_sorted(leaving.rbegin(), leaving.rend()));
        QVERIFY2(leaving[5] < settled * 0.3, qPrintable(QString("%1 of %2").arg(leaving[5]).arg(settled)));
    }

    void aClosedPlayerLetsGoOfItsLargeSprites() {
        ViewRig rig;
        rig.playRedCover();
        rig.setOpen(true);
        rig.setOpen(false);
        // Kept a while, so opening again soon stays smooth; then the artwork's large glow goes.
        const qsizetype closed = GlowCache::shared().bytes();
        rig.queue.advance(NotchView::releaseDelay - 1.5);
        QCOMPARE(GlowCache::shared().bytes(), closed);
        rig.queue.advance(1);
        QVERIFY2(GlowCache::shared().bytes() < closed - 100 * 1024,
                 qPrintable(QString("%1 of %2").arg(GlowCache::shared().bytes()).arg(closed)));
        // Opening again draws them anew: the shadow shows below the outline.
        const QImage open = rig.setOpen(true);
        const NotchView::Layout l = rig.view.layout();
        QVERIFY(probe(open, QPointF(l.frame.center().x(), l.frame.bottom() + 6)).alpha() > 20);
        // While a player is open, nothing is let go.
        const qsizetype shown = GlowCache::shared().bytes();
        rig.queue.advance(NotchView::releaseDelay * 2);
        QCOMPARE(GlowCache::shared().bytes(), shown);
    }

    // The sprites are shared by every panel: one closing must not take them from another that still
    // shows its player, and a panel that goes while open must not keep them forever.
    void anotherPanelsOpenPlayerKeepsTheLargeSprites() {
        auto other = std::make_unique<ViewRig>();
        other->playRedCover();
        other->setOpen(true);

        ViewRig rig;
        rig.playRedCover();
        rig.setOpen(true);
        rig.setOpen(false);
        const qsizetype shown = GlowCache::shared().bytes();
        rig.queue.advance(NotchView::releaseDelay * 2);
        QCOMPARE(GlowCache::shared().bytes(), shown);

        other.reset(); // its screen went while the player was open
        rig.setOpen(true);
        rig.setOpen(false);
        const qsizetype closed = GlowCache::shared().bytes();
        rig.queue.advance(NotchView::releaseDelay * 2);
        QVERIFY2(GlowCache::shared().bytes() < closed - 100 * 1024,
                 qPrintable(QString("%1 of %2").arg(GlowCache::shared().bytes()).arg(closed)));
    }

    void waveformFramesPaintWhatAWholePaintWould_data() {
        QTest::addColumn<Presentation>("presentation");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<bool>("housing");
        for (const Presentation p : {Presentation::activity, Presentation::lock, Presentation::expanded})
            for (const double dpr : {1.0, 2.0})
                for (const bool housing : {true, false})
                    QTest::addRow("%d@%gx%s", int(p), dpr, housing ? "" : " pill") << p << dpr << housing;
    }

    void waveformFramesPaintWhatAWholePaintWould() {
        // While only the waveform bounces, a frame paints it alone over a picture of the outline
        // kept from frame to frame: the pixels it asks to repaint come out as a whole paint would
        // draw them, on the whole panel or on a picture of that rectangle alone. Without a camera
        // housing the 24-point pill's waveform reaches into the rounded corner.
        QFETCH(Presentation, presentation);
        QFETCH(double, dpr);
        QFETCH(bool, housing);
        ViewRig rig;
        if (!housing) {
            rig.model.setHasNotch(false);
            rig.model.setNotch({200, 24});
        }
        Track t;
        t.artwork = Qt::red;
        rig.play(t);
        if (presentation == Presentation::lock) rig.model.setLocked(true);
        if (presentation == Presentation::expanded) rig.model.setExpanded(true);
        rig.queue.advance(3);
        rig.paint(dpr); // the layout a live frame draws on
        QSignalSpy requests(&rig.view, &NotchView::frameRequested);
        for (const double step : {0.1, 0.2, 0.05, 0.0}) {
            if (step == 0) {
                // The notch changes: what the frames draw on changes with it.
                rig.model.setNotch(housing ? QSizeF(220, 38) : QSizeF(200, 30));
                rig.queue.advance(3);
                rig.paint(dpr);
            }
            requests.clear();
            rig.queue.advance(0.1 + step);
            QVERIFY(!requests.isEmpty());
            const QRect exposed = requests.last().at(0).toRectF().toAlignedRect();
            QVERIFY(exposed.width() < 60 && exposed.height() < 40);
            QImage live = canvas(rig.view.panelSize(), dpr);
            {
                QPainter painter(&live);
                painter.setClipRect(exposed);
                rig.view.paint(painter, exposed);
            }
            QImage alone = canvas(exposed.size(), dpr);
            {
                QPainter painter(&alone);
                painter.translate(-QPointF(exposed.topLeft()));
                rig.view.paint(painter, exposed);
            }
            QImage whole = canvas(rig.view.panelSize(), dpr);
            {
                // The same instant, through the whole paint: the panel asks for all of it.
                QPainter painter(&whole);
                painter.setClipRect(exposed);
                rig.view.paint(painter, QRect(QPoint(0, 0), rig.view.panelSize().toSize()));
            }
            dump(live, QString("live-frame-%1-%2").arg(int(presentation)).arg(dpr));
            QVERIFY(inkIn(live, exposed) > 0);
            QCOMPARE(inkIn(live, exposed), inkIn(whole, exposed));
            QCOMPARE(live, whole);
            const QRect pixels(exposed.topLeft() * dpr, exposed.size() * dpr);
            QImage cut = whole.copy(pixels);
            cut.setDevicePixelRatio(dpr);
            QCOMPARE(alone, cut);
        }
    }

    void aSlowlyPicturedChangeShowsWhatAWholePaintWould_data() {
        QTest::addColumn<bool>("music");
        QTest::newRow("the player closes, the waveform runs on") << true;
        QTest::newRow("a level shows, nothing else moves") << false;
    }

    void aSlowlyPicturedChangeShowsWhatAWholePaintWould() {
        // A panel repaints only what the view asks for, as the X11 panel does. When picturing the
        // change takes a while (a loaded machine), the clock has moved on by the time the view
        // asks: what it asks must still cover everything drawn before, and frames must follow.
        QFETCH(bool, music);
        NotchRig rig;
        FrameClock clock(rig.queue);
        NotchView view(rig.model, clock);
        auto state = std::make_shared<FakePanelWindow::State>();
        FakePanelWindow panel(state);
        panel.setContent(&view);
        panel.setGeometry({620, 0, 680, 250});
        QImage shown = canvas({680, 250});
        const auto repaint = [&] {
            QRect asked;
            for (const QRect& r : state->updates)
                asked |= r;
            state->updates.clear();
            if (asked.isEmpty()) return;
            QPainter p(&shown);
            p.setClipRect(asked);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(asked, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            view.paint(p, asked);
        };
        const auto frames = [&](double seconds) {
            for (int i = 0; i < std::lround(seconds * 60); ++i) {
                rig.queue.advance(1 / 60.0);
                repaint();
            }
        };
        if (music) {
            Track t;
            t.artwork = Qt::red;
            rig.play(t);
            rig.model.setExpanded(true);
        }
        frames(2);
        rig.queue.setDrift(0.05);
        if (music)
            rig.model.setExpanded(false);
        else
            rig.model.showHUD(HUDKind::volume, 0.5, false);
        rig.queue.setDrift(0);
        repaint(); // before the next frame, as the event loop does
        frames(NotchModel::hudHideDelay / 2);
        QImage whole = canvas({680, 250});
        {
            QPainter p(&whole);
            view.paint(p, whole.rect());
        }
        int behind = 0, missing = 0; // drawn where a whole paint leaves the panel clear, and the reverse
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const int a = qAlpha(whole.pixel(x, y)), b = qAlpha(shown.pixel(x, y));
                behind += a == 0 && b > 8;
                missing += a > 8 && b == 0;
            }
        dump(shown, QString("slow-change-%1").arg(music));
        QCOMPARE(behind, 0);
        QCOMPARE(missing, 0);
        panel.setContent(nullptr);
    }

    void scrubberTicksRepaintTheirRowAlone() {
        // Twice a second the open player's time and fill move: what the ticks ask to repaint,
        // with the waveform's frames meanwhile, brings the panel to what a whole paint draws.
        ViewRig rig;
        Track t;
        t.artwork = Qt::red;
        rig.play(t);
        rig.model.setExpanded(true);
        rig.queue.advance(3);
        QImage panel = rig.paint(2);
        const QImage before = panel;
        QSignalSpy updates(&rig.view, &NotchView::updateRequested);
        QSignalSpy frames(&rig.view, &NotchView::frameRequested);
        rig.queue.advance(Scrubber::tickInterval);
        QCOMPARE(updates.size(), 1);
        const QRect row = updates.first().at(0).toRectF().toAlignedRect();
        QVERIFY2(row.height() < 40, qPrintable(QString::number(row.height())));
        for (const QSignalSpy* spy : {&updates, &frames})
            for (const QList<QVariant>& request : *spy) {
                const QRect exposed = request.at(0).toRectF().toAlignedRect();
                QPainter painter(&panel);
                painter.setClipRect(exposed);
                rig.view.paint(painter, exposed);
            }
        QVERIFY(panel.copy(QRect(row.topLeft() * 2, row.size() * 2)) !=
                before.copy(QRect(row.topLeft() * 2, row.size() * 2)));
        QCOMPARE(panel, rig.paint(2));
    }

    // On a panel: what a change asks to repaint, when frames run, pointer input and the shape.
    void onAPanel() {
        NotchRig rig;
        FrameClock clock(rig.queue);
        NotchView view(rig.model, clock);
        auto state = std::make_shared<FakePanelWindow::State>();
        FakePanelWindow panel(state);
        panel.setContent(&view); // as the controller does: content first, then the panel is placed
        panel.setGeometry({620, 0, 680, 250});
        const auto paint = [&] {
            QImage img = canvas({680, 250});
            QPainter p(&img);
            view.paint(p, img.rect());
            return img;
        };
        const auto updated = [&] {
            QRect all;
            for (const QRect& r : state->updates)
                all |= r;
            state->updates.clear();
            return all;
        };
        paint();
        // The region keeps the pixels whose centres the outline covers: the ears' thin tips drop out.
        const auto covers = [&](QRect frame) {
            const QRegion r = view.coveredRegion();
            return frame.contains(r.boundingRect()) && r.boundingRect().width() >= frame.width() - 8 &&
                   r.boundingRect().height() == frame.height() &&
                   r.contains(QRect(frame.left() + 14, 0, frame.width() - 28, frame.height() - 30));
        };
        QVERIFY(covers(QRect(241, 0, 199, 32)));
        rig.queue.advance(1);
        QVERIFY(!clock.isRunning()); // idle: no frames at all

        rig.model.showHUD(HUDKind::volume, 0.5, false); // a change repaints the outline's area as it grows
        QVERIFY(updated().contains(QRect(241, 0, 199, 32)));
        QVERIFY(clock.isRunning());
        rig.queue.advance(1);
        QVERIFY(updated().contains(QRect(177, 0, 327, 32)));
        rig.queue.advance(2); // back to idle, settled
        QVERIFY(!clock.isRunning());

        rig.play({}); // the wings' waveform bounces: each frame repaints it alone
        rig.queue.advance(1);
        paint();
        updated();
        rig.queue.advance(1);
        // Thirty small frames a second while only the bars move.
        QVERIFY2(state->updates.size() >= 29 && state->updates.size() <= 31,
                 qPrintable(QString::number(state->updates.size())));
        const QRect wave = updated();
        QVERIFY(!wave.isEmpty() && wave.width() < 30 && wave.height() < 30);
        QVERIFY(clock.isRunning());

        // Without a compositor the panel shows what the content covers: the outline as it morphs.
        rig.model.setExpanded(true);
        rig.queue.advance(0.08);
        paint();
        const QRect mid = view.coveredRegion().boundingRect();
        QVERIFY(mid.width() > 283 && mid.width() < 528 && mid.height() > 32 && mid.height() < 156);
        rig.queue.advance(2);
        paint();
        QVERIFY(covers(QRect(76, 0, 528, 156)));

        // Pointer input reaches the player's buttons: pausing sends the command.
        const QPointF centre =
            view.expandedView().player()->layout({0, 32}, 500).buttonCenters[1] + QPointF(90, 0);
        PanelPointerEvent e;
        e.position = centre;
        for (auto type : {PanelPointerEvent::Type::enter, PanelPointerEvent::Type::press,
                          PanelPointerEvent::Type::release}) {
            e.type = type;
            e.button = type == PanelPointerEvent::Type::enter ? Qt::NoButton : Qt::LeftButton;
            view.pointerEvent(e);
        }
        QCOMPARE(rig.launcher.commands().size(), 1);
        QVERIFY(!rig.media.info()->isPlaying);
        // Paused and settled: no frames, but the scrubber's half-second ticks repaint the content.
        rig.queue.advance(2);
        paint();
        QVERIFY(!clock.isRunning());
        updated();
        rig.queue.advance(0.5);
        const QRect tick = updated();
        QVERIFY(!tick.isEmpty() && QRect(90, 0, 500, 156).contains(tick));
        panel.setContent(nullptr);
    }
};

QTEST_MAIN(NotchViewTest)
#include "NotchViewTest.moc"
