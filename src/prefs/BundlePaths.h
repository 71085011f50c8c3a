#pragma once

#include <QString>

#include <optional>

namespace velmora {

// Where the program's resources and private libraries live: beside the executable as
// ../share/velmora and ../lib/velmora, the same in the build tree's stage and after installing.
struct BundlePaths {
    QString resourcesPath;
    QString privateFrameworksPath;

    // Paths relative to the running executable.
    static BundlePaths forExecutable();
    // Paths relative to a prefix directory (the one that holds bin/, share/ and lib/).
    static BundlePaths forPrefix(const QString& prefix);

    // The file `name.type` among the resources, if it exists.
    std::optional<QString> pathForResource(const QString& name, const QString& type) const;
};

} // namespace velmora
