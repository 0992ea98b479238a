// The formats the viewer reads, in the order the probes try them: each one's row of
// operations for the load driver.
#include "decode/decoder.h"

#include "decode/bmp.h"
#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "decode/pcx.h"
#ifndef __EMSCRIPTEN__
#include "decode/jpeg.h"
#include "decode/png.h"
#endif
#include "image/image.h"

namespace {

void NothingHeld() {}

}  // namespace

const ImageDecoder imageDecoders[] = {
    {FormatGif, 7, StartsGif, CheckGifFile, ReadGifHeader, ShowGifColours, RewindGifDecoder, DecodeGifBatch,
     ResetGifDecoder, ReleaseGifAnimation, LoadNoMemory},
    {FormatBmp, 2, StartsBmp, CheckBmpFile, ReadBmpHeader, ShowBmpColours, RewindBmpDecoder, DecodeBmpBatch,
     ResetBmpState, NothingHeld, LoadNoMemory},
// PNG and JPEG come before PCX, whose probe could take a JPEG. The page's build has no
// libspng or libjpeg-turbo, and no PNG or JPEG.
#ifndef __EMSCRIPTEN__
    {FormatPng, 8, StartsPng, CheckPngFile, ReadPngHeader, ShowPngColours, RewindPngDecoder, DecodePngBatch,
     ReleasePngFormat, ReleasePngFormat, LoadNoMemory},
    {FormatJpeg, 3, StartsJpeg, CheckJpegFile, ReadJpegHeader, ShowJpegColours, RewindJpegDecoder, DecodeJpegBatch,
     ReleaseJpegFormat, ReleaseJpegFormat, LoadNoMemory},
#endif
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
