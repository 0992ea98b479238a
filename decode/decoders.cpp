// The formats the viewer reads, in the order the probes try them: each one's row of
// operations for the load driver.
#include "decode/decoder.h"

#include "decode/bmp.h"
#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "decode/pcx.h"
#include "decode/jpeg.h"
#include "decode/png.h"
#include "image/image.h"

namespace {

void NothingHeld() {}

}  // namespace

const ImageDecoder imageDecoders[] = {
    {FormatGif, 7, StartsGif, CheckGifFile, ReadGifHeader, ShowGifColours, RewindGifDecoder, DecodeGifBatch,
     ResetGifDecoder, ReleaseGifAnimation, LoadNoMemory},
    {FormatBmp, 2, StartsBmp, CheckBmpFile, ReadBmpHeader, ShowBmpColours, RewindBmpDecoder, DecodeBmpBatch,
     ResetBmpState, NothingHeld, LoadNoMemory},
// PNG and JPEG come before PCX, whose probe could take a JPEG.
    {FormatPng, 8, StartsPng, CheckPngFile, ReadPngHeader, ShowPngColours, RewindPngDecoder, DecodePngBatch,
     ReleasePngFormat, ReleasePngFormat, LoadNoMemory},
    {FormatJpeg, 3, StartsJpeg, CheckJpegFile, ReadJpegHeader, ShowJpegColours, RewindJpegDecoder, DecodeJpegBatch,
     ReleaseJpegFormat, ReleaseJpegFormat, LoadNoMemory},
    {FormatPcx, 128, StartsPcx, CheckPcxFile, ReadPcxHeader, ShowPcxColours, RewindPcxDecoder, DecodePcxBatch,
     ResetPcxState, NothingHeld, LoadNoMemory},
    {FormatNone, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, LoadFailed},
};

const ImageDecoder* FindDecoder(uint16_t format) {
    for (const ImageDecoder* d = imageDecoders; d->format != FormatNone; ++d) {
        if (d->format == format) return d;
    }
    return nullptr;
}
