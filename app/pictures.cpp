/*
 * Draws each picture the windows use with QPainter on transparent pixmaps, with nothing loaded
 * from files. Category badges take a label, hue and audio flag from a code table. Toolbar and
 * preview icons are chosen by enum and built through `iconFrom`. The hint panel and the product
 * emblem are fixed drawings. The hint panel reuses the toolbar icons, and every shape helper draws
 * with coordinates scaled from its rect's width.
 */
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vantoro::app {
namespace {

// The hue (0..359) tints the badge gradient. The audio flag switches to the note-and-label layout
// and suppresses the film perforations.
struct CodeLook {
  const char16_t* label;
  int hue;
  bool audio;
};

// Codes not listed get an empty label and a hue of code × 37 mod 360, so nearby codes differ: code
// 3 gives 111 and code 5 gives 185.
CodeLook lookOf(int code) {
  switch (code) {
    case 0: return {u"VIDEO", 210, false};
    case 1: return {u"AUDIO", 140, true};
    case 2: return {u"BD", 225, false};
    case 4: return {u"iPhone", 0, false};
    case 10: return {u"MP4", 30, false};
    case 12: return {u"iPad", 0, false};
    case 13: return {u"MPG", 265, false};
    case 15: return {u"AVI", 190, false};
    case 16: return {u"MKV", 160, false};
    case 17: return {u"WMV", 205, false};
    case 19: return {u"Android", 95, false};
    case 20: return {u"VOB", 280, false};
    case 21: return {u"MTS", 15, false};
    case 22: return {u"MOD", 45, false};
    case 25: return {u"MOV", 320, false};
    case 26: return {u"H.264", 250, false};
    case 27: return {u"AVCHD", 195, false};
    case 29: return {u"MP3", 120, true};
    case 30: return {u"WAV", 170, true};
    case 33: return {u"TV", 300, false};
    // The '\n' makes this a two-line label, which `drawFittedText` starts at a smaller size.
    case 40: return {u"H.265\nAV1", 235, false};
    case 41: return {u"FLAC", 100, true};
    case 42: return {u"REMUX", 175, false};
    case 43: return {u"GPU", 350, false};
    default: return {u"", (code * 37) % 360, false};
  }
}

// The text as large as fits, up to maxPixelSize; a label may have two lines.
void drawFittedText(QPainter& p, const QRectF& box, const QString& text, int maxPixelSize) {
  QFont f = p.font();
  f.setBold(true);
  const QStringList lines = text.split(u'\n');
  // Two lines start at three quarters of the maximum: a maximum of 16 gives 12.
  int px = lines.size() > 1 ? maxPixelSize * 3 / 4 : maxPixelSize;
  f.setPixelSize(px);
  const auto widest = [&lines](const QFont& font) {
    double w = 0;
    for (const QString& line : lines) w = std::max(w, QFontMetricsF(font).horizontalAdvance(line));
    return w;
  };
  // Shrinks one pixel at a time until the widest line fits the width and all lines fit the height.
  // It stops at 6 px even if the text still overflows. An empty label has width 0, so only the
  // height test applies.
  while (px > 6 && (widest(f) > box.width() || QFontMetricsF(f).lineSpacing() * lines.size() > box.height())) {
    f.setPixelSize(--px);
  }
  // The fitted font stays set on the painter after return.
  p.setFont(f);
  p.drawText(box, Qt::AlignCenter, text);
}

// All offsets scale by the width only, so the note keeps its shape only in a square rect. The pen
// is cleared, so the note's heads, stems and beam are filled with the caller's brush.
void drawNote(QPainter& p, const QRectF& r) {
  const double w = r.width();
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(r.left() + w * 0.15, r.top() + w * 0.58, w * 0.28, w * 0.2));
  p.drawEllipse(QRectF(r.left() + w * 0.55, r.top() + w * 0.5, w * 0.28, w * 0.2));
  p.drawRect(QRectF(r.left() + w * 0.37, r.top() + w * 0.18, w * 0.06, w * 0.5));
  p.drawRect(QRectF(r.left() + w * 0.77, r.top() + w * 0.1, w * 0.06, w * 0.5));
  QPainterPath beam;
  beam.moveTo(r.left() + w * 0.37, r.top() + w * 0.18);
  beam.lineTo(r.left() + w * 0.83, r.top() + w * 0.1);
  beam.lineTo(r.left() + w * 0.83, r.top() + w * 0.2);
  beam.lineTo(r.left() + w * 0.37, r.top() + w * 0.28);
  p.drawPath(beam);
}

void drawFilm(QPainter& p, const QRectF& r, const QColor& hole) {
  // Perforations along the top and bottom of a film frame.
  p.setPen(Qt::NoPen);
  p.setBrush(hole);
  // Six holes per edge, each half a step wide and centred in its sixth of the width. For a 40 px
  // width the step is about 6.67, so each hole is about 3.33 wide and starts about 1.67 into its
  // sixth. The painter is left with no pen and the hole brush.
  const double step = r.width() / 6.0;
  for (int i = 0; i < 6; ++i) {
    p.drawRect(QRectF(r.left() + i * step + step * 0.25, r.top() + r.height() * 0.06, step * 0.5, r.height() * 0.09));
    p.drawRect(QRectF(r.left() + i * step + step * 0.25, r.bottom() - r.height() * 0.15, step * 0.5,
                      r.height() * 0.09));
  }
}

QPixmap newPixmap(int w, int h) {
  QPixmap pm(w, h);
  // A new QPixmap has undefined content, so it is filled transparent; anything outside the drawn
  // shapes stays see-through.
  pm.fill(Qt::transparent);
  return pm;
}

QIcon iconFrom(const std::function<void(QPainter&, const QRectF&)>& draw, int size) {
  QPixmap pm = newPixmap(size, size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p, QRectF(0, 0, size, size));
  // Painting is ended before the pixmap is wrapped, so the icon gets the finished image.
  p.end();
  return QIcon(pm);
}

QPolygonF triangle(const QRectF& r) {
  // A triangle pointing right, with its left edge spanning the rect's full height and its tip at
  // the middle of the right edge.
  return QPolygonF({QPointF(r.left(), r.top()), QPointF(r.right(), r.center().y()), QPointF(r.left(), r.bottom())});
}

void drawGear(QPainter& p, const QRectF& r, const QColor& c) {
  const QPointF c0 = r.center();
  const double outer = r.width() * 0.46, inner = r.width() * 0.34;
  QPainterPath gear;
  // Sixteen segments of π/8 alternate between the outer and inner radius. Each segment is drawn as
  // a chord at one radius, and the steps between segments form eight teeth.
  for (int i = 0; i < 16; ++i) {
    const double a0 = i * M_PI / 8.0, a1 = (i + 1) * M_PI / 8.0;
    const double rad = i % 2 ? inner : outer;
    const QPointF p0 = c0 + QPointF(std::cos(a0) * rad, std::sin(a0) * rad);
    const QPointF p1 = c0 + QPointF(std::cos(a1) * rad, std::sin(a1) * rad);
    if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
    gear.lineTo(p1);
  }
  gear.closeSubpath();
  // The centre ellipse with odd-even fill leaves a transparent hole. The gear is filled flat with
  // `c`, replacing any brush the caller set.
  gear.addEllipse(c0, r.width() * 0.14, r.width() * 0.14);
  gear.setFillRule(Qt::OddEvenFill);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(gear);
}

void drawSpeaker(QPainter& p, const QRectF& r, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const double w = r.width();
  // Six points form the speaker's box and flared cone, each scaled by the width.
  QPolygonF body({QPointF(r.left() + w * 0.12, r.top() + w * 0.38), QPointF(r.left() + w * 0.3, r.top() + w * 0.38),
                  QPointF(r.left() + w * 0.52, r.top() + w * 0.18), QPointF(r.left() + w * 0.52, r.top() + w * 0.82),
                  QPointF(r.left() + w * 0.3, r.top() + w * 0.62), QPointF(r.left() + w * 0.12, r.top() + w * 0.62)});
  p.drawPolygon(body);
}

}  // namespace

