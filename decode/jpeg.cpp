// JPEG rows from libjpeg-turbo: a source manager reading through the decoder's byte
// routine, an error manager that returns from libjpeg's failures to the caller with the
// rows decoded so far, and libjpeg's memory taken from DOS.
#include "decode/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h wants size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "decode/exif_orientation.h"
#include "image/image.h"
#include "image/row_store.h"
#include "platform/dos.h"

JpegState jpegState;

// libjpeg's system-dependent memory calls, which its memory manager makes for every
// pool and large buffer it holds: here they draw on DOS memory, so that a picture too
// large for the machine fails with "insufficient memory" (the library then frees what
// it has through the same calls).
namespace {

// The size of the last request DOS refused, for the reason.
size_t refusedBytes = 0;

void* TakeDosMemory(size_t bytes) {
    void* block = bytes <= UINT32_MAX ? FarMalloc(static_cast<uint32_t>(bytes)) : nullptr;
    if (block == nullptr) refusedBytes = bytes;
    return block;
}

}  // namespace

extern "C" {
void* jpeg_get_small(j_common_ptr, size_t bytes) { return TakeDosMemory(bytes); }
void jpeg_free_small(j_common_ptr, void* object, size_t) { FarFree(object); }
void* jpeg_get_large(j_common_ptr, size_t bytes) { return TakeDosMemory(bytes); }
void jpeg_free_large(j_common_ptr, void* object, size_t) { FarFree(object); }
}

namespace {

constexpr uint32_t InputBytes = 16384;

struct ErrorManager {
    jpeg_error_mgr library;
    jmp_buf escape;
    int failure;              // libjpeg's message code of the error that stopped it
    int warning;              // of the first warning that matters, 0 when none
    char failureText[JMSG_LENGTH_MAX];
    char warningText[JMSG_LENGTH_MAX];
    int warningNoted;
};

jpeg_decompress_struct decompress;
ErrorManager errors;
jpeg_source_mgr source;
jpeg_progress_mgr progress;
int created = 0;

// How far the scans of a picture of several scans cut short came: a scan whose data runs
// out (libjpeg goes on with zeros) reached the band of rows it was decoding; one that ends
// whole reached them all. The rows below every scan's reach hold nothing. With restart
// markers a scan's data can come back after a damaged stretch, so such a picture keeps
// every row.
struct ScanReach {
    int scan = 0;             // the scan being read
    bool ranOut = false;      // its data ran out
    bool whole = false;       // some scan ended whole
    bool restarts = false;    // some scan had restart markers
    uint32_t bands = 0;       // the most bands of rows a scan that ran out reached
};
ScanReach reach;

// Called by libjpeg after each band of rows it reads in and at each scan's start.
void MonitorInput(j_common_ptr) {
    if (decompress.restart_interval != 0) reach.restarts = true;
    if (decompress.input_scan_number == reach.scan) return;
    if (reach.scan != 0 && !reach.ranOut) reach.whole = true;
    reach.scan = decompress.input_scan_number;
    reach.ranOut = false;
}

void NoteScanShortfall() {
    if (jpegState.image.width == 0) return;
    MonitorInput(nullptr);
    if (reach.ranOut) return;
    reach.ranOut = true;
    uint32_t bands = decompress.input_iMCU_row + 1;
    if (bands > reach.bands) reach.bands = bands;
}

// The rows from `bands` bands of rows on come no more.
void LimitRows(uint32_t bands) {
    uint32_t end = bands * DCTSIZE * static_cast<uint32_t>(decompress.max_v_samp_factor);
    if (end < decompress.image_height) jpegState.rowsWithData = static_cast<uint16_t>(end);
}

// Once a picture of several scans is read in: the rows below the reach of every scan.
void LimitRowsToScans() {
    MonitorInput(nullptr);
    if (jpegState.cutShort && !reach.whole && !reach.restarts && reach.ranOut) LimitRows(reach.bands);
}

[[noreturn]] void ErrorExit(j_common_ptr info) {
    errors.failure = info->err->msg_code;
    (*info->err->format_message)(info, errors.failureText);
    std::longjmp(errors.escape, 1);
}

// Warnings of damaged data: the first is kept for the reason. Stray bytes between
// segments, which many cameras write, are no damage.
void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    int code = info->err->msg_code;
    if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF) NoteScanShortfall();
    if (code == JWRN_EXTRANEOUS_DATA || errors.warning != 0) return;
    errors.warning = code;
    (*info->err->format_message)(info, errors.warningText);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// At the end of the file the stream goes on with an end-of-image marker, so that libjpeg
