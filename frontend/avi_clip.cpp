#include "frontend/avi_clip.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ui {

namespace {

// Limits on what one clip may be and hold.  A picture of at most 1024 x
// 768 pixels keeps what a playing clip holds decoded (its picture here,
// the decoder's frame and the decoder's own reference pictures) well under
// 20 MB; the screen is 640 x 480.
constexpr int kMaxSide = 2048;
constexpr int64_t kMaxPixels = 1024 * 768;
// One decoded piece of sound is at most 8 MB converted (a clip's pieces
// are a frame's length; a larger one is skipped).
constexpr size_t kMaxSoundPiece = size_t(8) << 20;
constexpr int kSoundRate = 22050;

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AVCodecContext* OpenDecoder(AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    ctx->thread_count = 1;
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

// One read of the file from its start: a demuxer of its own and the
// decoder of one stream; the packets of the other streams are skipped.
struct StreamInput {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int index = -1;
    bool flushed = false;   // the end of the file was sent to the decoder
    StreamInput() = default;
    StreamInput(const StreamInput&) = delete;
    StreamInput& operator=(const StreamInput&) = delete;
    ~StreamInput()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Opens the file for reading its first stream of `type` (the sound that
    // goes with the first video stream); empty, or what went wrong.
    std::string Open(const std::string& path, AVMediaType type)
    {
        int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (rc < 0) return AvError(rc);
        if ((rc = avformat_find_stream_info(format, nullptr)) < 0) return AvError(rc);
        const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        index = type == AVMEDIA_TYPE_VIDEO ? video : av_find_best_stream(format, type, -1, video, nullptr, 0);
        const char* what = type == AVMEDIA_TYPE_VIDEO ? "video" : "sound";
        if (index < 0) return std::string("no ") + what + " stream";
        codec = OpenDecoder(format->streams[index]);
        if (!codec) return std::string("no decoder for the ") + what + " stream";
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) return "out of memory";
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (int(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
        return {};
    }
};

// One read of the sound track from its start: the resampler to 16-bit
// stereo and the converted samples of one decoded piece that were not yet
// asked for.
struct SoundInput : StreamInput {
    SwrContext* swr = nullptr;
    bool ended = false;           // nothing more comes
    std::vector<int16_t> ready;   // converted stereo samples not yet taken
    size_t readyAt = 0;           // the first of them (in samples, not frames)
    int64_t position = 0;         // stereo frames taken since the track's start
    // What the resampler was set up for.
    AVChannelLayout fromLayout{};
    int fromFormat = -1, fromRate = 0;
    ~SoundInput()
    {
        swr_free(&swr);
        av_channel_layout_uninit(&fromLayout);
    }

    // Converts the decoder's next frame into `ready`: false when the track
    // has no more.
    bool Refill()
    {
        ready.clear();
        readyAt = 0;
        while (!ended) {
            const int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) {
                Convert();
                av_frame_unref(frame);
                if (!ready.empty()) return true;
                continue;
            }
            if (rc != AVERROR(EAGAIN) || flushed) {
                ended = true;
                break;
            }
            // The decoder wants the next sound packet of the file.
            while (true) {
                if (av_read_frame(format, packet) < 0) {
                    avcodec_send_packet(codec, nullptr);
                    flushed = true;
                    break;
                }
                const bool sound = packet->stream_index == index;
                const int sent = sound ? avcodec_send_packet(codec, packet) : 0;
                av_packet_unref(packet);
                if (sound && (sent >= 0 || sent == AVERROR(EAGAIN))) break;
            }
        }
        return false;
    }

    void Convert()
    {
        // A piece in another format than the one before gets a resampler of
        // its own: one set up for fewer channels would read past its data.
        if (swr && (frame->format != fromFormat || frame->sample_rate != fromRate ||
                    av_channel_layout_compare(&frame->ch_layout, &fromLayout) != 0))
            swr_free(&swr);
        if (!swr) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kSoundRate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0 || av_channel_layout_copy(&fromLayout, &frame->ch_layout) < 0) {
                swr_free(&swr);
                ended = true;
                return;
            }
            fromFormat = frame->format;
            fromRate = frame->sample_rate;
        }
        const int outMax = swr_get_out_samples(swr, frame->nb_samples);
        if (outMax <= 0 || size_t(outMax) * 4 > kMaxSoundPiece) return;
        ready.resize(size_t(outMax) * 2);
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(ready.data())};
        const int got =
            swr_convert(swr, dst, outMax, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        ready.resize(size_t(std::max(got, 0)) * 2);
    }
};

class AviClip : public MovieClip {
public:
    ~AviClip() override
    {
        av_frame_free(&m_last);
        sws_freeContext(m_sws);
    }
    int Length() const override { return length; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    int FrameMs() const override { return frameMs; }
    int64_t FrameUs() const override { return frameUs; }
    bool HasSound() const override { return hasSound; }

    size_t ReadSound(int64_t at, int16_t* out, size_t frames) override
    {
        if (!hasSound || at < 0) return 0;
        if (!m_sound || at < m_sound->position) {
            m_sound = std::make_unique<SoundInput>();
            if (!m_sound->Open(path, AVMEDIA_TYPE_AUDIO).empty()) m_sound->ended = true;
        }
        SoundInput& in = *m_sound;
        size_t done = 0;
        while (done < frames) {
            if (in.readyAt >= in.ready.size() && !in.Refill()) break;
            const size_t have = (in.ready.size() - in.readyAt) / 2;
            if (in.position < at) {   // ahead of the track's read: skip
                const size_t skip = size_t(std::min<int64_t>(int64_t(have), at - in.position));
                in.readyAt += skip * 2;
                in.position += int64_t(skip);
                continue;
            }
            const size_t n = std::min(have, frames - done);
            std::copy_n(in.ready.data() + in.readyAt, n * 2, out + done * 2);
            in.readyAt += n * 2;
            in.position += int64_t(n);
            done += n;
        }
        return done;
    }

    // Opens the sound track for reading from its start.
    void OpenSound()
    {
        m_sound = std::make_unique<SoundInput>();
        hasSound = m_sound->Open(path, AVMEDIA_TYPE_AUDIO).empty();
        if (!hasSound) m_sound.reset();
    }

    const uint8_t* Frame(int index) override
    {
        if (index < 0 || index >= length) return nullptr;
        if (!m_in || index < m_decoded - 1) Rewind();
        while (m_decoded <= index && Next()) {
        }
        if (m_shown != m_lastIndex) Convert();
        return m_picture.data();
    }

    // Ready to decode from the first frame; false when the file cannot be
    // read again.
    bool Rewind()
    {
        m_in = std::make_unique<StreamInput>();
        m_decoded = 0;
        av_frame_unref(m_last);
        m_lastIndex = -1;
        if (!m_in->Open(path, AVMEDIA_TYPE_VIDEO).empty()) {
            m_in.reset();
            return false;
        }
        return true;
    }

    // Decodes up to the first picture of the clip's size; false when the
    // file holds none (the clip then has no frames).
    bool FindFirstPicture()
    {
        while (m_lastIndex < 0 && Next()) {
        }
        return m_lastIndex >= 0;
    }

    std::string path;
    int width = 0, height = 0, frameMs = 66;
    int64_t frameUs = 66667;
    int length = 0;   // video packets of the file
    bool hasSound = false;

private:
    // Decodes the next frame: true when one more frame of the clip has
    // gone by (a frame that fails to decode or has another size leaves the
    // picture before it), false at the end of the file.
    bool Next()
    {
        if (!m_in) return false;
        StreamInput& in = *m_in;
        while (true) {
            const int rc = avcodec_receive_frame(in.codec, in.frame);
            if (rc == 0) {
                if (in.frame->width == width && in.frame->height == height) {
                    av_frame_unref(m_last);
                    av_frame_move_ref(m_last, in.frame);
                    m_lastIndex = m_decoded;
                } else {
                    av_frame_unref(in.frame);
                }
                ++m_decoded;
                return true;
            }
            if (rc != AVERROR(EAGAIN) || in.flushed) return false;
            // The decoder wants the next video packet of the file.
            while (true) {
                if (av_read_frame(in.format, in.packet) < 0) {
                    avcodec_send_packet(in.codec, nullptr);
                    in.flushed = true;
                    break;
                }
                const bool video = in.packet->stream_index == in.index && in.packet->size > 0;
                const int sent = video ? avcodec_send_packet(in.codec, in.packet) : 0;
                av_packet_unref(in.packet);
                if (!video) continue;
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    ++m_decoded;   // a broken frame: the picture before it stays
                    return true;
                }
                break;
            }
        }
    }

