// Not built yet: the Pcd codec is being written; until then it reports an unknown error.
#include "codec/Formats.h"

namespace codec {
namespace detail {
Status probePcd(const char*, FileInfo&) { return kNotRecognized; }
}
Status readpcdfile(const char*, int, bool, Bitmap&, const ReadContext*) { return kUnknownError; }
}
