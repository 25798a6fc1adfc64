#pragma once
// Smooth downscaling of pictures, and a cache that keeps the result for the size last asked, so
// that painting and scrolling reuse it instead of resampling the picture again.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace imaging {

// A 2x2 box average of image (any format) as RGB32: (w + 1) / 2 by (h + 1) / 2. A large
// picture is halved on a few threads unless parallel is off (a caller that already keeps every
// core busy, such as a batch conversion).
QImage HalveImage(const QImage& image, bool parallel = true);

// image resampled to size by area averaging: exact 2x2 halvings while the picture is at least
// twice the size, then Qt's area-averaging smooth scale for the rest. An axis that grows is
// interpolated. Result is RGB32.
QImage SmoothScaled(const QImage& image, QSize size, bool parallel = true);

class ScaleCache {
public:
    // source at size, resampled smoothly; computed once per (source, size). The halvings of the
    // source are kept too, so that a new size (a window being resized) starts from the nearest.
    // The reference stays valid until the next call or clear().
    const QImage& scaled(const QImage& source, QSize size);
    void clear();

    // How many resamplings were computed (not served from the cache).
    int computations() const { return computations_; }

private:
    std::int64_t sourceKey_ = 0;
    QSize sourceSize_;
    std::vector<QImage> halvings_; // halvings_[i] is the source halved i + 1 times
    QImage result_;
    QSize resultSize_;
    int computations_ = 0;
};

} // namespace imaging
