#include "codec/Codec.h"

namespace codec {

const char* StatusText(Status status)
{
    switch (status) {
    case kOk: return "";
    case kUnknownError: return "The picture could not be read or written";
    case kCannotOpen: return "The file cannot be opened";
    case kCannotCreate: return "The output file cannot be created";
    case kTruncated: return "The file is truncated";
    case kNotRecognized: return "The file is not a picture of a known format";
    case kBadHeader: return "The picture's header is damaged";
    case kTooLarge: return "The picture is too large";
    case kOutOfMemory: return "There is not enough memory for the picture";
    case kBadData: return "The picture's data is corrupt";
    case kUnsupportedDepth: return "Unsupported colour depth";
    case kUnsupportedCompression: return "Unsupported compression";
    case kBmpCompression: return "Unsupported BMP compression";
    case kBadPalette: return "The picture's palette is damaged";
    case kJpegProcess: return "This kind of JPEG (12-bit or lossless) cannot be decoded";
    case kJpegError: return "The JPEG data is corrupt";
    case kPngError: return "The PNG data is corrupt";
    case kTiffError: return "The TIFF file is damaged or unsupported";
    case kTiffPage: return "The TIFF file has no such page";
    case kGifError: return "The GIF data is corrupt";
    case kNoGhostscript: return "EPS pictures need Ghostscript, which is not installed";
    case kEpsRenderFailed: return "Ghostscript could not render the EPS picture";
    case kEpsTimeout: return "Ghostscript took too long to render the EPS picture";
    case kBadArgument: return "The picture or an option is not valid for this operation";
    case kWriteFailed: return "The file could not be written completely (is the disk full?)";
    case kCancelled: return "The read was cancelled";
    }
    return "Unknown codec error";
}

} // namespace codec
