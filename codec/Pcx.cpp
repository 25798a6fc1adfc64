// Not built yet: the Pcx codec is being written; until then it reports an unknown error.
#include "codec/Decoders.h"
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probePcx(const char*, FileInfo&) { return kNotRecognized; }
}
Status readpcxfile(const char*, int, bool, Bitmap&, const ReadContext*) { return kUnknownError; }
Status writepcxfile(const char*, int, bool, const Bitmap&) { return kUnknownError; }
}
