// A second start, for the single-instance test: hands its command line to the
// program running under the folder named by TARROW_SINGLE_FOLDER. Exits 0
// when the running program took it, 3 when this start would go on itself.
#include <QCoreApplication>
#include <cstdlib>

#include "app/CSingleInstanceApp.h"

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);
  CSingleInstanceApp single(QString::fromLocal8Bit(qgetenv("TARROW_SINGLE_FOLDER")));
  if (const QByteArray wait = qgetenv("TARROW_SINGLE_WAIT_MS"); !wait.isEmpty()) single.SetWaitForWindowMs(wait.toInt());
  return single.InitApplication(QCoreApplication::arguments()) ? 3 : 0;
}
