#include "frontend/movie_player.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ui {

namespace {

MovieOpener& Opener()
{
    static MovieOpener opener;
    return opener;
}

// Limits on what one clip may hold once decoded.
constexpr int kMaxSide = 2048;
constexpr size_t kMaxDecodedBytes = size_t(256) << 20;
constexpr int kSoundRate = 22050;

class AviClip : public MovieClip {
public:
    int Length() const override { return int(frames.size()); }
    int Width() const override { return width; }
    int Height() const override { return height; }
    int FrameMs() const override { return frameMs; }
    const uint8_t* Frame(int index) const override
    {
        return index >= 0 && index < Length() ? frames[size_t(index)].data() : nullptr;
    }
    const std::vector<int16_t>& Sound() const override { return sound; }

    int width = 0, height = 0, frameMs = 66;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int16_t> sound;
};

struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Resources()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        sws_freeContext(sws);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        avformat_close_input(&format);
    }
};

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

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

void SetMovieOpener(MovieOpener opener) { Opener() = std::move(opener); }

std::unique_ptr<MovieClip> OpenMovie(const std::string& hostPath, std::string* error)
{
    if (Opener()) return Opener()(hostPath, error);
    return OpenAviClip(hostPath, error);
}

std::unique_ptr<MovieClip> OpenAviClip(const std::string& hostPath, std::string* error)
{
    auto fail = [error](std::string why) -> std::unique_ptr<MovieClip> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    av_log_set_level(AV_LOG_QUIET);
    Resources r;
    int rc = avformat_open_input(&r.format, hostPath.c_str(), nullptr, nullptr);
    if (rc < 0) return fail(AvError(rc));
    if ((rc = avformat_find_stream_info(r.format, nullptr)) < 0) return fail(AvError(rc));
    const int videoIndex = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) return fail("no video stream");
    AVStream* videoStream = r.format->streams[videoIndex];
    r.video = OpenDecoder(videoStream);
    if (!r.video) return fail("no decoder for the video stream");
    const int w = r.video->width, h = r.video->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return fail("picture size out of range");
    const int audioIndex = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    if (audioIndex >= 0) r.audio = OpenDecoder(r.format->streams[audioIndex]);

    auto clip = std::make_unique<AviClip>();
    clip->width = w;
    clip->height = h;
    AVRational rate = videoStream->avg_frame_rate.num > 0 ? videoStream->avg_frame_rate : videoStream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        clip->frameMs = std::clamp(int(int64_t(1000) * rate.den / rate.num), 1, 5000);

    r.packet = av_packet_alloc();
    r.frame = av_frame_alloc();
    if (!r.packet || !r.frame) return fail("out of memory");
    size_t decoded = 0;
    bool tooBig = false;

    auto takeVideo = [&]() {
        while (avcodec_receive_frame(r.video, r.frame) == 0) {
            if (r.frame->width != w || r.frame->height != h) {
                av_frame_unref(r.frame);
                continue;   // a size change mid-clip is not shown
            }
            r.sws = sws_getCachedContext(r.sws, w, h, AVPixelFormat(r.frame->format), w, h, AV_PIX_FMT_RGB24,
                                         SWS_POINT, nullptr, nullptr, nullptr);
            if (!r.sws || decoded + size_t(w) * h * 3 > kMaxDecodedBytes) {
                tooBig = !r.sws ? tooBig : true;
                av_frame_unref(r.frame);
                return;
            }
            std::vector<uint8_t> rgb(size_t(w) * h * 3);
            uint8_t* dst[1] = {rgb.data()};
            int dstStride[1] = {w * 3};
            sws_scale(r.sws, r.frame->data, r.frame->linesize, 0, h, dst, dstStride);
            decoded += rgb.size();
            clip->frames.push_back(std::move(rgb));
            av_frame_unref(r.frame);
        }
    };
    auto takeAudio = [&]() {
        while (avcodec_receive_frame(r.audio, r.frame) == 0) {
            if (!r.swr) {
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                if (swr_alloc_set_opts2(&r.swr, &stereo, AV_SAMPLE_FMT_S16, kSoundRate, &r.frame->ch_layout,
                                        AVSampleFormat(r.frame->format), r.frame->sample_rate, 0, nullptr) < 0 ||
                    swr_init(r.swr) < 0) {
                    swr_free(&r.swr);
                    av_frame_unref(r.frame);
                    return;
                }
            }
            const int outMax = swr_get_out_samples(r.swr, r.frame->nb_samples);
            if (outMax > 0 && clip->sound.size() * 2 + size_t(outMax) * 4 <= kMaxDecodedBytes / 4) {
                const size_t at = clip->sound.size();
                clip->sound.resize(at + size_t(outMax) * 2);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(clip->sound.data() + at)};
                const int got = swr_convert(r.swr, out, outMax, const_cast<const uint8_t**>(r.frame->extended_data),
                                            r.frame->nb_samples);
                clip->sound.resize(at + size_t(std::max(got, 0)) * 2);
            }
            av_frame_unref(r.frame);
        }
    };

    while (!tooBig && av_read_frame(r.format, r.packet) >= 0) {
        if (r.packet->stream_index == videoIndex) {
            if (avcodec_send_packet(r.video, r.packet) >= 0) takeVideo();
        } else if (r.audio && r.packet->stream_index == audioIndex) {
            if (avcodec_send_packet(r.audio, r.packet) >= 0) takeAudio();
        }
        av_packet_unref(r.packet);
    }
    if (!tooBig) {
        avcodec_send_packet(r.video, nullptr);
        takeVideo();
        if (r.audio) {
            avcodec_send_packet(r.audio, nullptr);
            takeAudio();
        }
    }
    if (tooBig) return fail("clip too large to hold");
    return clip;
}

// ---- fake clips --------------------------------------------------------------

FakeClip::FakeClip(int frames, int width, int height, int frameMs, std::vector<uint32_t> colours, bool playable)
    : m_frames(frames), m_width(width), m_height(height), m_frameMs(frameMs), m_playable(playable)
{
    if (colours.empty()) colours.push_back(0);
    for (uint32_t c : colours) {
        std::vector<uint8_t> picture(size_t(width) * height * 3);
        for (size_t i = 0; i < picture.size(); i += 3) {
            picture[i] = uint8_t(c >> 16);
            picture[i + 1] = uint8_t(c >> 8);
            picture[i + 2] = uint8_t(c);
        }
        m_pictures.push_back(std::move(picture));
    }
}

const uint8_t* FakeClip::Frame(int index) const
{
    if (index < 0 || index >= m_frames) return nullptr;
    return m_pictures[size_t(index) % m_pictures.size()].data();
}

}  // namespace ui
