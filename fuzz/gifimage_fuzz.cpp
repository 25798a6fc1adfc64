// The GIF image from untrusted bytes: decode, compose every frame in play order and at random
// positions, and take the current frame's bitmap. No crash, no leak, no hang.
#include "imaging/GifComposer.h"
#include "imaging/GifImage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto gif = imaging::GifImage::loadFromMemory(bytes);
    if (!gif)
        return 0;
    imaging::GifComposer composer;
    const int frames = std::min(gif->frameCount(), 64);
    for (int i = 0; i < frames; ++i)
        composer.compose(*gif, i, {i % 2 == 0, 0xFF808080u});
    composer.compose(*gif, 0, {true, 0xFF808080u});
    composer.compose(*gif, gif->frameCount() - 1, {false, 0xFF808080u});
    gif->setFrameIndex(gif->frameCount() - 1);
    (void)gif->currentFrameBitmap();
    return 0;
}
