// Not built yet: the Gif codec is being written; until then it reports an unknown error.
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probeGif(const char*, FileInfo&) { return kNotRecognized; }
}
Status readgiffile(const char*, int, bool, Bitmap&, const ReadContext*) { return kUnknownError; }
Status writegiffile(const char*, int, bool, const Bitmap&) { return kUnknownError; }
}
