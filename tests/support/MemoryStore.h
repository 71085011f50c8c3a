#pragma once

#include "platform/KeyValueStore.h"

#include <QVariantMap>

namespace velmora::test {

// KeyValueStore in memory that counts writes, for checking what was written and how often.
class MemoryStore final : public KeyValueStore {
public:
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& v) override {
        values.insert(key, v);
        ++writes[key];
    }
    void remove(const QString& key) override {
        values.remove(key);
        ++removals[key];
    }

    QVariantMap values;
    QHash<QString, int> writes;
    QHash<QString, int> removals;
};

} // namespace velmora::test
