// What an X11 panel shows on a real X server without a compositing manager, read back from the
// screen: the whole panel when it maps, a repainted area, a frame painted on the tick, and an area
// the server exposes.
#include "../../notch/XProbe.h"
#include "platform/linux/x11/X11PanelWindow.h"

#include <QPainter>
#include <QTest>

#include <X11/Xutil.h>

using namespace velmora;
using namespace velmora::test;

namespace {

const QRect placed(100, 0, 680, 250);

// Opaque pixels that differ from their neighbours and from one generation to the next.
QImage pattern(int generation) {
    QImage image(placed.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x & 255, (y * 3) & 255, (generation * 70 + (x >> 8) * 20) & 255);
    }
    return image;
}

class Pattern final : public PanelContent {
public:
    QImage image = pattern(0);
    void setSurface(PanelSurface*) override {}
    void paint(QPainter& painter, const QRect& exposed) override { painter.drawImage(exposed, image, exposed); }
    QRegion coveredRegion() const override { return QRect(QPoint(0, 0), placed.size()); }
    void pointerEvent(const PanelPointerEvent&) override {}
};

} // namespace

class PanelPixelsTest : public QObject {
    Q_OBJECT
    XProbe x;

    // The screen under the panel, as RGB32.
    QImage screen() {
        XSync(x.dpy, False);
        XImage* shot = XGetImage(x.dpy, x.root(), placed.x(), placed.y(), unsigned(placed.width()),
                                 unsigned(placed.height()), AllPlanes, ZPixmap);
        if (!shot) return {};
        QImage out(placed.size(), QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int px = 0; px < out.width(); ++px)
                out.setPixel(px, y, QRgb(XGetPixel(shot, px, y)) | 0xff000000u);
        XDestroyImage(shot);
        return out;
    }

    // Pixels of the screen within `area` (panel coordinates) that differ from the content's.
    int wrongPixels(const QImage& expected, const QRect& area = QRect(QPoint(0, 0), placed.size())) {
        const QImage shown = screen();
        if (shown.size() != expected.size()) return -1;
        int wrong = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int px = area.left(); px <= area.right(); ++px)
                wrong += (shown.pixel(px, y) & 0xffffff) != (expected.pixel(px, y) & 0xffffff);
        return wrong;
    }

private slots:
    void initTestCase() { QVERIFY(x.dpy); }

    void showsWhatItsContentPaints() {
        Pattern content; // outlives the panel
        X11PanelFactory factory;
        const auto panel = factory.createPanel();
        panel->setGeometry(placed);
        panel->setContent(&content);
        panel->orderFront();
        QTRY_COMPARE(wrongPixels(content.image), 0);

        // A repainted area shows the content as it is now.
        content.image = pattern(1);
        const QRect area(40, 30, 600, 190);
        panel->update(area);
        QTRY_COMPARE(wrongPixels(content.image, area), 0);

        // A frame painted on the tick is on the screen at once.
        content.image = pattern(2);
        const QRect frame(300, 5, 64, 24);
        panel->updateNow(frame);
        QCOMPARE(wrongPixels(content.image, frame), 0);

        // The X server asks for part of the panel again (as when a window above it goes): that
        // part is painted from the content as it is then.
        content.image = pattern(3);
        const QRect exposed(200, 100, 300, 150);
        XClearArea(x.dpy, Window(panel->windowNumber()), exposed.x(), exposed.y(), unsigned(exposed.width()),
                   unsigned(exposed.height()), True);
        QTRY_COMPARE(wrongPixels(content.image, exposed), 0);
        panel->setContent(nullptr);
    }
};

QTEST_MAIN(PanelPixelsTest)
#include "PanelPixelsTest.moc"
