/*
 * Holds a fixed table of 42 file-type entries, each a description with its ";"-separated patterns,
 * for the open dialogs. The table is exposed directly as a span, or flattened into one
 * "|"-separated text. `qtNameFilters` parses such a text back into Qt name filters, so the output
 * of `openDialogFilterText` can be passed straight to it.
 */
#include "open_filter.h"

#include <QRegularExpression>

#include <array>

namespace vantoro::app {
namespace {

// Entry 38 has an ideographic space (U+3000) before "(".
const std::array<FileTypeFilter, 42> kFilters{{
    {u"所有文件格式 (*.*)", u"*.*"},
    {u"支持的视频/音频文件格式",
     u"*.AVI;*.ASF;*.asx;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;"
     u"*.TP;*.IFO;*.NSV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.SWF;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;"
     u"*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.DV;*.m4v;*.3g2;*.mkv;*.dv;*.yuv;*.h261;*.h264;*.mjpeg;*.dif;*.m4v;*.3gpp;"
     u"*.3gp2;*.qt"},
    {u"支持的视频文件格式",
     u"*.AVI;*.ASF;*.asx;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;"
     u"*.TP;*.IFO;*.NSV;*.SWF;*.WV;*.TTA;*.AC3;*.DTS;*.DV;*.m4v;*.3g2;*.mkv;*.dv;*.yuv;*.h261;*.h264;*.mjpeg;*.dif;"
     u"*.m4v;*.3gpp;*.3gp2;*.qt"},
    {u"支持的音频文件格式",
     u"*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;"
     u"*.AC3"},
    {u"AVI文件 (*.avi)", u"*.avi"},
    {u"Real视频文件格式 (*.rm;*.rmvb)", u"*.rm;*.rmvb"},
    {u"MP4视频格式 (*.mp4;*.m4v)", u"*.mp4;*.m4v"},
    {u"MPEG视频格式 (*.mpg;*.mpeg)", u"*.mpg;*.mpeg"},
    {u"DVD视频格式 (*.vob)", u"*.vob"},
    {u"VCD/SVCD视频格式 (*.dat;*.mpg)", u"*.dat;*.mpg"},
    {u"ASF微软视频格式 (*.asf)", u"*.asf"},
    {u"WMV微软视频格式 (*.wmv)", u"*.wmv"},
    {u"手机3GPP文件格式 (*.3gp;*.3gpp)", u"*.3gp;*.3gpp"},
    {u"手机3GPP2文件格式 (*.3g2;*.3gp2)", u"*.3g2;*.3gp2"},
    {u"Flash动画格式 (*.swf)", u"*.swf"},
    {u"Flash视频格式 (*.flv)", u"*.flv"},
    {u"MKV视频媒体格式 (*.mkv)", u"*.mkv"},
    {u"Quick Time视频文件格式 (*.mov;*.qt)", u"*.mov;*.qt"},
    {u"DV数字视频文件格式 (*.dv;*.dif)", u"*.dv;*.dif"},
    {u"Raw h261类型文件 (*.h261)", u"*.h261"},
    {u"Raw h264类型文件 (*.h264)", u"*.h264"},
    {u"YUV类型文件 (*.yuv)", u"*.yuv"},
    {u"GIF图片动画格式 (*.gif)", u"*.gif"},
    {u"MJPEG视频格式(*.mjpg;*.mjpeg)", u"*.mjpg;*.mjpeg"},
    {u"TS视频格式 (*.ts)", u"*.ts"},
    {u"WMV高清HD视频格式 (*.xwmv)", u"*.xwmv"},
    {u"微软数字视频格式( *.dvr-ms)", u"*.dvr-ms"},
    {u"iTunes视频格式 (*.m4v)", u"*.m4v"},
    {u"MP3音频格式 (*.mp3)", u"*.mp3"},
    {u"CD音频格式 (*.cda)", u"*.cda"},
    {u"WMA微软音频格式 (*.wma)", u"*.wma"},
    {u"WAVE音频格式 (*.wav)", u"*.wav"},
    {u"REAL音频格式 (*.ra;*.ram)", u"*.ra;*.ram"},
    {u"MP4音频格式 (*.m4a;*.mp4)", u"*.m4a;*.mp4"},
    {u"AAC高级音频格式 (*.aac)", u"*.aac"},
    {u"AC3音频格式 (*.ac3)", u"*.ac3"},
    {u"Monkey音频格式 (*.ape;*.cue)", u"*.ape;*.cue"},
    {u"Flac无损压缩音频格式\u3000(*.flac)", u"*.flac"},
    {u"MPEG音频编码格式(*.mpa)", u"*.mpa"},
    {u"MPEG 2音频编码格式(*.mp2)", u"*.mp2"},
    {u"OGG音频编码格式(*.ogg)", u"*.ogg"},
    {u"AIFF音频编码格式(*.aif; *.aiff)", u"*.aif; *.aiff"},
}};

}  // namespace

// The span views a namespace-level static array, so it stays valid for the life of the program.
std::span<const FileTypeFilter> openDialogFilters() { return kFilters; }

QString openDialogFilterText() {
  QString text;
  for (const FileTypeFilter& f : kFilters) {
    // Each entry adds two fields, each followed by '|'; the first entry becomes "所有文件格式
    // (*.*)|*.*|".
    text += QString::fromUtf16(f.description) + u'|' + QString::fromUtf16(f.patterns) + u'|';
  }
  return text;
}

QStringList qtNameFilters(const QString& filterText) {
  // Qt reads the patterns from a trailing "(...)" separated by blanks; the
  // descriptions keep their own wording and the patterns go in brackets after.
  QStringList filters;
  // Because the text ends with '|', splitting leaves a trailing empty piece, so n entries give 2n
  // + 1 parts. The loop condition takes only complete pairs, which drops that piece and any
  // description left without patterns.
  const QStringList parts = filterText.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    // Skipping empty parts ignores ";;" and a trailing ';'. Trimming turns "*.aif; *.aiff" into
    // "*.aif" and "*.aiff". Removing duplicates drops a pattern that an entry lists twice, such as
    // "*.m4v" in the video lists.
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    patterns.removeDuplicates();
    const QString bracket = u'(' + patterns.join(u' ') + u')';
    // Strips a trailing "(...)" together with any blanks or ideographic spaces before it, so the
    // description doesn't show two brackets. "( *.dvr-ms)" matches too, because anything but
    // parentheses may appear inside. A description with no trailing bracket is kept whole. The
    // expression is static, so it is compiled only once.
    static const QRegularExpression trailingPatterns(QStringLiteral(u"[\\s\u3000]*\\([^()]*\\)$"));
    QString shown = description;
    shown.remove(trailingPatterns);
    // For example, "MP3音频格式 (*.mp3)" with "*.mp3" becomes "MP3音频格式 (*.mp3)". An entry with no
    // patterns gives "description ()".
    filters << shown + u' ' + bracket;
  }
  return filters;
}

}  // namespace vantoro::app
