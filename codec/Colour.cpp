#include "codec/Colour.h"

#include <memory>

#include <lcms2.h>

namespace codec::detail {
namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// lcms2 reports a broken profile through a global handler; the failure is in the result.
const bool kSilenced = (cmsSetLogErrorHandler(nullptr), true);

} // namespace

bool toSrgb(const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width, int height,
            std::size_t stride, bool alpha)
{
    (void)kSilenced;
    if (!icc || iccSize < 132 || iccSize > (64u << 20) || width <= 0 || height <= 0)
        return false;
    Profile in(cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(iccSize)));
    if (!in || cmsGetColorSpace(in.get()) != cmsSigRgbData)
        return false;
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return false;
    const cmsUInt32Number format = alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
    std::unique_ptr<void, TransformDeleter> transform(
        cmsCreateTransform(in.get(), format, srgb.get(), format, INTENT_PERCEPTUAL, alpha ? cmsFLAGS_COPY_ALPHA : 0));
    if (!transform)
        return false;
    const auto rowBytes = static_cast<cmsUInt32Number>(stride);
    cmsDoTransformLineStride(transform.get(), pixels, pixels, static_cast<cmsUInt32Number>(width),
                             static_cast<cmsUInt32Number>(height), rowBytes, rowBytes, 0, 0);
    return true;
}

} // namespace codec::detail
