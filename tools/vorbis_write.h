// vorbis_write: encodes 16-bit PCM as an Ogg Vorbis file with libvorbisenc (variable bit
// rate). The stream serial is fixed, so the same samples always give the same bytes.
// Shared by the effect synthesiser and the tests that need Vorbis files of their own.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorbiswrite {

// Drains the Ogg pages that are ready into the file. Without flush, libogg holds data back until a
// page is reasonably full, so a call may write nothing and still return true; with flush it forces
// out whatever remains. A short write returns false, which stops the encoding loops in writeFile.
inline bool writePages(ogg_stream_state &os, FILE *out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        if (std::fwrite(page.header, 1, page.header_len, out) != static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, page.body_len, out) != static_cast<size_t>(page.body_len))
            return false;
    }
    return true;
}

// Interleaved samples, `channels` per frame. False when encoding or writing fails.
inline bool writeFile(const std::string &path, const std::vector<int16_t> &pcm, int channels, int rate,
                      float quality = 0.4f) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        std::fclose(out);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x51a7e);

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing ends the page after the three header packets, because Vorbis in Ogg needs audio to
    // begin on a fresh page.
    bool ok = writePages(os, out, true);

    // Integer division drops trailing samples that don't fill a whole frame: 7 stereo samples give
    // 3 frames.
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool eos = false;
    while (ok && !eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next pass gets n == 0.
        const size_t n = frames - done < 1024 ? frames - done : 1024;
        if (n == 0) {
            // A count of zero tells the encoder that input has ended, so it marks its last packet
            // e_o_s, which ends the outer loop.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float **buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            // Splits channels apart and scales to floats: -32768 becomes -1.0.
            for (size_t i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buf[c][i] = pcm[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                ok = writePages(os, out, false);
                if (packet.e_o_s)
                    eos = true;
            }
        }
    }
    ok = ok && writePages(os, out, true);
    // vorbis_info goes last, since the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // fclose comes first so the file is closed even after a failure, and buffered data that can't
    // be written still yields false.
    return std::fclose(out) == 0 && ok;
}

}  // namespace vorbiswrite
