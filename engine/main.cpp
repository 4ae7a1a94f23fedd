#include <QCoreApplication>

#include "engine/bridgebase.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "platform/plocale.h"
#include "platform/psignal.h"

int main(int argc, char** argv) {
  // Before any connection, the driver's too; a refusal costs only speed.
  sqlite::DisableMemoryStatistics();
  IgnoreBrokenPipe();
  InstallStopSignals();
  QCoreApplication application(argc, argv);
  // After the application object, which takes the caller's locale: numbers
  // are always written with '.', and texts reach the drivers as UTF-8
  // whatever the caller's locale.
  UseUtf8TextLocale();
  int result = 0;
  {
    BridgeBase bridge;
    result = bridge.processCommandLine(argc, argv);
  }
  // Only the low 8 bits reach the parent: a failure such as validate number
  // 256 must not read as success there.
  if (result != 0 && (result & 0xFF) == 0) result = 1;
  return result;
}
