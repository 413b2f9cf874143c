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
constexpr size_t kMaxSoundBytes = size_t(64) << 20;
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

// One read of the file from its start: the demuxer and the video decoder.
struct VideoInput {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int videoIndex = -1;
    bool flushed = false;   // the end of the file was sent to the decoder
    ~VideoInput()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avformat_close_input(&format);
    }
};

// Opens the file for reading its video; empty, or what went wrong.
std::string OpenVideoInput(const std::string& path, VideoInput* in)
{
    int rc = avformat_open_input(&in->format, path.c_str(), nullptr, nullptr);
    if (rc < 0) return AvError(rc);
    if ((rc = avformat_find_stream_info(in->format, nullptr)) < 0) return AvError(rc);
    in->videoIndex = av_find_best_stream(in->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (in->videoIndex < 0) return "no video stream";
    in->video = OpenDecoder(in->format->streams[in->videoIndex]);
    if (!in->video) return "no decoder for the video stream";
    in->packet = av_packet_alloc();
    in->frame = av_frame_alloc();
    if (!in->packet || !in->frame) return "out of memory";
    return {};
}

// The sound track read whole when the clip opens, as 16-bit stereo.
struct SoundReader {
    AVCodecContext* audio = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    std::vector<int16_t>* out = nullptr;
    ~SoundReader()
    {
        av_frame_free(&frame);
        swr_free(&swr);
        avcodec_free_context(&audio);
    }
    void Take()
    {
        while (avcodec_receive_frame(audio, frame) == 0) {
            if (!swr) {
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kSoundRate, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                    swr_init(swr) < 0) {
                    swr_free(&swr);
                    av_frame_unref(frame);
                    return;
                }
            }
            const int outMax = swr_get_out_samples(swr, frame->nb_samples);
            if (outMax > 0 && out->size() * 2 + size_t(outMax) * 4 <= kMaxSoundBytes) {
                const size_t at = out->size();
                out->resize(at + size_t(outMax) * 2);
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->data() + at)};
                const int got = swr_convert(swr, dst, outMax, const_cast<const uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                out->resize(at + size_t(std::max(got, 0)) * 2);
            }
            av_frame_unref(frame);
        }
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
    const std::vector<int16_t>& Sound() const override { return sound; }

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
        m_in = std::make_unique<VideoInput>();
        m_decoded = 0;
        av_frame_unref(m_last);
        m_lastIndex = -1;
        if (!OpenVideoInput(path, m_in.get()).empty()) {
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
    int length = 0;   // video packets of the file
    std::vector<int16_t> sound;

private:
    // Decodes the next frame: true when one more frame of the clip has
    // gone by (a frame that fails to decode or has another size leaves the
    // picture before it), false at the end of the file.
    bool Next()
    {
        if (!m_in) return false;
        VideoInput& in = *m_in;
        while (true) {
            const int rc = avcodec_receive_frame(in.video, in.frame);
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
                    avcodec_send_packet(in.video, nullptr);
                    in.flushed = true;
                    break;
                }
                const bool video = in.packet->stream_index == in.videoIndex && in.packet->size > 0;
                const int sent = video ? avcodec_send_packet(in.video, in.packet) : 0;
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

    std::unique_ptr<VideoInput> m_in;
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
    // One pass over the file counts the frames and reads the sound; the
    // pictures are decoded only as they are shown.
    VideoInput scan;
    if (std::string why = OpenVideoInput(hostPath, &scan); !why.empty()) return fail(why);
    const int w = scan.video->width, h = scan.video->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels)
        return fail("picture size out of range");

    auto clip = std::make_unique<AviClip>();
    clip->path = hostPath;
    clip->width = w;
    clip->height = h;
    clip->m_picture.assign(size_t(w) * h * 3, 0);
    const AVStream* videoStream = scan.format->streams[scan.videoIndex];
    AVRational rate = videoStream->avg_frame_rate.num > 0 ? videoStream->avg_frame_rate : videoStream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        clip->frameMs = std::clamp(int(int64_t(1000) * rate.den / rate.num), 1, 5000);

    SoundReader sound;
    sound.out = &clip->sound;
    const int audioIndex = av_find_best_stream(scan.format, AVMEDIA_TYPE_AUDIO, -1, scan.videoIndex, nullptr, 0);
    if (audioIndex >= 0) {
        sound.audio = OpenDecoder(scan.format->streams[audioIndex]);
        sound.frame = av_frame_alloc();
        if (!sound.frame) return fail("out of memory");
    }
    while (av_read_frame(scan.format, scan.packet) >= 0) {
        if (scan.packet->stream_index == scan.videoIndex) {
            if (scan.packet->size > 0 && clip->length < INT32_MAX) ++clip->length;
        } else if (sound.audio && scan.packet->stream_index == audioIndex) {
            if (avcodec_send_packet(sound.audio, scan.packet) >= 0) sound.Take();
        }
        av_packet_unref(scan.packet);
    }
    if (sound.audio) {
        avcodec_send_packet(sound.audio, nullptr);
        sound.Take();
    }
    if (!clip->Rewind()) return fail("the file cannot be read again");
    if (!clip->FindFirstPicture()) clip->length = 0;
    return clip;
}

}  // namespace ui
