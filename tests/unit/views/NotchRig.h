#pragma once

// A notch model over a real now-playing service, status monitor and preferences with fake
// platform seams, on virtual time, for the views that read them.
#include "../nowplaying/ImageFixtures.h"
#include "ServicesRig.h"
#include "notch/NotchModel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::test {

struct Track {
    QString title = "Song";
    QString artist = "Band";
    bool playing = true;
    double duration = 200; // seconds
    double elapsed = 10;
    QColor artwork; // a solid square of this colour; none when invalid
};

struct NotchRig : ServicesRig {
    NotchModel model{media, status, prefs, queue};

    // The adapter reports `t` as playing now.
    void play(const Track& t) {
        QJsonObject payload{{"title", t.title},
                            {"artist", t.artist},
                            {"playing", t.playing},
                            {"durationMicros", qint64(t.duration * 1e6)},
                            {"elapsedTimeMicros", qint64(t.elapsed * 1e6)},
                            {"timestampEpochMicros", qint64(queue.wallNow() * 1e6)},
                            {"playbackRate", 1}};
        if (t.artwork.isValid()) payload["artworkData"] = artworkText(solidImage(64, 64, t.artwork));
        launcher.write(QJsonDocument(QJsonObject{{"payload", payload}}).toJson(QJsonDocument::Compact) +
                       "\n");
        queue.runPosted();
    }
};

} // namespace velmora::test