QPixmap categoryPicture(int categoryCode, PictureStyle style, int size) {
  const CodeLook look = lookOf(categoryCode);
  QPixmap pm = newPixmap(size, size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1 px inset keeps the 1 px border pen inside the pixmap.
  const QRectF r(1, 1, size - 2, size - 2);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  // The Category style uses a more saturated top (150 vs 120) and a brighter bottom (165 vs 140)
  // than the Preset style. The border is the bottom colour darkened.
  const QColor top = QColor::fromHsv(look.hue, style == PictureStyle::Category ? 150 : 120, 235);
  const QColor bottom = QColor::fromHsv(look.hue, 210, style == PictureStyle::Category ? 165 : 140);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(QPen(bottom.darker(130), 1));
  p.setBrush(g);
  p.drawRoundedRect(r, size * 0.18, size * 0.18);
  // Only video-style Preset badges get perforations, inset 3 px on each side.
  if (style == PictureStyle::Preset && !look.audio) drawFilm(p, r.adjusted(3, 1, -3, -1), QColor(255, 255, 255, 150));
  p.setPen(Qt::white);
  // The translucent white brush is what `drawNote` fills with.
  p.setBrush(QColor(255, 255, 255, 235));
  if (look.audio) {
    drawNote(p, QRectF(r.left() + size * 0.1, r.top() + size * 0.02, size * 0.62, size * 0.62));
    // `drawNote` clears the pen, so it is set back to white for the label.
    p.setPen(Qt::white);
    // The audio label goes in a band from 60% down and is capped at a quarter of the size. Other
    // labels use the whole badge, capped at a third: at size 48 that is 12 px versus 16 px.
    drawFittedText(p, QRectF(r.left() + 2, r.top() + size * 0.6, r.width() - 4, size * 0.34), QString::fromUtf16(look.label),
                   size / 4);
  } else {
    drawFittedText(p, r.adjusted(3, 0, -3, 0), QString::fromUtf16(look.label), size / 3);
  }
  return pm;
}

QIcon toolbarIcon(ToolPicture picture) {
  // Each toolbar icon is 44 px. A circle with a vertical gradient of the enum's colour carries a
  // white glyph centred on it.
  return iconFrom(
      [picture](QPainter& p, const QRectF& r) {
        const QRectF box = r.adjusted(2, 2, -2, -2);
        QColor c;
        switch (picture) {
          case ToolPicture::Add: c = QColor(46, 160, 67); break;
          case ToolPicture::Start: c = QColor(36, 128, 214); break;
          case ToolPicture::Stop: c = QColor(208, 58, 47); break;
          case ToolPicture::Pause: c = QColor(230, 145, 30); break;
          case ToolPicture::Resume: c = QColor(36, 168, 150); break;
          case ToolPicture::Options: c = QColor(110, 118, 130); break;
          case ToolPicture::Skin: c = QColor(150, 80, 190); break;
        }
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, c.lighter(135));
        g.setColorAt(1, c.darker(115));
        p.setPen(QPen(c.darker(140), 1));
        p.setBrush(g);
        // Options draws only the gear and returns before the circle and glyph are drawn.
        if (picture == ToolPicture::Options) {
          drawGear(p, box, c);
          return;
        }
        p.drawEllipse(box);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double w = box.width();
        const QPointF m = box.center();
        switch (picture) {
          case ToolPicture::Add:
            p.drawRect(QRectF(m.x() - w * 0.07, m.y() - w * 0.27, w * 0.14, w * 0.54));
            p.drawRect(QRectF(m.x() - w * 0.27, m.y() - w * 0.07, w * 0.54, w * 0.14));
            break;
          case ToolPicture::Start:
            p.drawPolygon(triangle(QRectF(m.x() - w * 0.15, m.y() - w * 0.24, w * 0.42, w * 0.48)));
            break;
          case ToolPicture::Stop: p.drawRect(QRectF(m.x() - w * 0.2, m.y() - w * 0.2, w * 0.4, w * 0.4)); break;
          case ToolPicture::Pause:
            p.drawRect(QRectF(m.x() - w * 0.2, m.y() - w * 0.23, w * 0.14, w * 0.46));
            p.drawRect(QRectF(m.x() + w * 0.06, m.y() - w * 0.23, w * 0.14, w * 0.46));
            break;
          case ToolPicture::Resume:
            p.drawRect(QRectF(m.x() - w * 0.25, m.y() - w * 0.23, w * 0.1, w * 0.46));
            p.drawPolygon(triangle(QRectF(m.x() - w * 0.08, m.y() - w * 0.23, w * 0.36, w * 0.46)));
            break;
          case ToolPicture::Skin:
            // Four dots of hues 0, 90, 180 and 270 sit at 45°, 135°, 225° and 315°, at a fifth of
            // the width from the centre.
            for (int i = 0; i < 4; ++i) {
              p.setBrush(QColor::fromHsv(i * 90, 200, 255));
              const double a = i * M_PI / 2 + M_PI / 4;
              p.drawEllipse(m + QPointF(std::cos(a) * w * 0.2, std::sin(a) * w * 0.2), w * 0.1, w * 0.1);
            }
            break;
          case ToolPicture::Options: break;
        }
      },
      44);
}

