// The stream reader's costs on the reader's thread: a change set without artwork through feed to a
// delivered update, and a full payload with a 1000 × 1000 cover through decode, thumbnail and tint.
#include "nowplaying/StreamReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using velmora::StreamReader;

namespace {

// Something like a photograph: smooth gradients, a few shapes and fine noise.
QImage cover() {
    QImage image(1000, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 1000, 1000);
    sky.setColorAt(0, QColor(30, 60, 140));
    sky.setColorAt(1, QColor(230, 120, 60));
    p.fillRect(image.rect(), sky);
    // The fixed seed makes every call of cover() draw the same picture, so the JPEG and the PNG
    // hold the same image and runs can be compared.
    QRandomGenerator rng(7);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), 120 + rng.bounded(120), 80 + rng.bounded(170)));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(rng.bounded(1000), rng.bounded(1000)), 20 + rng.bounded(150),
                      20 + rng.bounded(150));
    }
    // Painting has to end before the loop below writes to the pixels through scanLine().
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(13) gives 0 to 12, so n runs from -6 to 6. One n serves all three channels,
            // which makes the noise change brightness, and qBound keeps each channel in range: 252
            // + 6 stops at 255.
            const int n = int(rng.bounded(13)) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                           qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

QByteArray encode(const QImage& image, const char* format, int quality) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return buffer.data();
}

// A JPEG near 150 KB, as covers from streaming services are.
QByteArray coverJpeg() {
    const QImage image = cover();
    QByteArray best;
    // Takes the first quality that fits in 158720 bytes, going down from 98 in steps of 2. If even
    // 30 is too large, that last and smallest attempt is returned as it is.
    for (int quality = 98; quality >= 30; quality -= 2) {
        best = encode(image, "jpeg", quality);
        if (best.size() <= 155 * 1024) break;
    }
    return best;
}

// Builds one complete line, ended by the newline. Base64 contains no character that JSON would
// need escaped, so the file can be pasted between the quotes.
QByteArray fullPayload(const QByteArray& file) {
    return R"({"type":"data","payload":{"title":"Song","artist":"Band","album":"LP",)"
           R"("bundleIdentifier":"org.example.player","playing":true,"durationMicros":200000000,)"
           R"("elapsedTimeMicros":30000000,"timestampEpochMicros":1700000000000000,"playbackRate":1,)"
           "\"artworkData\":\"" +
           file.toBase64() + "\"}}\n";
}

void changeSet(benchmark::State& state) {
    StreamReader::Update last;
    size_t delivered = 0;
    // The callback writes to last and delivered by reference, so both are declared before the
    // reader and outlive it.
    StreamReader reader([&](StreamReader::Update u) {
        last = std::move(u);
        ++delivered;
    });
    reader.feed(fullPayload(coverJpeg())); // the merged state holds the artwork, as it does in use
    // Two lines take turns so that each change set differs from the one before it: 31 s elapsed,
    // then 32 s, then 31 s again.
    const QByteArray lines[2] = {
        R"({"type":"data","diff":true,"payload":{"elapsedTimeMicros":31000000,"timestampEpochMicros":1700000001000000}})"
        "\n",
        R"({"type":"data","diff":true,"payload":{"elapsedTimeMicros":32000000,"timestampEpochMicros":1700000002000000}})"
        "\n"};
    size_t i = 0;
    for (auto _ : state) {
        reader.feed(lines[i++ & 1]);
        benchmark::DoNotOptimize(last);
    }
    // The extra one is the full payload fed before the loop: 1000 iterations must give 1001
    // updates. The last update must also report its artwork as unchanged, or the loop measured
    // more than a change set.
    if (delivered != size_t(state.iterations()) + 1 || last.artworkChanged)
        state.SkipWithError("not delivered");
}

void fullPayloadWithCover(benchmark::State& state, const QByteArray& file) {
    const QByteArray line = fullPayload(file);
    StreamReader::Update last;
    StreamReader reader([&](StreamReader::Update u) { last = std::move(u); });
    for (auto _ : state) {
        reader.feed(line);
        benchmark::DoNotOptimize(last);
    }
    // Looked at once, after the timing, so it judges the last update: the 1000 × 1000 cover must
    // have arrived as a 300 × 300 thumbnail with a tint.
    if (last.artwork.size() != QSize(300, 300) || !last.tint) state.SkipWithError("no artwork");
    state.SetLabel(std::to_string(file.size() / 1024) + " KB file");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // image format plugins
    const QByteArray jpeg = coverJpeg();
    // A quality of -1 leaves the choice to Qt's PNG writer.
    const QByteArray png = encode(cover(), "png", -1);
    // Registration has to come before RunSpecifiedBenchmarks(), which runs what is registered by
    // then.
    benchmark::RegisterBenchmark("changeSetLine", changeSet)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("fullPayload/jpeg1000", fullPayloadWithCover, jpeg)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("fullPayload/png1000", fullPayloadWithCover, png)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
