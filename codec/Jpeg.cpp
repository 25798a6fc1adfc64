// Not built yet: the Jpeg codec is being written; until then it reports an unknown error.
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probeJpeg(const char*, FileInfo&) { return kNotRecognized; }
}
Status readjpgfile(const char*, int, bool, Bitmap&, const ReadContext*) { return kUnknownError; }
Status writejpgfile(const char*, int, int, int, const Bitmap&) { return kUnknownError; }
}
