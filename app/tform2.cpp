/*
 * Builds the fixed-size about dialog: a bold centred title, a 48-pixel product picture, the
 * version line, links to the web site and the support mail, and an OK button that accepts the
 * dialog. Every widget is placed by absolute geometry inside the fixed 338×267 client area. Link
 * clicks are not opened by Qt. They go through the Platform reference held by the dialog, so that
 * object must outlive the dialog.
 */
#include "tform2.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "pictures.h"
#include "platform.h"
#include "vantoro_version.h"

namespace vantoro::app {
namespace {

// Creates the label as a child of parent, so Qt deletes it with the dialog. The accessible name
// starts as the visible text, and callers may replace it; the link labels replace their HTML
// markup with the plain address.
QLabel* label(const QString& text, const char* name, QWidget* parent, const QRect& geometry) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  l->setGeometry(geometry);
  l->setAccessibleName(text);
  return l;
}

}  // namespace

TForm2::TForm2(Platform& platform, QWidget* parent) : QDialog(parent), m_platform(platform) {
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(QStringLiteral(u"关于软件"));
  // CustomizeWindowHint drops the default decorations, so only the title and the close button
  // remain, with no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(338, 267);

  bsSkinStdLabel3 = label(QStringLiteral(u"Vantoro蓝光高清格式转换器"), "bsSkinStdLabel3", this, QRect(16, 18, 306, 36));
  // Copies the label's current font and changes only its size and weight, so the font family is
  // kept.
  QFont big = bsSkinStdLabel3->font();
  big.setPointSize(15);
  big.setBold(true);
  bsSkinStdLabel3->setFont(big);
  bsSkinStdLabel3->setAlignment(Qt::AlignCenter);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(productPicture(48));
  Image1->setGeometry(24, 72, 48, 48);
  Image1->setAccessibleName(QStringLiteral(u"产品标志"));

  // The version text is joined at compile time, so VANTORO_VERSION must expand to a string literal
  // for QStringLiteral to accept it.
  bsSkinStdLabel4 = label(QStringLiteral(u"版本:") + QStringLiteral(VANTORO_VERSION), "bsSkinStdLabel4", this, QRect(90, 86, 220, 22));

  bsSkinStdLabel1 = label(QStringLiteral(u"官方网站："), "bsSkinStdLabel1", this, QRect(24, 140, 90, 22));
  const QString site = QString::fromLatin1(kWebSiteUrl);
  // %1 is filled twice with the same address, once as the href and once as the visible text.
  bsSkinLinkLabel1 = label(QStringLiteral("<a href=\"%1\">%1</a>").arg(site), "bsSkinLinkLabel1", this, QRect(110, 140, 215, 22));
  bsSkinLinkLabel1->setAccessibleName(site);

  bsSkinStdLabel2 = label(QStringLiteral(u"支持E-Mail："), "bsSkinStdLabel2", this, QRect(24, 168, 90, 22));
  const QString mail = QString::fromLatin1(kSupportMail);
  bsSkinLinkLabel2 = label(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail), "bsSkinLinkLabel2", this, QRect(110, 168, 215, 22));
  bsSkinLinkLabel2->setAccessibleName(mail);

  for (QLabel* link : {bsSkinLinkLabel1, bsSkinLinkLabel2}) {
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening off, linkActivated hands the href, including the "mailto:" prefix for
    // the mail link, to Platform::openUrl.
    link->setOpenExternalLinks(false);
    link->setCursor(Qt::PointingHandCursor);
    // The dialog is the connection's context, so the lambda is disconnected when the dialog is
    // destroyed.
    connect(link, &QLabel::linkActivated, this, [this](const QString& url) { m_platform.openUrl(QUrl(url)); });
  }

  bsSkinButton1 = new QPushButton(QStringLiteral(u"确定"), this);
  bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
  bsSkinButton1->setAccessibleName(bsSkinButton1->text());
  bsSkinButton1->setGeometry(129, 215, 80, 30);
  // As the default button, OK is pressed by Enter.
  bsSkinButton1->setDefault(true);
  connect(bsSkinButton1, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vantoro::app
