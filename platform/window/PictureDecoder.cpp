/*
 * Turns the bytes of a PNG or JPEG into tightly packed RGBA rows, on any number of threads at
 * once. decodePicture picks the decoder by the file's first bytes, and each decoder checks the
 * header's size before it makes room for pixels. A process-wide budget limits the pixels being
 * decoded together: a PixelShare is taken once the size is known and held until the decode ends,
 * and threads that do not fit wait. libpng reports failure by return value, libjpeg by long jumps,
 * which shapes how the JPEG functions are laid out.
 */
#include "platform/window/PictureDecoder.hpp"

#include <png.h>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <mutex>
#include <optional>

#include <jpeglib.h>

namespace kb::window {

namespace {

// A side of exactly kMaxPictureSide passes; an empty side does not.
bool withinBudget(long long w, long long h) { return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide; }

// The pixels of the decodes under way, over all threads.
struct DecodeBudget {
    // Guards both counts below, which are in pixels; peak is the highest inUse since it was last
    // taken.
    std::mutex m;
    std::condition_variable freed;
    std::size_t inUse = 0, peak = 0;
};

// One budget for all threads, made on first use; the language makes that initialisation
// thread-safe.
DecodeBudget& budget()
{
    static DecodeBudget b;
    return b;
}

// Holds a decode's share of the budget from its header to its end; waits
// while the others' shares leave no room for it.
class PixelShare {
public:
    // A picture bigger than the whole budget would wait for ever, so its share is cut to the
    // budget. Were the budget 100, a picture of 250 would count as 100 and decode alone.
    explicit PixelShare(std::size_t pixels)
        : pixels_(std::min(pixels, kMaxPixelsAtOnce))
    {
        auto& b = budget();
        std::unique_lock lock(b.m);
        b.freed.wait(lock, [&] { return b.inUse + pixels_ <= kMaxPixelsAtOnce; });
        b.inUse += pixels_;
        b.peak = std::max(b.peak, b.inUse);
    }
    ~PixelShare()
    {
        auto& b = budget();
        {
            // The inner scope lets go of the mutex before the wake-up, so woken threads need not
            // block on it.
            std::lock_guard lock(b.m);
            b.inUse -= pixels_;
        }
        // Wakes all the waiters, as their shares differ: a single one woken might still not fit
        // while another would.
        b.freed.notify_all();
    }
    // A copy would give the same pixels back twice.
    PixelShare(const PixelShare&) = delete;
    PixelShare& operator=(const PixelShare&) = delete;

private:
    std::size_t pixels_;
};

// Reads the header, checks the size, takes the share, then decodes. w and h are written only on
// success.
bool decodePng(
    const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba, int& w, int& h, std::string& why)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) {
        why = std::string("not a PNG that can be read (") + image.message + ")";
        return false;
    }
    if (!withinBudget(image.width, image.height)) {
        why = "a PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels, over " +
            std::to_string(kMaxPictureSide) + " a side";
        png_image_free(&image);
        return false;
    }
    // Taken before the buffer is allocated, so that waiting threads hold no pixels. One side is
    // widened first to keep the product out of 32 bits.
    const PixelShare share(static_cast<std::size_t>(image.width) * image.height);
    // Must come before PNG_IMAGE_SIZE, which works from the format: 2 x 3 pixels of RGBA are 24
    // bytes.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        why = std::string("a damaged PNG (") + image.message + ")";
        png_image_free(&image);
        rgba.clear();
        return false;
    }
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return true;
}

// libjpeg reports errors by a jump back here: nothing with a destructor
// lives between the setjmp and the jumps.
struct JpegErrors {
    // Has to stay the first member, because the callbacks cast libjpeg's pointer to it back to the
    // whole JpegErrors.
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit never return. The message is formatted before the jump, while
// cinfo is still intact, and lands in whichever function set up back.
void jpegFail(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->back, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// A progressive JPEG can ask for thousands of scans over the same pixels:
// a picture that needs more than a sane number is refused.
void jpegProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Scan 100 still passes and 101 stops the decode. The jump ends in decodeJpeg, the only
    // function that installs this monitor.
    if (d->input_scan_number > 100) {
        auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(e->message, sizeof e->message, "more than 100 scans");
        std::longjmp(e->back, 1);
    }
}

// The size a JPEG's header gives, without decoding anything; false when
// there is no header that can be read.
bool jpegSize(const unsigned char* bytes, std::size_t size, unsigned long& w, unsigned long& h)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    // Zeroed so that jpeg_destroy_decompress has nothing to free if creating the decoder itself
    // fails.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors.mgr);
    // Set after jpeg_std_error, which fills in the whole table and would overwrite it.
    errors.mgr.error_exit = jpegFail;
    errors.mgr.emit_message = jpegQuiet;
    // Volatile because ordinary locals changed after setjmp have no certain value once longjmp
    // returns.
    volatile bool ok = false;
    volatile unsigned long width = 0, height = 0;
    if (setjmp(errors.back) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        width = cinfo.image_width;
        height = cinfo.image_height;
        ok = true;
    }
    // Reached both normally and after a jump, so the decoder is released either way; a failed read
    // gives 0 x 0.
    jpeg_destroy_decompress(&cinfo);
    w = width;
    h = height;
    return ok;
}