// finishes the picture with what it has. A picture of one scan holds nothing below the
// band of rows it was decoding (libjpeg would go on with grey rows of no data, at the
// cost of every pixel declared): its rows stop there.
boolean FillInput(j_decompress_ptr info) {
    uint32_t given = jpegState.image.read(jpegState.inputBuffer, InputBytes);
    if (given == 0) {
        if (!jpegState.cutShort && jpegState.image.width != 0 && !jpeg_has_multiple_scans(&decompress))
            LimitRows(decompress.input_iMCU_row + 1);
        jpegState.cutShort = 1;
        WARNMS(info, JWRN_JPEG_EOF);
        jpegState.inputBuffer[0] = 0xFF;
        jpegState.inputBuffer[1] = JPEG_EOI;
        given = 2;
    }
    source.next_input_byte = jpegState.inputBuffer;
    source.bytes_in_buffer = given;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    while (static_cast<size_t>(count) > source.bytes_in_buffer) {
        count -= static_cast<long>(source.bytes_in_buffer);
        FillInput(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<size_t>(count);
}

int16_t NoMemory(const char* what) {
    if (refusedBytes >= 1024)
        NoteLoadReason("not enough memory for the JPEG's %s (a block of %u KB asked for, %u KB of DOS memory free)", what,
                       static_cast<unsigned>(refusedBytes / 1024), static_cast<unsigned>(DosLargestFreeBlock() / 64));
    else
        NoteLoadReason("not enough memory for the JPEG's %s (%u KB of DOS memory free)", what,
                       static_cast<unsigned>(DosLargestFreeBlock() / 64));
    return LoadNoMemory;
}

bool OutOfMemory(int code) { return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE; }

// A failure of libjpeg while reading the header: 100 or 101.
int16_t RefuseHeader() {
    if (OutOfMemory(errors.failure)) return NoMemory("header");
    if (jpegState.cutShort) NoteLoadReason("a JPEG cut short in its header");
    else if (errors.failure == JERR_SOF_UNSUPPORTED) NoteLoadReason("a lossless or hierarchical JPEG, which this viewer does not show");
    else NoteLoadReason("not a JPEG this viewer reads: %s", errors.failureText);
    return LoadBadFile;
}

// Notes a failure that stopped the rows, or the first warning of damage, once.
void NoteDamage() {
    if (jpegState.image.failed) {
        if (jpegState.cutShort) NoteLoadReason("JPEG cut short after row %u of %d", jpegState.image.nextRow, jpegState.image.height);
        else NoteLoadReason("JPEG damaged after row %u of %d: %s", jpegState.image.nextRow, jpegState.image.height, errors.failureText);
        return;
    }
    if (errors.warning == 0 || errors.warningNoted) return;
    errors.warningNoted = 1;
    const char* whole = jpegState.rowsWithData != 0 ? "; the rest shows as colour 0"
                        : jpegState.progressive ? "; the picture shows what it holds" : "";
    if (jpegState.cutShort)
        NoteLoadReason("JPEG cut short at row %u of %d%s", jpegState.image.nextRow, jpegState.image.height, whole);
    else
        NoteLoadReason("JPEG damaged at row %u of %d: %s", jpegState.image.nextRow, jpegState.image.height,
                       errors.warningText);
}

// The first APP1 segment that holds an Exif block gives the orientation.
void ReadOrientation() {
    for (jpeg_saved_marker_ptr marker = decompress.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6) continue;
        if (std::memcmp(marker->data, "Exif\0\0", 6) != 0) continue;
        jpegState.image.orientation = ReadJpegExifOrientation(marker->data, marker->data_length);
        return;
    }
}

// Inks as Adobe stores them, each inverted (0 full ink): red = C x K / 255, rounded,
// and so on; browsers show CMYK so.
void InksToColours(const uint8_t* inks, uint8_t* target, int32_t width) {
    for (int32_t x = 0; x < width; ++x, inks += 4, target += 3) {
        uint32_t black = inks[3];
        target[0] = static_cast<uint8_t>((inks[0] * black + 127) / 255);
        target[1] = static_cast<uint8_t>((inks[1] * black + 127) / 255);
        target[2] = static_cast<uint8_t>((inks[2] * black + 127) / 255);
    }
}

// The steps of OpenJpeg that call libjpeg; a failure returns through ErrorExit.
int16_t StartDecompression() {
    if (setjmp(errors.escape)) {
        if (!jpegState.image.width) return RefuseHeader();
        if (OutOfMemory(errors.failure)) return NoMemory("decoding");
        jpegState.image.failed = 1;
        NoteDamage();
        return LoadContinue;
    }
    jpeg_create_decompress(&decompress);
    created = 1;
    decompress.src = &source;
    reach = ScanReach{};
    progress = jpeg_progress_mgr{};
    progress.progress_monitor = MonitorInput;
    decompress.progress = &progress;
    jpeg_save_markers(&decompress, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&decompress, TRUE);
    if (decompress.image_width > static_cast<uint32_t>(MaxImageWidth) || decompress.image_height > 32767) {
        NoteLoadReason("a JPEG of %u x %u pixels (this viewer shows 1 to %d pixels across and down)",
                       decompress.image_width, decompress.image_height, MaxImageWidth);
        return LoadBadFile;
    }
    jpegState.components = static_cast<uint16_t>(decompress.num_components);
    jpegState.progressive = decompress.progressive_mode ? 1 : 0;
    jpegState.arithmetic = decompress.arith_code ? 1 : 0;
    ReadOrientation();
    switch (decompress.jpeg_color_space) {
    case JCS_GRAYSCALE:
        decompress.out_color_space = JCS_GRAYSCALE;
        jpegState.grey = 1;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        decompress.out_color_space = JCS_CMYK;
        jpegState.inks = 1;
        break;
    default:
        decompress.out_color_space = JCS_RGB;
        break;
    }
    decompress.dct_method = JDCT_ISLOW;
    decompress.do_fancy_upsampling = TRUE;
    // Known from here on: a failure is damage in the picture, not in its header.
    jpegState.image.width = static_cast<int16_t>(decompress.image_width);
    jpegState.image.height = static_cast<int16_t>(decompress.image_height);
    if (jpegState.inks) {
        jpegState.inkRow = static_cast<uint8_t*>(FarMalloc(4 * static_cast<uint32_t>(jpegState.image.width)));
        if (jpegState.inkRow == nullptr) return NoMemory("rows");
    }
    jpeg_start_decompress(&decompress);
    // A picture of several scans has read them all by now.
    if (jpeg_has_multiple_scans(&decompress)) LimitRowsToScans();
    jpegState.started = 1;
    NoteDamage();
    return LoadContinue;
}

int16_t ReadRow(JSAMPROW row) {
    if (setjmp(errors.escape)) {
        jpegState.image.failed = 1;
        NoteDamage();
        return 0;
    }
    if (jpeg_read_scanlines(&decompress, &row, 1) != 1) {
        jpegState.image.failed = 1;
        errors.failureText[0] = 0;
        return 0;
    }
    return 1;
}

}  // namespace