QIcon previewIcon(PreviewPicture picture) {
  // Each preview icon is 24 px, drawn in one dark grey inside a 3 px inset.
  return iconFrom(
      [picture](QPainter& p, const QRectF& r) {
        const QColor c(70, 80, 92);
        const QRectF box = r.adjusted(3, 3, -3, -3);
        const double w = box.width();
        const QPointF m = box.center();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        switch (picture) {
          case PreviewPicture::Play:
            p.drawPolygon(triangle(QRectF(m.x() - w * 0.3, m.y() - w * 0.38, w * 0.7, w * 0.76)));
            break;
          case PreviewPicture::Pause:
            p.drawRect(QRectF(m.x() - w * 0.32, m.y() - w * 0.36, w * 0.22, w * 0.72));
            p.drawRect(QRectF(m.x() + w * 0.1, m.y() - w * 0.36, w * 0.22, w * 0.72));
            break;
          case PreviewPicture::Stop: p.drawRect(QRectF(m.x() - w * 0.32, m.y() - w * 0.32, w * 0.64, w * 0.64)); break;
          case PreviewPicture::Mute:
          case PreviewPicture::Unmute:
            // Both speaker values share the same cone; the branch below adds either arcs or a
            // cross.
            drawSpeaker(p, box, c);
            p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            if (picture == PreviewPicture::Mute) {
              // Arc angles are in sixteenths of a degree: each arc runs from -50° over 100°,
              // opening to the right. The two arcs nest, a smaller one and a larger one.
              p.drawArc(QRectF(box.left() + w * 0.4, box.top() + w * 0.3, w * 0.3, w * 0.4), -50 * 16, 100 * 16);
              p.drawArc(QRectF(box.left() + w * 0.35, box.top() + w * 0.15, w * 0.55, w * 0.7), -50 * 16, 100 * 16);
            } else {
              // A red cross is drawn to the right of the cone, with a slightly thicker pen than
              // the arcs.
              p.setPen(QPen(QColor(200, 50, 40), w * 0.09, Qt::SolidLine, Qt::RoundCap));
              p.drawLine(QPointF(box.left() + w * 0.62, box.top() + w * 0.35),
                         QPointF(box.left() + w * 0.92, box.top() + w * 0.65));
              p.drawLine(QPointF(box.left() + w * 0.92, box.top() + w * 0.35),
                         QPointF(box.left() + w * 0.62, box.top() + w * 0.65));
            }
            break;
          case PreviewPicture::Snapshot:
            // The camera body is a rounded rect, with a bump on top and a white lens ring around a
            // grey centre.
            p.drawRoundedRect(QRectF(box.left(), box.top() + w * 0.22, w, w * 0.66), w * 0.1, w * 0.1);
            p.drawRect(QRectF(m.x() - w * 0.18, box.top() + w * 0.1, w * 0.36, w * 0.16));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(m.x(), box.top() + w * 0.55), w * 0.2, w * 0.2);
            p.setBrush(c);
            p.drawEllipse(QPointF(m.x(), box.top() + w * 0.55), w * 0.11, w * 0.11);
            break;
          case PreviewPicture::Settings: drawGear(p, box, c); break;
        }
      },
      24);
}

