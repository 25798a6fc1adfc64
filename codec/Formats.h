#pragma once
// Inside the codec: each format's probe. fileinfo() tries them in turn by content; each returns
// kOk and fills info when the file is of its format, kNotRecognized when it is not.
#include "codec/Codec.h"

namespace codec::detail {

Status probeBmp(const char* path, FileInfo& info);
Status probeGif(const char* path, FileInfo& info);
Status probeJpeg(const char* path, FileInfo& info);
Status probePng(const char* path, FileInfo& info);
Status probePcx(const char* path, FileInfo& info);
Status probeTiff(const char* path, FileInfo& info);
Status probeTga(const char* path, FileInfo& info);
Status probeEps(const char* path, FileInfo& info);
Status probePcd(const char* path, FileInfo& info);
Status probeWebp(const char* path, FileInfo& info);
Status probeAvif(const char* path, FileInfo& info);
Status probeHeif(const char* path, FileInfo& info);
Status probeJxl(const char* path, FileInfo& info);
Status probeRaw(const char* path, FileInfo& info);

} // namespace codec::detail
