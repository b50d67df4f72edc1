#pragma once
// Drag data whose files are made only when a drop target asks for them: a
// file manager that takes the drop reads "text/uri-list", and only then are
// the files rendered and written (into a folder of their own below the
// temporary folder, as CorvelWriteVirtualFiles writes them). They are
// rendered once per drag; later requests get the same files.
#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct CorvelRenderedFile {
  QString name;
  QByteArray contents;
};

class CorvelDelayedFilesMimeData : public QMimeData {
 public:
  // Appends the files to offer; a file it cannot render it leaves out.
  using Renderer = std::function<void(std::vector<CorvelRenderedFile>* files)>;

  void OfferFiles(Renderer renderer);
  // Whether the format is one of the files made when asked for.
  bool RendersOnRequest(const QString& mimeType) const;
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  Renderer renderer_;
  mutable bool rendered_ = false;
  mutable QByteArray uriList_;
};
