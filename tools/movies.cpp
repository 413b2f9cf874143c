/*
 * Turns a list of paletted canvases, with optional sound, into one AVI file through FFmpeg's
 * encode and mux calls. WriteAviClip sets up the muxer and encoders first, then feeds pictures and
 * slices of sound alternately, and Drain moves whatever the encoders have ready into the
 * container. The FFmpeg objects live in one Writer, whose destructor frees them on every return
 * path. Both streams have to exist before the header is written, and both encoders have to be
 * flushed before the trailer.
 */
#include "tools/movies.h"

#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace datagen {

namespace {

constexpr int kSoundRate = 22050;

// Owns the FFmpeg objects of one clip. Pointers start null and the free calls accept null, so
// leaving at any stage of the setup is fine. The streams belong to `format` and go with it.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;
    ~Writer()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Writes out the packets the encoder has ready. EAGAIN means it wants another frame and EOF that
// it has been flushed; both end the loop normally.
bool Drain(Writer& w, AVCodecContext* codec, AVStream* stream)
{
    while (true) {
        const int rc = avcodec_receive_packet(codec, w.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        // The muxer may choose its own stream time base when the header is written, so timestamps
        // are converted from the encoder's units here.
        av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round.
        if (av_interleaved_write_frame(w.format, w.packet) < 0) return false;
    }
}

}  // namespace

bool WriteAviClip(const std::string& path, const std::vector<Canvas>& frames, const Palette& palette, int fps,
                  const std::vector<int16_t>& sound)
{
    auto fail = [&path](const char* why) {
        std::fprintf(stderr, "gvdatagen: cannot write %s: %s\n", path.c_str(), why);
        return false;
    };
    if (frames.empty() || fps <= 0) return fail("no frames");
    const int width = frames[0].width(), height = frames[0].height();
    // The clip grows under a temporary name and takes its real one only once complete, so a failed
    // run leaves an earlier clip at `path` as it was.
    const std::string temp = path + ".part";
    Writer w;
    // The format is named outright because the ending ".part" would not lead FFmpeg to AVI.
    if (avformat_alloc_output_context2(&w.format, nullptr, "avi", temp.c_str()) < 0 || !w.format)
        return fail("no AVI muxer");
    w.format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* zmbv = avcodec_find_encoder(AV_CODEC_ID_ZMBV);
    if (!zmbv) return fail("no ZMBV encoder");
    w.video = avcodec_alloc_context3(zmbv);
    w.video->width = width;
    w.video->height = height;
    w.video->pix_fmt = AV_PIX_FMT_RGB565LE;
    w.video->time_base = AVRational{1, fps};
    w.video->framerate = AVRational{fps, 1};
    // A key picture at least every 30 frames; at 15 fps that is every two seconds.
    w.video->gop_size = 30;
    // A short motion search: the clips move little, and a full search makes
    // writing the data set slow.
    w.video->me_range = 2;
    w.video->flags |= AV_CODEC_FLAG_BITEXACT;
    w.video->thread_count = 1;
    // Has to be set before the encoder is opened, since that is when it produces its header data.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, zmbv, nullptr) < 0) return fail("ZMBV encoder refused the pictures");
    w.videoStream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    w.videoStream->time_base = w.video->time_base;

    // Without sound `w.audio` stays null, and the later sound steps test for that.
    if (!sound.empty()) {
        const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!pcm) return fail("no PCM encoder");
        w.audio = avcodec_alloc_context3(pcm);
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        w.audio->sample_rate = kSoundRate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&w.audio->ch_layout, &mono);
        w.audio->time_base = AVRational{1, kSoundRate};
        w.audio->flags |= AV_CODEC_FLAG_BITEXACT;
        if (avcodec_open2(w.audio, pcm, nullptr) < 0) return fail("PCM encoder refused the sound");
        w.audioStream = avformat_new_stream(w.format, nullptr);
        avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
        w.audioStream->time_base = w.audio->time_base;
    }

    if (avio_open(&w.format->pb, temp.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot open the file");
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0) return fail("header");
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();

    // Sound goes out in pieces of one video frame's length, between the pictures.
    const int samplesPerFrame = kSoundRate / fps;
    size_t soundAt = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // One AVFrame serves pictures and sound in turn. The encoder may still hold a reference to
        // the last buffer, so each use drops it and allocates a new one.
        av_frame_unref(w.frame);
        w.frame->format = AV_PIX_FMT_RGB565LE;
        w.frame->width = width;
        w.frame->height = height;
        if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
        const Canvas& c = frames[i];
        for (int y = 0; y < height; ++y) {
            // Rows are found through linesize, which may be larger than 2 * width because of
            // alignment.
            uint16_t* row = reinterpret_cast<uint16_t*>(w.frame->data[0] + y * w.frame->linesize[0]);
            for (int x = 0; x < width; ++x) {
                const Rgb p = palette.Get(c.At(x, y));
                // Packs 5 bits of red, 6 of green and 5 of blue: 255, 128, 0 becomes 31 << 11 | 32
                // << 5 | 0 = 0xFC00.
                row[x] = uint16_t(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
            }
        }
        // Time is counted in frames, matching the time base 1/fps.
        w.frame->pts = int64_t(i);
        if (avcodec_send_frame(w.video, w.frame) < 0 || !Drain(w, w.video, w.videoStream)) return fail("video");
        if (w.audio && soundAt < sound.size()) {
            // At 15 fps a piece is 1470 samples, so 4000 samples go out as 1470, 1470 and 1060.
            const int n = int(std::min<size_t>(samplesPerFrame, sound.size() - soundAt));
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_S16;
            w.frame->sample_rate = kSoundRate;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            av_channel_layout_copy(&w.frame->ch_layout, &mono);
            w.frame->nb_samples = n;
            if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
            std::copy(sound.begin() + long(soundAt), sound.begin() + long(soundAt) + n,
                      reinterpret_cast<int16_t*>(w.frame->data[0]));
            // Sound time is counted in samples, so the pieces join without a gap whatever their
            // length.
            w.frame->pts = int64_t(soundAt);
            soundAt += size_t(n);
            if (avcodec_send_frame(w.audio, w.frame) < 0 || !Drain(w, w.audio, w.audioStream)) return fail("sound");
        }
    }
    // A null frame tells the encoder that no more input comes; Drain then collects what it still
    // held back until EOF.
    avcodec_send_frame(w.video, nullptr);
    if (!Drain(w, w.video, w.videoStream)) return fail("video");
    if (w.audio) {
        avcodec_send_frame(w.audio, nullptr);
        if (!Drain(w, w.audio, w.audioStream)) return fail("sound");
    }
    if (av_write_trailer(w.format) < 0) return fail("trailer");
    // Closing flushes the file before it is renamed; clearing `opened` keeps the destructor from
    // closing it again.
    avio_closep(&w.format->pb);
    w.opened = false;
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) return fail(ec.message().c_str());
    return true;
}

}  // namespace datagen
