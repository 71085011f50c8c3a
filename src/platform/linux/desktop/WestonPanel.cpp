/*
 * Works out how much of the top edge weston's panel takes. westonConfigText() finds and reads the
 * configuration, and westonTopPanelHeight() searches such a text for the panel's position; an
 * empty text gives the default height.
 */
#include "platform/linux/desktop/WestonPanel.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace velmora {

namespace {
constexpr int panelHeight = 32; // fixed in weston's desktop-shell client
constexpr qint64 maxConfigBytes = 1 << 20;
} // namespace

int westonTopPanelHeight(const QString& ini) {
    QString section;
    // Stands when the text has no panel-position in [shell], so the result is then 32.
    QString position = QStringLiteral("top");
    for (const QString& raw : ini.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (section != QLatin1String("shell") || eq < 0) continue;
        // A later entry replaces an earlier one. "panel-position = bottom" yields "bottom" and so
        // a height of 0.
        if (line.left(eq).trimmed() == QLatin1String("panel-position")) position = line.mid(eq + 1).trimmed();
    }
    return position == QLatin1String("top") ? panelHeight : 0;
}

QString westonConfigText() {
    QStringList candidates;
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    candidates << (configHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : configHome) +
                      QStringLiteral("/weston.ini");
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        candidates << dir + QStringLiteral("/weston/weston.ini");
    for (const QString& path : candidates) {
        QFile file(path);
        // A file that cannot be opened passes the turn to the next candidate. The first that opens
        // ends the search, even if it is empty or too large.
        if (!file.open(QIODevice::ReadOnly)) continue;
        if (file.size() > maxConfigBytes) return {};
        return QString::fromUtf8(file.read(maxConfigBytes));
    }
    return {};
}

} // namespace velmora
