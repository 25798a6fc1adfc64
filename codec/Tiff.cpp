// Not built yet: the Tiff codec is being written; until then it reports an unknown error.
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probeTiff(const char*, FileInfo&) { return kNotRecognized; }
}
Status getinfo(const char*, int&, int&, int&, int&, int&) { return kUnknownError; }
Status readtiffile(const char*, int, bool, int, Bitmap&, const ReadContext*) { return kUnknownError; }
Status writetiffile(const char*, int, int, bool, bool, const Bitmap&) { return kUnknownError; }
}
