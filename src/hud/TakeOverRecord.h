#pragma once

#include "platform/KeyValueStore.h"

#include <QStringList>

namespace velmora {

// What a take-over of a desktop's keys keeps in Velmora's store under its prefix: its state and
// the desktop's values saved as lines of text. "saving" from before the first value changes: a
// run cut short there is undone at the next start; "taken" once the take-over is done.
class TakeOverRecord {
public:
    TakeOverRecord(KeyValueStore& store, const QString& prefix)
        : m_store(store), m_state(prefix + QStringLiteral("/state")),
          m_saved(prefix + QStringLiteral("/saved")) {}

    bool isEmpty() const { return state().isEmpty(); }
    bool isSaving() const { return state() == QLatin1String("saving"); }
    bool isTaken() const { return state() == QLatin1String("taken"); }

    // Saved all at once, before anything changes.
    void save(const QStringList& lines) {
        m_store.setValue(m_saved, lines.join(QLatin1Char('\n')));
        m_store.setValue(m_state, QStringLiteral("saving"));
    }
    void markTaken() { m_store.setValue(m_state, QStringLiteral("taken")); }
    QStringList saved() const {
        return stored::toString(m_store.value(m_saved))
            .value_or(QString())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Once the desktop has everything back.
    void forget() {
        m_store.remove(m_state);
        m_store.remove(m_saved);
    }

private:
    QString state() const { return stored::toString(m_store.value(m_state)).value_or(QString()); }

    KeyValueStore& m_store;
    QString m_state;
    QString m_saved;
};

} // namespace velmora
