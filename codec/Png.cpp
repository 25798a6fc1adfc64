// Not built yet: the Png codec is being written; until then it reports an unknown error.
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probePng(const char*, FileInfo&) { return kNotRecognized; }
}
Status readpngfile(const char*, int, bool, Bitmap&, const ReadContext*) { return kUnknownError; }
Status writepngfile(const char*, int, bool, bool, const Bitmap&) { return kUnknownError; }
}
