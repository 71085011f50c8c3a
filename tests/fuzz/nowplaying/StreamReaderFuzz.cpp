// libFuzzer target: arbitrary adapter output through StreamReader::feed, in chunks of varying
// size. Nothing may crash or trip a sanitizer, and the reader never holds more than its line limit.
#include "nowplaying/StreamReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Small, so that inputs of a few kilobytes cross it.
constexpr qsizetype kMaxLine = 2048;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using velmora::StreamReader;
    size_t delivered = 0;
    StreamReader reader(
        [&](StreamReader::Update update) {
            ++delivered;
            if (update.info && update.info->title.isEmpty()) std::abort(); // a record always has a title
            if (!update.artworkChanged && (!update.artwork.isNull() || update.tint)) std::abort();
            if (std::max(update.artwork.width(), update.artwork.height()) > 300) std::abort();
        },
        [] { return 1'700'000'000.0; }, kMaxLine);

    // The first byte picks the chunk size, so that lines are split at every kind of place.
    const size_t step = size ? 1 + data[0] % 61 : 1;
    for (size_t i = 0; i < size; i += step) {
        reader.feed(
            QByteArrayView(reinterpret_cast<const char*>(data) + i, qsizetype(std::min(step, size - i))));
        if (reader.bufferedBytes() > kMaxLine) {
            std::fprintf(stderr, "buffer holds %lld bytes\n", static_cast<long long>(reader.bufferedBytes()));
            std::abort();
        }
    }
    // Each delivery comes from a distinct line with its newline.
    size_t newlines = 0;
    for (size_t i = 0; i < size; ++i)
        newlines += data[i] == '\n';
    if (delivered > newlines) std::abort();
    return 0;
}
