#include "app/CorvelDelayedFiles.h"

#include <QUrl>

#include "app/CorvelMessages.h"

namespace {
const QString& UriListFormat() {
  static const QString format = QStringLiteral("text/uri-list");
  return format;
}
}  // namespace

void CorvelDelayedFilesMimeData::OfferFiles(Renderer renderer) {
  renderer_ = std::move(renderer);
  rendered_ = false;
  uriList_.clear();
}

QStringList CorvelDelayedFilesMimeData::formats() const {
  QStringList out = QMimeData::formats();
  if (renderer_ && !out.contains(UriListFormat())) out.append(UriListFormat());
  return out;
}

bool CorvelDelayedFilesMimeData::RendersOnRequest(const QString& mimeType) const {
  return renderer_ && mimeType == UriListFormat();
}

bool CorvelDelayedFilesMimeData::hasFormat(const QString& mimeType) const {
  return RendersOnRequest(mimeType) || QMimeData::hasFormat(mimeType);
}

QVariant CorvelDelayedFilesMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!RendersOnRequest(mimeType)) return QMimeData::retrieveData(mimeType, type);
  if (!rendered_) {
    rendered_ = true;
    std::vector<CorvelRenderedFile> files;
    renderer_(&files);
    std::vector<CorvelVirtualFile> virtualFiles;
    for (CorvelRenderedFile& f : files) virtualFiles.push_back({f.name, &f.contents});
    QList<QUrl> urls;
    if (!virtualFiles.empty() && CorvelWriteVirtualFiles(virtualFiles, &urls))
      for (const QUrl& url : urls) uriList_ += url.toEncoded() + "\r\n";
  }
  // Qt turns the list into URLs or text as the caller asks.
  return uriList_;
}
