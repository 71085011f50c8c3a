/*
 * Paints the icon, the name and the version straight onto one widget, without child labels. The
 * icon is rendered from its SVG once for each pixel ratio and kept for the life of the process, so
 * later repaints only draw a finished image. The version text is fixed at construction and also
 * goes into the accessible name, since assistive tools cannot read painted text.
 */
#include "settings/Header.h"

#include "prefs/BundlePaths.h"
#include "settings/SettingsLook.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

#include <optional>

namespace velmora {

namespace {

constexpr double iconSide = 52;
constexpr double spacing = 14;

// The icon as rendered for a device pixel ratio; the file is looked up and parsed once per
// process. A missing or unreadable icon leaves its square empty.
QImage appIcon(double dpr) {
    static std::optional<QString> path = BundlePaths::forExecutable().pathForResource(
        QStringLiteral("org.velmora.Velmora"), QStringLiteral("svg"));
    // This cache has no lock; its one caller is paintEvent, which Qt runs on the GUI thread.
    static QHash<int, QImage> rendered;
    if (!path) return {};
    // Whole hundredths serve as the key, so 1.25 becomes 125 and the lookup needs no comparison of
    // floating-point numbers.
    const int key = int(dpr * 100);
    if (auto it = rendered.constFind(key); it != rendered.constEnd()) return *it;
    QSvgRenderer renderer(*path);
    QImage image;
    if (renderer.isValid()) {
        // Rounded up so that a fractional size keeps enough pixels: a ratio of 1.1 gives 57.2 and
        // thus 58.
        const int side = int(std::ceil(iconSide * dpr));
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(0, 0, side, side));
        p.end();
        // Set only after drawing: until then the image is addressed in raw pixels, which the
        // side-by-side target rectangle relies on.
        image.setDevicePixelRatio(dpr);
    }
    // A failed load is stored as well, as a null image, so an invalid file is not parsed again at
    // every repaint.
    rendered.insert(key, image);
    return image;
}

} // namespace

Header::Header(QWidget* parent) : QWidget(parent), m_version(versionText()) {
    setFixedHeight(int(iconSide));
    setAccessibleName(QStringLiteral("Velmora ") + m_version);
}

QString Header::versionText(const QString& version) {
    return QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("\u2013") : version);
}

QString Header::versionText() {
    return versionText(QStringLiteral(VELMORA_VERSION));
}

void Header::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const double top = (height() - iconSide) / 2;
    const QImage icon = appIcon(devicePixelRatioF());
    if (!icon.isNull()) p.drawImage(QRectF(0, top, iconSide, iconSide), icon);

    QFont name = font();
    name.setPixelSize(22);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(255, 255, 255, 240));
    const double nameLeft = iconSide + spacing;
    p.drawText(QRectF(nameLeft, 0, width() - nameLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Velmora"));

    p.setFont(look::captionFont());
    p.setPen(look::tertiaryLabel);
    p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignRight, m_version);
}

} // namespace velmora