    void Convert()
    {
        m_shown = m_lastIndex;
        if (m_lastIndex < 0) {
            std::fill(m_picture.begin(), m_picture.end(), uint8_t(0));
            return;
        }
        m_sws = sws_getCachedContext(m_sws, width, height, AVPixelFormat(m_last->format), width, height,
                                     AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        if (!m_sws) return;
        uint8_t* dst[1] = {m_picture.data()};
        int dstStride[1] = {width * 3};
        sws_scale(m_sws, m_last->data, m_last->linesize, 0, height, dst, dstStride);
    }

    std::unique_ptr<StreamInput> m_in;
    std::unique_ptr<SoundInput> m_sound;
    AVFrame* m_last = av_frame_alloc();   // the newest decoded picture of the clip's size
    int m_lastIndex = -1;                 // its frame, -1 none yet
    int m_decoded = 0;                    // frames gone by since the file's start
    int m_shown = -2;                     // the frame m_picture holds (-1 black)
    SwsContext* m_sws = nullptr;

public:
    std::vector<uint8_t> m_picture;
};

}  // namespace

std::unique_ptr<MovieClip> OpenAviClip(const std::string& hostPath, std::string* error)
{
    auto fail = [error](std::string why) -> std::unique_ptr<MovieClip> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    av_log_set_level(AV_LOG_QUIET);
    StreamInput scan;
    if (std::string why = scan.Open(hostPath, AVMEDIA_TYPE_VIDEO); !why.empty()) return fail(why);
    const int w = scan.codec->width, h = scan.codec->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels)
        return fail("picture size out of range");

    auto clip = std::make_unique<AviClip>();
    clip->path = hostPath;
    clip->width = w;
    clip->height = h;
    clip->m_picture.assign(size_t(w) * h * 3, 0);
    const AVStream* videoStream = scan.format->streams[scan.index];
    AVRational rate = videoStream->avg_frame_rate.num > 0 ? videoStream->avg_frame_rate : videoStream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        clip->frameMs = std::clamp(int(int64_t(1000) * rate.den / rate.num), 1, 5000);
        clip->frameUs = std::clamp((int64_t(2000000) * rate.den / rate.num + 1) / 2, int64_t(1000), int64_t(5000000));
    }

    // One pass over the file counts the frames; the pictures and the sound
    // are decoded only as they play.
    while (av_read_frame(scan.format, scan.packet) >= 0) {
        if (scan.packet->stream_index == scan.index && scan.packet->size > 0 && clip->length < INT32_MAX)
            ++clip->length;
        av_packet_unref(scan.packet);
    }
    clip->OpenSound();
    if (!clip->Rewind()) return fail("the file cannot be read again");
    if (!clip->FindFirstPicture()) clip->length = 0;
    return clip;
}

}  // namespace ui
