#pragma once
// Plays an animation through GifPlayer as the panel does while it animates: each frame made on
// the player's worker, the one after it made ahead, a step back or a jump started where asked.
#include "imaging/GifPlayer.h"

#include <QImage>

#include <memory>

namespace playfixture {

struct Played {
    // Frames laid on color, made at size (the animation's own size when empty).
    Played(const imaging::AnimationSource& source, QRgb color, bool gifTransparent = true,
           QRgb windowColor = 0xFFFFFFFF, QSize size = {})
        : player(std::make_unique<imaging::GifComposer>())
    {
        setup.source = source.frozen();
        setup.size = size.isEmpty() ? source.screenSize() : size;
        setup.color = color | 0xFF000000u;
        setup.gifTransparent = gifTransparent;
        setup.windowColor = windowColor;
    }
    // Frame n as the panel would paint it; null when the player gave none.
    QImage frame(int n)
    {
        player.play(setup, n);
        const auto made = player.wait(n);
        return made ? made->image.copy() : QImage();
    }
    imaging::GifPlayer player;
    imaging::GifPlayer::Setup setup;
};

} // namespace playfixture