QPixmap hintPicture(const QSize& size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel offsets put the 1 px border on pixel centres.
  const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(250, 252, 255));
  g.setColorAt(1, QColor(226, 236, 248));
  p.setPen(QPen(QColor(170, 190, 215), 1));
  p.setBrush(g);
  p.drawRoundedRect(r, 6, 6);

  QFont title = p.font();
  title.setPixelSize(18);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(40, 80, 140));
  // The vertical positions are fixed pixel values that don't scale with `size`; only the width is
  // split into three cells.
  p.drawText(QRectF(0, 14, size.width(), 30), Qt::AlignCenter, QStringLiteral(u"三步轻松完成格式转换"));

  const QString steps[3] = {QStringLiteral(u"点击“添加”按钮\n添加要转换的文件"),
                            QStringLiteral(u"选择列表中的文件\n设置输出格式"),
                            QStringLiteral(u"点击“开始”按钮\n开始转换")};
  const ToolPicture icons[3] = {ToolPicture::Add, ToolPicture::Options, ToolPicture::Start};
  // Each step is centred in a third of the width: a 600 px width gives centres at 100, 300 and
  // 500.
  const double cellW = size.width() / 3.0;
  QFont body = p.font();
  body.setPixelSize(13);
  body.setBold(false);
  for (int i = 0; i < 3; ++i) {
    const double cx = cellW * i + cellW / 2;
    const QRectF badge(cx - 30, 62, 60, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(badge.adjusted(-6, -6, 6, 6));
    // The 44 px toolbar icon is painted into the 60 px badge, inside a translucent white disc 6 px
    // larger on every side.
    toolbarIcon(icons[i]).paint(&p, badge.toRect());
    QFont number = body;
    number.setBold(true);
    number.setPixelSize(14);
    p.setFont(number);
    p.setPen(Qt::white);
    p.setBrush(QColor(40, 110, 200));
    // The numbered dot overlaps the badge's top-left corner.
    const QRectF dot(badge.left() - 10, badge.top() - 8, 22, 22);
    p.setPen(Qt::NoPen);
    p.drawEllipse(dot);
    p.setPen(Qt::white);
    p.drawText(dot, Qt::AlignCenter, QString::number(i + 1));
    p.setFont(body);
    p.setPen(QColor(45, 55, 70));
    p.drawText(QRectF(cellW * i + 6, 138, cellW - 12, 60), Qt::AlignHCenter | Qt::AlignTop, steps[i]);
    // An arrow is drawn only between cells, at the boundary ±22 px and at the badge's centre
    // height. Its head lines go 8 px back and 7 px up and down.
    if (i < 2) {
      p.setPen(QPen(QColor(120, 150, 190), 3, Qt::SolidLine, Qt::RoundCap));
      const double x0 = cellW * (i + 1) - 22, x1 = cellW * (i + 1) + 22, y = badge.center().y();
      p.drawLine(QPointF(x0, y), QPointF(x1, y));
      p.drawLine(QPointF(x1 - 8, y - 7), QPointF(x1, y));
      p.drawLine(QPointF(x1 - 8, y + 7), QPointF(x1, y));
    }
  }
  return pm;
}

QPixmap productPicture(int size) {
  QPixmap pm = newPixmap(size, size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size - 2, size - 2);
  // The gradient runs diagonally, and every shape scales with `size`: a white triangle pointing
  // right and an amber dot at the lower left.
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(66, 160, 255));
  g.setColorAt(1, QColor(24, 70, 160));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, size * 0.22, size * 0.22);
  p.setBrush(QColor(255, 255, 255, 235));
  const double w = r.width();
  p.drawPolygon(triangle(QRectF(r.left() + w * 0.34, r.top() + w * 0.24, w * 0.42, w * 0.52)));
  p.setBrush(QColor(255, 190, 40));
  p.drawEllipse(QPointF(r.left() + w * 0.26, r.top() + w * 0.74), w * 0.1, w * 0.1);
  return pm;
}

}  // namespace vantoro::app
