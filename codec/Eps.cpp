// Not built yet: the Eps codec is being written; until then it reports an unknown error.
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probeEps(const char*, FileInfo&) { return kNotRecognized; }
}
Status readepsfile(const char*, int, bool, Bitmap&, const ReadContext*) { return kUnknownError; }
}
