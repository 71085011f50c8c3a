/*
 * Works out the resource and library paths by text alone and asks the disk only when a resource is
 * looked up.
 */
#include "prefs/BundlePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velmora {

BundlePaths BundlePaths::forPrefix(const QString& prefix) {
    // cleanPath resolves ".." in the text without following symlinks: "/opt/v/bin/.." becomes
    // "/opt/v".
    const QString p = QDir::cleanPath(prefix);
    return {p + QStringLiteral("/share/velmora"), p + QStringLiteral("/lib/velmora")};
}

BundlePaths BundlePaths::forExecutable() {
    return forPrefix(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

std::optional<QString> BundlePaths::pathForResource(const QString& name, const QString& type) const {
    const QString path = resourcesPath + u'/' + name + u'.' + type;
    if (QFileInfo(path).isFile()) return path;
    return std::nullopt;
}

} // namespace velmora