bool decodeJpeg(
    const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba, int& w, int& h, std::string& why)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegFail;
    errors.mgr.emit_message = jpegQuiet;
    errors.message[0] = '\0';
    progress.progress_monitor = jpegProgress;
    // 0: read on; 1: libjpeg gave up; 2: over the budget.
    volatile int outcome = 0;
    volatile unsigned long width = 0, height = 0;
    if (setjmp(errors.back) == 0) {
        jpeg_create_decompress(&cinfo);
        // Has to follow jpeg_create_decompress, which clears the struct apart from its error
        // manager and client data.
        cinfo.progress = &progress;
        jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        width = cinfo.image_width;
        height = cinfo.image_height;
        if (!withinBudget(static_cast<long long>(width), static_cast<long long>(height))) {
            outcome = 2;
        } else {
            // Set between the header, which resets the output choices to defaults, and the start,
            // which fixes them.
            cinfo.out_color_space = JCS_EXT_RGBA;
            jpeg_start_decompress(&cinfo);
            const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
            // The rows below are sized for four bytes a pixel at the header's size; any other
            // output stops here, before the buffer is made.
            if (cinfo.output_components != 4 || cinfo.output_width != width || cinfo.output_height != height) {
                outcome = 1;
                std::snprintf(errors.message, sizeof errors.message, "an unexpected output format");
            } else {
                rgba.assign(stride * cinfo.output_height, 0);
                while (cinfo.output_scanline < cinfo.output_height) {
                    // libjpeg advances output_scanline itself. At 100 pixels wide the stride is
                    // 400, so row 3 starts at byte 1200.
                    JSAMPROW row = rgba.data() + stride * cinfo.output_scanline;
                    jpeg_read_scanlines(&cinfo, &row, 1);
                }
                jpeg_finish_decompress(&cinfo);
                // libjpeg fills what a damaged or cut file lacks with grey and
                // goes on with a warning; such a picture is not shown.
                if (errors.mgr.num_warnings > 0) {
                    outcome = 1;
                    (*errors.mgr.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), errors.message);
                }
            }
        }
    } else {
        // Arrived here by a jump from jpegFail or jpegProgress, which have already written the
        // message.
        outcome = 1;
    }
    // From here on no jump can happen, so the strings with destructors are built only below.
    jpeg_destroy_decompress(&cinfo);
    if (outcome == 2) {
        why = "a JPEG of " + std::to_string(width) + " x " + std::to_string(height) + " pixels, over " +
            std::to_string(kMaxPictureSide) + " a side";
        rgba.clear();
        return false;
    }
    if (outcome == 1) {
        why = std::string("a damaged JPEG (") + errors.message + ")";
        rgba.clear();
        return false;
    }
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

} // namespace

// Starts the next peak from the pixels still in use rather than 0: with a peak of 500 and 200 in
// use it returns 500 and goes on from 200.
std::size_t takePeakPixelsDecoding()
{
    auto& b = budget();
    std::lock_guard lock(b.m);
    const std::size_t peak = b.peak;
    b.peak = b.inUse;
    return peak;
}

// On failure rgba is empty, w and h keep their old values, and the reason goes to why if the
// caller gave one.
bool decodePicture(
    const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba, int& w, int& h, std::string* why)
{
    std::string reason;
    bool ok = false;
    rgba.clear();
    if (!bytes || size == 0) {
        reason = "no bytes";
    } else if (size > kMaxPictureBytes) {
        reason = "a file of more than " + std::to_string(kMaxPictureBytes >> 20) + " MB";
    } else if (size >= 8 && png_sig_cmp(bytes, 0, 8) == 0) {
        ok = decodePng(bytes, size, rgba, w, h, reason);
    } else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        // The share is taken here: the decoder's own error jumps pass over no destructor.
        unsigned long jw = 0, jh = 0;
        // Lives until this branch ends, so it covers the whole decode. It stays empty when the
        // header is unreadable or too large; decodeJpeg then meets the same problem itself and
        // supplies the reason.
        std::optional<PixelShare> share;
        if (jpegSize(bytes, size, jw, jh) && withinBudget(static_cast<long long>(jw), static_cast<long long>(jh)))
            share.emplace(static_cast<std::size_t>(jw) * jh);
        ok = decodeJpeg(bytes, size, rgba, w, h, reason);
    } else {
        reason = "neither a PNG nor a JPEG";
    }
    if (!ok && why) *why = reason;
    return ok;
}

} // namespace kb::window
