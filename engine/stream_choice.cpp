#include "stream_choice.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vantoro::engine {

StreamChoice chooseStreams(const AVFormatContext& format) {
  StreamChoice choice;
  int64_t mostPixels = 0;
  int mostChannels = 0;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* st = format.streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      const int64_t pixels = int64_t(par->width) * par->height;
      if (pixels > mostPixels && avcodec_find_decoder(par->codec_id)) {
        mostPixels = pixels;
        choice.video = static_cast<int>(i);
      }
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (par->ch_layout.nb_channels > mostChannels && par->sample_rate > 0 && avcodec_find_decoder(par->codec_id)) {
        mostChannels = par->ch_layout.nb_channels;
        choice.audio = static_cast<int>(i);
      }
    }
  }
  return choice;
}

}  // namespace vantoro::engine
