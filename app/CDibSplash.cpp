/*
 * Renders a picture once into a QImage, then shows it until a timer or an input event calls
 * close(). The constructor sizes the window to the picture and installs a filter on the
 * application object, so a QApplication must exist first. Show() places the window and starts the
 * countdown. Closing removes the filter and leads to deletion.
 */
#include "app/CDibSplash.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

CDibSplash::CDibSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Closing hands the object to Qt for deletion, so it must be created with new and its pointer
  // not used after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("CDibSplash"));
  picture_ = Picture();
  setFixedSize(picture_.size());
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::close);
  // Every press of the program passes here first, whichever window it is for.
  qApp->installEventFilter(this);
}

// Covers destruction without a close; after closeEvent this second removal does nothing.
CDibSplash::~CDibSplash() { qApp->removeEventFilter(this); }

void CDibSplash::Show() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  timer_.start(kCloseAfterMs);
}

QImage CDibSplash::Picture() {
  QImage image(480, 300, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0.0, QColor(18, 28, 48));
  sky.setColorAt(1.0, QColor(52, 78, 110));
  p.fillRect(image.rect(), sky);
  // A row of waveform bars: a sampler's picture of sound.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 48; ++i) {
    const double x = 24 + i * 9.0;
    // Heights run from 18 to below 68, centred on y = 200: bar 0 has sin(0) = 0, so it is 18 high
    // and starts at y = 191.
    const double h = 18 + 50 * std::abs(std::sin(i * 0.37) * std::cos(i * 0.11));
    p.setBrush(QColor(120, 180, 220, 150));
    p.drawRoundedRect(QRectF(x, 200 - h / 2, 5, h), 2, 2);
  }
  QFont title(QStringLiteral("Sans"));
  title.setPixelSize(64);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(236, 240, 246));
  p.drawText(QRect(0, 40, image.width(), 90), Qt::AlignCenter, QStringLiteral("Tarrow"));
  QFont small(QStringLiteral("Sans"));
  small.setPixelSize(14);
  p.setFont(small);
  p.setPen(QColor(200, 214, 230));
  p.drawText(QRect(0, 120, image.width(), 24), Qt::AlignCenter, QStringLiteral(" 64 bit build "));
  p.setPen(QColor(90, 120, 150));
  p.setBrush(Qt::NoBrush);
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  return image;
}

void CDibSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, picture_);
}

bool CDibSplash::eventFilter(QObject* watched, QEvent* event) {
  // Before Show() and once closed, input passes through untouched.
  if (!isVisible()) return QWidget::eventFilter(watched, event);
  bool closes = event->type() == QEvent::KeyPress;
  if (event->type() == QEvent::MouseButtonPress) {
    const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
    // Other buttons, such as back or forward, leave the picture up and reach their target.
    closes = b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
  }
  if (!closes) return QWidget::eventFilter(watched, event);
  // Keeps the timeout from calling close() again while deletion is pending.
  timer_.stop();
  close();
  return true;
}

void CDibSplash::closeEvent(QCloseEvent* event) {
  // The window is deleted later: from now on presses go where they are sent.
  qApp->removeEventFilter(this);
  QWidget::closeEvent(event);
}
