// Draws the window icon and the logo of the main window, so that both are our own work.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

// The postal mark: two bars and a stem, in a square of `size` at `origin`.
void DrawPostalMark(QPainter& p, QPointF origin, double size, const QColor& color) {
  const double bar = size * 0.13;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRect(QRectF(origin.x() + size * 0.12, origin.y() + size * 0.14, size * 0.76, bar));
  p.drawRect(QRectF(origin.x() + size * 0.12, origin.y() + size * 0.38, size * 0.76, bar));
  p.drawRect(QRectF(origin.x() + size * 0.5 - bar / 2, origin.y() + size * 0.38, bar, size * 0.5));
}

// Drawn on a 64-unit grid and scaled, so that every size is sharp rather than resampled.
QImage Icon(int size = 64) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(214, 40, 57));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  DrawPostalMark(p, QPointF(10, 10), 44, Qt::white);
  return img;
}

QImage Logo() {
  QImage img(256, 256, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  // An envelope with its flap.
  const QRectF body(16, 60, 224, 150);
  p.setPen(QPen(QColor(70, 70, 90), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(250, 246, 232));
  p.drawRoundedRect(body, 10, 10);
  QPainterPath flap;
  flap.moveTo(body.left() + 6, body.top() + 6);
  flap.lineTo(body.center().x(), body.top() + 90);
  flap.lineTo(body.right() - 6, body.top() + 6);
  p.setBrush(Qt::NoBrush);
  p.drawPath(flap);

  // The seven code boxes along the top edge.
  p.setPen(QPen(QColor(214, 40, 57), 4));
  for (int i = 0; i < 7; ++i) {
    const double x = 30 + i * 28 + (i >= 3 ? 8 : 0);
    p.drawRect(QRectF(x, 22, 22, 28));
  }

  // A round stamp with the postal mark.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(214, 40, 57));
  p.drawEllipse(QPointF(190, 168), 46, 46);
  DrawPostalMark(p, QPointF(160, 136), 60, Qt::white);
  return img;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR [ICON_DIR]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/");
  if (!Icon().save(dir + QStringLiteral("KIRIMO.PNG")) || !Logo().save(dir + QStringLiteral("LOGO.PNG"))) {
    std::fprintf(stderr, "cannot write the images into %s\n", argv[1]);
    return 1;
  }
  // The desktop's icon sizes: the menus' 48 px and a large one for launchers and docks.
  if (argc == 3) {
    const QString icons = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/");
    for (int size : {48, 256}) {
      if (!Icon(size).save(icons + QStringLiteral("kirimo-%1.png").arg(size))) {
        std::fprintf(stderr, "cannot write the icons into %s\n", argv[2]);
        return 1;
      }
    }
  }
  return 0;
}