LoadStatus OpenJpeg(ReadBytesRoutine read) {
    CloseJpeg();
    refusedBytes = 0;
    jpegState.image.read = read;
    jpegState.inputBuffer = static_cast<uint8_t*>(FarMalloc(InputBytes));
    if (jpegState.inputBuffer == nullptr) return NoMemory("input");
    errors = ErrorManager{};
    decompress.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = ErrorExit;
    errors.library.emit_message = EmitMessage;
    source = jpeg_source_mgr{};
    source.init_source = InitSource;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    return StartDecompression();
}

int16_t DecodeJpegRow(uint8_t* target) {
    if (!jpegState.started || jpegState.image.failed || jpegState.image.nextRow >= jpegState.image.height) return 0;
    if (jpegState.rowsWithData != 0 && jpegState.image.nextRow >= jpegState.rowsWithData) return 0;
    if (!ReadRow(jpegState.inks ? jpegState.inkRow : target)) return 0;
    if (jpegState.inks) InksToColours(jpegState.inkRow, target, jpegState.image.width);
    NoteDamage();
    ++jpegState.image.nextRow;
    return 1;
}

void CloseJpeg() {
    if (created) {
        // jpeg_destroy raises no error: it gives back every pool through jpeg_free_*.
        jpeg_destroy_decompress(&decompress);
        created = 0;
    }
    FarFree(jpegState.inputBuffer);
    FarFree(jpegState.inkRow);
    jpegState = JpegState{};
}
