// Not built yet: the Tga codec is being written; until then it reports an unknown error.
#include "codec/Decoders.h"
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probeTga(const char*, FileInfo&) { return kNotRecognized; }
}
Status readtgafile(const char*, int, bool, Bitmap&, const ReadContext*) { return kUnknownError; }
Status writetgafile(const char*, int, bool, const Bitmap&) { return kUnknownError; }
}
